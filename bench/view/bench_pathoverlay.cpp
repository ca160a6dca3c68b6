// One frame of the map view with a path probe of 10,000 links drawn over the
// graph, beside the same frame without the probe, in the same run. The route
// is a serpentine of 10,001 points filling a 1600 x 1000 view, every tenth
// link one-way (so the one-way arrowhead layer is in both frames); then the
// same with every point half a pixel above or below its row, bends the drawn
// path leaves out, and with every point a pixel above or below its row, two
// pixels off the straight line through its neighbours, so that no point of
// the drawn path can be left out. Then a frame with a probe whose end cannot
// be reached from its start, where every point reachable from the start is
// marked, beside the same frame without the probe: a comb of 1,000,000
// points all reachable, seen whole, zoomed in to about 1,000 of them, and
// seen whole with the zoom changed every frame.
// Runs the real WorldWidget in a window; start it under a display
// (tools/with-xvfb.sh).

#include "support/benchrun.h"
#include "support/routefilewriter.h"

#include "database/gpsdatabase.h"
#include "models/routeanalyzer.h"
#include "view/onewayarrowlayer.h"
#include "view/pathprobelayer.h"
#include "view/worldwidget.h"
#include "world/worldmap.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>
#include <utility>

namespace {

constexpr int ViewWidth = 1600;
constexpr int ViewHeight = 1000;
constexpr int Columns = 100;
constexpr int PointCount = 10001;

// The serpentine; with wobble, points lie alternately wobble world units
// above and below their row.
void writeDatabase(const QString& path, double wobble)
{
    RouteFileWriter file(path);
    for (int id = 1; id <= PointCount; ++id) {
        const int row = (id - 1) / Columns;
        const int column = row % 2 ? Columns - 1 - (id - 1) % Columns : (id - 1) % Columns;
        file.addPoint(id, 20 + column * 31.0, 20 + row * 19.0 + (id % 2 ? wobble : -wobble));
    }
    for (int id = 1; id < PointCount; ++id)
        file.addLink(id, id + 1, id % 10 == 0);
}

// side x side points ReachableSpacing world units apart, each row linked
// from left to right and the first column from top to bottom, all links
// two-way, so that every point can be reached from the first; and one
// point on its own beyond the last row, which cannot.
constexpr int ReachableSide = 1000;
constexpr double ReachableSpacing = 40.0;
constexpr int ReachableCount = ReachableSide * ReachableSide;
constexpr int LonePoint = ReachableCount + 1;

void writeComb(const QString& path)
{
    RouteFileWriter file(path);
    for (int id = 1; id <= ReachableCount; ++id) {
        const int row = (id - 1) / ReachableSide;
        const int column = (id - 1) % ReachableSide;
        file.addPoint(id, column * ReachableSpacing, row * ReachableSpacing);
    }
    file.addPoint(LonePoint, 0, ReachableSide * ReachableSpacing);
    for (int id = 1; id <= ReachableCount; ++id) {
        const int column = (id - 1) % ReachableSide;
        if (column + 1 < ReachableSide)
            file.addLink(id, id + 1, false);
        if (column == 0 && id + ReachableSide <= ReachableCount)
            file.addLink(id, id + ReachableSide, false);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(marlwick);

    QTemporaryDir dir;
    keepSettingsIn(dir.filePath(QStringLiteral("s")));

    WorldMap map;
    map.setSafetyCopyFolder(dir.filePath(QStringLiteral("safety-copies")));
    map.setMapMultiplier(2.0);
    WorldWidget view(&map, nullptr);
    view.setShowNames(false);
    view.resize(ViewWidth, ViewHeight);
    view.show();
    while (!view.isValid() || !view.windowHandle() || !view.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    RouteAnalyzer analyzer;
    // As the editor adds them: the one-way arrowheads and the path.
    view.addOverlay(std::make_unique<OneWayArrowLayer>(&map));
    auto pathLayer = std::make_unique<PathProbeLayer>(&analyzer);
    PathProbeLayer* band = pathLayer.get();
    QObject::connect(&analyzer, &RouteAnalyzer::probeChanged, [band] { band->invalidate(); });
    view.addOverlay(std::move(pathLayer));

    std::printf("%-26s %12s %12s %7s\n", "frame+grab", "no path", "path", "ratio");
    // At 2 world units per pixel a wobble of 1 puts every point a pixel off
    // the line through its neighbours, a wobble of 2 two pixels.
    const std::pair<const char*, double> routes[] = {{"10,000-link path", 0.0},
                                                     {"every point bent 1/2 px", 1.0},
                                                     {"every point bent 1 px", 2.0}};
    for (const auto& [name, wobble] : routes) {
        const QString path = dir.filePath(QStringLiteral("path-%1.db3").arg(wobble));
        writeDatabase(path, wobble);
        analyzer.setDatabase(nullptr);
        map.setDatabasePath(path);
        map.centerOn(ViewWidth, ViewHeight);
        analyzer.setDatabase(map.database());
        QCoreApplication::processEvents();

        // A frame is timed through a framebuffer grab, which paints and
        // reads the picture back; both frames carry the same read-back. The
        // two frames take turns in rounds, so that a change in the machine's
        // load weighs on both alike.
        const int rounds = 5;
        const int runs = 10;
        double without = 1e300;
        double with = 1e300;
        for (int round = 0; round < rounds; ++round) {
            analyzer.clearProbe();
            view.grabFramebuffer();
            without = std::min(without, fastest(runs, [&] { view.grabFramebuffer(); }));
            analyzer.setProbe(1, PointCount);
            while (analyzer.isBusy())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            if (analyzer.probe().links.size() != size_t(PointCount - 1)) {
                std::printf("the probe found %zu links\n", analyzer.probe().links.size());
                return 1;
            }
            view.grabFramebuffer();
            with = std::min(with, fastest(runs, [&] { view.grabFramebuffer(); }));
        }
        std::printf("%-26s %9.2f ms %9.2f ms %7.2f\n", name, without, with, with / without);
    }

    // The unreachable probe: the whole comb in view at 45 world units per
    // pixel (a point per 0.9 pixels), and at 1 a view of 40 x 25 points
    // amid the comb; then the whole comb again with every frame zoomed by 2
    // per cent in or out, so that every frame with the probe builds the dots
    // anew (the graph's thinned copy keeps its squares at both zooms).
    const QString combPath = dir.filePath(QStringLiteral("comb.db3"));
    writeComb(combPath);
    analyzer.setDatabase(nullptr);
    map.setDatabasePath(combPath);
    analyzer.setDatabase(map.database());
    QCoreApplication::processEvents();
    std::printf("\n%-26s %12s %12s %7s\n", "frame+grab", "no probe", "unreachable", "ratio");
    const std::tuple<const char*, double, bool> zooms[] = {{"1,000,000 reached, all", 45.0, false},
                                                           {"the same, 1,000 in view", 1.0, false},
                                                           {"all, zoomed every frame", 45.0, true}};
    for (const auto& [name, multiplier, zoomed] : zooms) {
        const int middle = int(ReachableSide * ReachableSpacing / 2);
        const auto zoomTo = [&](double to) {
            map.setMapMultiplier(to);
            view.moveWorld(map.viewport().topLeft());
            map.centerOn(middle, middle);
        };
        zoomTo(multiplier);
        bool stepped = false;
        const auto frame = [&] {
            if (zoomed) {
                stepped = !stepped;
                zoomTo(stepped ? multiplier * 1.02 : multiplier);
            }
            view.grabFramebuffer();
        };
        const int rounds = 3;
        const int runs = 3;
        double without = 1e300;
        double with = 1e300;
        for (int round = 0; round < rounds; ++round) {
            analyzer.clearProbe();
            frame();
            without = std::min(without, fastest(runs, frame));
            analyzer.setProbe(1, LonePoint);
            while (analyzer.isBusy())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            if (analyzer.probe().reachable.size() != size_t(ReachableCount)) {
                std::printf("the probe reached %zu points\n", analyzer.probe().reachable.size());
                return 1;
            }
            frame();
            with = std::min(with, fastest(runs, frame));
        }
        std::printf("%-26s %9.2f ms %9.2f ms %7.2f\n", name, without, with, with / without);
    }
    analyzer.setDatabase(nullptr);
    return 0;
}
