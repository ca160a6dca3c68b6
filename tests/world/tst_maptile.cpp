#include "view/worldwidget.h"
#include "world/maptile.h"

#include "support/testenvironment.h"
#include "world/maptileimage.h"
#include "world/maptileimageloader.h"
#include "world/tilegrid.h"
#include "world/worldmap.h"

#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// Top half one colour, bottom half another, so a mirrored upload shows.
QImage twoColourImage(int size, const QColor& top, const QColor& bottom)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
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

bool writeGarbage(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(2000, 'j')) == 2000;
}

QRect worldRect(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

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
    void unloadingOneFarTilePerCall();
    void levelChangeWithLoadsPending();
    void destructionWithLoadsPending();

private:
    // Acts as the map view: makes the context current inside the world map's
    // bracket and builds each textured tile's vertex objects.
    void attachView(WorldMap* map);
    QColor texel(const QOpenGLTexture& texture, int x, int y);
    void textureChecks(MapTile& tile);
    void writeOriginTiles(const QString& folder, qint16 level, int size);

    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    QTemporaryDir m_dir;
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
    m_context.doneCurrent();
}

void tst_MapTile::init()
{
    QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick")).clear();
    m_bindsOutsideBracket = 0;
}

void tst_MapTile::cleanupTestCase()
{
    m_context.doneCurrent();
}

void tst_MapTile::attachView(WorldMap* map)
{
    connect(map, &WorldMap::contextUpdateStarted, this,
            [this] { QVERIFY(m_context.makeCurrent(&m_surface)); });
    connect(map, &WorldMap::contextUpdateEnded, this, [this] { m_context.doneCurrent(); });
    connect(map, &WorldMap::tileUpdated, this, [this](MapTile* tile) {
        if (QOpenGLContext::currentContext() != &m_context) {
            ++m_bindsOutsideBracket;
        }
        auto vertexArray = std::make_shared<QOpenGLVertexArrayObject>();
        vertexArray->create();
        auto vertexBuffer = std::make_shared<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        vertexBuffer->create();
        tile->setVertexArray(vertexArray);
        tile->setVertexBuffer(vertexBuffer);
        tile->bound = true;
    });
}

QColor tst_MapTile::texel(const QOpenGLTexture& texture, int x, int y)
{
    QOpenGLFunctions* gl = m_context.functions();
    GLuint framebuffer = 0;
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               texture.textureId(), 0);
    uchar pixel[4] = {0, 0, 0, 0};
    gl->glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glDeleteFramebuffers(1, &framebuffer);
    return QColor(pixel[0], pixel[1], pixel[2], pixel[3]);
}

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

    const QString folder = m_dir.filePath(QStringLiteral("jobs"));
    QDir().mkpath(folder);
    QVERIFY(writeJpeg(folder + QStringLiteral("/20_18.jpg"), 96, Qt::red));
    QVERIFY(writeGarbage(folder + QStringLiteral("/20_19.jpg")));
    QTest::newRow("jpeg") << folder + QStringLiteral("/20_18.jpg") << true << QSize(96, 96);
    QTest::newRow("undecodable") << folder + QStringLiteral("/20_19.jpg") << true << QSize(0, 0);
    QTest::newRow("missing") << folder + QStringLiteral("/20_20.jpg") << false << QSize();
}

void tst_MapTile::jobsRunOnTheWorkerThread()
{
    QFETCH(QString, file);
    QFETCH(bool, hasImage);
    QFETCH(QSize, size);

    MapTileImageLoader loader;
    MapTileImage* job = loader.createTileImage();
    QVERIFY(!job->parent());
    QCOMPARE(job->thread(), loader.workerThread());
    QVERIFY(loader.workerThread() != QThread::currentThread());
    QVERIFY(loader.workerThread()->isRunning());

    std::atomic<QThread*> emittingThread{nullptr};
    connect(
        job, &MapTileImage::imageLoaded, job,
        [&emittingThread](std::shared_ptr<QImage>) { emittingThread = QThread::currentThread(); },
        Qt::DirectConnection);
    // Results reach this (GUI thread) object by the event loop.
    std::shared_ptr<QImage> result;
    int results = 0;
    bool deleted = false;
    connect(job, &MapTileImage::imageLoaded, this, [&](std::shared_ptr<QImage> image) {
        result = std::move(image);
        ++results;
    });
    connect(job, &QObject::destroyed, this, [&deleted] { deleted = true; });

    QVERIFY(
        QMetaObject::invokeMethod(job, "loadImage", Qt::QueuedConnection, Q_ARG(QString, file)));
    QTRY_VERIFY(deleted);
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
    textureChecks(*tile);
    tile.reset();
    m_context.doneCurrent();
}

void tst_MapTile::textureChecks(MapTile& tile)
{
    QCOMPARE(tile.tileRect(), QRect(21, 17, 1, 1));
    QCOMPARE(tile.worldRect(), worldRect(32750, -32750, 65499, -1));
    QVERIFY(!tile.bound);
    QVERIFY(!tile.painted);
    QVERIFY(!tile.texture());
    QVERIFY(!tile.vertexArray());
    QVERIFY(!tile.vertexBuffer());

    QSignalSpy updated(&tile, &MapTile::updated);
    tile.loadFromImage(std::make_shared<QImage>(twoColourImage(64, Qt::red, Qt::blue)));
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).value<MapTile*>(), &tile);

    const std::shared_ptr<QOpenGLTexture> texture = tile.texture();
    QVERIFY(texture);
    QVERIFY(texture->isCreated());
    QCOMPARE(texture->target(), QOpenGLTexture::Target2D);
    QCOMPARE(texture->width(), 64);
    QCOMPARE(texture->height(), 64);
    QCOMPARE(texture->minificationFilter(), QOpenGLTexture::Linear);
    QCOMPARE(texture->magnificationFilter(), QOpenGLTexture::Linear);
    QCOMPARE(texture->mipLevels(), texture->maximumMipLevels());
    QVERIFY(!texture->isBound());
    // The first row of texture data is the picture's last row.
    QCOMPARE(texel(*texture, 0, 0), QColor(Qt::blue));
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

    // Present but not decodable: a texture object without data.
    tile.loadFromImage(std::make_shared<QImage>());
    QCOMPARE(updated.count(), 1);
    QVERIFY(tile.texture());
    QVERIFY(tile.texture()->isCreated());
    QCOMPARE(tile.texture()->minificationFilter(), QOpenGLTexture::Linear);

    // No file: the texture goes.
    tile.loadFromImage(nullptr);
    QCOMPARE(updated.count(), 2);
    QVERIFY(!tile.texture());
    m_context.doneCurrent();

    // The hand-off from the loader only passes the image on.
    QSignalSpy loaded(&tile, &MapTile::imageLoaded);
    auto image = std::make_shared<QImage>(8, 8, QImage::Format_RGB32);
    tile.startLoadingFromImage(image);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).value<MapTile*>(), &tile);
    QCOMPARE(loaded.at(0).at(1).value<std::shared_ptr<QImage>>(), image);
    QCOMPARE(updated.count(), 2);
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
    map.updateTiles();

    QTRY_COMPARE(updated.count(), 8);
    QTRY_COMPARE(map.missingTiles(), std::vector<QPoint>{QPoint(21, 19)});
    QCOMPARE(m_bindsOutsideBracket, 0);
    QCOMPARE(QOpenGLContext::currentContext(), nullptr);
    QCOMPARE(map.tiles().size(), size_t(9));
    for (const auto& tile : map.tiles()) {
        const QPoint cell = tile->tileRect().topLeft();
        QCOMPARE(tile->worldRect(), TileGrid::cellWorldRect(cell.x(), cell.y()));
        if (cell == QPoint(21, 19)) {
            QVERIFY(!tile->texture());
            QVERIFY(!tile->bound);
        } else {
            QVERIFY(tile->texture());
            QVERIFY(tile->bound);
            QCOMPARE(tile->texture()->width(), cell == QPoint(19, 19) ? 1 : 64);
        }
    }
}

void tst_MapTile::unloadingOneFarTilePerCall()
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

    // The view has painted every bound tile except the first; the missing
    // tile is marked too, to show that a tile without texture stays.
    const std::vector<std::shared_ptr<MapTile>> tiles = map.tiles();
    for (size_t i = 1; i < tiles.size(); ++i) {
        tiles[i]->bound = true;
        tiles[i]->painted = true;
    }
    // Everything is still wanted here.
    map.updateTiles();
    QCOMPARE(map.tiles().size(), size_t(9));

    map.setUnloadTiles(false);
    map.setViewport(worldRect(900000, 900000, 901599, 900999));
    map.updateTiles();
    const size_t farTiles = map.tiles().size() - 9;
    QCOMPARE(farTiles, size_t(9));
    map.updateTiles();
    QCOMPARE(map.tiles().size(), 9 + farTiles);

    map.setUnloadTiles(true);
    // Eligible, earliest first: the tiles after the first, without (20, 19).
    std::vector<std::shared_ptr<MapTile>> expected;
    for (size_t i = 1; i < tiles.size(); ++i) {
        if (tiles[i]->texture()) {
            expected.push_back(tiles[i]);
        }
    }
    QCOMPARE(expected.size(), size_t(7));
    QSignalSpy started(&map, &WorldMap::contextUpdateStarted);
    QSignalSpy ended(&map, &WorldMap::contextUpdateEnded);
    for (size_t call = 0; call < expected.size(); ++call) {
        const std::shared_ptr<QOpenGLTexture> texture = expected[call]->texture();
        const std::shared_ptr<QOpenGLVertexArrayObject> vertexArray = expected[call]->vertexArray();
        const std::shared_ptr<QOpenGLBuffer> vertexBuffer = expected[call]->vertexBuffer();
        QVERIFY(texture->isCreated());
        map.updateTiles();
        QCOMPARE(map.tiles().size(), 9 + farTiles - call - 1);
        QVERIFY(!map.findTile(expected[call]->tileRect().left(), expected[call]->tileRect().top()));
        QVERIFY(!texture->isCreated());
        QVERIFY(!vertexArray->isCreated());
        QVERIFY(!vertexBuffer->isCreated());
        QCOMPARE(started.count(), int(call) + 1);
        QCOMPARE(ended.count(), int(call) + 1);
    }
    QCOMPARE(QOpenGLContext::currentContext(), nullptr);

    // Left: the unpainted tile, the missing one and the far tiles.
    map.updateTiles();
    QCOMPARE(started.count(), int(expected.size()));
    QCOMPARE(map.tiles().size(), 2 + farTiles);
    QCOMPARE(map.tiles().at(0), tiles.at(0));
    QVERIFY(map.findTile(20, 19));

    // An unloaded cell is requested anew once it is wanted again.
    map.setViewport(home);
    updated.clear();
    map.updateTiles();
    QCOMPARE(map.tiles().size(), 9 + farTiles);
    QTRY_COMPARE(updated.count(), 7);
}

void tst_MapTile::levelChangeWithLoadsPending()
{
    const QString folder = m_dir.filePath(QStringLiteral("levels"));
    QDir().mkpath(folder);
    writeOriginTiles(folder, 0, 256);
    writeOriginTiles(folder, 1, 128);

    WorldMap map;
    attachView(&map);
    map.setMapPath(folder);
    map.setViewport(worldRect(0, 0, 32749, 32749));
    std::vector<MapTile*> delivered;
    connect(&map, &WorldMap::tileUpdated, this, [&](MapTile* tile) {
        QVERIFY(map.findTile(tile->tileRect().left(), tile->tileRect().top()).get() == tile);
        delivered.push_back(tile);
    });
    map.updateTiles();
    map.setMapLevel(1);
    QVERIFY(map.tiles().empty());
    map.updateTiles();

    // The old loads finish first on the one worker; none of them may reach
    // the new tiles or the destroyed ones.
    QTRY_COMPARE(delivered.size(), size_t(9));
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
    QTRY_VERIFY(updated.count() >= 1);

    QSignalSpy started(map.get(), &WorldMap::contextUpdateStarted);
    QSignalSpy ended(map.get(), &WorldMap::contextUpdateEnded);
    map.reset();
    QCOMPARE(started.count(), 1);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(QOpenGLContext::currentContext(), nullptr);
    // Results still in flight have nowhere to go.
    QCoreApplication::processEvents();
}

QTEST_MAIN(tst_MapTile)

#include "tst_maptile.moc"
