#pragma once

#include "database/worldobject.h"

#include <QDateTime>

// A game character reported by a bot script. Created by WorldMap on its first
// info report and kept by PlayersModel for the rest of the run.
class CustomGameObject : public WorldObject
{
public:
    // Local time of the latest info report; null before the first one.
    QDateTime lastUpdate() const { return m_lastUpdate; }
    void setLastUpdate(const QDateTime& lastUpdate) { m_lastUpdate = lastUpdate; }

    // The game's object id, the key in the characters list.
    quint32 objId() const { return m_objId; }
    void setObjId(quint32 objId) { m_objId = objId; }

private:
    QDateTime m_lastUpdate;
    quint32 m_objId = 0;
};
