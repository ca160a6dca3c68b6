#include "navigation/locationquery.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Two or three numbers, separated by a comma (with or without spaces) or by
// spaces alone; whole or with a fractional part.
const QRegularExpression& positionPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^([-+]?\\d+(?:\\.\\d*)?)(?:\\s*,\\s*|\\s+)([-+]?\\d+(?:\\.\\d*)?)"
                       "(?:(?:\\s*,\\s*|\\s+)([-+]?\\d+(?:\\.\\d*)?))?$"));
    return pattern;
}

// A coordinate the map can be centred on: finite and within the int range,
// truncated toward zero.
bool toCoordinate(const QString& text, int* coordinate)
{
    bool ok = false;
    const double value = std::trunc(text.toDouble(&ok));
    if (!ok || !std::isfinite(value) || std::fabs(value) > 2147483647.0)
        return false;
    *coordinate = static_cast<int>(value);
    return true;
}

} // namespace

LocationQuery LocationQuery::parse(const QString& text)
{
    LocationQuery query;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return query;

    const QRegularExpressionMatch position = positionPattern().match(trimmed);
    int x = 0;
    int y = 0;
    if (position.hasMatch() && toCoordinate(position.captured(1), &x)
        && toCoordinate(position.captured(2), &y)) {
        query.m_kind = Kind::Position;
        query.m_position = QPoint(x, y);
        return query;
    }

    bool isNumber = false;
    if (trimmed.startsWith(QLatin1Char('#'))) {
        const QString digits = trimmed.mid(1).trimmed();
        const PointId id = digits.toLongLong(&isNumber);
        if (isNumber && !digits.startsWith(QLatin1Char('+'))
            && !digits.startsWith(QLatin1Char('-'))) {
            query.m_kind = Kind::Id;
            query.m_id = id;
            return query;
        }
    } else {
        const PointId id = trimmed.toLongLong(&isNumber);
        if (isNumber && trimmed.at(0).isDigit()) {
            query.m_kind = Kind::Id;
            query.m_id = id;
        }
    }
    // Names keep their inner spaces; only the ends are trimmed.
    query.m_foldedName = trimmed.toCaseFolded();
    if (query.m_kind == Kind::Empty)
        query.m_kind = Kind::Name;
    return query;
}
