/*
 * Tests how an open GpsDatabase store copes when its SQLite route file is edited, damaged, removed
 * or replaced from outside. A typical test opens the store on the fresh file made by init(), hangs
 * signal spies on it, writes to the file past the store through write(), then either calls
 * checkForOutsideChanges() or starts an edit. It then compares the store's memory with the file
 * through RouteFileCheck and counts the signals, so a missing notice fails as surely as a doubled
 * one. main() also lets the same executable play the other program, which followsASecondProcess()
 * uses.
 */
#include "database/gpsdatabase.h"

#include "support/faultyvfs.h"
#include "support/routefilecheck.h"
#include "support/routefixture.h"
#include "support/testenvironment.h"
#include "world/routehistory.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <sqlite3.h>

#include <functional>
#include <memory>

namespace {

// Points 1 to 4 on a line, 1-2 and 2-3 linked two-way, 3-4 one way.
const QStringList Start = {
    QStringLiteral("INSERT INTO point (id, x, y, z, name) VALUES (1, 0, 0, 0, 'a')"),
    QStringLiteral("INSERT INTO point (id, x, y, z, name) VALUES (2, 10, 0, 0, 'b')"),
    QStringLiteral("INSERT INTO point (id, x, y, z, name) VALUES (3, 20, 0, 0, 'c')"),
    QStringLiteral("INSERT INTO point (id, x, y, z, name) VALUES (4, 30, 0, 0, 'd')"),
    QStringLiteral(
        "INSERT INTO link (id, start_point_id, end_point_id, one_way) VALUES (1, 1, 2, 0)"),
    QStringLiteral(
        "INSERT INTO link (id, start_point_id, end_point_id, one_way) VALUES (2, 2, 3, 0)"),
    QStringLiteral(
        "INSERT INTO link (id, start_point_id, end_point_id, one_way) VALUES (3, 3, 4, 1)"),
};

// The change in a line of counts: added, moved, renamed, removed points;
// added, removed links; rows not shown that changed.
QString counts(const GraphChange& change)
{
    // Chained arg() calls fill the lowest marker left, so the order of the calls fixes the order
    // of the numbers. One point deleted while its link row stays behind reads "0 0 0 1 / 0 1 / 1".
    return QStringLiteral("%1 %2 %3 %4 / %5 %6 / %7")
        .arg(change.pointsAdded().size())
        .arg(change.pointsMoved().size())
        .arg(change.pointsRenamed().size())
        .arg(change.pointsRemoved().size())
        .arg(change.linksAdded().size())
        .arg(change.linksRemoved().size())
        .arg(change.hiddenRowsChanged());
}

// The link rows no link in memory is named after, as "id start end one_way":
// those of the file, or those the store holds as hidden.
QStringList hiddenRowsOfFile(const GpsDatabase& db, const QString& path)
{
    QStringList rows;
    sqlite3* file = nullptr;
    sqlite3_stmt* statement = nullptr;
    // A connection of its own, opened read-only, so the answer comes from the file and not from
    // the store under test, and asking can't change the file. The rows come ordered by id because
    // callers compare the whole list, order included.
    if (sqlite3_open_v2(path.toUtf8().constData(), &file, SQLITE_OPEN_READONLY, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v2(file,
                              "SELECT id, start_point_id, end_point_id, one_way FROM link "
                              "ORDER BY id;",
                              -1, &statement, nullptr)
               == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // links() is keyed by the row a link is named after. With row 4 from 1 to 4 and row 5
            // from 4 to 1 there is one link, 4, so row 5 is listed here as "5 4 1 1".
            if (!db.links().count(sqlite3_column_int64(statement, 0)))
                rows << QStringLiteral("%1 %2 %3 %4")
                            .arg(sqlite3_column_int64(statement, 0))
                            .arg(sqlite3_column_int64(statement, 1))
                            .arg(sqlite3_column_int64(statement, 2))
                            .arg(sqlite3_column_int64(statement, 3));
        }
    } else {
        // The error text takes the place of a row, so a file that can't be read makes the caller's
        // comparison fail with the reason shown instead of passing as "no hidden rows".
        rows << QString::fromUtf8(sqlite3_errmsg(file));
    }
    // Both calls accept null, so this clean-up also serves when the open or the prepare failed.
    sqlite3_finalize(statement);
    sqlite3_close(file);
    return rows;
}

// Gives a link as "id start-end direction", such as "4 4-1 one-way". The start comes first, so a
// link that has turned round gives a different text even under the same id.
QString linkText(const GpsLink* link)
{
    // No link is a valid expected result, written "-" in the data rows.
    if (!link)
        return QStringLiteral("-");
    return QStringLiteral("%1 %2-%3 %4")
        .arg(link->id())
        .arg(link->start()->id())
        .arg(link->end()->id())
        .arg(link->isOneWay() ? QStringLiteral("one-way") : QStringLiteral("two-way"));
}

// Gives the ids of added and removed links as "added / removed". Trimming drops the blank an empty
// side leaves at the end: only 4 added gives "4 /", only 4 removed gives "/ 4", and nothing
// announced gives "/".
QString announcedLinks(const GraphChange& change)
{
    const auto ids = [](const std::vector<LinkId>& list) {
        QStringList texts;
        for (LinkId id : list)
            texts << QString::number(id);
        return texts.join(QLatin1Char(' '));
    };
    return QStringLiteral("%1 / %2")
        .arg(ids(change.linksAdded()), ids(change.linksRemoved()))
        .trimmed();
}

} // namespace

// Another program (a second connection, or a second process) changing the
// route file while a store has it open.
class TestOutsideChanges : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test treats these two slots specially: initTestCase() runs once before the tests, init()
    // before each test function and again before each of its data rows. A slot ending in _data
    // supplies the rows for the slot of the same name.
    void initTestCase();
    void init();

    void followsOutsideEdits_data();
    void followsOutsideEdits();
    void followsASecondProcess();
    void nothingChangedNothingRead();
    void unreadableChangeIsReportedOnce();
    void ownEditsAreNotReloads();
    void selectionSurvives();
    void editAfterOutsideDeleteIsRefused_data();
    void editAfterOutsideDeleteIsRefused();
    void editOfSelectionAfterOutsideDeleteIsRefused();
    void commitWhileWaitingForTheLock_data();
    void commitWhileWaitingForTheLock();
    void undoAcrossOutsideChange();
    void linksFollowTheirRows_data();
    void linksFollowTheirRows();
    void failedHandOverIsRolledBack();
    void fileRemovedOrReplaced_data();
    void fileRemovedOrReplaced();

private:
    // Commits the statements to the route file without going through the store. Returns false
    // after logging the error, so callers wrap it in QVERIFY to stop at a broken set-up.
    bool write(const QStringList& statements);

    // Owns the directory of the current test. Assigning a new one in init() deletes the previous
    // directory with its files, so no row sees what an earlier one wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the route file inside m_dir, valid until the next init().
    QString m_path;
};

// Sets up what has to exist before the first store is opened. GraphChange is registered as a meta
// type so that QSignalSpy can record it as a signal argument and the tests can read it back.
void TestOutsideChanges::initTestCase()
{
    TestEnvironment::prepare();
    FaultyVfs::install();
    qRegisterMetaType<GraphChange>();
}

void TestOutsideChanges::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("route.db3"));
    QString error;
    // A failure here makes Qt Test skip the test function, so tests may rely on points 1 to 4 and
    // links 1 to 3 being in the file.
    QVERIFY2(RouteFixture::create(m_path, Start, &error), qPrintable(error));
}

bool TestOutsideChanges::write(const QStringList& statements)
{
    QString error;
    const bool ok = RouteFixture::write(m_path, statements, &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

void TestOutsideChanges::followsOutsideEdits_data()
{
    // The statements run in the order given while the store is open; the second column is the text
    // counts() must give for the resulting notice.
    QTest::addColumn<QStringList>("statements");
    // added, moved, renamed, removed points / added, removed links
    QTest::addColumn<QString>("change");

    QTest::newRow("points added")
        << QStringList{QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (5, 5, 0, 'e')"),
                       QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (6, 6, 0, 'f')"),
                       QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (7, 7, 0, 'g')")}
        << "3 0 0 0 / 0 0 / 0";
    QTest::newRow("point moved, fractional")
        << QStringList{QStringLiteral("UPDATE point SET x = 12.5, y = -3.5 WHERE id = 2")}
        << "0 1 0 0 / 0 0 / 0";
    QTest::newRow("point renamed")
        << QStringList{QStringLiteral("UPDATE point SET name = 'B' WHERE id = 2")}
        << "0 0 1 0 / 0 0 / 0";
    // The file is written but no value differs. The expected line is all zeros, which the test
    // takes to mean no reload and no signal.
    QTest::newRow("same values written again")
        << QStringList{QStringLiteral("UPDATE point SET x = 10, name = 'b' WHERE id = 2")}
        << "0 0 0 0 / 0 0 / 0";
    QTest::newRow("point deleted with its links")
        << QStringList{QStringLiteral(
                           "DELETE FROM link WHERE start_point_id = 2 OR end_point_id = 2"),
                       QStringLiteral("DELETE FROM point WHERE id = 2")}
        << "0 0 0 1 / 0 2 / 0";
    // Row 3 from 3 to 4 stays in the file without its end point. The link goes from memory and its
    // row becomes a hidden one, hence one link removed and one hidden row changed.
    QTest::newRow("point deleted, its links left as orphans")
        << QStringList{QStringLiteral("DELETE FROM point WHERE id = 4")} << "0 0 0 1 / 0 1 / 1";
    QTest::newRow("link added") << QStringList{QStringLiteral(
        "INSERT INTO link (start_point_id, end_point_id, one_way) VALUES (1, 4, 1)")}
                                << "0 0 0 0 / 1 0 / 0";
    QTest::newRow("link deleted") << QStringList{QStringLiteral("DELETE FROM link WHERE id = 2")}
                                  << "0 0 0 0 / 0 1 / 0";
    // Link 3 ran one way from 3 to 4, and the new row 4 runs back. Link 3 is announced as removed
    // and added because its direction changed, while row 4 itself counts as hidden.
    QTest::newRow("one-way row run back: the link becomes two-way") << QStringList{QStringLiteral(
        "INSERT INTO link (start_point_id, end_point_id, one_way) VALUES (4, 3, 1)")}
                                                                    << "0 0 0 0 / 1 1 / 1";
    // Link 1 already runs both ways, so nothing visible changes. It still counts as a change,
    // because the store has to know of row 4 to keep its hidden rows in step with the file.
    QTest::newRow("a second row for a two-way pair: only a row not shown")
        << QStringList{QStringLiteral(
               "INSERT INTO link (start_point_id, end_point_id, one_way) VALUES (2, 1, 1)")}
        << "0 0 0 0 / 0 0 / 1";
    QTest::newRow("an orphan row and a stray row added")
        << QStringList{QStringLiteral(
                           "INSERT INTO link (start_point_id, end_point_id) VALUES (1, 99)"),
                       QStringLiteral(
                           "INSERT INTO link (start_point_id, end_point_id) VALUES (98, 99)")}
        << "0 0 0 0 / 0 0 / 2";
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1 and collide with the existing point
    // 1, so this row fails if an id passes through a narrower type.
    QTest::newRow("ids beyond 32 bits") << QStringList{
        QStringLiteral("INSERT INTO point (id, x, y, z, name) VALUES (4294967297, 1, 1, 1, 'far')"),
        QStringLiteral(
            "INSERT INTO link (start_point_id, end_point_id) VALUES "
            "(4294967297, 1)")} << "1 0 0 0 / 1 0 / 0";
    // Points 5 to 50 are 46 new ones, and 50 points have 50 * 49 / 2 = 1225 pairs. Three pairs
    // were linked before, so their rows are hidden and 1222 links are new. The extra row for 3 and
    // 4 also turns link 3 two-way, announced as one more added and one removed: 1223 and 1.
    QTest::newRow("every pair of 50 points linked, rows for existing pairs among them")
        << QStringList{QStringLiteral(
                           "WITH RECURSIVE n(i) AS (SELECT 5 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < 50) INSERT INTO point (id, x, y, z, name) SELECT i, i, i, 0, '' "
                           "FROM n"),
                       QStringLiteral("INSERT INTO link (start_point_id, end_point_id) SELECT "
                                      "a.id, b.id FROM point a, point b WHERE a.id < b.id "
                                      "ORDER BY a.id, b.id")}
        << "46 0 0 0 / 1223 1 / 3";
    // The new link names point 5 before anyone has read its id back: the insert gives no id, and
    // SQLite takes one past the largest, 4 + 1. Link 1 is deleted before point 1, so no orphan row
    // is left to count as hidden.
    QTest::newRow("everything at once")
        << QStringList{QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (5, 5, 0, 'e')"),
                       QStringLiteral(
                           "INSERT INTO link (start_point_id, end_point_id) VALUES (4, 5)"),
                       QStringLiteral("UPDATE point SET y = 9 WHERE id = 3"),
                       QStringLiteral("DELETE FROM link WHERE id = 1"),
                       QStringLiteral("DELETE FROM point WHERE id = 1")}
        << "1 1 0 1 / 1 1 / 0";
}

void TestOutsideChanges::followsOutsideEdits()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, change);

    GpsDatabase db(m_path);
    QVERIFY(db.isOpen());
    QSignalSpy changed(&db, &GpsDatabase::changed);
    QSignalSpy reloaded(&db, &GpsDatabase::reloaded);
    QVERIFY(write(statements));

    // The hidden count is part of this comparison, so a row that changes only hidden rows still
    // expects a reload.
    const bool expectChange = change != QLatin1String("0 0 0 0 / 0 0 / 0");
    QCOMPARE(db.checkForOutsideChanges(), expectChange);
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
    QCOMPARE(reloaded.count(), expectChange ? 1 : 0);
    QCOMPARE(changed.count(), expectChange ? 1 : 0);
    if (expectChange) {
        const auto notice = changed.at(0).at(0).value<GraphChange>();
        // The notice has to list what differs; a blanket "everything changed" would give the
        // counts below no meaning.
        QVERIFY(!notice.isEverything());
        QCOMPARE(counts(notice), change);
        QCOMPARE(counts(reloaded.at(0).at(0).value<GraphChange>()), change);
    }
    // The rows memory does not show are known as they are in the file.
    QCOMPARE(RouteFileCheck::hiddenRows(db), hiddenRowsOfFile(db, m_path));
    // Read once: the next check finds nothing new.
    QVERIFY(!db.checkForOutsideChanges());

    // Edits go on from the picture read in, and still match the file.
    const auto added = db.addPoint(100, 100, 0, QStringLiteral("here"));
    QVERIFY(added);
    // Takes whichever point comes first instead of point 1, since one data row deletes point 1.
    db.addLink(db.points().begin()->second.get(), added.get(), false);
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
}

// The test executable itself, started with --outside-writer, writes the file.
void TestOutsideChanges::followsASecondProcess()
{
    GpsDatabase db(m_path);
    QSignalSpy reloaded(&db, &GpsDatabase::reloaded);
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--outside-writer"), m_path,
                  QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (50, 50, 1, 'far')"),
                  QStringLiteral("UPDATE point SET x = 11 WHERE id = 1"),
                  QStringLiteral("DELETE FROM link WHERE id = 3"),
                  QStringLiteral("DELETE FROM point WHERE id = 4")});
    // Also false when the process could not be started. The writer has to be finished before the
    // check, or the store might look at the file too early.
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);

    QVERIFY(db.checkForOutsideChanges());
    QCOMPARE(reloaded.count(), 1);
    // Point 5 added, point 1 moved, point 4 and link 3 removed. The writer deletes the link before
    // its end point, so no hidden row remains.
    QCOMPARE(counts(reloaded.at(0).at(0).value<GraphChange>()),
             QStringLiteral("1 1 0 1 / 0 1 / 0"));
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
}

void TestOutsideChanges::nothingChangedNothingRead()
{
    GpsDatabase db(m_path);
    QSignalSpy changed(&db, &GpsDatabase::changed);
    // The address serves as a witness: if a check rebuilt the points without cause, the pointer
    // compared at the end would differ.
    const GpsPoint* first = db.points().at(1).get();
    for (int i = 0; i < 3; ++i)
        QVERIFY(!db.checkForOutsideChanges());
    // Another connection only reading is no change either.
    std::unique_ptr<GpsDatabase> reader = std::make_unique<GpsDatabase>(m_path);
    // Closes the second connection before the check, so that both opening and closing the file are
    // covered.
    reader.reset();
    QVERIFY(!db.checkForOutsideChanges());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(db.points().at(1).get(), first);
}

// Another program leaves the file without a link table: memory stays as it
// was, and the user is told once, not at every check.
void TestOutsideChanges::unreadableChangeIsReportedOnce()
{
    GpsDatabase db(m_path);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    QSignalSpy changed(&db, &GpsDatabase::changed);
    QVERIFY(write({QStringLiteral("DROP TABLE link")}));
    QVERIFY(!db.checkForOutsideChanges());
    // The second call meets the same broken file. It must return false again without another
    // editFailed, which the count of 1 below confirms.
    QVERIFY(!db.checkForOutsideChanges());
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.at(0).at(0).toString().contains(QStringLiteral("Не удалось перечитать")),
             qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(changed.count(), 0);
    // The three links of the start are still in memory although their table is gone: a failed read
    // must not leave a half-replaced picture.
    QCOMPARE(db.links().size(), size_t(3));
}

// Runs each kind of edit, then undo and redo, through the store and expects the next check to find
// nothing. If the store took its own commits for foreign ones, reloaded would fire here.
void TestOutsideChanges::ownEditsAreNotReloads()
{
    GpsDatabase db(m_path);
    RouteHistory history;
    history.setDatabase(&db);
    QSignalSpy reloaded(&db, &GpsDatabase::reloaded);
    const auto point = db.addPoint(1, 2, 3, QStringLiteral("new"));
    QVERIFY(point);
    db.addLink(point.get(), db.points().at(1).get(), true);
    QVERIFY(db.movePoint(point, 7, 8));
    QVERIFY(db.renamePoint(db.points().at(2), QStringLiteral("renamed")));
    db.removePoint(db.points().at(3));
    history.undo();
    history.redo();
    QVERIFY(!db.checkForOutsideChanges());
    QCOMPARE(reloaded.count(), 0);
    // Five edits make five entries. Removing point 3 together with its links is a single one, and
    // undo and redo only move the position in the stack, not its count.
    QCOMPARE(history.stack()->count(), 5);
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
}

void TestOutsideChanges::selectionSurvives()
{
    GpsDatabase db(m_path);
    QSignalSpy selection(&db, &GpsDatabase::selectionChanged);
    for (PointId id : {1, 2, 3})
        db.setPointSelected(db.points().at(id).get(), true);
    const GpsPoint* first = db.points().at(1).get();
    // Forgets the signals caused by selecting the three points, so the count at the end belongs to
    // the reload alone.
    selection.clear();
    QVERIFY(write({QStringLiteral("DELETE FROM link WHERE start_point_id = 2 OR end_point_id = 2"),
                   QStringLiteral("DELETE FROM point WHERE id = 2"),
                   QStringLiteral("UPDATE point SET x = 99 WHERE id = 1"),
                   QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (5, 5, 0, 'e')")}));
    QVERIFY(db.checkForOutsideChanges());

    std::vector<PointId> selected;
    for (const auto& point : db.selectedPoints())
        selected.push_back(point->id());
    // Point 2 is gone and drops out of the selection, the new point 5 does not enter it, and 1 and
    // 3 stay in the order they were selected.
    QCOMPARE(selected, (std::vector<PointId>{1, 3}));
    // The same object, moved: views holding it keep it.
    QCOMPARE(db.points().at(1).get(), first);
    QCOMPARE(first->position().x(), 99.0f);
    // One signal for the whole reload, although it also moved a selected point and added another.
    QCOMPARE(selection.count(), 1);
}

void TestOutsideChanges::editAfterOutsideDeleteIsRefused_data()
{
    // The number picks the case in the switch of the test; the two lists have to be kept in step.
    QTest::addColumn<int>("edit");
    QTest::newRow("rename") << 0;
    QTest::newRow("move") << 1;
    QTest::newRow("set coordinate") << 2;
    QTest::newRow("delete point") << 3;
    QTest::newRow("link to it") << 4;
    QTest::newRow("remove its link") << 5;
}

// The edit comes before any timer check: the store checks the file itself.
void TestOutsideChanges::editAfterOutsideDeleteIsRefused()
{
    QFETCH(int, edit);
    GpsDatabase db(m_path);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    // Copies of the shared pointers keep both objects alive after the store has dropped them, as
    // for a caller that still holds a deleted point or link when it asks for the edit.
    const std::shared_ptr<GpsPoint> gone = db.points().at(2);
    const std::shared_ptr<GpsLink> goneLink = db.links().at(1);
    QVERIFY(write({QStringLiteral("DELETE FROM link WHERE start_point_id = 2 OR end_point_id = 2"),
                   QStringLiteral("DELETE FROM point WHERE id = 2")}));
    // Taken after the outside delete, so that comparing it again later shows the refused edit
    // wrote nothing at all.
    const QStringList before = RouteFileCheck::tableRows(m_path, QStringLiteral("point"))
                               + RouteFileCheck::tableRows(m_path, QStringLiteral("link"));

    switch (edit) {
    case 0:
        QVERIFY(!db.renamePoint(gone, QStringLiteral("x")));
        break;
    case 1:
        QVERIFY(!db.movePoint(gone, 5, 5));
        break;
    case 2:
        QVERIFY(!db.setPointCoordinate(gone, GpsDatabase::Axis::Z, 4));
        break;
    case 3:
        db.removePoint(gone);
        break;
    case 4:
        // Point 4 still exists; only the other end is gone, which is enough to refuse the link.
        db.addLink(db.points().at(4).get(), gone.get(), false);
        break;
    case 5:
        db.removeLink(goneLink);
        break;
    }
    // Three of the edits have no result checked above, so this signal is what shows they were
    // refused, and that the user is told once.
    QCOMPARE(failed.count(), 1);
    const QString message = failed.at(0).at(0).toString();
    QVERIFY2(message.contains(QStringLiteral("удалена другой программой")), qPrintable(message));
    QCOMPARE(RouteFileCheck::tableRows(m_path, QStringLiteral("point"))
                 + RouteFileCheck::tableRows(m_path, QStringLiteral("link")),
             before);
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
    // The refusal also brings memory up to date: the deleted point has left the store without any
    // call to checkForOutsideChanges().
    QVERIFY(!db.points().count(2));
}

void TestOutsideChanges::editOfSelectionAfterOutsideDeleteIsRefused()
{
    GpsDatabase db(m_path);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    for (PointId id : {1, 2})
        db.setPointSelected(db.points().at(id).get(), true);
    QVERIFY(write({QStringLiteral("DELETE FROM link WHERE id = 1"),
                   QStringLiteral("DELETE FROM point WHERE id = 2")}));
    // Point 2 of the selection is gone, so the whole edit is refused. Point 1 stays too, as a
    // delete of half the selection is not what was asked for.
    db.removeSelectedPoints();
    QCOMPARE(failed.count(), 1);
    QVERIFY(db.points().count(1));
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
    // Told once, the user may go on with what is left selected.
    db.removeSelectedPoints();
    // The first attempt dropped point 2 from the selection, leaving only point 1, so the same call
    // now goes through without further ado.
    QVERIFY(!db.points().count(1));
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
}

void TestOutsideChanges::commitWhileWaitingForTheLock_data()
{
    QTest::addColumn<QString>("outside");
    // Whether the store's move of point 3 should go through once the outside commit is seen.
    QTest::addColumn<bool>("saved");
    QTest::newRow("the edited point deleted: refused")
        << QStringLiteral("DELETE FROM link WHERE start_point_id = 3 OR end_point_id = 3; "
                          "DELETE FROM point WHERE id = 3;")
        << false;
    QTest::newRow("another point added: saved beside it")
        << QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (5, 5, 0, 'e');") << true;
}

// Another program holds the write lock while the store's edit starts, and
// commits while the store waits: the edit sees that commit before it writes.
void TestOutsideChanges::commitWhileWaitingForTheLock()
{
    QFETCH(QString, outside);
    QFETCH(bool, saved);
    GpsDatabase db(m_path);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    QSignalSpy reloaded(&db, &GpsDatabase::reloaded);
    sqlite3* other = nullptr;
    // A raw connection instead of write(), because the transaction has to stay open across the
    // start of the store's edit. BEGIN IMMEDIATE takes the write lock at once, so the store can't
    // begin writing first.
    QCOMPARE(sqlite3_open_v2(m_path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_exec(other,
                          (QStringLiteral("BEGIN IMMEDIATE; ") + outside).toUtf8().constData(),
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    // The store keeps the event loop running while it waits.
    QTimer::singleShot(50, [other] { sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr); });
    // No event loop runs between setting the timer and this call, so the COMMIT can only fire from
    // inside movePoint(), while it waits for the lock.
    const bool moved = db.movePoint(db.points().at(3), 25, 5);
    // Closed only after movePoint() has returned, since the timer's lambda uses this handle.
    sqlite3_close(other);

    QCOMPARE(moved, saved);
    QCOMPARE(failed.count(), saved ? 0 : 1);
    if (!saved) {
        QVERIFY2(
            failed.at(0).at(0).toString().contains(QStringLiteral("изменён другой программой")),
            qPrintable(failed.at(0).at(0).toString()));
        QVERIFY(!db.points().count(3));
    } else {
        QCOMPARE(db.points().at(3)->position().x(), 25.0f);
        // Four points from the start plus the one from outside: the move was saved without losing
        // the other program's row.
        QCOMPARE(db.points().size(), size_t(5));
    }
    // Once in both cases. The store reads the outside commit a single time before it decides, and
    // its own saved move does not count as a reload.
    QCOMPARE(reloaded.count(), 1);
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
}

void TestOutsideChanges::undoAcrossOutsideChange()
{
    GpsDatabase db(m_path);
    RouteHistory history;
    history.setDatabase(&db);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    QVERIFY(db.renamePoint(db.points().at(1), QStringLiteral("one")));
    QVERIFY(db.renamePoint(db.points().at(2), QStringLiteral("two")));
    QCOMPARE(history.stack()->count(), 2);

    QVERIFY(write({QStringLiteral("UPDATE point SET name = 'theirs' WHERE id = 2"),
                   QStringLiteral("INSERT INTO point (x, y, z, name) VALUES (5, 5, 0, 'e')")}));
    QVERIFY(db.checkForOutsideChanges());
    // A reload is no new database: the history stays.
    QCOMPARE(history.stack()->count(), 2);

    // This would turn "two" back into "b", but the name is now "theirs". The step is refused and
    // reported, and the other program's name stays.
    history.undo();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(db.points().at(2)->name(), QStringLiteral("theirs"));
    // The refused step does not block the history: this undo reaches the older rename and turns
    // "one" back into "a" with no new failure.
    history.undo();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(db.points().at(1)->name(), QStringLiteral("a"));
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
    history.redo();
    QCOMPARE(db.points().at(1)->name(), QStringLiteral("one"));
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
}

void TestOutsideChanges::linksFollowTheirRows_data()
{
    // The steps played: "link A B" adds a one-way link from A to B, "undo" and
    // "redo" act on the history, anything else is SQL another program commits
    // (statements apart by "; ") before the store checks the file. Then the
    // link joining points 1 and 4 after the last step ("-": none) and what
    // that step announced (ids of links added / removed).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("announced");

    // The outside row below the id of the own row names the link then.
    const QStringList turning = {
        QStringLiteral("link 4 1"),
        QStringLiteral("undo"),
        QStringLiteral("DELETE FROM link WHERE id = 2; INSERT INTO link (id, start_point_id, "
                       "end_point_id, one_way) VALUES (2, 1, 4, 1)"),
        QStringLiteral("redo"),
        QStringLiteral("undo"),
        QStringLiteral("redo"),
        QStringLiteral("DELETE FROM link WHERE id = 4"),
    };
    // Each row plays the list up to one more step on a fresh file, so a failing row points at the
    // step that broke. mid(0, 1) is the first step alone; the new row gets id 4 after the three of
    // the start.
    QTest::newRow("own one-way row 4 to 1") << QStringList(turning.mid(0, 1)) << "4 4-1 one-way"
                                            << "4 /";
    QTest::newRow("undone") << QStringList(turning.mid(0, 2)) << "-"
                            << "/ 4";
    // The id is the same on both sides but the links are not: the old link 2 joined points 2 and
    // 3, the new one joins 1 and 4.
    QTest::newRow("outside: row 2 now one-way 1 to 4")
        << QStringList(turning.mid(0, 3)) << "2 1-4 one-way"
        << "2 / 2";
    // Row 4 from 4 to 1 comes back beside row 2 from 1 to 4. The lower id names the link, so it
    // stays 2 and only turns two-way.
    QTest::newRow("redo puts the opposite row back: two-way")
        << QStringList(turning.mid(0, 4)) << "2 1-4 two-way"
        << "2 / 2";
    QTest::newRow("undo takes it away: one-way again")
        << QStringList(turning.mid(0, 5)) << "2 1-4 one-way"
        << "2 / 2";
    QTest::newRow("redo again: two-way") << QStringList(turning.mid(0, 6)) << "2 1-4 two-way"
                                         << "2 / 2";
    QTest::newRow("outside deletes the opposite row: one-way") << turning << "2 1-4 one-way"
                                                               << "2 / 2";

    // The outside row above the own one: undo hands the link over to it.
    const QStringList handOver = {
        QStringLiteral("link 1 4"),
        QStringLiteral("INSERT INTO link (id, start_point_id, end_point_id, one_way) "
                       "VALUES (5, 4, 1, 1)"),
        QStringLiteral("undo"),
        QStringLiteral("redo"),
        QStringLiteral("undo"),
        QStringLiteral("DELETE FROM link WHERE id = 5"),
    };
    QTest::newRow("outside: row 5 one-way 4 to 1, two-way")
        << QStringList(handOver.mid(0, 2)) << "4 1-4 two-way"
        << "4 / 4";
    // Undo deletes row 4, but row 5 still joins the points. The link lives on under the id and
    // direction of that row, so 5 is announced as added and 4 as removed.
    QTest::newRow("undo: the link goes on as row 5")
        << QStringList(handOver.mid(0, 3)) << "5 4-1 one-way"
        << "5 / 4";
    QTest::newRow("redo: row 4 back below it names the link")
        << QStringList(handOver.mid(0, 4)) << "4 1-4 two-way"
        << "4 / 5";
    QTest::newRow("undo again") << QStringList(handOver.mid(0, 5)) << "5 4-1 one-way"
                                << "5 / 4";
    // With row 4 undone and row 5 deleted outside, no row joins the points any more, so the link
    // goes without a successor.
    QTest::newRow("outside: row 5 gone, no link") << handOver << "-"
                                                  << "/ 5";
}

// The rows joining two points make one link, named after the first of them
// and one-way only while every row runs one way from its start, as loading
// reads the file. Edits, undo, redo and reloads keep memory so: a link that
// turns or passes to another row is announced as removed and added, so that
// whoever draws or lists it takes it again.
void TestOutsideChanges::linksFollowTheirRows()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, link);
    QFETCH(QString, announced);

    GpsDatabase db(m_path);
    RouteHistory history;
    history.setDatabase(&db);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    GraphChange last;
    connect(&db, &GpsDatabase::changed, this, [&](const GraphChange& change) { last = change; });
    for (const QString& step : steps) {
        // Cleared before each step, so that a step which announces nothing shows as "/" and not as
        // the notice of the step before.
        last = GraphChange();
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.at(0) == QLatin1String("link")) {
            db.addLink(db.points().at(words.at(1).toLongLong()).get(),
                       db.points().at(words.at(2).toLongLong()).get(), true);
        } else if (step == QLatin1String("undo")) {
            history.undo();
        } else if (step == QLatin1String("redo")) {
            history.redo();
        } else {
            // The pieces are committed before the check, and each SQL step changes something, so
            // the check has to report a change.
            QVERIFY(write(step.split(QStringLiteral("; "))));
            QVERIFY(db.checkForOutsideChanges());
        }
    }

    QCOMPARE(failed.count(), 0);
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
    QCOMPARE(RouteFileCheck::hiddenRows(db), hiddenRowsOfFile(db, m_path));
    // Asked from point 1 whichever way the link runs: "4 4-1 one-way" has to be found from its end
    // as well.
    QCOMPARE(linkText(db.points().at(1)->findLinkTo(db.points().at(4).get())), link);
    QCOMPARE(announcedLinks(last), announced);
}

// A hand-over whose commit fails leaves memory as the file still is.
void TestOutsideChanges::failedHandOverIsRolledBack()
{
    GpsDatabase db(m_path);
    RouteHistory history;
    history.setDatabase(&db);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    GpsPoint* one = db.points().at(1).get();
    GpsPoint* four = db.points().at(4).get();
    db.addLink(one, four, true);
    // Row 5 runs against the own row 4, so there is now one two-way link named 4, and undoing row
    // 4 means handing the link over to row 5.
    QVERIFY(write({QStringLiteral("INSERT INTO link (id, start_point_id, end_point_id, "
                                  "one_way) VALUES (5, 4, 1, 1)")}));
    QVERIFY(db.checkForOutsideChanges());
    // Memory and file are recorded after the reload and before the fault, the state both have to
    // return to.
    const QString before = RouteFileCheck::dump(db);
    const QStringList rows = RouteFileCheck::tableRows(m_path, QStringLiteral("link"));

    // The fault is armed around the undo alone; it is cleared before the file is read back and
    // before the later delete, which has to succeed.
    FaultyVfs::arm(FaultyVfs::Fault::SyncError, m_path);
    history.undo();
    FaultyVfs::clear();
    // Shows that the fault was really met during the undo, so the checks below are about a failed
    // commit.
    QVERIFY(FaultyVfs::failures() > 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(RouteFileCheck::tableRows(m_path, QStringLiteral("link")), rows);
    QCOMPARE(RouteFileCheck::dump(db), before);
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
    QCOMPARE(linkText(one->findLinkTo(four)), QStringLiteral("4 1-4 two-way"));

    // The further row is still known: a later delete takes both rows.
    db.removeLinkBetween(one, four);
    // Still the one failure from the undo. Had only row 4 been deleted, the link would have gone
    // on as "5 4-1 one-way" and the next comparison would fail.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(linkText(one->findLinkTo(four)), QStringLiteral("-"));
    QCOMPARE(RouteFileCheck::differences(db, m_path), QString());
}

void TestOutsideChanges::fileRemovedOrReplaced_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("removed") << false;
    QTest::newRow("replaced") << true;
}

void TestOutsideChanges::fileRemovedOrReplaced()
{
    QFETCH(bool, replace);
    // The store opens the file before it is removed or replaced, so it holds a connection to a
    // file its path no longer leads to.
    GpsDatabase db(m_path);
    QSignalSpy lost(&db, &GpsDatabase::fileLost);
    QSignalSpy failed(&db, &GpsDatabase::editFailed);
    const QString other = m_dir->filePath(QStringLiteral("other.db3"));
    QString error;
    QVERIFY2(RouteFixture::create(other,
                                  {QStringLiteral("INSERT INTO point (x, y, z, name) "
                                                  "VALUES (1, 1, 1, 'theirs')")},
                                  &error),
             qPrintable(error));
    QVERIFY(QFile::remove(m_path));
    // The path exists again but leads to a different database, so a check that only asks whether
    // the file exists would miss this case.
    if (replace)
        QVERIFY(QFile::rename(other, m_path));

    QVERIFY(!db.checkForOutsideChanges());
    QCOMPARE(lost.count(), 1);
    // The signal's argument tells the two cases apart: true when another file has taken the place,
    // false when there is none.
    QCOMPARE(lost.at(0).at(0).toBool(), replace);
    QVERIFY(db.isFileLost());
    QVERIFY(!db.isOpen());
    // The picture stays to look at, but nothing more is written.
    QCOMPARE(db.points().size(), size_t(4));
    QVERIFY(!db.addPoint(1, 2, 3, QStringLiteral("lost")));
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.at(0).at(0).toString().contains(replace ? QStringLiteral("заменён")
                                                            : QStringLiteral("удалён")),
             qPrintable(failed.at(0).at(0).toString()));
    // A lost file is announced once; later checks return false in silence.
    QVERIFY(!db.checkForOutsideChanges());
    QCOMPARE(lost.count(), 1);
    if (replace) {
        // The replacement still holds only its own point, so the refused addPoint() did not reach
        // it. In the other case the path must stay empty, as a store that reopened it could create
        // a new file there.
        QCOMPARE(RouteFileCheck::tableRows(m_path, QStringLiteral("point")).size(), 1);
    } else {
        QVERIFY(!QFile::exists(m_path));
    }
}

// Written out instead of using QTEST_MAIN because the executable has two roles. The writer role is
// settled before QApplication exists and before Qt Test could try to read the SQL as its own
// options.
int main(int argc, char** argv)
{
    // Another process writing the route file: --outside-writer PATH SQL...
    if (argc >= 3 && qstrcmp(argv[1], "--outside-writer") == 0) {
        QStringList statements;
        // Arguments from the fourth on are one statement each, run in that order. The exit code, 0
        // for written and 1 for failed, is what followsASecondProcess() checks.
        for (int i = 3; i < argc; ++i)
            statements << QString::fromUtf8(argv[i]);
        QString error;
        if (RouteFixture::write(QString::fromUtf8(argv[2]), statements, &error))
            return 0;
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QApplication app(argc, argv);
    TestOutsideChanges test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_outsidechanges.moc"
