#include "graph/routegraph.h"

#include <algorithm>
#include <cmath>

RouteGraph::RouteGraph(std::vector<RoutePointRow> points, const std::vector<RouteLinkRow>& links)
{
    buildPoints(std::move(points));
    buildLinks(links);
    buildAdjacency();
}

void RouteGraph::buildPoints(std::vector<RoutePointRow> points)
{
    const auto byId = [](const RoutePointRow& a, const RoutePointRow& b) { return a.id < b.id; };
    // A file gives its points in id order already.
    if (!std::is_sorted(points.begin(), points.end(), byId)) {
        // Stable, so among rows with one id the last given stays last.
        std::stable_sort(points.begin(), points.end(), byId);
    }
    const auto last =
        std::unique(points.rbegin(), points.rend(),
                    [](const RoutePointRow& a, const RoutePointRow& b) { return a.id == b.id; });
    points.erase(points.begin(), last.base());
    points.shrink_to_fit();
    m_points = std::move(points);
    if (m_points.empty())
        return;

    m_firstId = m_points.front().id;
    const quint64 span = quint64(m_points.back().id) - quint64(m_firstId);
    if (span <= 4 * quint64(m_points.size()) + 1024) {
        m_denseIndex.assign(size_t(span) + 1, -1);
        for (size_t i = 0; i < m_points.size(); ++i)
            m_denseIndex[size_t(quint64(m_points[i].id) - quint64(m_firstId))] = int(i);
    } else {
        m_sparseIndex = FlatIdHash(m_points.size());
        for (size_t i = 0; i < m_points.size(); ++i)
            m_sparseIndex.insert(m_points[i].id, int(i));
    }
}

int RouteGraph::pointIndex(qint64 id) const
{
    if (m_denseIndex.empty())
        return m_sparseIndex.value(id);
    if (id < m_firstId)
        return -1;
    const quint64 offset = quint64(id) - quint64(m_firstId);
    return offset < m_denseIndex.size() ? m_denseIndex[size_t(offset)] : -1;
}

int RouteGraph::linkIndex(qint64 id) const
{
    const auto it = std::lower_bound(m_links.begin(), m_links.end(), id,
                                     [](const Link& link, qint64 key) { return link.id < key; });
    return it != m_links.end() && it->id == id ? int(it - m_links.begin()) : -1;
}

// Rows joining one pair of points are found by bucketing the rows by the
// smaller of their two point indices: within a bucket, rows with the same
// larger index join the same pair, and the first of them in row order is
// the one the editor keeps.
void RouteGraph::buildLinks(const std::vector<RouteLinkRow>& rows)
{
    const size_t n = m_points.size();
    struct Ends
    {
        int start;
        int end;
    };
    std::vector<Ends> ends(rows.size());
    std::vector<int> offsets(n + 1, 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        ends[r] = {pointIndex(rows[r].startId), pointIndex(rows[r].endId)};
        if (ends[r].start >= 0 && ends[r].end >= 0)
            ++offsets[size_t(std::min(ends[r].start, ends[r].end)) + 1];
    }
    for (size_t i = 0; i < n; ++i)
        offsets[i + 1] += offsets[i];
    struct Entry
    {
        int high;
        int row;
        bool operator<(const Entry& other) const
        {
            return high != other.high ? high < other.high : row < other.row;
        }
    };
    std::vector<Entry> buckets(size_t(n > 0 ? offsets[n] : 0));
    {
        std::vector<int> next(offsets.begin(), offsets.end() - 1);
        for (size_t r = 0; r < rows.size(); ++r) {
            const Ends& e = ends[r];
            if (e.start >= 0 && e.end >= 0) {
                buckets[size_t(next[size_t(std::min(e.start, e.end))]++)] = {
                    std::max(e.start, e.end), int(r)};
            }
        }
    }
    // For each repeated row, the row that is kept for its pair; -1 otherwise.
    std::vector<int> keptRow(rows.size(), -1);
    for (size_t i = 0; i < n; ++i) {
        const auto first = buckets.begin() + offsets[i];
        const auto last = buckets.begin() + offsets[i + 1];
        if (last - first < 2)
            continue;
        std::sort(first, last);
        for (auto it = first + 1; it != last; ++it) {
            const auto& previous = *(it - 1);
            if (it->high == previous.high)
                keptRow[size_t(it->row)] = keptRow[size_t(previous.row)] >= 0
                                               ? keptRow[size_t(previous.row)]
                                               : previous.row;
        }
    }
    buckets = std::vector<Entry>();
    offsets = std::vector<int>();

    std::vector<Link> links;
    links.reserve(rows.size());
    // The link made from each kept row, so that its repeats can widen it.
    std::vector<int> linkOfRow(rows.size(), -1);
    for (size_t r = 0; r < rows.size(); ++r) {
        const RouteLinkRow& row = rows[r];
        const Ends& e = ends[r];
        if (e.start < 0 || e.end < 0) {
            m_fileRows.push_back({FileRow::MissingPoint, row, 0, e.start < 0, e.end < 0});
        } else if (keptRow[r] >= 0) {
            const size_t kept = size_t(keptRow[r]);
            m_fileRows.push_back({FileRow::DuplicateLink, row, rows[kept].id, false, false});
            // Bots may take any row of a pair: the link runs both ways as
            // soon as one row does, or rows run in opposite directions.
            Link& link = links[size_t(linkOfRow[kept])];
            if (link.oneWay && (!row.oneWay || link.start != e.start))
                link.oneWay = false;
        } else {
            linkOfRow[r] = int(links.size());
            links.push_back({row.id, e.start, e.end, row.oneWay});
        }
    }
    linkOfRow = std::vector<int>();
    const auto byId = [](const Link& a, const Link& b) { return a.id < b.id; };
    // Rows come in id order from a file; sorting makes any other input
    // deterministic as well.
    if (!std::is_sorted(links.begin(), links.end(), byId))
        std::stable_sort(links.begin(), links.end(), byId);
    links.shrink_to_fit();
    m_links = std::move(links);
}

void RouteGraph::buildAdjacency()
{
    const size_t n = m_points.size();
    m_outOffsets.assign(n + 1, 0);
    m_inOffsets.assign(n + 1, 0);
    const auto bothWays = [](const Link& link) { return !link.oneWay && link.start != link.end; };
    for (const Link& link : m_links) {
        ++m_outOffsets[size_t(link.start) + 1];
        ++m_inOffsets[size_t(link.end) + 1];
        if (bothWays(link)) {
            ++m_outOffsets[size_t(link.end) + 1];
            ++m_inOffsets[size_t(link.start) + 1];
        }
    }
    for (size_t i = 0; i < n; ++i) {
        m_outOffsets[i + 1] += m_outOffsets[i];
        m_inOffsets[i + 1] += m_inOffsets[i];
    }
    m_outArcs.resize(size_t(m_outOffsets[n]));
    m_inArcs.resize(size_t(m_inOffsets[n]));
    // Filled in link order, so each point's arcs are in ascending link id.
    std::vector<int> outNext(m_outOffsets.begin(), m_outOffsets.end() - 1);
    std::vector<int> inNext(m_inOffsets.begin(), m_inOffsets.end() - 1);
    for (size_t l = 0; l < m_links.size(); ++l) {
        const Link& link = m_links[l];
        m_outArcs[size_t(outNext[size_t(link.start)]++)] = {link.end, int(l)};
        m_inArcs[size_t(inNext[size_t(link.end)]++)] = {link.start, int(l)};
        if (bothWays(link)) {
            m_outArcs[size_t(outNext[size_t(link.end)]++)] = {link.start, int(l)};
            m_inArcs[size_t(inNext[size_t(link.start)]++)] = {link.end, int(l)};
        }
    }
}

double RouteGraph::distance(int a, int b) const
{
    const RoutePointRow& p = m_points[size_t(a)];
    const RoutePointRow& q = m_points[size_t(b)];
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y)
                     + (p.z - q.z) * (p.z - q.z));
}

double RouteGraph::linkLength(int index) const
{
    const Link& l = m_links[size_t(index)];
    return distance(l.start, l.end);
}
