/*
 * Tests map tiles from image file to OpenGL texture, using real files in a temporary folder and a
 * real offscreen context. The lower tests give the loader or a single tile its input directly. The
 * upper ones run a whole world map over a folder of tiles and wait in the event loop for results
 * from the worker thread. The test object stands in for the view: it makes the context current
 * when the map asks for it, and counts updates that come while it is not. World map tests
 * therefore attach the view before the first tile update.
 */
#include "view/worldwidget.h"
#include "world/maptile.h"

#include "support/testenvironment.h"
#include "world/maptileimage.h"
#include "world/maptileimageloader.h"
#include "world/tilegrid.h"
#include "world/worldmap.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QPainter>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QRegularExpression>
#include <QSemaphore>

#include <sys/stat.h>

#include <atomic>

namespace {

// Top half one colour, bottom half another, so a mirrored upload shows.
QImage twoColourImage(int size, const QColor& top, const QColor& bottom)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    // Between them the two rectangles cover every row, also for an odd size: 5 gives 2 rows on top
    // and 5 - 2 = 3 below. This matters because a new QImage of a given size starts with
    // uninitialised pixels.
    painter.fillRect(0, 0, size, size / 2, top);
    painter.fillRect(0, size / 2, size, size - size / 2, bottom);
    return image;
}

QString tilePath(const QString& folder, int column, int row, qint16 level)
{
    return TileGrid::tileFileName(folder, column, row, level);
}

bool writeJpeg(const QString& path, int size, const QColor& colour)
{
    return twoColourImage(size, colour, colour).save(path, "JPEG", 90);
}

// The bytes are all the letter j, so the file opens and reads normally and only decoding can fail.
bool writeGarbage(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(2000, 'j')) == 2000;
}

// A small JPEG whose frame header claims width x height pixels: a real
// picture with the size fields of its start-of-frame segment rewritten.
bool writeJpegClaiming(const QString& path, int width, int height)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!twoColourImage(16, Qt::red, Qt::red).save(&buffer, "JPEG", 50)) {
        return false;
    }
    // The bound keeps i + 8, the last byte rewritten below, inside the data.
    for (int i = 0; i + 8 < data.size(); ++i) {
        const auto marker = static_cast<uchar>(data.at(i + 1));
        // 0xC0 starts a baseline frame and 0xC2 a progressive one. After the two marker bytes come
        // two length bytes and one precision byte, so the height lies at i + 5 and the width at i
        // + 7.
        if (static_cast<uchar>(data.at(i)) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            // Both sizes are stored high byte first: 8193 is 0x2001 and becomes 0x20, 0x01. The
            // fields hold 16 bits, so a size must not exceed 65535.
            data[i + 5] = char(height >> 8);
            data[i + 6] = char(height & 0xFF);
            data[i + 7] = char(width >> 8);
            data[i + 8] = char(width & 0xFF);
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
        }
    }
    // Reached only when no frame header was found. No file is written then, and the caller's
    // QVERIFY fails.
    return false;
}

// Both corners are inclusive, as in QRect's two-point constructor: worldRect(0, 0, 32749, 32749)
// is 32750 units wide and high, exactly one cell.
QRect worldRect(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// The test functions share one context and one temporary folder. Those that need files each write
// to a subfolder of their own, so the files of one are not seen by another.
class tst_MapTile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void jobsRunOnTheWorkerThread_data();
    void jobsRunOnTheWorkerThread();
    void textureIsMirroredAndFiltered();
    void undecodableAndMissingImages();

    void tilesArriveAsTextures();
    void unloadingReleasesEveryFarTile();
    void followWalkKeepsTexturesBounded();
    void shutdownDoesNotWaitForABlockedDecode();
    void fifoInTheMapsFolder();
    void levelChangeWithLoadsPending();
    void destructionWithLoadsPending();

private:
    // Acts as the map view: makes the context current inside the world map's
    // bracket and builds each textured tile's vertex objects.
    void attachView(WorldMap* map);
    QColor texel(const QOpenGLTexture& texture, int x, int y);
    void textureChecks(MapTile& tile);
    void writeOriginTiles(const QString& folder, qint16 level, int size);

    // Declared before the context, so it is destroyed after it.
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    QTemporaryDir m_dir;
    // Counted in attachView's slot and compared with zero by the tests once the tiles have
    // arrived. It is reset before each test function.
    int m_bindsOutsideBracket = 0;
};

void tst_MapTile::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(m_dir.isValid());
    // As the world map does for the program, so the loader can be tried alone.
    qRegisterMetaType<std::shared_ptr<QImage>>("std::shared_ptr<QImage>");
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());
    m_surface.create();
    QVERIFY(m_context.create());
    QVERIFY(m_context.makeCurrent(&m_surface));
    QVERIFY(m_context.format().majorVersion() >= 4);
    // Tests start with no context current. Several of them compare currentContext() with nullptr
    // to show that the map closed its bracket.
    m_context.doneCurrent();
}

// Runs before every test function and every data row, so settings stored by one do not reach the
// next.
void tst_MapTile::init()
{
    QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick")).clear();
    m_bindsOutsideBracket = 0;
}

// A failed check returns from its test at once and may skip that test's own doneCurrent(), so the
// context is released here as well.
void tst_MapTile::cleanupTestCase()
{
    m_context.doneCurrent();
}

void tst_MapTile::attachView(WorldMap* map)
{
    connect(map, &WorldMap::contextUpdateStarted, this,
            [this] { QVERIFY(m_context.makeCurrent(&m_surface)); });
    connect(map, &WorldMap::contextUpdateEnded, this, [this] { m_context.doneCurrent(); });
    // Qt calls slots in the order they were connected. Spies and lambdas that a test connects
    // after attachView therefore see the tile with its vertex objects already set.
    connect(map, &WorldMap::tileUpdated, this, [this](MapTile* tile) {
        if (QOpenGLContext::currentContext() != &m_context) {
            ++m_bindsOutsideBracket;
        }
        auto vertexArray = std::make_shared<QOpenGLVertexArrayObject>();
        // Creating the vertex array and the buffer needs a current context, which the slot for
        // contextUpdateStarted has provided by now.
        vertexArray->create();
        auto vertexBuffer = std::make_shared<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        vertexBuffer->create();
        tile->setVertexArray(vertexArray);
        tile->setVertexBuffer(vertexBuffer);
        tile->bound = true;
    });
}

// Reads one pixel of the texture's base level by attaching it to a temporary framebuffer. The
// context must be current. Row y = 0 is the first row of the texture data, not the top of the
// picture.
QColor tst_MapTile::texel(const QOpenGLTexture& texture, int x, int y)
{
    QOpenGLFunctions* gl = m_context.functions();
    GLuint framebuffer = 0;
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               texture.textureId(), 0);
    // If the read fails, these zeros stay and give a transparent black, which equals none of the
    // colours the tests expect.
    uchar pixel[4] = {0, 0, 0, 0};
    gl->glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glDeleteFramebuffers(1, &framebuffer);
    return QColor(pixel[0], pixel[1], pixel[2], pixel[3]);
}

// Writes the nine files of the 3 x 3 block around cell (20, 18), the cell whose top left corner is
// the world origin. A view inside that cell wants exactly these nine.
void tst_MapTile::writeOriginTiles(const QString& folder, qint16 level, int size)
{
    for (int column = 19; column <= 21; ++column) {
        for (int row = 17; row <= 19; ++row) {
            QVERIFY(writeJpeg(tilePath(folder, column, row, level), size, Qt::darkGreen));
        }
    }
}

void tst_MapTile::jobsRunOnTheWorkerThread_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("hasImage");
    QTest::addColumn<QSize>("size");
    // The one log line expected for the file, or empty for none.
    QTest::addColumn<QString>("logged");

    const QString folder = m_dir.filePath(QStringLiteral("jobs"));
    QDir().mkpath(folder);
    const auto file = [&folder](const char* name) {
        return folder + QLatin1Char('/') + QLatin1String(name);
    };
    QVERIFY(writeJpeg(file("20_18.jpg"), 96, Qt::red));
    QVERIFY(writeGarbage(file("20_19.jpg")));
    // At four bytes a pixel this claim would need 3.6 GB, although the file itself holds a 16 x 16
    // picture. The refusal has to come from the header, before memory is taken for the pixels.
    QVERIFY(writeJpegClaiming(file("21_18.jpg"), 30000, 30000));
    QVERIFY(writeJpegClaiming(file("21_19.jpg"), 16384, 16384));
    // Few pixels in all, so this row is about the length of one side and not about the area.
    QVERIFY(writeJpegClaiming(file("21_20.jpg"), 8193, 100));
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does here. The loader has to see what kind of file it is first.
    QVERIFY(::mkfifo(QFile::encodeName(file("22_18.jpg")).constData(), 0600) == 0);
    QVERIFY(QDir().mkpath(file("22_19.jpg")));

    QTest::newRow("jpeg") << file("20_18.jpg") << true << QSize(96, 96) << QString();
    QTest::newRow("undecodable") << file("20_19.jpg") << false << QSize()
                                 << QStringLiteral("cannot be decoded");
    // A missing file is an ordinary case, so no log line is expected for it.
    QTest::newRow("missing") << file("20_20.jpg") << false << QSize() << QString();
    QTest::newRow("header claims 30000 x 30000")
        << file("21_18.jpg") << false << QSize() << QStringLiteral("refused, 30000 x 30000");
    QTest::newRow("header claims 16384 x 16384")
        << file("21_19.jpg") << false << QSize() << QStringLiteral("refused, 16384 x 16384");
    QTest::newRow("one pixel too wide")
        << file("21_20.jpg") << false << QSize() << QStringLiteral("refused, 8193 x 100");
    QTest::newRow("fifo") << file("22_18.jpg") << false << QSize()
                          << QStringLiteral("not a readable file");
    QTest::newRow("directory") << file("22_19.jpg") << false << QSize()
                               << QStringLiteral("not a readable file");
}

void tst_MapTile::jobsRunOnTheWorkerThread()
{
    QFETCH(QString, file);
    QFETCH(bool, hasImage);
    QFETCH(QSize, size);
    QFETCH(QString, logged);
    if (!logged.isEmpty()) {
        // QTest fails the test if an announced message never comes, so this also checks that the
        // warning is logged. The pattern wants the reason first and the path after it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)
                                                              + QStringLiteral(".*")
                                                              + QRegularExpression::escape(file)));
    }

    MapTileImageLoader loader;
    MapTileImage* job = loader.createTileImage();
    // A QObject with a parent cannot be moved to another thread, so the job must have none.
    QVERIFY(!job->parent());
    QCOMPARE(job->thread(), loader.workerThread());
    QVERIFY(loader.workerThread() != QThread::currentThread());
    QVERIFY(loader.workerThread()->isRunning());

    // Atomic because the worker thread writes it and the test thread reads it.
    std::atomic<QThread*> emittingThread{nullptr};
    // A direct connection runs the lambda in the thread that emits, which shows where the loading
    // was done.
    connect(
        job, &MapTileImage::imageLoaded, job,
        [&emittingThread](std::shared_ptr<QImage>) { emittingThread = QThread::currentThread(); },
        Qt::DirectConnection);
    // Results reach this (GUI thread) object by the event loop.
    std::shared_ptr<QImage> result;
    int results = 0;
    bool deleted = false;
    // The receiver lives in the GUI thread and the signal comes from the worker, so Qt queues the
    // call. The lambda touches the locals only while this function runs the event loop.
    connect(job, &MapTileImage::imageLoaded, this, [&](std::shared_ptr<QImage> image) {
        result = std::move(image);
        ++results;
    });
    connect(job, &QObject::destroyed, this, [&deleted] { deleted = true; });

    // Queued, so the call returns at once and the slot runs later on the job's own thread.
    QVERIFY(
        QMetaObject::invokeMethod(job, "loadImage", Qt::QueuedConnection, Q_ARG(QString, file)));
    QTRY_VERIFY(deleted);
    // Exactly one result is due for every row, failures included. Those deliver a null pointer.
    QTRY_COMPARE(results, 1);
    QCOMPARE(emittingThread.load(), loader.workerThread());
    QCOMPARE(bool(result), hasImage);
    if (result) {
        QCOMPARE(result->size(), size);
    }
}

void tst_MapTile::textureIsMirroredAndFiltered()
{
    QVERIFY(m_context.makeCurrent(&m_surface));
    auto tile = std::make_unique<MapTile>(QRect(21, 17, 1, 1));
    // The checks have a function of their own because a failed QVERIFY returns only from the
    // function it stands in. The two lines below still run then.
    textureChecks(*tile);
    // The tile must go while the context is current, since it still owns a texture.
    tile.reset();
    m_context.doneCurrent();
}

void tst_MapTile::textureChecks(MapTile& tile)
{
    QCOMPARE(tile.tileRect(), QRect(21, 17, 1, 1));
    // Cell (21, 17) is one to the right of and one above the origin cell (20, 18). It spans 1 *
    // 32750 = 32750 to 65499 across and -32750 to -1 down.
    QCOMPARE(tile.worldRect(), worldRect(32750, -32750, 65499, -1));
    QVERIFY(!tile.bound);
    QVERIFY(!tile.painted);
    QVERIFY(!tile.texture());
    QVERIFY(!tile.vertexArray());
    QVERIFY(!tile.vertexBuffer());

    QSignalSpy updated(&tile, &MapTile::updated);
    tile.loadFromImage(std::make_shared<QImage>(twoColourImage(64, Qt::red, Qt::blue)));
    // No event loop runs in between, so the signal must come from within loadFromImage itself.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).value<MapTile*>(), &tile);

    // Keeping this reference holds the first texture alive. The comparison further down then
    // cannot be misled by a new texture at the same address.
    const std::shared_ptr<QOpenGLTexture> texture = tile.texture();
    QVERIFY(texture);
    QVERIFY(texture->isCreated());
    QCOMPARE(texture->target(), QOpenGLTexture::Target2D);
    QCOMPARE(texture->width(), 64);
    QCOMPARE(texture->height(), 64);
    // Trilinear: zoomed out, the picture comes from its mipmaps.
    QCOMPARE(texture->minificationFilter(), QOpenGLTexture::LinearMipMapLinear);
    QCOMPARE(texture->magnificationFilter(), QOpenGLTexture::Linear);
    // The chain must be complete: 64 pixels give seven levels, 64, 32, 16, 8, 4, 2 and 1.
    QCOMPARE(texture->mipLevels(), texture->maximumMipLevels());
    QVERIFY(!texture->isBound());
    // The first row of texture data is the picture's last row.
    QCOMPARE(texel(*texture, 0, 0), QColor(Qt::blue));
    // Row 63 of the texture is the picture's top row, hence red.
    QCOMPARE(texel(*texture, 10, 63), QColor(Qt::red));

    // A new image replaces the texture.
    tile.loadFromImage(std::make_shared<QImage>(twoColourImage(32, Qt::green, Qt::green)));
    QVERIFY(tile.texture() != texture);
    QCOMPARE(tile.texture()->width(), 32);
}

void tst_MapTile::undecodableAndMissingImages()
{
    MapTile tile(QRect(20, 18, 1, 1));
    QCOMPARE(tile.worldRect(), worldRect(0, 0, 32749, 32749));
    QVERIFY(m_context.makeCurrent(&m_surface));
    QSignalSpy updated(&tile, &MapTile::updated);

    // An empty image counts as missing: no texture.
    tile.loadFromImage(std::make_shared<QImage>(twoColourImage(8, Qt::red, Qt::red)));
    // The tile has a texture first, so the check after the empty image shows that it was taken
    // away and not merely never made.
    QVERIFY(tile.texture());
    tile.loadFromImage(std::make_shared<QImage>());
    // The signal comes for an image without content too, so a receiver has to look at texture() to
    // tell the cases apart.
    QCOMPARE(updated.count(), 2);
    QVERIFY(!tile.texture());

    // No file: no texture either.
    tile.loadFromImage(nullptr);
    QCOMPARE(updated.count(), 3);
    QVERIFY(!tile.texture());
    // The tile outlives the current context here, which is fine because it has no texture left to
    // release.
    m_context.doneCurrent();

    // The hand-off from the loader only passes the image on.
    QSignalSpy loaded(&tile, &MapTile::imageLoaded);
    auto image = std::make_shared<QImage>(8, 8, QImage::Format_RGB32);
    tile.startLoadingFromImage(image);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).value<MapTile*>(), &tile);
    // Shared pointers compare by address, so this is the very same image and not a copy.
    QCOMPARE(loaded.at(0).at(1).value<std::shared_ptr<QImage>>(), image);
    // Still three: handing over the image does not build a texture, so no context is needed for
    // this step.
    QCOMPARE(updated.count(), 3);
}

void tst_MapTile::tilesArriveAsTextures()
{
    const QString folder = m_dir.filePath(QStringLiteral("arrive"));
    QDir().mkpath(folder);
    writeOriginTiles(folder, 0, 64);
    QVERIFY(QFile::remove(tilePath(folder, 21, 19, 0)));
    QVERIFY(QFile::remove(tilePath(folder, 19, 19, 0)));
    QVERIFY(writeGarbage(tilePath(folder, 19, 19, 0)));
    // Another level's file is not taken.
    QVERIFY(writeJpeg(tilePath(folder, 21, 19, 3), 64, Qt::red));

    WorldMap map;
    attachView(&map);
    map.setMapPath(folder);
    map.setViewport(worldRect(0, 0, 32749, 32749));
    QSignalSpy updated(&map, &WorldMap::tileUpdated);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("cannot be decoded.*19_19\\.jpg")));
    map.updateTiles();

    // The undecodable file counts as missing, shown as the grey background.
    QTRY_COMPARE(updated.count(), 7);
    // The vectors are compared element by element, so the order of the cells counts as well.
    QTRY_COMPARE(map.missingTiles(), (std::vector<QPoint>{QPoint(19, 19), QPoint(21, 19)}));
    QCOMPARE(m_bindsOutsideBracket, 0);
    QCOMPARE(QOpenGLContext::currentContext(), nullptr);
    // Cells without a picture keep a tile object too, so all nine are present.
    QCOMPARE(map.tiles().size(), size_t(9));
    for (const auto& tile : map.tiles()) {
        const QPoint cell = tile->tileRect().topLeft();
        QCOMPARE(tile->worldRect(), TileGrid::cellWorldRect(cell.x(), cell.y()));
        if (cell == QPoint(21, 19) || cell == QPoint(19, 19)) {
            QVERIFY(!tile->texture());
            QVERIFY(!tile->bound);
        } else {
            QVERIFY(tile->texture());
            QVERIFY(tile->bound);
            QCOMPARE(tile->texture()->width(), 64);
        }
    }
}

void tst_MapTile::unloadingReleasesEveryFarTile()
{
    const QString folder = m_dir.filePath(QStringLiteral("unload"));
    QDir().mkpath(folder);
    writeOriginTiles(folder, 0, 32);
    QVERIFY(QFile::remove(tilePath(folder, 20, 19, 0)));

    WorldMap map;
    attachView(&map);
    map.setMapPath(folder);
    const QRect home = worldRect(0, 0, 32749, 32749);
    map.setViewport(home);
    QSignalSpy updated(&map, &WorldMap::tileUpdated);
    map.updateTiles();
    QTRY_COMPARE(updated.count(), 8);
    QTRY_COMPARE(map.missingTiles().size(), size_t(1));
    // Everything is still wanted here.
    map.updateTiles();
    QCOMPARE(map.tiles().size(), size_t(9));

    // With unloading off the home tiles stay when the view leaves.
    map.setUnloadTiles(false);
    // 900000 / 32750 is a little over 27, so this view lies in cell (47, 45) and wants columns 46
    // to 48 and rows 44 to 46. None of them is a home cell, so the map holds 9 + 9 = 18 tiles.
    map.setViewport(worldRect(900000, 900000, 901599, 900999));
    map.updateTiles();
    QCOMPARE(map.tiles().size(), size_t(18));

    // With it on, one update releases every far tile with its GL objects,
    // in one context bracket, whether or not it was painted.
    std::vector<std::shared_ptr<QOpenGLTexture>> textures;
    for (const auto& tile : map.tiles()) {
        if (tile->texture()) {
            textures.push_back(tile->texture());
        }
    }
    QCOMPARE(textures.size(), size_t(8));
    map.setUnloadTiles(true);
    QSignalSpy started(&map, &WorldMap::contextUpdateStarted);
    QSignalSpy ended(&map, &WorldMap::contextUpdateEnded);
    map.updateTiles();
    QCOMPARE(started.count(), 1);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(QOpenGLContext::currentContext(), nullptr);
    QCOMPARE(map.tiles().size(), size_t(9));
    for (const auto& tile : map.tiles()) {
        // The home columns end at 21 and the far ones start at 46, so any limit between them
        // separates the two groups.
        QVERIFY(tile->tileRect().left() > 40);
    }
    for (const auto& texture : textures) {
        QVERIFY(!texture->isCreated());
    }
    // The missing cell stays known.
    QCOMPARE(map.missingTiles(), std::vector<QPoint>{QPoint(20, 19)});

    // Unloaded cells are requested anew once wanted again; the missing one not.
    map.setViewport(home);
    updated.clear();
    map.updateTiles();
    // Eight and not nine, because no tile is made again for the cell known to be missing.
    QCOMPARE(map.tiles().size(), size_t(8));
    QTRY_COMPARE(updated.count(), 8);
}

void tst_MapTile::followWalkKeepsTexturesBounded()
{
    // A row of 1,000 tiles, walked one cell per step without waiting, as a
    // fast character drags the followed view along.
    const QString folder = m_dir.filePath(QStringLiteral("walk"));
    QDir().mkpath(folder);
    const QString first = tilePath(folder, 20, 18, 0);
    QVERIFY(writeJpeg(first, 16, Qt::darkGreen));
    constexpr int Length = 1000;
    // Columns 21 to 1019 are 999 copies, which with the first file makes 1,000.
    for (int column = 21; column < 20 + Length; ++column) {
        QVERIFY(QFile::copy(first, tilePath(folder, column, 18, 0)));
    }

    WorldMap map;
    attachView(&map);
    map.setMapPath(folder);
    // Weak pointers, so that the list itself does not keep any texture alive and spoil the count.
    std::vector<std::weak_ptr<QOpenGLTexture>> textures;
    connect(&map, &WorldMap::tileUpdated, this,
            [&textures](MapTile* tile) { textures.push_back(tile->texture()); });
    const auto alive = [&textures] {
        return std::count_if(textures.begin(), textures.end(),
                             [](const auto& texture) { return !texture.expired(); });
    };

    std::ptrdiff_t mostAlive = 0;
    for (int column = 0; column < Length; ++column) {
        const int left = column * TileGrid::TileSize;
        // The view is 1001 units wide and high and starts at the cell's corner, so it stays within
        // a single cell and wants a ring of 3 x 3.
        map.setViewport(worldRect(left, 0, left + 1000, 1000));
        map.updateTiles();
        // Only the wanted ring of cells is ever held.
        QVERIFY(map.tiles().size() <= 9);
        // Every tile under the walk arrives and is uploaded.
        const auto arrived = [&map, column] {
            const auto tile = map.findTile(20 + column, 18);
            return tile && tile->texture();
        };
        QTRY_VERIFY(arrived());
        mostAlive = std::max(mostAlive, alive());
    }
    QCOMPARE(textures.size() >= size_t(Length), true);
    // Only row 18 has files, so a ring holds at most three textured tiles. The limit leaves room
    // for one more.
    QVERIFY2(mostAlive <= 4, QByteArray::number(qint64(mostAlive)));
}

void tst_MapTile::shutdownDoesNotWaitForABlockedDecode()
{
    // A job that stands for a read that never returns (a hung network file).
    auto loader = std::make_unique<MapTileImageLoader>();
    QThread* thread = loader->workerThread();
    QSemaphore entered;
    QSemaphore release;
    auto* onWorker = new QObject;
    onWorker->moveToThread(thread);
    // The object has no parent and lives on the worker, so it is deleted there when the thread
    // finishes.
    connect(thread, &QThread::finished, onWorker, &QObject::deleteLater);
    // The object belongs to the worker thread, so the call is queued to it and blocks that thread
    // and not this one.
    QMetaObject::invokeMethod(onWorker, [&] {
        entered.release();
        release.acquire();
    });
    // The loader may be destroyed only once the worker is really inside the job. Otherwise the
    // thread could still be idle and end normally.
    QVERIFY(entered.tryAcquire(1, 5000));
    // Becomes null when the thread object is deleted, so it can be checked safely where the raw
    // pointer could not.
    QPointer<QThread> watched(thread);

    QTest::ignoreMessage(QtWarningMsg, "Map tile loader still busy at shutdown, left running");
    // The job is released only further down, so a destructor that waited for it without limit
    // would hang here.
    loader.reset();
    QVERIFY(watched);
    QVERIFY(thread->isRunning());

    // Once the read returns, the thread ends and goes on its own.
    release.release();
    // This wait also keeps the two semaphores, which the job uses by reference, in place until the
    // thread is gone.
    QTRY_VERIFY(!watched);
}

void tst_MapTile::levelChangeWithLoadsPending()
{
    const QString folder = m_dir.filePath(QStringLiteral("levels"));
    QDir().mkpath(folder);
    writeOriginTiles(folder, 0, 256);
    // The two levels differ in picture size, so a texture's width tells which level it came from.
    writeOriginTiles(folder, 1, 128);

    WorldMap map;
    attachView(&map);
    map.setMapPath(folder);
    map.setViewport(worldRect(0, 0, 32749, 32749));
    std::vector<MapTile*> delivered;
    connect(&map, &WorldMap::tileUpdated, this, [&](MapTile* tile) {
        // Every delivered tile must be the one the map holds for that cell now, not a tile from
        // before the level change.
        QVERIFY(map.findTile(tile->tileRect().left(), tile->tileRect().top()).get() == tile);
        delivered.push_back(tile);
    });
    map.updateTiles();
    map.setMapLevel(1);
    // The change of level drops the old tiles at once, while their loads are still under way.
    QVERIFY(map.tiles().empty());
    map.updateTiles();

    // The old loads finish first on the one worker; none of them may reach
    // the new tiles or the destroyed ones.
    QTRY_COMPARE(delivered.size(), size_t(9));
    // Gives a surplus delivery the chance to arrive, so the second count would show a tenth one.
    QCoreApplication::processEvents();
    QCOMPARE(delivered.size(), size_t(9));
    QVERIFY(map.missingTiles().empty());
    for (const auto& tile : map.tiles()) {
        QVERIFY(tile->texture());
        QCOMPARE(tile->texture()->width(), 128);
    }
    QCOMPARE(m_bindsOutsideBracket, 0);
}

void tst_MapTile::destructionWithLoadsPending()
{
    const QString folder = m_dir.filePath(QStringLiteral("pending"));
    QDir().mkpath(folder);
    writeOriginTiles(folder, 0, 512);

    auto map = std::make_unique<WorldMap>();
    attachView(map.get());
    map->setMapPath(folder);
    map->setViewport(worldRect(0, 0, 32749, 32749));
    QSignalSpy updated(map.get(), &WorldMap::tileUpdated);
    map->updateTiles();
    // At least one tile has a texture from here on, so the map has GL objects to release when it
    // is destroyed.
    QTRY_VERIFY(updated.count() >= 1);

    QSignalSpy started(map.get(), &WorldMap::contextUpdateStarted);
    QSignalSpy ended(map.get(), &WorldMap::contextUpdateEnded);
    // The destructor must open and close the context bracket itself, exactly once. The spies are
    // separate objects and can still be read afterwards.
    map.reset();
    QCOMPARE(started.count(), 1);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(QOpenGLContext::currentContext(), nullptr);
    // Results still in flight have nowhere to go.
    QCoreApplication::processEvents();
}

void tst_MapTile::fifoInTheMapsFolder()
{
    // A file that would block on reading sits among the tiles: every other
    // tile still loads, the FIFO's cell counts as missing, and the world map
    // goes without waiting for anything.
    const QString folder = m_dir.filePath(QStringLiteral("fifo"));
    QDir().mkpath(folder);
    writeOriginTiles(folder, 0, 32);
    // mkfifo fails if the path already exists, so the ordinary tile has to go first.
    QVERIFY(QFile::remove(tilePath(folder, 19, 17, 0)));
    QVERIFY(::mkfifo(QFile::encodeName(tilePath(folder, 19, 17, 0)).constData(), 0600) == 0);

    auto map = std::make_unique<WorldMap>();
    attachView(map.get());
    map->setMapPath(folder);
    map->setViewport(worldRect(0, 0, 32749, 32749));
    QSignalSpy updated(map.get(), &WorldMap::tileUpdated);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("not a readable file.*19_17\\.jpg")));
    map->updateTiles();
    // The FIFO's cell is the only one of the nine that brings no texture.
    QTRY_COMPARE(updated.count(), 8);
    QTRY_COMPARE(map->missingTiles(), std::vector<QPoint>{QPoint(19, 17)});
    map.reset();
}

// Provides main() with an application object and runs the private slots as tests. The moc output
// is included below it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(tst_MapTile)

#include "tst_maptile.moc"
