#pragma once

#include "graph/flatidhash.h"
#include "graph/routerows.h"

#include <vector>

// A compact, read-only snapshot of a route graph for the checks and the path
// probe. Points get dense indices in ascending id order and links in
// ascending id order; adjacency is kept in two CSR tables (arcs leaving and
// arcs entering each point) that respect one-way links: a two-way link gives
// an arc each way, a one-way link one arc.
//
// The graph shows what the editor shows for the same rows: all rows joining
// one pair of points are one link, with the first row's id, running both ways
// as soon as one row does or rows run in opposite directions; the repeated
// rows are left out, and so is a row naming a point that does not exist. Both are
// kept as file rows, which is what the "file-rows" check reports. Link ids
// are a file's primary key; linkIndex assumes them unique.
class RouteGraph
{
public:
    struct Link
    {
        qint64 id;
        int start;
        int end;
        bool oneWay;
    };

    // One arc of the adjacency: the point at its other end and its link.
    struct Arc
    {
        int point;
        int link;
    };

    // A contiguous run of arcs, usable in range-for.
    struct ArcRange
    {
        const Arc* first;
        const Arc* last;
        const Arc* begin() const { return first; }
        const Arc* end() const { return last; }
        int size() const { return int(last - first); }
    };

    // A link row that is not part of the graph.
    struct FileRow
    {
        enum Reason { DuplicateLink, MissingPoint };
        Reason reason;
        RouteLinkRow row;
        // DuplicateLink: the id of the link that joins the pair.
        qint64 keptLinkId;
        bool startMissing;
        bool endMissing;
    };

    RouteGraph() = default;
    // Point rows with the same id: the last one counts. Link rows are taken
    // in the given order (a file's row order) to decide which of several
    // rows joining one pair is kept: the first.
    RouteGraph(std::vector<RoutePointRow> points, const std::vector<RouteLinkRow>& links);

    int pointCount() const { return int(m_points.size()); }
    int linkCount() const { return int(m_links.size()); }

    const RoutePointRow& point(int index) const { return m_points[size_t(index)]; }
    qint64 pointId(int index) const { return m_points[size_t(index)].id; }
    // -1 when no point has the id.
    int pointIndex(qint64 id) const;

    const Link& link(int index) const { return m_links[size_t(index)]; }
    // -1 when no link has the id.
    int linkIndex(qint64 id) const;
    // Straight-line length in 3D between the link's points.
    double linkLength(int index) const;
    double distance(int a, int b) const;

    ArcRange outArcs(int index) const { return range(m_outOffsets, m_outArcs, index); }
    ArcRange inArcs(int index) const { return range(m_inOffsets, m_inArcs, index); }

    // In row order.
    const std::vector<FileRow>& fileRows() const { return m_fileRows; }

private:
    static ArcRange range(const std::vector<int>& offsets, const std::vector<Arc>& arcs, int index)
    {
        const Arc* base = arcs.data();
        return {base + offsets[size_t(index)], base + offsets[size_t(index) + 1]};
    }
    void buildPoints(std::vector<RoutePointRow> points);
    void buildLinks(const std::vector<RouteLinkRow>& rows);
    void buildAdjacency();

    std::vector<RoutePointRow> m_points;
    std::vector<Link> m_links;
    // Point ids to indices: a plain table from the smallest id when the ids
    // are dense (route files number their points from 1), a hash otherwise.
    qint64 m_firstId = 0;
    std::vector<int> m_denseIndex;
    FlatIdHash m_sparseIndex;
    std::vector<int> m_outOffsets;
    std::vector<Arc> m_outArcs;
    std::vector<int> m_inOffsets;
    std::vector<Arc> m_inArcs;
    std::vector<FileRow> m_fileRows;
};
