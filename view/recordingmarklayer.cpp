/*
 * Paints a red disc, a label with the recorded point count and a frame round the view, in the
 * labels pass and only while the world map reports that points are added on the followed object.
 */
#include "view/recordingmarklayer.h"

#include "view/mapframe.h"
#include "world/worldmap.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

QFont markFont()
{
    QFont font;
    font.setWeight(QFont::Bold);
    font.setPixelSize(26);
    return font;
}

} // namespace

RecordingMarkLayer::RecordingMarkLayer(const WorldMap* map)
    : m_worldMap(map)
    , m_text(markFont(), Qt::red, QStringLiteral("    REC "))
{}

bool RecordingMarkLayer::isShown() const
{
    return m_worldMap->isAddPointOnFollowedObject();
}

void RecordingMarkLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass != Pass::Labels || !isShown()) {
        return;
    }
    QPainter& painter = *frame.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::red);
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    // QRect's second corner is inclusive, so the disc is 39 - 20 + 1 = 20 pixels across.
    painter.drawEllipse(QRect(QPoint(20, 20), QPoint(39, 39)));
    // With the number of points recorded since recording was switched on.
    m_text.draw(painter, QPointF(35, 39), quint64(std::max(0, m_worldMap->recordedPointCount())),
                frame.pixelRatio);
    // The pen is centred on the view's edge, so about 2 of its 4 pixels fall inside.
    painter.setPen(QPen(Qt::red, 4, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, frame.size.width(), frame.size.height());
    painter.restore();
}
