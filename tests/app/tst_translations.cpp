/*
 * Checks that Translations switches the toolkit's texts together with the program's own, that
 * repeated switching leaves one installed translator of each kind, and that the .ts files match
 * the code. The first two work on translators installed in the running application, which is
 * global state, so each test makes its own Translations object and installs a language before
 * looking at texts. The last one runs the update script on copies of the catalogues and reads the
 * result as XML.
 */
#include "app/translations.h"
#include "support/testenvironment.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// The program's two catalogues and the toolkit's, as the user meets them.
class tst_Translations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }

    void toolkitTexts_data();
    void toolkitTexts();
    void switchingKeepsOneTranslatorEach();
    void sourcesUpToDate();
};

// The last column holds only the start of the parser's message, because the option's name follows
// it.
void tst_Translations::toolkitTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("unknownOption");

    QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("Отмена")
                        << QStringLiteral("Неизвестный параметр");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Cancel")
                        << QStringLiteral("Unknown option");
}

void tst_Translations::toolkitTexts()
{
    // A dialog's own button and the command-line parser's message follow the
    // interface language, not only the editor's texts.
    QFETCH(QString, language);
    QFETCH(QString, cancel);
    QFETCH(QString, unknownOption);
    Translations translations;
    // Comes before the button box and the parser are made, so that their texts are looked up in
    // the new catalogues.
    translations.install(language);
    QVERIFY(!translations.applicationTranslator().isEmpty());

    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The button's text may carry an "&" marking its shortcut key, as in "&Cancel"; it is taken
    // out before comparing.
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), cancel);

    QCommandLineParser parser;
    // The first entry is the program's name, which the parser skips. parse() reports the unknown
    // option by returning false, where process() would end the test program.
    QVERIFY(!parser.parse({QStringLiteral("marlwick"), QStringLiteral("--bogus")}));
    QVERIFY2(parser.errorText().startsWith(unknownOption), qPrintable(parser.errorText()));
}

void tst_Translations::switchingKeepsOneTranslatorEach()
{
    Translations translations;
    // Goes back and forth 50 times. The last round has i = 49, which is odd, so Russian is the
    // language left installed.
    for (int i = 0; i < 50; ++i)
        translations.install(i % 2 ? QStringLiteral("ru") : QStringLiteral("en"));
    QCOMPARE(QCoreApplication::translate("MainWindow", "Файл"), QStringLiteral("Файл"));

    // Each removal takes one entry of the toolkit's list away; a translator
    // installed twice would be removed twice.
    auto* toolkit = const_cast<QTranslator*>(&translations.toolkitTranslator());
    auto* application = const_cast<QTranslator*>(&translations.applicationTranslator());
    QVERIFY(QCoreApplication::removeTranslator(toolkit));
    // removeTranslator() returns false when the translator is not in the list, so true and then
    // false means it was there exactly once.
    QVERIFY(!QCoreApplication::removeTranslator(toolkit));
    QVERIFY(QCoreApplication::removeTranslator(application));
    QVERIFY(!QCoreApplication::removeTranslator(application));
}

void tst_Translations::sourcesUpToDate()
{
    // lupdate over the current code must find every text already translated
    // and none that has gone: a text changed in the code without its .ts
    // entries shows here, not as an untranslated word in the window.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QDir sources(QStringLiteral(MARLWICK_SOURCE_DIR "/resources/translations"));
    QStringList copies;
    for (const QString& name :
         {QStringLiteral("Marlwick_en.ts"), QStringLiteral("Marlwick_ru.ts")}) {
        // The script rewrites the files it is given, so it gets copies and the source tree stays
        // as it is.
        const QString copy = scratch.filePath(name);
        QVERIFY(QFile::copy(sources.filePath(name), copy));
        copies << copy;
    }
    QProcess lupdate;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Hands the script the lupdate chosen when the build was configured.
    environment.insert(QStringLiteral("LUPDATE"), QStringLiteral(MARLWICK_LUPDATE));
    lupdate.setProcessEnvironment(environment);
    // The script's error output goes straight to the test's own, where the reason for a failure
    // can be read.
    lupdate.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lupdate.start(QStringLiteral(MARLWICK_SOURCE_DIR "/tools/update-translations.sh"), copies);
    // Also false when the script could not be started at all. The two minutes replace the default
    // limit of 30 seconds.
    QVERIFY(lupdate.waitForFinished(120000));
    QCOMPARE(lupdate.exitCode(), 0);

    for (const QString& copy : copies) {
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString context;
        QString source;
        QStringList stale;
        // Relies on the order inside a .ts file: a context's name comes before its messages, and a
        // message's source before its translation. The two variables therefore describe the
        // translation just reached.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                // A finished translation has no type attribute; lupdate marks new texts
                // "unfinished" and those gone from the code "vanished" or "obsolete". An entry is
                // listed as, for example, "MainWindow (unfinished): Файл".
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                if (!type.isEmpty())
                    stale << QStringLiteral("%1 (%2): %3").arg(context, type, source);
            }
        }
        // The loop also ends on a parse error, so without this check a broken file would pass with
        // an empty list.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY2(stale.isEmpty(),
                 qPrintable(QFileInfo(copy).fileName()
                            + QStringLiteral(" needs tools/update-translations.sh:\n")
                            + stale.join(QLatin1Char('\n'))));
    }
}

// Creates the QApplication that the button box, being a widget, cannot do without.
QTEST_MAIN(tst_Translations)
#include "tst_translations.moc"
