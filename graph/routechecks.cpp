#include "graph/routechecks.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

const char* const Names[RouteChecks::CheckCount] = {
    "isolated",  "duplicate",  "islands",     "traps",     "dead-end",
    "long-link", "steep-link", "zero-length", "file-rows",
};

double squaredDistance(const RoutePointRow& p, const RoutePointRow& q)
{
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    const double dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz;
}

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

std::vector<RouteChecks::Findings> RouteChecks::run(const std::vector<Check>& checks)
{
    std::vector<Findings> results(checks.size());
    const auto runGroup = [&](auto inGroup) {
        for (size_t i = 0; i < checks.size(); ++i) {
            if (inGroup(checks[i]))
                results[i] = run(checks[i]);
        }
    };
    std::thread duplicates([&]() { runGroup([](Check c) { return c == Duplicate; }); });
    std::thread parts([&]() { runGroup([](Check c) { return c == Islands || c == Traps; }); });
    runGroup([](Check c) { return c != Duplicate && c != Islands && c != Traps; });
    duplicates.join();
    parts.join();
    return results;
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
    // Compared squared: the root is only taken for the links reported.
    const double limit = m_options.longLinkLength;
    const double squaredLimit = limit * limit;
    for (int l = 0; l < m_graph.linkCount(); ++l) {
        const RouteGraph::Link& link = m_graph.link(l);
        // A hair below the limit, so rounding in the square cannot hide a link.
        if (squaredDistance(m_graph.point(link.start), m_graph.point(link.end))
            > squaredLimit * (1 - 1e-12)) {
            const double length = m_graph.linkLength(l);
            if (length > limit)
                findings.push_back(linkFinding(l, length));
        }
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
        } else if (squaredDistance(m_graph.point(link.start), m_graph.point(link.end)) == 0) {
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
// finds every candidate in a single pass over the sorted points. Key and
// point index share one 64-bit word, sorted by radix on the key's bits.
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
    int indexBits = 1;
    while ((quint64(1) << indexBits) < quint64(n))
        ++indexBits;
    // Cells a little larger than the tolerance keep neighbours adjacent
    // despite rounding in the cell numbers; grow them until the key fits
    // beside the index.
    const double keyLimit = std::ldexp(1.0, 63 - indexBits);
    double cell = tolerance * 1.01;
    double radix[3];
    for (;;) {
        double product = 1;
        for (int a = 0; a < 3; ++a) {
            radix[a] = std::floor((high[a] - low[a]) / cell) + 3;
            product *= radix[a];
        }
        if (product < keyLimit)
            break;
        cell *= 2;
    }
    const quint64 ry = quint64(radix[1]);
    const quint64 rz = quint64(radix[2]);
    const double perCell = 1 / cell;
    const auto at = [&](double v, int a) {
        return quint64(std::floor((v - low[a]) * perCell)) + 1;
    };
    std::vector<quint64> sorted(static_cast<size_t>(n));
    quint64 largestKey = 0;
    for (int p = 0; p < n; ++p) {
        const RoutePointRow& point = m_graph.point(p);
        const quint64 key = (at(point.x, 0) * ry + at(point.y, 1)) * rz + at(point.z, 2);
        largestKey = std::max(largestKey, key);
        sorted[size_t(p)] = key << indexBits | quint64(p);
    }
    {
        // Least significant digit first keeps equal keys in index order.
        // Small digits keep the scattered writes within the caches; a digit
        // that is the same for every point costs no pass.
        constexpr int DigitBits = 8;
        constexpr quint64 DigitMask = (1 << DigitBits) - 1;
        std::vector<quint64> scratch(sorted.size());
        for (int shift = indexBits; shift < 64 && largestKey >> (shift - indexBits) != 0;
             shift += DigitBits) {
            size_t counts[DigitMask + 2] = {};
            for (quint64 v : sorted)
                ++counts[((v >> shift) & DigitMask) + 1];
            if (*std::max_element(counts, counts + DigitMask + 2) == sorted.size())
                continue;
            for (quint64 d = 0; d <= DigitMask; ++d)
                counts[d + 1] += counts[d];
            for (quint64 v : sorted)
                scratch[counts[(v >> shift) & DigitMask]++] = v;
            sorted.swap(scratch);
        }
    }
    const quint64 indexMask = (quint64(1) << indexBits) - 1;
    const auto keyAt = [&](size_t i) { return sorted[i] >> indexBits; };
    const auto pointAt = [&](size_t i) { return int(sorted[i] & indexMask); };

    std::vector<std::pair<int, int>> pairs;
    const double limit = tolerance * tolerance;
    const auto consider = [&](int a, int b) {
        if (squaredDistance(m_graph.point(a), m_graph.point(b)) < limit)
            pairs.emplace_back(std::min(a, b), std::max(a, b));
    };
    // The forward half of the neighbouring columns (x, y); the other half
    // finds the same pairs from the other point.
    const quint64 columnOffsets[4] = {rz, (ry - 1) * rz, ry * rz, (ry + 1) * rz};
    size_t cursors[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < sorted.size(); ++i) {
        const quint64 key = keyAt(i);
        for (size_t j = i + 1; j < sorted.size() && keyAt(j) <= key + 1; ++j)
            consider(pointAt(i), pointAt(j));
        for (int c = 0; c < 4; ++c) {
            const quint64 first = key + columnOffsets[c] - 1;
            const quint64 last = key + columnOffsets[c] + 1;
            size_t& j = cursors[c];
            while (j < sorted.size() && keyAt(j) < first)
                ++j;
            for (size_t k = j; k < sorted.size() && keyAt(k) <= last; ++k)
                consider(pointAt(i), pointAt(k));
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

// Strongly connected components of the largest part, by Pearce's variant
// of Tarjan's algorithm (one number per point serves as visiting order, low
// link and finally component) run with an explicit stack, so a path of a
// million points cannot overflow the call stack. Components are numbered
// downward from n - 1 as they are completed, sinks first: in that order
// "can reach the largest component" is settled from each component's
// successors, and in the reverse order "can be reached from it".
RouteChecks::Findings RouteChecks::traps()
{
    labelParts();
    if (m_mainPart < 0)
        return {};
    const int n = m_graph.pointCount();
    std::vector<int> number(size_t(n), 0);
    std::vector<int> open;
    struct Frame
    {
        int point;
        bool root;
        const RouteGraph::Arc* next;
        const RouteGraph::Arc* end;
    };
    std::vector<Frame> calls;
    int index = 1;
    int component = n - 1;
    const auto enter = [&](int p) {
        number[size_t(p)] = index++;
        const RouteGraph::ArcRange arcs = m_graph.outArcs(p);
        calls.push_back({p, true, arcs.begin(), arcs.end()});
    };
    for (int start = 0; start < n; ++start) {
        if (m_part[size_t(start)] != m_mainPart || number[size_t(start)] != 0)
            continue;
        enter(start);
        while (!calls.empty()) {
            Frame& frame = calls.back();
            if (frame.next != frame.end) {
                const int w = frame.next->point;
                if (number[size_t(w)] == 0) {
                    enter(w);
                    continue;
                }
                if (number[size_t(w)] < number[size_t(frame.point)]) {
                    number[size_t(frame.point)] = number[size_t(w)];
                    frame.root = false;
                }
                ++frame.next;
                continue;
            }
            const int v = frame.point;
            const bool root = frame.root;
            calls.pop_back();
            if (root) {
                --index;
                while (!open.empty() && number[size_t(v)] <= number[size_t(open.back())]) {
                    number[size_t(open.back())] = component;
                    open.pop_back();
                    --index;
                }
                number[size_t(v)] = component--;
            } else {
                open.push_back(v);
            }
            if (!calls.empty()) {
                Frame& parent = calls.back();
                if (number[size_t(v)] < number[size_t(parent.point)]) {
                    number[size_t(parent.point)] = number[size_t(v)];
                    parent.root = false;
                }
                ++parent.next;
            }
        }
    }
    // Completion order from 0; -1 outside the largest part.
    const int components = n - 1 - component;
    if (components <= 1)
        return {};
    std::vector<int> sizes(size_t(components), 0);
    std::vector<int> firsts(size_t(components), n);
    for (int p = 0; p < n; ++p) {
        if (m_part[size_t(p)] != m_mainPart) {
            number[size_t(p)] = -1;
            continue;
        }
        const int c = n - 1 - number[size_t(p)];
        number[size_t(p)] = c;
        ++sizes[size_t(c)];
        firsts[size_t(c)] = std::min(firsts[size_t(c)], p);
    }
    // The largest component, the one with the smallest point among equals.
    int main = 0;
    for (int c = 1; c < components; ++c) {
        if (sizes[size_t(c)] > sizes[size_t(main)]
            || (sizes[size_t(c)] == sizes[size_t(main)]
                && firsts[size_t(c)] < firsts[size_t(main)]))
            main = c;
    }

    // The points of the other components, grouped by component in
    // completion order.
    std::vector<int> offsets(size_t(components) + 1, 0);
    for (int p = 0; p < n; ++p) {
        const int c = number[size_t(p)];
        if (c >= 0 && c != main)
            ++offsets[size_t(c) + 1];
    }
    for (int c = 0; c < components; ++c)
        offsets[size_t(c) + 1] += offsets[size_t(c)];
    std::vector<int> members(size_t(offsets[size_t(components)]));
    {
        std::vector<int> next(offsets.begin(), offsets.end() - 1);
        for (int p = 0; p < n; ++p) {
            const int c = number[size_t(p)];
            if (c >= 0 && c != main)
                members[size_t(next[size_t(c)]++)] = p;
        }
    }
    std::vector<char> reaches(size_t(components), 0);
    std::vector<char> reached(size_t(components), 0);
    reaches[size_t(main)] = reached[size_t(main)] = 1;
    const auto settle = [&](int c, std::vector<char>& flag, bool forward) {
        for (int i = offsets[size_t(c)]; i < offsets[size_t(c) + 1]; ++i) {
            const int p = members[size_t(i)];
            for (const RouteGraph::Arc& arc : forward ? m_graph.outArcs(p) : m_graph.inArcs(p)) {
                if (flag[size_t(number[size_t(arc.point)])]) {
                    flag[size_t(c)] = 1;
                    return;
                }
            }
        }
    };
    for (int c = 0; c < components; ++c) {
        if (c != main)
            settle(c, reaches, true);
    }
    for (int c = components - 1; c >= 0; --c) {
        if (c != main)
            settle(c, reached, false);
    }

    // Trap flags travel with the components through the renumbering.
    std::vector<int> renamed(number);
    for (int& c : renamed) {
        if (c == main)
            c = -1;
    }
    const int count = relabelByFirstPoint(&renamed, components);
    std::vector<int> flags(size_t(count), 0);
    for (int p = 0; p < n; ++p) {
        const int c = renamed[size_t(p)];
        if (c >= 0) {
            const int old = number[size_t(p)];
            flags[size_t(c)] = (reaches[size_t(old)] ? 0 : RouteFinding::NoWayOut)
                               | (reached[size_t(old)] ? 0 : RouteFinding::NoWayIn);
        }
    }
    return componentFindings(renamed, count, flags);
}
