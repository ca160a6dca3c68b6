/*
 * Runs the route check program as a separate process on small database files and compares its exit
 * status, text and JSON with exact expectations. initTestCase() writes a clean, a faulty and a
 * non-database file into one temporary folder, and the tests share them, so none may change them.
 * check() does a run and returns what came out of it. The expected ids, positions and counts
 * follow from the rows of RouteFixture::faultyRoute(). Status 0 means nothing found, 1 something
 * found and 2 that the program could not do its work.
 */
#include "support/routefixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int Patience = 60000; // ms; bounds every run of the program

using RouteFixture::texts;

// The status stays -1 when the program did not start, finish in time or exit normally. It matches
// none of the expected values, so the caller's comparison fails.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

Run check(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(MARLWICK_CHECK), arguments);
    Run run;
    // On the early return the QProcess destructor kills a program that is still running.
    if (!process.waitForFinished(Patience) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

using RouteFixture::fileHash;

} // namespace

class TestCheckTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void text_data();
    void text();
    void json();
    void unusable_data();
    void unusable();
    void help();

private:
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    QTemporaryDir m_dir;
};

void TestCheckTool::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    // Two points 100 apart with a two-way link: neither is isolated or a trap, and the length is
    // far below the default limit of 5000.
    QVERIFY2(RouteFixture::create(path("clean.db3"),
                                  texts({"INSERT INTO point (id, x, y, z) VALUES (1, 0, 0, 0);",
                                         "INSERT INTO point (id, x, y, z) VALUES (2, 100, 0, 0);",
                                         "INSERT INTO link VALUES (1, 1, 2, 0, 0);"}),
                                  &error),
             qPrintable(error));
    QVERIFY2(RouteFixture::create(path("faulty.db3"), RouteFixture::faultyRoute(), &error),
             qPrintable(error));
    // Plain text without an SQLite header. The file object goes out of scope at the end of this
    // function, which writes the text to disk before a test reads it.
    QFile foreign(path("foreign.db3"));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write("route notes, not a database\n");
}

void TestCheckTool::text_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    // Every line before the summary.
    QTest::addColumn<QStringList>("lines");
    // Written without the file's path, which text() puts in, because the temporary folder differs
    // from run to run.
    QTest::addColumn<QString>("counts");

    QTest::newRow("clean file")
        << "clean.db3" << QStringList() << 0 << QStringList()
        << "0 findings (isolated 0, duplicate 0, islands 0, traps 0, dead-end 0, long-link 0, "
           "steep-link 0, zero-length 0, file-rows 0)";
    // The counts add up to 1 + 1 + 0 + 1 + 1 + 1 + 1 + 1 + 2 = 9. Point 5 is stored at x 99.6 but
    // shown at 100, which makes its distance to point 2 zero. Points 7 and 8 also hang on a single
    // link, but it is two-way, so they are no dead ends. Point 4 has no links and counts as
    // isolated, not as an island.
    QTest::newRow("every check")
        << "faulty.db3" << QStringList() << 1
        << texts({"isolated: point 4 (500, 500, 0)",
                  "duplicate: points 2 (100, 0, 0) and 5 (100, 0, 0), distance 0.00",
                  "traps: 1 point, no way out: 5 (100, 0, 0)", "dead-end: point 5 (100, 0, 0)",
                  "long-link: link 7 from point 1 (0, 0, 0) to point 7 (10000, 0, 0), length "
                  "10000.00",
                  "steep-link: link 8 from point 2 (100, 0, 0) to point 8 (100, 0, 2000), height "
                  "2000.00",
                  "zero-length: link 4 from point 2 (100, 0, 0) to point 5 (100, 0, 0), same "
                  "position",
                  "file-rows: link row 5 from point 3 to point 6, point 6 missing",
                  "file-rows: link row 6 from point 2 to point 1 repeats link 1"})
        << "9 findings (isolated 1, duplicate 1, islands 0, traps 1, dead-end 1, long-link 1, "
           "steep-link 1, zero-length 1, file-rows 2)";
    // Named checks run in their fixed order, each once.
    QTest::newRow("named checks")
        << "faulty.db3"
        << texts({"--check", "file-rows", "--check", "isolated", "--check", "file-rows"}) << 1
        << texts({"isolated: point 4 (500, 500, 0)",
                  "file-rows: link row 5 from point 3 to point 6, point 6 missing",
                  "file-rows: link row 6 from point 2 to point 1 repeats link 1"})
        << "3 findings (isolated 1, file-rows 2)";
    // Checks the limits themselves. The link of length 10000 is not reported at a limit of 10000,
    // while the height of 2000 is over 1999. With a tolerance of 0 not even points 2 and 5, at
    // distance 0, are duplicates. The last option also covers the form with an equals sign.
    QTest::newRow("tolerances")
        << "faulty.db3"
        << texts({"--check", "duplicate", "--check", "long-link", "--check", "steep-link",
                  "--duplicate-tolerance", "0", "--long-link", "10000", "--steep-link=1999"})
        << 1
        << texts({"steep-link: link 8 from point 2 (100, 0, 0) to point 8 (100, 0, 2000), "
                  "height 2000.00"})
        << "1 findings (duplicate 0, long-link 0, steep-link 1)";
    // The status depends on the checks that ran: the file has faults, but none that this one looks
    // for, so it is 0.
    QTest::newRow("nothing found by the named check")
        << "faulty.db3" << texts({"--check", "islands"}) << 0 << QStringList()
        << "0 findings (islands 0)";
}

void TestCheckTool::text()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(QString, counts);
    const QString route = m_dir.filePath(file);
    // Contents and time of change are noted before the run and compared after it, to prove that
    // checking a route leaves its file alone.
    const QByteArray before = fileHash(route);
    const QDateTime modified = QFileInfo(route).lastModified();

    const Run run = check(options + QStringList{route});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, status);
    // Turns "3 findings (isolated 1, file-rows 2)" into "3 findings in PATH (isolated 1, file-rows
    // 2)", with the route's full path for PATH.
    const QString summary = counts.replace(QStringLiteral(" findings ("),
                                           QStringLiteral(" findings in %1 (").arg(route));
    // The empty string at the end of the list makes join() finish with a line break. Without any
    // findings the output is the summary line alone.
    QCOMPARE(run.out, (lines + QStringList{QStringLiteral("summary: ") + summary, QString()})
                          .join(QLatin1Char('\n')));
    QCOMPARE(fileHash(route), before);
    QCOMPARE(QFileInfo(route).lastModified(), modified);
}

void TestCheckTool::json()
{
    const Run run = check({QStringLiteral("--json"), path("faulty.db3")});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QString());
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.value(QLatin1String("file")).toString(), path("faulty.db3"));
    // Seven points, as id 6 does not exist. Of the eight link rows six count as links: row 5 lacks
    // a point and row 6 repeats row 1.
    QCOMPARE(document.value(QLatin1String("points")).toInt(), 7);
    QCOMPARE(document.value(QLatin1String("links")).toInt(), 6);
    QCOMPARE(document.value(QLatin1String("total")).toInt(), 9);
    // No tolerance is given on this command line, so these are the defaults.
    QCOMPARE(document.value(QLatin1String("options")).toObject(),
             QJsonObject({{QStringLiteral("duplicate-tolerance"), 1},
                          {QStringLiteral("long-link"), 5000},
                          {QStringLiteral("steep-link"), 1000}}));

    // The findings are looked up by name, but a QMap sorts its keys, so the names are also kept in
    // a list to check the order in which the program writes them.
    QMap<QString, QJsonArray> findings;
    QStringList names;
    for (const QJsonValue& value : document.value(QLatin1String("checks")).toArray()) {
        const QJsonObject c = value.toObject();
        names << c.value(QLatin1String("name")).toString();
        findings[names.last()] = c.value(QLatin1String("findings")).toArray();
        QCOMPARE(c.value(QLatin1String("count")).toInt(), findings[names.last()].size());
    }
    // A check without findings, here islands, is listed all the same.
    QCOMPARE(names, texts({"isolated", "duplicate", "islands", "traps", "dead-end", "long-link",
                           "steep-link", "zero-length", "file-rows"}));

    // The x is the rounded 100, not the 99.6 in the file.
    const QJsonObject point5{{QStringLiteral("id"), 5},
                             {QStringLiteral("x"), 100},
                             {QStringLiteral("y"), 0},
                             {QStringLiteral("z"), 0}};
    // Link 4 leads one way from point 2 to point 5, and no other row touches point 5: it can be
    // reached but not left. If the finding were missing, at(0) would give an undefined value and
    // the comparisons below would fail without a crash.
    const QJsonObject trap = findings[QStringLiteral("traps")].at(0).toObject();
    QCOMPARE(trap.value(QLatin1String("points")).toArray(), QJsonArray({point5}));
    QCOMPARE(trap.value(QLatin1String("size")).toInt(), 1);
    QCOMPARE(trap.value(QLatin1String("noWayOut")).toBool(), true);
    QCOMPARE(trap.value(QLatin1String("noWayIn")).toBool(), false);

    const QJsonObject zero = findings[QStringLiteral("zero-length")].at(0).toObject();
    // Whole objects are compared, so an extra or missing key fails as well as a wrong value.
    QCOMPARE(zero.value(QLatin1String("links")).toArray(),
             QJsonArray({QJsonObject{{QStringLiteral("id"), 4},
                                     {QStringLiteral("start"), 2},
                                     {QStringLiteral("end"), 5},
                                     {QStringLiteral("oneWay"), true}}}));
    // The link joins two different points that share a position; it does not lead from a point to
    // itself.
    QCOMPARE(zero.value(QLatin1String("selfLink")).toBool(), false);

    const QJsonObject longLink = findings[QStringLiteral("long-link")].at(0).toObject();
    QCOMPARE(longLink.value(QLatin1String("length")).toDouble(), 10000.0);

    // Findings come in the order of the row ids: row 5 with the missing point, then row 6.
    const QJsonArray rows = findings[QStringLiteral("file-rows")];
    QCOMPARE(rows.size(), 2);
    const QJsonObject orphan = rows.at(0).toObject();
    QCOMPARE(orphan.value(QLatin1String("reason")).toString(), QStringLiteral("missing-point"));
    // Row 5 runs from point 3 to point 6, so the missing point is the second one. It has no
    // position to show, only its id and the mark.
    QCOMPARE(orphan.value(QLatin1String("points")).toArray().at(1).toObject(),
             QJsonObject({{QStringLiteral("id"), 6}, {QStringLiteral("missing"), true}}));
    const QJsonObject repeated = rows.at(1).toObject();
    QCOMPARE(repeated.value(QLatin1String("reason")).toString(), QStringLiteral("duplicate-row"));
    // Rows 1 and 6 join the same two points in opposite directions; the row with the lower id is
    // the one kept as the link.
    QCOMPARE(repeated.value(QLatin1String("keptLink")).toInt(), 1);
    // Unlike the link of the zero-length finding, a repeated row is expected without a oneWay key.
    QCOMPARE(
        repeated.value(QLatin1String("links")).toArray(),
        QJsonArray({QJsonObject{
            {QStringLiteral("id"), 6}, {QStringLiteral("start"), 2}, {QStringLiteral("end"), 1}}}));
}

void TestCheckTool::unusable_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The message on standard error, with FILE for the fixture folder.
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file")
        << texts({"FILE/missing.db3"})
        << "marlwick-check: cannot read FILE/missing.db3 as a route database: no such file\n";
    // With --json the error is still plain text on standard error. The words after the last colon
    // are SQLite's own.
    QTest::newRow("foreign file")
        << texts({"--json", "FILE/foreign.db3"})
        << "marlwick-check: cannot read FILE/foreign.db3 as a route database: file is not a "
           "database\n";
    QTest::newRow("no file") << QStringList()
                             << "marlwick-check: give exactly one route database file\nTry "
                                "--help.\n";
    // The number of arguments decides, so naming the same file twice is refused too.
    QTest::newRow("two files") << texts({"FILE/clean.db3", "FILE/clean.db3"})
                               << "marlwick-check: give exactly one route database file\nTry "
                                  "--help.\n";
    // The sentence about the option is worded by Qt's command line parser, not by the program.
    QTest::newRow("unknown option") << texts({"--fix", "FILE/clean.db3"})
                                    << "marlwick-check: Unknown option 'fix'.\nTry --help.\n";
    QTest::newRow("unknown check")
        << texts({"--check", "loops", "FILE/clean.db3"})
        << "marlwick-check: no check is named \"loops\"; checks: isolated, duplicate, islands, "
           "traps, dead-end, long-link, steep-link, zero-length, file-rows\nTry --help.\n";
    // The -5 has to be taken as the option's value and not as another option, or the message would
    // be a different one.
    QTest::newRow("negative tolerance")
        << texts({"--long-link", "-5", "FILE/clean.db3"})
        << "marlwick-check: --long-link needs a number of world units, 0 or more, not \"-5\"\n"
           "Try --help.\n";
    QTest::newRow("tolerance not a number")
        << texts({"--duplicate-tolerance", "one", "FILE/clean.db3"})
        << "marlwick-check: --duplicate-tolerance needs a number of world units, 0 or more, not "
           "\"one\"\nTry --help.\n";
}

// Exit status 2, nothing on standard output, the reason on standard error
// and no file left behind.
void TestCheckTool::unusable()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // FILE is replaced in the arguments here and in the message below, so both name the same real
    // folder.
    for (QString& argument : arguments)
        argument.replace(QLatin1String("FILE"), m_dir.path());
    const Run run = check(arguments);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, message.replace(QLatin1String("FILE"), m_dir.path()));
    // Opening a missing database must not create it. No fixture has this name, so the check holds
    // for every row and matters for the one that asks for the missing file.
    QVERIFY(!QFileInfo::exists(path("missing.db3")));
}

void TestCheckTool::help()
{
    // Help that was asked for is a success: status 0, with the text on standard output and nothing
    // on standard error.
    const Run run = check({QStringLiteral("--help")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    // Only fixed parts are compared, so the rest of the help text can be reworded freely.
    QVERIFY(run.out.contains(QLatin1String("Usage:")));
    QVERIFY(run.out.contains(QLatin1String("--check <name>")));
    QVERIFY(run.out.contains(QLatin1String("Exit status: 0 nothing found, 1 something found, 2")));
}

QTEST_GUILESS_MAIN(TestCheckTool)
#include "tst_checktool.moc"
