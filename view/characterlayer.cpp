/*
 * Turns the players model into two vertex batches, one point per character and one line segment
 * per trail step, and draws them with the frame's shader programs. sync() fills both batches when
 * the layer is dirty or has no GPU buffer yet, and the marker pass of draw() then reads them, so
 * sync() has to come first. m_chosenLast describes the order of the uploaded markers and must
 * change together with them. The label pass uses no batch: it hands the live model to
 * CharacterPainter.
 */
#include "view/characterlayer.h"

#include "botlink/charactercolor.h"
#include "database/customgameobject.h"
#include "view/characterpainter.h"
#include "view/mapframe.h"
#include "world/worldmap.h"

#include <QOpenGLShaderProgram>
#include <QPainter>

#include <algorithm>

namespace {

// Diameters, twice CharacterPainter's MarkerRadius (8) and ChosenMarkerRadius (11). Its crosses
// and labels are placed by those radii, so change both pairs together.
constexpr float MarkerSize = 16.0f;
constexpr float ChosenMarkerSize = 22.0f;
// Trail alpha of the oldest and of the newest step kept.
constexpr float OldestAlpha = 0.1f;
constexpr float NewestAlpha = 0.8f;

// Hues stay below 360, so the two states never share a code: hue 120 gives 136 in full colour and
// 496 when greyed.
float markerCode(const CustomGameObject& player)
{
    const bool greyed = player.isStale() || player.disconnectedAt().has_value();
    return CharacterLayer::MarkerCodeBase
           + float(CharacterColor::of(player.objId()).hsvHue() + (greyed ? 360 : 0));
}

} // namespace

CharacterLayer::CharacterLayer(const WorldMap* map)
    : m_worldMap(map)
    , m_batch(MarkerStride, QOpenGLBuffer::DynamicDraw)
    , m_trailBatch(TrailStride, QOpenGLBuffer::DynamicDraw)
{}

QVector<float> CharacterLayer::vertices(const PlayersModel::PlayerMap& players,
                                        std::optional<quint32> chosen)
{
    QVector<float> data;
    data.reserve(static_cast<int>(players.size()) * MarkerStride);
    const CustomGameObject* last = nullptr;
    for (const auto& entry : players) {
        const CustomGameObject& player = *entry.second;
        // Held back so that the other markers form one run that draws with a single point size. An
        // empty chosen equals no key, and last then stays null.
        if (entry.first == chosen) {
            last = &player;
            continue;
        }
        data << player.position().x() << player.position().y() << 0.0f << markerCode(player);
    }
    if (last) {
        data << last->position().x() << last->position().y() << 0.0f << markerCode(*last);
    }
    return data;
}

QVector<float> CharacterLayer::trailVertices(const PlayersModel::PlayerMap& players, qint64 now)
{
    QVector<float> data;
    for (const auto& entry : players) {
        const CustomGameObject& player = *entry.second;
        const auto& trail = player.trail();
        // A single step has no segment, and count below would be zero as a divisor.
        if (trail.size() < 2) {
            continue;
        }
        const QColor colour = CharacterPainter::colourOf(player);
        const float count = float(trail.size() - 1);
        for (size_t i = 1; i < trail.size(); ++i) {
            const float age = float(std::max<qint64>(now - trail[i].time, 0))
                              / float(CustomGameObject::TrailMaxAgeMs);
            // The smaller of rank and remaining life wins. With 5 steps, segment 1 gets 1/4 and
            // alpha 0.275; segment 4 gets alpha 0.8 when new, but 0.45 once its end is half of
            // TrailMaxAgeMs old.
            const float fresh = std::min(float(i) / count, 1.0f - std::min(age, 1.0f));
            const float alpha = OldestAlpha + (NewestAlpha - OldestAlpha) * fresh;
            // GL_LINES takes separate pairs, so inner steps are written twice: 5 steps give 8
            // vertices.
            for (const auto* step : {&trail[i - 1], &trail[i]}) {
                data << step->position.x() << step->position.y() << 0.0f << float(colour.redF())
                     << float(colour.greenF()) << float(colour.blueF()) << alpha;
            }
        }
    }
    return data;
}

bool CharacterLayer::hasCharacters() const
{
    return m_worldMap->playersModel()->rowCount() > 0;
}

void CharacterLayer::sync()
{
    // An upload creates the buffer even for no characters, so an empty map is not rebuilt every
    // frame.
    if (!m_dirty && m_batch.isCreated()) {
        return;
    }
    const PlayersModel::PlayerMap& players = m_worldMap->playersModel()->players();
    const std::optional<quint32> chosen = m_worldMap->recordedObjId();
    const QVector<float> markers = vertices(players, chosen);
    m_batch.upload(markers.constData(), markers.size() / MarkerStride);
    // The recorded character may be absent from the model; the last marker is then an ordinary
    // one.
    m_chosenLast = chosen && m_worldMap->playersModel()->findPlayer(*chosen);
    const QVector<float> trails =
        m_showTrails ? trailVertices(players, m_worldMap->clockNow()) : QVector<float>();
    // Uploaded even when empty, so that trails from an earlier sync vanish.
    m_trailBatch.upload(trails.constData(), trails.size() / TrailStride);
    m_dirty = false;
}

void CharacterLayer::draw(const MapFrame& frame, Pass pass)
{
    if (pass == Pass::Markers) {
        // The trails first, so that they run under the markers.
        if (m_showTrails && !m_trailBatch.isEmpty()) {
            frame.lineProgram->bind();
            frame.lineProgram->setUniformValue("matrix", frame.projection);
            m_trailBatch.draw(*frame.gl, GL_LINES);
            frame.lineProgram->release();
        }
        if (m_batch.isEmpty()) {
            return;
        }
        frame.pointProgram->bind();
        frame.pointProgram->setUniformValue("matrix", frame.projection);
        // With 5 markers and a chosen one, vertices 0 to 3 are drawn first and vertex 4 after
        // them, larger and on top.
        const int others = m_batch.vertexCount() - (m_chosenLast ? 1 : 0);
        if (others > 0) {
            frame.setPointSize(MarkerSize * frame.pixelRatio);
            m_batch.draw(*frame.gl, GL_POINTS, 0, others);
        }
        if (m_chosenLast) {
            frame.setPointSize(ChosenMarkerSize * frame.pixelRatio);
            m_batch.draw(*frame.gl, GL_POINTS, others, 1);
        }
        frame.pointProgram->release();
    } else if (pass == Pass::Labels) {
        // Model and clock are read anew here, so the seconds in a label advance without a new
        // upload.
        CharacterPainter::Options options;
        options.chosen = m_worldMap->recordedObjId();
        options.now = m_worldMap->clockNow();
        options.showNames = frame.names;
        CharacterPainter::paint(*frame.painter, frame.view, m_worldMap->playersModel()->players(),
                                options);
    }
}

void CharacterLayer::releaseGL()
{
    m_batch.release();
    m_trailBatch.release();
    m_dirty = true;
}
