#pragma once

#include "graph/routefinding.h"
#include "graph/routegraph.h"

#include <QString>

#include <vector>

// The tolerances of the checks, in world units.
struct RouteCheckOptions
{
    double duplicateTolerance = 1.0;
    double longLinkLength = 5000.0;
    double steepLinkHeight = 1000.0;
};

// The route checks over one graph snapshot. Each check has a stable name,
// used by the checks panel and by marlwick-check, and yields its findings in
// a fixed order (by point index, which is id order, or by link id; file rows
// in row order), so the same graph always gives the same output.
//
// - isolated: points with no link at all;
// - duplicate: pairs of points closer than a tolerance in 3D;
// - islands: connected parts (ignoring direction) other than the largest one,
//   isolated points left to "isolated";
// - traps: inside the largest part, the strongly connected components other
//   than the largest one, each with the side the largest component is cut off
//   from;
// - dead-end: points with incoming links but none going out;
// - long-link, steep-link: links longer than a length, links climbing more
//   than a height;
// - zero-length: self links and links joining two points at one position;
// - file-rows: link rows the graph leaves out (see RouteGraph).
//
// Of parts or components of equal size, the one with the smallest point id
// counts as the largest. islands and traps share one labelling of the parts,
// made on first use; an object is used by one thread at a time.
class RouteChecks
{
public:
    enum Check {
        Isolated,
        Duplicate,
        Islands,
        Traps,
        DeadEnd,
        LongLink,
        SteepLink,
        ZeroLength,
        FileRows,
    };
    static constexpr int CheckCount = FileRows + 1;

    using Options = RouteCheckOptions;
    using Findings = std::vector<RouteFinding>;

    explicit RouteChecks(const RouteGraph& graph, const Options& options = Options());

    Findings run(Check check);
    // The given checks, their findings in the same order. The duplicate
    // search, the two checks over parts and the rest run side by side on
    // threads of their own; they only read the graph.
    std::vector<Findings> run(const std::vector<Check>& checks);

    static QString name(Check check);
    // False when no check has that name.
    static bool fromName(const QString& name, Check* check);

private:
    Findings isolated() const;
    Findings duplicates() const;
    Findings islands();
    Findings traps();
    Findings deadEnds() const;
    Findings longLinks() const;
    Findings steepLinks() const;
    Findings zeroLength() const;
    Findings fileRows() const;

    void labelParts();
    RouteFinding pointFinding(int index) const;
    RouteFinding linkFinding(int index, double value) const;
    // Components as findings, ordered by their first point.
    Findings componentFindings(const std::vector<int>& component, int count,
                               const std::vector<int>& flags) const;

    const RouteGraph& m_graph;
    Options m_options;
    // Part of each point (-1 for isolated points) and the largest part.
    std::vector<int> m_part;
    int m_partCount = -1;
    int m_mainPart = -1;
};
