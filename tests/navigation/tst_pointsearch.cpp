/*
 * Runs texts through PointSearch::find and compares the kind of query it recognised, the ids in
 * order, the total and any position. Before each case init writes six points into a new database
 * and rebuilds the index over its point map; the search object itself is reused. The index holds
 * on to that database, so cleanup detaches it first. Cases that add or change points afterwards
 * must either rebuild the index or connect the database's change signal to apply().
 */
#include "database/gpsdatabase.h"
#include "navigation/locationquery.h"
#include "navigation/pointsearch.h"
#include "support/testenvironment.h"

#include <QTemporaryDir>
#include <QtTest>

#include <vector>

using Ids = std::vector<PointId>;
// Lets addColumn and QFETCH carry this type in a variant, as the next line does for the kind.
Q_DECLARE_METATYPE(Ids)
Q_DECLARE_METATYPE(LocationQuery::Kind)

// The find field's search over a real route file: names in both alphabets,
// ids, positions in the copy buttons' forms, the limit, and the index kept
// current from the database's own change notifications.
class tst_PointSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queries_data();
    void queries();
    void limitKeepsTheTotal();
    void followsEdits();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<GpsDatabase> m_database;
    // One object serves all cases, so a rebuild must also drop what the previous database had put
    // into it.
    PointSearch m_search;
};

void tst_PointSearch::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(m_dir.isValid());
}

void tst_PointSearch::init()
{
    // A new file for each case makes the ids start at 1 again, which the expected lists depend on.
    static int count = 0;
    m_database =
        std::make_unique<GpsDatabase>(m_dir.filePath(QStringLiteral("search%1.db3").arg(++count)));
    QVERIFY(m_database->isOpen());
    // Ids 1 to 6 in this order.
    m_database->addPoint(100, 200, 5, QStringLiteral("Market gate"));
    m_database->addPoint(-40, 7, 0, QStringLiteral("Рынок у ворот"));
    m_database->addPoint(3, 3, 3, QStringLiteral("ЁЛКА"));
    m_database->addPoint(0, 0, 0, QStringLiteral("3 bridges"));
    // A point without a name still takes id 5 and must not match name searches.
    m_database->addPoint(1, 1, 0, QString());
    m_database->addPoint(2, 2, 0, QStringLiteral("market SQUARE"));
    m_search.rebuild(&m_database->points());
}

void tst_PointSearch::cleanup()
{
    // Must come before the reset: the search was given a pointer to the database's own point map,
    // which is destroyed with the database.
    m_search.rebuild(nullptr);
    m_database.reset();
}

void tst_PointSearch::queries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<LocationQuery::Kind>("kind");
    QTest::addColumn<Ids>("points");
    QTest::addColumn<QPoint>("position");

    using Kind = LocationQuery::Kind;
    // Blanks alone count as an empty query and find nothing, rather than matching each name.
    QTest::newRow("empty") << QStringLiteral("  ") << Kind::Empty << Ids{} << QPoint();
    // Matches "Market gate" and "market SQUARE", listed by ascending id.
    QTest::newRow("name, any case")
        << QStringLiteral("MARKET") << Kind::Name << Ids{1, 6} << QPoint();
    // The text is looked for anywhere in the name, and the space inside it has to match too.
    QTest::newRow("inner part with a space")
        << QStringLiteral("ket g") << Kind::Name << Ids{1} << QPoint();
    QTest::newRow("Cyrillic, other case")
        << QStringLiteral("рЫНОК") << Kind::Name << Ids{2} << QPoint();
    QTest::newRow("Cyrillic capitals, ё")
        << QStringLiteral("ёлк") << Kind::Name << Ids{3} << QPoint();
    QTest::newRow("nothing matches")
        << QStringLiteral("harbour") << Kind::Name << Ids{} << QPoint();
    QTest::newRow("#id") << QStringLiteral("#4") << Kind::Id << Ids{4} << QPoint();
    QTest::newRow("#id that does not exist")
        << QStringLiteral("#99") << Kind::Id << Ids{} << QPoint();
    // Id 3 leads although its name has no digit in it; point 4 follows because it is called "3
    // bridges". The kind remains Id even with name matches in the list.
    QTest::newRow("bare number: the id first, then names with it")
        << QStringLiteral("3") << Kind::Id << Ids{3, 4} << QPoint();
    // The # stays part of the searched text, so "Market gate" does not match.
    QTest::newRow("# followed by a word is a name")
        << QStringLiteral("#gate") << Kind::Name << Ids{} << QPoint();
    QTest::newRow("x, y") << QStringLiteral("100, 200") << Kind::Position << Ids{}
                          << QPoint(100, 200);
    QTest::newRow("x y") << QStringLiteral("100 200") << Kind::Position << Ids{}
                         << QPoint(100, 200);
    QTest::newRow("copy button x, y, z")
        << QStringLiteral("100, 200, 5") << Kind::Position << Ids{} << QPoint(100, 200);
    QTest::newRow("copy button x y z")
        << QStringLiteral(" -40 7 0 ") << Kind::Position << Ids{} << QPoint(-40, 7);
    // -5.7 becomes -5, where rounding down would give -6, and 8.9 becomes 8, where rounding to
    // nearest would give 9.
    QTest::newRow("fractions truncated toward zero")
        << QStringLiteral("-5.7,8.9") << Kind::Position << Ids{} << QPoint(-5, 8);
    // 9999999999 is above 2147483647, so the whole text falls back to a name search instead of a
    // wrapped coordinate.
    QTest::newRow("beyond the int range is no position")
        << QStringLiteral("9999999999, 1") << Kind::Name << Ids{} << QPoint();
    QTest::newRow("four numbers are no position")
        << QStringLiteral("1 2 3 4") << Kind::Name << Ids{} << QPoint();
}

void tst_PointSearch::queries()
{
    QFETCH(QString, text);
    QFETCH(LocationQuery::Kind, kind);
    QFETCH(Ids, points);
    QFETCH(QPoint, position);

    // The limit is far above the six points, so the total must equal the length of the list.
    const PointSearch::Result result = m_search.find(text, 100);
    QCOMPARE(result.query.kind(), kind);
    QCOMPARE(result.points, points);
    QCOMPARE(result.total, static_cast<qint64>(points.size()));
    // For the other kinds the position column holds only a filler value, so it is not compared.
    if (kind == LocationQuery::Kind::Position)
        QCOMPARE(result.query.position(), position);
}

void tst_PointSearch::limitKeepsTheTotal()
{
    // The six points of init come first, so the camps get ids 7 to 56.
    for (int i = 0; i < 50; ++i)
        m_database->addPoint(i, i, 0, QStringLiteral("Camp %1").arg(i));
    // No change signal is connected in this case, so the index learns of the camps only through a
    // rebuild.
    m_search.rebuild(&m_database->points());
    const PointSearch::Result result = m_search.find(QStringLiteral("camp"), 10);
    QCOMPARE(result.total, qint64(50));
    QCOMPARE(result.points.size(), std::size_t(10));
    // The lowest ids first.
    QCOMPARE(result.points.front(), PointId(7));
    // Ten ids from 7 on end at 16.
    QCOMPARE(result.points.back(), PointId(16));
}

void tst_PointSearch::followsEdits()
{
    // From here on the index is kept up to date by apply() alone. The connection ends when cleanup
    // destroys the database.
    connect(m_database.get(), &GpsDatabase::changed, this,
            [this](const GraphChange& change) { m_search.apply(change); });
    // A reference to the live map, so each at() below sees the edits made before it.
    const PointMap& points = m_database->points();

    // Takes "Market" out of point 1; removing point 6 below takes away the other one, so the old
    // name must leave the index too.
    m_database->renamePoint(points.at(1), QStringLiteral("Old well"));
    m_database->addPoint(9, 9, 0, QStringLiteral("new WELL"));
    m_database->removePoint(points.at(6));
    // Several points removed in one edit.
    m_database->beginTransaction();
    m_database->removePoint(points.at(2));
    m_database->removePoint(points.at(3));
    QVERIFY(m_database->commitTransaction());

    // The renamed point 1 and the added point 7, in id order. The outer parentheses keep the macro
    // from splitting the list at its comma.
    QCOMPARE(m_search.find(QStringLiteral("well"), 10).points, (Ids{1, 7}));
    QCOMPARE(m_search.find(QStringLiteral("market"), 10).points, Ids{});
    QCOMPARE(m_search.find(QStringLiteral("рынок"), 10).points, Ids{});
    QCOMPARE(m_search.find(QStringLiteral("#3"), 10).points, Ids{});
    // Points 1, 4, 5 and 7 are left, so the size also counts point 5, which has no name.
    QCOMPARE(m_search.size(), m_database->points().size());
}

QTEST_GUILESS_MAIN(tst_PointSearch)
#include "tst_pointsearch.moc"
