#include "graph/pathfinder.h"

#include <algorithm>
#include <limits>
#include <queue>

namespace {

constexpr double Unreached = std::numeric_limits<double>::infinity();

struct Entry
{
    double key;
    int point;
};

// Smallest key first, the smaller index among equal keys.
struct Later
{
    bool operator()(const Entry& a, const Entry& b) const
    {
        return a.key != b.key ? a.key > b.key : a.point > b.point;
    }
};

using Queue = std::priority_queue<Entry, std::vector<Entry>, Later>;

} // namespace

PathFinder::PathFinder(const RouteGraph& graph)
    : m_graph(graph)
{}

RoutePath PathFinder::findPath(int from, int to) const
{
    return search(from, to, true);
}

RoutePath PathFinder::dijkstra(int from, int to) const
{
    return search(from, to, false);
}

RoutePath PathFinder::search(int from, int to, bool guided) const
{
    const size_t n = size_t(m_graph.pointCount());
    std::vector<double> distance(n, Unreached);
    // The arc each point was entered by: its link and the point it came from.
    std::vector<int> via(n, -1);
    std::vector<int> viaPoint(n, -1);
    const auto estimate = [&](int p) { return guided ? m_graph.distance(p, to) : 0.0; };

    Queue queue;
    distance[size_t(from)] = 0;
    queue.push({estimate(from), from});
    while (!queue.empty()) {
        const Entry top = queue.top();
        queue.pop();
        const double reached = distance[size_t(top.point)];
        // With the straight-line estimate no point ahead can lead to the end
        // more cheaply once the queue's smallest key is beyond the end's
        // distance; until then equal-length ways may still turn up.
        if (top.key > distance[size_t(to)])
            break;
        if (top.key > reached + estimate(top.point))
            continue; // stale: the point was reached more cheaply since
        for (const RouteGraph::Arc& arc : m_graph.outArcs(top.point)) {
            const double through = reached + m_graph.linkLength(arc.link);
            double& known = distance[size_t(arc.point)];
            if (through < known) {
                known = through;
                via[size_t(arc.point)] = arc.link;
                viaPoint[size_t(arc.point)] = top.point;
                queue.push({through + estimate(arc.point), arc.point});
            } else if (through == known && through > reached
                       && top.point < viaPoint[size_t(arc.point)]) {
                // An equal way: the smaller neighbour wins. Only ways that
                // add length count, so no point can become its own ancestor
                // over links of zero length.
                via[size_t(arc.point)] = arc.link;
                viaPoint[size_t(arc.point)] = top.point;
            }
        }
    }
    return result(from, to, distance, via);
}

RoutePath PathFinder::result(int from, int to, const std::vector<double>& distance,
                             const std::vector<int>& via) const
{
    RoutePath path;
    if (distance[size_t(to)] == Unreached) {
        for (size_t p = 0; p < distance.size(); ++p) {
            if (distance[p] != Unreached)
                path.reachable.push_back(int(p));
        }
        return path;
    }
    path.found = true;
    path.length = distance[size_t(to)];
    for (int p = to; p != from;) {
        const int link = via[size_t(p)];
        path.points.push_back(p);
        path.links.push_back(link);
        const RouteGraph::Link& l = m_graph.link(link);
        p = l.end == p ? l.start : l.end;
    }
    path.points.push_back(from);
    std::reverse(path.points.begin(), path.points.end());
    std::reverse(path.links.begin(), path.links.end());
    return path;
}
