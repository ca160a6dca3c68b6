#include "view/worldwidget.h"

#include "botlink/charactercolor.h"

#include "botlink/playersmodel.h"
#include "database/gpsdatabase.h"
#include "database/gpslink.h"
#include "models/routeanalyzer.h"
#include "models/routechecksmodel.h"
#include "support/routefixture.h"
#include "support/testenvironment.h"
#include "view/glbatch.h"
#include "view/mapframe.h"
#include "view/maplayer.h"
#include "view/onewayarrowlayer.h"
#include "view/overlaypainting.h"
#include "view/pathprobelayer.h"
#include "view/routecheckslayer.h"
#include "world/routehistory.h"
#include "world/viewport.h"
#include "world/worldmap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QOpenGLDebugMessage>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

Q_DECLARE_METATYPE(std::vector<QPointF>)

namespace {

// The program asks for an OpenGL 4.0 core context before the application
// object exists; the tests do the same.
const bool defaultFormatSet = [] {
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());
    return true;
}();

const QSize ViewSize(400, 300);

// Marker colours as the shaders give them, in 8-bit channels.
const QColor InnerDisc(51, 51, 102);
const QColor UnselectedRing(3, 3, 3);
const QColor SelectedRing(242, 64, 128);
// A character's ring is its own colour; objId 7's.
const QColor CharacterRing = CharacterColor::of(7);
const QColor OneWayStart(255, 128, 0);
const QColor OneWayEnd(3, 51, 153);
const QColor TwoWay(230, 230, 128);

bool isNear(const QColor& actual, const QColor& expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QByteArray describe(const QColor& color)
{
    return QByteArray::number(color.red()) + ',' + QByteArray::number(color.green()) + ','
           + QByteArray::number(color.blue());
}

// Whether any pixel within radius of pos has the expected colour: lines and
// disc edges may land a pixel off the computed position.
bool hasColorNear(const QImage& image, const QPoint& pos, const QColor& expected, int tolerance,
                  int radius = 1)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = pos + QPoint(dx, dy);
            if (image.rect().contains(p) && isNear(image.pixelColor(p), expected, tolerance))
                return true;
        }
    }
    return false;
}

int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (test(image.pixelColor(x, y)))
                ++count;
        }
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

bool isRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// A smoothed one-pixel red line shares its coverage between neighbouring
// pixels, so only red standing out from the grey is required.
bool isRedLine(const QColor& c)
{
    return c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}

// Debug lines of the program, collected while a LogCapture lives.
QStringList capturedLog;
QtMessageHandler previousHandler = nullptr;
std::function<void(const QString&)> onLogLine;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg) {
        capturedLog << message;
        if (onLogLine)
            onLogLine(message);
    }
    previousHandler(type, context, message);
}

class LogCapture
{
public:
    LogCapture()
    {
        capturedLog.clear();
        previousHandler = qInstallMessageHandler(captureMessage);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previousHandler);
        onLogLine = nullptr;
    }
};

// Answers every orphan-links question with No and counts them.
class QuestionAnswerer : public QObject
{
public:
    QuestionAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, &QuestionAnswerer::answer);
        m_timer.start(10);
    }

    int asked = 0;
    // How many debug lines had been written when the first question showed.
    int logLinesAtFirstQuestion = -1;

private:
    void answer()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            if (++asked == 1)
                logLinesAtFirstQuestion = capturedLog.size();
            box->button(QMessageBox::No)->click();
            return;
        }
    }

    QTimer m_timer;
};

// A world map and its view in a window of ViewSize, torn down in the
// program's order: the world map first, then the view.
struct Scene
{
    explicit Scene(double multiplier = 1.0)
        : map(std::make_unique<WorldMap>())
    {
        map->setMapMultiplier(multiplier);
        view = std::make_unique<WorldWidget>(map.get(), nullptr);
        view->setShowNames(true);
        view->resize(ViewSize);
    }

    ~Scene()
    {
        map.reset();
        view.reset();
    }

    bool show()
    {
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }

    // Opens a new database file in the scene's folder.
    GpsDatabase* openDatabase()
    {
        map->setDatabasePath(dir.filePath(QStringLiteral("route.db3")));
        return map->database();
    }

    // The framebuffer pixel that shows a world point: world left + sx * s
    // is drawn at the centre of pixel sx.
    QPoint screenOf(double x, double y) const
    {
        const QRect v = map->viewport();
        const double s = map->mapMultiplier();
        return QPoint(int(std::floor((x - v.left()) / s + 0.5)),
                      int(std::floor((y - v.top()) / s + 0.5)));
    }

    QImage grab() { return view->grabFramebuffer(); }

    // The one-way arrowheads as an overlay that follows the graph's changes,
    // as the editor's window has them.
    OneWayArrowLayer* addArrows()
    {
        auto arrows = std::make_unique<OneWayArrowLayer>(map.get());
        OneWayArrowLayer* layer = arrows.get();
        QObject::connect(map.get(), &WorldMap::graphChanged, view.get(),
                         [layer](const GraphChange& change) { layer->applyGraphChange(change); });
        view->addOverlay(std::move(arrows));
        return layer;
    }

    QTemporaryDir dir;
    std::unique_ptr<WorldMap> map;
    std::unique_ptr<WorldWidget> view;
};

// A random route in a store: points near the origin, one in twenty far
// out, and links between any two of them.
struct RandomRoute
{
    explicit RandomRoute(unsigned seed)
        : random(seed)
    {}

    QPoint position()
    {
        std::uniform_int_distribution<int> near(-3000, 3000);
        std::uniform_int_distribution<int> far(-4000000, 4000000);
        const bool outlier = percent(5);
        return QPoint(outlier ? far(random) : near(random), outlier ? far(random) : near(random));
    }
    bool percent(int chance) { return std::uniform_int_distribution<int>(0, 99)(random) < chance; }
    const std::shared_ptr<GpsPoint>& anyPoint()
    {
        return points[std::uniform_int_distribution<size_t>(0, points.size() - 1)(random)];
    }

    bool addPoints(GpsDatabase* db, int count)
    {
        db->beginTransaction();
        for (int i = 0; i < count; ++i) {
            const QPoint at = position();
            points.push_back(db->addPoint(at.x(), at.y(), 0, QString()));
        }
        return db->commitTransaction();
    }
    // Every link one-way by the chance given, in percent.
    bool addLinks(GpsDatabase* db, int count, int oneWay)
    {
        db->beginTransaction();
        for (int i = 0; i < count; ++i) {
            GpsPoint* start = anyPoint().get();
            db->addLink(start, anyPoint().get(), percent(oneWay));
        }
        return db->commitTransaction();
    }

    std::mt19937 random;
    std::vector<std::shared_ptr<GpsPoint>> points;
};

void seedRows()
{
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2") << 2u;
    QTest::newRow("seed 3") << 3u;
}

void reportCharacter(WorldMap* map, quint32 objId, const QString& name, int x, int y)
{
    ZelvarObjectInfo info;
    info.objId = objId;
    info.name = name;
    info.x = x;
    info.y = y;
    map->updateGameObjectInfo(info);
}

// A route database whose only link has lost its end point.
QString writeDatabaseWithOrphanLink(const QString& path)
{
    int endId = -1;
    {
        GpsDatabase db(path);
        const auto start = db.addPoint(100, 100, 0, QStringLiteral("start"));
        const auto end = db.addPoint(200, 100, 0, QStringLiteral("end"));
        db.addLink(start.get(), end.get(), false);
        endId = end->id();
    }
    sqlite3* handle = nullptr;
    sqlite3_open(path.toUtf8().constData(), &handle);
    const QByteArray sql = "DELETE FROM point WHERE id = " + QByteArray::number(endId) + ';';
    sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    return path;
}

// A route file of 200 x 200 points 18 units apart from (10, 10), every
// seventh named, each joined to its right neighbour (every other link
// one-way), with long links across the whole graph: a diagonal, and forty
// rows from end to end over the short links of their row, so that the
// picture depends on the drawing order.
QString writeLargeLattice(const QString& path)
{
    QString error;
    const bool written = RouteFixture::create(
        path,
        {QStringLiteral(
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
             "INSERT INTO point (id, x, y, z, name) SELECT i, 10 + 18 * ((i - 1) % 200), "
             "10 + 18 * ((i - 1) / 200), 0, CASE WHEN i % 7 = 0 THEN 'P' || i END FROM n"),
         QStringLiteral("INSERT INTO link (start_point_id, end_point_id, one_way) SELECT id, id + "
                        "1, id % 2 FROM point WHERE (id - 1) % 200 != 199"),
         QStringLiteral("INSERT INTO link (start_point_id, end_point_id, one_way) VALUES (1, "
                        "40000, 0)"),
         QStringLiteral("INSERT INTO link (start_point_id, end_point_id, one_way) SELECT id, id + "
                        "199, 1 FROM point WHERE (id - 1) % 200 = 0 AND (id - 1) / 200 BETWEEN 80 "
                        "AND 119")},
        &error);
    return written ? path : error;
}

} // namespace

class tst_WorldWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startValuesAppliedOnceAfterInitialisation();
    void graphChangedBeforeFirstShow();
    void markers_data();
    void markers();
    void markersShowAtTheEdges_data();
    void markersShowAtTheEdges();
    void charactersNeedPoints();
    void characterTimeout_data();
    void characterTimeout();
    void characterVertices();
    void chosenCharacterAndTrail();
    void links_data();
    void links();
    void tileDrawnUpright();
    void labels();
    void labelsFollowChanges_data();
    void labelsFollowChanges();
    void labelsChosenOncePerView();
    void labelsBeyondTheAtlas();
    void gridsFilledAfterTheFirstFrame();
    void framesPacedByTheClock();
    void characterLabels();
    void selectionRect_data();
    void selectionRect();
    void recordingMark();
    void wheelZoom_data();
    void wheelZoom();
    void drawingMatchesTheMouseAtTheEdges_data();
    void drawingMatchesTheMouseAtTheEdges();
    void markersHaveNoDarkFringe();
    void tilesMinifiedThroughMipmaps();
    void openGlAvailable();
    void messageLogged_data();
    void messageLogged();
    void partialUpdatesDrawLikeRebuild_data();
    void partialUpdatesDrawLikeRebuild();
    void firstFrameDrawnBeforeTheFullLayout_data();
    void firstFrameDrawnBeforeTheFullLayout();
    void changeWaitsForTheFullLayout_data();
    void changeWaitsForTheFullLayout();
    void characterReportUploadsOnlyCharacters();
    void rubberBandUploadsOnlyItself();
    void crowdedViewDrawsDots();
    void overlayDrawnBetweenCharactersAndBand();
    void routeOverlays();
    void reachableDotsBuiltForTheView();
    void pathArrowheadsPointAlong_data();
    void pathArrowheadsPointAlong();
    void pathTurnsBackWithoutSpike();
    void longPathDrawnAcrossTheView();
    void pathSimplifiedWithinTolerance_data();
    void pathSimplifiedWithinTolerance();
    void oneWayArrowheadsPointAlong_data();
    void oneWayArrowheadsPointAlong();
    void oneWayArrowsMatchAScan_data();
    void oneWayArrowsMatchAScan();
    void oneWayArrowheadsFollowTheFirstFrame();
    void checkMarksMatchAScan_data();
    void checkMarksMatchAScan();
};

void tst_WorldWidget::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(defaultFormatSet);
}

void tst_WorldWidget::init()
{
    QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick")).clear();
}

void tst_WorldWidget::startValuesAppliedOnceAfterInitialisation()
{
    QTemporaryDir dir;
    const QString path = writeDatabaseWithOrphanLink(dir.filePath(QStringLiteral("orphan.db3")));

    LogCapture log;
    QuestionAnswerer answerer;
    auto map = std::make_unique<WorldMap>();
    map->setStartDatabasePath(path);
    map->setStartPosition(QPoint(5000, 6000));
    map->setStartMapLevel(2);
    bool databaseOpenWhenReady = true;
    onLogLine = [&](const QString& line) {
        if (line == QStringLiteral("ready"))
            databaseOpenWhenReady = map->database() != nullptr;
    };

    QWidget container;
    auto view = std::make_unique<WorldWidget>(map.get(), nullptr);
    view->resize(ViewSize);
    view->show();
    QTRY_VERIFY(capturedLog.contains(QStringLiteral("ready")));
    QCOMPARE(capturedLog.mid(0, 5),
             QStringList({QStringLiteral("initializeGL"), QStringLiteral("shader programm 1"),
                          QStringLiteral("shader programm 2"), QStringLiteral("shader programm 3"),
                          QStringLiteral("ready")}));
    QVERIFY(!databaseOpenWhenReady);

    QTRY_COMPARE(answerer.asked, 1);
    QVERIFY(answerer.logLinesAtFirstQuestion >= 5);
    QTRY_VERIFY(map->database() != nullptr);
    QCOMPARE(map->database()->points().size(), size_t(1));
    QTRY_COMPARE(map->mapLevel(), qint16(2));
    // Centred on the start position: half of 399 and of 299, truncated.
    QCOMPARE(map->viewport(), QRect(QPoint(4801, 5851), QPoint(5200, 6150)));

    // A second initialisation, in a new window, leaves the start values alone.
    const GpsDatabase* database = map->database();
    container.resize(500, 400);
    view->setParent(&container);
    view->move(0, 0);
    container.show();
    view->show();
    QTRY_COMPARE(capturedLog.count(QStringLiteral("initializeGL")), 2);
    QTRY_COMPARE(capturedLog.count(QStringLiteral("ready")), 2);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(answerer.asked, 1);
    QCOMPARE(map->database(), database);
    QCOMPARE(capturedLog.count(QStringLiteral("set map level 2")), 1);

    // The new context draws the route point again.
    QVERIFY(QTest::qWaitForWindowExposed(&container));
    map->centerOn(100, 100);
    const QRect v = map->viewport();
    const QPoint centre(int(std::floor((100 - v.left()) * view->width() / double(v.width() - 1))),
                        int(std::floor((100 - v.top()) * view->height() / double(v.height() - 1))));
    const QColor inner = view->grabFramebuffer().pixelColor(centre);
    QVERIFY2(isNear(inner, InnerDisc, 4), describe(inner));
    map.reset();
    view.reset();
}

void tst_WorldWidget::graphChangedBeforeFirstShow()
{
    Scene scene;
    GpsDatabase* db = scene.openDatabase();
    db->addPoint(200, 150, 0, QString());
    scene.map->updateElements();
    scene.view->changeSelectionRect(QRect(QPoint(20, 20), QPoint(60, 60)));

    QVERIFY(scene.show());
    const QImage image = scene.grab();
    const QColor inner = image.pixelColor(scene.screenOf(200, 150));
    QVERIFY2(isNear(inner, InnerDisc, 4), describe(inner));
    const QPoint edge = scene.screenOf(40, 20);
    QVERIFY(countPixels(image, QRect(edge - QPoint(1, 1), QSize(3, 3)), isRedLine) > 0);
}

void tst_WorldWidget::markers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QColor>("ring");

    QTest::newRow("unselected point") << QStringLiteral("unselected") << UnselectedRing;
    QTest::newRow("selected point") << QStringLiteral("selected") << SelectedRing;
    QTest::newRow("character") << QStringLiteral("character") << CharacterRing;
}

namespace {

// Opens the scene's database with one point far off screen: characters are
// only drawn beside at least one route point.
void openBesideAnchor(Scene& scene)
{
    scene.openDatabase()->addPoint(-5000, -5000, 0, QString());
}

// A marker of a kind of the markers table at (x, y): a character of objId,
// or a point, selected or not.
void placeMarker(Scene& scene, const QString& kind, int x, int y, quint32 objId)
{
    if (kind == QStringLiteral("character")) {
        reportCharacter(scene.map.get(), objId, QString(), x, y);
        return;
    }
    GpsDatabase* db = scene.map->database();
    const auto point = db->addPoint(x, y, 0, QString());
    db->setPointSelected(point.get(), kind == QStringLiteral("selected"));
}

} // namespace

void tst_WorldWidget::markers()
{
    QFETCH(QString, kind);
    QFETCH(QColor, ring);

    Scene scene;
    QVERIFY(scene.show());
    openBesideAnchor(scene);
    const int x = 130, y = 170;
    placeMarker(scene, kind, x, y, 7);
    scene.map->updateElements();

    const QImage image = scene.grab();
    const QPoint centre = scene.screenOf(x, y);
    const QColor inner = image.pixelColor(centre);
    QVERIFY2(isNear(inner, InnerDisc, 4), describe(inner));
    for (const QPoint& offset : {QPoint(6, 0), QPoint(-6, 0), QPoint(0, 6), QPoint(0, -6)}) {
        const QColor actual = image.pixelColor(centre + offset);
        QVERIFY2(isNear(actual, ring, 4), describe(actual));
    }
    // Outside the disc, the background.
    const QColor corner = image.pixelColor(centre + QPoint(7, 7));
    QVERIFY2(!isNear(corner, ring, 30) && !isNear(corner, InnerDisc, 10), describe(corner));
}

void tst_WorldWidget::markersShowAtTheEdges_data()
{
    markers_data();
}

void tst_WorldWidget::markersShowAtTheEdges()
{
    QFETCH(QString, kind);
    QFETCH(QColor, ring);

    Scene scene;
    QVERIFY(scene.show());
    openBesideAnchor(scene);
    // Each marker's centre lies 3 pixels beyond an edge of the view: the
    // part of it that reaches into the view shows, 6 pixels from the centre
    // its ring (each character's in a colour of its own).
    const int w = scene.view->width();
    const int h = scene.view->height();
    const QVector<QPair<QPoint, QPoint>> markers = {{QPoint(-3, 150), QPoint(3, 150)},
                                                    {QPoint(w + 2, 150), QPoint(w - 4, 150)},
                                                    {QPoint(200, -3), QPoint(200, 3)},
                                                    {QPoint(200, h + 2), QPoint(200, h - 4)}};
    const QRect v = scene.map->viewport();
    const double s = scene.map->mapMultiplier();
    QVector<QColor> rings;
    for (const auto& marker : markers) {
        const int x = int(v.left() + marker.first.x() * s);
        const int y = int(v.top() + marker.first.y() * s);
        QCOMPARE(scene.screenOf(x, y), marker.first);
        const quint32 objId = quint32(7 + rings.size());
        placeMarker(scene, kind, x, y, objId);
        rings << (kind == QStringLiteral("character") ? CharacterColor::of(objId) : ring);
    }
    scene.map->updateElements();

    const QImage image = scene.grab();
    for (int i = 0; i < markers.size(); ++i) {
        const QColor actual = image.pixelColor(markers[i].second);
        QVERIFY2(isNear(actual, rings[i], 4),
                 qPrintable(QStringLiteral("at %1,%2: %3")
                                .arg(markers[i].second.x())
                                .arg(markers[i].second.y())
                                .arg(QString::fromLatin1(describe(actual)))));
    }
}

void tst_WorldWidget::charactersNeedPoints()
{
    Scene scene;
    QVERIFY(scene.show());
    const QColor background = scene.grab().pixelColor(scene.screenOf(200, 150));

    // No database at all, then a database without points.
    reportCharacter(scene.map.get(), 7, QStringLiteral("Hero"), 200, 150);
    QCOMPARE(scene.grab().pixelColor(scene.screenOf(200, 150)), background);
    scene.openDatabase();
    reportCharacter(scene.map.get(), 7, QStringLiteral("Hero"), 201, 150);
    const QImage image = scene.grab();
    QCOMPARE(image.pixelColor(scene.screenOf(201, 150)), background);
    QCOMPARE(countPixels(image, image.rect(), isYellow), 0);
}

void tst_WorldWidget::characterTimeout_data()
{
    QTest::addColumn<int>("ageMs");
    QTest::addColumn<bool>("disconnected");
    QTest::addColumn<QColor>("ring");

    const QColor own = CharacterColor::of(7);
    const QColor grey = CharacterColor::greyed(own);
    QTest::newRow("just reported") << 0 << false << own;
    QTest::newRow("silent for 9999 ms") << 9999 << false << own;
    QTest::newRow("silent for 10 s") << 10000 << false << grey;
    QTest::newRow("disconnected") << 0 << true << grey;
}

// A silent character stays on the map, greyed, instead of vanishing.
void tst_WorldWidget::characterTimeout()
{
    QFETCH(int, ageMs);
    QFETCH(bool, disconnected);
    QFETCH(QColor, ring);

    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    db->addPoint(-5000, -5000, 0, QString());
    qint64 now = 1000000;
    scene.map->setClock([&now] { return now; });
    reportCharacter(scene.map.get(), 7, QString(), 130, 170);
    if (disconnected)
        scene.map->markDisconnected({7});
    now += ageMs;
    scene.map->checkCharacterAges();

    const QImage image = scene.grab();
    const QPoint centre = scene.screenOf(130, 170);
    for (const QPoint& offset : {QPoint(6, 0), QPoint(-6, 0)}) {
        const QColor actual = image.pixelColor(centre + offset);
        QVERIFY2(isNear(actual, ring, 4), describe(actual));
    }
}

// Markers in the model's order, the chosen character last; the colour code
// is its hue, greyed ones 360 further.
void tst_WorldWidget::characterVertices()
{
    const auto character = [](quint32 objId, float x) {
        auto player = std::make_shared<CustomGameObject>();
        player->setObjId(objId);
        player->setPosition(QVector3D(x, 20.0f, 30.0f));
        return player;
    };
    const PlayersModel::PlayerMap players{{7u, character(7, 10)}, {8u, character(8, 11)}};
    const float hue7 = float(CharacterColor::of(7).hsvHue());
    const float hue8 = float(CharacterColor::of(8).hsvHue());
    const float base = CharacterLayer::MarkerCodeBase;
    QCOMPARE(CharacterLayer::vertices(players, std::nullopt),
             (QVector<float>{10, 20, 0, base + hue7, 11, 20, 0, base + hue8}));
    players.at(1).second->setStale(true);
    QCOMPARE(CharacterLayer::vertices(players, 7u),
             (QVector<float>{11, 20, 0, base + hue8 + 360, 10, 20, 0, base + hue7}));
}

// The chosen character's marker is larger; a trail runs under the markers
// in the character's colour, and the setting switches it off.
void tst_WorldWidget::chosenCharacterAndTrail()
{
    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    db->addPoint(-5000, -5000, 0, QString());
    reportCharacter(scene.map.get(), 7, QString(), 100, 150);
    reportCharacter(scene.map.get(), 7, QString(), 300, 150);
    const QColor own = CharacterColor::of(7);
    const auto onTrail = [&](const QImage& image) {
        return countPixels(
            image, QRect(scene.screenOf(190, 148), QSize(20, 5)), [&](const QColor& c) {
                return std::abs(c.hsvHue() - own.hsvHue()) <= 12 && c.hsvSaturation() > 60;
            });
    };
    QImage image = scene.grab();
    QVERIFY(onTrail(image) > 0);
    const QPoint centre = scene.screenOf(300, 150);
    QVERIFY2(!isNear(image.pixelColor(centre + QPoint(9, 0)), own, 20),
             describe(image.pixelColor(centre + QPoint(9, 0))));

    scene.map->updateGameObjectInfo([] {
        ZelvarObjectInfo other;
        other.objId = 9;
        return other;
    }());
    scene.map->setObjectToRecord(0);
    image = scene.grab();
    QVERIFY2(isNear(image.pixelColor(centre + QPoint(9, 0)), own, 8),
             describe(image.pixelColor(centre + QPoint(9, 0))));

    scene.view->setShowTrails(false);
    QCOMPARE(onTrail(scene.grab()), 0);
}

void tst_WorldWidget::links_data()
{
    QTest::addColumn<bool>("oneWay");
    QTest::addColumn<QColor>("startColor");
    QTest::addColumn<QColor>("endColor");

    QTest::newRow("two-way") << false << TwoWay << TwoWay;
    QTest::newRow("one-way") << true << OneWayStart << OneWayEnd;
}

void tst_WorldWidget::links()
{
    QFETCH(bool, oneWay);
    QFETCH(QColor, startColor);
    QFETCH(QColor, endColor);

    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    // Drawn from right to left, so the direction is not the screen's.
    const auto start = db->addPoint(350, 150, 0, QString());
    const auto end = db->addPoint(50, 150, 0, QString());
    db->addLink(start.get(), end.get(), oneWay);
    scene.map->updateElements();

    const QImage image = scene.grab();
    // Near the ends the gradient is within a twentieth of the end colours.
    QVERIFY2(hasColorNear(image, scene.screenOf(335, 150), startColor, 20),
             describe(image.pixelColor(scene.screenOf(335, 150))));
    QVERIFY2(hasColorNear(image, scene.screenOf(65, 150), endColor, 20),
             describe(image.pixelColor(scene.screenOf(65, 150))));
    // Lines are drawn over the markers.
    QVERIFY(hasColorNear(image, scene.screenOf(350, 150), startColor, 20));
}

void tst_WorldWidget::tileDrawnUpright()
{
    Scene scene(100.0);
    QVERIFY(scene.show());

    // Cell (20, 18) covers world (0, 0) to (32749, 32749); at 100 units per
    // pixel it fills the top-left 327 pixels of the view.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    QPainter(&picture).fillRect(0, 0, 64, 32, QColor(255, 0, 0));
    QVERIFY(picture.save(scene.dir.filePath(QStringLiteral("20_18.jpg")), "JPG", 95));
    scene.map->setMapPath(scene.dir.path());
    QTRY_VERIFY(scene.map->findTile(20, 18) && scene.map->findTile(20, 18)->bound);

    const QImage image = scene.grab();
    const QColor top = image.pixelColor(scene.screenOf(16000, 4000));
    const QColor bottom = image.pixelColor(scene.screenOf(16000, 26000));
    QVERIFY2(isNear(top, QColor(255, 0, 0), 30), describe(top));
    QVERIFY2(isNear(bottom, QColor(0, 0, 255), 30), describe(bottom));
    QVERIFY(scene.map->findTile(20, 18)->painted);
    // Beyond the tile's right edge there is no picture.
    const QColor beyond = image.pixelColor(scene.screenOf(34000, 4000));
    QVERIFY2(!isNear(beyond, QColor(255, 0, 0), 60), describe(beyond));
}

void tst_WorldWidget::labels()
{
    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    db->addPoint(100, 100, 0, QStringLiteral("Mill"));
    db->setPointSelected(db->addPoint(100, 200, 0, QStringLiteral("Ford")).get(), true);
    db->addPoint(300, 100, 0, QString());
    // Just below the bottom edge: its label would be on screen, but the
    // point is outside the viewport.
    db->addPoint(300, 304, 0, QStringLiteral("Gate"));
    scene.map->updateElements();

    // A label's baseline starts 5 pixels left of and 10 above the point.
    const auto labelArea = [](const QPoint& at) { return QRect(at.x() - 5, at.y() - 26, 50, 18); };
    QImage image = scene.grab();
    QVERIFY(countPixels(image, labelArea(QPoint(100, 100)), isWhite) > 15);
    QCOMPARE(countPixels(image, labelArea(QPoint(100, 100)), isYellow), 0);
    QVERIFY(countPixels(image, labelArea(QPoint(100, 200)), isYellow) > 15);
    QCOMPARE(countPixels(image, labelArea(QPoint(100, 200)), isWhite), 0);
    QCOMPARE(countPixels(image, labelArea(QPoint(300, 100)), isWhite), 0);
    QCOMPARE(countPixels(image, labelArea(QPoint(300, 304)), isWhite), 0);

    // The view's own widgets over the map (here one over both labels) keep
    // other labels clear of them; a selected point's label shows anyway.
    QWidget cover(scene.view.get());
    cover.setGeometry(QRect(QPoint(80, 60), QPoint(180, 220)));
    cover.show();
    image = scene.grab();
    QCOMPARE(countPixels(image, labelArea(QPoint(100, 100)), isWhite), 0);
    QVERIFY(countPixels(image, labelArea(QPoint(100, 200)), isYellow) > 15);
    cover.hide();
    image = scene.grab();
    QVERIFY(countPixels(image, labelArea(QPoint(100, 100)), isWhite) > 15);

    scene.view->setShowNames(false);
    image = scene.grab();
    QCOMPARE(countPixels(image, labelArea(QPoint(100, 100)), isWhite), 0);
}

void tst_WorldWidget::labelsFollowChanges_data()
{
    QTest::addColumn<QString>("change");
    // Where the next frame shows a white label, a yellow one, and neither
    // (empty rectangles are not checked).
    QTest::addColumn<QRect>("white");
    QTest::addColumn<QRect>("yellow");
    QTest::addColumn<QRect>("blank");

    // Mill at (100, 100) and the selected Ford at (100, 200); a label's
    // text lies in the 50 x 18 pixels from 5 left of and 26 above its point.
    const QRect mill(95, 74, 50, 18);
    const QRect ford(95, 174, 50, 18);
    const QRect quay(245, 124, 50, 18);
    // Beyond the end of "Mill" but within a longer name.
    const QRect longer(150, 74, 80, 18);
    QTest::newRow("renamed longer") << "rename" << longer << ford << QRect();
    QTest::newRow("name cleared") << "clear name" << QRect() << ford << mill;
    QTest::newRow("selected") << "select" << QRect() << mill << QRect();
    QTest::newRow("deselected") << "deselect" << ford << QRect() << QRect();
    QTest::newRow("moved") << "move" << quay << ford << mill;
    QTest::newRow("dragged in memory") << "drag" << quay << ford << mill;
    QTest::newRow("removed") << "remove" << QRect() << ford << mill;
    QTest::newRow("added") << "add" << quay << ford << QRect();
}

void tst_WorldWidget::labelsFollowChanges()
{
    // The labels of one frame are kept for the next frames of the same view;
    // every change of names, places or selection must reach them.
    QFETCH(QString, change);
    QFETCH(QRect, white);
    QFETCH(QRect, yellow);
    QFETCH(QRect, blank);
    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    const std::shared_ptr<GpsPoint> mill = db->addPoint(100, 100, 0, QStringLiteral("Mill"));
    const std::shared_ptr<GpsPoint> ford = db->addPoint(100, 200, 0, QStringLiteral("Ford"));
    db->setPointSelected(ford.get(), true);
    QImage image = scene.grab();
    QVERIFY(countPixels(image, QRect(95, 74, 50, 18), isWhite) > 15);
    QVERIFY(countPixels(image, QRect(95, 174, 50, 18), isYellow) > 15);

    if (change == QLatin1String("rename")) {
        QVERIFY(db->renamePoint(mill, QStringLiteral("Millstream Bridge")));
    } else if (change == QLatin1String("clear name")) {
        QVERIFY(db->renamePoint(mill, QString()));
    } else if (change == QLatin1String("select")) {
        db->setPointSelected(mill.get(), true);
    } else if (change == QLatin1String("deselect")) {
        db->setPointSelected(ford.get(), false);
    } else if (change == QLatin1String("move")) {
        QVERIFY(db->movePoint(mill, 250, 150));
    } else if (change == QLatin1String("drag")) {
        // As a drag moves a point before it is saved.
        mill->setPosition(QVector3D(250, 150, 0));
        scene.map->pointMovedInMemory(mill.get());
        scene.view->pointUpdated(*mill);
    } else if (change == QLatin1String("remove")) {
        db->removePoint(mill);
    } else if (change == QLatin1String("add")) {
        db->addPoint(250, 150, 0, QStringLiteral("Quay"));
    }
    image = scene.grab();
    if (!white.isEmpty()) {
        QVERIFY(countPixels(image, white, isWhite) > 15);
        QCOMPARE(countPixels(image, white, isYellow), 0);
    }
    if (!yellow.isEmpty()) {
        QVERIFY(countPixels(image, yellow, isYellow) > 15);
        QCOMPARE(countPixels(image, yellow, isWhite), 0);
    }
    if (!blank.isEmpty()) {
        QCOMPARE(countPixels(image, blank, isWhite), 0);
        QCOMPARE(countPixels(image, blank, isYellow), 0);
    }
}

// The first frame of a database waits only for the grids it draws from; the
// grid that picking needs is filled once that frame is on screen, so that the
// first click does not wait for it.
void tst_WorldWidget::gridsFilledAfterTheFirstFrame()
{
    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    db->addPoint(100, 100, 0, QStringLiteral("Mill"));
    scene.map->setDatabasePath(db->path());
    QVERIFY(!scene.map->pointGridsFilled());
    scene.grab();
    QTRY_VERIFY(scene.map->pointGridsFilled());
    QCOMPARE(scene.map->pointGrid().size(), std::size_t(1));
}

// However fast changes come, the view paints for them at most once per frame
// interval on the world map's clock.
void tst_WorldWidget::framesPacedByTheClock()
{
    Scene scene;
    qint64 now = 1000000;
    scene.map->setClock([&now] { return now; });
    QVERIFY(scene.show());
    scene.openDatabase()->addPoint(100, 100, 0, QString());
    now += WorldWidget::FrameIntervalMs;
    reportCharacter(scene.map.get(), 7, QStringLiteral("Hero"), 100, 100);
    QTRY_VERIFY(scene.view->frameCount() > 0);
    QCoreApplication::processEvents();
    const int painted = scene.view->frameCount();

    // A burst of reports within one interval (as one read decodes them):
    // one frame, once the interval is up. The frame timer runs on real time,
    // so the test looks at what waits rather than at when it comes.
    for (int step = 1; step <= 20; ++step) {
        reportCharacter(scene.map.get(), 7, QStringLiteral("Hero"), 100 + step, 100);
        QCOMPARE(scene.view->frameWait(), WorldWidget::FrameIntervalMs);
    }
    QCOMPARE(scene.view->frameCount(), painted);
    QTRY_COMPARE(scene.view->frameCount(), painted + 1);
    QCOMPARE(scene.view->frameWait(), 0);

    // An interval later a change is painted without waiting.
    now += WorldWidget::FrameIntervalMs;
    reportCharacter(scene.map.get(), 7, QStringLiteral("Hero"), 150, 100);
    QCOMPARE(scene.view->frameWait(), 0);
    QTRY_COMPARE(scene.view->frameCount(), painted + 2);

    // A frame that takes 40 ms until its window is composed spaces the
    // next ones 80 ms apart.
    const QMetaObject::Connection slow =
        connect(scene.view.get(), &QOpenGLWidget::aboutToCompose, [&now] { now += 40; });
    now += WorldWidget::FrameIntervalMs;
    reportCharacter(scene.map.get(), 7, QStringLiteral("Hero"), 160, 100);
    QCoreApplication::processEvents();
    QTRY_COMPARE(scene.view->frameCount(), painted + 3);
    QTRY_COMPARE(scene.view->frameInterval(), qint64(80));
    disconnect(slow);
    // The frame began 40 ms ago on the clock: the next waits 40 ms more.
    reportCharacter(scene.map.get(), 7, QStringLiteral("Hero"), 170, 100);
    QCOMPARE(scene.view->frameWait(), 40);
    QTRY_COMPARE(scene.view->frameCount(), painted + 4);
}

void tst_WorldWidget::labelsChosenOncePerView()
{
    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    db->addPoint(100, 100, 0, QStringLiteral("Mill"));
    scene.grab();
    const int chosen = scene.view->labelLayer().choiceCount();

    // Frames of the same view, a character moving among them, keep the
    // labels.
    scene.grab();
    reportCharacter(scene.map.get(), 7, QStringLiteral("Hero"), 200, 150);
    const QImage image = scene.grab();
    QCOMPARE(scene.view->labelLayer().choiceCount(), chosen);
    QVERIFY(countPixels(image, QRect(95, 74, 50, 18), isWhite) > 15);

    // Another view chooses again.
    scene.view->moveWorld(scene.map->viewport().topLeft() + QPoint(10, 0));
    scene.grab();
    QCOMPARE(scene.view->labelLayer().choiceCount(), chosen + 1);
}

void tst_WorldWidget::labelsBeyondTheAtlas()
{
    // Selected labels are drawn whatever they overlap: eighty long names on
    // one spot hold more texels than the atlas of a small view, and the
    // texts that do not fit are still drawn, by the painter. The point added
    // last comes last among the selected labels.
    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    db->beginTransaction();
    for (int i = 0; i < 80; ++i) {
        const QString name = QStringLiteral("Stacked label number %1 with a long tail").arg(i);
        db->setPointSelected(db->addPoint(100, 250, 0, name).get(), true);
    }
    db->setPointSelected(db->addPoint(100, 100, 0, QStringLiteral("Last")).get(), true);
    QVERIFY(db->commitTransaction());
    const QImage image = scene.grab();
    QVERIFY(scene.view->labelLayer().needsPainter());
    QVERIFY(countPixels(image, QRect(95, 74, 50, 18), isYellow) > 15);
    QCOMPARE(countPixels(image, QRect(95, 74, 50, 18), isWhite), 0);
    QVERIFY(countPixels(image, QRect(95, 224, 300, 18), isYellow) > 100);
}

void tst_WorldWidget::characterLabels()
{
    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    db->addPoint(-5000, -5000, 0, QString());
    // The map's clock, set by the test: ages do not depend on the real time.
    qint64 now = 1000000;
    scene.map->setClock([&now] { return now; });
    reportCharacter(scene.map.get(), 7, QStringLiteral("Hero"), 200, 150);

    // To the right of the marker, in the character's colour.
    const QRect labelArea(200 + 8, 150 - 26, 120, 26);
    const QColor own = CharacterColor::of(7);
    const auto inColour = [](const QColor& colour) {
        return [colour](const QColor& c) { return isNear(c, colour, 30); };
    };
    QImage image = scene.grab();
    const int named = countPixels(image, labelArea, inColour(own));
    QVERIFY(named > 15);
    QCOMPARE(countPixels(image, labelArea, isWhite), 0);

    // Silent for ten seconds: still there, grey, and the label grows by the
    // time since the last report.
    now += WorldMap::StaleAfterMs;
    scene.map->checkCharacterAges();
    image = scene.grab();
    QCOMPARE(countPixels(image, labelArea, inColour(own)), 0);
    QVERIFY(countPixels(image, labelArea, inColour(CharacterColor::greyed(own))) > named);
    const QColor inner = image.pixelColor(scene.screenOf(200, 150));
    QVERIFY2(isNear(inner, InnerDisc, 4), describe(inner));
}

void tst_WorldWidget::selectionRect_data()
{
    QTest::addColumn<QRect>("rect");

    QTest::newRow("dragged down and right") << QRect(QPoint(60, 50), QPoint(250, 220));
    QTest::newRow("dragged up and left") << QRect(250, 220, -190, -170);
}

void tst_WorldWidget::selectionRect()
{
    QFETCH(QRect, rect);

    Scene scene;
    QVERIFY(scene.show());
    const QString expectedLog = QStringLiteral("selection rect QRect(%1,%2 %3x%4)")
                                    .arg(rect.x())
                                    .arg(rect.y())
                                    .arg(rect.width())
                                    .arg(rect.height());
    QTest::ignoreMessage(QtDebugMsg, expectedLog.toUtf8().constData());
    scene.view->changeSelectionRect(rect);

    const QRect n = rect.normalized();
    const QImage image = scene.grab();
    const int midX = (n.left() + n.right()) / 2;
    const int midY = (n.top() + n.bottom()) / 2;
    for (const QPoint& edge : {QPoint(midX, n.top()), QPoint(midX, n.bottom()),
                               QPoint(n.left(), midY), QPoint(n.right(), midY)}) {
        const QPoint at = scene.screenOf(edge.x(), edge.y());
        QVERIFY2(countPixels(image, QRect(at - QPoint(1, 1), QSize(3, 3)), isRedLine) > 0,
                 QByteArray::number(edge.x()) + ',' + QByteArray::number(edge.y()));
    }
    QCOMPARE(countPixels(image, QRect(QPoint(midX - 20, midY - 20), QSize(40, 40)), isRedLine), 0);

    scene.view->clearSelectionRect();
    scene.view->update();
    QCOMPARE(countPixels(scene.grab(), QRect(QPoint(0, 0), ViewSize), isRedLine), 0);
}

void tst_WorldWidget::recordingMark()
{
    Scene scene;
    QVERIFY(scene.show());
    const auto frameAndMark = [&](const QImage& image) {
        return QVector<bool>{isRed(image.pixelColor(29, 29)),
                             isRed(image.pixelColor(1, ViewSize.height() / 2)),
                             isRed(image.pixelColor(ViewSize.width() - 2, ViewSize.height() / 2)),
                             isRed(image.pixelColor(ViewSize.width() / 2, 1)),
                             isRed(image.pixelColor(ViewSize.width() / 2, ViewSize.height() - 2)),
                             countPixels(image, QRect(60, 15, 100, 26), isRed) > 40};
    };
    QCOMPARE(frameAndMark(scene.grab()), QVector<bool>(6, false));

    scene.map->setAddPointOnFollowedObject(true);
    QCOMPARE(frameAndMark(scene.grab()), QVector<bool>(6, true));
}

void tst_WorldWidget::wheelZoom_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<double>("expected");

    // Vertical wheel steps without modifiers unless a row says otherwise.
    const auto rows = {
        std::make_tuple("zoom in stops at 0.6", 0.6, 120, QPoint(100, 100), 0.6),
        std::make_tuple("zoom in from 0.61", 0.61, 120, QPoint(100, 100), 0.61 / 1.3),
        std::make_tuple("zoom in from 1", 1.0, 10, QPoint(399, 0), 1.0 / 1.3),
        std::make_tuple("zoom out from 1", 1.0, -10, QPoint(137, 251), 1.3),
        std::make_tuple("no delta is ignored", 1.0, 0, QPoint(50, 60), 1.0),
        std::make_tuple("zoom out from 299", 299.0, -120, QPoint(200, 150), 388.7),
        std::make_tuple("zoom out stops at 300", 300.0, -120, QPoint(200, 150), 300.0),
        std::make_tuple("zoom out stops at 388.7", 388.7, -120, QPoint(3, 5), 388.7),
        std::make_tuple("zoom in from 388.7", 388.7, 120, QPoint(3, 5), 299.0),
    };
    for (const auto& [name, multiplier, delta, cursor, expected] : rows) {
        QTest::newRow(name) << multiplier << QPoint(0, delta) << Qt::KeyboardModifiers() << cursor
                            << expected;
    }
    // The toolkit reports the wheel turned with Alt held as horizontal.
    QTest::newRow("horizontal wheel is ignored")
        << 1.0 << QPoint(120, 0) << Qt::KeyboardModifiers() << QPoint(50, 60) << 1.0;
    QTest::newRow("alt, wheel away zooms in")
        << 1.0 << QPoint(120, 0) << Qt::KeyboardModifiers(Qt::AltModifier) << QPoint(50, 60)
        << 1.0 / 1.3;
    QTest::newRow("alt, wheel toward zooms out")
        << 1.0 << QPoint(-120, 0) << Qt::KeyboardModifiers(Qt::AltModifier) << QPoint(50, 60)
        << 1.3;
    QTest::newRow("alt without any delta is ignored")
        << 1.0 << QPoint(0, 0) << Qt::KeyboardModifiers(Qt::AltModifier) << QPoint(50, 60) << 1.0;
}

void tst_WorldWidget::wheelZoom()
{
    QFETCH(double, multiplier);
    QFETCH(QPoint, delta);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QPoint, cursor);
    QFETCH(double, expected);

    Scene scene(multiplier);
    QVERIFY(scene.show());
    scene.view->moveWorld(QPoint(-12345, 6789));
    const QRect before = scene.map->viewport();
    const QPoint worldBefore(before.left() + qRound(cursor.x() * multiplier),
                             before.top() + qRound(cursor.y() * multiplier));

    QWheelEvent event(QPointF(cursor), QPointF(scene.view->mapToGlobal(cursor)), QPoint(), delta,
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scene.view.get(), &event);

    const double s = scene.map->mapMultiplier();
    QVERIFY2(qAbs(s - expected) < 1e-9, QByteArray::number(s, 'g', 12));
    const QRect after = scene.map->viewport();
    if (s == multiplier) {
        QCOMPARE(after, before);
        return;
    }
    QCOMPARE(QPoint(after.left() + qRound(cursor.x() * s), after.top() + qRound(cursor.y() * s)),
             worldBefore);
    QCOMPARE(after.width(), int(s * ViewSize.width()));
    QCOMPARE(after.height(), int(s * ViewSize.height()));
    // The multiplier is stored together with the viewport it belongs to.
    const QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
    QCOMPARE(settings.value(QStringLiteral("Settings/mapMultiplier")).toDouble(), s);
    QCOMPARE(settings.value(QStringLiteral("Settings/viewportWorldLocation")).toRect(), after);
}

void tst_WorldWidget::drawingMatchesTheMouseAtTheEdges_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("topLeft");

    QTest::newRow("0.6") << 0.6 << QPoint(0, 0);
    QTest::newRow("1") << 1.0 << QPoint(-1000, 2000);
    QTest::newRow("2.5") << 2.5 << QPoint(12345, -6789);
    QTest::newRow("7.3") << 7.3 << QPoint(500000, 500000);
}

void tst_WorldWidget::drawingMatchesTheMouseAtTheEdges()
{
    QFETCH(double, multiplier);
    QFETCH(QPoint, topLeft);

    Scene scene(multiplier);
    QVERIFY(scene.show());
    scene.view->moveWorld(topLeft);
    GpsDatabase* db = scene.openDatabase();
    // A marker near each of the four edges, placed where the mouse mapping
    // puts the pixel under it.
    const Viewport view = scene.map->view();
    const QVector<QPoint> pixels = {QPoint(10, 150), QPoint(389, 150), QPoint(200, 10),
                                    QPoint(200, 289), QPoint(389, 289)};
    QVector<QPoint> worlds;
    for (const QPoint& pixel : pixels) {
        worlds << view.screenToWorld(pixel);
        db->addPoint(worlds.last().x(), worlds.last().y(), 0, QString());
    }
    scene.map->updateElements();
    const QImage image = scene.grab();
    const QColor background = image.pixelColor(0, 0);

    for (int i = 0; i < pixels.size(); ++i) {
        // The marker's centre as the weighted mean of the pixels it changed.
        double weight = 0, sumX = 0, sumY = 0;
        const QRect box(pixels[i] - QPoint(10, 10), QSize(21, 21));
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const double w = std::abs(c.red() - background.red())
                                 + std::abs(c.green() - background.green())
                                 + std::abs(c.blue() - background.blue());
                weight += w;
                sumX += w * (x + 0.5);
                sumY += w * (y + 0.5);
            }
        }
        QVERIFY(weight > 0);
        // The mouse finds the point at this continuous screen position (the
        // pick measures from it); the drawing has its centre there too.
        const QPointF expected = view.worldToScreenF(worlds[i]) + QPointF(0.5, 0.5);
        const QPointF drawn(sumX / weight, sumY / weight);
        QVERIFY2(std::abs(drawn.x() - expected.x()) <= 0.5
                     && std::abs(drawn.y() - expected.y()) <= 0.5,
                 qPrintable(QStringLiteral("drawn at %1,%2, expected %3,%4")
                                .arg(drawn.x())
                                .arg(drawn.y())
                                .arg(expected.x())
                                .arg(expected.y())));
    }
}

void tst_WorldWidget::markersHaveNoDarkFringe()
{
    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    db->setPointSelected(db->addPoint(200, 150, 0, QString()).get(), true);
    scene.map->updateElements();
    const QImage image = scene.grab();
    const QColor background = image.pixelColor(0, 0);
    const QPoint centre = scene.screenOf(200, 150);

    // Between the ring and the background every pixel lies between their
    // colours; a colour premultiplied twice would darken the edge.
    int edgePixels = 0;
    for (int dy = -10; dy <= 10; ++dy) {
        for (int dx = -10; dx <= 10; ++dx) {
            const double r = std::hypot(dx, dy);
            if (r < 6.5 || r > 10) {
                continue;
            }
            const QColor c = image.pixelColor(centre + QPoint(dx, dy));
            QVERIFY2(c.red() >= background.red() - 3, describe(c));
            QVERIFY2(c.green() >= std::min(background.green(), SelectedRing.green()) - 3,
                     describe(c));
            QVERIFY2(c.blue() >= background.blue() - 3, describe(c));
            if (c != background) {
                ++edgePixels;
            }
        }
    }
    QVERIFY(edgePixels > 0);
}

void tst_WorldWidget::tilesMinifiedThroughMipmaps()
{
    // A checkerboard of single pixels drawn at less than half its size: from
    // the mipmaps it is an even grey, sampled from the full picture it
    // shimmers between black and white.
    Scene scene(300.0);
    QVERIFY(scene.show());
    scene.view->moveWorld(QPoint(-3000, -3000));
    QImage picture(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    // The reader goes by the content, so a lossless picture keeps the pattern.
    QVERIFY(picture.save(scene.dir.filePath(QStringLiteral("20_18.jpg")), "PNG"));
    scene.map->setMapPath(scene.dir.path());
    QTRY_VERIFY(scene.map->findTile(20, 18) && scene.map->findTile(20, 18)->bound);

    const QImage image = scene.grab();
    const QRect tileOnScreen(scene.screenOf(2000, 2000), scene.screenOf(30000, 30000));
    double sum = 0, squares = 0;
    int count = 0;
    for (int y = tileOnScreen.top(); y <= tileOnScreen.bottom(); ++y) {
        for (int x = tileOnScreen.left(); x <= tileOnScreen.right(); ++x) {
            const int red = image.pixelColor(x, y).red();
            sum += red;
            squares += double(red) * red;
            ++count;
        }
    }
    QVERIFY(count > 1000);
    const double mean = sum / count;
    const double deviation = std::sqrt(squares / count - mean * mean);
    QVERIFY2(std::abs(mean - 128) < 30, QByteArray::number(mean));
    QVERIFY2(deviation < 12, QByteArray::number(deviation));
}

void tst_WorldWidget::openGlAvailable()
{
    // Here Mesa gives OpenGL 4.5: nothing is missing.
    QCOMPARE(WorldWidget::openGlProblem(), QString());
}

void tst_WorldWidget::messageLogged_data()
{
    QTest::addColumn<int>("severity");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");

    QTest::newRow("high error") << int(QOpenGLDebugMessage::HighSeverity)
                                << int(QOpenGLDebugMessage::ErrorType)
                                << QStringLiteral("!! (ApplicationSource : ErrorType)\nlost\n");
    QTest::newRow("notification marker")
        << int(QOpenGLDebugMessage::NotificationSeverity) << int(QOpenGLDebugMessage::MarkerType)
        << QStringLiteral("-- (ApplicationSource : MarkerType)\nlost\n");
    QTest::newRow("low performance")
        << int(QOpenGLDebugMessage::LowSeverity) << int(QOpenGLDebugMessage::PerformanceType)
        << QStringLiteral("~~ (ApplicationSource : PerformanceType)\nlost\n");
    QTest::newRow("medium, any type")
        << int(QOpenGLDebugMessage::MediumSeverity) << int(QOpenGLDebugMessage::AnyType)
        << QStringLiteral("!~ (ApplicationSource : )\nlost\n");
}

void tst_WorldWidget::messageLogged()
{
    QFETCH(int, severity);
    QFETCH(int, type);
    QFETCH(QString, expected);

    WorldMap map;
    WorldWidget view(&map, nullptr);
    QTest::ignoreMessage(QtDebugMsg, expected.toUtf8().constData());
    view.messageLogged(QOpenGLDebugMessage::createApplicationMessage(
        QStringLiteral("lost"), 1, QOpenGLDebugMessage::Severity(severity),
        QOpenGLDebugMessage::Type(type)));
}

void tst_WorldWidget::partialUpdatesDrawLikeRebuild_data()
{
    QTest::addColumn<QString>("edits");

    QTest::newRow("adds") << QStringLiteral("add");
    QTest::newRow("moves") << QStringLiteral("move");
    QTest::newRow("deletes") << QStringLiteral("delete");
    QTest::newRow("adds, moves and deletes") << QStringLiteral("add move delete add");
    QTest::newRow("compaction") << QStringLiteral("add delete churn move");
    QTest::newRow("drag in memory") << QStringLiteral("drag");
    QTest::newRow("selection") << QStringLiteral("select move select");
    QTest::newRow("rubber bands, selected points deleted")
        << QStringLiteral("band delete band band");
    QTest::newRow("another program's edits read in") << QStringLiteral("outside");
    QTest::newRow("a link turned two-way by redo") << QStringLiteral("turn");
    QTest::newRow("and one-way again by undo") << QStringLiteral("turn undo");
}

void tst_WorldWidget::partialUpdatesDrawLikeRebuild()
{
    QFETCH(QString, edits);

    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    // A lattice of points 40 pixels apart, each pair along a row joined by
    // one link, every second one one-way: no two markers overlap and no two
    // lines touch, so the picture does not depend on the drawing order.
    const auto latticePoint = [](int column, int row) {
        return QPoint(20 + 40 * column, 20 + 40 * row);
    };
    std::map<std::pair<int, int>, std::shared_ptr<GpsPoint>> lattice;
    const auto addPair = [&](int column, int row, bool oneWay) {
        const QPoint a = latticePoint(column, row);
        const QPoint b = latticePoint(column + 1, row);
        const auto start = db->addPoint(a.x(), a.y(), 0, QString());
        const auto end = db->addPoint(b.x(), b.y(), 0, QString());
        db->addLink(start.get(), end.get(), oneWay);
        lattice[{column, row}] = start;
        lattice[{column + 1, row}] = end;
        return std::make_pair(start, end);
    };
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 8; column += 2)
            addPair(column, row, (row + column / 2) % 2 == 0);
    }
    scene.grab();
    const int uploads = scene.view->graphLayer().pointBatch().uploadCount();

    // Each edit goes through the database, whose change notification tells
    // the view exactly which objects it touched.
    const auto removePoint = [&](const std::shared_ptr<GpsPoint>& point) {
        db->removePoint(point);
    };
    bool compacted = false;
    int addRow = 4;
    int bandColumn = 0;
    for (const QString& edit : edits.split(QLatin1Char(' '))) {
        if (edit == QStringLiteral("add")) {
            // A new pair in a free row, and a point without links.
            addPair(2, addRow, true);
            const QPoint single = latticePoint(8, addRow);
            ++addRow;
            QVERIFY(db->addPoint(single.x(), single.y(), 0, QString()));
        } else if (edit == QStringLiteral("move")) {
            // A pair moves down to row 6, its link with it.
            for (int column : {4, 5}) {
                const std::shared_ptr<GpsPoint> point = lattice.at({column, 1});
                const QPoint to = latticePoint(column, 6);
                QVERIFY(!lattice.count({column, 6}));
                QVERIFY(db->movePoint(point, to.x(), to.y()));
            }
        } else if (edit == QStringLiteral("select")) {
            // The selection moves on: the points that leave it are drawn by
            // the graph again, those that join it by the selection layer.
            db->beginTransaction();
            for (const auto& entry : lattice)
                db->setPointSelected(entry.second.get(),
                                     !entry.second->isSelected() && entry.first.first % 3 == 0);
            QVERIFY(db->commitTransaction());
        } else if (edit == QStringLiteral("band")) {
            // A rubber band over four columns, each one two columns further
            // right, drawn before the next: half of its points stay selected.
            scene.map->selectPointsInRect(QRect(latticePoint(bandColumn, 0) - QPoint(5, 5),
                                                latticePoint(bandColumn + 3, 7) + QPoint(5, 5)));
            bandColumn += 2;
            QVERIFY(db->selectedCount() > 0);
            scene.grab();
        } else if (edit == QStringLiteral("drag")) {
            // A drag moves a point in memory only and tells the view itself.
            const std::shared_ptr<GpsPoint> point = lattice.at({2, 2});
            const QPoint to = latticePoint(2, 5);
            point->setPosition(QVector3D(to.x(), to.y(), 0));
            scene.view->pointUpdated(*point);
        } else if (edit == QStringLiteral("delete")) {
            removePoint(lattice.at({0, 0}));
            removePoint(lattice.at({1, 0}));
            removePoint(lattice.at({6, 3}));
            lattice.erase({0, 0});
            lattice.erase({1, 0});
            lattice.erase({6, 3});
        } else if (edit == QStringLiteral("outside")) {
            // Another program deletes a pair, moves one down to row 6, adds
            // one in row 4 and turns a one-way link round; the view follows
            // the reload's exact change notification.
            const auto id = [&](int column, int row) {
                return QString::number(lattice.at({column, row})->id());
            };
            const QPoint c = latticePoint(2, 4);
            const QPoint d = latticePoint(3, 4);
            QString error;
            QVERIFY2(
                RouteFixture::write(
                    scene.dir.filePath(QStringLiteral("route.db3")),
                    {QStringLiteral("DELETE FROM link WHERE start_point_id IN (%1, %2)")
                         .arg(id(0, 0), id(1, 0)),
                     QStringLiteral("DELETE FROM point WHERE id IN (%1, %2)")
                         .arg(id(0, 0), id(1, 0)),
                     QStringLiteral("UPDATE point SET y = %1 WHERE id IN (%2, %3)")
                         .arg(latticePoint(0, 6).y())
                         .arg(id(4, 1), id(5, 1)),
                     QStringLiteral("INSERT INTO point (id, x, y, z) VALUES (1000, %1, %2, 0), "
                                    "(1001, %3, %4, 0)")
                         .arg(c.x())
                         .arg(c.y())
                         .arg(d.x())
                         .arg(d.y()),
                     QStringLiteral("INSERT INTO link (start_point_id, end_point_id, one_way) "
                                    "VALUES (1000, 1001, 1)"),
                     QStringLiteral("UPDATE link SET start_point_id = end_point_id, end_point_id "
                                    "= start_point_id WHERE start_point_id = %1")
                         .arg(id(2, 0))},
                    &error),
                qPrintable(error));
            QVERIFY(db->checkForOutsideChanges());
            lattice.erase({0, 0});
            lattice.erase({1, 0});
        } else if (edit == QStringLiteral("turn")) {
            // A one-way row of its own from b to a comes back by redo while
            // another program's one-way row from a to b joins the pair: the
            // link turns two-way.
            const std::shared_ptr<GpsPoint> a = lattice.at({6, 2});
            const std::shared_ptr<GpsPoint> b = lattice.at({7, 2});
            const LinkId id = a->findLinkTo(b.get())->id();
            db->removeLinkBetween(a.get(), b.get());
            db->addLink(b.get(), a.get(), true);
            scene.map->history()->undo();
            QString error;
            QVERIFY2(RouteFixture::write(
                         scene.dir.filePath(QStringLiteral("route.db3")),
                         {QStringLiteral("INSERT INTO link (id, start_point_id, end_point_id, "
                                         "one_way) VALUES (%1, %2, %3, 1)")
                              .arg(id)
                              .arg(a->id())
                              .arg(b->id())},
                         &error),
                     qPrintable(error));
            QVERIFY(db->checkForOutsideChanges());
            scene.grab();
            QVERIFY(a->findLinkTo(b.get())->isOneWay());
            scene.map->history()->redo();
            QVERIFY(!a->findLinkTo(b.get())->isOneWay());
        } else if (edit == QStringLiteral("undo")) {
            // Drawn as it is first, so that the undo has to change it.
            scene.grab();
            scene.map->history()->undo();
        } else if (edit == QStringLiteral("churn")) {
            // Enough points added and removed far off screen, a thousand per
            // edit, that the slots are laid out afresh.
            for (int round = 0; round < 5; ++round) {
                std::vector<std::shared_ptr<GpsPoint>> added;
                db->beginTransaction();
                for (int i = 0; i < 1000; ++i)
                    added.push_back(db->addPoint(-100000 - i, -100000 - round, 0, QString()));
                db->commitTransaction();
                scene.grab();
                db->beginTransaction();
                for (const auto& point : added)
                    removePoint(point);
                db->commitTransaction();
            }
            scene.grab();
            compacted = scene.view->graphLayer().pointBatch().uploadCount() > uploads;
        }
    }
    const QImage partial = scene.grab();
    if (edits.contains(QStringLiteral("churn")))
        QVERIFY(compacted);
    else
        QCOMPARE(scene.view->graphLayer().pointBatch().uploadCount(), uploads);

    scene.view->updateBuffers();
    const QImage rebuilt = scene.grab();
    QCOMPARE(scene.view->graphLayer().pointCount(), int(db->points().size()));
    QCOMPARE(scene.view->graphLayer().linkCount(), int(db->links().size()));
    QCOMPARE(partial, rebuilt);
    // The picture is not empty: a point of the first row is drawn (just
    // below its link).
    const QColor inner = rebuilt.pixelColor(scene.screenOf(100, 23));
    QVERIFY2(isNear(inner, InnerDisc, 4), describe(inner));
}

void tst_WorldWidget::firstFrameDrawnBeforeTheFullLayout_data()
{
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<double>("multiplier");

    QTest::newRow("middle, across the long links") << QPoint(1200, 1200) << 1.0;
    QTest::newRow("the graph's corner") << QPoint(60, 60) << 1.0;
    QTest::newRow("zoomed in") << QPoint(1530, 990) << 0.5;
}

void tst_WorldWidget::firstFrameDrawnBeforeTheFullLayout()
{
    QFETCH(QPoint, centre);
    QFETCH(double, multiplier);

    Scene scene(multiplier);
    QVERIFY(scene.show());
    const QString path = writeLargeLattice(scene.dir.filePath(QStringLiteral("large.db3")));
    QVERIFY2(QFile::exists(path), qPrintable(path));
    // The full layout waits on its thread until released.
    scene.view->setGraphLayoutHeld(true);
    scene.map->setDatabasePath(path);
    QVERIFY(scene.map->database());
    scene.map->centerOn(centre.x(), centre.y());
    const QImage first = scene.grab();
    const GraphLayer& graph = scene.view->graphLayer();
    QVERIFY(graph.isLayoutPending());
    QCOMPARE(graph.pointCount(), 40000);
    // Only what is around the view went into the first frame's batches.
    QVERIFY(graph.pointBatch().vertexCount() < 40000 / 4);

    // Released, the full layout is put in place by a frame the view asks
    // for itself.
    scene.view->setGraphLayoutHeld(false);
    QTRY_VERIFY(!graph.isLayoutPending());
    QVERIFY(graph.pointBatch().vertexCount() >= 40000);
    const QImage full = scene.grab();
    QCOMPARE(first, full);
    scene.view->updateBuffers();
    QCOMPARE(first, scene.grab());
    // The picture is not empty: a point's marker and a label are drawn.
    const QPoint marker =
        scene.screenOf(10 + (centre.x() - 10) / 18 * 18, 10 + (centre.y() - 10) / 18 * 18);
    QVERIFY(countPixels(first, QRect(marker - QPoint(8, 8), QSize(17, 17)),
                        [](const QColor& c) { return isNear(c, InnerDisc, 30); })
            > 0);
    QVERIFY(countPixels(first, first.rect(), isWhite) > 0);
}

void tst_WorldWidget::changeWaitsForTheFullLayout_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("a point and a link added") << QStringLiteral("add");
    QTest::newRow("a point moved") << QStringLiteral("move");
    QTest::newRow("a point deleted") << QStringLiteral("delete");
    QTest::newRow("a point dragged in memory") << QStringLiteral("drag");
    QTest::newRow("points selected") << QStringLiteral("select");
    QTest::newRow("the view moved beyond the first layout") << QStringLiteral("pan");
    QTest::newRow("a crowded view inside the first layout's area") << QStringLiteral("zoom out");
}

void tst_WorldWidget::changeWaitsForTheFullLayout()
{
    QFETCH(QString, change);

    // The same file opened twice: once with the full layout held on its
    // thread when the change arrives, once with the full layout in place
    // before it; both end drawn the same.
    const auto open = [](Scene& scene, bool held) {
        const QString path = writeLargeLattice(scene.dir.filePath(QStringLiteral("large.db3")));
        scene.view->setGraphLayoutHeld(held);
        scene.map->setDatabasePath(path);
        scene.map->centerOn(1200, 1200);
        scene.grab();
        return scene.map->database();
    };
    const auto apply = [&change](Scene& scene, GpsDatabase* db) {
        const auto point = [db](int column, int row) {
            return db->points().at(PointId(row * 200 + column + 1));
        };
        if (change == QStringLiteral("add")) {
            db->beginTransaction();
            const auto added = db->addPoint(1204, 1196, 0, QStringLiteral("added"));
            db->addLink(point(66, 66).get(), added.get(), true);
            db->commitTransaction();
        } else if (change == QStringLiteral("move")) {
            db->movePoint(point(66, 66), 1199, 1198);
        } else if (change == QStringLiteral("delete")) {
            db->removePoint(point(65, 66));
        } else if (change == QStringLiteral("drag")) {
            const std::shared_ptr<GpsPoint> dragged = point(67, 67);
            dragged->setPosition(QVector3D(1215, 1217, 0));
            scene.view->pointUpdated(*dragged);
        } else if (change == QStringLiteral("select")) {
            db->beginTransaction();
            for (int column = 60; column < 70; ++column)
                db->setPointSelected(point(column, 66).get(), true);
            db->commitTransaction();
        } else if (change == QStringLiteral("pan")) {
            scene.map->centerOn(3000, 400);
        } else if (change == QStringLiteral("zoom out")) {
            // Points 12 pixels apart: thinned.
            scene.map->setMapMultiplier(1.5);
            scene.map->centerOn(1200, 1200);
        }
    };

    Scene settled;
    QVERIFY(settled.show());
    GpsDatabase* settledDb = open(settled, false);
    QVERIFY(settledDb);
    QTRY_VERIFY(!settled.view->graphLayer().isLayoutPending());
    apply(settled, settledDb);
    const QImage expected = settled.grab();

    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = open(scene, true);
    QVERIFY(db);
    const GraphLayer& graph = scene.view->graphLayer();
    QVERIFY(graph.isLayoutPending());
    // The view waits for the full layout (which releases it) before it
    // applies the change, or before it draws a view the first layout does
    // not cover.
    apply(scene, db);
    const QImage changed = scene.grab();
    QVERIFY(!graph.isLayoutPending());
    QCOMPARE(graph.pointCount(), int(db->points().size()));
    QCOMPARE(graph.linkCount(), int(db->links().size()));
    QCOMPARE(changed, expected);

    // Drawn exactly as a full rebuild of the changed graph draws it. (The
    // points move by a unit within their cell and keep their slots: a point
    // moved elsewhere takes a spare slot, and where markers overlap the
    // order of the slots shows.)
    scene.view->updateBuffers();
    QCOMPARE(changed, scene.grab());
}

void tst_WorldWidget::characterReportUploadsOnlyCharacters()
{
    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    const auto a = db->addPoint(100, 100, 0, QString());
    const auto b = db->addPoint(200, 100, 0, QString());
    db->addLink(a.get(), b.get(), false);
    db->setPointSelected(b.get(), true);
    scene.map->updateElements();
    reportCharacter(scene.map.get(), 7, QStringLiteral("Hero"), 300, 200);
    scene.grab();

    const auto written = [&] {
        const WorldWidget& view = *scene.view;
        return QVector<int>{view.graphLayer().pointBatch().uploadCount(),
                            view.graphLayer().pointBatch().updateCount(),
                            view.graphLayer().linkBatch().uploadCount(),
                            view.graphLayer().linkBatch().updateCount(),
                            view.selectionLayer().batch().uploadCount(),
                            view.selectionLayer().batch().updateCount()};
    };
    const QVector<int> before = written();
    const int characterUploads = scene.view->characterLayer().batch().uploadCount();
    QSignalSpy graph(scene.map.get(), &WorldMap::graphChanged);
    QSignalSpy selection(scene.map.get(), &WorldMap::selectionChanged);

    for (int step = 1; step <= 3; ++step) {
        reportCharacter(scene.map.get(), 7, QStringLiteral("Hero"), 300 + step * 10, 200);
        const QImage image = scene.grab();
        const QColor inner = image.pixelColor(scene.screenOf(300 + step * 10, 200));
        QVERIFY2(isNear(inner, InnerDisc, 4), describe(inner));
    }
    QCOMPARE(written(), before);
    QCOMPARE(scene.view->characterLayer().batch().uploadCount(), characterUploads + 3);
    // Nothing that rebuilds the tables was announced.
    QCOMPARE(graph.count(), 0);
    QCOMPARE(selection.count(), 0);
}

void tst_WorldWidget::rubberBandUploadsOnlyItself()
{
    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    db->addPoint(100, 100, 0, QString());
    scene.map->updateElements();
    scene.grab();
    const int graphWrites = scene.view->graphLayer().pointBatch().uploadCount()
                            + scene.view->graphLayer().pointBatch().updateCount();
    for (int step = 0; step < 5; ++step) {
        scene.view->changeSelectionRect(QRect(QPoint(20, 20), QPoint(60 + step * 20, 80)));
        scene.grab();
    }
    QCOMPARE(scene.view->graphLayer().pointBatch().uploadCount()
                 + scene.view->graphLayer().pointBatch().updateCount(),
             graphWrites);
    // One upload for the first band, one eight-vertex write per move after.
    QCOMPARE(scene.view->rubberBandLayer().batch().uploadCount(), 1);
    QCOMPARE(scene.view->rubberBandLayer().batch().updateCount(), 4);
}

void tst_WorldWidget::crowdedViewDrawsDots()
{
    // 2,000 points on a 400 x 300 view: far closer than a marker's size.
    Scene scene(4.0);
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    db->beginTransaction();
    for (int i = 0; i < 2000; ++i)
        db->addPoint(8 + 32 * (i % 50), 8 + 32 * (i / 50), 0, QString());
    // A lone point far to the right, where the view will look later.
    db->addPoint(100000, 100000, 0, QString());
    db->commitTransaction();
    scene.map->updateElements();

    // Marker discs are 16 pixels wide; dots are a few pixels, so the space
    // between two points 8 pixels apart shows the background.
    const QImage crowded = scene.grab();
    const QColor between = crowded.pixelColor(scene.screenOf(24, 8));
    const QColor background = QColor(90, 90, 90);
    QVERIFY2(isNear(between, background, 40), describe(between));
    QVERIFY(!isNear(crowded.pixelColor(scene.screenOf(8, 8)), background, 20));

    // Around the lone point the view is not crowded: a full marker.
    scene.map->centerOn(100000, 100000);
    const QImage sparse = scene.grab();
    const QPoint centre = scene.screenOf(100000, 100000);
    const QColor ring = sparse.pixelColor(centre + QPoint(6, 0));
    QVERIFY2(isNear(ring, UnselectedRing, 4), describe(ring));
}

namespace {

// A highlighted path as a later feature would add it: one class with a
// batch of its own, drawn in the line pass.
class PathOverlay : public MapLayer
{
public:
    PathOverlay(const QPoint& from, const QPoint& to, int* syncs)
        : m_from(from)
        , m_to(to)
        , m_syncs(syncs)
    {}

    void sync() override
    {
        ++*m_syncs;
        if (m_batch.isCreated())
            return;
        const float vertices[] = {float(m_from.x()), float(m_from.y()), 0, 0, 1, 1,
                                  float(m_to.x()),   float(m_to.y()),   0, 0, 1, 1};
        m_batch.upload(vertices, 2);
    }
    void draw(const MapFrame& frame, Pass pass) override
    {
        if (pass != Pass::Lines)
            return;
        frame.lineProgram->bind();
        frame.lineProgram->setUniformValue("matrix", frame.projection);
        m_batch.draw(*frame.gl, GL_LINES);
        frame.lineProgram->release();
    }
    void releaseGL() override { m_batch.release(); }

private:
    QPoint m_from;
    QPoint m_to;
    int* m_syncs;
    GlBatch m_batch{6, QOpenGLBuffer::StaticDraw};
};

bool isCyan(const QColor& c)
{
    return c.blue() > 150 && c.green() > 150 && c.red() < 120;
}

// A shown scene with the path probe's layer over a line of points linked
// both ways, names off; probe() draws the path between two of the points.
struct PathScene
{
    explicit PathScene(const std::vector<QPoint>& at)
    {
        GpsDatabase* db = scene.openDatabase();
        for (const QPoint& p : at)
            points.push_back(db->addPoint(p.x(), p.y(), 0, QString()));
        for (size_t i = 0; i + 1 < points.size(); ++i)
            db->addLink(points[i].get(), points[i + 1].get(), false);
        analyzer.setDatabase(db);
        auto pathLayer = std::make_unique<PathProbeLayer>(&analyzer);
        PathProbeLayer* layer = pathLayer.get();
        QObject::connect(&analyzer, &RouteAnalyzer::probeChanged, [layer] { layer->invalidate(); });
        scene.view->addOverlay(std::move(pathLayer));
        scene.view->setShowNames(false);
    }

    bool probe(size_t from, size_t to)
    {
        analyzer.setProbe(points[from]->id(), points[to]->id());
        const bool done = QTest::qWaitFor([&] { return !analyzer.isBusy(); }, 10000);
        return done && analyzer.probe().status == RouteProbeResult::Found;
    }

    Scene scene;
    RouteAnalyzer analyzer;
    std::vector<std::shared_ptr<GpsPoint>> points;
};

bool isPathLight(const QColor& c)
{
    return isNear(c, PathProbeLayer::pathColor(), 40);
}

} // namespace

void tst_WorldWidget::overlayDrawnBetweenCharactersAndBand()
{
    Scene scene;
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    db->addPoint(-5000, -5000, 0, QString());
    scene.map->updateElements();
    // A character marker on the path: the path is drawn over it.
    reportCharacter(scene.map.get(), 7, QString(), 200, 100);
    int syncs = 0;
    scene.view->addOverlay(
        std::make_unique<PathOverlay>(QPoint(50, 100), QPoint(350, 100), &syncs));
    // The rubber band crosses the path and is drawn over it.
    scene.view->changeSelectionRect(QRect(QPoint(300, 50), QPoint(300, 200)));

    const QImage image = scene.grab();
    QVERIFY(syncs > 0);
    QVERIFY(countPixels(image, QRect(scene.screenOf(100, 99), QSize(3, 3)), isCyan) > 0);
    QVERIFY(countPixels(image, QRect(scene.screenOf(199, 99), QSize(3, 3)), isCyan) > 0);
    QVERIFY(countPixels(image, QRect(scene.screenOf(299, 99), QSize(3, 3)), isRedLine) > 0);
}

// The one-way arrowheads, the checks' rings while the checks run and the
// path probe's band and reachable points, as pixels of the real view.
void tst_WorldWidget::routeOverlays()
{
    Scene scene;
    GpsDatabase* db = scene.openDatabase();
    QVERIFY(db);
    const auto p1 = db->addPoint(50, 50, 0, QString());
    const auto p2 = db->addPoint(350, 50, 0, QString());
    const auto p3 = db->addPoint(350, 250, 0, QString());
    const auto p4 = db->addPoint(100, 200, 0, QString());
    RouteAnalyzer analyzer;
    analyzer.setDatabase(db);
    OneWayArrowLayer* arrowLayer = scene.addArrows();
    scene.view->addOverlay(std::make_unique<RouteChecksLayer>(&analyzer));
    auto pathLayer = std::make_unique<PathProbeLayer>(&analyzer);
    PathProbeLayer* path = pathLayer.get();
    connect(&analyzer, &RouteAnalyzer::probeChanged, scene.view.get(), [&] {
        path->invalidate();
        scene.view->update();
    });
    scene.view->addOverlay(std::move(pathLayer));
    scene.view->setShowNames(false);
    QVERIFY(scene.show());
    // Links added after the first frame reach the arrowheads by their ids.
    QImage image = scene.grab();
    db->addLink(p1.get(), p2.get(), true);
    db->addLink(p2.get(), p3.get(), true);
    const auto settle = [&] {
        const bool done = QTest::qWaitFor([&] { return !analyzer.isBusy(); }, 10000);
        scene.view->update();
        return done;
    };
    const QColor band = PathProbeLayer::pathColor();
    const auto isBand = [&](const QColor& c) { return isNear(c, band, 40); };

    image = scene.grab();
    QCOMPARE(arrowLayer->linkCount(), size_t(2));
    QVERIFY(hasColorNear(image, scene.screenOf(200, 50), OneWayArrowLayer::color(), 40, 2));
    QVERIFY(hasColorNear(image, scene.screenOf(350, 150), OneWayArrowLayer::color(), 40, 2));
    QCOMPARE(countPixels(image, image.rect(), isBand), 0);

    // Found: a thick light band with a dark rim along both links.
    analyzer.setProbe(p1->id(), p3->id());
    QVERIFY(settle());
    image = scene.grab();
    QVERIFY(isBand(image.pixelColor(scene.screenOf(120, 50))));
    QVERIFY(isBand(image.pixelColor(scene.screenOf(350, 200))));
    QVERIFY(isNear(image.pixelColor(scene.screenOf(120, 54)), PathProbeLayer::rimColor(), 60));
    QVERIFY(countPixels(image, QRect(scene.screenOf(100, 45), QSize(60, 11)), isBand) >= 200);
    QVERIFY(!isBand(image.pixelColor(scene.screenOf(200, 150))));

    // No path back: every point that can be reached from the start shows a
    // light dot in a dark rim over its marker (whose inner disc would show
    // where the rim lies), and no other point; a new probe moves the dots.
    const auto hasDot = [&](const QImage& frame, const GpsPoint& point) {
        const QPoint centre = scene.screenOf(point.position().x(), point.position().y());
        for (const QPoint& side : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            if (!isBand(frame.pixelColor(centre + side * 2))
                || !isNear(frame.pixelColor(centre + side * 5), PathProbeLayer::rimColor(), 40)) {
                return false;
            }
        }
        return true;
    };
    const auto bandNear = [&](const QImage& frame, const GpsPoint& point) {
        const QPoint centre = scene.screenOf(point.position().x(), point.position().y());
        return countPixels(frame, QRect(centre - QPoint(10, 10), QSize(21, 21)), isBand);
    };
    analyzer.setProbe(p3->id(), p1->id());
    QVERIFY(settle());
    image = scene.grab();
    QVERIFY(hasDot(image, *p3));
    QCOMPARE(bandNear(image, *p1) + bandNear(image, *p2) + bandNear(image, *p4), 0);
    QVERIFY(!isBand(image.pixelColor(scene.screenOf(120, 50))));
    analyzer.setProbe(p2->id(), p1->id());
    QVERIFY(settle());
    image = scene.grab();
    QVERIFY(hasDot(image, *p2));
    QVERIFY(hasDot(image, *p3));
    QCOMPARE(bandNear(image, *p1) + bandNear(image, *p4), 0);
    analyzer.clearProbe();
    scene.view->update();
    image = scene.grab();
    QCOMPARE(countPixels(image, image.rect(), isBand), 0);

    // The checks' marks while they run: a ring per point in its check's
    // colour (isolated, dead end).
    const auto ringAt = [&](const QImage& frame, int x, int y, RouteChecks::Check check) {
        return hasColorNear(frame, scene.screenOf(x + 11, y), RouteChecksModel::color(check), 60,
                            1);
    };
    analyzer.setChecksEnabled(true);
    QVERIFY(settle());
    image = scene.grab();
    QVERIFY(ringAt(image, 100, 200, RouteChecks::Isolated));
    QVERIFY(ringAt(image, 350, 250, RouteChecks::DeadEnd));
    // A ring, not a disc: clear between the marker and the ring.
    QVERIFY(!hasColorNear(image, scene.screenOf(100 + 7, 200),
                          RouteChecksModel::color(RouteChecks::Isolated), 60, 0));
    analyzer.setChecksEnabled(false);
    scene.view->update();
    image = scene.grab();
    QVERIFY(!ringAt(image, 100, 200, RouteChecks::Isolated));
    QCOMPARE(countPixels(image, image.rect(), isBand), 0);
}

// The reachable points' dots are built once for the view and a margin of a
// view all round, one per square of a dot's size: frames of the same view,
// and pans within the margin, draw them as they are; a pan beyond it, a zoom
// and a new probe build them again.
void tst_WorldWidget::reachableDotsBuiltForTheView()
{
    Scene scene;
    GpsDatabase* db = scene.openDatabase();
    QVERIFY(db);
    // start and beside share a square; distant lies beyond the margin of the
    // first view (x -400 to 799) and inside that of the view panned by 600.
    const auto start = db->addPoint(200, 150, 0, QString());
    const auto beside = db->addPoint(203, 150, 0, QString());
    const auto next = db->addPoint(230, 150, 0, QString());
    const auto distant = db->addPoint(950, 150, 0, QString());
    const auto end = db->addPoint(100, 250, 0, QString());
    db->addLink(start.get(), beside.get(), false);
    db->addLink(beside.get(), next.get(), false);
    db->addLink(next.get(), distant.get(), false);
    RouteAnalyzer analyzer;
    analyzer.setDatabase(db);
    auto pathLayer = std::make_unique<PathProbeLayer>(&analyzer);
    PathProbeLayer* path = pathLayer.get();
    connect(&analyzer, &RouteAnalyzer::probeChanged, scene.view.get(), [&] {
        path->invalidate();
        scene.view->update();
    });
    scene.view->addOverlay(std::move(pathLayer));
    scene.view->setShowNames(false);
    QVERIFY(scene.show());
    const auto probe = [&](const GpsPoint& from) {
        analyzer.setProbe(from.id(), end->id());
        return QTest::qWaitFor([&] { return !analyzer.isBusy(); }, 10000)
               && analyzer.probe().status == RouteProbeResult::Unreachable;
    };
    const GlBatch& dots = path->dotBatch();
    const auto isBand = [](const QColor& c) { return isNear(c, PathProbeLayer::pathColor(), 40); };

    QVERIFY(probe(*start));
    QImage image = scene.grab();
    const int uploads = dots.uploadCount();
    QVERIFY(uploads > 0);
    QCOMPARE(dots.vertexCount(), 2);
    QVERIFY(isBand(image.pixelColor(scene.screenOf(230, 150))));
    scene.grab();
    QCOMPARE(dots.uploadCount(), uploads);

    scene.view->moveWorld(QPoint(100, 0));
    image = scene.grab();
    QCOMPARE(dots.uploadCount(), uploads);
    QVERIFY(isBand(image.pixelColor(scene.screenOf(230, 150))));

    scene.view->moveWorld(QPoint(600, 0));
    image = scene.grab();
    QCOMPARE(dots.uploadCount(), uploads + 1);
    QCOMPARE(dots.vertexCount(), 3);
    QVERIFY(isBand(image.pixelColor(scene.screenOf(950, 150))));

    scene.map->setMapMultiplier(2.0);
    scene.view->moveWorld(QPoint(0, 0));
    image = scene.grab();
    QCOMPARE(dots.uploadCount(), uploads + 2);
    QVERIFY(isBand(image.pixelColor(scene.screenOf(200, 150))));

    // From next, start and beside lie behind it on two-way links: the same
    // points, a new result.
    QVERIFY(probe(*next));
    scene.grab();
    QCOMPARE(dots.uploadCount(), uploads + 3);
}

// The arrowhead on a link shorter than the arrowhead spacing sits at its
// middle with its tip ahead: light on both sides of the band near its base,
// and none beside its tip.
void tst_WorldWidget::pathArrowheadsPointAlong_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("east") << QPoint(125, 150) << QPoint(275, 150);
    QTest::newRow("west") << QPoint(275, 150) << QPoint(125, 150);
    QTest::newRow("south") << QPoint(200, 75) << QPoint(200, 225);
    QTest::newRow("north") << QPoint(200, 225) << QPoint(200, 75);
    QTest::newRow("south-east") << QPoint(150, 100) << QPoint(250, 200);
}

void tst_WorldWidget::pathArrowheadsPointAlong()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    PathScene path({from, to});
    QVERIFY(path.scene.show());
    QVERIFY(path.probe(0, 1));
    path.scene.view->update();
    const QImage image = path.scene.grab();

    const QPointF d = QPointF(to - from);
    const QPointF unit = d / std::hypot(d.x(), d.y());
    const QPointF normal(-unit.y(), unit.x());
    const QPointF middle = QPointF(from + to) / 2;
    const auto pixelAt = [&](double along, double across) {
        const QPointF p = middle + unit * along + normal * across;
        return image.pixelColor(path.scene.screenOf(p.x(), p.y()));
    };
    for (const double side : {-1.0, 1.0}) {
        QVERIFY2(isPathLight(pixelAt(-6, 5 * side)), describe(pixelAt(-6, 5 * side)));
        QVERIFY2(!isPathLight(pixelAt(6, 5 * side)), describe(pixelAt(6, 5 * side)));
        // Away from the arrowhead the band alone: no light that far out.
        QVERIFY(!isPathLight(pixelAt(-40, 5 * side)));
    }
    QVERIFY(isPathLight(pixelAt(-40, 0)));
}

// Where the path turns back, the band ends and starts anew instead of
// meeting in a mitre: the corner is covered, and nothing sticks out past it.
void tst_WorldWidget::pathTurnsBackWithoutSpike()
{
    PathScene path({QPoint(60, 100), QPoint(300, 100), QPoint(60, 124)});
    QVERIFY(path.scene.show());
    QVERIFY(path.probe(0, 2));
    path.scene.view->update();
    const QImage image = path.scene.grab();
    QVERIFY(isPathLight(image.pixelColor(path.scene.screenOf(300, 100))));
    QVERIFY(isPathLight(image.pixelColor(path.scene.screenOf(200, 100))));
    QVERIFY(isPathLight(image.pixelColor(path.scene.screenOf(180, 112))));
    const QPoint corner = path.scene.screenOf(300, 106);
    QCOMPARE(countPixels(image, QRect(corner + QPoint(6, -40), QSize(60, 80)),
                         [](const QColor& c) { return isPathLight(c) || isCyan(c); }),
             0);
}

// A path of many bent links, longer than the view on both sides: the
// stretches of it in view are drawn without a gap wherever the view shows
// them.
void tst_WorldWidget::longPathDrawnAcrossTheView()
{
    std::vector<QPoint> at;
    for (int x = -600; x <= 1000; x += 3)
        at.emplace_back(x, 150 + (at.size() % 2 ? 1 : -1));
    PathScene path(at);
    QVERIFY(path.scene.show());
    QVERIFY(path.probe(0, at.size() - 1));
    path.scene.view->update();
    const QImage image = path.scene.grab();
    for (int x = 0; x < 400; x += 10) {
        const QPoint pixel = path.scene.screenOf(x, 150);
        if (!image.rect().contains(pixel))
            continue;
        QVERIFY2(hasColorNear(image, pixel, PathProbeLayer::pathColor(), 40, 1),
                 QByteArray::number(x));
    }
}

// The drawn line keeps both ends and a subsequence of the points, and every
// point left out lies within the tolerance of the segment between the kept
// points around it: on zigzags just under and over the tolerance and on
// random walks of short and long steps with turns of every size.
void tst_WorldWidget::pathSimplifiedWithinTolerance_data()
{
    QTest::addColumn<std::vector<QPointF>>("line");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("kept");
    const auto zigzag = [](double amplitude) {
        std::vector<QPointF> line;
        for (int i = 0; i <= 100; ++i)
            line.emplace_back(i * 15.0, i % 2 ? amplitude : -amplitude);
        return line;
    };
    QTest::newRow("zigzag under") << zigzag(0.49) << 1.0 << 2;
    QTest::newRow("zigzag over") << zigzag(1.0) << 1.0 << 101;
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> step(0.2, 30.0);
        std::uniform_real_distribution<double> turn(-2.0, 2.0);
        std::vector<QPointF> line{QPointF(0, 0)};
        double heading = 0;
        for (int i = 0; i < 2000; ++i) {
            heading += turn(random) * (i % 50 < 25 ? 0.05 : 1.0);
            const double length = step(random);
            line.push_back(line.back() + QPointF(std::cos(heading), std::sin(heading)) * length);
        }
        for (const double tolerance : {0.25, 1.0, 4.0})
            QTest::addRow("walk %u, %g", seed, tolerance) << line << tolerance << -1;
    }
}

void tst_WorldWidget::pathSimplifiedWithinTolerance()
{
    QFETCH(std::vector<QPointF>, line);
    QFETCH(double, tolerance);
    QFETCH(int, kept);
    const std::vector<QPointF> shown = PathProbeLayer::simplified(line, tolerance);
    if (kept >= 0)
        QCOMPARE(int(shown.size()), kept);
    QVERIFY(shown.size() >= 2);
    QCOMPARE(shown.front(), line.front());
    QCOMPARE(shown.back(), line.back());
    size_t at = 0;
    for (size_t k = 0; k + 1 < shown.size(); ++k) {
        while (at < line.size() && line[at] != shown[k])
            ++at;
        QVERIFY2(at < line.size(), "a kept point out of order");
        const QPointF a = shown[k];
        const QPointF ab = shown[k + 1] - a;
        const double squaredLength = ab.x() * ab.x() + ab.y() * ab.y();
        for (++at; at < line.size() && line[at] != shown[k + 1]; ++at) {
            const QPointF ap = line[at] - a;
            const double t =
                std::clamp((ap.x() * ab.x() + ap.y() * ab.y()) / squaredLength, 0.0, 1.0);
            const QPointF off = ap - ab * t;
            QVERIFY2(std::hypot(off.x(), off.y()) <= tolerance + 1e-9,
                     QByteArray::number(qulonglong(at)));
        }
    }
}

// A one-way link's arrowhead at its middle, tip towards its end: orange on
// both sides of the link near the base, none beside the tip; a link too
// short on screen has none.
void tst_WorldWidget::oneWayArrowheadsPointAlong_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("marked");
    QTest::newRow("east") << QPoint(100, 150) << QPoint(300, 150) << true;
    QTest::newRow("west") << QPoint(300, 150) << QPoint(100, 150) << true;
    QTest::newRow("south") << QPoint(200, 50) << QPoint(200, 250) << true;
    QTest::newRow("north-west") << QPoint(300, 250) << QPoint(100, 50) << true;
    QTest::newRow("short") << QPoint(180, 150) << QPoint(220, 150) << false;
}

void tst_WorldWidget::oneWayArrowheadsPointAlong()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, marked);
    Scene scene;
    GpsDatabase* db = scene.openDatabase();
    QVERIFY(db);
    scene.addArrows();
    scene.view->setShowNames(false);
    QVERIFY(scene.show());
    scene.grab();
    const auto start = db->addPoint(from.x(), from.y(), 0, QString());
    const auto end = db->addPoint(to.x(), to.y(), 0, QString());
    db->addLink(start.get(), end.get(), true);
    const QImage image = scene.grab();

    const QPointF d = QPointF(to - from);
    const QPointF unit = d / std::hypot(d.x(), d.y());
    const QPointF normal(-unit.y(), unit.x());
    const QPointF middle = QPointF(from + to) / 2;
    const auto isArrow = [&](double along, double across) {
        const QPointF p = middle + unit * along + normal * across;
        return isNear(image.pixelColor(scene.screenOf(p.x(), p.y())), OneWayArrowLayer::color(),
                      40);
    };
    for (const double side : {-1.0, 1.0}) {
        QCOMPARE(isArrow(-4, 3.5 * side), marked);
        QVERIFY(!isArrow(4, 3.5 * side));
    }
}

void tst_WorldWidget::oneWayArrowsMatchAScan_data()
{
    seedRows();
}

// The links the arrowhead layer marks, found through its grids by length
// and middle, are those a walk over every link marks, in views from a few
// hundred units to the whole graph, before and after moves that make links
// longer or shorter, removed links and added ones, and with such edits made
// while a take of every link is being put into its grid.
void tst_WorldWidget::oneWayArrowsMatchAScan()
{
    QFETCH(unsigned, seed);
    Scene scene;
    GpsDatabase* db = scene.openDatabase();
    QVERIFY(db);
    OneWayArrowLayer layer(scene.map.get());
    connect(scene.map.get(), &WorldMap::graphChanged, scene.view.get(),
            [&layer](const GraphChange& change) { layer.applyGraphChange(change); });
    RandomRoute route(seed);
    QVERIFY(route.addPoints(db, 400));
    QVERIFY(route.addLinks(db, 600, 60));

    const auto scan = [&](const QRectF& shown, double multiplier) {
        std::vector<qint64> ids;
        const double min = OneWayArrowLayer::ArrowPixels * multiplier;
        for (const auto& entry : db->links()) {
            const QVector3D a = entry.second->start()->position();
            const QVector3D b = entry.second->end()->position();
            const double dx = double(b.x()) - a.x();
            const double dy = double(b.y()) - a.y();
            const QPointF middle((double(a.x()) + b.x()) / 2, (double(a.y()) + b.y()) / 2);
            if (entry.second->isOneWay() && dx * dx + dy * dy >= min * min
                && shown.contains(middle))
                ids.push_back(entry.first);
        }
        return ids;
    };
    const std::vector<std::pair<QRectF, double>> views{
        {QRectF(-500, -400, 800, 500), 0.5},
        {QRectF(-3000, -3000, 6400, 4000), 4.0},
        {QRectF(-1200, -900, 12000, 7500), 7.5},
        {QRectF(-4.1e6, -4.1e6, 8.2e6, 8.2e6), 100.0},
        {QRectF(-4.1e6, -4.1e6, 8.2e6, 8.2e6), 5000.0}};
    // As right after a frame: a new database's links are taken then, and
    // put into their grid on a thread of their own; edits made meanwhile
    // are applied to that grid once it is in place.
    const auto take = [&](const std::function<void()>& meanwhile) {
        layer.sync();
        layer.workAfterFrame();
        meanwhile();
        QVERIFY(QTest::qWaitFor(
            [&] {
                layer.sync();
                return !layer.isTaking();
            },
            10000));
    };
    const auto edit = [&] {
        for (int i = 0; i < 60; ++i) {
            const QPoint at = route.position();
            QVERIFY(db->movePoint(route.anyPoint(), at.x(), at.y()));
        }
        std::vector<std::shared_ptr<GpsLink>> links;
        for (const auto& entry : db->links())
            links.push_back(entry.second);
        std::shuffle(links.begin(), links.end(), route.random);
        for (size_t i = 0; i < 80; ++i)
            db->removeLink(links[i]);
        QVERIFY(route.addLinks(db, 80, 60));
    };
    const auto check = [&] {
        layer.sync();
        size_t oneWay = 0;
        for (const auto& entry : db->links())
            oneWay += entry.second->isOneWay() ? 1 : 0;
        QCOMPARE(layer.linkCount(), oneWay);
        size_t marked = 0;
        for (const auto& [shown, multiplier] : views) {
            std::vector<qint64> found = layer.markedLinks(shown, multiplier);
            std::sort(found.begin(), found.end());
            QCOMPARE(found, scan(shown, multiplier));
            marked += found.size();
        }
        QVERIFY(marked > 0);
    };
    take([] {});
    check();
    if (QTest::currentTestFailed())
        return;
    edit();
    check();
    if (QTest::currentTestFailed())
        return;
    // Everything anew, as when the file was read again, and edits while
    // its links are put into their grid: that work is held back until the
    // edits have reached the layer.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    layer.setThreadStart([released](std::function<void()> work) {
        return std::thread([released, work = std::move(work)] {
            released.wait();
            work();
        });
    });
    layer.applyGraphChange(GraphChange::everything());
    take([&] {
        edit();
        layer.sync();
        const bool held = layer.isTaking() && layer.linkCount() == 0;
        release.set_value();
        QVERIFY(held);
    });
    check();
    if (QTest::currentTestFailed())
        return;
    // A take superseded by everything anew while its work is held back, the
    // graph edited meanwhile: the next take's grid is the one in place.
    std::promise<void> second;
    layer.setThreadStart([held = second.get_future().share()](std::function<void()> work) {
        return std::thread([held, work = std::move(work)] {
            held.wait();
            work();
        });
    });
    layer.applyGraphChange(GraphChange::everything());
    layer.sync();
    layer.workAfterFrame();
    const bool superseded = layer.isTaking();
    edit();
    layer.applyGraphChange(GraphChange::everything());
    second.set_value();
    QVERIFY(superseded);
    take([] {});
    check();
}

// A database's first frame is drawn without the arrowheads, whose take of
// every one-way link would hold it up; they follow in the next frame, which
// the view asks for at once.
void tst_WorldWidget::oneWayArrowheadsFollowTheFirstFrame()
{
    Scene scene;
    OneWayArrowLayer* arrowLayer = scene.addArrows();
    scene.view->setShowNames(false);
    QVERIFY(scene.show());
    GpsDatabase* db = scene.openDatabase();
    QVERIFY(db);
    const auto start = db->addPoint(100, 150, 0, QString());
    const auto end = db->addPoint(300, 150, 0, QString());
    db->addLink(start.get(), end.get(), true);
    const auto arrowShown = [&](const QImage& image) {
        return hasColorNear(image, scene.screenOf(196, 150), OneWayArrowLayer::color(), 40, 2);
    };
    // The database's first frame.
    QVERIFY(!arrowShown(scene.grab()));
    QVERIFY(arrowLayer->hasWorkAfterFrame());
    QVERIFY(QTest::qWaitFor([&] { return arrowLayer->linkCount() == 1; }, 5000));
    QVERIFY(!arrowLayer->hasWorkAfterFrame());
    QVERIFY(arrowShown(scene.grab()));
}

void tst_WorldWidget::checkMarksMatchAScan_data()
{
    seedRows();
}

// The checks' marks a frame paints, found through the layer's grids, are
// those a walk over every mark paints, in the same order, for views from a
// few hundred units to the whole graph, and again after an edit brings new
// findings.
void tst_WorldWidget::checkMarksMatchAScan()
{
    QFETCH(unsigned, seed);
    Scene scene;
    GpsDatabase* db = scene.openDatabase();
    QVERIFY(db);
    RandomRoute route(seed);
    QVERIFY(route.addPoints(db, 300));
    QVERIFY(route.addLinks(db, 200, 50));
    RouteAnalyzer analyzer;
    analyzer.setOptions({1.0, 1500.0, 100.0});
    analyzer.setChecksEnabled(true);
    analyzer.setDatabase(db);
    connect(db, &GpsDatabase::changed, &analyzer, &RouteAnalyzer::graphChanged);
    QVERIFY(QTest::qWaitFor([&] { return analyzer.hasFindings() && !analyzer.isBusy(); }, 10000));
    RouteChecksLayer layer(&analyzer);

    const auto scan = [&](const Viewport& view, const QSize& size) {
        const QRectF screen = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-12, -12, 12, 12);
        std::vector<size_t> shown;
        const std::vector<RouteCheckMark>& marks = analyzer.marks();
        for (size_t i = 0; i < marks.size(); ++i) {
            const QPointF a = view.worldToScreenF(marks[i].a);
            if (marks[i].link
                    ? OverlayPainting::segmentMeets(a, view.worldToScreenF(marks[i].b), screen)
                    : screen.contains(a))
                shown.push_back(i);
        }
        return shown;
    };
    const QSize size(1600, 1000);
    const std::vector<Viewport> views{Viewport(QRect(-500, -400, 1600, 1000), 1.0),
                                      Viewport(QRect(-4000, -2500, 8000, 5000), 5.0),
                                      Viewport(QRect(2000, -3100, 1600, 1000), 1.0),
                                      Viewport(QRect(-4000000, -2500000, 8000000, 5000000), 5000)};
    // And views whose left edge lies a few pixels beyond a mark: its ring
    // or stroke still paints into them.
    const auto beside = [&] {
        std::vector<Viewport> near;
        for (const RouteCheckMark& mark : analyzer.marks()) {
            const double right = mark.link ? std::max(mark.a.x(), mark.b.x()) : mark.a.x();
            const double middle = mark.link ? (mark.a.y() + mark.b.y()) / 2 : mark.a.y();
            near.emplace_back(QRect(int(std::floor(right)) + 6, int(middle) - 500, 1600, 1000),
                              1.0);
            if (near.size() == 30)
                break;
        }
        return near;
    };
    const auto check = [&] {
        size_t painted = 0;
        std::vector<Viewport> all = views;
        for (const Viewport& view : beside())
            all.push_back(view);
        for (const Viewport& view : all) {
            const std::vector<std::size_t> shown = layer.marksShown(view, size);
            QCOMPARE(shown, scan(view, size));
            painted += shown.size();
        }
        QVERIFY(painted > 0);
    };
    QVERIFY(analyzer.marks().size() > 50);
    check();
    if (QTest::currentTestFailed())
        return;

    QVERIFY(route.addLinks(db, 40, 0));
    QSignalSpy findings(&analyzer, &RouteAnalyzer::findingsChanged);
    QVERIFY(QTest::qWaitFor([&] { return findings.count() > 0 && !analyzer.isBusy(); }, 10000));
    check();
}

QTEST_MAIN(tst_WorldWidget)
#include "tst_worldwidget.moc"
