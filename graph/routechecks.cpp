#include "graph/routechecks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char* const Names[RouteChecks::CheckCount] = {
    "isolated",  "duplicate",  "islands",     "traps",     "dead-end",
    "long-link", "steep-link", "zero-length", "file-rows",
};

int findRoot(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

// Gives the components new numbers in the order of their first point, the
// order their findings are listed in. Points labelled -1 stay so.
int relabelByFirstPoint(std::vector<int>* labels, int count)
{
    std::vector<int> renamed(size_t(count), -1);
    int next = 0;
    for (int& label : *labels) {
        if (label < 0)
            continue;
        int& name = renamed[size_t(label)];
        if (name < 0)
            name = next++;
        label = name;
    }
    return next;
}

// The largest component, the earliest one among equals; -1 when none.
int largest(const std::vector<int>& labels, int count)
{
    std::vector<int> sizes(size_t(count), 0);
    for (int label : labels) {
        if (label >= 0)
            ++sizes[size_t(label)];
    }
    int best = -1;
    for (int c = 0; c < count; ++c) {
        if (best < 0 || sizes[size_t(c)] > sizes[size_t(best)])
            best = c;
    }
    return best;
}

} // namespace

RouteChecks::RouteChecks(const RouteGraph& graph, const Options& options)
    : m_graph(graph)
    , m_options(options)
{}

QString RouteChecks::name(Check check)
{
    return QString::fromLatin1(Names[check]);
}

bool RouteChecks::fromName(const QString& name, Check* check)
{
    for (int c = 0; c < CheckCount; ++c) {
        if (name == QLatin1String(Names[c])) {
            *check = Check(c);
            return true;
        }
    }
    return false;
}

RouteChecks::Findings RouteChecks::run(Check check)
{
    switch (check) {
    case Isolated:
        return isolated();
    case Duplicate:
        return duplicates();
    case Islands:
        return islands();
    case Traps:
        return traps();
    case DeadEnd:
        return deadEnds();
    case LongLink:
        return longLinks();
    case SteepLink:
        return steepLinks();
    case ZeroLength:
        return zeroLength();
    case FileRows:
        return fileRows();
    }
    return {};
}

RouteFinding RouteChecks::pointFinding(int index) const
{
    const RoutePointRow& p = m_graph.point(index);
    RouteFinding finding;
    finding.pointIds = {p.id};
    finding.hasPosition = true;
    finding.x = p.x;
    finding.y = p.y;
    finding.z = p.z;
    return finding;
}

RouteFinding RouteChecks::linkFinding(int index, double value) const
{
    const RouteGraph::Link& link = m_graph.link(index);
    RouteFinding finding = pointFinding(link.start);
    finding.pointIds.push_back(m_graph.pointId(link.end));
    finding.linkIds = {link.id};
    finding.value = value;
    return finding;
}

RouteChecks::Findings RouteChecks::isolated() const
{
    Findings findings;
    for (int p = 0; p < m_graph.pointCount(); ++p) {
        if (m_graph.outArcs(p).size() == 0 && m_graph.inArcs(p).size() == 0)
            findings.push_back(pointFinding(p));
    }
    return findings;
}

RouteChecks::Findings RouteChecks::deadEnds() const
{
    Findings findings;
    for (int p = 0; p < m_graph.pointCount(); ++p) {
        if (m_graph.outArcs(p).size() == 0 && m_graph.inArcs(p).size() > 0)
            findings.push_back(pointFinding(p));
    }
    return findings;
}

RouteChecks::Findings RouteChecks::longLinks() const
{
    Findings findings;
    for (int l = 0; l < m_graph.linkCount(); ++l) {
        const double length = m_graph.linkLength(l);
        if (length > m_options.longLinkLength)
            findings.push_back(linkFinding(l, length));
    }
    return findings;
}

RouteChecks::Findings RouteChecks::steepLinks() const
{
    Findings findings;
    for (int l = 0; l < m_graph.linkCount(); ++l) {
        const RouteGraph::Link& link = m_graph.link(l);
        const double height = std::abs(m_graph.point(link.end).z - m_graph.point(link.start).z);
        if (height > m_options.steepLinkHeight)
            findings.push_back(linkFinding(l, height));
    }
    return findings;
}

RouteChecks::Findings RouteChecks::zeroLength() const
{
    Findings findings;
    for (int l = 0; l < m_graph.linkCount(); ++l) {
        const RouteGraph::Link& link = m_graph.link(l);
        if (link.start == link.end) {
            findings.push_back(linkFinding(l, 0));
            findings.back().flags = RouteFinding::SelfLink;
        } else if (m_graph.linkLength(l) == 0) {
            findings.push_back(linkFinding(l, 0));
        }
    }
    return findings;
}

RouteChecks::Findings RouteChecks::fileRows() const
{
    Findings findings;
    for (const RouteGraph::FileRow& row : m_graph.fileRows()) {
        RouteFinding finding;
        finding.pointIds = {row.row.startId, row.row.endId};
        finding.linkIds = {row.row.id};
        if (row.reason == RouteGraph::FileRow::DuplicateLink) {
            finding.flags = RouteFinding::DuplicateRow;
            finding.linkIds.push_back(row.keptLinkId);
        }
        if (row.startMissing)
            finding.flags |= RouteFinding::StartMissing;
        if (row.endMissing)
            finding.flags |= RouteFinding::EndMissing;
        const int shown = m_graph.pointIndex(row.startMissing ? row.row.endId : row.row.startId);
        if (shown >= 0) {
            const RoutePointRow& p = m_graph.point(shown);
            finding.hasPosition = true;
            finding.x = p.x;
            finding.y = p.y;
            finding.z = p.z;
        }
        findings.push_back(finding);
    }
    return findings;
}

// Points are sorted by the grid cell (edge: the tolerance) they fall in, so
// any two points closer than the tolerance lie in the same or in adjacent
// cells. The cell key is a mixed-radix number with a margin cell on every
// side, so a neighbouring cell's key is the point's own key plus a fixed
// offset: one forward-moving cursor per neighbouring column of cells then
// finds every candidate in a single pass over the sorted points.
RouteChecks::Findings RouteChecks::duplicates() const
{
    Findings findings;
    const double tolerance = m_options.duplicateTolerance;
    const int n = m_graph.pointCount();
    if (!(tolerance > 0) || n < 2)
        return findings;

    double low[3] = {0, 0, 0};
    double high[3] = {0, 0, 0};
    for (int p = 0; p < n; ++p) {
        const RoutePointRow& point = m_graph.point(p);
        const double c[3] = {point.x, point.y, point.z};
        for (int a = 0; a < 3; ++a) {
            low[a] = p == 0 ? c[a] : std::min(low[a], c[a]);
            high[a] = p == 0 ? c[a] : std::max(high[a], c[a]);
        }
    }
    // Cells no smaller than the tolerance keep neighbours adjacent; grow
    // them when the key would not fit 62 bits.
    double cell = tolerance;
    double radix[3];
    for (;;) {
        double product = 1;
        for (int a = 0; a < 3; ++a) {
            radix[a] = std::floor((high[a] - low[a]) / cell) + 3;
            product *= radix[a];
        }
        if (product < double(qint64(1) << 62))
            break;
        cell *= 2;
    }
    const qint64 ry = qint64(radix[1]);
    const qint64 rz = qint64(radix[2]);
    const auto keyOf = [&](const RoutePointRow& point) {
        const auto at = [&](double v, int a) {
            return qint64(std::floor((v - low[a]) / cell)) + 1;
        };
        return (at(point.x, 0) * ry + at(point.y, 1)) * rz + at(point.z, 2);
    };

    struct Entry
    {
        qint64 key;
        int point;
    };
    std::vector<Entry> sorted(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p)
        sorted[size_t(p)] = {keyOf(m_graph.point(p)), p};
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.point < b.point;
    });

    std::vector<std::pair<int, int>> pairs;
    const double limit = tolerance * tolerance;
    const auto consider = [&](int a, int b) {
        const RoutePointRow& p = m_graph.point(a);
        const RoutePointRow& q = m_graph.point(b);
        const double dx = p.x - q.x;
        const double dy = p.y - q.y;
        const double dz = p.z - q.z;
        if (dx * dx + dy * dy + dz * dz < limit)
            pairs.emplace_back(std::min(a, b), std::max(a, b));
    };
    // The forward half of the neighbouring columns (x, y); the other half
    // finds the same pairs from the other point.
    const qint64 columnOffsets[4] = {rz, (ry - 1) * rz, ry * rz, (ry + 1) * rz};
    size_t cursors[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < sorted.size(); ++i) {
        const qint64 key = sorted[i].key;
        for (size_t j = i + 1; j < sorted.size() && sorted[j].key <= key + 1; ++j)
            consider(sorted[i].point, sorted[j].point);
        for (int c = 0; c < 4; ++c) {
            const qint64 first = key + columnOffsets[c] - 1;
            const qint64 last = key + columnOffsets[c] + 1;
            size_t& j = cursors[c];
            while (j < sorted.size() && sorted[j].key < first)
                ++j;
            for (size_t k = j; k < sorted.size() && sorted[k].key <= last; ++k)
                consider(sorted[i].point, sorted[k].point);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    for (const auto& pair : pairs) {
        RouteFinding finding = pointFinding(pair.first);
        finding.pointIds.push_back(m_graph.pointId(pair.second));
        finding.value = m_graph.distance(pair.first, pair.second);
        findings.push_back(finding);
    }
    return findings;
}

void RouteChecks::labelParts()
{
    if (m_partCount >= 0)
        return;
    const int n = m_graph.pointCount();
    std::vector<int> parent(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p)
        parent[size_t(p)] = p;
    for (int l = 0; l < m_graph.linkCount(); ++l) {
        const RouteGraph::Link& link = m_graph.link(l);
        const int a = findRoot(parent, link.start);
        const int b = findRoot(parent, link.end);
        if (a != b)
            parent[size_t(std::max(a, b))] = std::min(a, b);
    }
    m_part.assign(size_t(n), -1);
    for (int p = 0; p < n; ++p) {
        if (m_graph.outArcs(p).size() > 0 || m_graph.inArcs(p).size() > 0)
            m_part[size_t(p)] = findRoot(parent, p);
    }
    m_partCount = relabelByFirstPoint(&m_part, n);
    m_mainPart = largest(m_part, m_partCount);
}

RouteChecks::Findings RouteChecks::componentFindings(const std::vector<int>& component, int count,
                                                     const std::vector<int>& flags) const
{
    std::vector<int> offsets(size_t(count) + 1, 0);
    for (int c : component) {
        if (c >= 0)
            ++offsets[size_t(c) + 1];
    }
    for (int c = 0; c < count; ++c)
        offsets[size_t(c) + 1] += offsets[size_t(c)];
    std::vector<int> members(size_t(offsets[size_t(count)]));
    std::vector<int> next(offsets.begin(), offsets.end() - 1);
    for (int p = 0; p < int(component.size()); ++p) {
        const int c = component[size_t(p)];
        if (c >= 0)
            members[size_t(next[size_t(c)]++)] = p;
    }
    Findings findings;
    findings.reserve(size_t(count));
    for (int c = 0; c < count; ++c) {
        const int begin = offsets[size_t(c)];
        const int end = offsets[size_t(c) + 1];
        RouteFinding finding = pointFinding(members[size_t(begin)]);
        for (int m = begin + 1; m < end; ++m)
            finding.pointIds.push_back(m_graph.pointId(members[size_t(m)]));
        finding.value = end - begin;
        finding.flags = flags[size_t(c)];
        findings.push_back(finding);
    }
    return findings;
}

RouteChecks::Findings RouteChecks::islands()
{
    labelParts();
    if (m_partCount <= 1)
        return {};
    // The largest part is left out: components keep their order of first
    // point, with the numbers after the largest one moved down by one.
    std::vector<int> others(m_part);
    for (int& c : others) {
        if (c == m_mainPart)
            c = -1;
        else if (c > m_mainPart)
            --c;
    }
    return componentFindings(others, m_partCount - 1, std::vector<int>(size_t(m_partCount), 0));
}

// Strongly connected components of the largest part by Tarjan's algorithm,
// run with an explicit stack so a path of a million points cannot overflow
// the call stack. Tarjan emits components sinks first, which is the order
// in which "can reach the largest component" can be settled from each
// component's successors; the reverse order settles "can be reached".
RouteChecks::Findings RouteChecks::traps()
{
    labelParts();
    if (m_mainPart < 0)
        return {};
    const int n = m_graph.pointCount();
    std::vector<int> order(size_t(n), -1);
    std::vector<int> low(size_t(n), 0);
    std::vector<int> component(size_t(n), -1);
    std::vector<int> stack;
    // Points in the order their components were emitted, and where each
    // component starts in it.
    std::vector<int> emitted;
    std::vector<int> componentStart;
    struct Frame
    {
        int point;
        int arc;
    };
    std::vector<Frame> calls;
    int counter = 0;
    int components = 0;
    for (int root = 0; root < n; ++root) {
        if (m_part[size_t(root)] != m_mainPart || order[size_t(root)] >= 0)
            continue;
        order[size_t(root)] = low[size_t(root)] = counter++;
        stack.push_back(root);
        calls.push_back({root, 0});
        while (!calls.empty()) {
            const int v = calls.back().point;
            const RouteGraph::ArcRange arcs = m_graph.outArcs(v);
            if (calls.back().arc < arcs.size()) {
                const int w = arcs.first[calls.back().arc++].point;
                if (order[size_t(w)] < 0) {
                    order[size_t(w)] = low[size_t(w)] = counter++;
                    stack.push_back(w);
                    calls.push_back({w, 0});
                } else if (component[size_t(w)] < 0) {
                    low[size_t(v)] = std::min(low[size_t(v)], order[size_t(w)]);
                }
                continue;
            }
            calls.pop_back();
            if (low[size_t(v)] == order[size_t(v)]) {
                componentStart.push_back(int(emitted.size()));
                int w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    component[size_t(w)] = components;
                    emitted.push_back(w);
                } while (w != v);
                ++components;
            }
            if (!calls.empty()) {
                const int parent = calls.back().point;
                low[size_t(parent)] = std::min(low[size_t(parent)], low[size_t(v)]);
            }
        }
    }
    componentStart.push_back(int(emitted.size()));
    order = std::vector<int>();
    low = std::vector<int>();

    // The largest component, the one with the smallest point among equals.
    int main = -1;
    int mainSize = 0;
    int mainFirst = n;
    for (int c = 0; c < components; ++c) {
        const int size = componentStart[size_t(c) + 1] - componentStart[size_t(c)];
        const int first = *std::min_element(emitted.begin() + componentStart[size_t(c)],
                                            emitted.begin() + componentStart[size_t(c) + 1]);
        if (size > mainSize || (size == mainSize && first < mainFirst)) {
            main = c;
            mainSize = size;
            mainFirst = first;
        }
    }
    if (components <= 1)
        return {};

    std::vector<char> reaches(size_t(components), 0);
    std::vector<char> reached(size_t(components), 0);
    reaches[size_t(main)] = reached[size_t(main)] = 1;
    for (int c = 0; c < components; ++c) {
        for (int i = componentStart[size_t(c)];
             c != main && !reaches[size_t(c)] && i < componentStart[size_t(c) + 1]; ++i) {
            for (const RouteGraph::Arc& arc : m_graph.outArcs(emitted[size_t(i)])) {
                if (reaches[size_t(component[size_t(arc.point)])]) {
                    reaches[size_t(c)] = 1;
                    break;
                }
            }
        }
    }
    for (int c = components - 1; c >= 0; --c) {
        for (int i = componentStart[size_t(c)];
             c != main && !reached[size_t(c)] && i < componentStart[size_t(c) + 1]; ++i) {
            for (const RouteGraph::Arc& arc : m_graph.inArcs(emitted[size_t(i)])) {
                if (reached[size_t(component[size_t(arc.point)])]) {
                    reached[size_t(c)] = 1;
                    break;
                }
            }
        }
    }

    for (int& c : component) {
        if (c == main)
            c = -1;
    }
    // Trap flags travel with the components through the renumbering.
    std::vector<int> flagsByOld(size_t(components), 0);
    for (int c = 0; c < components; ++c) {
        flagsByOld[size_t(c)] = (reaches[size_t(c)] ? 0 : RouteFinding::NoWayOut)
                                | (reached[size_t(c)] ? 0 : RouteFinding::NoWayIn);
    }
    std::vector<int> renamed(component);
    const int count = relabelByFirstPoint(&renamed, components);
    std::vector<int> flags(size_t(count), 0);
    for (int p = 0; p < n; ++p) {
        if (renamed[size_t(p)] >= 0)
            flags[size_t(renamed[size_t(p)])] = flagsByOld[size_t(component[size_t(p)])];
    }
    return componentFindings(renamed, count, flags);
}
