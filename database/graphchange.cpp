/*
 * Collects the ids of points and links that a group of edits touched, reduced to their net effect.
 * What is added and then removed within one change cancels out, and an added point is not also
 * listed as moved or renamed. Membership tests scan the lists linearly, so their cost grows with
 * the ids already collected.
 */
#include "database/graphchange.h"

#include <algorithm>

namespace {

template <typename Id>
bool contains(const std::vector<Id>& ids, Id id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Removes id and says whether it was there. Most edits list few ids of a
// kind, and the common bulk edits (removing many links) only append.
template <typename Id>
bool take(std::vector<Id>* ids, Id id)
{
    const auto it = std::find(ids->begin(), ids->end(), id);
    if (it == ids->end())
        return false;
    ids->erase(it);
    return true;
}

} // namespace

GraphChange GraphChange::everything()
{
    GraphChange change;
    change.m_everything = true;
    return change;
}

GraphChange
GraphChange::difference(std::vector<PointId> pointsAdded, std::vector<PointId> pointsMoved,
                        std::vector<PointId> pointsRenamed, std::vector<PointId> pointsRemoved,
                        std::vector<LinkId> linksAdded, std::vector<LinkId> linksRemoved)
{
    GraphChange change;
    change.m_pointsAdded = std::move(pointsAdded);
    change.m_pointsMoved = std::move(pointsMoved);
    change.m_pointsRenamed = std::move(pointsRenamed);
    change.m_pointsRemoved = std::move(pointsRemoved);
    change.m_linksAdded = std::move(linksAdded);
    change.m_linksRemoved = std::move(linksRemoved);
    return change;
}

bool GraphChange::isEmpty() const
{
    return !m_everything && m_pointsAdded.empty() && m_pointsMoved.empty()
           && m_pointsRenamed.empty() && m_pointsRemoved.empty() && m_linksAdded.empty()
           && m_linksRemoved.empty() && m_hiddenRowsChanged == 0;
}

void GraphChange::addPoint(PointId id)
{
    m_pointsAdded.push_back(id);
}

void GraphChange::movePoint(PointId id)
{
    // Moving point 7 twice lists it once; moving it after addPoint(7) lists nothing more.
    if (!contains(m_pointsAdded, id) && !contains(m_pointsMoved, id))
        m_pointsMoved.push_back(id);
}

void GraphChange::renamePoint(PointId id)
{
    if (!contains(m_pointsAdded, id) && !contains(m_pointsRenamed, id))
        m_pointsRenamed.push_back(id);
}

void GraphChange::removePoint(PointId id)
{
    if (!m_pointsMoved.empty())
        take(&m_pointsMoved, id);
    if (!m_pointsRenamed.empty())
        take(&m_pointsRenamed, id);
    // A point taken out of the added list is not reported as removed, since it did not exist
    // before this change.
    if (m_pointsAdded.empty() || !take(&m_pointsAdded, id))
        m_pointsRemoved.push_back(id);
}

void GraphChange::addLink(LinkId id)
{
    m_linksAdded.push_back(id);
}

void GraphChange::removeLink(LinkId id)
{
    if (m_linksAdded.empty() || !take(&m_linksAdded, id))
        m_linksRemoved.push_back(id);
}

void GraphChange::turnLink(LinkId id)
{
    // The removal must come first. Turning link 5 lists it as removed and as added, and a second
    // turn leaves that unchanged; adding first would let removeLink() take the new entry out again
    // and lose the turn.
    removeLink(id);
    addLink(id);
}
