#pragma once

#include "graph/routegraph.h"

#include <QString>

// Small graphs written as text for the tests and their tables:
//   points "1:0,0,0 2:100,0,0"           id:x,y,z
//   links  "10:1-2 11:2>3"               id:start-end (two-way) or start>end
// Link rows keep their order, which decides which of two rows joining the
// same pair is kept.
namespace GraphText {

std::vector<RoutePointRow> points(const QString& text);
std::vector<RouteLinkRow> links(const QString& text);
RouteGraph graph(const QString& points, const QString& links);

} // namespace GraphText
