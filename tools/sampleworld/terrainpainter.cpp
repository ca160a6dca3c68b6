/*
 * Computes terrain from hashed lattice noise and turns it into tile images. Each pixel is mapped
 * to a world position, where summed noise octaves give a height, and the height differences around
 * it give a shade. Level 0 colours the pixel by height, while higher levels use separate cave
 * noise fields. The grid and the cell name are drawn last, over the finished terrain. The seed is
 * the only state and is never changed after construction, so the same arguments give the same
 * tile.
 */
#include "sampleworld/terrainpainter.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The table must stay sorted by rising height with no two heights equal: the colour lookup takes
// the first stop at or above a height and divides by the gap to the one before.
struct ColourStop
{
    double height;
    int r, g, b;
};

// From deep sea over the shore and the meadows to bare rock and snow.
constexpr ColourStop SurfaceStops[] = {
    {0.00, 18, 40, 88},    {0.36, 52, 108, 165},  {0.40, 96, 156, 196},  {0.403, 226, 212, 164},
    {0.43, 208, 192, 138}, {0.44, 132, 176, 88},  {0.57, 96, 150, 66},   {0.61, 58, 112, 56},
    {0.71, 44, 88, 50},    {0.745, 118, 110, 98}, {0.84, 158, 152, 146}, {0.88, 238, 238, 244},
    {1.00, 250, 250, 255},
};

// Three by five pixel glyphs of the characters of a cell name, one row per
// entry, bit 2 the left column.
struct Glyph
{
    char character;
    unsigned char rows[5];
};

constexpr Glyph Glyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'_', {0, 0, 0, 0, 7}}, {'-', {0, 0, 7, 0, 0}},
};

// Mixes a lattice point and a salt into 32 evenly spread bits. Negative coordinates wrap to large
// unsigned values, which is well defined, so cells left of or above the origin work too.
quint32 hash(qint64 x, qint64 y, quint32 salt)
{
    quint64 h = quint64(x) * 0x9E3779B97F4A7C15ull ^ quint64(y) * 0xC2B2AE3D27D4EB4Full ^ salt;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return quint32(h >> 32);
}

double smooth(double t)
{
    // Eases 0..1 with zero slope at both ends, so noise shows no creases along lattice lines. For
    // example, 0.25 becomes 0.15625.
    return t * t * (3.0 - 2.0 * t);
}

QRgb scaled(int r, int g, int b, double factor)
{
    auto channel = [factor](int value) {
        // Factors above 1 can overshoot: 250 * 1.35 is 337.5, which is held at 255.
        return std::clamp(int(std::lround(value * factor)), 0, 255);
    };
    return qRgb(channel(r), channel(g), channel(b));
}

QRgb darker(QRgb colour, double factor)
{
    return scaled(qRed(colour), qGreen(colour), qBlue(colour), factor);
}

} // namespace

TerrainPainter::TerrainPainter(quint32 seed)
    : m_seed(seed)
{}

// Value noise in the range 0 to below 1: the four lattice corners around the point get hashed
// values, blended by the eased position between them.
double TerrainPainter::noise(double x, double y, quint32 salt) const
{
    // Floor, not truncation, keeps the fraction in 0..1 for negative positions: -0.25 lies in cell
    // -1 at fraction 0.75.
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const qint64 ix = qint64(fx);
    const qint64 iy = qint64(fy);
    const double tx = smooth(x - fx);
    const double ty = smooth(y - fy);
    const quint32 s = salt ^ m_seed * 0x85EBCA6Bu;
    constexpr double Scale = 1.0 / 4294967296.0;
    const double a = hash(ix, iy, s) * Scale;
    const double b = hash(ix + 1, iy, s) * Scale;
    const double c = hash(ix, iy + 1, s) * Scale;
    const double d = hash(ix + 1, iy + 1, s) * Scale;
    // Blends along x on the upper and lower edge, then along y between them. Corners 0.2, 0.6 and
    // 0.4, 0.8 at the middle give 0.4 and 0.6, then 0.5.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Sums octaves, each with half the wavelength and half the weight of the one before. Dividing by
// the total weight, 1.75 for three octaves, keeps the result in the range of a single noise call.
// At least one octave is needed, or this divides zero by zero.
double TerrainPainter::fractal(double x, double y, double wavelength, int octaves,
                               quint32 salt) const
{
    double sum = 0.0;
    double amplitude = 1.0;
    double total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        // A salt of its own gives each octave a different lattice, so their patterns do not line
        // up.
        sum += amplitude * noise(x / wavelength, y / wavelength, salt + quint32(i) * 7919u);
        total += amplitude;
        amplitude *= 0.5;
        wavelength *= 0.5;
    }
    return sum / total;
}

double TerrainPainter::height(double x, double y) const
{
    const double distance =
        std::hypot(x - IslandCentreX, (y - IslandCentreY) * 1.15) / (2.3 * CellSize);
    // Adds 0.28 at the centre, nothing at distance 1 and ever more negative amounts beyond. At
    // distance 2 it is -0.84, more than the noise can make up, so the sea is at its deepest there.
    // Distance 1 is 2.3 cells along x but 2 cells along y.
    const double island = 0.28 * (1.0 - distance * distance);
    return std::clamp(0.72 * fractal(x, y, 22000.0, 8, 11u) + island, 0.0, 1.0);
}

QRgb TerrainPainter::surfaceColour(double h, double shade, double grain) const
{
    const ColourStop* upper =
        std::find_if(std::begin(SurfaceStops), std::end(SurfaceStops),
                     [h](const ColourStop& stop) { return stop.height >= h; });
    // At or below the first stop, or above the last, there is no pair to blend, and upper - 1
    // would be out of range in the first case.
    if (upper == std::begin(SurfaceStops) || upper == std::end(SurfaceStops)) {
        const ColourStop& stop = upper == std::end(SurfaceStops) ? *(upper - 1) : *upper;
        return qRgb(stop.r, stop.g, stop.b);
    }
    const ColourStop& lower = *(upper - 1);
    // Height 0.5 falls between the stops 0.44 and 0.57, so t is about 0.46 and the unlit colour is
    // (115, 164, 78).
    const double t = (h - lower.height) / (upper->height - lower.height);
    auto mix = [t](int from, int to) { return int(std::lround(from + (to - from) * t)); };
    // Water stays flat: it takes neither hill shading nor grain. On land the grain varies the
    // light by up to 6 percent either way.
    const double light = h < SeaLevel ? 1.0 : shade * (0.94 + 0.12 * grain);
    return scaled(mix(lower.r, upper->r), mix(lower.g, upper->g), mix(lower.b, upper->b), light);
}

QRgb TerrainPainter::caveColour(double x, double y, double shade) const
{
    // Tunnels follow the ridges of one noise field, pools lie in the hollows
    // of another.
    const double ridge = 1.0 - std::abs(2.0 * fractal(x, y, 9000.0, 5, 101u) - 1.0);
    const double rock = fractal(x, y, 3000.0, 4, 211u);
    // The ridge peaks at 1 where the noise is 0.5, so this band covers noise from about 0.465 to
    // 0.535. The colour reaches full brightness at ridge 0.97. Being tested first, tunnels cut
    // through pools.
    if (ridge > 0.93) {
        const double t = std::min(1.0, (ridge - 0.93) / 0.04);
        return scaled(int(84 + 46 * t), int(66 + 36 * t), int(50 + 24 * t), shade);
    }
    if (fractal(x, y, 14000.0, 3, 307u) < 0.25)
        return scaled(24, 56, 70, 0.9 + 0.2 * rock);
    return scaled(int(34 + 30 * rock), int(31 + 24 * rock), int(38 + 22 * rock), shade);
}

// The size must be positive, as it divides the cell side. All levels above 0 share the same cave
// terrain and differ only in the label.
QImage TerrainPainter::paintTile(int column, int row, int level, int size) const
{
    QImage image(size, size, QImage::Format_RGB32);
    const double unitsPerPixel = double(CellSize) / size;
    const double left = double(column - TileGrid::OriginColumn) * CellSize;
    const double top = double(row - TileGrid::OriginRow) * CellSize;

    // Heights on a grid one pixel wider on every side, for the hill shading.
    const int span = size + 2;
    std::vector<double> heights(size_t(span) * size_t(span));
    for (int py = 0; py < span; ++py) {
        // Grid entry 1 is pixel 0, so the half-pixel offset is subtracted here and added in the
        // painting loop; both name the same pixel centre. The outer ring samples the neighbouring
        // cells' ground, which keeps the shading continuous across tile edges.
        const double y = top + (py - 0.5) * unitsPerPixel;
        for (int px = 0; px < span; ++px) {
            const double x = left + (px - 0.5) * unitsPerPixel;
            heights[size_t(py) * span + px] =
                level > 0 ? fractal(x, y, 5000.0, 5, 401u) : height(x, y);
        }
    }

    // Shading does not depend on the pixel size: slopes are per world unit.
    const double relief = (level > 0 ? 900.0 : 2600.0) / (2.0 * unitsPerPixel);
    for (int py = 0; py < size; ++py) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        const double y = top + (py + 0.5) * unitsPerPixel;
        for (int px = 0; px < size; ++px) {
            // Points at the upper left of the 3 by 3 block around the pixel. At size 512 the span
            // is 514, and for pixel (0, 0) the centre is entry 515: row 1, column 1.
            const double* above = &heights[size_t(py) * span + px];
            const double* below = above + 2 * span;
            const double h = above[span + 1];
            // Light from the top left.
            const double slope = (above[0] - below[2]) * relief;
            const double shade = std::clamp(1.0 + slope, 0.55, 1.35);
            const double x = left + (px + 0.5) * unitsPerPixel;
            line[px] = level > 0 ? caveColour(x, y, shade)
                                 : surfaceColour(h, shade, noise(x / 400.0, y / 400.0, 503u));
        }
    }
    drawGridAndLabel(&image, column, row, level);
    return image;
}

void TerrainPainter::drawGridAndLabel(QImage* image, int column, int row, int level) const
{
    const int size = image->width();
    for (int py = 0; py < size; ++py) {
        QRgb* line = reinterpret_cast<QRgb*>(image->scanLine(py));
        // Marks one pixel row per grid line even if the size is not a multiple of 8. At 512 these
        // are rows 0, 64, 128; at 500 the line due at 62.5 lands on row 63.
        const bool gridRow = (py * GridLines) % size < GridLines;
        for (int px = 0; px < size; ++px) {
            // Only the left and top edges are darkened; the neighbouring tiles supply the other
            // two borders.
            if (px == 0 || py == 0)
                line[px] = darker(line[px], 0.6);
            else if (gridRow || (px * GridLines) % size < GridLines)
                line[px] = darker(line[px], 0.88);
        }
    }

    QString name = QStringLiteral("%1_%2").arg(column).arg(row);
    if (level > 0)
        name += QStringLiteral("_%1").arg(level);
    // The label grows with the tile: at 512 pixels a glyph dot is 4 by 4 pixels, and below 256 it
    // is a single pixel.
    const int scale = std::max(1, size / 128);
    const int margin = 2 * scale;
    auto plot = [&](int x, int y, QRgb colour) {
        for (int dy = 0; dy < scale; ++dy) {
            for (int dx = 0; dx < scale; ++dx) {
                const int px = x + dx;
                const int py = y + dy;
                if (px < size && py < size)
                    image->setPixel(px, py, colour);
            }
        }
    };
    // The shadow first, so that it never covers a lit pixel of the next glyph.
    auto write = [&](int offset, QRgb colour) {
        for (int i = 0; i < name.size(); ++i) {
            const char character = name.at(i).toLatin1();
            const Glyph* glyph =
                std::find_if(std::begin(Glyphs), std::end(Glyphs),
                             [character](const Glyph& g) { return g.character == character; });
            // A character without a glyph leaves a blank, since positions follow the index i.
            if (glyph == std::end(Glyphs))
                continue;
            for (int gy = 0; gy < 5; ++gy) {
                for (int gx = 0; gx < 3; ++gx) {
                    // Bit 4 is the left column, so a row value of 6 lights the left and middle
                    // dots. Each character takes four columns, the last one empty as spacing.
                    if (glyph->rows[gy] & (4 >> gx))
                        plot(margin + (i * 4 + gx) * scale + offset, margin + gy * scale + offset,
                             colour);
                }
            }
        }
    };
    write(std::max(1, scale / 2), qRgb(20, 20, 20));
    write(0, qRgb(250, 250, 250));
}
