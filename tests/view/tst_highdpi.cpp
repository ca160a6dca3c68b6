#include "database/gpsdatabase.h"
#include "models/routeanalyzer.h"
#include "support/testenvironment.h"
#include "view/mousestatemachine.h"
#include "view/pathprobelayer.h"
#include "view/worldwidget.h"
#include "world/worldmap.h"

#include <QApplication>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// As in main: the context format and the toolkit's density scaling, both
// before the application object exists. The test runs with QT_SCALE_FACTOR=2
// (set by its ctest entry), so every widget pixel is two framebuffer pixels.
const bool prepared = [] {
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    return true;
}();

bool differs(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
               + std::abs(a.blue() - b.blue())
           > 40;
}

// Pixels of area that pass test.
template <typename Test>
int countPixels(const QImage& image, const QRect& area, Test test)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

bool isWhite(const QColor& c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

bool isYellow(const QColor& c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() < 90;
}

bool isNear(const QColor& actual, const QColor& expected)
{
    return !differs(actual, expected);
}

} // namespace

// The map view on a screen of device pixel ratio 2: markers, lines, labels
// and the pick radius keep their sizes relative to each other.
class tst_HighDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void markerAndLineScale();
    void labelsScale();
    void reachableDotScale();
    void pickRadiusMatchesTheMarker_data();
    void pickRadiusMatchesTheMarker();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<WorldMap> m_map;
    std::unique_ptr<WorldWidget> m_view;
};

void tst_HighDpi::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(prepared);
    QVERIFY(m_dir.isValid());
}

void tst_HighDpi::init()
{
    QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick")).clear();
    m_map = std::make_unique<WorldMap>();
    m_view = std::make_unique<WorldWidget>(m_map.get(), nullptr);
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QCOMPARE(m_view->devicePixelRatioF(), 2.0);
    QFile::remove(m_dir.filePath(QStringLiteral("route.db3")));
    m_map->setDatabasePath(m_dir.filePath(QStringLiteral("route.db3")));
    QVERIFY(m_map->database());
}

void tst_HighDpi::cleanup()
{
    m_map.reset();
    m_view.reset();
}

void tst_HighDpi::markerAndLineScale()
{
    // A point at widget pixel (100, 150) and a level link at widget row 250;
    // the viewport starts at world (0, 0) with one world unit per widget
    // pixel.
    GpsDatabase* db = m_map->database();
    db->addPoint(100, 150, 0, QString());
    const auto start = db->addPoint(250, 250, 0, QString());
    const auto end = db->addPoint(390, 250, 0, QString());
    db->addLink(start.get(), end.get(), false);
    m_map->updateElements();
    QCOMPARE(m_map->viewport().topLeft(), QPoint(0, 0));

    const QImage image = m_view->grabFramebuffer();
    QCOMPARE(image.size(), QSize(800, 600));
    const QColor background = image.pixelColor(10, 10);
    // The marker is 16 widget pixels across, 32 framebuffer pixels: its ring
    // reaches 6 widget pixels out and ends before the corner of its square.
    const QPoint centre(200, 300);
    for (const QPoint& offset : {QPoint(12, 0), QPoint(-12, 0), QPoint(0, 12), QPoint(0, -12)})
        QVERIFY(differs(image.pixelColor(centre + offset), background));
    QVERIFY(!differs(image.pixelColor(centre + QPoint(14, 14)), background));
    QVERIFY(!differs(image.pixelColor(centre + QPoint(18, 0)), background));

    // The link is one widget pixel thick: two framebuffer rows.
    int thickness = 0;
    for (int y = 480; y < 520; ++y)
        thickness += differs(image.pixelColor(640, y), background) ? 1 : 0;
    QVERIFY2(thickness >= 2 && thickness <= 4, qPrintable(QString::number(thickness)));
}

void tst_HighDpi::labelsScale()
{
    // Mill at widget pixel (100, 100), the selected Ford at (100, 200): each
    // text lies in the 50 x 18 widget pixels from 5 left of and 26 above
    // its point, 100 x 36 framebuffer pixels.
    GpsDatabase* db = m_map->database();
    db->addPoint(100, 100, 0, QStringLiteral("Mill"));
    db->setPointSelected(db->addPoint(100, 200, 0, QStringLiteral("Ford")).get(), true);
    const QImage image = m_view->grabFramebuffer();
    const QRect mill(190, 148, 100, 36);
    const QRect ford(190, 348, 100, 36);
    QVERIFY(countPixels(image, mill, isWhite) > 60);
    QCOMPARE(countPixels(image, mill, isYellow), 0);
    QVERIFY(countPixels(image, ford, isYellow) > 60);
    QCOMPARE(countPixels(image, ford, isWhite), 0);
    // Glyphs of the full size: the white text reaches past the first half
    // of its box, and nothing is drawn at the places a ratio of 1 gives.
    QVERIFY(countPixels(image, QRect(240, 148, 50, 36), isWhite) > 15);
    QCOMPARE(countPixels(image, QRect(95, 74, 50, 18), isWhite), 0);
    QCOMPARE(countPixels(image, QRect(95, 174, 50, 18), isYellow), 0);
}

void tst_HighDpi::reachableDotScale()
{
    // A probe from the point at widget pixel (100, 150) to one it cannot
    // reach: the start's dot is a light disc of radius 4 widget pixels in a
    // rim out to 6, twice that in framebuffer pixels.
    GpsDatabase* db = m_map->database();
    const auto start = db->addPoint(100, 150, 0, QString());
    const auto end = db->addPoint(300, 150, 0, QString());
    RouteAnalyzer analyzer;
    analyzer.setDatabase(db);
    auto layer = std::make_unique<PathProbeLayer>(&analyzer);
    PathProbeLayer* path = layer.get();
    connect(&analyzer, &RouteAnalyzer::probeChanged, m_view.get(), [path] { path->invalidate(); });
    m_view->addOverlay(std::move(layer));
    analyzer.setProbe(start->id(), end->id());
    QVERIFY(QTest::qWaitFor([&] { return !analyzer.isBusy(); }, 10000));
    QCOMPARE(analyzer.probe().status, RouteProbeResult::Unreachable);

    const QImage image = m_view->grabFramebuffer();
    const QPoint centre(200, 300);
    for (const QPoint& side : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
        QVERIFY(isNear(image.pixelColor(centre + side * 6), PathProbeLayer::pathColor()));
        QVERIFY(isNear(image.pixelColor(centre + side * 10), PathProbeLayer::rimColor()));
    }
    QVERIFY(!isNear(image.pixelColor(600, 300), PathProbeLayer::pathColor()));
}

void tst_HighDpi::pickRadiusMatchesTheMarker_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("picked");

    // Widget pixels from the centre; the marker's radius is 8.
    QTest::newRow("on the ring") << 7 << true;
    QTest::newRow("beside the marker") << 8 << false;
}

void tst_HighDpi::pickRadiusMatchesTheMarker()
{
    // Real presses on the view, delivered to the state machine as the
    // editor wires them.
    QFETCH(int, distance);
    QFETCH(bool, picked);
    m_map->database()->addPoint(100, 150, 0, QString());
    m_map->updateElements();
    MouseStateMachine machine(m_map.get());
    connect(m_view.get(), &WorldWidget::mousePress, &machine, &MouseStateMachine::mousePress);
    connect(m_view.get(), &WorldWidget::mouseRelease, &machine, &MouseStateMachine::mouseRelease);
    QSignalSpy started(&machine, &MouseStateMachine::selectionChanged);
    QTRY_COMPARE(started.count(), 1);
    QSignalSpy selected(&machine, &MouseStateMachine::objectSelected);

    const QPoint at(100 + distance, 150);
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(selected.count(), picked ? 1 : 0);
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, at);
}

QTEST_MAIN(tst_HighDpi)
#include "tst_highdpi.moc"
