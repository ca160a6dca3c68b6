#pragma once

#include <QString>
#include <QStringList>

class GpsDatabase;

// Compares a route store's memory with its file, read afresh through a
// connection of its own, the way the store itself would load it: every point
// with its id, rounded position and name; one link per pair of joined points
// with the first row's id and direction, two-way when any row is or rows run
// both ways; both points of every link listing it. Also checks that the
// store holds no lock on the file.
namespace RouteFileCheck {

// Empty when memory and file agree, else the first difference found.
QString differences(const GpsDatabase& db, const QString& path);

// The store's graph as text, for comparing two stores or two moments.
QString dump(const GpsDatabase& db);

// The link rows the store holds without drawing them (further rows of a
// pair, orphan and stray rows), ascending id, as "id start end one_way".
QStringList hiddenRows(const GpsDatabase& db);

// Every row of the file's table ("point" or "link") in id order, each column
// with its stored type and exact value, read through a connection of its
// own: equal lists mean equal table content.
QStringList tableRows(const QString& path, const QString& table);

} // namespace RouteFileCheck
