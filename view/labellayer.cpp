#include "view/labellayer.h"

#include "database/gpspoint.h"
#include "view/mapframe.h"
#include "view/selectionlayer.h"
#include "world/worldmap.h"

#include <QFontMetrics>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Where a label's baseline starts, from the pixel that shows its point.
const QPoint AnchorOffset(5, 10);

// Floats per vertex of the text quads: x, y, z in framebuffer pixels, s, t
// in atlas texels, and 1 for yellow (a selected point's label), 0 for white.
constexpr int TextStride = 6;

// The atlas holds twice the framebuffer's area: labels that are not
// selected never overlap, so a view's texts fit with room for their margins
// and for texts of earlier views.
int atlasSide(const QSize& framebuffer, QOpenGLFunctions& gl)
{
    GLint largest = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const int limit = std::min(8192, std::max(512, int(largest)));
    const double wanted = 2.0 * double(framebuffer.width()) * double(framebuffer.height());
    int side = 512;
    while (double(side) * double(side) < wanted && side < limit) {
        side *= 2;
    }
    return side;
}

} // namespace

LabelLayer::LabelLayer(const WorldMap* map, const SelectionLayer* selection)
    : m_worldMap(map)
    , m_selection(selection)
    , m_widths(labelFont())
    , m_batch(TextStride, QOpenGLBuffer::DynamicDraw)
{}

QFont LabelLayer::labelFont()
{
    QFont font;
    font.setWeight(QFont::Bold);
    font.setPixelSize(16);
    return font;
}

QPoint LabelLayer::anchor(const QPoint& position, const Viewport& view)
{
    return view.worldToScreen(position) - AnchorOffset;
}

std::vector<LabelLayer::Label>
LabelLayer::chooseLabels(const PointGrid& grid, const std::vector<const GpsPoint*>& selected,
                         const std::vector<qint64>& selectedIds, const Viewport& view,
                         const QSize& size, LabelWidths* widths, LabelPlacer* placer,
                         const std::vector<QRect>& keepClear)
{
    Q_ASSERT(selected.size() == selectedIds.size());
    const QFontMetrics& metrics = widths->metrics();
    const QRect viewport = view.rect();
    placer->reset(size);
    for (const QRect& area : keepClear) {
        placer->force(area);
    }
    std::vector<Label> labels;
    const int ascent = metrics.ascent();
    const int height = metrics.height();
    placer->setProbe(QSize(LabelWidths::MinWidth, height));
    const auto box = [&](const QPoint& baseline, int width) {
        return QRect(baseline.x(), baseline.y() - ascent, width, height);
    };
    const auto inView = [&](const QVector3D& position, QPoint* rounded) {
        *rounded =
            QPoint(PointGrid::roundHalfUp(position.x()), PointGrid::roundHalfUp(position.y()));
        return viewport.contains(*rounded);
    };

    // Selected points first and whatever they overlap. They are found among
    // the selected points or among the named points in view, whichever
    // list is shorter (a selection of most of a large graph costs a frame
    // what is in view), and taken in ascending id either way.
    const auto isSelected = [&selectedIds](qint64 id) {
        return std::binary_search(selectedIds.begin(), selectedIds.end(), id);
    };
    std::vector<std::pair<qint64, const GpsPoint*>> shownSelected;
    if (selected.size() <= grid.size()) {
        for (std::size_t i = 0; i < selected.size(); ++i) {
            shownSelected.emplace_back(selectedIds[i], selected[i]);
        }
    } else {
        grid.forEachInRect(viewport, [&](const PointGrid::Entry& entry) {
            if (isSelected(entry.id)) {
                shownSelected.emplace_back(entry.id, entry.value);
            }
        });
        std::sort(shownSelected.begin(), shownSelected.end());
    }
    for (const auto& [id, point] : shownSelected) {
        QPoint position;
        if (!inView(point->position(), &position) || point->name().isEmpty()) {
            continue;
        }
        const QString name = point->name();
        const QPoint baseline = anchor(position, view);
        const QRect taken = box(baseline, widths->exact(name));
        placer->force(taken);
        labels.push_back(Label{baseline, taken, name, true});
    }

    // A grid cell whose every label would start where a box of the
    // narrowest width overlaps a label taken before is passed over whole:
    // none of its points could be labelled.
    const qint64 cellSize = grid.cellSize();
    const auto coveredCell = [&](int column, int row) {
        const QPoint first = view.worldToScreen(QPointF(double(column) * double(cellSize),
                                                        double(row) * double(cellSize)))
                             - AnchorOffset;
        const QPoint last =
            view.worldToScreen(QPointF((double(column) + 1.0) * double(cellSize) - 1.0,
                                       (double(row) + 1.0) * double(cellSize) - 1.0))
            - AnchorOffset;
        return placer->rulesOut(
            QRect(QPoint(first.x(), first.y() - ascent), QPoint(last.x(), last.y() - ascent)));
    };
    grid.forEachInRectSkipping(viewport, coveredCell, [&](const PointGrid::Entry& entry) {
        const QPoint position(PointGrid::roundHalfUp(entry.x), PointGrid::roundHalfUp(entry.y));
        const QPoint baseline = anchor(position, view);
        // The cheap tests first: most labels of a crowded view are ruled
        // out here, by one bit of the placer (a box of the narrowest width
        // there overlaps a label taken), before the point's name is read,
        // or before it is measured (which, for a text not measured before,
        // costs far more than the rest).
        const QPoint corner(baseline.x(), baseline.y() - ascent);
        if (placer->rulesOut(QRect(corner, corner))) {
            return;
        }
        const GpsPoint& point = *entry.value;
        if (point.name().isEmpty() || isSelected(entry.id)) {
            return;
        }
        const QString name = point.name();
        if (!placer->isFree(box(baseline, widths->atLeast(name)))) {
            return;
        }
        const QRect wanted = box(baseline, widths->exact(name));
        if (placer->tryPlace(wanted)) {
            labels.push_back(Label{baseline, wanted, name, false});
        }
    });
    return labels;
}

void LabelLayer::draw(const MapFrame& frame, Pass pass)
{
    if (!frame.names) {
        return;
    }
    if (pass == Pass::Texts) {
        if (m_stale || !(m_chosenView == frame.view) || m_chosenSize != frame.size
            || m_chosenRatio != double(frame.pixelRatio) || m_chosenClear != frame.keepClear) {
            choose(frame);
        }
        if (m_batch.isEmpty()) {
            return;
        }
        QMatrix4x4 pixels;
        pixels.ortho(0.0f, float(std::lround(frame.size.width() * double(frame.pixelRatio))),
                     float(std::lround(frame.size.height() * double(frame.pixelRatio))), 0.0f,
                     -1.0f, 1.0f);
        frame.textProgram->bind();
        frame.textProgram->setUniformValue("matrix", pixels);
        frame.textProgram->setUniformValue("atlas", 0);
        m_atlas.bind(*frame.gl);
        m_batch.draw(*frame.gl, GL_TRIANGLES);
        m_atlas.unbind(*frame.gl);
        frame.textProgram->release();
        return;
    }
    if (pass != Pass::Labels || m_painted.empty()) {
        return;
    }
    QPainter& painter = *frame.painter;
    painter.setFont(labelFont());
    for (const Label& label : m_painted) {
        painter.setPen(label.selected ? Qt::yellow : Qt::white);
        painter.drawText(label.baseline, label.text);
    }
    painter.setPen(Qt::white);
}

void LabelLayer::releaseGL()
{
    m_batch.release();
    if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
        m_atlas.releaseGL(*context->functions());
    }
    m_stale = true;
}

void LabelLayer::choose(const MapFrame& frame)
{
    ++m_choices;
    const std::vector<Label> labels =
        chooseLabels(m_worldMap->namedPointGrid(), m_selection->points(), m_selection->ids(),
                     frame.view, frame.size, &m_widths, &m_placer, frame.keepClear);
    const double ratio = frame.pixelRatio;
    const QSize framebuffer(int(std::lround(frame.size.width() * ratio)),
                            int(std::lround(frame.size.height() * ratio)));
    const int side = atlasSide(framebuffer, *frame.gl);
    if (m_atlas.side() != side || m_atlas.pixelRatio() != ratio) {
        m_atlas.reset(labelFont(), ratio, side);
    }
    // White labels first and the yellow ones over them.
    std::vector<const Label*> ordered;
    ordered.reserve(labels.size());
    for (const bool selected : {false, true}) {
        for (const Label& label : labels) {
            if (label.selected == selected) {
                ordered.push_back(&label);
            }
        }
    }
    m_vertices.clear();
    m_painted.clear();
    for (const Label* label : ordered) {
        const TextAtlas::Entry* entry = m_atlas.add(label->text);
        if (!entry) {
            // Texts of earlier views fill the atlas: this view's texts start
            // it afresh.
            m_atlas.clear();
            m_vertices.clear();
            for (const Label* again : ordered) {
                entry = m_atlas.add(again->text);
                if (entry) {
                    appendQuad(*again, *entry, ratio);
                } else {
                    m_painted.push_back(*again);
                }
            }
            break;
        }
        appendQuad(*label, *entry, ratio);
    }
    m_batch.upload(m_vertices.data(), int(m_vertices.size()) / TextStride);
    m_chosenView = frame.view;
    m_chosenSize = frame.size;
    m_chosenRatio = ratio;
    m_chosenClear = frame.keepClear;
    m_stale = false;
}

void LabelLayer::appendQuad(const Label& label, const TextAtlas::Entry& entry, double pixelRatio)
{
    // The baseline start on a whole framebuffer pixel, one texel per pixel.
    const auto x0 = float(std::lround(label.baseline.x() * pixelRatio) - entry.origin.x());
    const auto y0 = float(std::lround(label.baseline.y() * pixelRatio) - entry.origin.y());
    const auto x1 = x0 + float(entry.texels.width());
    const auto y1 = y0 + float(entry.texels.height());
    const auto s0 = float(entry.texels.left());
    const auto t0 = float(entry.texels.top());
    const auto s1 = s0 + float(entry.texels.width());
    const auto t1 = t0 + float(entry.texels.height());
    const float tone = label.selected ? 1.0f : 0.0f;
    const float quad[6][TextStride] = {{x0, y0, 0.0f, s0, t0, tone}, {x1, y0, 0.0f, s1, t0, tone},
                                       {x1, y1, 0.0f, s1, t1, tone}, {x0, y0, 0.0f, s0, t0, tone},
                                       {x1, y1, 0.0f, s1, t1, tone}, {x0, y1, 0.0f, s0, t1, tone}};
    m_vertices.insert(m_vertices.end(), &quad[0][0], &quad[0][0] + 6 * TextStride);
}
