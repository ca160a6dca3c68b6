/*
 * Tests how routes are read from text and how two kinds of walker move. RouteFile::parse turns
 * text into points or an error, RouteWalker steps along such points at a fixed stride, and
 * RandomWalker wanders around a home position from a seed. The free walk() helper collects
 * successive positions from either walker, so whole walks can be compared as Route values. The
 * toString specialisations make a failed comparison print its coordinates.
 */
#include "botsim/randomwalker.h"
#include "botsim/routefile.h"
#include "botsim/routewalker.h"

#include "support/testenvironment.h"

#include <QtTest>

#include <cmath>

using Route = QVector<WorldPosition>;
// QFETCH and addColumn need a metatype. Declaring the element type is enough, because Qt then
// handles a QVector of it by itself.
Q_DECLARE_METATYPE(WorldPosition)

namespace {

QByteArray text(const WorldPosition& p)
{
    return "(" + QByteArray::number(p.x) + ", " + QByteArray::number(p.y) + ", "
           + QByteArray::number(p.z) + ")";
}

} // namespace

namespace QTest {
// QCOMPARE picks up these specialisations when it reports a mismatch and frees the returned text
// with delete[], which is why it is allocated with qstrdup. They must be declared before the first
// comparison that uses them.
template <>
char* toString(const WorldPosition& p)
{
    return qstrdup(text(p).constData());
}
template <>
char* toString(const Route& route)
{
    QByteArrayList points;
    for (const WorldPosition& p : route)
        points << text(p);
    return qstrdup(points.join(' ').constData());
}
} // namespace QTest

namespace {

// Each call carries on from where the walker stands, and the starting position itself is not in
// the result.
Route walk(Walker* walker, int steps)
{
    Route positions;
    for (int i = 0; i < steps; ++i)
        positions << walker->step();
    return positions;
}

} // namespace

class TestRouteWalker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void walk_data();
    void walk();
    void charactersStartApartOnOneRoute();
    void randomWalkRepeatsWithItsSeed();
    void randomWalkStaysNearHome();
};

void TestRouteWalker::initTestCase()
{
    TestEnvironment::prepare();
}

void TestRouteWalker::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Route>("points");
    QTest::addColumn<QString>("error"); // empty when the text is a route

    QTest::newRow("spaces") << QStringLiteral("1 2 3\n-4 5 -6\n") << Route{{1, 2, 3}, {-4, 5, -6}}
                            << QString();
    QTest::newRow("commas") << QStringLiteral("1,2,3\n4,5,6") << Route{{1, 2, 3}, {4, 5, 6}}
                            << QString();
    QTest::newRow("copied from the editor")
        << QStringLiteral("152340, -84012, -3120\n") << Route{{152340, -84012, -3120}} << QString();
    QTest::newRow("comments, blank lines, tabs and CRLF")
        << QStringLiteral("# harbour run\r\n\r\n  10\t20\t0  # quay\r\n30 40 0\r\n")
        << Route{{10, 20, 0}, {30, 40, 0}} << QString();
    // The first line is a valid point, yet the expected list is empty: a bad line anywhere leaves
    // the caller without points.
    QTest::newRow("two numbers") << QStringLiteral("1 2 3\n4 5\n") << Route()
                                 << QStringLiteral("route.txt:2: expected a point");
    QTest::newRow("four numbers") << QStringLiteral("1 2 3 4") << Route()
                                  << QStringLiteral("route.txt:1: expected a point");
    QTest::newRow("fractions") << QStringLiteral("\n1.5 2 3") << Route()
                               << QStringLiteral("route.txt:2: expected a point");
    QTest::newRow("only comments") << QStringLiteral("# nothing yet\n") << Route()
                                   << QStringLiteral("route.txt: the route has no points");
}

void TestRouteWalker::parse()
{
    QFETCH(QString, text);
    QFETCH(Route, points);
    QFETCH(QString, error);

    Route parsed;
    QString message;
    const bool ok = RouteFile::parse(text, QStringLiteral("route.txt"), &parsed, &message);

    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(parsed, points);
    // The expected text is only the beginning of the message, which may go on with details.
    QVERIFY2(message.startsWith(error), qPrintable(message));
}

void TestRouteWalker::walk_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<double>("stepSize");
    QTest::addColumn<Route>("positions");

    // The third step ends at 90. The fourth uses 10 units to reach the end and 20 to come back,
    // giving 80; the last one turns at the start in the same way, from 20 to 10.
    QTest::newRow("open route: there and back")
        << Route{{0, 0, 0}, {100, 0, 0}} << 30.0
        << Route{{30, 0, 0}, {60, 0, 0}, {90, 0, 0}, {80, 0, 0},
                 {50, 0, 0}, {20, 0, 0}, {10, 0, 0}};
    // The first and last points coincide, so the walk goes round a loop of 400. Three steps of 150
    // make 450, which is 50 past the start.
    QTest::newRow("closed route: round and round")
        << Route{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}} << 150.0
        << Route{{100, 50, 0}, {0, 100, 0}, {50, 0, 0}, {100, 100, 0}};
    // The stride counts along the ground only: 25 of the leg's 100 horizontal units is a quarter,
    // so the height rises by a quarter of 20, which is 5.
    QTest::newRow("height changes along a leg")
        << Route{{0, 0, 0}, {0, -100, 20}} << 25.0
        << Route{{0, -25, 5}, {0, -50, 10}, {0, -75, 15}, {0, -100, 20}, {0, -75, 15}};
    QTest::newRow("one point: standing still")
        << Route{{7, 8, 9}} << 50.0 << Route{{7, 8, 9}, {7, 8, 9}};
}

void TestRouteWalker::walk()
{
    QFETCH(Route, route);
    QFETCH(double, stepSize);
    QFETCH(Route, positions);

    RouteWalker walker(route, stepSize);

    // The leading colons reach the free helper, which the member function of the same name hides
    // here.
    QCOMPARE(::walk(&walker, positions.size()), positions);
}

void TestRouteWalker::charactersStartApartOnOneRoute()
{
    const Route route{{0, 0, 0}, {1000, 0, 0}};
    RouteWalker first(route, 10.0);
    // The third argument is a head start along the round. An open route counts there and back,
    // 2000 here, so half a round is the far end and the first step leads back to 990.
    RouteWalker second(route, 10.0, first.roundLength() / 2);

    QCOMPARE(first.step(), (WorldPosition{10, 0, 0}));
    QCOMPARE(second.step(), (WorldPosition{990, 0, 0}));
}

void TestRouteWalker::randomWalkRepeatsWithItsSeed()
{
    // Equal seeds must give equal walks and a different seed another one, so a run can be repeated
    // exactly.
    RandomWalker a({16000, 16000, 5}, 50.0, 42);
    RandomWalker b({16000, 16000, 5}, 50.0, 42);
    RandomWalker other({16000, 16000, 5}, 50.0, 43);

    const Route walkA = ::walk(&a, 50);
    QCOMPARE(::walk(&b, 50), walkA);
    QVERIFY(::walk(&other, 50) != walkA);
}

void TestRouteWalker::randomWalkStaysNearHome()
{
    const WorldPosition home{-5000, 20000, 12};
    const double stepSize = 100.0;
    const double radius = 2000.0;
    RandomWalker walker(home, stepSize, 7, radius);

    WorldPosition previous = home;
    // These steps add up to 200000 units of travel, a hundred times the radius, which gives the
    // walker ample occasion to meet the limit and turn.
    for (int i = 0; i < 2000; ++i) {
        const WorldPosition at = walker.step();
        const double stride = std::hypot(at.x - previous.x, at.y - previous.y);
        QVERIFY2(std::abs(stride - stepSize) <= 1.5, qPrintable(QString::number(stride)));
        // One step past the radius at most before turning back, plus a
        // little for the turn's drift.
        QVERIFY(std::hypot(at.x - home.x, at.y - home.y) <= radius + 2 * stepSize);
        QCOMPARE(at.z, home.z);
        previous = at;
    }
}

QTEST_GUILESS_MAIN(TestRouteWalker)
#include "tst_routewalker.moc"
