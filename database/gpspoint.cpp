/*
 * Keeps a point's list of attached links in order and searches it linearly.
 */
#include "database/gpspoint.h"

#include "database/gpslink.h"

void GpsPoint::attachLink(GpsLink* link)
{
    m_links.append(link);
}

void GpsPoint::detachLink(GpsLink* link)
{
    for (int i = 0; i < m_links.size(); ++i) {
        if (m_links[i] == link) {
            // A link from a point to itself is listed twice; each call removes one entry.
            m_links.remove(i);
            return;
        }
    }
}

GpsLink* GpsPoint::findLinkTo(const GpsPoint* other) const
{
    for (GpsLink* link : m_links) {
        if (link->start() == other || link->end() == other)
            return link;
    }
    return nullptr;
}
