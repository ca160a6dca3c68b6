#pragma once

#include "database/routeids.h"

#include <QPoint>
#include <QString>

// What a text typed into the find field or the Go to dialog asks for:
// a point by its id ("#123", or a bare whole number, which may also be part
// of a name), a world position ("x, y", "x y", and the copy buttons'
// "x, y, z" and "x y z"), or points whose names contain the text. A plain
// value; parsing never fails, an unusable text is simply a name.
class LocationQuery
{
public:
    enum class Kind { Empty, Name, Id, Position };

    static LocationQuery parse(const QString& text);

    Kind kind() const { return m_kind; }
    // Id: the id asked for. Name and a bare number also search names.
    PointId id() const { return m_id; }
    // Position: whole world units toward zero, as the file stores them.
    QPoint position() const { return m_position; }
    // The text to look for in names, case folded; empty for Position and
    // for "#123".
    const QString& foldedName() const { return m_foldedName; }

private:
    Kind m_kind = Kind::Empty;
    PointId m_id = 0;
    QPoint m_position;
    QString m_foldedName;
};
