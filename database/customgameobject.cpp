/*
 * Keeps a character's trail bounded by count and by age, dropping points from the front.
 */
#include "database/customgameobject.h"

void CustomGameObject::addTrailPoint(qint64 time, const QVector3D& position)
{
    m_trail.push_back({time, position});
    while (m_trail.size() > size_t(TrailMaxPoints))
        m_trail.pop_front();
    trimTrail(time);
}

bool CustomGameObject::trimTrail(qint64 now)
{
    const size_t before = m_trail.size();
    // A point exactly 60000 ms old stays; 60001 goes.
    while (!m_trail.empty() && now - m_trail.front().time > TrailMaxAgeMs)
        m_trail.pop_front();
    return m_trail.size() != before;
}
