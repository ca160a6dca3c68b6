#include "view/recordingmarklayer.h"

#include "view/mapframe.h"
#include "world/worldmap.h"

#include <QFont>
#include <QPainter>
#include <QPen>

RecordingMarkLayer::RecordingMarkLayer(const WorldMap* map)
    : m_worldMap(map)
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
    QFont font;
    font.setWeight(QFont::Bold);
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(Qt::red);
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter.drawEllipse(QRect(QPoint(20, 20), QPoint(39, 39)));
    // With the number of points recorded since recording was switched on.
    painter.drawText(QPoint(35, 39),
                     QStringLiteral("    REC %1").arg(m_worldMap->recordedPointCount()));
    painter.setPen(QPen(Qt::red, 4, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, frame.size.width(), frame.size.height());
    painter.restore();
}
