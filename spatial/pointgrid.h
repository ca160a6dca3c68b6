#pragma once

#include "spatial/spatialgrid.h"

class GpsPoint;

// The route points by position, keyed by point id. The points are owned by
// the database; whoever keeps the grid removes a point before it is freed.
using PointGrid = SpatialGrid<GpsPoint*>;
