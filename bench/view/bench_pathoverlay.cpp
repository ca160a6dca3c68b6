// One frame of the map view with a path probe of 10,000 links drawn over the
// graph, beside the same frame without the probe, in the same run. The route
// is a serpentine of 10,001 points filling a 1600 x 1000 view, every tenth
// link one-way (so the one-way arrowhead layer is in both frames); then the
// same with every point half a pixel above or below its row, bends the drawn
// path leaves out, and with every point a pixel above or below its row, two
// pixels off the straight line through its neighbours, so that no point of
// the drawn path can be left out. Runs the real
// WorldWidget in a window; start it under a display (tools/with-xvfb.sh).

#include "support/routefilewriter.h"

#include "database/gpsdatabase.h"
#include "models/routeanalyzer.h"
#include "view/onewayarrowlayer.h"
#include "view/pathprobelayer.h"
#include "view/worldwidget.h"
#include "world/worldmap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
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
    analyzer.setDatabase(nullptr);
    return 0;
}
