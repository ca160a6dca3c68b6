#pragma once

#include <QtGlobal>

// Row ids of the route tables. SQLite rowids are 64-bit, and route files made
// by other programs may use the whole range, so ids are never narrowed.
using PointId = qint64;
using LinkId = qint64;
