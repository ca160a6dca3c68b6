/*
 * Drives MapNavigator on a WorldMap and reads the outcome from the map's view, viewport, selection
 * and signals. The static fitted() is tested by itself as arithmetic on a viewport. The other
 * cases write a small database into a temporary folder, open it through setDatabasePath and then
 * call the navigator. Each case gets a new map built after the settings were cleared, so a
 * multiplier saved by one case is not there for the next.
 */
#include "database/gpsdatabase.h"
#include "navigation/mapnavigator.h"
#include "support/testenvironment.h"
#include "world/viewport.h"
#include "world/worldmap.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The moves behind Fit all, Zoom to selection, Find and Go to, on a world
// map over a real route file: what ends up in view, at which multiplier.
class tst_MapNavigator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fitted_data();
    void fitted();
    void fitAllShowsEveryPoint();
    void zoomToSelection();
    void showPointSelectsOnlyIt();
    void searchFollowsAnotherDatabase();

private:
    QString makeDatabase(const QVector<QPoint>& positions);

    // Shared by all cases, so the files of earlier ones stay in it until the test object is
    // destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<WorldMap> m_map;
};

namespace {

const QSize Pixels(800, 600);

} // namespace

void tst_MapNavigator::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(m_dir.isValid());
}

void tst_MapNavigator::init()
{
    // Comes before the map is built. fitAllShowsEveryPoint leaves a multiplier in these settings,
    // and a map built first could meet it.
    QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick")).clear();
    m_map = std::make_unique<WorldMap>();
    m_map->setView(m_map->view().sizedFor(Pixels));
}

void tst_MapNavigator::cleanup()
{
    m_map.reset();
}

QString tst_MapNavigator::makeDatabase(const QVector<QPoint>& positions)
{
    // Keeps counting across calls and cases, so each call writes a new file and its ids do not
    // continue those of another route.
    static int count = 0;
    const QString path = m_dir.filePath(QStringLiteral("nav%1.db3").arg(++count));
    // A local object, so it is destroyed on return, before the caller hands the path to the map.
    GpsDatabase database(path);
    // Points are named after their x, so (1, 1) becomes P1. Cases look points up by id and count
    // on ids running from 1 in this order.
    for (const QPoint& position : positions)
        database.addPoint(position.x(), position.y(), 0, QStringLiteral("P%1").arg(position.x()));
    return path;
}

void tst_MapNavigator::fitted_data()
{
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<double>("current");
    // World units per pixel. In the wide row 72000 / 720 = 100, while the height needs only 1000 /
    // 520, about 1.9; the larger of the two wins.
    QTest::addColumn<double>("multiplier");

    // Room: 720 by 520 pixels inside the margins.
    QTest::newRow("wide: the width decides")
        << QRectF(QPointF(0, 0), QPointF(72000, 1000)) << 1.0 << 100.0;
    // Here 5200 / 520 = 10 beats 1000 / 720, about 1.4.
    QTest::newRow("tall: the height decides")
        << QRectF(QPointF(-5000, -2600), QPointF(-4000, 2600)) << 1.0 << 10.0;
    // The height asks for 1e7 / 520, about 19231, and the result stops at the upper limit.
    QTest::newRow("far beyond the outermost zoom")
        << QRectF(QPointF(0, 0), QPointF(1e7, 1e7)) << 1.0 << Viewport::MaxMultiplier;
    // The bounds ask for 2 / 720, about 0.003, and the result stops at the lower limit.
    QTest::newRow("closer than the innermost zoom")
        << QRectF(QPointF(10, 10), QPointF(12, 11)) << 50.0 << Viewport::MinMultiplier;
    // Bounds without a size give nothing to divide, so the current value stays and only the
    // position changes.
    QTest::newRow("one position keeps the multiplier")
        << QRectF(QPointF(300, 300), QPointF(300, 300)) << 7.5 << 7.5;
}

void tst_MapNavigator::fitted()
{
    QFETCH(QRectF, bounds);
    QFETCH(double, current);
    QFETCH(double, multiplier);

    const Viewport start = Viewport(QRect(0, 0, 1, 1), current).sizedFor(Pixels);
    const Viewport view = MapNavigator::fitted(start, bounds, Pixels);
    QCOMPARE(view.multiplier(), multiplier);
    QCOMPARE(view.width(), qint64(Pixels.width() * multiplier));
    // At the outermost multiplier the bounds may be larger than the view, so the corners are
    // checked only below it.
    if (multiplier < Viewport::MaxMultiplier) {
        // Two opposite corners are enough, since the bounds are an upright rectangle.
        for (const QPointF& corner : {bounds.topLeft(), bounds.bottomRight()}) {
            const QPointF screen = view.worldToScreenF(corner);
            // One pixel of slack on each side allows for rounding in the view's position.
            QVERIFY2(screen.x() >= MapNavigator::FitMarginPixels - 1
                         && screen.x() <= Pixels.width() - MapNavigator::FitMarginPixels + 1
                         && screen.y() >= MapNavigator::FitMarginPixels - 1
                         && screen.y() <= Pixels.height() - MapNavigator::FitMarginPixels + 1,
                     qPrintable(QStringLiteral("%1, %2").arg(screen.x()).arg(screen.y())));
        }
    }
}

void tst_MapNavigator::fitAllShowsEveryPoint()
{
    MapNavigator navigator(m_map.get());
    // Without a database there is nothing to fit, and the call reports that by returning false.
    QVERIFY(!navigator.fitAll(Pixels));

    const QVector<QPoint> positions{{-30000, 5000}, {120000, 90000}, {4000, -70000}};
    m_map->setDatabasePath(makeDatabase(positions));
    // Makes sure that the fit below has something to do: no point is visible yet.
    QVERIFY(!navigator.anyPointInView());
    QSignalSpy moved(m_map.get(), &WorldMap::viewportMoved);
    // The points span 150000 by 160000, so the height decides: 160000 / 520 is about 308 units per
    // pixel.
    QVERIFY(navigator.fitAll(Pixels));
    // Position and multiplier must change in one step, with a single signal.
    QCOMPARE(moved.count(), 1);
    QVERIFY(Viewport::isValidMultiplier(m_map->mapMultiplier()));
    for (const QPoint& position : positions)
        QVERIFY(m_map->viewport().contains(position));
    QVERIFY(navigator.anyPointInView());
    // Saved at once, like a wheel step.
    QCOMPARE(QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"))
                 .value(QStringLiteral("Settings/mapMultiplier"))
                 .toDouble(),
             m_map->mapMultiplier());
}

void tst_MapNavigator::zoomToSelection()
{
    MapNavigator navigator(m_map.get());
    m_map->setDatabasePath(makeDatabase({{0, 0}, {50000, 50000}, {51000, 50500}}));
    GpsDatabase* database = m_map->database();
    // No point is selected yet, so the call returns false.
    QVERIFY(!navigator.zoomToSelection(Pixels));

    database->setPointSelected(database->points().at(2).get(), true);
    database->setPointSelected(database->points().at(3).get(), true);
    QVERIFY(navigator.zoomToSelection(Pixels));
    QVERIFY(m_map->viewport().contains(QPoint(50000, 50000)));
    QVERIFY(m_map->viewport().contains(QPoint(51000, 50500)));
    // The selection spans 1000 by 500 and asks for about 1.4 units per pixel, so a view that still
    // reaches the unselected origin was fitted to more than the selection.
    QVERIFY(!m_map->viewport().contains(QPoint(0, 0)));
}

void tst_MapNavigator::showPointSelectsOnlyIt()
{
    MapNavigator navigator(m_map.get());
    m_map->setDatabasePath(makeDatabase({{10, 20}, {7000, -9000}}));
    GpsDatabase* database = m_map->database();
    // Selected beforehand, so that showPoint has something to deselect.
    database->setPointSelected(database->points().at(1).get(), true);

    QSignalSpy selection(m_map.get(), &WorldMap::selectionChanged);
    QVERIFY(navigator.showPoint(2));
    // Dropping point 1 and picking point 2 must arrive as one change of selection.
    QCOMPARE(selection.count(), 1);
    QVERIFY(!database->points().at(1)->isSelected());
    QVERIFY(database->points().at(2)->isSelected());
    // Centring the view again on the same place changes nothing only if it was already centred
    // there.
    QCOMPARE(m_map->view(), m_map->view().centeredOn(7000, -9000));
    // The file holds ids 1 and 2 only, and an unknown id returns false.
    QVERIFY(!navigator.showPoint(3));

    navigator.goTo(QPoint(-123, 456));
    QCOMPARE(m_map->view(), m_map->view().centeredOn(-123, 456));
}

void tst_MapNavigator::searchFollowsAnotherDatabase()
{
    MapNavigator navigator(m_map.get());
    m_map->setDatabasePath(makeDatabase({{1, 1}}));
    QCOMPARE(navigator.search(QStringLiteral("p1"), 10).total, qint64(1));
    m_map->setDatabasePath(makeDatabase({{2, 2}, {3, 3}}));
    // The new file holds P2 and P3, so a hit here would come from an index left over from the
    // first file.
    QCOMPARE(navigator.search(QStringLiteral("p1"), 10).total, qint64(0));
    QCOMPARE(navigator.search(QStringLiteral("p"), 10).total, qint64(2));
    // With no path the map has no route: the search finds nothing and points() is null.
    m_map->setDatabasePath(QString());
    QCOMPARE(navigator.search(QStringLiteral("p"), 10).total, qint64(0));
    QVERIFY(!navigator.points());
}

QTEST_MAIN(tst_MapNavigator)
#include "tst_mapnavigator.moc"
