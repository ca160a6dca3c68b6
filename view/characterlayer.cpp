#include "view/characterlayer.h"

#include "database/customgameobject.h"
#include "view/labellayer.h"
#include "view/mapframe.h"
#include "world/worldmap.h"

#include <QOpenGLShaderProgram>
#include <QPainter>

namespace {

constexpr int Stride = 4;
constexpr float CharacterPoint = 3.0f;
constexpr float MarkerSize = 16.0f;
// A character counts as present while its last report is at most this old.
constexpr qint64 CharacterTimeoutMs = 1000;

bool isRecent(const CustomGameObject& player, qint64 now)
{
    return player.lastUpdate() && now - *player.lastUpdate() <= CharacterTimeoutMs;
}

} // namespace

CharacterLayer::CharacterLayer(const WorldMap* map)
    : m_worldMap(map)
    , m_batch(Stride, QOpenGLBuffer::DynamicDraw)
{}

QVector<float> CharacterLayer::vertices(const PlayersModel::PlayerMap& players, qint64 now)
{
    QVector<float> data;
    data.reserve(static_cast<int>(players.size()) * Stride);
    for (const auto& entry : players) {
        const CustomGameObject& player = *entry.second;
        if (isRecent(player, now)) {
            data << player.position().x() << player.position().y() << 0.0f << CharacterPoint;
        }
    }
    return data;
}

void CharacterLayer::sync()
{
    if (!m_dirty && m_batch.isCreated()) {
        return;
    }
    const QVector<float> data =
        vertices(m_worldMap->playersModel()->players(), m_worldMap->clockNow());
    m_batch.upload(data.constData(), data.size() / Stride);
    m_dirty = false;
}

void CharacterLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass == Pass::Markers && !m_batch.isEmpty()) {
        frame.setPointSize(MarkerSize * frame.pixelRatio);
        frame.pointProgram->bind();
        frame.pointProgram->setUniformValue("matrix", frame.projection);
        m_batch.draw(*frame.gl, GL_POINTS);
        frame.pointProgram->release();
    } else if (pass == Pass::Labels && frame.names) {
        const qint64 now = m_worldMap->clockNow();
        QPainter& painter = *frame.painter;
        painter.setFont(LabelLayer::labelFont());
        painter.setPen(Qt::yellow);
        for (const auto& entry : m_worldMap->playersModel()->players()) {
            const CustomGameObject& player = *entry.second;
            const QString name = player.name();
            const QPoint position(Viewport::roundToInt(player.position().x()),
                                  Viewport::roundToInt(player.position().y()));
            // Stricter than the marker's test: a character reported exactly
            // a second ago keeps its marker but gets no label.
            if (name.isEmpty() || !frame.viewport.contains(position) || !player.lastUpdate()
                || now - *player.lastUpdate() >= CharacterTimeoutMs) {
                continue;
            }
            painter.drawText(LabelLayer::anchor(position, frame.view), name);
        }
    }
}

void CharacterLayer::releaseGL()
{
    m_batch.release();
    m_dirty = true;
}
