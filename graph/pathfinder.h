#pragma once

#include "graph/routegraph.h"

#include <vector>

// The route a bot would take: the shortest path following link directions,
// links weighted by their 3D length.
struct RoutePath
{
    bool found = false;
    // Point and link indices of the graph, from start to end.
    std::vector<int> points;
    std::vector<int> links;
    double length = 0;
    // When no path exists: every point reachable from the start, ascending.
    std::vector<int> reachable;
};

// Shortest paths over a RouteGraph. findPath is A* with the straight-line
// distance to the end as heuristic; dijkstra is the plain search over the
// same arrays. Among paths of equal length both pick the same one: every
// point on it is entered from the neighbour with the smallest index that
// lies on a shortest path (both searches run on until nothing shorter than
// the end's distance can turn up, so all those neighbours are seen).
class PathFinder
{
public:
    explicit PathFinder(const RouteGraph& graph);

    // Indices of the graph; from == to gives a path of one point.
    RoutePath findPath(int from, int to) const;
    RoutePath dijkstra(int from, int to) const;

private:
    RoutePath search(int from, int to, bool guided) const;
    RoutePath result(int from, int to, const std::vector<double>& distance,
                     const std::vector<int>& via) const;

    const RouteGraph& m_graph;
};
