#include "view/routecheckslayer.h"

#include "models/checkmarkindex.h"
#include "models/routeanalyzer.h"
#include "models/routechecksmodel.h"
#include "view/mapframe.h"
#include "view/overlaypainting.h"
#include "world/viewport.h"

#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QPainter>

#include <algorithm>
#include <array>

namespace {

// How far beyond the view, in view pixels, a mark may lie and still paint
// into it: a ring's radius and pen, a stroke's round cap.
constexpr double Reach = 12.0;
// A ring round a point, in view pixels: its middle line's radius and its
// pen, in a sprite with a pixel to spare for the smoothed edge.
constexpr double RingRadius = 11.0;
constexpr double RingPen = 3.0;
constexpr double RingSpritePixels = 2 * (RingRadius + RingPen / 2 + 1);
constexpr int RingStride = 4;

} // namespace

RouteChecksLayer::RouteChecksLayer(const RouteAnalyzer* analyzer)
    : m_analyzer(analyzer)
    , m_rings(RingStride, QOpenGLBuffer::DynamicDraw)
{}

std::vector<std::size_t> RouteChecksLayer::marksShown(const Viewport& view, const QSize& size) const
{
    std::vector<std::size_t> shown;
    if (!m_analyzer->checksEnabled() || m_analyzer->marks().empty())
        return shown;
    const std::vector<RouteCheckMark>& marks = m_analyzer->marks();
    const QRectF screen =
        QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-Reach, -Reach, Reach, Reach);
    // The part of the world the screen test can pass, a pixel and a unit
    // more all round for the conversion's rounding.
    const double grow = (Reach + 1) * view.multiplier() + 1;
    const QRectF world(double(view.left()) - grow, double(view.top()) - grow,
                       double(view.width()) + 2 * grow, double(view.height()) + 2 * grow);
    m_analyzer->markIndex().forEachNear(world, [&](std::size_t i) {
        const RouteCheckMark& mark = marks[i];
        const QPointF a = view.worldToScreenF(mark.a);
        if (mark.link ? OverlayPainting::segmentMeets(a, view.worldToScreenF(mark.b), screen)
                      : screen.contains(a))
            shown.push_back(i);
    });
    std::sort(shown.begin(), shown.end());
    return shown;
}

void RouteChecksLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass == Pass::Lines)
        drawRings(frame);
    else if (pass == Pass::Labels)
        paintStrokes(frame);
}

void RouteChecksLayer::drawRings(const MapFrame& frame)
{
    // Kept for the strokes, painted later in the same frame.
    m_shown = marksShown(frame.view, frame.size);
    const std::vector<std::size_t>& shown = m_shown;
    const std::vector<RouteCheckMark>& marks = m_analyzer->marks();
    // A run of vertices per check, in the marks' order within it.
    std::vector<float> data;
    std::array<int, RouteChecks::CheckCount + 1> starts{};
    for (int check = 0; check < RouteChecks::CheckCount; ++check) {
        starts[std::size_t(check)] = int(data.size() / RingStride);
        for (std::size_t i : shown) {
            const RouteCheckMark& mark = marks[i];
            if (!mark.link && int(mark.check) == check)
                data.insert(data.end(), {float(mark.a.x()), float(mark.a.y()), 0.0f, 0.0f});
        }
    }
    const int vertices = int(data.size() / RingStride);
    starts.back() = vertices;
    if (vertices == 0 || !frame.dotProgram)
        return;
    if (m_rings.isCreated() && vertices <= m_rings.capacity()) {
        m_rings.setVertexCount(0);
        m_rings.update(0, data.data(), vertices);
    } else {
        m_rings.upload(data.data(), vertices, vertices * 2);
    }
    // Sizes in view pixels, as the painter's labels have them.
    frame.setPointSize(float(RingSpritePixels) * frame.pixelRatio);
    const float half = float(RingSpritePixels / 2);
    QOpenGLShaderProgram& program = *frame.dotProgram;
    program.bind();
    program.setUniformValue("matrix", frame.projection);
    program.setUniformValue("inner", float(RingRadius - RingPen / 2) / half);
    program.setUniformValue("outer", float(RingRadius + RingPen / 2) / half);
    for (int check = 0; check < RouteChecks::CheckCount; ++check) {
        const int first = starts[std::size_t(check)];
        const int count = starts[std::size_t(check) + 1] - first;
        if (count == 0)
            continue;
        const QColor color = RouteChecksModel::color(RouteChecks::Check(check));
        // Inside the ring the sprite is clear.
        QColor clear = color;
        clear.setAlpha(0);
        program.setUniformValue("fill", clear);
        program.setUniformValue("rim", color);
        m_rings.draw(*frame.gl, GL_POINTS, first, count);
    }
    program.release();
}

void RouteChecksLayer::paintStrokes(const MapFrame& frame)
{
    const std::vector<std::size_t>& shown = m_shown;
    const std::vector<RouteCheckMark>& marks = m_analyzer->marks();
    if (std::none_of(shown.begin(), shown.end(), [&](std::size_t i) { return marks[i].link; }))
        return;
    const Viewport& view = frame.view;
    QPainter& painter = *frame.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i : shown) {
        const RouteCheckMark& mark = marks[i];
        if (!mark.link)
            continue;
        QColor color = RouteChecksModel::color(mark.check);
        color.setAlpha(190);
        painter.setPen(QPen(color, 6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(view.worldToScreenF(mark.a), view.worldToScreenF(mark.b));
    }
    painter.restore();
}

void RouteChecksLayer::releaseGL()
{
    m_rings.release();
}
