#include "view/labellayer.h"

#include "database/gpspoint.h"
#include "view/mapframe.h"
#include "view/selectionlayer.h"
#include "world/worldmap.h"

#include <QFontMetrics>
#include <QPainter>

#include <unordered_set>

namespace {

// A label box is at least this wide: a box this narrow that overlaps a
// label already taken rules the label out before its text is measured.
constexpr int MinLabelWidth = 8;

} // namespace

LabelLayer::LabelLayer(const WorldMap* map, const SelectionLayer* selection)
    : m_worldMap(map)
    , m_selection(selection)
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
    return view.worldToScreen(position) - QPoint(5, 10);
}

std::vector<LabelLayer::Label>
LabelLayer::chooseLabels(const PointGrid& grid, const std::vector<const GpsPoint*>& selected,
                         const Viewport& view, const QSize& size, const QFontMetrics& metrics,
                         LabelPlacer* placer)
{
    const QRect viewport = view.rect();
    placer->reset(size);
    std::vector<Label> labels;
    const int ascent = metrics.ascent();
    const int height = metrics.height();
    const auto box = [&](const QPoint& baseline, int width) {
        return QRect(baseline.x(), baseline.y() - ascent, width, height);
    };
    const auto inView = [&](const QVector3D& position, QPoint* rounded) {
        *rounded =
            QPoint(PointGrid::roundHalfUp(position.x()), PointGrid::roundHalfUp(position.y()));
        return viewport.contains(*rounded);
    };

    // Selected points first and whatever they overlap.
    std::unordered_set<qint64> selectedIds;
    selectedIds.reserve(selected.size());
    for (const GpsPoint* point : selected) {
        selectedIds.insert(point->id());
        QPoint position;
        if (!inView(point->position(), &position) || point->name().isEmpty()) {
            continue;
        }
        const QString name = point->name();
        const QPoint baseline = anchor(position, view);
        const QRect taken = box(baseline, metrics.horizontalAdvance(name));
        placer->force(taken);
        labels.push_back(Label{baseline, taken, name, true});
    }

    grid.forEachInRect(viewport, [&](const PointGrid::Entry& entry) {
        const QPoint position(PointGrid::roundHalfUp(entry.x), PointGrid::roundHalfUp(entry.y));
        const QPoint baseline = anchor(position, view);
        // The cheap test first: most labels of a crowded view are ruled out
        // here, before the point's name is read or measured.
        if (!placer->isFree(box(baseline, MinLabelWidth))) {
            return;
        }
        const GpsPoint& point = *entry.value;
        if (point.name().isEmpty() || selectedIds.count(entry.id) != 0) {
            return;
        }
        const QString name = point.name();
        const QRect wanted = box(baseline, metrics.horizontalAdvance(name));
        if (placer->tryPlace(wanted)) {
            labels.push_back(Label{baseline, wanted, name, false});
        }
    });
    return labels;
}

void LabelLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass != Pass::Labels || !frame.names) {
        return;
    }
    QPainter& painter = *frame.painter;
    painter.setFont(labelFont());
    const std::vector<Label> labels =
        chooseLabels(m_worldMap->namedPointGrid(), m_selection->points(), frame.view, frame.size,
                     painter.fontMetrics(), &m_placer);
    painter.setPen(Qt::white);
    for (const Label& label : labels) {
        if (!label.selected) {
            painter.drawText(label.baseline, label.text);
        }
    }
    painter.setPen(Qt::yellow);
    for (const Label& label : labels) {
        if (label.selected) {
            painter.drawText(label.baseline, label.text);
        }
    }
    painter.setPen(Qt::white);
}
