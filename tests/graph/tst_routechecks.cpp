/*
 * Compares the route checks with expected findings in two ways: small hand-made graphs with known
 * answers, and seeded random graphs judged by a second, slow implementation. Both sides are turned
 * into the same lines of text, by the free describeAll() and by Reference::describeAll(), and the
 * texts are compared. That text is therefore a contract: the order of points, links, flags and
 * figures has to agree on both sides. Further tests cover the check names, the limits, very wide
 * coordinates and a ring of 300000 points.
 */
#include "graph/routechecks.h"

#include "support/graphtext.h"
#include "support/routefixture.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

using RouteFixture::texts;

// Keeps the order of the list and adds no spaces, so a comparison of two texts also compares the
// order of the ids.
QString ids(const std::vector<qint64>& list)
{
    QStringList texts;
    for (qint64 id : list)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

// One finding as text: its points, then "L" and its links, its flags and,
// for the checks that measure something, the figure.
QString describe(RouteChecks::Check check, const RouteFinding& finding)
{
    QString text = ids(finding.pointIds);
    if (!finding.linkIds.empty())
        text += QStringLiteral(" L") + ids(finding.linkIds);
    // The words come out in the order of this table, whatever the flag values are. Reference
    // writes its words in the same order: "out" before "in", "nostart" before "noend".
    const std::pair<int, const char*> flags[] = {
        {RouteFinding::NoWayOut, " out"},         {RouteFinding::NoWayIn, " in"},
        {RouteFinding::SelfLink, " self"},        {RouteFinding::DuplicateRow, " dup"},
        {RouteFinding::StartMissing, " nostart"}, {RouteFinding::EndMissing, " noend"},
    };
    for (const auto& flag : flags) {
        // One finding can carry several flags, as in "6 out in" for a point that is cut off in
        // both directions.
        if (finding.flags & flag.first)
            text += QLatin1String(flag.second);
    }
    // Six significant digits hide rounding noise: the square root of 0.5 reads 0.707107, and a
    // length of 6000 stays "6000". Reference formats its figures the same way.
    if (check == RouteChecks::Duplicate || check == RouteChecks::LongLink
        || check == RouteChecks::SteepLink) {
        text += QStringLiteral(" =") + QString::number(finding.value, 'g', 6);
    }
    return text;
}

// Every check that found something, one line each: "name: finding; finding".
// The checks run one by one, or all at once side by side.
QStringList describeAll(const RouteGraph& graph, const RouteCheckOptions& options,
                        bool together = false)
{
    RouteChecks checks(graph, options);
    std::vector<RouteChecks::Check> all;
    // The list runs through the check values in order from 0, because the results are looked up
    // further down by the value of the check.
    for (int c = 0; c < RouteChecks::CheckCount; ++c)
        all.push_back(RouteChecks::Check(c));
    std::vector<RouteChecks::Findings> results;
    if (together) {
        // One call for the whole list has to give one set of findings per check, in the order
        // asked for. The other branch builds the same layout by hand.
        results = checks.run(all);
    } else {
        for (RouteChecks::Check check : all)
            results.push_back(checks.run(check));
    }
    QStringList lines;
    for (RouteChecks::Check check : all) {
        QStringList findings;
        for (const RouteFinding& finding : results[size_t(check)])
            findings << describe(check, finding);
        // A check without findings leaves no line, so a graph without faults is expected as an
        // empty list.
        if (!findings.isEmpty())
            lines << RouteChecks::name(check) + QStringLiteral(": ")
                         + findings.join(QStringLiteral("; "));
    }
    return lines;
}

// The checks again, straight from their definitions over the rows, with
// reachability matrices instead of graph algorithms: slow, but plainly right
// for a few dozen points.
class Reference
{
public:
    // Sorts the rows into two groups, in the order given: rows that cannot become a link of their
    // own end as text in m_fileRows, the rest as m_links.
    Reference(std::vector<RoutePointRow> points, const std::vector<RouteLinkRow>& rows,
              const RouteCheckOptions& options)
        : m_points(std::move(points))
        , m_options(options)
    {
        // From here on a point is known by its position in id order, so loops over positions
        // report findings in ascending id. Sorting has to come before m_index is filled.
        std::sort(m_points.begin(), m_points.end(),
                  [](const RoutePointRow& a, const RoutePointRow& b) { return a.id < b.id; });
        for (size_t i = 0; i < m_points.size(); ++i)
            m_index[m_points[i].id] = int(i);
        for (const RouteLinkRow& row : rows) {
            // Both ends are looked up before deciding, because a row can miss both: 98>99 gives
            // "98,99 L15 nostart noend". Such a row takes no part in the graph.
            const bool startMissing = !m_index.count(row.startId);
            const bool endMissing = !m_index.count(row.endId);
            if (startMissing || endMissing) {
                QString line =
                    ids({row.startId, row.endId}) + QStringLiteral(" L") + QString::number(row.id);
                if (startMissing)
                    line += QStringLiteral(" nostart");
                if (endMissing)
                    line += QStringLiteral(" noend");
                m_fileRows << line;
                continue;
            }
            const auto kept =
                std::find_if(m_links.begin(), m_links.end(), [&](const RouteLinkRow& l) {
                    return (l.startId == row.startId && l.endId == row.endId)
                           || (l.startId == row.endId && l.endId == row.startId);
                });
            if (kept != m_links.end()) {
                m_fileRows << ids({row.startId, row.endId}) + QStringLiteral(" L")
                                  + ids({row.id, kept->id}) + QStringLiteral(" dup");
                continue;
            }
            m_links.push_back(row);
        }
        // Sorting waits until the rows are sifted, since the row kept for a pair is the first one
        // given, not the one with the lowest id.
        std::sort(m_links.begin(), m_links.end(),
                  [](const RouteLinkRow& a, const RouteLinkRow& b) { return a.id < b.id; });
    }

    // Builds full reachability tables first and then reads the findings off them. The cost grows
    // with the cube of the point count: 49 points take about 118000 inner steps.
    QStringList describeAll() const
    {
        const int n = int(m_points.size());
        // reach[a][b]: b can be reached from a following directions;
        // joined[a][b]: the same ignoring directions. Both reflexive.
        std::vector<std::vector<bool>> reach(size_t(n), std::vector<bool>(size_t(n), false));
        auto joined = reach;
        std::vector<bool> linked(size_t(n), false), hasIn(size_t(n), false),
            hasOut(size_t(n), false);
        // A point reaches itself, so even a point whose links lead nowhere useful forms a class of
        // its own below.
        for (int p = 0; p < n; ++p)
            reach[size_t(p)][size_t(p)] = joined[size_t(p)][size_t(p)] = true;
        for (const RouteLinkRow& l : m_links) {
            const size_t s = size_t(m_index.at(l.startId));
            const size_t e = size_t(m_index.at(l.endId));
            linked[s] = linked[e] = true;
            // The direction of the row counts for reach, hasOut and hasIn, while joined is set
            // both ways for one-way links too.
            reach[s][e] = true;
            hasOut[s] = hasIn[e] = true;
            if (!l.oneWay) {
                reach[e][s] = true;
                hasOut[e] = hasIn[s] = true;
            }
            joined[s][e] = joined[e][s] = true;
        }
        // The point passed through has to be the outermost loop. After round k the tables know all
        // routes whose inner points are among 0 to k; with 1>2 and 2>3, the round of point 2 adds
        // 1 to 3.
        for (size_t k = 0; k < size_t(n); ++k) {
            for (size_t a = 0; a < size_t(n); ++a) {
                for (size_t b = 0; b < size_t(n); ++b) {
                    reach[a][b] = reach[a][b] || (reach[a][k] && reach[k][b]);
                    joined[a][b] = joined[a][b] || (joined[a][k] && joined[k][b]);
                }
            }
        }

        std::map<RouteChecks::Check, QStringList> found;
        for (int p = 0; p < n; ++p) {
            // A link from a point to itself counts as a link here, while a row to a missing point
            // does not, as it never entered m_links.
            if (!linked[size_t(p)])
                found[RouteChecks::Isolated] << QString::number(m_points[size_t(p)].id);
            // A way in is required too. In the chain 1>2>3>4 point 4 is a dead end, but a point
            // with nothing except ways out is not.
            if (hasIn[size_t(p)] && !hasOut[size_t(p)])
                found[RouteChecks::DeadEnd] << QString::number(m_points[size_t(p)].id);
            // Starting at p + 1 names each pair once, with the smaller id first.
            for (int q = p + 1; q < n; ++q) {
                const double d = distance(p, q);
                // The comparison is strict, so a tolerance of 0 reports nothing, not even two
                // points at the same place.
                if (d < m_options.duplicateTolerance) {
                    found[RouteChecks::Duplicate]
                        << ids({m_points[size_t(p)].id, m_points[size_t(q)].id})
                               + QStringLiteral(" =") + QString::number(d, 'g', 6);
                }
            }
        }

        // Parts: the classes of "joined" among linked points, in order of
        // their first point; the largest (earliest among equals) is the main.
        const auto classes = [&](const std::vector<int>& members, auto same) {
            std::vector<std::vector<int>> result;
            std::vector<bool> taken(size_t(n), false);
            // Comparing with the first member of a class is enough, because both relations passed
            // in are symmetric and transitive. Members come in ascending order, so the classes are
            // ordered by their first point.
            for (int p : members) {
                if (taken[size_t(p)])
                    continue;
                result.emplace_back();
                for (int q : members) {
                    if (same(p, q)) {
                        taken[size_t(q)] = true;
                        result.back().push_back(q);
                    }
                }
            }
            return result;
        };
        const auto largest = [](const std::vector<std::vector<int>>& parts) {
            size_t best = 0;
            // Being strictly larger is needed to take over, so the earliest of equal parts wins:
            // with 1-2 and 3-4 the main part is 1,2.
            for (size_t i = 1; i < parts.size(); ++i) {
                if (parts[i].size() > parts[best].size())
                    best = i;
            }
            return best;
        };
        // Parts hold positions in m_points, so they are translated to ids before printing.
        const auto pointIds = [&](const std::vector<int>& part) {
            std::vector<qint64> list;
            for (int p : part)
                list.push_back(m_points[size_t(p)].id);
            return ids(list);
        };
        // Points without links stay out of the parts; otherwise each would be reported as an
        // island as well as isolated.
        std::vector<int> linkedPoints;
        for (int p = 0; p < n; ++p) {
            if (linked[size_t(p)])
                linkedPoints.push_back(p);
        }
        const auto parts =
            classes(linkedPoints, [&](int a, int b) { return bool(joined[size_t(a)][size_t(b)]); });
        // Without a single link there are no parts, and parts[main] below would read past the end.
        if (!parts.empty()) {
            const size_t main = largest(parts);
            for (size_t i = 0; i < parts.size(); ++i) {
                if (i != main)
                    found[RouteChecks::Islands] << pointIds(parts[i]);
            }
            // Traps are sought inside the main part alone. Two points belong together here when
            // each can reach the other along the directions.
            const auto strong = classes(parts[main], [&](int a, int b) {
                return reach[size_t(a)][size_t(b)] && reach[size_t(b)][size_t(a)];
            });
            const size_t core = largest(strong);
            // One member can stand for the whole class, as all its members reach one another. The
            // same goes for p below.
            const int m = strong[core].front();
            for (size_t i = 0; i < strong.size(); ++i) {
                if (i == core)
                    continue;
                const int p = strong[i].front();
                QString line = pointIds(strong[i]);
                // "out" means no way from these points to the core, "in" no way from the core to
                // them. At least one applies, or the points would belong to the core.
                if (!reach[size_t(p)][size_t(m)])
                    line += QStringLiteral(" out");
                if (!reach[size_t(m)][size_t(p)])
                    line += QStringLiteral(" in");
                found[RouteChecks::Traps] << line;
            }
        }

        for (const RouteLinkRow& l : m_links) {
            const int s = m_index.at(l.startId);
            const int e = m_index.at(l.endId);
            const QString link =
                ids({l.startId, l.endId}) + QStringLiteral(" L") + QString::number(l.id);
            const double length = distance(s, e);
            const double height = std::abs(m_points[size_t(e)].z - m_points[size_t(s)].z);
            // Length is measured in all three dimensions, height along z alone, so one link can
            // appear under both checks. A figure equal to its limit is not reported.
            if (length > m_options.longLinkLength)
                found[RouteChecks::LongLink]
                    << link + QStringLiteral(" =") + QString::number(length, 'g', 6);
            if (height > m_options.steepLinkHeight)
                found[RouteChecks::SteepLink]
                    << link + QStringLiteral(" =") + QString::number(height, 'g', 6);
            // A self link has length 0 as well, so it is tested first and reported once, with its
            // flag. Otherwise the length must be exactly 0: points 0.7 apart are duplicates, but
            // their link is not zero-length.
            if (s == e)
                found[RouteChecks::ZeroLength] << link + QStringLiteral(" self");
            else if (length == 0)
                found[RouteChecks::ZeroLength] << link;
        }
        // Asking the map for an entry creates it, so an empty list must not be stored, or a line
        // with no findings would appear.
        if (!m_fileRows.isEmpty())
            found[RouteChecks::FileRows] = m_fileRows;

        QStringList lines;
        // The map is ordered by check value, which gives the same order of lines as the loop in
        // the free describeAll().
        for (const auto& entry : found) {
            lines << RouteChecks::name(entry.first) + QStringLiteral(": ")
                         + entry.second.join(QStringLiteral("; "));
        }
        return lines;
    }

private:
    // Takes positions in m_points, not point ids.
    double distance(int a, int b) const
    {
        const RoutePointRow& p = m_points[size_t(a)];
        const RoutePointRow& q = m_points[size_t(b)];
        return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y)
                         + (p.z - q.z) * (p.z - q.z));
    }

    // Sorted by id; the position here is also the row and column in the reachability tables.
    std::vector<RoutePointRow> m_points;
    RouteCheckOptions m_options;
    // From point id to position in m_points. It would have to be rebuilt if the points were sorted
    // again.
    std::map<qint64, int> m_index;
    // One row per joined pair, both ends known, in ascending link id.
    std::vector<RouteLinkRow> m_links;
    // Findings already in text form, in the order the rows were given rather than by id.
    QStringList m_fileRows;
};

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data is called before its namesake
// and fills the table of rows that it is run with.
class TestRouteChecks : public QObject
{
    Q_OBJECT

private slots:
    void names();
    void handMade_data();
    void handMade();
    void tolerances_data();
    void tolerances();
    void wideWorld();
    void againstReference_data();
    void againstReference();
    void longOneWayRing();
};

// Scripts and the checks panel select checks by these names.
void TestRouteChecks::names()
{
    QStringList names;
    for (int c = 0; c < RouteChecks::CheckCount; ++c) {
        names << RouteChecks::name(RouteChecks::Check(c));
        RouteChecks::Check back;
        // The name must lead back to the same value, so two checks sharing a name would fail here.
        QVERIFY(RouteChecks::fromName(names.last(), &back));
        QCOMPARE(back, RouteChecks::Check(c));
    }
    // Pins the spelling and also the order of the check values, since the names were collected by
    // counting up.
    QCOMPARE(names, texts({"isolated", "duplicate", "islands", "traps", "dead-end", "long-link",
                           "steep-link", "zero-length", "file-rows"}));
    RouteChecks::Check unused;
    // Names are matched with their case: "Isolated" is refused although "isolated" is known.
    QVERIFY(!RouteChecks::fromName(QStringLiteral("Isolated"), &unused));
}

// Points are written "id:x,y,z". Links are written "id:a-b" when two-way and "id:a>b" when
// one-way. The expected lines name just the checks that find something.
void TestRouteChecks::handMade_data()
{
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("links");
    QTest::addColumn<QStringList>("expected");

    const QString line = QStringLiteral("1:0,0,0 2:100,0,0 3:200,0,0 4:300,0,0");
    const QString ring = QStringLiteral("1:0,0,0 2:100,0,0 3:100,100,0 4:0,100,0");
    QTest::newRow("empty graph") << QString() << QString() << QStringList();
    QTest::newRow("two-way chain") << line << "10:1-2 11:2-3 12:3-4" << QStringList();
    // Every point of a one-way chain is a component of its own; the first
    // (earliest among equals) counts as the largest, the rest cannot get
    // back to it.
    QTest::newRow("one-way chain")
        << line << "10:1>2 11:2>3 12:3>4" << texts({"traps: 2 out; 3 out; 4 out", "dead-end: 4"});
    QTest::newRow("two-way ring") << ring << "10:1-2 11:2-3 12:3-4 13:4-1" << QStringList();
    QTest::newRow("one-way ring") << ring << "10:1>2 11:2>3 12:3>4 13:4>1" << QStringList();
    const QString ringAndLoop = ring + QStringLiteral(" 5:-100,0,0 6:-200,0,0 7:-150,-100,0");
    // The loop 1>5>6>7>1 passes through point 1 of the ring, so all seven points reach one another
    // and nothing is trapped.
    QTest::newRow("one-way loop joined both ways to a two-way ring")
        << ringAndLoop << "10:1-2 11:2-3 12:3-4 13:4-1 14:1>5 15:5>6 16:6>7 17:7>1"
        << QStringList();
    // Link 17 returns to 5 instead of 1, so the loop can be entered but not left. It is one
    // finding of three points, and none is a dead end because each has a way on.
    QTest::newRow("one-way loop hanging off a two-way ring")
        << ringAndLoop << "10:1-2 11:2-3 12:3-4 13:4-1 14:1>5 15:5>6 16:6>7 17:7>5"
        << texts({"traps: 5,6,7 out"});
    // The same loop with link 14 turned round: it can be left for the ring, but not entered from
    // it.
    QTest::newRow("one-way loop leading into a two-way ring")
        << ringAndLoop << "10:1-2 11:2-3 12:3-4 13:4-1 14:5>1 15:5>6 16:6>7 17:7>5"
        << texts({"traps: 5,6,7 in"});
    QTest::newRow("dead end") << line << "10:1-2 11:2-3 12:3>4"
                              << texts({"traps: 4 out", "dead-end: 4"});
    QTest::newRow("cut off both ways") << ring + QStringLiteral(" 5:-100,0,0 6:-200,0,0")
                                       << "10:1-2 11:2-3 12:3-4 13:4-1 14:1>5 15:6>5"
                                       << texts({"traps: 5 out; 6 out in", "dead-end: 5"});
    // Points 1 and 2 coincide, so their link is reported too. Points 3 and 4 differ by 0.5 in x
    // and z, which is 0.707107 apart: a duplicate pair, but a link with a length.
    QTest::newRow("two overlapping points")
        << "1:0,0,0 2:0,0,0 3:100,0,0 4:100.5,0,0.5"
        << "10:1-2 11:2-3 12:3-4"
        << texts({"duplicate: 1,2 =0; 3,4 =0.707107", "zero-length: 1,2 L10"});
    QTest::newRow("self link") << line << "10:1-2 11:2-2 12:2-3 13:3-4 14:4>4"
                               << texts({"zero-length: 2,2 L11 self; 4,4 L14 self"});
    // The parts are 1,2 and 3,4 and 5,6,7. The last is the main part by size although it comes
    // last, and point 8 is isolated rather than an island.
    QTest::newRow("isolated point and an island")
        << line + QStringLiteral(" 5:0,500,0 6:100,500,0 7:200,500,0 8:300,500,0")
        << "10:1-2 11:3-4 12:5-6 13:6-7" << texts({"isolated: 8", "islands: 1,2; 3,4"});
    QTest::newRow("equal parts: the first is the largest")
        << line << "10:3-4 11:1-2" << texts({"islands: 3,4"});
    // Link 12 rises by exactly 1000 and is not expected, which shows that the default height limit
    // is exclusive.
    QTest::newRow("long and steep links")
        << "1:0,0,0 2:6000,0,0 3:6000,0,1500 4:6000,10,2500"
        << "10:1-2 11:2-3 12:3-4"
        << texts({"long-link: 1,2 L10 =6000", "steep-link: 2,3 L11 =1500"});
    // Several rows joining one pair are one link with the first row's id; a
    // one-way row back makes it two-way, so the route has no trap.
    QTest::newRow("repeated and orphan rows")
        << "1:0,0,0 2:100,0,0 3:200,0,0"
        << "10:1>2 11:2>1 12:1-2 13:2-3 14:3-99 15:98>99 16:3>2"
        << texts({"file-rows: 2,1 L11,10 dup; 1,2 L12,10 dup; 3,99 L14 "
                  "noend; 98,99 L15 nostart noend; 3,2 L16,13 dup"});
    // Rows 10 and 11 together make a two-way link, so 1 and 2 form the core and 3 can be entered
    // but not left.
    QTest::newRow("opposite one-way rows")
        << "1:0,0,0 2:100,0,0 3:200,0,0"
        << "10:1>2 11:2>1 12:2>3"
        << texts({"traps: 3 out", "dead-end: 3", "file-rows: 2,1 L11,10 dup"});
    // Ids may be negative or need more than 32 bits. In "3:-5-7000000000" the first minus belongs
    // to the id and the second marks a two-way link.
    QTest::newRow("sparse and negative ids")
        << "-5:0,0,0 7000000000:100,0,0 12:200,0,0"
        << "3:-5-7000000000 4:7000000000>12" << texts({"traps: 12 out", "dead-end: 12"});
}

void TestRouteChecks::handMade()
{
    QFETCH(QString, points);
    QFETCH(QString, links);
    QFETCH(QStringList, expected);
    QCOMPARE(describeAll(GraphText::graph(points, links), RouteCheckOptions()), expected);
}

void TestRouteChecks::tolerances_data()
{
    QTest::addColumn<double>("duplicate");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("height");
    QTest::addColumn<QStringList>("expected");

    // The figures of the graph in tolerances() are: points 3, 4 and 5 apart, and one link 500 long
    // that rises by 400.
    QTest::newRow("defaults") << 1.0 << 5000.0 << 1000.0 << QStringList();
    // Points 1 and 3 are exactly 5 apart, so with a tolerance of 5 they are not among the pairs.
    QTest::newRow("wider duplicates")
        << 5.0 << 5000.0 << 1000.0 << texts({"duplicate: 1,2 =3; 2,3 =4"});
    // "Closer than" and "longer than": a figure equal to the limit is fine.
    QTest::newRow("limits are exclusive") << 3.0 << 500.0 << 400.0 << QStringList();
    QTest::newRow("shorter limits")
        << 1.0 << 499.0 << 399.0 << texts({"long-link: 3,4 L12 =500", "steep-link: 3,4 L12 =400"});
    QTest::newRow("duplicates off") << 0.0 << 5000.0 << 1000.0 << QStringList();
}

void TestRouteChecks::tolerances()
{
    QFETCH(double, duplicate);
    QFETCH(double, length);
    QFETCH(double, height);
    QFETCH(QStringList, expected);
    const RouteGraph graph = GraphText::graph(QStringLiteral("1:0,0,0 2:3,0,0 3:3,4,0 4:303,4,400"),
                                              QStringLiteral("10:1-2 11:2-3 12:3-4"));
    // The braces fill the options by position: duplicate tolerance, link length, link height.
    QCOMPARE(describeAll(graph, {duplicate, length, height}), expected);
}

// A fine tolerance over a whole world: the grid's cells have to grow for
// their numbers to fit, and close pairs must still be found.
void TestRouteChecks::wideWorld()
{
    // The x and y axes span 600000, which is 600 million steps of 0.001. The close pairs lie at
    // two opposite corners and near the middle, and without links all six points are isolated too.
    const RouteGraph graph = GraphText::graph(
        QStringLiteral("1:-300000,-300000,-3000 2:300000,300000,3000 3:-300000,-300000,-2999.9995 "
                       "4:12345.5,-2.25,0 5:12345.5,-2.2496,0.0002 6:299999.9996,300000,3000"),
        QString());
    QCOMPARE(describeAll(graph, {0.001, 5000, 1000}),
             texts({"isolated: 1; 2; 3; 4; 5; 6",
                    "duplicate: 1,3 =0.0005; 2,6 =0.0004; 4,5 =0.000447214"}));
}

void TestRouteChecks::againstReference_data()
{
    QTest::addColumn<quint32>("seed");
    // The seed names the row, so a failing graph can be built again from the test output.
    for (quint32 seed : {1u, 2u, 3u, 17u, 99u, 1234u, 4242u, 65535u, 777777u, 20261220u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

// Random graphs with everything the checks look for: points on a coarse
// grid with some nudged by less than the tolerance, three heights, one-way,
// two-way, self and repeated links and rows naming missing points.
void TestRouteChecks::againstReference()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    std::vector<RoutePointRow> points;
    std::set<qint64> used;
    const int count = 20 + int(random.bounded(30));
    while (int(points.size()) < count) {
        const qint64 id = 1 + random.bounded(200);
        // Ids are drawn until enough different ones are found. At most 49 are needed out of 200,
        // so the loop ends quickly.
        if (!used.insert(id).second)
            continue;
        // Two points in the same grid cell and height are 0 or 0.5 apart, both within the
        // tolerance of 1 used below.
        points.push_back({id, 50.0 * random.bounded(6) + 0.5 * random.bounded(2),
                          50.0 * random.bounded(6), 600.0 * random.bounded(3)});
    }
    std::vector<RouteLinkRow> links;
    const int linkCount = int(random.bounded(count * 3 / 2));
    for (int l = 0; l < linkCount; ++l) {
        // About one pick in thirty gives an id from 300 to 304. Point ids end at 200, so such a
        // row names a missing point.
        const auto pick = [&]() {
            return random.bounded(30) == 0 ? qint64(300 + random.bounded(5))
                                           : points[random.bounded(quint32(points.size()))].id;
        };
        const qint64 start = pick();
        // Self links are forced now and then, as two separate picks seldom agree among 20 to 49
        // points.
        const qint64 end = random.bounded(25) == 0 ? start : pick();
        links.push_back({qint64(l + 1), start, end, random.bounded(5) < 2});
    }
    // Heights are 0, 600 and 1200, so a limit of 1000 catches just the links from bottom to top. A
    // length limit of 150 lets three grid steps pass, but not three steps and a nudge, 150.5.
    const RouteCheckOptions options{1.0, 150.0, 1000.0};
    const Reference reference(points, links, options);
    const RouteGraph graph(points, links);
    // Here the checks run together in one call, which also tests that doing so gives the findings
    // of their definitions.
    QCOMPARE(describeAll(graph, options, true), reference.describeAll());
}

// A ring this long would overflow the call stack of a recursive search.
void TestRouteChecks::longOneWayRing()
{
    const int n = 300000;
    std::vector<RoutePointRow> points;
    std::vector<RouteLinkRow> links;
    for (int i = 0; i < n; ++i) {
        points.push_back({i + 1, double(i % 1000) * 10, double(i / 1000) * 10, 0});
        // The remainder closes the ring: the first link runs 1 to 2, and the last, with i =
        // 299999, runs from 300000 back to 1.
        links.push_back({i + 1, i + 1, (i + 1) % n + 1, true});
    }
    const RouteGraph graph(points, links);
    RouteChecks checks(graph);
    // The whole ring is one component with a way on from every point, so all three searches must
    // go right through it and come back empty.
    QVERIFY(checks.run(RouteChecks::Traps).empty());
    QVERIFY(checks.run(RouteChecks::Islands).empty());
    QVERIFY(checks.run(RouteChecks::DeadEnd).empty());
}

// These tests use neither an event loop nor anything graphical, so no application object is made.
QTEST_APPLESS_MAIN(TestRouteChecks)
#include "tst_routechecks.moc"
