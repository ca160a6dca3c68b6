/*
 * Checks how the marlwick command line is understood, from single option values up to whole runs
 * of the program. The value tests pass argument lists through parse into a fresh CmdParser and
 * compare what its getters return; systemLocale instead calls the translation code directly. The
 * last two tests start the real binary through runEditor and judge it by exit status, standard
 * output and standard error. Apart from valueSyntax, each test is paired with a _data function
 * whose columns it fetches by name and type, so a column changed in one must be changed in the
 * other.
 */
#include "app/cmdparser.h"
#include "app/translations.h"
#include "support/testenvironment.h"

#include <QProcess>
#include <QtTest>

// QFETCH and addColumn find a column's type through Qt's meta-type system, so the optional types
// used as columns are declared here, before the test functions that name them.
Q_DECLARE_METATYPE(std::optional<QRect>)
Q_DECLARE_METATYPE(std::optional<QPoint>)
Q_DECLARE_METATYPE(std::optional<qint16>)
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_CmdParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }

    void windowGeometry_data();
    void windowGeometry();
    void databasePath_data();
    void databasePath();
    void mapPosition_data();
    void mapPosition();
    void mapLevel_data();
    void mapLevel();
    void port_data();
    void port();
    void listenAddress_data();
    void listenAddress();
    void valueSyntax();
    void systemLocale_data();
    void systemLocale();
    void commandLineErrors_data();
    void commandLineErrors();
    void helpAndVersion_data();
    void helpAndVersion();

private:
    // Static because it needs no test state. The parser is the caller's, so its getters can be
    // read after the call; the result tells whether parsing succeeded, which is separate from
    // whether a value made sense. A malformed --winpos, for example, still parses.
    static bool parse(CmdParser& parser, const QStringList& options)
    {
        // A Qt argument list begins with the program name, and the parser skips that first entry.
        // Without it the first option of the test row would be skipped instead.
        return parser.parse(QStringList{QStringLiteral("marlwick")} + options);
    }
};

void tst_CmdParser::windowGeometry_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<std::optional<QRect>>("expected");

    // The values are x, y, width and height in that order, so the four parts can be told apart in
    // a failure.
    const QRect rect(10, 20, 800, 600);
    // No option and an option with the wrong number of parts both give an empty optional, so a
    // caller of windowGeometry cannot tell these two cases apart.
    QTest::newRow("absent") << QStringList() << std::optional<QRect>();
    QTest::newRow("commas") << QStringList{QStringLiteral("--winpos"),
                                           QStringLiteral("10,20,800,600")}
                            << std::optional<QRect>(rect);
    QTest::newRow("dots") << QStringList{QStringLiteral("--winpos"),
                                         QStringLiteral("10.20.800.600")}
                          << std::optional<QRect>(rect);
    QTest::newRow("joined with =")
        << QStringList{QStringLiteral("--winpos=10,20,800,600")} << std::optional<QRect>(rect);
    QTest::newRow("three parts") << QStringList{QStringLiteral("--winpos"),
                                                QStringLiteral("10,20,800")}
                                 << std::optional<QRect>();
    QTest::newRow("five parts") << QStringList{QStringLiteral("--winpos"),
                                               QStringLiteral("10,20,800,600,5")}
                                << std::optional<QRect>();
    // A part that is not a number does not make the value invalid; it becomes 0 while the other
    // parts keep their place. So "a,b,800,600" gives position 0,0 and size 800 by 600.
    QTest::newRow("non-numbers count as 0")
        << QStringList{QStringLiteral("--winpos"), QStringLiteral("a,b,800,600")}
        << std::optional<QRect>(QRect(0, 0, 800, 600));
    // The separator has to be the same throughout. "10,20.800.600" has two parts when split at
    // commas and three when split at dots, never four, so no rectangle results.
    QTest::newRow("mixed separators")
        << QStringList{QStringLiteral("--winpos"), QStringLiteral("10,20.800.600")}
        << std::optional<QRect>();
}

void tst_CmdParser::windowGeometry()
{
    QFETCH(QStringList, options);
    QFETCH(std::optional<QRect>, expected);
    CmdParser parser;
    // Parsing must succeed in the malformed rows too: a bad geometry shows up as an empty optional
    // and not as a parse error.
    QVERIFY(parse(parser, options));
    QCOMPARE(parser.windowGeometry(), expected);
}

void tst_CmdParser::databasePath_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("absent") << QStringList() << std::optional<QString>();
    QTest::newRow("plain") << QStringList{QStringLiteral("--dbpath"),
                                          QStringLiteral("routes/a.db3")}
                           << std::optional<QString>(QStringLiteral("routes/a.db3"));
    // The value still carries a pair of double quotes around it, which --dbpath strips. A plain
    // file argument is treated differently, as the last row of this table shows.
    QTest::newRow("quotes passed through by a shell")
        << QStringList{QStringLiteral("--dbpath"), QStringLiteral("\"my routes/a.db3\"")}
        << std::optional<QString>(QStringLiteral("my routes/a.db3"));
    // "marlwick routes.db3", as a file manager's "Open with" runs it.
    QTest::newRow("plain file argument") << QStringList{QStringLiteral("routes/b.db3")}
                                         << std::optional<QString>(QStringLiteral("routes/b.db3"));
    // The 0 belongs to --port as its value, so b.db3 is the one argument left over and becomes the
    // database path.
    QTest::newRow("file argument after options")
        << QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("b.db3")}
        << std::optional<QString>(QStringLiteral("b.db3"));
    // Quotes are legal characters in a file name on Unix, and this path comes straight from the
    // argument list. Stripping them here would name a different file.
    QTest::newRow("file argument kept exactly, quotes and all")
        << QStringList{QStringLiteral("my \"best\" routes.db3")}
        << std::optional<QString>(QStringLiteral("my \"best\" routes.db3"));
}

void tst_CmdParser::databasePath()
{
    QFETCH(QStringList, options);
    QFETCH(std::optional<QString>, expected);
    CmdParser parser;
    QVERIFY(parse(parser, options));
    QCOMPARE(parser.databasePath(), expected);
}

void tst_CmdParser::mapPosition_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<std::optional<QPoint>>("expected");

    QTest::newRow("two parts") << QStringLiteral("40000,40000")
                               << std::optional<QPoint>(QPoint(40000, 40000));
    // The value begins with a dash yet stands as its own argument. It must be taken as the value
    // of --mappos and not be read as a further option.
    QTest::newRow("negative") << QStringLiteral("-5,7") << std::optional<QPoint>(QPoint(-5, 7));
    // The origin is a real position, and QPoint(0, 0) counts as null in Qt. The optional is what
    // keeps it apart from no position at all.
    QTest::newRow("origin") << QStringLiteral("0,0") << std::optional<QPoint>(QPoint(0, 0));
    QTest::newRow("one part") << QStringLiteral("40000") << std::optional<QPoint>();
    QTest::newRow("three parts") << QStringLiteral("1,2,3") << std::optional<QPoint>();
    // As with --winpos, a part that is not a number counts as 0, so "x,12" gives (0, 12).
    QTest::newRow("non-number") << QStringLiteral("x,12") << std::optional<QPoint>(QPoint(0, 12));
}

void tst_CmdParser::mapPosition()
{
    QFETCH(QString, value);
    QFETCH(std::optional<QPoint>, expected);
    CmdParser parser;
    QVERIFY(parse(parser, {QStringLiteral("--mappos"), value}));
    QCOMPARE(parser.mapPosition(), expected);
}

void tst_CmdParser::mapLevel_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint16>("expected");

    // The column is a plain qint16 because each row here expects a value; mapLevel wraps it in an
    // optional for the comparison.
    QTest::newRow("3") << QStringLiteral("3") << qint16(3);
    QTest::newRow("-1") << QStringLiteral("-1") << qint16(-1);
    // Only the low 16 bits are kept: 65539 is 65536 + 3, which leaves 3.
    QTest::newRow("cut to 16 bits") << QStringLiteral("65539") << qint16(3);
    // 32768 is one more than the largest qint16, 32767. Its 16 bits read as a signed number give
    // -32768.
    QTest::newRow("32768 reads negative") << QStringLiteral("32768") << qint16(-32768);
    // Text that is not a number still yields a set optional, holding level 0, and not an empty
    // one.
    QTest::newRow("not a number") << QStringLiteral("high") << qint16(0);
}

void tst_CmdParser::mapLevel()
{
    QFETCH(QString, value);
    QFETCH(qint16, expected);
    CmdParser parser;
    QVERIFY(parse(parser, {QStringLiteral("--maplevel"), value}));
    QCOMPARE(parser.mapLevel(), std::optional<qint16>(expected));
}

void tst_CmdParser::port_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<quint16>("expected");

    // Without --port the parser answers with the default port, so the getter returns a plain
    // quint16 and needs no optional.
    QTest::newRow("absent") << QStringList() << quint16(6661);
    QTest::newRow("7000") << QStringList{QStringLiteral("--port"), QStringLiteral("7000")}
                          << quint16(7000);
    // Port 0 is passed on unchanged and not replaced by the default; a listening socket given 0
    // gets a free port from the system.
    QTest::newRow("system chosen")
        << QStringList{QStringLiteral("--port"), QStringLiteral("0")} << quint16(0);
    // Text that is not a number ends up as 0 as well, the same value as an explicit --port 0, and
    // not as the default 6661.
    QTest::newRow("not a number") << QStringList{QStringLiteral("--port"), QStringLiteral("abc")}
                                  << quint16(0);
    // 72197 is 65536 + 6661, so dropping everything above 16 bits leaves 6661.
    QTest::newRow("high bits dropped")
        << QStringList{QStringLiteral("--port"), QStringLiteral("72197")} << quint16(6661);
}

void tst_CmdParser::port()
{
    QFETCH(QStringList, options);
    QFETCH(quint16, expected);
    CmdParser parser;
    QVERIFY(parse(parser, options));
    QCOMPARE(parser.port(), expected);
}

void tst_CmdParser::listenAddress_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected"); // empty for a null address

    // The parser gives a null address both here and for a host name. Whether --listen was given at
    // all is what separates the two cases, and the test checks that as well.
    QTest::newRow("absent: loopback") << QStringList() << QString();
    QTest::newRow("IPv4") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.2")}
                          << QStringLiteral("127.0.0.2");
    QTest::newRow("IPv6") << QStringList{QStringLiteral("--listen=::1")} << QStringLiteral("::1");
    QTest::newRow("every IPv4 address")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("0.0.0.0")}
        << QStringLiteral("0.0.0.0");
    // Names are not looked up, so the result is null whatever the machine's resolver knows.
    QTest::newRow("host name") << QStringList{QStringLiteral("--listen"),
                                              QStringLiteral("somehost")}
                               << QString();
}

// Only numeric addresses parse; main rejects a given --listen whose address
// is null.
void tst_CmdParser::listenAddress()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    CmdParser parser;
    QVERIFY(parse(parser, options));
    // The options list is empty just in the "absent" row, so this checks that isSet reports
    // --listen as given even when its address is unusable.
    QCOMPARE(parser.isSet(parser.listenOption), !options.isEmpty());
    // A QHostAddress made from an empty string is null, which lets the empty expected text stand
    // for a null address.
    QCOMPARE(parser.listenAddress(), QHostAddress(expected));
}

void tst_CmdParser::valueSyntax()
{
    // Options come in any order; each takes a value, as the next argument
    // or joined by "=".
    CmdParser parser;
    // The "2" is a separate argument between two joined options, so it tests that a value is taken
    // by the option before it.
    QVERIFY(parse(parser, {QStringLiteral("--port=7001"), QStringLiteral("--maplevel"),
                           QStringLiteral("2"), QStringLiteral("--mappos=1,2")}));
    QCOMPARE(parser.port(), quint16(7001));
    QCOMPARE(parser.mapLevel(), std::optional<qint16>(2));
    QCOMPARE(parser.mapPosition(), std::optional<QPoint>(QPoint(1, 2)));
    // A value that its option did not take would be left over here, and databasePath would then
    // treat it as a file name.
    QVERIFY(parser.positionalArguments().isEmpty());
}

// Neither language nor country decides alone. uk_UA gives Russian while ru_UA gives English, so
// the country is not enough; ru_RU gives Russian while ru_UA does not, so the language is not
// enough either.
void tst_CmdParser::systemLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");

    QTest::newRow("Russian in Russia") << QStringLiteral("ru_RU") << QStringLiteral("ru");
    QTest::newRow("Ukrainian in Ukraine") << QStringLiteral("uk_UA") << QStringLiteral("ru");
    QTest::newRow("English in the USA") << QStringLiteral("en_US") << QStringLiteral("en");
    QTest::newRow("German in Germany") << QStringLiteral("de_DE") << QStringLiteral("en");
    QTest::newRow("Russian in Ukraine") << QStringLiteral("ru_UA") << QStringLiteral("en");
    QTest::newRow("C locale") << QStringLiteral("C") << QStringLiteral("en");
}

void tst_CmdParser::systemLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, language);
    QCOMPARE(Translations::languageForSystemLocale(locale), language);
}

namespace {

// Runs the editor with arguments, with or without a display (without one,
// DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are all unset), in the locale
// given; returns its exit code, standard output and standard error.
struct Run
{
    // The value -1 stays in place when the program cannot be started, crashes or runs too long.
    // The tests expect 0 or 1, so such a run fails their first check.
    int exitCode = -1;
    QString out;
    QString err;
};

Run runEditor(const QStringList& arguments, bool display, const QString& locale)
{
    QProcess editor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three are removed first, even for a run with a display, so that nothing from the
    // environment of the test run decides which platform the editor picks.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // The offscreen platform plugin of Qt serves as the display, so these runs need no display
    // server.
    if (display)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // LC_ALL takes precedence over LANG and the other LC_ variables, so this one setting fixes the
    // language of the messages.
    environment.insert(QStringLiteral("LC_ALL"), locale);
    editor.setProcessEnvironment(environment);
    editor.start(QStringLiteral(MARLWICK_BINARY_DIR "/marlwick"), arguments);
    Run run;
    // Besides a timeout after 30 seconds, waitForFinished also returns false when the program did
    // not start. A process still running is killed when the QProcess goes out of scope.
    if (!editor.waitForFinished(30000) || editor.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = editor.exitCode();
    run.out = QString::fromUtf8(editor.readAllStandardOutput());
    run.err = QString::fromUtf8(editor.readAllStandardError());
    return run;
}

} // namespace

void tst_CmdParser::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("message");

    const QString en = QStringLiteral("en_US.UTF-8");
    // Each error is tried with and without a display, since the answer must not depend on one. The
    // %s in the row name keeps the two rows apart in the results.
    for (bool display : {false, true}) {
        const char* where = display ? "with a display" : "without a display";
        QTest::addRow("unknown option, %s", where)
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("1")} << display << en
            << QStringLiteral("marlwick: Unknown option 'bogus'.");
        QTest::addRow("missing value, %s", where)
            << QStringList{QStringLiteral("--port")} << display << en
            << QStringLiteral("marlwick: Missing value after '--port'.");
        QTest::addRow("listen needs an address, %s", where)
            << QStringList{QStringLiteral("--listen"), QStringLiteral("nowhere")} << display << en
            << QStringLiteral("marlwick: --listen needs a numeric IP address");
        QTest::addRow("two files, %s", where)
            << QStringList{QStringLiteral("a.db3"), QStringLiteral("b.db3")} << display << en
            << QStringLiteral(
                   "marlwick: Only one database can be opened, but 2 are named: a.db3, b.db3");
        // Here a.db3 is the value of --dbpath and b.db3 a file argument. One of each is already
        // too many, although there is just one file argument.
        QTest::addRow("--dbpath and a file, %s", where)
            << QStringList{QStringLiteral("--dbpath"), QStringLiteral("a.db3"),
                           QStringLiteral("b.db3")}
            << display << en
            << QStringLiteral("marlwick: The database is named twice: --dbpath a.db3 and b.db3");
    }
    // The locale alone switches the message to Russian; no option takes part in it.
    QTest::newRow("in Russian") << QStringList{QStringLiteral("--bogus")} << false
                                << QStringLiteral("ru_RU.UTF-8")
                                << QStringLiteral("marlwick: Неизвестный параметр «bogus».");
}

void tst_CmdParser::commandLineErrors()
{
    // The real program ends with status 1 before any window exists, whether
    // there is a display or not, and says where to look for the options.
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(QString, locale);
    QFETCH(QString, message);
    const Run run = runEditor(arguments, display, locale);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // The hint is matched without the words around it, so this check holds for the Russian row
    // too.
    QVERIFY2(run.err.contains(QStringLiteral("marlwick --help")), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // The first message lists the widget styles as quoted names.
    QVERIFY2(run.err.contains(
                 QRegularExpression(QStringLiteral("^start app \\(\"[^\"]+\"(, \"[^\"]+\")*\\)$"),
                                    QRegularExpression::MultilineOption)),
             qPrintable(run.err));
    // This message would mean that the program got as far as running its event loop instead of
    // stopping at the error.
    QVERIFY(!run.err.contains(QStringLiteral("start event loop")));
}

void tst_CmdParser::helpAndVersion_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("expected");

    const QString en = QStringLiteral("en_US.UTF-8");
    // These texts must appear in both languages. Most end at the opening "<", because the
    // placeholder name after it may be translated; those for --winpos and --mappos are expected in
    // full.
    const QStringList options = {
        QStringLiteral("--winpos <x,y,w,h>"), QStringLiteral("--dbpath <"),
        QStringLiteral("--mappos <x,y>"),     QStringLiteral("--maplevel <"),
        QStringLiteral("--port <"),           QStringLiteral("--listen <"),
        QStringLiteral("--version")};
    QTest::newRow("--help") << QStringLiteral("--help") << en
                            << QStringList{QStringLiteral("Usage: ")} + options
                                   + QStringList{QStringLiteral("Open (or create) this database")};
    QTest::newRow("-h") << QStringLiteral("-h") << en << QStringList{QStringLiteral("Usage: ")};
    QTest::newRow("--help in Russian")
        << QStringLiteral("--help") << QStringLiteral("ru_RU.UTF-8")
        << QStringList{QStringLiteral("Использование: ")} + options
               + QStringList{QStringLiteral("Сразу открыть (или создать) эту базу")};
    // The newline right after the version makes sure that nothing follows it on the line.
    QTest::newRow("--version") << QStringLiteral("--version") << en
                               << QStringList{QStringLiteral("marlwick " MARLWICK_VERSION "\n")};
}

void tst_CmdParser::helpAndVersion()
{
    // Answered on standard output with status 0, with no display at all.
    QFETCH(QString, option);
    QFETCH(QString, locale);
    QFETCH(QStringList, expected);
    // A valid --port 1 goes along with the option, so help and version must be answered even when
    // other options are present.
    const Run run =
        runEditor({option, QStringLiteral("--port"), QStringLiteral("1")}, false, locale);
    QCOMPARE(run.exitCode, 0);
    // The expected texts are looked for one by one and in no order, so the layout of the help can
    // change without breaking the test.
    for (const QString& text : expected)
        QVERIFY2(run.out.contains(text), qPrintable(text + QStringLiteral(" in:\n") + run.out));
    QVERIFY(!run.err.contains(QStringLiteral("start event loop")));
}

// Creates a QCoreApplication and no GUI application, so this test program itself runs without a
// display; runEditor sets up the environment of the editor separately.
QTEST_GUILESS_MAIN(tst_CmdParser)
#include "tst_cmdparser.moc"
