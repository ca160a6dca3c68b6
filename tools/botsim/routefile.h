#pragma once

#include "botsim/worldposition.h"

#include <QString>
#include <QVector>

// Reads a route for the simulated characters: one point per line as three
// whole numbers "x y z" or "x,y,z" (the editor's copied coordinates "x, y, z"
// work too). A '#' starts a comment running to the end of the line; blank
// lines are skipped.
class RouteFile
{
public:
    // False with *error set (naming the line) when the file cannot be read,
    // a line is not a point or no point is given at all.
    static bool read(const QString& path, QVector<WorldPosition>* points, QString* error);
    // The same for text already in memory; source names it in messages.
    static bool parse(const QString& text, const QString& source, QVector<WorldPosition>* points,
                      QString* error);
};
