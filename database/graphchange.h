#pragma once

#include "database/routeids.h"

#include <QMetaType>

#include <vector>

// What one applied edit of the route graph changed, by id: points added,
// moved, renamed and removed, links added and removed. An id is listed once
// per kind and only with its net effect: a point added and removed within the
// same edit is in neither list, a point added and then moved is only added.
// A link whose direction changed is listed as removed and as added.
// "Everything" says that the whole graph may differ (another file, or memory
// brought back to the file); the lists are then empty.
class GraphChange
{
public:
    static GraphChange everything();
    // From lists already holding each id once, as comparing two whole graphs
    // gives them. A link whose row now joins other points or runs another
    // way is listed as removed and as added.
    static GraphChange difference(std::vector<PointId> pointsAdded,
                                  std::vector<PointId> pointsMoved,
                                  std::vector<PointId> pointsRenamed,
                                  std::vector<PointId> pointsRemoved,
                                  std::vector<LinkId> linksAdded, std::vector<LinkId> linksRemoved);

    bool isEverything() const { return m_everything; }
    bool isEmpty() const;

    const std::vector<PointId>& pointsAdded() const { return m_pointsAdded; }
    const std::vector<PointId>& pointsMoved() const { return m_pointsMoved; }
    const std::vector<PointId>& pointsRenamed() const { return m_pointsRenamed; }
    const std::vector<PointId>& pointsRemoved() const { return m_pointsRemoved; }
    const std::vector<LinkId>& linksAdded() const { return m_linksAdded; }
    const std::vector<LinkId>& linksRemoved() const { return m_linksRemoved; }
    // How many of the rows memory holds but does not draw (further rows of
    // a pair, orphan and stray rows) came, went or changed: only a reload
    // counts them, for whoever checks the rows themselves.
    int hiddenRowsChanged() const { return m_hiddenRowsChanged; }
    void changeHiddenRows(int count) { m_hiddenRowsChanged += count; }

    void addPoint(PointId id);
    void movePoint(PointId id);
    void renamePoint(PointId id);
    void removePoint(PointId id);
    void addLink(LinkId id);
    void removeLink(LinkId id);
    // The link now runs another way (one-way, two-way or reversed): listed as
    // removed and as added, as difference() lists it, so that a listener
    // takes it again; a link added in the same edit is only added.
    void turnLink(LinkId id);

private:
    bool m_everything = false;
    std::vector<PointId> m_pointsAdded;
    std::vector<PointId> m_pointsMoved;
    std::vector<PointId> m_pointsRenamed;
    std::vector<PointId> m_pointsRemoved;
    std::vector<LinkId> m_linksAdded;
    std::vector<LinkId> m_linksRemoved;
    int m_hiddenRowsChanged = 0;
};

Q_DECLARE_METATYPE(GraphChange)
