#include "view/pathprobelayer.h"

#include "models/routeanalyzer.h"
#include "view/mapframe.h"

#include <QOpenGLShaderProgram>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int Stride = 6;
// A dot's vertex: x, y, z and a float the program ignores.
constexpr int DotStride = 4;
// The dot's outer edge, and its sprite: that edge and a pixel beyond it all
// round for the smoothed edge, in view pixels.
constexpr double DotOuterRadius = PathProbeLayer::DotRadius + PathProbeLayer::DotRim / 2;
constexpr double DotSpritePixels = 2 * (DotOuterRadius + 1);
// Squares per side of a tile of the dots' layout.
constexpr size_t DotTileSquares = 16;

// Points closer than this many screen pixels to the straight line between
// the points kept around them are left out of the drawn path. The light
// band is at least 3 pixels wide, so its middle line stays close enough to
// every left-out point that the 1-pixel line of each link it stands for
// lies under the light band; bends smaller than that do not show in a band
// of that width, and every segment drawn costs the software renderer the
// same whatever its width.
constexpr double SimplifyPixels = 1.0;

// Where the path turns by more than 120 degrees, a mitred corner would
// stick out more than twice the band's half width: the band ends there and
// starts anew, both ends lengthened so that the corner stays closed.
constexpr double SharpestMitreCosine = -0.5;

QPointF unitOf(const QPointF& d)
{
    return d / std::hypot(d.x(), d.y());
}

QPointF normalOf(const QPointF& unit)
{
    return QPointF(-unit.y(), unit.x());
}

double dot(const QPointF& a, const QPointF& b)
{
    return a.x() * b.x() + a.y() * b.y();
}

// Writes vertices of one triangle strip; a new piece is joined to the one
// before by two repeated vertices, which make empty triangles.
class StripWriter
{
public:
    StripWriter(QVector<float>& data, const QColor& color)
        : m_data(data)
        , m_r(float(color.redF()))
        , m_g(float(color.greenF()))
        , m_b(float(color.blueF()))
    {}

    void setColor(const QColor& color)
    {
        m_r = float(color.redF());
        m_g = float(color.greenF());
        m_b = float(color.blueF());
    }

    void startPiece() { m_pieceStarted = false; }

    void put(const QPointF& p)
    {
        if (!m_pieceStarted && !m_data.isEmpty()) {
            const int last = m_data.size() - Stride;
            for (int i = 0; i < Stride; ++i)
                m_data << m_data[last + i];
            write(p);
        }
        m_pieceStarted = true;
        write(p);
    }

private:
    void write(const QPointF& p)
    {
        m_data << float(p.x()) << float(p.y()) << 0.0f << m_r << m_g << m_b;
    }

    QVector<float>& m_data;
    float m_r, m_g, m_b;
    bool m_pieceStarted = false;
};

bool isSharpTurn(const std::vector<QPointF>& line, size_t i)
{
    return i > 0 && i + 1 < line.size()
           && dot(unitOf(line[i] - line[i - 1]), unitOf(line[i + 1] - line[i]))
                  < SharpestMitreCosine;
}

// One band from offset `from` to offset `to` (world units along the normal
// on the left of the direction) along the points first to last of line, as
// strip pieces split at sharp turns; the ends of the line and of every piece
// lengthened by cap. Bands of neighbouring stretches meet in the same mitre.
void appendBand(StripWriter& strip, const std::vector<QPointF>& line, size_t first, size_t last,
                double from, double to, double cap)
{
    const auto station = [&](const QPointF& at, const QPointF& offset) {
        strip.put(at + offset * from);
        strip.put(at + offset * to);
    };
    strip.startPiece();
    for (size_t i = first; i <= last; ++i) {
        const QPointF previous = i > 0 ? unitOf(line[i] - line[i - 1]) : QPointF();
        const QPointF next = i + 1 < line.size() ? unitOf(line[i + 1] - line[i]) : QPointF();
        if (i == 0) {
            station(line[i] - next * cap, normalOf(next));
        } else if (i + 1 == line.size()) {
            station(line[i] + previous * cap, normalOf(previous));
        } else if (isSharpTurn(line, i)) {
            station(line[i] + previous * cap, normalOf(previous));
            strip.startPiece();
            station(line[i] - next * cap, normalOf(next));
        } else {
            // The mitre: offset by the given width from both segments.
            station(line[i], (normalOf(previous) + normalOf(next)) / (1 + dot(previous, next)));
        }
    }
}

void appendTriangle(QVector<float>& data, const QPointF (&corners)[3], const QColor& color)
{
    for (const QPointF& corner : corners)
        data << float(corner.x()) << float(corner.y()) << 0.0f << float(color.redF())
             << float(color.greenF()) << float(color.blueF());
}

// Arrowheads of size pixels along the path, PathArrowSpacing pixels of path
// apart, each on a straight segment at least PathArrowPixels long and clear
// of its ends (an arrowhead never bends round a corner; where the next one
// is due on a shorter segment it waits for the next long one). A segment
// reached when an arrowhead is free to come gets its first one at its middle
// if it is shorter than the spacing, else half the spacing in. Each is a
// light triangle on a dark one a pixel larger all round.
void appendArrowheads(QVector<float>& data, const std::vector<QPointF>& line, size_t first,
                      size_t last, double pixel, double sizePixels, double* sinceLast)
{
    const double size = sizePixels * pixel;
    const double spacing = PathProbeLayer::PathArrowSpacing * pixel;
    const double margin = size / 2 + 2 * pixel;
    // The radius of the triangle's inscribed circle: scaling the triangle
    // about that circle's centre by (radius + 1 pixel) / radius moves every
    // edge out by one pixel.
    const double radius = size / (1 + std::sqrt(5.0));
    const double grow = (radius + pixel) / radius;
    for (size_t i = first; i < last; ++i) {
        const QPointF d = line[i + 1] - line[i];
        const double length = std::hypot(d.x(), d.y());
        if (length < PathProbeLayer::PathArrowPixels * pixel) {
            *sinceLast += length;
            continue;
        }
        double at;
        if (*sinceLast >= spacing)
            at = length < spacing ? length / 2 : spacing / 2;
        else
            at = std::max(margin, spacing - *sinceLast);
        const QPointF unit = d / length;
        const QPointF normal = normalOf(unit);
        double placed = -1;
        for (; at <= length - margin; at += spacing) {
            placed = at;
            const QPointF tip = line[i] + unit * (at + size / 2);
            const QPointF base = tip - unit * size;
            const QPointF corners[3] = {tip, base + normal * (size / 2),
                                        base - normal * (size / 2)};
            const QPointF centre = base + unit * radius;
            QPointF outline[3];
            for (int c = 0; c < 3; ++c)
                outline[c] = centre + (corners[c] - centre) * grow;
            appendTriangle(data, outline, PathProbeLayer::rimColor());
            appendTriangle(data, corners, PathProbeLayer::pathColor());
        }
        *sinceLast = placed < 0 ? *sinceLast + length : length - placed;
    }
}

} // namespace

QColor PathProbeLayer::pathColor()
{
    return QColor(0, 240, 255);
}

QColor PathProbeLayer::rimColor()
{
    return QColor(0, 0, 0);
}

PathProbeLayer::PathProbeLayer(const RouteAnalyzer* analyzer)
    : m_analyzer(analyzer)
    , m_batch(Stride, QOpenGLBuffer::StaticDraw)
    , m_dots(DotStride, QOpenGLBuffer::StaticDraw)
{}

PathProbeLayer::~PathProbeLayer() = default;

std::vector<QPointF> PathProbeLayer::simplified(const std::vector<QPointF>& line, double tolerance)
{
    if (line.size() < 3)
        return line;
    // Douglas-Peucker without recursion: a span keeps its farthest point
    // when that lies beyond the tolerance, and is split there.
    std::vector<char> keep(line.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<size_t, size_t>> spans{{0, line.size() - 1}};
    const double squaredTolerance = tolerance * tolerance;
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        const QPointF a = line[first];
        const QPointF ab = line[last] - a;
        const double squaredLength = dot(ab, ab);
        double farthest = -1;
        size_t at = first;
        for (size_t i = first + 1; i < last; ++i) {
            const QPointF ap = line[i] - a;
            double squared;
            if (squaredLength > 0) {
                const double t = std::clamp(dot(ap, ab) / squaredLength, 0.0, 1.0);
                const QPointF off = ap - ab * t;
                squared = dot(off, off);
            } else {
                squared = dot(ap, ap);
            }
            if (squared > farthest) {
                farthest = squared;
                at = i;
            }
        }
        if (farthest > squaredTolerance) {
            keep[at] = 1;
            if (at - first > 1)
                spans.emplace_back(first, at);
            if (last - at > 1)
                spans.emplace_back(at, last);
        }
    }
    std::vector<QPointF> result;
    for (size_t i = 0; i < line.size(); ++i) {
        if (keep[i] && (result.empty() || line[i] != result.back()))
            result.push_back(line[i]);
    }
    return result;
}

PathProbeLayer::Mesh PathProbeLayer::pathMesh(const std::vector<QPointF>& line, double pixel,
                                              bool coarse)
{
    Mesh mesh;
    const std::vector<QPointF> shown = simplified(line, SimplifyPixels * pixel);
    if (shown.size() < 2)
        return mesh;
    // Stretches of about ChunkPoints points, ending where the band goes on
    // in a mitre, so that stretches drawn one after the other meet without
    // covering each other.
    std::vector<std::pair<size_t, size_t>> stretches;
    for (size_t first = 0; first + 1 < shown.size();) {
        size_t last = std::min(first + ChunkPoints, shown.size() - 1);
        while (last + 1 < shown.size() && isSharpTurn(shown, last))
            ++last;
        stretches.emplace_back(first, last);
        first = last;
    }
    // Widths in view pixels. The rims and the light band lie side by side;
    // the rims come first so that where the band starts anew at a sharp
    // turn the light band covers the rims of the other piece.
    StripWriter strip(mesh.vertices, rimColor());
    const double reach = (4.5 + PathArrowSize + 2) * pixel;
    for (const auto& [first, last] : stretches) {
        Chunk chunk;
        chunk.stripFirst = mesh.vertices.size() / Stride;
        if (coarse) {
            strip.setColor(pathColor());
            appendBand(strip, shown, first, last, -1.5 * pixel, 1.5 * pixel, 1.5 * pixel);
        } else {
            strip.setColor(rimColor());
            appendBand(strip, shown, first, last, -4.5 * pixel, -2.5 * pixel, 4.5 * pixel);
            appendBand(strip, shown, first, last, 2.5 * pixel, 4.5 * pixel, 4.5 * pixel);
            strip.setColor(pathColor());
            appendBand(strip, shown, first, last, -2.5 * pixel, 2.5 * pixel, 2.5 * pixel);
        }
        chunk.stripCount = mesh.vertices.size() / Stride - chunk.stripFirst;
        QPointF low = shown[first];
        QPointF high = low;
        for (size_t i = first + 1; i <= last; ++i) {
            low = QPointF(std::min(low.x(), shown[i].x()), std::min(low.y(), shown[i].y()));
            high = QPointF(std::max(high.x(), shown[i].x()), std::max(high.y(), shown[i].y()));
        }
        chunk.bounds = QRectF(low, high).adjusted(-reach, -reach, reach, reach);
        mesh.chunks.push_back(chunk);
    }
    mesh.stripVertices = mesh.vertices.size() / Stride;
    // Smaller marks on the thinner band of a crowded view.
    const double arrowSize = coarse ? PathArrowSize / 2 : PathArrowSize;
    double sinceLast = PathArrowSpacing * pixel;
    for (size_t c = 0; c < stretches.size(); ++c) {
        Chunk& chunk = mesh.chunks[c];
        chunk.arrowFirst = mesh.vertices.size() / Stride;
        appendArrowheads(mesh.vertices, shown, stretches[c].first, stretches[c].second, pixel,
                         arrowSize, &sinceLast);
        chunk.arrowCount = mesh.vertices.size() / Stride - chunk.arrowFirst;
    }
    return mesh;
}

void PathProbeLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass == Pass::Lines) {
        drawPath(frame);
        drawDots(frame);
    } else if (pass == Pass::Labels) {
        paintEnds(frame);
    }
}

void PathProbeLayer::drawPath(const MapFrame& frame)
{
    const RouteProbeResult& probe = m_analyzer->probe();
    const bool found = probe.status == RouteProbeResult::Found;
    if (m_dirty || frame.multiplier != m_multiplier || frame.coarse != m_coarse) {
        m_dirty = false;
        m_multiplier = frame.multiplier;
        m_coarse = frame.coarse;
        m_batch.setVertexCount(0);
        m_chunks.clear();
        if (found) {
            Mesh mesh = pathMesh(probe.line, frame.multiplier, frame.coarse);
            m_batch.upload(mesh.vertices.constData(), mesh.vertices.size() / Stride);
            m_chunks = std::move(mesh.chunks);
        }
    }
    if (!found || m_batch.isEmpty())
        return;
    // Only the stretches in view are drawn, neighbours in one call each.
    const Viewport& view = frame.view;
    const QRectF shown(double(view.left()), double(view.top()), double(view.width()),
                       double(view.height()));
    const auto drawShown = [&](unsigned int mode, int Chunk::*firstOf, int Chunk::*countOf) {
        int first = 0;
        int count = 0;
        for (const Chunk& chunk : m_chunks) {
            if (!chunk.bounds.intersects(shown) || chunk.*countOf == 0)
                continue;
            if (count > 0 && first + count != chunk.*firstOf) {
                m_batch.draw(*frame.gl, mode, first, count);
                count = 0;
            }
            if (count == 0)
                first = chunk.*firstOf;
            count += chunk.*countOf;
        }
        m_batch.draw(*frame.gl, mode, first, count);
    };
    // Opaque and without multisampling: the band's edges are straight, and
    // a path across the whole view is many pixels to fill.
    QOpenGLFunctions& gl = *frame.gl;
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_MULTISAMPLE);
    frame.lineProgram->bind();
    frame.lineProgram->setUniformValue("matrix", frame.projection);
    drawShown(GL_TRIANGLE_STRIP, &Chunk::stripFirst, &Chunk::stripCount);
    drawShown(GL_TRIANGLES, &Chunk::arrowFirst, &Chunk::arrowCount);
    frame.lineProgram->release();
    gl.glEnable(GL_MULTISAMPLE);
    gl.glEnable(GL_BLEND);
}

void PathProbeLayer::drawDots(const MapFrame& frame)
{
    const RouteProbeResult& probe = m_analyzer->probe();
    if (probe.status != RouteProbeResult::Unreachable) {
        // Built anew for the next result with reachable points.
        m_dotsDirty = true;
        if (m_dots.isCreated())
            m_dots.setVertexCount(0);
        return;
    }
    const Viewport& view = frame.view;
    const QRectF shown(double(view.left()), double(view.top()), double(view.width()),
                       double(view.height()));
    if (m_dotsDirty || frame.multiplier != m_dotsMultiplier || !m_dotsArea.contains(shown))
        buildDots(frame);
    if (m_dots.isEmpty())
        return;
    QOpenGLShaderProgram* program = frame.dotProgram;
    if (!program)
        return;
    // Sizes in view pixels, as the painter's labels have them.
    frame.setPointSize(float(DotSpritePixels) * frame.pixelRatio);
    const float half = float(DotSpritePixels / 2);
    program->bind();
    program->setUniformValue("matrix", frame.projection);
    program->setUniformValue("fill", pathColor());
    program->setUniformValue("rim", rimColor());
    program->setUniformValue("inner", float(DotRadius - DotRim / 2) / half);
    program->setUniformValue("outer", float(DotOuterRadius) / half);
    // The tiles that the view and the dots reaching into it cover: per row
    // of tiles one run of neighbours in the batch.
    const double reach = DotSpritePixels / 2 * frame.multiplier;
    const double square = DotSquarePixels * frame.multiplier;
    const auto tileOf = [&](double world, double firstSquare, size_t tiles) {
        const double at = std::floor((std::floor(world / square) - firstSquare) / DotTileSquares);
        return size_t(std::clamp(at, 0.0, double(tiles - 1)));
    };
    const size_t x0 = tileOf(shown.left() - reach, m_dotsFirstColumn, m_dotsTilesX);
    const size_t x1 = tileOf(shown.right() + reach, m_dotsFirstColumn, m_dotsTilesX);
    const size_t y0 = tileOf(shown.top() - reach, m_dotsFirstRow, m_dotsTilesY);
    const size_t y1 = tileOf(shown.bottom() + reach, m_dotsFirstRow, m_dotsTilesY);
    for (size_t y = y0; y <= y1; ++y) {
        const int from = m_dotsTileStarts[y * m_dotsTilesX + x0];
        const int to = m_dotsTileStarts[y * m_dotsTilesX + x1 + 1];
        m_dots.draw(*frame.gl, GL_POINTS, from, to - from);
    }
    program->release();
}

// One dot per occupied square of DotSquarePixels, at the first reachable
// point in it, for the view and a margin of one view all round, and the
// points whose dots reach into that area. The squares lie on a grid of the
// world, so that panning keeps which point stands for a square; the dots
// are laid out tile by tile, tiles row by row.
void PathProbeLayer::buildDots(const MapFrame& frame)
{
    const Viewport& view = frame.view;
    const double pixel = frame.multiplier;
    const double width = double(view.width());
    const double height = double(view.height());
    m_dotsArea =
        QRectF(double(view.left()) - width, double(view.top()) - height, 3 * width, 3 * height);
    m_dotsMultiplier = pixel;
    m_dotsDirty = false;
    const double reach = DotSpritePixels / 2 * pixel;
    const double left = m_dotsArea.left() - reach;
    const double top = m_dotsArea.top() - reach;
    const double right = m_dotsArea.right() + reach;
    const double bottom = m_dotsArea.bottom() + reach;
    const double square = DotSquarePixels * pixel;
    m_dotsFirstColumn = std::floor(left / square);
    m_dotsFirstRow = std::floor(top / square);
    const auto columns = size_t(std::floor(right / square) - m_dotsFirstColumn) + 1;
    const auto rows = size_t(std::floor(bottom / square) - m_dotsFirstRow) + 1;
    const std::vector<QPointF>& reachable = m_analyzer->probe().reachable;
    std::vector<int> first(columns * rows, -1);
    for (size_t i = 0; i < reachable.size(); ++i) {
        const double x = reachable[i].x();
        const double y = reachable[i].y();
        if (x < left || x > right || y < top || y > bottom)
            continue;
        // Within the area the indices lie inside the grid; clamped against
        // rounding at its far edges.
        const size_t column =
            std::min(size_t(std::floor(x / square) - m_dotsFirstColumn), columns - 1);
        const size_t row = std::min(size_t(std::floor(y / square) - m_dotsFirstRow), rows - 1);
        int& seen = first[row * columns + column];
        if (seen < 0)
            seen = int(i);
    }
    m_dotsTilesX = (columns + DotTileSquares - 1) / DotTileSquares;
    m_dotsTilesY = (rows + DotTileSquares - 1) / DotTileSquares;
    m_dotsTileStarts.assign(m_dotsTilesX * m_dotsTilesY + 1, 0);
    std::vector<float> data;
    for (size_t tileY = 0; tileY < m_dotsTilesY; ++tileY) {
        for (size_t tileX = 0; tileX < m_dotsTilesX; ++tileX) {
            m_dotsTileStarts[tileY * m_dotsTilesX + tileX] = int(data.size() / DotStride);
            const size_t rowEnd = std::min((tileY + 1) * DotTileSquares, rows);
            const size_t columnEnd = std::min((tileX + 1) * DotTileSquares, columns);
            for (size_t row = tileY * DotTileSquares; row < rowEnd; ++row) {
                for (size_t column = tileX * DotTileSquares; column < columnEnd; ++column) {
                    const int at = first[row * columns + column];
                    if (at >= 0) {
                        const QPointF& point = reachable[size_t(at)];
                        data.insert(data.end(), {float(point.x()), float(point.y()), 0.0f, 0.0f});
                    }
                }
            }
        }
    }
    m_dotsTileStarts.back() = int(data.size() / DotStride);
    m_dots.upload(data.data(), int(data.size() / DotStride));
}

void PathProbeLayer::paintEnds(const MapFrame& frame)
{
    const RouteProbeResult& probe = m_analyzer->probe();
    const std::vector<QPointF>& line = probe.line;
    if (probe.status != RouteProbeResult::Found || line.empty())
        return;
    const Viewport& view = frame.view;
    QPainter& painter = *frame.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(rimColor(), 1));
    painter.setBrush(pathColor());
    painter.drawEllipse(view.worldToScreenF(line.front()), 7.0, 7.0);
    painter.drawRect(QRectF(view.worldToScreenF(line.back()) - QPointF(7, 7), QSizeF(14, 14)));
    painter.restore();
}

void PathProbeLayer::releaseGL()
{
    m_batch.release();
    m_chunks.clear();
    m_dirty = true;
    m_dots.release();
    m_dotsDirty = true;
}
