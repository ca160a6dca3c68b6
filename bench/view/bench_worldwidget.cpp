// The map view at 10,000, 100,000 and 1,000,000 route points with 1.1 links
// per point, in a 1600 x 1000 window: what one change costs until it is
// drawn, what a frame costs, and what opening costs, each beside the
// baseline it is compared with, measured in the same run:
//
// - the full rebuild of the graph's buffers beside filling the same vertex
//   arrays in a plain loop and uploading them;
// - one character report, one rubber-band move, one moved, added or deleted
//   point until its upload is done (the frame that draws it is timed on its
//   own); a dragged point beside writing its and its links' vertices into a
//   buffer by hand, an added or deleted one beside that plus the same edit
//   on a second store that nothing listens to;
// - the rubber band's release beside a plain walk over the grid cells it
//   covers, for a small band and for one holding about 10,000 points at
//   1,000,000 beside a scan of its cells that collects the points inside;
// - a frame with every point in view beside the same frame at 10,000 points,
//   with names beside without (the labels kept, and chosen anew for a view
//   moved by one unit), and a pan step with about 1,000 points in view
//   beside the same step at 10,000 points, both of the lattice that fills
//   the world and of the 1,000,000 lattice's middle 10,000 points, which
//   give the same view (the two taking turns); the label choice on its own for
//   both views, beside a plain walk over the named points in view and
//   beside the same choice measuring every name afresh;
// - start to the first painted map beside the load alone, and memory after
//   five reopens beside one open, each once the full layout and the grids
//   are in place; the one-way arrowheads' take of every one-way link (the
//   part on the GUI thread) beside a plain walk over the links.
//
// Runs the real WorldWidget with the one-way arrowheads the editor draws over
// it; start it under a display (tools/with-xvfb.sh).

#include "support/benchrun.h"
#include "support/latticeroute.h"

#include "database/gpsdatabase.h"
#include "database/gpslink.h"
#include "database/gpspoint.h"
#include "view/graphlayer.h"
#include "view/labellayer.h"
#include "view/labelplacer.h"
#include "view/labelwidths.h"
#include "view/onewayarrowlayer.h"
#include "view/worldwidget.h"
#include "world/worldmap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int ViewWidth = 1600;
constexpr int ViewHeight = 1000;
// The whole world fits into the view at 300 units per pixel.
constexpr int WorldSpan = 290000;
constexpr double ZoomedOut = 300.0;

// The same vertex data as the graph layer's, filled by hand and uploaded
// into fresh buffers.
void plainRebuild(const GpsDatabase& database)
{
    std::vector<float> points;
    points.reserve(database.points().size() * 4);
    for (const auto& entry : database.points()) {
        const QVector3D p = entry.second->position();
        points.insert(points.end(), {p.x(), p.y(), 0.0f, 0.0f});
    }
    std::vector<float> links;
    links.reserve(database.links().size() * 12);
    for (const auto& entry : database.links()) {
        float vertices[12];
        GraphLayer::linkVertices(*entry.second, vertices);
        links.insert(links.end(), vertices, vertices + 12);
    }
    QOpenGLVertexArrayObject pointsVao;
    QOpenGLVertexArrayObject linksVao;
    QOpenGLBuffer pointBuffer(QOpenGLBuffer::VertexBuffer);
    QOpenGLBuffer linkBuffer(QOpenGLBuffer::VertexBuffer);
    const auto upload = [](QOpenGLVertexArrayObject& vao, QOpenGLBuffer& buffer,
                           const std::vector<float>& data) {
        vao.create();
        vao.bind();
        buffer.create();
        buffer.bind();
        buffer.allocate(data.data(), int(data.size() * sizeof(float)));
        vao.release();
        buffer.release();
    };
    upload(pointsVao, pointBuffer, points);
    upload(linksVao, linkBuffer, links);
}

// What a point's change must cost at least: its vertex and its links'
// vertices built and written into a buffer.
void plainPointWrite(QOpenGLBuffer& buffer, const GpsPoint& point)
{
    float vertex[4];
    GraphLayer::pointVertex(point, vertex);
    buffer.bind();
    buffer.write(0, vertex, sizeof vertex);
    int offset = int(sizeof vertex);
    for (const GpsLink* link : point.links()) {
        float vertices[12];
        GraphLayer::linkVertices(*link, vertices);
        buffer.write(offset, vertices, sizeof vertices);
        offset += int(sizeof vertices);
    }
    buffer.release();
}

// Resident memory of this process in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

void print(const char* what, int count, double value, double baseline, const char* unit = "ms")
{
    std::printf("%-34s %9d %11.3f %11.3f %8.2f  %s\n", what, count, value, baseline,
                baseline > 0 ? value / baseline : 0.0, unit);
    std::fflush(stdout);
}

void report(WorldMap& map, int step)
{
    ZelvarObjectInfo info;
    info.objId = 7;
    info.name = QStringLiteral("Hero");
    const QRect v = map.viewport();
    info.x = v.center().x() + (step % 2 == 0 ? 10 : -10);
    info.y = v.center().y();
    map.updateGameObjectInfo(info);
}

// The point nearest to the centre of the view.
std::shared_ptr<GpsPoint> pointNear(const GpsDatabase& database, const QPoint& at)
{
    std::shared_ptr<GpsPoint> best;
    double bestDistance = 1e300;
    for (const auto& entry : database.points()) {
        const double dx = entry.second->position().x() - at.x();
        const double dy = entry.second->position().y() - at.y();
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = entry.second;
        }
    }
    return best;
}

// A world map in a shown view of ViewWidth x ViewHeight, with the one-way
// arrowheads the editor draws over it: the overlay that draws with no probe
// shown and the checks closed.
struct ShownMap
{
    explicit ShownMap(const QString& safetyCopies)
        : view(&map, nullptr)
    {
        // Opening a file copies it for safety; the copies stay with the files.
        map.setSafetyCopyFolder(safetyCopies);
        auto layer = std::make_unique<OneWayArrowLayer>(&map);
        arrows = layer.get();
        QObject::connect(&map, &WorldMap::graphChanged, &view,
                         [this](const GraphChange& change) { arrows->applyGraphChange(change); });
        view.addOverlay(std::move(layer));
        view.setShowNames(true);
        view.resize(ViewWidth, ViewHeight);
        view.show();
        while (!view.isValid() || !view.windowHandle() || !view.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
    }

    void frame() { view.grabFramebuffer(); }

    // A large graph's first frame is drawn before its full layout, which is
    // made on a thread and put in place by a frame the view asks for, and
    // before the grids of points, which are filled right after it: the
    // event loop runs until both are done (bounded).
    void settle()
    {
        for (int i = 0; i < 600 && (view.graphLayer().isLayoutPending() || !map.pointGridsFilled());
             ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    void zoom(double multiplier, const QPoint& centre)
    {
        map.setMapMultiplier(multiplier);
        view.moveWorld(map.viewport().topLeft());
        map.centerOn(centre.x(), centre.y());
        frame();
    }

    // Pan steps of 200 world units to and fro: the best of steps.
    double pan(int steps)
    {
        return fastest(steps, [&, step = 0]() mutable {
            view.moveWorld(map.viewport().topLeft() + QPoint(++step % 2 == 0 ? 200 : -200, 0));
            frame();
        });
    }

    WorldMap map;
    WorldWidget view;
    OneWayArrowLayer* arrows = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(marlwick);

    QTemporaryDir dir;
    keepSettingsIn(dir.filePath(QStringLiteral("s")));

    ShownMap shown(dir.filePath(QStringLiteral("safety-copies")));
    WorldMap& map = shown.map;
    WorldWidget& view = shown.view;
    OneWayArrowLayer* arrowLayer = shown.arrows;
    const auto frame = [&] { shown.frame(); };
    const auto settle = [&] { shown.settle(); };
    const auto zoom = [&](double multiplier, const QPoint& centre) {
        shown.zoom(multiplier, centre);
    };
    const QPoint middle(WorldSpan / 2, WorldSpan / 2);

    std::printf("A frame is timed through grabFramebuffer(), which paints and reads back.\n");
    std::printf("%-34s %9s %11s %11s %8s\n", "figure", "points", "value", "baseline", "ratio");
    double allInViewAt10k = 0.0;
    double panAt10k = 0.0;
    // The sizes to measure may be given on the command line.
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(QByteArray(argv[i]).toInt());
    if (counts.empty())
        counts = {10000, 100000, 1000000};
    for (int count : counts) {
        const QString path = dir.filePath(QStringLiteral("route%1.db3").arg(count));
        writeLatticeRoute(path, count, WorldSpan);
        const int runs = count >= 1000000 ? 3 : 7;

        // Opening: the load alone (the store is freed after its timer
        // stopped), then start to the first painted map, with the view
        // looking at a small part of the world.
        map.setDatabasePath(QString());
        zoom(1.0, middle);
        const double before = residentMb();
        double load = 1e300;
        for (int i = 0; i < 2; ++i) {
            QElapsedTimer timer;
            timer.start();
            const GpsDatabase database(path);
            load = std::min(load, timer.nsecsElapsed() / 1e6);
        }
        double firstPaint = 1e300;
        for (int i = 0; i < 2; ++i) {
            map.setDatabasePath(QString());
            frame();
            firstPaint = std::min(firstPaint, fastest(1, [&] {
                                      map.setDatabasePath(path);
                                      frame();
                                  }));
        }
        print("start to first painted map", count, firstPaint, load);
        // Memory is compared once the full layout and the grids are in place.
        settle();
        const double oneOpen = residentMb() - before;
        for (int i = 0; i < 5; ++i) {
            map.setDatabasePath(path);
            frame();
        }
        settle();
        print("memory after five reopens", count, residentMb() - before, oneOpen, "MB");
        GpsDatabase& database = *map.database();

        // The arrowheads' take of every one-way link, as right after a
        // database's first frame: what it costs the GUI thread (a walk split
        // over a few threads; the links' grid is filled on a thread of its
        // own) beside a plain walk over the links that gathers the one-way
        // ones' ends.
        double take = 1e300;
        for (int i = 0; i < runs; ++i) {
            arrowLayer->applyGraphChange(GraphChange::everything());
            view.prepareFrame();
            take = std::min(take, fastest(1, [&] { arrowLayer->workAfterFrame(); }));
            for (int wait = 0; wait < 600 && arrowLayer->isTaking(); ++wait) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                view.prepareFrame();
            }
        }
        const double walk = fastest(runs, [&] {
            std::vector<QVector3D> ends;
            for (const auto& entry : database.links()) {
                if (entry.second->isOneWay()) {
                    ends.push_back(entry.second->start()->position());
                    ends.push_back(entry.second->end()->position());
                }
            }
            if (ends.size() == 1)
                std::printf("-");
        });
        print("arrowheads' take, GUI thread", count, take, walk);

        // The whole graph's buffers, beside the plain fill and upload. A
        // change's own work ends when the view has uploaded it (prepareFrame
        // and a finish); drawing is timed on its own below.
        const auto finish = [&] {
            view.makeCurrent();
            view.context()->functions()->glFinish();
            view.doneCurrent();
        };
        const double rebuild = fastest(runs, [&] {
            view.updateBuffers();
            view.prepareFrame();
            finish();
        });
        const double plain = fastest(runs, [&] {
            view.makeCurrent();
            plainRebuild(database);
            view.context()->functions()->glFinish();
            view.doneCurrent();
        });
        print("full rebuild of the graph", count, rebuild, plain);
        frame();

        // Single changes until uploaded. The character report and the band
        // move are measured on their own (goals 1 ms and 2 ms); the points'
        // changes beside writing their vertices into a buffer by hand.
        const double character = fastest(runs * 5, [&, step = 0]() mutable {
            report(map, ++step);
            view.prepareFrame();
            finish();
        });
        print("character report", count, character, 0.0);
        const QRect v = map.viewport();
        const double bandMove = fastest(runs * 5, [&, step = 0]() mutable {
            view.changeSelectionRect(
                QRect(v.topLeft() + QPoint(50, 50), v.center() + QPoint(++step % 2, 0)));
            view.prepareFrame();
            finish();
        });
        print("rubber-band move", count, bandMove, 0.0);
        view.changeSelectionRect(QRect());

        view.makeCurrent();
        QOpenGLBuffer scratch(QOpenGLBuffer::VertexBuffer);
        scratch.create();
        scratch.bind();
        scratch.allocate(64 * 1024);
        scratch.release();
        view.doneCurrent();
        const std::shared_ptr<GpsPoint> dragged = pointNear(database, v.center());
        const double pointBaseline = fastest(runs * 5, [&] {
            view.makeCurrent();
            plainPointWrite(scratch, *dragged);
            view.context()->functions()->glFinish();
            view.doneCurrent();
        });
        const double drag = fastest(runs * 5, [&, step = 0]() mutable {
            const QVector3D p = dragged->position();
            dragged->setPosition(QVector3D(p.x() + (++step % 2 == 0 ? 3 : -3), p.y(), p.z()));
            view.pointUpdated(*dragged);
            view.prepareFrame();
            finish();
        });
        print("drag move", count, drag, pointBaseline);
        // The first drag step after the layout that takes the point far
        // across the world: its links, now longer than a cell's reach, take
        // slots past the last. Beside the same hand-written write.
        const QVector3D home = dragged->position();
        const double farDrag = fastest(1, [&] {
            dragged->setPosition(QVector3D(home.x() + 40000, home.y(), home.z()));
            view.pointUpdated(*dragged);
            view.prepareFrame();
            finish();
        });
        dragged->setPosition(home);
        view.pointUpdated(*dragged);
        view.prepareFrame();
        finish();
        print("far drag move, the first", count, farDrag, pointBaseline);
        // Adding and deleting go through the store, whose notification
        // drives the view: beside the same edits on a second, unconnected
        // store of the same file plus the hand-written vertex write.
        const QString copyPath = dir.filePath(QStringLiteral("copy%1.db3").arg(count));
        QFile::remove(copyPath);
        QFile::copy(path, copyPath);
        GpsDatabase alone(copyPath);
        const std::shared_ptr<GpsPoint> aloneAnchor = alone.points().begin()->second;
        const auto addAndRemove = [&](GpsDatabase& store, GpsPoint* anchor, const QPoint& at,
                                      double* addTime, double* removeTime) {
            std::shared_ptr<GpsPoint> added;
            *addTime = std::min(*addTime, fastest(1, [&] {
                store.beginTransaction();
                added = store.addPoint(at.x(), at.y(), 0, QString());
                store.addLink(anchor, added.get(), false);
                store.commitTransaction();
                view.prepareFrame();
                finish();
            }));
            *removeTime = std::min(*removeTime, fastest(1, [&] {
                store.removePoint(added);
                view.prepareFrame();
                finish();
            }));
        };
        double add = 1e300;
        double remove = 1e300;
        double aloneAdd = 1e300;
        double aloneRemove = 1e300;
        for (int i = 0; i < runs * 5; ++i) {
            const QPoint at = v.center() + QPoint(i * 5, 20);
            addAndRemove(database, dragged.get(), at, &add, &remove);
            addAndRemove(alone, aloneAnchor.get(), at, &aloneAdd, &aloneRemove);
        }
        print("added point (store and view)", count, add, aloneAdd + pointBaseline);
        print("deleted point (store and view)", count, remove, aloneRemove + pointBaseline);
        frame();
        print("frame, about a dozen points in view", count, fastest(runs * 3, frame), 0.0);

        // The rubber band's release beside a plain walk over the grid cells
        // it covers (the selection is cleared again outside the timing).
        const QRect band(v.topLeft() + QPoint(50, 50), v.center());
        const double release = fastest(runs, [&] { map.selectPointsInRect(band); });
        const double cells = fastest(runs, [&] {
            int found = 0;
            map.pointGrid().forEachCandidate(band, [&](const PointGrid::Entry& entry) {
                found += entry.x >= band.left() ? 1 : 0;
            });
            if (found < 0)
                std::printf("-");
        });
        print("rubber-band release", count, release, cells);
        database.clearSelection();
        map.updateElements();

        // A band of 29,000 x 29,000 units around the middle, about 10,000
        // points at 1,000,000 (100 at 10,000): its release until the
        // selection is uploaded, beside a plain scan of the grid cells it
        // covers that collects the points inside, each the best of five times
        // the usual runs. The selection is cleared and uploaded again between
        // runs, outside the timing.
        const QRect wide(middle - QPoint(14500, 14500), QSize(29000, 29000));
        double wideRelease = 1e300;
        size_t held = 0;
        for (int i = 0; i < runs * 5; ++i) {
            database.clearSelection();
            view.prepareFrame();
            finish();
            wideRelease = std::min(wideRelease, fastest(1, [&] {
                                       map.selectPointsInRect(wide);
                                       view.prepareFrame();
                                       finish();
                                   }));
            held = database.selectedCount();
        }
        std::vector<GpsPoint*> inside;
        const double wideScan = fastest(runs * 5, [&] {
            inside.clear();
            map.pointGrid().forEachInRect(
                wide, [&inside](const PointGrid::Entry& entry) { inside.push_back(entry.value); });
        });
        std::printf("  (the band holds %zu points, the scan found %zu)\n", held, inside.size());
        print("band release, ~10,000 at 1M", count, wideRelease, wideScan);
        database.clearSelection();
        map.updateElements();
        frame();

        // Frames: everything in view, with and without names, the best of
        // as many frames at every size, as the ratio compares the sizes.
        zoom(ZoomedOut, middle);
        constexpr int AllInViewFrames = 9;
        const double allInView = fastest(AllInViewFrames, frame);
        if (count == 10000)
            allInViewAt10k = allInView;
        print("frame, all points in view", count, allInView, allInViewAt10k);
        view.setShowNames(false);
        const double withoutNames = fastest(AllInViewFrames, frame);
        view.setShowNames(true);
        print("frame with names (10% named)", count, allInView, withoutNames);
        // The labels are kept while the view stays; a frame of a view moved
        // by one world unit chooses them anew, beside the same frames
        // without names.
        const auto nudged = [&] {
            return fastest(runs, [&, step = 0]() mutable {
                view.moveWorld(map.viewport().topLeft() + QPoint(++step % 2 == 0 ? 1 : -1, 0));
                frame();
            });
        };
        const double chosenAnew = nudged();
        view.setShowNames(false);
        const double nudgedWithoutNames = nudged();
        view.setShowNames(true);
        print("frame, labels chosen anew", count, chosenAnew, nudgedWithoutNames);
        // The choice on its own, beside a plain walk over the named points
        // in view through the same grid.
        const PointGrid& named = map.namedPointGrid();
        LabelWidths keptWidths(LabelLayer::labelFont());
        LabelPlacer placer;
        const auto choose = [&](LabelWidths* widths) {
            return LabelLayer::chooseLabels(named, {}, {}, map.view(), view.size(), widths, &placer)
                .size();
        };
        const double choice = fastest(runs, [&] { choose(&keptWidths); });
        const double namedWalk = fastest(runs, [&] {
            int found = 0;
            named.forEachInRect(map.viewport(), [&](const PointGrid::Entry& entry) {
                found += entry.value->name().isEmpty() ? 0 : 1;
            });
            if (found < 0)
                std::printf("-");
        });
        print("label choice, all in view", count, choice, namedWalk);

        // A pan step with about 1,000 points in view at 1,000,000 points,
        // the best of as many steps at every size: the fastest of more runs
        // would favour the smaller sizes, which the ratio compares with.
        zoom(7.5, middle);
        constexpr int PanSteps = 21;
        double pan = shown.pan(PanSteps);
        if (count == 10000)
            panAt10k = pan;
        print("pan step, ~1,000 in view at 1M", count, pan, panAt10k);
        if (count == 1000000) {
            // The same view of a graph of 10,000 points: the lattice's middle
            // 100 x 100 points, the same points, names and links the view
            // shows of the whole lattice, in a second view of the same size.
            // The two take turns in rounds, the best of each counting, so
            // that a change in the machine's load weighs on both alike.
            ShownMap part(dir.filePath(QStringLiteral("safety-copies")));
            const QString partPath = dir.filePath(QStringLiteral("route-middle.db3"));
            writeLatticeRoute(partPath, count, WorldSpan, 100);
            part.map.setDatabasePath(partPath);
            part.frame();
            part.settle();
            part.zoom(7.5, middle);
            double partPan = 1e300;
            for (int round = 0; round < 3; ++round) {
                pan = std::min(pan, shown.pan(PanSteps));
                partPan = std::min(partPan, part.pan(PanSteps));
            }
            std::printf("  (the middle part holds %zu points)\n",
                        part.map.database()->points().size());
            print("pan step, the same view at 10k", count, pan, partPan);
            part.map.setDatabasePath(QString());
        }
        view.setShowNames(false);
        const double panWithoutNames = shown.pan(PanSteps);
        view.setShowNames(true);
        print("pan step, names beside none", count, pan, panWithoutNames);
        // A pan step's choice with the widths kept from the step before,
        // beside the same choice measuring every name afresh.
        const double panChoice = fastest(PanSteps, [&] { choose(&keptWidths); });
        const double panChoiceFresh = fastest(PanSteps, [&] {
            LabelWidths fresh(LabelLayer::labelFont());
            choose(&fresh);
        });
        print("label choice, pan view", count, panChoice, panChoiceFresh);
        zoom(1.0, middle);
    }
    map.setDatabasePath(QString());
    return 0;
}
