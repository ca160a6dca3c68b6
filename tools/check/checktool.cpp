/*
 * Turns a command line into a run of the route checks and a report of what they found.
 * CheckTool::run parses the options, reads the file's rows, builds one RouteGraph from them and
 * runs the wanted checks on it. The findings of each check are then moved into a Report, which
 * writes them as text lines or as JSON. Findings name points and links by id, so Report looks up
 * coordinates and link ends in that same graph, which has to outlive it. The total Report keeps
 * while findings are added decides the exit status.
 */
#include "check/checktool.h"

#include "database/routefilereader.h"
#include "graph/routechecks.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>
#include <utility>

namespace {

// Route files hold whole numbers: those print without the slow general
// conversion.
QString number(double value)
{
    // The size limit keeps the cast to qint64 in range and lets infinity fall through to the
    // general conversion; NaN fails the first comparison. So 16375.0 prints as "16375" and 0.5 as
    // "0.5".
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

// Two decimals.
QString figure(double value)
{
    // Rounding to whole hundredths first lets the rest work on integers: 3.14159 becomes 314 and
    // prints as "3.14".
    const double cents = std::round(value * 100);
    if (std::abs(cents) < 1e15) {
        const qint64 whole = qint64(cents);
        // The sign is written separately because integer division drops it for small values: -0.5
        // gives -50, and -50 / 100 is 0. The remainder is padded to two digits, so 0.05 prints as
        // "0.05" and not "0.5".
        return QStringLiteral("%1%2.%3")
            .arg(whole < 0 ? QStringLiteral("-") : QString())
            .arg(std::abs(whole) / 100)
            .arg(std::abs(whole) % 100, 2, 10, QLatin1Char('0'));
    }
    // Values too large for the integer path, infinity and NaN end up here.
    return QString::number(value, 'f', 2);
}

QString pointCount(size_t count)
{
    return count == 1 ? QStringLiteral("1 point") : QStringLiteral("%1 points").arg(count);
}

// Collects the findings check by check and writes them in the order they were added. The graph is
// held by reference, while the path and the options are copies.
class Report
{
public:
    Report(const QString& path, const RouteGraph& graph, const RouteChecks::Options& options)
        : m_path(path)
        , m_graph(graph)
        , m_options(options)
    {}

    // Takes the findings over from the caller. The size has to be read before the move, which may
    // leave the container empty.
    void add(RouteChecks::Check check, RouteChecks::Findings findings)
    {
        m_total += int(findings.size());
        m_results.emplace_back(check, std::move(findings));
    }

    int total() const { return m_total; }
    void writeText(QTextStream& out) const;
    void writeJson(QTextStream& out) const;

private:
    QString pointText(qint64 id) const;
    QString line(RouteChecks::Check check, const RouteFinding& finding) const;
    QJsonObject pointJson(qint64 id) const;
    QJsonObject json(RouteChecks::Check check, const RouteFinding& finding) const;

    QString m_path;
    const RouteGraph& m_graph;
    RouteChecks::Options m_options;
    std::vector<std::pair<RouteChecks::Check, RouteChecks::Findings>> m_results;
    int m_total = 0;
};

// Gives a point as its id with coordinates, such as "12 (100, 250, 0)", or as the bare id when the
// graph has no such point.
QString Report::pointText(qint64 id) const
{
    const int index = m_graph.pointIndex(id);
    if (index < 0)
        return QString::number(id);
    const RoutePointRow& p = m_graph.point(index);
    return QStringLiteral("%1 (%2, %3, %4)")
        .arg(QString::number(id), number(p.x), number(p.y), number(p.z));
}

// Builds the single text line for one finding. The check decides which of the finding's ids, flags
// and value have a meaning, so a new check needs a case here and in json().
QString Report::line(RouteChecks::Check check, const RouteFinding& finding) const
{
    const auto points = [&]() {
        QStringList texts;
        for (qint64 id : finding.pointIds)
            texts << pointText(id);
        return texts.join(QStringLiteral(", "));
    };
    // Called only for checks whose findings carry at least one link id and two point ids, the
    // start before the end. Being a lambda, it touches those entries only in the cases that use
    // it.
    const auto link = [&]() {
        return QStringLiteral("link %1 from point %2 to point %3")
            .arg(QString::number(finding.linkIds.at(0)), pointText(finding.pointIds.at(0)),
                 pointText(finding.pointIds.at(1)));
    };
    const QString name = RouteChecks::name(check) + QStringLiteral(": ");
    switch (check) {
    case RouteChecks::Isolated:
    case RouteChecks::DeadEnd:
        return name + QStringLiteral("point ") + points();
    case RouteChecks::Duplicate:
        return name
               + QStringLiteral("points %1 and %2, distance %3")
                     .arg(pointText(finding.pointIds.at(0)), pointText(finding.pointIds.at(1)),
                          figure(finding.value));
    case RouteChecks::Islands:
        return name + QStringLiteral("%1: %2").arg(pointCount(finding.pointIds.size()), points());
    // A trap can be closed in one direction or in both; with both flags set the line says "no way
    // out or in".
    case RouteChecks::Traps: {
        const bool out = finding.flags & RouteFinding::NoWayOut;
        const bool in = finding.flags & RouteFinding::NoWayIn;
        const QString side = out && in ? QStringLiteral("no way out or in")
                             : out     ? QStringLiteral("no way out")
                                       : QStringLiteral("no way in");
        return name
               + QStringLiteral("%1, %2: %3")
                     .arg(pointCount(finding.pointIds.size()), side, points());
    }
    case RouteChecks::LongLink:
        return name + link() + QStringLiteral(", length ") + figure(finding.value);
    case RouteChecks::SteepLink:
        return name + link() + QStringLiteral(", height ") + figure(finding.value);
    case RouteChecks::ZeroLength:
        return name + link()
               + (finding.flags & RouteFinding::SelfLink ? QStringLiteral(", self link")
                                                         : QStringLiteral(", same position"));
    // The row is described from the ids in the finding alone, without asking the graph, since its
    // points may be missing there.
    case RouteChecks::FileRows: {
        const QString row = QStringLiteral("link row %1 from point %2 to point %3")
                                .arg(QString::number(finding.linkIds.at(0)),
                                     QString::number(finding.pointIds.at(0)),
                                     QString::number(finding.pointIds.at(1)));
        // For a repeated row the first link id is the row itself and the second is the link that
        // was kept.
        if (finding.flags & RouteFinding::DuplicateRow)
            return name + row + QStringLiteral(" repeats link ")
                   + QString::number(finding.linkIds.at(1));
        // A row that is not a repeat must have StartMissing, EndMissing or both set, because the
        // text for two points reads both list entries. Row 7 from 3 to 9 with only EndMissing ends
        // in ", point 9 missing".
        QStringList missing;
        if (finding.flags & RouteFinding::StartMissing)
            missing << QString::number(finding.pointIds.at(0));
        if (finding.flags & RouteFinding::EndMissing)
            missing << QString::number(finding.pointIds.at(1));
        return name + row
               + (missing.size() == 1 ? QStringLiteral(", point %1 missing").arg(missing.at(0))
                                      : QStringLiteral(", points %1 and %2 missing")
                                            .arg(missing.at(0), missing.at(1)));
    }
    }
    // Reached only for a value that matches none of the cases; the line is then just the check's
    // name.
    return name;
}

// Writes one line per finding and then the summary. A check that found nothing prints no lines of
// its own but still appears in the summary with a count of 0.
void Report::writeText(QTextStream& out) const
{
    QStringList counts;
    for (const auto& result : m_results) {
        for (const RouteFinding& finding : result.second)
            out << line(result.first, finding) << '\n';
        counts << QStringLiteral("%1 %2")
                      .arg(RouteChecks::name(result.first))
                      .arg(result.second.size());
    }
    // The path and the counts are filled in by one arg() call, so a path that itself contains "%3"
    // is not taken for a place marker.
    out << QStringLiteral("summary: %1 findings in %2 (%3)")
               .arg(m_total)
               .arg(m_path, counts.join(QStringLiteral(", ")))
        << '\n';
}

// The JSON counterpart of pointText(): a point the graph does not have gets "missing": true in
// place of its coordinates. Ids are stored as doubles, which hold whole numbers exactly up to
// 2^53.
QJsonObject Report::pointJson(qint64 id) const
{
    QJsonObject point{{QStringLiteral("id"), double(id)}};
    const int index = m_graph.pointIndex(id);
    if (index < 0) {
        point.insert(QStringLiteral("missing"), true);
        return point;
    }
    const RoutePointRow& p = m_graph.point(index);
    point.insert(QStringLiteral("x"), p.x);
    point.insert(QStringLiteral("y"), p.y);
    point.insert(QStringLiteral("z"), p.z);
    return point;
}

// Builds the object for one finding. "points" and "links" are present for every check, possibly as
// empty arrays; the other keys depend on the check.
QJsonObject Report::json(RouteChecks::Check check, const RouteFinding& finding) const
{
    QJsonObject object;
    QJsonArray points;
    for (qint64 id : finding.pointIds)
        points.append(pointJson(id));
    object.insert(QStringLiteral("points"), points);
    QJsonArray links;
    // These rows are written from the finding's own ids and carry no "oneWay", as they are not
    // looked up in the graph. "keptLink" appears only for a repeated row.
    if (check == RouteChecks::FileRows) {
        links.append(QJsonObject{{QStringLiteral("id"), double(finding.linkIds.at(0))},
                                 {QStringLiteral("start"), double(finding.pointIds.at(0))},
                                 {QStringLiteral("end"), double(finding.pointIds.at(1))}});
        const bool duplicate = finding.flags & RouteFinding::DuplicateRow;
        object.insert(QStringLiteral("reason"), duplicate ? QStringLiteral("duplicate-row")
                                                          : QStringLiteral("missing-point"));
        if (duplicate)
            object.insert(QStringLiteral("keptLink"), double(finding.linkIds.at(1)));
    } else {
        for (qint64 id : finding.linkIds) {
            // Link ids of the other checks must exist in the graph, because the index found is
            // used directly. A link stores its ends as point indexes, so pointId() turns them back
            // into the ids used in the file.
            const RouteGraph::Link& l = m_graph.link(m_graph.linkIndex(id));
            links.append(QJsonObject{{QStringLiteral("id"), double(id)},
                                     {QStringLiteral("start"), double(m_graph.pointId(l.start))},
                                     {QStringLiteral("end"), double(m_graph.pointId(l.end))},
                                     {QStringLiteral("oneWay"), l.oneWay}});
        }
    }
    object.insert(QStringLiteral("links"), links);
    switch (check) {
    case RouteChecks::Duplicate:
        object.insert(QStringLiteral("distance"), finding.value);
        break;
    case RouteChecks::Islands:
        object.insert(QStringLiteral("size"), finding.value);
        break;
    case RouteChecks::Traps:
        object.insert(QStringLiteral("size"), finding.value);
        object.insert(QStringLiteral("noWayOut"), bool(finding.flags & RouteFinding::NoWayOut));
        object.insert(QStringLiteral("noWayIn"), bool(finding.flags & RouteFinding::NoWayIn));
        break;
    case RouteChecks::LongLink:
        object.insert(QStringLiteral("length"), finding.value);
        break;
    case RouteChecks::SteepLink:
        object.insert(QStringLiteral("height"), finding.value);
        break;
    case RouteChecks::ZeroLength:
        object.insert(QStringLiteral("selfLink"), bool(finding.flags & RouteFinding::SelfLink));
        break;
    // Nothing to add here: the first two are fully told by their points, and the reason for a file
    // row was set above.
    case RouteChecks::Isolated:
    case RouteChecks::DeadEnd:
    case RouteChecks::FileRows:
        break;
    }
    return object;
}

// The compact form has no line breaks and ends with the closing brace. writeJson() depends on
// both: it puts one finding on each line and chops the last character to keep an object open.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Written piece by piece, one finding per line: a whole document of a big
// file's findings would pass the size a QJsonDocument can hold.
void Report::writeJson(QTextStream& out) const
{
    const QJsonObject options{
        {QStringLiteral("duplicate-tolerance"), m_options.duplicateTolerance},
        {QStringLiteral("long-link"), m_options.longLinkLength},
        {QStringLiteral("steep-link"), m_options.steepLinkHeight},
    };
    // Only this small head goes through QJsonDocument, which takes care of escaping the path.
    QString head = compact(QJsonObject{
        {QStringLiteral("file"), m_path},
        {QStringLiteral("points"), m_graph.pointCount()},
        {QStringLiteral("links"), m_graph.linkCount()},
        {QStringLiteral("options"), options},
        {QStringLiteral("total"), m_total},
    });
    head.chop(1); // the closing brace; the checks follow
    out << head << QStringLiteral(",\"checks\":[\n");
    for (size_t r = 0; r < m_results.size(); ++r) {
        const auto& result = m_results[r];
        QString check = compact(QJsonObject{
            {QStringLiteral("name"), RouteChecks::name(result.first)},
            {QStringLiteral("count"), int(result.second.size())},
        });
        check.chop(1);
        out << check << QStringLiteral(",\"findings\":[");
        // The separator goes in front of each finding, so no comma trails the last one: two
        // findings give "[", a line ending in a comma, then a line that "]}" closes. An empty list
        // stays on one line as "[]".
        for (size_t f = 0; f < result.second.size(); ++f)
            out << (f == 0 ? "\n" : ",\n") << compact(json(result.first, result.second[f]));
        // Closes this check's findings and its object. JSON allows no comma after the last array
        // element, so the last check leaves it out.
        out << (r + 1 < m_results.size() ? "]},\n" : "]}\n");
    }
    // Closes the checks array and the outer object that the chopped head left open.
    out << "]}\n";
}

// Counts through the enum, so the checks have to be numbered from 0 to CheckCount - 1 without
// gaps.
QString checkNames()
{
    QStringList names;
    for (int c = 0; c < RouteChecks::CheckCount; ++c)
        names << RouteChecks::name(RouteChecks::Check(c));
    return names.join(QStringLiteral(", "));
}

// A tolerance option's value: a finite number, not negative.
bool tolerance(const QCommandLineParser& parser, const QCommandLineOption& option, double* value,
               QString* error)
{
    // An option that was not given counts as success and leaves *value as it was, which keeps the
    // default from RouteChecks::Options.
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const double parsed = parser.value(option).toDouble(&ok);
    if (!ok || !std::isfinite(parsed) || parsed < 0) {
        *error = QStringLiteral("--%1 needs a number of world units, 0 or more, not \"%2\"")
                     .arg(option.names().constFirst(), parser.value(option));
        return false;
    }
    *value = parsed;
    return true;
}

} // namespace

// The command line is checked completely before the file is opened. Errors go to err and return
// Failed with nothing written to out, so output that is piped on never mixes with messages.
int CheckTool::run(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks a route database for faults that stop bots: points without "
                       "links, duplicate points, parts cut off from the rest, one-way traps, "
                       "dead ends, long, steep and zero-length links and link rows the editor "
                       "does not show. The file is only read.\n\n"
                       "Exit status: 0 nothing found, 1 something found, 2 the file cannot be "
                       "read as a route database or the command line is wrong."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Run only this check; repeat for more. Checks: %1.").arg(checkNames()),
        QStringLiteral("name"));
    // The defaults quoted in these help texts are only words; the values in force come from
    // RouteChecks::Options, and the two have to be kept in step.
    const QCommandLineOption duplicate(
        QStringLiteral("duplicate-tolerance"),
        QStringLiteral("Points closer than this in 3D are duplicates (default 1)."),
        QStringLiteral("units"));
    const QCommandLineOption longLink(QStringLiteral("long-link"),
                                      QStringLiteral("Links longer than this are reported "
                                                     "(default 5000)."),
                                      QStringLiteral("units"));
    const QCommandLineOption steepLink(QStringLiteral("steep-link"),
                                       QStringLiteral("Links climbing more than this are "
                                                      "reported (default 1000)."),
                                       QStringLiteral("units"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON document instead of lines."));
    parser.addOptions({help, check, duplicate, longLink, steepLink, json});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The route database."),
                                 QStringLiteral("FILE.db3"));

    const auto usageError = [&](const QString& message) {
        err << QStringLiteral("marlwick-check: ") << message << '\n'
            << QStringLiteral("Try --help.") << '\n';
        return int(Failed);
    };
    // parse() only reports a wrong command line, where process() would print a message and end the
    // program itself. That keeps the streams and the exit status under the control of this method.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Comes before the file argument is counted, so --help works alone.
    if (parser.isSet(help)) {
        out << parser.helpText();
        return Clean;
    }
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("give exactly one route database file"));

    RouteChecks::Options options;
    QString error;
    // Evaluation stops at the first bad value, so the error shown belongs to the first wrong
    // option in this order.
    if (!tolerance(parser, duplicate, &options.duplicateTolerance, &error)
        || !tolerance(parser, longLink, &options.longLinkLength, &error)
        || !tolerance(parser, steepLink, &options.steepLinkHeight, &error)) {
        return usageError(error);
    }
    // Named checks run in the fixed order, each once.
    std::vector<bool> wanted(RouteChecks::CheckCount, !parser.isSet(check));
    // Without --check all entries start true and there are no names to go through. With it they
    // start false, and a name given twice just sets the same entry again.
    for (const QString& name : parser.values(check)) {
        RouteChecks::Check c;
        if (!RouteChecks::fromName(name, &c))
            return usageError(
                QStringLiteral("no check is named \"%1\"; checks: %2").arg(name, checkNames()));
        wanted[size_t(c)] = true;
    }

    const QString path = parser.positionalArguments().constFirst();
    std::vector<RoutePointRow> points;
    std::vector<RouteLinkRow> links;
    // The error text comes from the reader; nothing has been written to out at this point.
    if (!RouteFileReader::read(path, &points, &links, &error)) {
        err << QStringLiteral("marlwick-check: ") << error << '\n';
        return Failed;
    }
    const RouteGraph graph(std::move(points), links);
    // Assigning a new vector gives up the rows' memory before the checks run, whereas clear()
    // would keep the capacity.
    links = std::vector<RouteLinkRow>();
    std::vector<RouteChecks::Check> selected;
    for (int c = 0; c < RouteChecks::CheckCount; ++c) {
        if (wanted[size_t(c)])
            selected.push_back(RouteChecks::Check(c));
    }
    RouteChecks checks(graph, options);
    // The results come back in the order of the selected checks, and the loop below pairs them by
    // index.
    std::vector<RouteChecks::Findings> results = checks.run(selected);
    Report report(path, graph, options);
    for (size_t i = 0; i < selected.size(); ++i)
        report.add(selected[i], std::move(results[i]));
    if (parser.isSet(json))
        report.writeJson(out);
    else
        report.writeText(out);
    // Findings are not a failure of the tool: one or more of them give Found, and Failed is kept
    // for input it could not use.
    return report.total() > 0 ? Found : Clean;
}
