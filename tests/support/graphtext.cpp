/*
 * Turns short texts into the rows a RouteGraph is built from. points() and links() split their
 * text at spaces and match each item against a pattern, and graph() feeds both results to the
 * constructor. An empty text gives no rows, and repeated spaces do no harm.
 */
#include "graphtext.h"

#include <QRegularExpression>
#include <QStringList>

namespace GraphText {

std::vector<RoutePointRow> points(const QString& text)
{
    std::vector<RoutePointRow> rows;
    static const QRegularExpression point(
        QStringLiteral("^(-?\\d+):(-?[\\d.]+),(-?[\\d.]+),(-?[\\d.]+)$"));
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto match = point.match(item);
        // A mistyped item stops a build with assertions and shows the item itself.
        Q_ASSERT_X(match.hasMatch(), "GraphText::points", qPrintable(item));
        rows.push_back({match.captured(1).toLongLong(), match.captured(2).toDouble(),
                        match.captured(3).toDouble(), match.captured(4).toDouble()});
    }
    return rows;
}

std::vector<RouteLinkRow> links(const QString& text)
{
    std::vector<RouteLinkRow> rows;
    static const QRegularExpression link(QStringLiteral("^(-?\\d+):(-?\\d+)([->])(-?\\d+)$"));
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto match = link.match(item);
        Q_ASSERT_X(match.hasMatch(), "GraphText::links", qPrintable(item));
        // The third capture is the sign between the ids: "11:2>3" becomes link 11 from 2 to 3,
        // one-way.
        rows.push_back({match.captured(1).toLongLong(), match.captured(2).toLongLong(),
                        match.captured(4).toLongLong(), match.captured(3) == QLatin1String(">")});
    }
    return rows;
}

RouteGraph graph(const QString& pointText, const QString& linkText)
{
    return RouteGraph(points(pointText), links(linkText));
}

} // namespace GraphText
