#pragma once

#include "database/routeids.h"
#include "database/worldobject.h"

class GpsPoint;

// A link between two route points: one row of table `link`. Owned by
// GpsDatabase through a shared pointer; its two points are non-owning.
// Constructing a link attaches it to its start and then its end point;
// destroying it does not detach it, detach() does.
class GpsLink : public WorldObject
{
public:
    GpsLink(GpsPoint* start, GpsPoint* end);

    GpsPoint* start() const { return m_start; }
    GpsPoint* end() const { return m_end; }

    LinkId id() const { return m_id; }
    void setId(LinkId id) { m_id = id; }

    // True when the link runs only from start to end.
    bool isOneWay() const { return m_oneWay; }
    void setOneWay(bool oneWay) { m_oneWay = oneWay; }

    void detach();
    // Attaches the link to its start and then its end point again, after a
    // detach().
    void attach();

private:
    GpsPoint* m_start;
    GpsPoint* m_end;
    LinkId m_id = -1;
    bool m_oneWay = false;
};
