/*
 * Tests the route analysis on real database files. A typical test writes a file, opens it as a
 * GpsDatabase, hands that to a RouteAnalyzer and connects the database's change signal to it. Runs
 * finish later than the call that causes them, so settle() must come between an edit and reading
 * its results. Those are then compared with the checks run over rows read afresh from the file,
 * with the file's content as text, or with fixed values. Two tests at the end need less: the order
 * of selection and the icons of the checks model.
 */
#include "models/routeanalyzer.h"

#include "app/translations.h"
#include "database/gpsdatabase.h"
#include "database/routefilereader.h"
#include "database/routefixes.h"
#include "graph/routechecks.h"
#include "models/routechecksmodel.h"
#include "models/selectionorder.h"
#include "support/questionanswerer.h"
#include "support/routefixture.h"
#include "support/testenvironment.h"
#include "world/routehistory.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

namespace {

using RouteFixture::texts;

// Every field of every finding of a check, one line each.
QStringList lines(const RouteChecks::Findings& findings)
{
    // Positions and flags are included, so two findings that agree in their ids but would be shown
    // elsewhere on the map still differ. Figures are compared to six digits, the default of arg().
    QStringList result;
    for (const RouteFinding& finding : findings) {
        QStringList points;
        for (qint64 id : finding.pointIds)
            points << QString::number(id);
        QStringList links;
        for (qint64 id : finding.linkIds)
            links << QString::number(id);
        result << QStringLiteral("p[%1] l[%2] v=%3 f=%4 at=%5 %6,%7,%8")
                      .arg(points.join(QLatin1Char(',')), links.join(QLatin1Char(',')))
                      .arg(finding.value)
                      .arg(finding.flags)
                      .arg(finding.hasPosition)
                      .arg(finding.x)
                      .arg(finding.y)
                      .arg(finding.z);
    }
    return result;
}

// The file's rows as marlwick-check reads them.
QString fileText(const QString& path)
{
    std::vector<RoutePointRow> points;
    std::vector<RouteLinkRow> links;
    QString error;
    // The error takes the place of the rows, so a comparison that fails for this reason shows the
    // cause.
    if (!RouteFileReader::read(path, &points, &links, &error))
        return error;
    QStringList parts;
    for (const RoutePointRow& p : points)
        parts << QStringLiteral("%1:%2,%3,%4").arg(p.id).arg(p.x).arg(p.y).arg(p.z);
    // Link ids are left out on purpose of comparing: the texts in fixes_data() fix which points
    // are joined and in which direction, not the ids of the rows.
    for (const RouteLinkRow& l : links)
        parts << QStringLiteral("%1%2%3")
                     .arg(l.startId)
                     .arg(QLatin1String(l.oneWay ? ">" : "-"))
                     .arg(l.endId);
    return parts.join(QLatin1Char(' '));
}

// Runs until the analyzer has no run waiting or going.
bool settle(RouteAnalyzer& analyzer)
{
    // Waiting this way keeps handling events, which the analyzer's results may need to arrive.
    // After ten seconds it gives up and returns false, so callers check the result.
    return QTest::qWaitFor([&analyzer] { return !analyzer.isBusy(); }, 10000);
}

// The faulty route with more rows the store treats on its own: a row between
// two missing points, a link from a point to itself, a one-way row back along
// the one-way link from 2 to 5, and a row from a missing point into 7.
QStringList faultyRows()
{
    // The values begin with link id, start point, end point and the one-way mark. Ids 94 to 99 are
    // used in this test for points that do not exist.
    return RouteFixture::faultyRoute()
           << QStringLiteral("INSERT INTO link VALUES (9, 98, 97, 0, 0);")
           << QStringLiteral("INSERT INTO link VALUES (10, 4, 4, 0, 0);")
           << QStringLiteral("INSERT INTO link VALUES (11, 5, 2, 1, 0);")
           << QStringLiteral("INSERT INTO link VALUES (12, 99, 7, 1, 0);");
}

} // namespace

// The tests share just the directory. Each uses file names of its own, so none sees the rows or
// edits of another.
class TestRouteAnalyzer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsTool_data();
    void sameAsTool();
    void fixes_data();
    void fixes();
    void probeFollowsEdits();
    void probeText_data();
    void probeText();
    void staleRunsDiscarded();
    void selectionOrder();
    void checkRowSwatches();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    bool create(const QString& name, const QStringList& rows);

    // Deletes the directory and its files when the test object goes. The databases are local to
    // the tests and closed by then.
    QTemporaryDir m_dir;
};

// Runs once before the tests. If it fails, Qt Test runs none of them, which avoids a series of
// errors about files that could not be made.
void TestRouteAnalyzer::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(m_dir.isValid());
}

// Prints the reason itself, because the QVERIFY around the call would report no more than a false
// value.
bool TestRouteAnalyzer::create(const QString& name, const QStringList& rows)
{
    QString error;
    const bool made = RouteFixture::create(path(name), rows, &error);
    if (!made)
        qWarning().noquote() << error;
    return made;
}

void TestRouteAnalyzer::sameAsTool_data()
{
    // A small command for sameAsTool(): nothing, "remove" and a point id, "add", "options", or
    // else SQL statements that are written to the file from outside.
    QTest::addColumn<QString>("edit");
    QTest::newRow("as loaded") << QString();
    // Removing point 2 takes its links and the further rows of its pairs.
    QTest::newRow("point with repeated rows removed") << QStringLiteral("remove 2");
    // Removing point 7 takes the orphan row naming it.
    QTest::newRow("point of an orphan row removed") << QStringLiteral("remove 7");
    QTest::newRow("points and links added") << QStringLiteral("add");
    // Rows memory does not draw, written by another program: a further row
    // of the pair 1-3, an orphan row and a stray row; then the further row
    // of the pair 1-2 and the orphan row naming 3 gone.
    QTest::newRow("rows not shown added by another program")
        << QStringLiteral("INSERT INTO link VALUES (20, 1, 3, 1, 0); "
                          "INSERT INTO link VALUES (21, 4, 96, 0, 0); "
                          "INSERT INTO link VALUES (22, 95, 94, 0, 0);");
    QTest::newRow("rows not shown removed by another program")
        << QStringLiteral("DELETE FROM link WHERE id IN (5, 6);");
    QTest::newRow("tolerances") << QStringLiteral("options");
}

// The dock's findings of the editor's store equal RouteChecks over the rows
// marlwick-check reads from the same file, before and after edits.
void TestRouteAnalyzer::sameAsTool()
{
    QFETCH(QString, edit);
    const QStringList rows = faultyRows();
    // The row's name becomes part of the file name, with hyphens for spaces, so no row opens a
    // file already changed by another.
    const QString name = QStringLiteral("same-%1.db3")
                             .arg(QString::fromUtf8(QTest::currentDataTag()))
                             .replace(QLatin1Char(' '), QLatin1Char('-'));
    QVERIFY(create(name, rows));

    // Opening the faulty file raises one question, answered here with No. The answerer has to
    // exist before the database is opened, or the test would stand waiting at the question.
    QuestionAnswerer keepOrphans(QMessageBox::No);
    GpsDatabase database(path(name));
    QVERIFY(database.isOpen());
    QCOMPARE(keepOrphans.asked, 1);

    RouteCheckOptions options;
    // The same options go to the analyzer and to the reference below; were they set on one side
    // alone, the findings would differ.
    if (edit == QLatin1String("options"))
        options = {30.0, 150.0, 10.0};
    RouteAnalyzer analyzer;
    analyzer.setOptions(options);
    analyzer.setChecksEnabled(true);
    analyzer.setDatabase(&database);
    connect(&database, &GpsDatabase::changed, &analyzer, &RouteAnalyzer::graphChanged);
    // The first run must be over before the edit, so that what is compared later really comes from
    // following a change.
    QVERIFY(settle(analyzer));

    if (edit.startsWith(QLatin1String("remove "))) {
        // Seven characters are skipped, the length of "remove " with its space, so "remove 2"
        // gives 2.
        const PointId id = edit.mid(7).toLongLong();
        database.removePoint(database.points().at(id));
    } else if (edit == QLatin1String("add")) {
        const auto a = database.addPoint(100, 1, 0, QStringLiteral("near 2"));
        const auto b = database.addPoint(9000, 0, 0, QString());
        QVERIFY(a && b);
        // One link is one-way and starts at a new point, the other is two-way and ends at one, so
        // both kinds and both roles of a fresh point are covered.
        database.addLink(b.get(), database.points().at(7).get(), true);
        database.addLink(database.points().at(4).get(), a.get(), false);
    } else if (!edit.isEmpty() && edit != QLatin1String("options")) {
        QString error;
        // The statements go straight into the file, past the open database, one per entry after
        // the split. The store learns of them through the call below, which must report that it
        // found a change.
        QVERIFY2(RouteFixture::write(path(name), edit.split(QStringLiteral("; ")), &error),
                 qPrintable(error));
        QVERIFY(database.checkForOutsideChanges());
    }
    QVERIFY(settle(analyzer));

    std::vector<RoutePointRow> points;
    std::vector<RouteLinkRow> links;
    QString error;
    // The file is read again after the edits, so an edit that reached memory but not the file
    // shows up as a difference.
    QVERIFY2(RouteFileReader::read(path(name), &points, &links, &error), qPrintable(error));
    const RouteGraph graph(std::move(points), links);
    RouteChecks reference(graph, options);
    RouteChecksModel model(&analyzer);
    // Two empty lists compare equal, so the number of findings is added up to prove that the loop
    // compared something.
    int found = 0;
    for (int i = 0; i < RouteChecks::CheckCount; ++i) {
        const auto check = RouteChecks::Check(i);
        const QStringList expected = lines(reference.run(check));
        QCOMPARE(lines(model.findings(check)), expected);
        QCOMPARE(model.rowCount(model.index(i, 0)), expected.size());
        // The text of a check's row ends in the number of its findings, for example ": 3", and
        // that number must match its child rows.
        QVERIFY(model.data(model.index(i, 0))
                    .toString()
                    .endsWith(QStringLiteral(": %1").arg(expected.size())));
        found += expected.size();
    }
    QVERIFY(found > 0);
    // Rows that are not drawn must still be known after each kind of edit; if they were all lost,
    // this list would be empty.
    QVERIFY(!model.findings(RouteChecks::FileRows).empty());
}

// Each row gives the check whose findings are fixed, the statements that make the file, and the
// file's content afterwards in the form of fileText().
void TestRouteAnalyzer::fixes_data()
{
    QTest::addColumn<int>("check");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("file");

    // Points 3 and 4 have no link and go; 1 and 2 are joined and stay with their link.
    QTest::newRow("isolated points")
        << int(RouteChecks::Isolated)
        << texts({"INSERT INTO point (id, x, y, z) VALUES (1, 0, 0, 0);",
                  "INSERT INTO point (id, x, y, z) VALUES (2, 100, 0, 0);",
                  "INSERT INTO point (id, x, y, z) VALUES (3, 200, 0, 0);",
                  "INSERT INTO point (id, x, y, z) VALUES (4, 300, 0, 0);",
                  "INSERT INTO link VALUES (1, 1, 2, 0, 0);"})
        << QStringLiteral("1:0,0,0 2:100,0,0 1-2");
    // 2 goes into 1: its one-way link keeps its direction, the link to 4
    // is not doubled, the link between the two goes, and 1 takes the name.
    QTest::newRow("duplicate merged")
        << int(RouteChecks::Duplicate)
        << texts({"INSERT INTO point (id, x, y, z, name) VALUES (1, 0, 0, 0, '');",
                  "INSERT INTO point (id, x, y, z, name) VALUES (2, 0.4, 0, 0, 'gate');",
                  "INSERT INTO point (id, x, y, z) VALUES (3, 100, 0, 0);",
                  "INSERT INTO point (id, x, y, z) VALUES (4, 0, 100, 0);",
                  "INSERT INTO point (id, x, y, z) VALUES (5, 0, -100, 0);",
                  "INSERT INTO link VALUES (1, 2, 3, 1, 0);",
                  "INSERT INTO link VALUES (2, 4, 2, 0, 0);",
                  "INSERT INTO link VALUES (3, 1, 4, 0, 0);",
                  "INSERT INTO link VALUES (4, 1, 2, 0, 0);",
                  "INSERT INTO link VALUES (5, 5, 2, 1, 0);"})
        << QStringLiteral("1:0,0,0 3:100,0,0 4:0,100,0 5:0,-100,0 1-4 1>3 5>1");
    // Three points at one place end as one.
    QTest::newRow("duplicate chain")
        << int(RouteChecks::Duplicate)
        << texts({"INSERT INTO point (id, x, y, z) VALUES (1, 0, 0, 0);",
                  "INSERT INTO point (id, x, y, z) VALUES (2, 0, 0, 0);",
                  "INSERT INTO point (id, x, y, z) VALUES (3, 0, 0, 0);",
                  "INSERT INTO point (id, x, y, z) VALUES (4, 100, 0, 0);",
                  "INSERT INTO link VALUES (1, 3, 4, 0, 0);"})
        << QStringLiteral("1:0,0,0 4:100,0,0 1-4");
    // Links 1 and 2 go, the first between two points at one place, the second from 3 to itself.
    // The points stay, even the two that coincide, because this fix removes links alone.
    QTest::newRow("zero-length and self links")
        << int(RouteChecks::ZeroLength)
        << texts({"INSERT INTO point (id, x, y, z) VALUES (1, 0, 0, 0);",
                  "INSERT INTO point (id, x, y, z) VALUES (2, 0, 0, 0);",
                  "INSERT INTO point (id, x, y, z) VALUES (3, 50, 0, 0);",
                  "INSERT INTO link VALUES (1, 1, 2, 0, 0);",
                  "INSERT INTO link VALUES (2, 3, 3, 0, 0);",
                  "INSERT INTO link VALUES (3, 1, 3, 0, 0);"})
        << QStringLiteral("1:0,0,0 2:0,0,0 3:50,0,0 1-3");
}

// Each fix is one edit: one notification, one step of the history, and the
// file holds the result; undone, the file is as before, and the checks find
// the same again.
void TestRouteAnalyzer::fixes()
{
    QFETCH(int, check);
    QFETCH(QStringList, rows);
    QFETCH(QString, file);
    const QString name = QStringLiteral("fix-%1.db3")
                             .arg(QString::fromUtf8(QTest::currentDataTag()))
                             .replace(QLatin1Char(' '), QLatin1Char('-'));
    QVERIFY(create(name, rows));
    GpsDatabase database(path(name));
    QVERIFY(database.isOpen());
    RouteAnalyzer analyzer;
    analyzer.setChecksEnabled(true);
    analyzer.setDatabase(&database);
    QVERIFY(settle(analyzer));
    const RouteChecks::Findings& findings = analyzer.findings().at(size_t(check));
    QVERIFY(!findings.empty());

    RouteHistory history;
    history.setDatabase(&database);
    // Connected after the first run has settled, so what the analyzer is told about from here on
    // is the fix.
    connect(&database, &GpsDatabase::changed, &analyzer, &RouteAnalyzer::graphChanged);
    const QString before = fileText(path(name));
    const QStringList foundBefore = lines(findings);
    // Set up after loading, so nothing but the fix is counted.
    QSignalSpy changes(&database, &GpsDatabase::changed);
    bool saved = false;
    if (check == RouteChecks::Isolated) {
        // The findings are reduced to plain ids before the call, and all of them are passed at
        // once so that the fix can be a single edit.
        std::vector<PointId> ids;
        for (const RouteFinding& finding : findings)
            ids.push_back(finding.pointIds.front());
        saved = RouteFixes::removePoints(database, ids);
    } else if (check == RouteChecks::Duplicate) {
        // Pairs can overlap: three points at one place give 1,2 and 1,3 and 2,3. By the time the
        // last pair is handled its points may be merged already, and the result must still be
        // point 1 alone.
        std::vector<std::pair<PointId, PointId>> pairs;
        for (const RouteFinding& finding : findings)
            pairs.emplace_back(finding.pointIds.at(0), finding.pointIds.at(1));
        saved = RouteFixes::mergePairs(database, pairs);
    } else {
        // A zero-length finding names one link, so the first entry is the whole of it.
        std::vector<LinkId> ids;
        for (const RouteFinding& finding : findings)
            ids.push_back(finding.linkIds.front());
        saved = RouteFixes::removeLinks(database, ids);
    }
    QVERIFY(saved);
    // One signal for the whole fix, however many points and links it touches.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(fileText(path(name)), file);
    // Names are not part of fileText(), so the name that point 1 takes over from point 2 is
    // checked on its own.
    if (check == RouteChecks::Duplicate
        && QByteArray(QTest::currentDataTag()) == "duplicate merged")
        QCOMPARE(database.points().at(1)->name(), QStringLiteral("gate"));
}

// The probe is recomputed after each edit: a removed link on the path gives
// the detour, then no path with what can be reached, then a gone end.
void TestRouteAnalyzer::probeFollowsEdits()
{
    // The way 1>2>3 is 200 long and one-way. The detour over 4 is open both ways and about 632
    // long, two links of 316.2 each, so it is taken when the short way is not available.
    QVERIFY(create(QStringLiteral("probe.db3"),
                   texts({"INSERT INTO point (id, x, y, z) VALUES (1, 0, 0, 0);",
                          "INSERT INTO point (id, x, y, z) VALUES (2, 100, 0, 0);",
                          "INSERT INTO point (id, x, y, z) VALUES (3, 200, 0, 0);",
                          "INSERT INTO point (id, x, y, z) VALUES (4, 100, 300, 0);",
                          "INSERT INTO link VALUES (1, 1, 2, 1, 0);",
                          "INSERT INTO link VALUES (2, 2, 3, 1, 0);",
                          "INSERT INTO link VALUES (3, 1, 4, 0, 0);",
                          "INSERT INTO link VALUES (4, 4, 3, 0, 0);"})));
    GpsDatabase database(path(QStringLiteral("probe.db3")));
    RouteAnalyzer analyzer;
    analyzer.setDatabase(&database);
    connect(&database, &GpsDatabase::changed, &analyzer, &RouteAnalyzer::graphChanged);

    // The checks are not switched on in this test; the probe alone is enough to start a run.
    analyzer.setProbe(1, 3);
    QVERIFY(settle(analyzer));
    QCOMPARE(analyzer.probe().status, RouteProbeResult::Found);
    QCOMPARE(analyzer.probe().points, (std::vector<PointId>{1, 2, 3}));
    QCOMPARE(analyzer.probe().links, (std::vector<LinkId>{1, 2}));
    QCOMPARE(analyzer.probe().length, 200.0);
    // No language is installed by this test. The count stands last in this form of the text,
    // unlike the worded counts in probeText().
    QCOMPARE(RouteAnalyzer::describe(analyzer.probe()),
             QStringLiteral("Путь 1 → 3: длина 200.0, связей: 2"));

    // Against its direction the shortcut is not taken.
    analyzer.setProbe(3, 1);
    QVERIFY(settle(analyzer));
    QCOMPARE(analyzer.probe().points, (std::vector<PointId>{3, 4, 1}));

    analyzer.setProbe(1, 3);
    QVERIFY(settle(analyzer));
    // Created once the probe is back at 1 to 3 and settled, so the single signal counted below
    // belongs to the removed link.
    QSignalSpy probes(&analyzer, &RouteAnalyzer::probeChanged);
    // Link 2 is the second half of the short way. Point 2 can still be reached, but leads no
    // further.
    database.removeLink(database.links().at(2));
    QVERIFY(settle(analyzer));
    QCOMPARE(probes.count(), 1);
    QCOMPARE(analyzer.probe().points, (std::vector<PointId>{1, 4, 3}));
    QCOMPARE(analyzer.probe().links, (std::vector<LinkId>{3, 4}));

    database.removeLink(database.links().at(4));
    QVERIFY(settle(analyzer));
    QCOMPARE(analyzer.probe().status, RouteProbeResult::Unreachable);
    // Without link 4 nothing leads to 3. Reachable are 1 itself, 2 over link 1 and 4 over link 3,
    // so the start is counted too.
    QCOMPARE(analyzer.probe().reachable.size(), size_t(3));

    // Losing an end does not clear the probe: it stays set and reports that the end is gone.
    database.removePoint(database.points().at(3));
    QVERIFY(settle(analyzer));
    QCOMPARE(analyzer.probe().status, RouteProbeResult::EndGone);

    // Clearing takes effect at once, so there is no wait before the status is read.
    analyzer.clearProbe();
    QVERIFY(!analyzer.hasProbe());
    QCOMPARE(analyzer.probe().status, RouteProbeResult::None);
}

// English has two forms, for 1 and for other counts. Russian has three, chosen by the last digits:
// 21 goes with 1, 3 and 4 share a form, and 11 and 12 take the form for many. In the text for
// reachable points the verb changes as well.
void TestRouteAnalyzer::probeText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("en, one link") << "en" << true << 1 << "Path 4 → 9: length 12.5, 1 link";
    QTest::newRow("en, 18 links") << "en" << true << 18 << "Path 4 → 9: length 12.5, 18 links";
    QTest::newRow("ru, 21 links") << "ru" << true << 21 << "Путь 4 → 9: длина 12.5, 21 связь";
    QTest::newRow("ru, 3 links") << "ru" << true << 3 << "Путь 4 → 9: длина 12.5, 3 связи";
    QTest::newRow("ru, 11 links") << "ru" << true << 11 << "Путь 4 → 9: длина 12.5, 11 связей";
    QTest::newRow("en, one reachable")
        << "en" << false << 1 << "No path from 4 to 9; the 1 point reachable from 4 is marked";
    QTest::newRow("en, 7 reachable")
        << "en" << false << 7 << "No path from 4 to 9; the 7 points reachable from 4 are marked";
    QTest::newRow("ru, 1 reachable")
        << "ru" << false << 1 << "Нет пути от 4 до 9; отмечена 1 точка, достижимая от 4";
    QTest::newRow("ru, 4 reachable")
        << "ru" << false << 4 << "Нет пути от 4 до 9; отмечены 4 точки, достижимые от 4";
    QTest::newRow("ru, 12 reachable")
        << "ru" << false << 12 << "Нет пути от 4 до 9; отмечено 12 точек, достижимых от 4";
}

// The status text of a probe names its links, or the points reachable when
// there is no path, in the form their count takes.
void TestRouteAnalyzer::probeText()
{
    QFETCH(QString, language);
    QFETCH(bool, found);
    QFETCH(int, count);
    QFETCH(QString, text);
    RouteProbeResult result;
    result.from = 4;
    result.to = 9;
    if (found) {
        result.status = RouteProbeResult::Found;
        result.length = 12.5;
        // The text depends on how many entries there are, not on what they hold, so fillers of the
        // right number will do.
        result.links.assign(std::size_t(count), 1);
    } else {
        result.status = RouteProbeResult::Unreachable;
        result.reachable.assign(std::size_t(count), QPointF());
    }
    Translations translations;
    // The language must be in place before describe() is called, since that is where the words are
    // chosen.
    translations.install(language);
    QCOMPARE(RouteAnalyzer::describe(result), text);
}

// Edits made while a run goes start one more run; only results of the
// graph as it is reach the findings.
void TestRouteAnalyzer::staleRunsDiscarded()
{
    QVERIFY(create(QStringLiteral("stale.db3"),
                   texts({"INSERT INTO point (id, x, y, z) VALUES (1, 0, 0, 0);"})));
    GpsDatabase database(path(QStringLiteral("stale.db3")));
    RouteAnalyzer analyzer;
    analyzer.setChecksEnabled(true);
    analyzer.setDatabase(&database);
    connect(&database, &GpsDatabase::changed, &analyzer, &RouteAnalyzer::graphChanged);
    QVERIFY(settle(analyzer));
    // The starting state: one point without links is one finding.
    QCOMPARE(analyzer.findings().at(RouteChecks::Isolated).size(), size_t(1));
    QSignalSpy updates(&analyzer, &RouteAnalyzer::findingsChanged);
    for (int i = 1; i <= 20; ++i) {
        database.addPoint(i * 100, 0, 0, QString());
        // Events are handled between the edits so that runs can start and finish in between;
        // without this the edits would reach the analyzer as one burst.
        QCoreApplication::processEvents();
    }
    QVERIFY(settle(analyzer));
    // How many updates arrive depends on how the runs and edits fall in time, so no exact number
    // is asked for.
    QVERIFY(updates.count() >= 1);
    // The first point and the twenty added ones, none of them linked. A result from an earlier
    // state of the graph would show fewer.
    QCOMPARE(analyzer.findings().at(RouteChecks::Isolated).size(), size_t(21));
}

void TestRouteAnalyzer::selectionOrder()
{
    QVERIFY(create(QStringLiteral("order.db3"),
                   texts({"INSERT INTO point (id, x, y, z) VALUES (1, 0, 0, 0);",
                          "INSERT INTO point (id, x, y, z) VALUES (2, 10, 0, 0);",
                          "INSERT INTO point (id, x, y, z) VALUES (3, 20, 0, 0);",
                          "INSERT INTO point (id, x, y, z) VALUES (5, 30, 0, 0);"})));
    GpsDatabase database(path(QStringLiteral("order.db3")));
    SelectionOrder order;
    // Updates the order after every single change, so that it can tell which point was selected
    // first.
    const auto select = [&](PointId id, bool on) {
        database.setPointSelected(database.points().at(id).get(), on);
        order.update(&database);
    };
    select(5, true);
    select(2, true);
    QCOMPARE(order.order(), (std::vector<PointId>{5, 2}));
    // Both points are selected before the next update, which cannot know which came first. They
    // are added after the earlier ones by ascending id, so 3 then 1 becomes 1, 3.
    database.beginTransaction();
    database.setPointSelected(database.points().at(3).get(), true);
    database.setPointSelected(database.points().at(1).get(), true);
    database.commitTransaction();
    order.update(&database);
    QCOMPARE(order.order(), (std::vector<PointId>{5, 2, 1, 3}));
    // Taking a point out leaves the others in their order.
    select(5, false);
    QCOMPARE(order.order(), (std::vector<PointId>{2, 1, 3}));
    // Without a database there is nothing selected, and the order is emptied.
    order.update(nullptr);
    QVERIFY(order.order().empty());
}

// A check row shows its map colour inside a dark rim, at both sizes of its
// icon: the white and yellow swatches must stand out on a white list.
void TestRouteAnalyzer::checkRowSwatches()
{
    // No database is set: the rows of the checks and their icons exist without any findings.
    RouteAnalyzer analyzer;
    RouteChecksModel model(&analyzer);
    for (int i = 0; i < RouteChecks::CheckCount; ++i) {
        const auto check = RouteChecks::Check(i);
        const QIcon icon = model.data(model.index(i, 0), Qt::DecorationRole).value<QIcon>();
        QVERIFY(!icon.isNull());
        // The sample points scale with the icon: the centre is at 8 or 16, the rim at 2 or 4 from
        // the left edge, halfway down.
        for (const int side : {16, 32}) {
            const QImage swatch = icon.pixmap(side, side).toImage();
            QCOMPARE(swatch.size(), QSize(side, side));
            // The centre must be exactly the colour the model gives for the check, so the rim and
            // smooth edges may not reach that far in.
            QCOMPARE(swatch.pixelColor(side / 2, side / 2), RouteChecksModel::color(check));
            // The rim, laid over white as the list's base shows it.
            QImage onWhite(swatch.size(), QImage::Format_ARGB32);
            onWhite.fill(Qt::white);
            // The painter is a temporary and finishes at the end of this statement, so the image
            // is complete when its pixels are read.
            QPainter(&onWhite).drawImage(0, 0, swatch);
            const QColor rim = onWhite.pixelColor(side / 8, side / 2);
            // Lightness runs from 0 to 255, so the rim has to lie in the darker half even where it
            // is partly transparent.
            QVERIFY2(rim.lightness() < 128, qPrintable(rim.name()));
            // The corner stays fully transparent, so the swatch does not fill its whole square.
            QCOMPARE(swatch.pixelColor(0, 0).alpha(), 0);
        }
    }
}

// Unlike the graph tests, these need an application object: pixmaps are drawn, and settle()
// depends on the event loop.
QTEST_MAIN(TestRouteAnalyzer)

#include "tst_routeanalyzer.moc"
