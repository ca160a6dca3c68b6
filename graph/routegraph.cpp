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
    // Stable, so among rows with one id the last given stays last.
    std::stable_sort(points.begin(), points.end(),
                     [](const RoutePointRow& a, const RoutePointRow& b) { return a.id < b.id; });
    auto out = points.begin();
    for (auto it = points.begin(); it != points.end(); ++it) {
        const auto next = it + 1;
        if (next != points.end() && next->id == it->id)
            continue;
        *out++ = *it;
    }
    points.erase(out, points.end());
    points.shrink_to_fit();
    m_points = std::move(points);

    m_pointIndex = FlatIdHash(m_points.size());
    for (size_t i = 0; i < m_points.size(); ++i)
        m_pointIndex.insert(m_points[i].id, int(i));
}

void RouteGraph::buildLinks(const std::vector<RouteLinkRow>& rows)
{
    // Pairs already joined, keyed by both point indices with the smaller
    // first, so either direction finds the pair.
    FlatIdHash pairs(rows.size());
    std::vector<Link> links;
    links.reserve(rows.size());
    for (const RouteLinkRow& row : rows) {
        const int start = pointIndex(row.startId);
        const int end = pointIndex(row.endId);
        if (start < 0 || end < 0) {
            m_fileRows.push_back({FileRow::MissingPoint, row, 0, start < 0, end < 0});
            continue;
        }
        const auto low = quint64(quint32(std::min(start, end)));
        const auto high = quint64(quint32(std::max(start, end)));
        const int kept = pairs.insert(qint64(low << 32 | high), int(links.size()));
        if (kept != int(links.size())) {
            m_fileRows.push_back(
                {FileRow::DuplicateLink, row, links[size_t(kept)].id, false, false});
            continue;
        }
        links.push_back({row.id, start, end, row.oneWay});
    }
    // Rows come in id order from a file; sorting makes any other input
    // deterministic as well.
    std::stable_sort(links.begin(), links.end(),
                     [](const Link& a, const Link& b) { return a.id < b.id; });
    links.shrink_to_fit();
    m_links = std::move(links);
    m_linkIndex = FlatIdHash(m_links.size());
    for (size_t i = 0; i < m_links.size(); ++i)
        m_linkIndex.insert(m_links[i].id, int(i));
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
