// Rebuild of the map view's vertex buffers (updateBuffers) and one frame, at
// 10,000, 100,000 and 1,000,000 route points with as many links, beside a
// plain loop that fills the same vertex arrays straight from the database's
// maps and uploads them into fresh buffers, with the same context bracket, in
// the same run. Also one frame with the graph beside a frame of the empty map. Runs the real
// WorldWidget in a window; start it under a display (xvfb-run for a virtual one).

#include "support/routeschema.h"

#include "database/gpsdatabase.h"
#include "view/worldwidget.h"
#include "world/worldmap.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QWindow>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int ViewWidth = 1600;
constexpr int ViewHeight = 1000;
constexpr int WorldSpan = 4000000;

// count points scattered over the world, every tenth named, joined into one
// ring of count links, every other one one-way.
void writeDatabase(const QString& path, int count)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, RouteSchema, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    std::mt19937 random(count);
    std::uniform_int_distribution<int> coordinate(0, WorldSpan);
    sqlite3_stmt* point = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO point (id, x, y, z, name) VALUES (?, ?, ?, ?, ?);", -1,
                       &point, nullptr);
    for (int id = 1; id <= count; ++id) {
        sqlite3_bind_int(point, 1, id);
        sqlite3_bind_double(point, 2, coordinate(random));
        sqlite3_bind_double(point, 3, coordinate(random));
        sqlite3_bind_double(point, 4, 0.0);
        const QByteArray name = id % 10 == 0 ? "P" + QByteArray::number(id) : QByteArray();
        sqlite3_bind_text(point, 5, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_step(point);
        sqlite3_reset(point);
    }
    sqlite3_finalize(point);
    sqlite3_stmt* link = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO link (id, start_point_id, end_point_id, one_way) "
                       "VALUES (?, ?, ?, ?);",
                       -1, &link, nullptr);
    for (int id = 1; id <= count; ++id) {
        sqlite3_bind_int(link, 1, id);
        sqlite3_bind_int(link, 2, id);
        sqlite3_bind_int(link, 3, id % count + 1);
        sqlite3_bind_int(link, 4, id % 2);
        sqlite3_step(link);
        sqlite3_reset(link);
    }
    sqlite3_finalize(link);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The same vertex data as the view's, filled by hand from the database.
struct PlainBuffers
{
    QOpenGLVertexArrayObject pointsVao;
    QOpenGLVertexArrayObject linksVao;
    QOpenGLBuffer points{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer links{QOpenGLBuffer::VertexBuffer};
};

void plainRebuild(const GpsDatabase& database)
{
    std::vector<float> points;
    points.reserve(database.points().size() * 4);
    for (const auto& entry : database.points()) {
        const QVector3D p = entry.second->position();
        points.insert(points.end(), {p.x(), p.y(), 0.0f, entry.second->isSelected() ? 1.0f : 0.0f});
    }
    std::vector<float> links;
    links.reserve(database.links().size() * 12);
    for (const auto& entry : database.links()) {
        const GpsLink& link = *entry.second;
        const QVector3D a = link.start()->position();
        const QVector3D b = link.end()->position();
        if (link.isOneWay()) {
            links.insert(links.end(), {a.x(), a.y(), 0.0f, 1.0f, 0.5f, 0.0f, b.x(), b.y(), 0.0f,
                                       0.01f, 0.2f, 0.6f});
        } else {
            links.insert(links.end(), {a.x(), a.y(), 0.0f, 0.9f, 0.9f, 0.5f, b.x(), b.y(), 0.0f,
                                       0.9f, 0.9f, 0.5f});
        }
    }
    PlainBuffers buffers;
    const auto upload = [](QOpenGLVertexArrayObject& vao, QOpenGLBuffer& buffer,
                           const std::vector<float>& data, QOpenGLBuffer::UsagePattern usage) {
        vao.create();
        vao.bind();
        buffer.create();
        buffer.bind();
        buffer.setUsagePattern(usage);
        buffer.allocate(data.data(), int(data.size() * sizeof(float)));
        vao.release();
        buffer.release();
    };
    upload(buffers.pointsVao, buffers.points, points, QOpenGLBuffer::StaticDraw);
    upload(buffers.linksVao, buffers.links, links, QOpenGLBuffer::DynamicDraw);
}

// The fastest of a few runs, in milliseconds.
double fastest(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void finishGl(WorldWidget& view)
{
    view.makeCurrent();
    view.context()->functions()->glFinish();
    view.doneCurrent();
}

} // namespace

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(marlwick);

    QTemporaryDir dir;
    for (auto settingsFormat : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(settingsFormat, QSettings::UserScope, dir.filePath(QStringLiteral("s")));

    WorldMap map;
    // Opening a file copies it for safety; the copies stay with the files.
    map.setSafetyCopyFolder(dir.filePath(QStringLiteral("safety-copies")));
    WorldWidget view(&map, nullptr);
    view.setShowNames(true);
    view.resize(ViewWidth, ViewHeight);
    view.show();
    while (!view.isValid() || !view.windowHandle() || !view.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();

    // A frame is timed through a framebuffer grab, which paints and reads the
    // picture back; the empty map's grab carries the same read-back.
    view.grabFramebuffer();
    const double emptyFrame = fastest(10, [&] { view.grabFramebuffer(); });

    std::printf("%-10s %14s %14s %7s %14s %14s\n", "points", "updateBuffers", "plain loop", "ratio",
                "frame+grab", "empty+grab");
    for (int count : {10000, 100000, 1000000}) {
        const QString path = dir.filePath(QStringLiteral("route%1.db3").arg(count));
        writeDatabase(path, count);
        map.setDatabasePath(path);
        const GpsDatabase& database = *map.database();
        const int runs = count >= 1000000 ? 3 : 7;

        const double rebuild = fastest(runs, [&] {
            view.updateBuffers();
            finishGl(view);
        });
        // The same context bracket as the view's slot, and the same finish.
        const double plain = fastest(runs, [&] {
            view.makeCurrent();
            plainRebuild(database);
            view.doneCurrent();
            finishGl(view);
        });
        const double frame = fastest(runs, [&] { view.grabFramebuffer(); });
        std::printf("%-10d %11.2f ms %11.2f ms %7.2f %11.2f ms %11.2f ms\n", count, rebuild, plain,
                    rebuild / plain, frame, emptyFrame);
        std::fflush(stdout);
    }
    map.setDatabasePath(QString());
    return 0;
}
