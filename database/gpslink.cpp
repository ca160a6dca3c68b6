/*
 * Registers a link in the lists of both its points and takes it out of them again.
 */
#include "database/gpslink.h"

#include "database/gpspoint.h"

GpsLink::GpsLink(GpsPoint* start, GpsPoint* end)
    : m_start(start)
    , m_end(end)
{
    attach();
}

void GpsLink::attach()
{
    m_start->attachLink(this);
    m_end->attachLink(this);
}

void GpsLink::detach()
{
    m_start->detachLink(this);
    m_end->detachLink(this);
}
