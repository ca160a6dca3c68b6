#pragma once

#include "database/worldobject.h"

#include <QVector3D>
#include <QtGlobal>

#include <deque>
#include <optional>

// A game character reported by a bot script. Created by WorldMap on its first
// info report and kept by PlayersModel until it is removed.
class CustomGameObject : public WorldObject
{
public:
    // The trail keeps the positions of at most the last TrailMaxPoints
    // reports and of no report older than TrailMaxAgeMs.
    static constexpr int TrailMaxPoints = 200;
    static constexpr qint64 TrailMaxAgeMs = 60000;

    struct TrailPoint
    {
        qint64 time = 0;
        QVector3D position;
    };

    // Time of the latest info report in milliseconds of the world map's
    // monotonic clock; empty before the first one.
    std::optional<qint64> lastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(qint64 milliseconds) { m_lastUpdate = milliseconds; }

    // The game's object id, the key in the characters list.
    quint32 objId() const { return m_objId; }
    void setObjId(quint32 objId) { m_objId = objId; }

    // Silent for a while: drawn greyed.
    bool isStale() const { return m_stale; }
    void setStale(bool stale) { m_stale = stale; }

    // When the connection that reported the character closed; empty while
    // it is connected.
    std::optional<qint64> disconnectedAt() const { return m_disconnectedAt; }
    void setDisconnectedAt(std::optional<qint64> milliseconds) { m_disconnectedAt = milliseconds; }

    // Reported positions, oldest first.
    const std::deque<TrailPoint>& trail() const { return m_trail; }
    // Appends a reported position and drops what the limits no longer keep.
    void addTrailPoint(qint64 time, const QVector3D& position);
    // Drops the positions older than TrailMaxAgeMs before now; true when
    // any went.
    bool trimTrail(qint64 now);

private:
    std::optional<qint64> m_lastUpdate;
    std::optional<qint64> m_disconnectedAt;
    std::deque<TrailPoint> m_trail;
    quint32 m_objId = 0;
    bool m_stale = false;
};
