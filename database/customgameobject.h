#pragma once

#include "database/worldobject.h"

#include <QtGlobal>

#include <optional>

// A game character reported by a bot script. Created by WorldMap on its first
// info report and kept by PlayersModel for the rest of the run.
class CustomGameObject : public WorldObject
{
public:
    // Time of the latest info report in milliseconds of the world map's
    // monotonic clock; empty before the first one.
    std::optional<qint64> lastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(qint64 milliseconds) { m_lastUpdate = milliseconds; }

    // The game's object id, the key in the characters list.
    quint32 objId() const { return m_objId; }
    void setObjId(quint32 objId) { m_objId = objId; }

private:
    std::optional<qint64> m_lastUpdate;
    quint32 m_objId = 0;
};
