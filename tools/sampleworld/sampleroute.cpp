/*
 * Lays a fixed route of points and links over the sample terrain and stores it in a new database.
 * SampleRoute::write opens the database and runs buildRoute inside one transaction, with a Builder
 * doing the inserts and keeping the tallies. A failed insert does not stop the building: it is
 * remembered, and write looks at it once the transaction has ended.
 */
#include "sampleworld/sampleroute.h"

#include "database/gpsdatabase.h"
#include "sampleworld/terrainpainter.h"

#include <QFile>

#include <cmath>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

// The fields are filled by position in write(), so their order matters there. The raw pointers are
// usable only as long as the database keeps its points.
struct Builder
{
    GpsDatabase& database;
    const TerrainPainter& terrain;
    std::vector<GpsPoint*> points;
    int links = 0;
    bool failed = false;

    GpsPoint* add(double x, double y, const QString& name = QString())
    {
        const double h = terrain.height(x, y);
        // Ground at or below sea level gets 0, and above it each 0.1 of terrain height adds 300
        // units.
        const int z = int(std::lround(std::max(0.0, h - TerrainPainter::SeaLevel) * 3000.0));
        const auto point = database.addPoint(int(std::lround(x)), int(std::lround(y)), z, name);
        if (!point) {
            failed = true;
            return nullptr;
        }
        points.push_back(point.get());
        return point.get();
    }

    void link(GpsPoint* start, GpsPoint* end, bool oneWay = false)
    {
        // An end is null when its add() failed. Skipping the link lets the building go on, and the
        // failed flag already records the error.
        if (!start || !end)
            return;
        database.addLink(start, end, oneWay);
        ++links;
    }
};

void buildRoute(Builder* route)
{
    const double cx = TerrainPainter::IslandCentreX;
    const double cy = TerrainPainter::IslandCentreY;

    // The loop: eighteen points on a wobbly ellipse, clockwise from the east.
    const int loopSize = 18;
    const QString loopNames[loopSize] = {
        QStringLiteral("Market"),
        {},
        {},
        {},
        {},
        QStringLiteral("Old Mill"),
        {},
        {},
        {},
        QStringLiteral("Chapel"),
        {},
        {},
        {},
        QStringLiteral("Кузница"),
        {},
        {},
        {},
        {},
    };
    std::vector<GpsPoint*> loop;
    // Steps of 20 degrees. At i = 0 the wobble is 1 + 0 + 0.05, which puts the first point 9450
    // units east of the centre.
    for (int i = 0; i < loopSize; ++i) {
        const double angle = 2.0 * Pi * i / loopSize;
        const double wobble = 1.0 + 0.08 * std::sin(3.0 * angle) + 0.05 * std::cos(5.0 * angle);
        loop.push_back(route->add(cx + 9000.0 * wobble * std::cos(angle),
                                  cy + 7000.0 * wobble * std::sin(angle), loopNames[i]));
    }
    // The remainder joins the last point, 17, back to point 0 and closes the loop.
    for (int i = 0; i < loopSize; ++i)
        route->link(loop[size_t(i)], loop[size_t((i + 1) % loopSize)]);

    // East from the market into the next cell.
    GpsPoint* previous = loop.front();
    // 1.13 is the most the wobble can reach (1 + 0.08 + 0.05), so the branch starts outside the
    // loop whatever its shape.
    const double eastStart = cx + 9000.0 * 1.13;
    for (int i = 1; i <= 7; ++i) {
        const double x = eastStart + i * 2900.0;
        const double y = cy + 1800.0 * std::sin(i * 0.9);
        GpsPoint* next = route->add(x, y, i == 7 ? QStringLiteral("Eastwatch") : QString());
        route->link(previous, next);
        previous = next;
    }

    // A one-way ring round Eastwatch, entered and left at its first point.
    const double ringX = eastStart + 7 * 2900.0 + 2600.0;
    // The same height on the map as the branch's last point. The ring's first point, at angle Pi,
    // lies 2600 - 1800 = 800 units east of it.
    const double ringY = cy + 1800.0 * std::sin(7 * 0.9);
    std::vector<GpsPoint*> ring;
    for (int i = 0; i < 4; ++i) {
        const double angle = Pi + Pi / 2.0 * i;
        ring.push_back(route->add(ringX + 1800.0 * std::cos(angle),
                                  ringY + 1800.0 * std::sin(angle),
                                  i == 0 ? QStringLiteral("Ring Road") : QString()));
    }
    // This link is two-way and the only connection to the ring, so it serves as both entrance and
    // exit.
    route->link(previous, ring.front());
    for (size_t i = 0; i < ring.size(); ++i)
        route->link(ring[i], ring[(i + 1) % ring.size()], true);

    // North from the top of the loop, downhill only, into cell (20, 17).
    previous = loop[size_t(loopSize * 3 / 4)];
    // The path leaves from loop index 18 * 3 / 4 = 13, at 260 degrees, since the division drops
    // the fraction.
    for (int i = 1; i <= 6; ++i) {
        const double x = cx + 1500.0 * std::sin(i * 1.3);
        const double y = cy - 7000.0 - i * 3400.0;
        GpsPoint* next = route->add(x, y, i == 6 ? QStringLiteral("Каменоломня") : QString());
        route->link(previous, next, true);
        previous = next;
    }

    // A landmark with no way to it yet: on the west coast if that lies in the
    // neighbouring cell, else at the cell's far side.
    const double lighthouseY = cy + 9000.0;
    const double westmost = -TerrainPainter::CellSize + 500.0;
    double lighthouseX = cx;
    // Looks one step of 250 units ahead and moves only if that spot is land and still inside the
    // limit, so a step never ends in the sea.
    while (lighthouseX - 250.0 > westmost
           && route->terrain.height(lighthouseX - 250.0, lighthouseY) >= TerrainPainter::SeaLevel)
        lighthouseX -= 250.0;
    route->add(lighthouseX, lighthouseY, QStringLiteral("Lighthouse"));
}

} // namespace

bool SampleRoute::write(const QString& path, const TerrainPainter& terrain, int* pointCount,
                        int* linkCount, QString* error)
{
    // Tested before GpsDatabase gets the path, so an existing file is left as it is.
    if (QFile::exists(path)) {
        *error = QStringLiteral("%1 already exists").arg(path);
        return false;
    }
    GpsDatabase database(path);
    if (!database.isOpen()) {
        *error = database.errorString();
        return false;
    }
    QString editError;
    // The signal carries the reason for a failed edit. A later message replaces an earlier one, so
    // the last is reported.
    QObject::connect(&database, &GpsDatabase::editFailed, &database,
                     [&editError](const QString& message) { editError = message; });
    Builder route{database, terrain, {}, 0, false};
    database.beginTransaction();
    buildRoute(&route);
    database.commitTransaction();
    // Checked after the commit, so a message sent during it counts as well. The two counts are set
    // only on success.
    if (route.failed || !editError.isEmpty()) {
        *error =
            editError.isEmpty() ? QStringLiteral("cannot add points to %1").arg(path) : editError;
        return false;
    }
    *pointCount = int(route.points.size());
    *linkCount = route.links;
    return true;
}
