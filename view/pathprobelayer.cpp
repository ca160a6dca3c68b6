#include "view/pathprobelayer.h"

#include "models/routeanalyzer.h"
#include "view/mapframe.h"
#include "view/overlaypainting.h"

#include <QOpenGLShaderProgram>
#include <QPainter>

#include <cmath>

namespace {

constexpr int Stride = 6;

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
{}

QVector<float> PathProbeLayer::bandVertices(const std::vector<QPointF>& line, double inner,
                                            double outer, const QColor& color)
{
    QVector<float> data;
    if (line.size() < 2)
        return data;
    const int bands = inner > 0 ? 2 : 1;
    data.reserve(int(line.size() - 1) * 6 * bands * Stride);
    const float r = float(color.redF());
    const float g = float(color.greenF());
    const float b = float(color.blueF());
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const QPointF d = line[i + 1] - line[i];
        const double length = std::hypot(d.x(), d.y());
        if (length <= 0)
            continue;
        const QPointF unit = d / length;
        const QPointF normal(-unit.y(), unit.x());
        const QPointF start = line[i] - unit * outer;
        const QPointF end = line[i + 1] + unit * outer;
        const double edges[2][2] = {{inner > 0 ? inner : -outer, outer}, {-outer, -inner}};
        for (int band = 0; band < bands; ++band) {
            const QPointF near = normal * edges[band][0];
            const QPointF far = normal * edges[band][1];
            const QPointF corners[6] = {start + near, start + far, end + near,
                                        end + near,   start + far, end + far};
            for (const QPointF& corner : corners)
                data << float(corner.x()) << float(corner.y()) << 0.0f << r << g << b;
        }
    }
    return data;
}

void PathProbeLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass == Pass::Lines)
        drawBand(frame);
    else if (pass == Pass::Labels)
        paintMarks(frame);
}

void PathProbeLayer::drawBand(const MapFrame& frame)
{
    const RouteProbeResult& probe = m_analyzer->probe();
    const bool found = probe.status == RouteProbeResult::Found;
    if (m_dirty || frame.multiplier != m_multiplier || frame.coarse != m_coarse) {
        m_dirty = false;
        m_multiplier = frame.multiplier;
        m_coarse = frame.coarse;
        m_batch.setVertexCount(0);
        if (found) {
            // The rims first, so that the light band covers them where
            // segments meet; widths in view pixels. In a crowded view, where
            // the graph itself is thinned, a plain band 3 pixels wide.
            const double pixel = frame.multiplier;
            QVector<float> vertices;
            if (frame.coarse) {
                vertices = bandVertices(probe.line, 0, 1.5 * pixel, pathColor());
            } else {
                vertices = bandVertices(probe.line, 2.5 * pixel, 4.5 * pixel, rimColor());
                vertices += bandVertices(probe.line, 0, 2.5 * pixel, pathColor());
            }
            m_batch.upload(vertices.constData(), vertices.size() / Stride);
        }
    }
    if (!found || m_batch.isEmpty())
        return;
    // Opaque and without multisampling: the band's edges are straight, and
    // a path across the whole view is many pixels to fill.
    QOpenGLFunctions& gl = *frame.gl;
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_MULTISAMPLE);
    frame.lineProgram->bind();
    frame.lineProgram->setUniformValue("matrix", frame.projection);
    m_batch.draw(gl, GL_TRIANGLES);
    frame.lineProgram->release();
    gl.glEnable(GL_MULTISAMPLE);
    gl.glEnable(GL_BLEND);
}

void PathProbeLayer::paintMarks(const MapFrame& frame)
{
    const RouteProbeResult& probe = m_analyzer->probe();
    if (probe.status != RouteProbeResult::Found && probe.status != RouteProbeResult::Unreachable)
        return;
    const Viewport& view = frame.view;
    const QRectF screen = QRectF(QPointF(0, 0), QSizeF(frame.size)).adjusted(-8, -8, 8, 8);
    QPainter& painter = *frame.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (probe.status == RouteProbeResult::Unreachable) {
        painter.setPen(QPen(rimColor(), 2));
        painter.setBrush(pathColor());
        for (const QPointF& world : probe.reachable) {
            const QPointF at = view.worldToScreenF(world);
            if (screen.contains(at))
                painter.drawEllipse(at, 5.0, 5.0);
        }
        painter.restore();
        return;
    }
    // Tested in world units first: this runs every frame over every link.
    const QRectF shown(double(view.left()), double(view.top()), double(view.width()),
                       double(view.height()));
    const double minLength = PathArrowPixels * view.multiplier();
    const double minSquared = minLength * minLength;
    painter.setPen(QPen(rimColor(), 1));
    painter.setBrush(pathColor());
    const std::vector<QPointF>& line = probe.line;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const QPointF d = line[i + 1] - line[i];
        if (d.x() * d.x() + d.y() * d.y() < minSquared
            || !shown.contains((line[i] + line[i + 1]) / 2))
            continue;
        OverlayPainting::arrowhead(painter, view.worldToScreenF(line[i]),
                                   view.worldToScreenF(line[i + 1]), 16.0);
    }
    if (!line.empty()) {
        painter.drawEllipse(view.worldToScreenF(line.front()), 7.0, 7.0);
        painter.drawRect(QRectF(view.worldToScreenF(line.back()) - QPointF(7, 7), QSizeF(14, 14)));
    }
    painter.restore();
}

void PathProbeLayer::releaseGL()
{
    m_batch.release();
    m_dirty = true;
}
