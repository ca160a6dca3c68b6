// Time from a map level switch until every wanted tile of a 1600 x 1000 pixel
// view is a texture, against decoding the same files with QImageReader alone,
// one after another. Also the longest GUI-thread step while tiles arrive
// against the mirror and upload of one tile. Runs with a real offscreen
// OpenGL context made current inside the world map's context bracket, the
// way the map view does it.

#include "support/benchrun.h"
#include "view/worldwidget.h"
#include "world/maptile.h"
#include "world/tilegrid.h"
#include "world/worldmap.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Compares switching a WorldMap from one tile level to another with two simpler costs: plain
// decoding, and the mirror and upload of single tiles. For each tile size, main writes one folder
// of generated JPEGs, then measures at two multipliers, with decoding first, the map switch next
// and the lone uploads last. The same list of cells feeds all three, so the numbers in a printed
// row describe the same files. One offscreen context is shared by everything; each user makes it
// current for its own GL work and releases it afterwards.
constexpr int ViewWidth = 1600;
constexpr int ViewHeight = 1000;
// Loaded first and left out of the results, so the timed switch starts from a map that already
// shows a full set of tiles.
constexpr qint16 WarmLevel = 1;
constexpr qint16 MeasuredLevel = 2;

// Members are destroyed in reverse order, so the context goes before the surface it was made
// current on.
struct Gl
{
    QOffscreenSurface surface;
    QOpenGLContext context;
};

// A picture with gradients and noise, so the JPEG is not trivially small.
QByteArray makeJpeg(int size, quint32 seed)
{
    QImage image(size, size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            // Noise is 0 to 47, so red and green can pass 255 and wrap: at x = 1023 of 1024, 254 +
            // 47 = 301 becomes 45. Blue reaches 127 + 47 = 174 at most and needs no mask.
            const int noise = int(random.bounded(48u));
            line[x] = qRgb((x * 255 / size + noise) & 0xff, (y * 255 / size + noise) & 0xff,
                           ((x ^ y) & 0x7f) + noise);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// The multiplier is world units per pixel: 100 gives a viewport of 160000 x 100000 units from the
// origin.
QRect viewportFor(double multiplier)
{
    return QRect(0, 0, int(multiplier * ViewWidth), int(multiplier * ViewHeight));
}

std::vector<QPoint> wantedCells(const QRect& viewport)
{
    const QRect range = TileGrid::wantedRange(viewport);
    std::vector<QPoint> cells;
    // QRect's right and bottom are the last column and row inside the range, hence <= in both
    // loops.
    for (int column = range.left(); column <= range.right(); ++column) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            cells.emplace_back(column, row);
        }
    }
    return cells;
}

void writeTiles(const QString& folder, const std::vector<QPoint>& cells, int size)
{
    QDir().mkpath(folder);
    std::vector<QByteArray> pictures;
    for (quint32 seed = 1; seed <= 4; ++seed) {
        pictures.push_back(makeJpeg(size, seed));
    }
    size_t next = 0;
    for (const QPoint& cell : cells) {
        for (qint16 level : {WarmLevel, MeasuredLevel}) {
            QFile file(TileGrid::tileFileName(folder, cell.x(), cell.y(), level));
            file.open(QIODevice::WriteOnly);
            // The counter runs on across cells and levels. With four pictures and two levels per
            // cell, the warm level gets pictures 0, 2, 0, 2 and the measured level 1, 3, 1, 3, so
            // a cell's file differs between the levels.
            file.write(pictures[next++ % pictures.size()]);
        }
    }
}

// Decoding alone, on this thread, in request order.
double decodeAloneMs(const QString& folder, const std::vector<QPoint>& cells)
{
    QElapsedTimer timer;
    timer.start();
    for (const QPoint& cell : cells) {
        QImageReader reader(TileGrid::tileFileName(folder, cell.x(), cell.y(), MeasuredLevel));
        const QImage image = reader.read();
        // A failed decode is only reported; its time still counts in the total.
        if (image.isNull()) {
            std::fprintf(stderr, "cannot decode a generated tile\n");
        }
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// The GUI-thread work of one arriving tile, done directly on a freshly
// decoded image: mirror, upload with mipmaps, filters, until the GL work is
// done. Median and longest of several runs.
struct UploadResult
{
    double medianMs = 0;
    double longestMs = 0;
};

// At most nine cells are sampled, and cells must not be empty because the median and the longest
// are read from the runs. Decoding happens before the timer starts.
UploadResult mirrorAndUploadMs(Gl& gl, const QString& folder, const std::vector<QPoint>& cells)
{
    std::vector<double> runs;
    for (size_t i = 0; i < std::min<size_t>(cells.size(), 9); ++i) {
        const QPoint& cell = cells[i];
        QImageReader reader(TileGrid::tileFileName(folder, cell.x(), cell.y(), MeasuredLevel));
        const auto image = std::make_shared<QImage>(reader.read());
        // The inner block destroys the tile while the context is still current, so the GL objects
        // it owns can be released.
        gl.context.makeCurrent(&gl.surface);
        {
            MapTile tile(QRect(cell, cell));
            QElapsedTimer timer;
            timer.start();
            tile.loadFromImage(image);
            // GL calls may return before the work is done; waiting here puts the upload itself
            // into the measured time.
            gl.context.functions()->glFinish();
            runs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        gl.context.doneCurrent();
    }
    std::sort(runs.begin(), runs.end());
    // Nine runs give index 4, the true middle; an even number gives the upper of the two middle
    // values.
    return {runs[runs.size() / 2], runs.back()};
}

struct SwitchResult
{
    double totalMs = 0;
    double longestStepMs = 0;
    double medianStepMs = 0;
    std::vector<double> stepsMs;
};

// The handlers are connected before the folder and level are set, so they see the first load too.
// They fill result and textured by reference, which lets the second phase reuse them after a
// reset.
SwitchResult measureSwitch(Gl& gl, const QString& folder, double multiplier, size_t wanted)
{
    WorldMap map;
    map.setUnloadTiles(true);
    map.setMapMultiplier(multiplier);
    map.setViewport(viewportFor(multiplier));

    QElapsedTimer stepTimer;
    SwitchResult result;
    bool inArrival = false;
    size_t textured = 0;
    // The view's part: context current inside the bracket, vertex data for
    // every textured tile, and the tile update after each viewport change.
    QObject::connect(&map, &WorldMap::contextUpdateStarted, &map, [&] {
        // Started before makeCurrent, so a step includes the cost of switching the context.
        stepTimer.start();
        gl.context.makeCurrent(&gl.surface);
    });
    QObject::connect(&map, &WorldMap::tileUpdated, &map, [&](MapTile* tile) {
        static const float vertices[20] = {};
        auto vertexArray = std::make_shared<QOpenGLVertexArrayObject>();
        vertexArray->create();
        vertexArray->bind();
        auto vertexBuffer = std::make_shared<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        vertexBuffer->create();
        vertexBuffer->bind();
        vertexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
        vertexBuffer->allocate(vertices, sizeof(vertices));
        vertexArray->release();
        vertexBuffer->release();
        tile->setVertexArray(vertexArray);
        tile->setVertexBuffer(vertexBuffer);
        tile->bound = true;
        tile->painted = true;
        // Marks this bracket as one that delivered a tile. Brackets without a tile are not
        // recorded, and several tiles in one bracket make a single step.
        inArrival = true;
        ++textured;
    });
    QObject::connect(&map, &WorldMap::contextUpdateEnded, &map, [&] {
        gl.context.doneCurrent();
        if (inArrival) {
            result.stepsMs.push_back(double(stepTimer.nsecsElapsed()) / 1e6);
            inArrival = false;
        }
    });
    QObject::connect(&map, &WorldMap::viewportMoved, &map, [&] {
        gl.context.makeCurrent(&gl.surface);
        map.updateTiles();
        gl.context.doneCurrent();
    });

    map.setMapPath(folder);
    map.setMapLevel(WarmLevel);
    // There is no time limit: the loop ends only when tileUpdated has come as often as there are
    // wanted cells.
    while (textured < wanted) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    textured = 0;
    // Drops the steps of the warm load, so the longest and median cover the measured switch alone.
    result = SwitchResult();
    QElapsedTimer timer;
    timer.start();
    map.setMapLevel(MeasuredLevel);
    while (textured < wanted) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    gl.context.makeCurrent(&gl.surface);
    // The steps do not wait for the GL work they queue; the total does, through this call.
    gl.context.functions()->glFinish();
    gl.context.doneCurrent();
    result.totalMs = double(timer.nsecsElapsed()) / 1e6;
    // Sorts a copy, so the optional printout below keeps the order of arrival.
    std::vector<double> steps = result.stepsMs;
    std::sort(steps.begin(), steps.end());
    result.longestStepMs = steps.back();
    result.medianStepMs = steps[steps.size() / 2];
    if (qEnvironmentVariableIsSet("BENCH_STEPS")) {
        for (double step : result.stepsMs) {
            std::printf(" %.1f", step);
        }
        std::printf("\n");
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());
    QGuiApplication app(argc, argv);

    // Keep the user's settings out of it: the world map saves the maps
    // folder and the multiplier.
    QTemporaryDir settingsDir;
    keepSettingsIn(settingsDir.path());

    // Created after the application and the default format, so both members take that format and
    // are destroyed before the application.
    Gl gl;
    gl.surface.create();
    if (!gl.context.create() || !gl.context.makeCurrent(&gl.surface)) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    std::printf("OpenGL: %s\n",
                reinterpret_cast<const char*>(gl.context.functions()->glGetString(GL_RENDERER)));
    gl.context.doneCurrent();

    QTemporaryDir mapsDir;
    std::printf("GUI-thread steps per tile arrival and one tile's mirror+upload alone: "
                "longest / median, ms\n");
    std::printf("%-6s %-5s %5s %10s %10s %6s %17s %19s\n", "tile", "mult", "cells", "decode ms",
                "switch ms", "ratio", "arrival steps", "mirror+upload");
    for (int size : {1024, 2048}) {
        const QString folder = mapsDir.filePath(QStringLiteral("tiles%1").arg(size));
        // The viewport at multiplier 100 contains the one at 1, so one set of files serves both.
        writeTiles(folder, wantedCells(viewportFor(100.0)), size);
        for (double multiplier : {1.0, 100.0}) {
            const std::vector<QPoint> cells = wantedCells(viewportFor(multiplier));
            // Warm the file cache the same way for both measurements.
            decodeAloneMs(folder, cells);
            const double decode = decodeAloneMs(folder, cells);
            const SwitchResult switched = measureSwitch(gl, folder, multiplier, cells.size());
            const UploadResult upload = mirrorAndUploadMs(gl, folder, cells);
            // The ratio is switch time over decode time: 100 ms against 400 ms prints 0.25, and
            // values below 1 mean the switch beat decoding one by one.
            std::printf("%-6d %-5g %5zu %10.1f %10.1f %6.2f %9.1f / %5.1f %11.1f / %5.1f\n", size,
                        multiplier, cells.size(), decode, switched.totalMs,
                        switched.totalMs / decode, switched.longestStepMs, switched.medianStepMs,
                        upload.longestMs, upload.medianMs);
            std::fflush(stdout);
        }
    }
    return 0;
}
