#pragma once

#include "database/routeids.h"
#include "database/worldobject.h"

#include <QVarLengthArray>

class GpsLink;

// A route point: one row of table `point`. Owned by GpsDatabase through a
// shared pointer; lists every link that starts or ends here (non-owning, in
// the order they were attached).
class GpsPoint : public WorldObject
{
public:
    // Most points carry one or two links, so those stay inline.
    using LinkList = QVarLengthArray<GpsLink*, 2>;

    PointId id() const { return m_id; }
    void setId(PointId id) { m_id = id; }

    // A copy, so callers may remove links while they walk it.
    LinkList links() const { return m_links; }
    // The list itself, for a walk that changes no link (no copy).
    const LinkList& linkList() const { return m_links; }

    // Appends without checking for duplicates.
    void attachLink(GpsLink* link);
    // Removes the first entry equal to link; no entry, no change.
    void detachLink(GpsLink* link);
    // Empties the list at once, whatever its length.
    void detachAllLinks() { m_links.clear(); }
    // Replaces the list, e.g. to put back one saved earlier.
    void setLinkList(const LinkList& links) { m_links = links; }
    // The first link whose start or end is other, whatever its direction.
    GpsLink* findLinkTo(const GpsPoint* other) const;
    bool hasLinkTo(const GpsPoint* other) const { return findLinkTo(other) != nullptr; }

private:
    PointId m_id = -1;
    LinkList m_links;
};
