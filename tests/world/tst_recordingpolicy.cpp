/*
 * Checks which points and links a recorded walk leaves in a route file under different recording
 * options. Each data row seeds a fresh file with existing points and links, sends a character's
 * positions through WorldMap, whose signals drive MouseStateMachine to edit the database, and
 * compares the file's content, read back as text, with the expected strings. The machine has to be
 * connected, the database open and recording switched on before the first report. The other tests
 * look at the default options and, on a bare RecordingPolicy, at what startRun() resets.
 */
#include "world/recordingpolicy.h"

#include "botlink/zelvarobjectinfo.h"
#include "botlink/zelvarobjectmovinginfo.h"
#include "database/gpsdatabase.h"
#include "support/routefixture.h"
#include "support/testenvironment.h"
#include "view/mousestatemachine.h"
#include "world/worldmap.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// "x,y,z x,y,z ..." as positions.
QVector<QVector3D> positions(const QString& text)
{
    QVector<QVector3D> list;
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(','));
        list.append(QVector3D(parts.at(0).toFloat(), parts.at(1).toFloat(), parts.at(2).toFloat()));
    }
    return list;
}

// Points "1:0,500,0 2:1000,500,0" and two-way links "1-2" as rows of a file.
QStringList fixtureRows(const QString& points, const QString& links)
{
    QStringList rows;
    for (const QString& item : points.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList idAndPosition = item.split(QLatin1Char(':'));
        const QStringList xyz = idAndPosition.at(1).split(QLatin1Char(','));
        rows << QStringLiteral("INSERT INTO point (id, x, y, z) VALUES (%1, %2, %3, %4);")
                    .arg(idAndPosition.at(0), xyz.at(0), xyz.at(1), xyz.at(2));
    }
    // Link ids count from 1 in the order given, so "1-3 3-2" becomes row 1 from 1 to 3 and row 2
    // from 3 to 2. Links recorded later get higher ids and follow these in the text read back.
    int linkId = 0;
    for (const QString& item : links.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList ends = item.split(QLatin1Char('-'));
        rows << QStringLiteral("INSERT INTO link VALUES (%1, %2, %3, 0, 0);")
                    .arg(++linkId)
                    .arg(ends.at(0), ends.at(1));
    }
    return rows;
}

// The file's points as "id:x,y,z ..." and its links as "start-end ..." (">"
// for one-way), both in id order.
void readBack(const QString& path, QString* points, QString* links)
{
    // A database object of its own, so the texts come from what was written to the file and not
    // from the memory of the map that recorded it.
    GpsDatabase database(path);
    QStringList pointTexts;
    for (const auto& entry : database.points()) {
        const QVector3D p = entry.second->position();
        pointTexts
            << QStringLiteral("%1:%2,%3,%4").arg(entry.first).arg(p.x()).arg(p.y()).arg(p.z());
    }
    QStringList linkTexts;
    for (const auto& entry : database.links()) {
        const GpsLink& link = *entry.second;
        linkTexts << QStringLiteral("%1%2%3")
                         .arg(link.start()->id())
                         .arg(link.isOneWay() ? QLatin1Char('>') : QLatin1Char('-'))
                         .arg(link.end()->id());
    }
    *points = pointTexts.join(QLatin1Char(' '));
    *links = linkTexts.join(QLatin1Char(' '));
}

RecordingPolicy::Options options(double spacing, bool repeats, double snap, double jump)
{
    RecordingPolicy::Options chosen;
    chosen.minSpacing = spacing;
    chosen.skipRepeats = repeats;
    chosen.snapDistance = snap;
    chosen.jumpLimit = jump;
    return chosen;
}

} // namespace

// Lets the options be a column of test data. The macro has to stand outside any namespace, so it
// comes after the unnamed one.
Q_DECLARE_METATYPE(RecordingPolicy::Options)

// Recording runs through the world map and the interaction layer into a real
// route file, which is then read afresh: the points and links each option
// leaves there.
class tst_RecordingPolicy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordedRoute_data();
    void recordedRoute();
    void defaultOptions();
    void newRunForgetsTheLastPosition();

private:
    QTemporaryDir m_dir;
};

void tst_RecordingPolicy::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(m_dir.isValid());
}

void tst_RecordingPolicy::recordedRoute_data()
{
    QTest::addColumn<RecordingPolicy::Options>("chosen");
    QTest::addColumn<QByteArray>("existingPoints");
    QTest::addColumn<QByteArray>("existingLinks");
    QTest::addColumn<QByteArray>("reports");
    QTest::addColumn<int>("recorded");
    QTest::addColumn<QByteArray>("points");
    QTest::addColumn<QByteArray>("links");

    const RecordingPolicy::Options off = options(0, false, 0, 0);
    QTest::newRow("all off: every report a point, a repeat too")
        << off << QByteArray() << QByteArray() << QByteArray("0,0,0 50,0,0 50,0,0 100,0,0") << 4
        << QByteArray("1:0,0,0 2:50,0,0 3:50,0,0 4:100,0,0") << QByteArray("1-2 2-3 3-4");
    QTest::newRow("repeats skipped")
        << options(0, true, 0, 0) << QByteArray() << QByteArray()
        << QByteArray("0,0,0 50,0,0 50,0,0 100,0,0") << 3
        << QByteArray("1:0,0,0 2:50,0,0 3:100,0,0") << QByteArray("1-2 2-3");
    QTest::newRow("a repeat of an earlier, not the last, position is kept")
        << options(0, true, 0, 0) << QByteArray() << QByteArray()
        << QByteArray("0,0,0 50,0,0 0,0,0") << 3 << QByteArray("1:0,0,0 2:50,0,0 3:0,0,0")
        << QByteArray("1-2 2-3");
    // 50 and 99 lie too close to the point at 0, while 100 is exactly at the limit and counts. 160
    // is then measured from 100, not from 0, and is skipped at a distance of 60.
    QTest::newRow("spacing: closer than D to the last recorded point skipped")
        << options(100, false, 0, 0) << QByteArray() << QByteArray()
        << QByteArray("0,0,0 50,0,0 99,0,0 100,0,0 160,0,0 200,0,0") << 3
        << QByteArray("1:0,0,0 2:100,0,0 3:200,0,0") << QByteArray("1-2 2-3");
    // The second report is sqrt(60*60 + 79*79), about 99.2, away and is skipped; the third is
    // exactly 100 away. Along x alone both would be 60.
    QTest::newRow("spacing is measured in 3D")
        << options(100, false, 0, 0) << QByteArray() << QByteArray()
        << QByteArray("0,0,0 60,0,79 60,0,80") << 2 << QByteArray("1:0,0,0 2:60,0,80")
        << QByteArray("1-2");
    // The first two reports make points 4 and 5. (500,495) is 5 from point 3, so 5 is linked to 3
    // and no point is made; (500,505) reaches point 3 again and adds nothing. (500,600) makes
    // point 6, linked from 3, and (990,505), about 11.2 from point 2, ends the walk there.
    QTest::newRow("snap: a walk joins a route at a crossing and at its end")
        << options(0, true, 20, 0) << QByteArray("1:0,500,0 2:1000,500,0 3:500,500,0")
        << QByteArray("1-3 3-2")
        << QByteArray("500,0,0 500,400,0 500,495,0 500,505,0 500,600,0 990,505,0") << 3
        << QByteArray("1:0,500,0 2:1000,500,0 3:500,500,0 4:500,0,0 5:500,400,0 6:500,600,0")
        << QByteArray("1-3 3-2 4-5 5-3 3-6 6-2");
    QTest::newRow("snap: a start at an existing point links nothing to it")
        << options(0, true, 20, 0) << QByteArray("1:0,0,0") << QByteArray()
        << QByteArray("5,5,0 100,0,0") << 1 << QByteArray("1:0,0,0 2:100,0,0") << QByteArray("1-2");
    QTest::newRow("snap: the nearest of two points within reach")
        << options(0, true, 50, 0) << QByteArray("1:100,0,0 2:130,0,0") << QByteArray()
        << QByteArray("0,-500,0 120,0,0") << 1 << QByteArray("1:100,0,0 2:130,0,0 3:0,-500,0")
        << QByteArray("3-2");
    QTest::newRow("jump: a teleport starts a new chain")
        << options(0, true, 0, 300) << QByteArray() << QByteArray()
        << QByteArray("0,0,0 100,0,0 5000,0,0 5100,0,0") << 4
        << QByteArray("1:0,0,0 2:100,0,0 3:5000,0,0 4:5100,0,0") << QByteArray("1-2 3-4");
    QTest::newRow("jump exactly J is still a step")
        << options(0, true, 0, 300) << QByteArray() << QByteArray() << QByteArray("0,0,0 300,0,0")
        << 2 << QByteArray("1:0,0,0 2:300,0,0") << QByteArray("1-2");
    // 5005 is 4905 from the report before it, beyond 300, so no link comes from point 3. It is
    // also 5 from point 1, from which the walk goes on to 5100.
    QTest::newRow("jump onto an existing point starts the new chain there")
        << options(0, true, 20, 300) << QByteArray("1:5000,0,0") << QByteArray()
        << QByteArray("0,0,0 100,0,0 5005,0,0 5100,0,0") << 3
        << QByteArray("1:5000,0,0 2:0,0,0 3:100,0,0 4:5100,0,0") << QByteArray("2-3 1-4");
    // 0 makes point 2, its repeat and 40 are skipped, and 100 makes point 3. 290 and (300,10) both
    // snap to point 1, and 400 makes point 4, linked from it. 9000 is a jump of 8600 and starts
    // point 5 unlinked, 9030 is within 60 of it, and 9100 makes point 6. Five are recorded, as
    // snapped reports do not count.
    QTest::newRow("every option at once")
        << options(60, true, 20, 1000) << QByteArray("1:300,0,0") << QByteArray()
        << QByteArray(
               "0,0,0 0,0,0 40,0,0 100,0,0 290,0,0 300,10,0 400,0,0 9000,0,0 9030,0,0 9100,0,0")
        << 5 << QByteArray("1:300,0,0 2:0,0,0 3:100,0,0 4:400,0,0 5:9000,0,0 6:9100,0,0")
        << QByteArray("2-3 3-1 1-4 5-6");
}

void tst_RecordingPolicy::recordedRoute()
{
    QFETCH(RecordingPolicy::Options, chosen);
    QFETCH(QByteArray, existingPoints);
    QFETCH(QByteArray, existingLinks);
    QFETCH(QByteArray, reports);
    QFETCH(int, recorded);
    QFETCH(QByteArray, points);
    QFETCH(QByteArray, links);

    // m_dir outlives the rows, so each run takes a new file name and does not meet points left by
    // another row.
    static int run = 0;
    const QString path = m_dir.filePath(QStringLiteral("route-%1.db3").arg(++run));
    QString error;
    QVERIFY2(RouteFixture::create(path,
                                  fixtureRows(QString::fromLatin1(existingPoints),
                                              QString::fromLatin1(existingLinks)),
                                  &error),
             qPrintable(error));

    WorldMap map;
    MouseStateMachine machine(&map);
    // The map reports new and reached points by signal. These connections hand them to the
    // machine, which adds the point or goes on from the existing one.
    connect(&map, &WorldMap::pointAdded, &machine, &MouseStateMachine::addPointSimple);
    connect(&map, &WorldMap::pointReached, &machine, &MouseStateMachine::continueAtPoint);
    machine.setAddLinkOption(true);
    map.setDatabasePath(path);
    QVERIFY(map.database());
    ZelvarObjectInfo character;
    character.objId = 42;
    character.name = QStringLiteral("Brannoc");
    map.updateGameObjectInfo(character);
    // The argument is not the object's id, which is 42 here; the character is made known to the
    // map first.
    map.setObjectToRecord(0);
    map.setRecordingOptions(chosen);
    map.setAddPointOnFollowedObject(true);
    for (const QVector3D& position : positions(QString::fromLatin1(reports))) {
        ZelvarObjectMovingInfo step;
        step.objId = 42;
        step.x = qint32(position.x());
        step.y = qint32(position.y());
        step.z = qint32(position.z());
        map.updateGameObjectMoving(step);
    }
    QCOMPARE(map.recordedPointCount(), recorded);
    map.setDatabasePath(QString());

    QString pointsInFile;
    QString linksInFile;
    readBack(path, &pointsInFile, &linksInFile);
    QCOMPARE(pointsInFile, QString::fromLatin1(points));
    QCOMPARE(linksInFile, QString::fromLatin1(links));
}

void tst_RecordingPolicy::defaultOptions()
{
    // Today's recording with repeats skipped: no spacing, no snapping and
    // no jump limit.
    const RecordingPolicy::Options defaults;
    QCOMPARE(defaults.minSpacing, 0.0);
    QVERIFY(defaults.skipRepeats);
    QCOMPARE(defaults.snapDistance, 0.0);
    QCOMPARE(defaults.jumpLimit, 0.0);
    WorldMap map;
    QCOMPARE(map.recordingOptions().skipRepeats, true);
    QCOMPARE(map.recordingOptions().minSpacing, 0.0);
}

void tst_RecordingPolicy::newRunForgetsTheLastPosition()
{
    RecordingPolicy policy;
    policy.setOptions(options(100, true, 0, 500));
    const auto add = RecordingPolicy::Action::Add;
    QCOMPARE(policy.decide({0, 0, 0}, {}).action, add);
    QCOMPARE(policy.decide({10, 0, 0}, {}).action, RecordingPolicy::Action::Skip);
    // 2000 from the last recorded point exceeds the jump limit of 500. The skipped report does not
    // count, so two points are recorded.
    QCOMPARE(policy.decide({2000, 0, 0}, {}).action, RecordingPolicy::Action::AddNewChain);
    QCOMPARE(policy.pointsRecorded(), 2);
    // A new run neither skips the old position's neighbours nor counts
    // the far report as a jump.
    policy.startRun();
    QCOMPARE(policy.pointsRecorded(), 0);
    // Only 10 from the last point of the old run, where the spacing of 100 would have skipped it.
    QCOMPARE(policy.decide({2010, 0, 0}, {}).action, add);
    policy.startRun();
    // 2010 from the point of the run before, which would have been a jump and AddNewChain.
    QCOMPARE(policy.decide({0, 0, 0}, {}).action, add);
    QCOMPARE(policy.pointsRecorded(), 1);
}

QTEST_MAIN(tst_RecordingPolicy)

#include "tst_recordingpolicy.moc"
