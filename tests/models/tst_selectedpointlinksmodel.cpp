/*
 * Checks a table model over GPS links: cell values, distance text, headers in two languages, and
 * the signal that a move of the current cell sends. Each case builds its points and links in
 * memory, gives the model raw link pointers through setLinks, and holds the owning shared pointers
 * in locals declared before the model, so the links outlive it. Slots ending in _data fill the
 * rows that the slot of the same name fetches. Cases that look at the table's structure also run
 * Qt's model tester, while the signal cases call rowChanged directly and count emissions with a
 * spy.
 */
#include "models/selectedpointlinksmodel.h"

#include "database/gpslink.h"
#include "database/gpspoint.h"
#include "support/testenvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QVector3D>

#include <memory>

using PointPtr = std::shared_ptr<GpsPoint>;
using LinkPtr = std::shared_ptr<GpsLink>;

// Gives the point the id and position that the cases later expect to read back through the model's
// cells.
static PointPtr makePoint(int id, const QVector3D& position)
{
    auto point = std::make_shared<GpsPoint>();
    point->setId(id);
    point->setPosition(position);
    return point;
}

static LinkPtr makeLink(int id, const PointPtr& start, const PointPtr& end, bool oneWay)
{
    // The link gets raw pointers, which carry no share of ownership. Callers therefore keep both
    // points in locals declared before the link, so that they are destroyed after it.
    auto link = std::make_shared<GpsLink>(start.get(), end.get());
    link->setId(id);
    link->setOneWay(oneWay);
    return link;
}

// The owner lists the links of each selected point in turn.
static QVector<GpsLink*> linksOf(const QVector<PointPtr>& points)
{
    // Duplicates are kept on purpose. A link with both ends in points is met once under each end
    // and appended twice, so points a and b joined by link 30 give {30, 30}. This relies on a
    // newly built link being listed by both of its points.
    QVector<GpsLink*> links;
    for (const PointPtr& point : points) {
        for (GpsLink* link : point->links())
            links.append(link);
    }
    return links;
}

class tst_SelectedPointLinksModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void data();
    void distance_data();
    void distance();
    void linkOfTwoSelectedPointsListedTwice();
    void headers_data();
    void headers();
    void emptyModelKeepsHeaders();
    void rowChanged_data();
    void rowChanged();
    void rowChangedToInvalidIndex();
    void foreignIndexIgnored();
};

void tst_SelectedPointLinksModel::initTestCase()
{
    // Runs once, before the first case, while the model objects are built anew inside each case.
    TestEnvironment::prepare();
}

void tst_SelectedPointLinksModel::data()
{
    const PointPtr start = makePoint(4, {0.0f, 0.0f, 0.0f});
    const PointPtr end = makePoint(9, {300.0f, 400.0f, 1200.0f});
    const LinkPtr oneWay = makeLink(21, start, end, true);
    // Runs the other way, from 9 to 4, so the start column differs between the two rows and a
    // model that always read the first link would fail.
    const LinkPtr twoWay = makeLink(22, end, start, false);

    SelectedPointLinksModel model;
    model.setLinks({oneWay.get(), twoWay.get()});
    // In QtTest mode a broken model rule is reported as a failure of the running case. The tester
    // is declared after the model, so it is destroyed first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 5);
    // Both roles must give the same values, so the distance is formatted text for the edit role
    // too, not a number.
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole)}) {
        QCOMPARE(model.data(model.index(0, SelectedPointLinksModel::KeyColumn), role),
                 QVariant(21));
        QCOMPARE(model.data(model.index(0, SelectedPointLinksModel::StartPointColumn), role),
                 QVariant(4));
        QCOMPARE(model.data(model.index(0, SelectedPointLinksModel::EndPointColumn), role),
                 QVariant(9));
        QCOMPARE(model.data(model.index(0, SelectedPointLinksModel::OneWayColumn), role),
                 QVariant(true));
        // The length is taken in three dimensions: 300² + 400² + 1200² = 1690000, whose root is
        // 1300. Without the height it would be 500.
        QCOMPARE(model.data(model.index(0, SelectedPointLinksModel::DistanceColumn), role),
                 QVariant(QStringLiteral("1300.00")));
        QCOMPARE(model.data(model.index(1, SelectedPointLinksModel::StartPointColumn), role),
                 QVariant(9));
        QCOMPARE(model.data(model.index(1, SelectedPointLinksModel::OneWayColumn), role),
                 QVariant(false));
    }
    // A role outside the two above yields an invalid variant, not the cell's value.
    QCOMPARE(model.data(model.index(0, SelectedPointLinksModel::KeyColumn), Qt::ToolTipRole),
             QVariant());

    // Read-only: only the table model's default flags.
    const QModelIndex cell = model.index(0, SelectedPointLinksModel::DistanceColumn);
    QVERIFY(!model.flags(cell).testFlag(Qt::ItemIsEditable));
    QVERIFY(!model.setData(cell, QStringLiteral("1.00")));
}

void tst_SelectedPointLinksModel::distance_data()
{
    QTest::addColumn<QVector3D>("from");
    QTest::addColumn<QVector3D>("to");
    QTest::addColumn<QString>("text");

    QTest::newRow("height counts")
        << QVector3D(0, 0, 0) << QVector3D(300, 400, 1200) << QStringLiteral("1300.00");
    // x and y are equal, so the whole length comes from the height: 1.5 - (-1) = 2.5, padded to
    // two decimals.
    QTest::newRow("height only") << QVector3D(5, 5, -1) << QVector3D(5, 5, 1.5f)
                                 << QStringLiteral("2.50");
    // The root of 2 is 1.41421..., cut to 1.41 by the rounding.
    QTest::newRow("rounded to two decimals")
        << QVector3D(0, 0, 0) << QVector3D(1, 1, 0) << QStringLiteral("1.41");
    // 634567 + 600000 = 1234567. The number is below 2^24, so a float holds it exactly and the
    // expected text has no rounding in it. A locale-aware format could put separators between the
    // thousands.
    QTest::newRow("no digit grouping")
        << QVector3D(-600000, 0, 0) << QVector3D(634567, 0, 0) << QStringLiteral("1234567.00");
    // Coinciding ends give a plain zero with both decimals, not an empty cell.
    QTest::newRow("same place") << QVector3D(7, 8, 9) << QVector3D(7, 8, 9)
                                << QStringLiteral("0.00");
}

void tst_SelectedPointLinksModel::distance()
{
    QFETCH(QVector3D, from);
    QFETCH(QVector3D, to);
    QFETCH(QString, text);

    const PointPtr start = makePoint(1, from);
    const PointPtr end = makePoint(2, to);
    const LinkPtr link = makeLink(1, start, end, false);
    SelectedPointLinksModel model;
    model.setLinks({link.get()});

    // No role is passed, so this reads the display text.
    QCOMPARE(model.data(model.index(0, SelectedPointLinksModel::DistanceColumn)).toString(), text);
}

void tst_SelectedPointLinksModel::linkOfTwoSelectedPointsListedTwice()
{
    const PointPtr a = makePoint(1, {0, 0, 0});
    const PointPtr b = makePoint(2, {10, 0, 0});
    const LinkPtr link = makeLink(30, a, b, false);

    SelectedPointLinksModel model;
    // Selecting both ends passes the same link pointer twice. The model must keep both rows and
    // must not merge them by key.
    model.setLinks(linksOf({a, b}));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(model.data(model.index(row, SelectedPointLinksModel::KeyColumn)), QVariant(30));
        QCOMPARE(model.data(model.index(row, SelectedPointLinksModel::StartPointColumn)),
                 QVariant(1));
        QCOMPARE(model.data(model.index(row, SelectedPointLinksModel::EndPointColumn)),
                 QVariant(2));
    }
}

void tst_SelectedPointLinksModel::headers_data()
{
    // The sections are plain numbers, so these rows also fix the column order: moving a column in
    // the model's enum breaks them.
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("title");

    QTest::newRow("ru key") << false << 0 << QStringLiteral("Ключ");
    QTest::newRow("ru start") << false << 1 << QStringLiteral("Начальная");
    QTest::newRow("ru end") << false << 2 << QStringLiteral("Конечная");
    // This title is the same in both languages, so its English row passes whether or not the text
    // is translated.
    QTest::newRow("ru one-way") << false << 3 << QStringLiteral("-> ?");
    QTest::newRow("ru distance") << false << 4 << QStringLiteral("Дистанция");
    QTest::newRow("en key") << true << 0 << QStringLiteral("Key");
    QTest::newRow("en start") << true << 1 << QStringLiteral("Startpoint");
    QTest::newRow("en end") << true << 2 << QStringLiteral("Endpoint");
    QTest::newRow("en one-way") << true << 3 << QStringLiteral("-> ?");
    QTest::newRow("en distance") << true << 4 << QStringLiteral("Distance");
}

void tst_SelectedPointLinksModel::headers()
{
    QFETCH(bool, english);
    QFETCH(int, section);
    QFETCH(QString, title);

    // Declared outside the if so that it lives until the end of the case. Its destructor takes it
    // out of the application, so a later Russian row again sees the untranslated source texts.
    QTranslator translator;
    if (english) {
        // A failed load ends the case here, before a missing translation could show up as a wrong
        // title.
        QVERIFY(translator.load(QStringLiteral(":/new/translations/Marlwick_en.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }

    SelectedPointLinksModel model;
    QCOMPARE(model.headerData(section, Qt::Horizontal), QVariant(title));
    // Rows have no titles: the vertical header gives an invalid variant instead of the usual row
    // number.
    QCOMPARE(model.headerData(section, Qt::Vertical), QVariant());
    QCOMPARE(model.headerData(section, Qt::Horizontal, Qt::ToolTipRole), QVariant());
}

void tst_SelectedPointLinksModel::emptyModelKeepsHeaders()
{
    // A point without links.
    SelectedPointLinksModel model;
    // The point is a temporary that is gone after this statement. That is fine here because it has
    // no links, so the model receives an empty list and no pointer.
    model.setLinks(linksOf({makePoint(1, {0, 0, 0})}));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 5);
    for (int section = 0; section < 5; ++section)
        QVERIFY(!model.headerData(section, Qt::Horizontal).toString().isEmpty());
    // Section 5 is one past the last column and must give an invalid variant.
    QCOMPARE(model.headerData(5, Qt::Horizontal), QVariant());
}

void tst_SelectedPointLinksModel::rowChanged_data()
{
    QTest::addColumn<int>("column");
    // Id of the point that the signal should carry, or -1 when the column must send no signal.
    QTest::addColumn<int>("selectedPointId");

    QTest::newRow("key") << int(SelectedPointLinksModel::KeyColumn) << -1;
    QTest::newRow("start point") << int(SelectedPointLinksModel::StartPointColumn) << 6;
    QTest::newRow("end point") << int(SelectedPointLinksModel::EndPointColumn) << 8;
    QTest::newRow("one-way") << int(SelectedPointLinksModel::OneWayColumn) << -1;
    QTest::newRow("distance") << int(SelectedPointLinksModel::DistanceColumn) << -1;
}

void tst_SelectedPointLinksModel::rowChanged()
{
    QFETCH(int, column);
    QFETCH(int, selectedPointId);

    const PointPtr a = makePoint(5, {0, 0, 0});
    const PointPtr b = makePoint(6, {10, 0, 0});
    const PointPtr c = makePoint(8, {20, 0, 0});
    const LinkPtr first = makeLink(1, a, b, false);
    // Shares point 6 with the first link, in the other role. Row 0 would give 5 and 6, row 1 gives
    // 6 and 8, so the expected ids tell which of the two rows was used.
    const LinkPtr second = makeLink(2, b, c, true);
    SelectedPointLinksModel model;
    model.setLinks({first.get(), second.get()});
    QSignalSpy spy(&model, &SelectedPointLinksModel::pointSelected);

    // The first argument is the new current cell and the second the previous one. Only the new one
    // may decide which point is sent.
    model.rowChanged(model.index(1, column), model.index(0, column));

    if (selectedPointId < 0) {
        QCOMPARE(spy.count(), 0);
    } else {
        // The count comes first, because a mismatch returns from the case before at(0) could read
        // an empty spy.
        QCOMPARE(spy.count(), 1);
        GpsPoint* point = spy.at(0).at(0).value<GpsPoint*>();
        // value() gives null when the argument does not hold this pointer type, so it is checked
        // before use.
        QVERIFY(point);
        QCOMPARE(point->id(), selectedPointId);
    }
}

void tst_SelectedPointLinksModel::rowChangedToInvalidIndex()
{
    const PointPtr a = makePoint(5, {0, 0, 0});
    const PointPtr b = makePoint(6, {10, 0, 0});
    const LinkPtr link = makeLink(1, a, b, false);
    SelectedPointLinksModel model;
    model.setLinks({link.get()});
    QSignalSpy spy(&model, &SelectedPointLinksModel::pointSelected);

    // The previous cell lies in a column that would select a point if it were current, so a signal
    // here would mean that the wrong argument was used.
    model.rowChanged(QModelIndex(), model.index(0, SelectedPointLinksModel::StartPointColumn));

    QCOMPARE(spy.count(), 0);
}

void tst_SelectedPointLinksModel::foreignIndexIgnored()
{
    const PointPtr a = makePoint(5, {0, 0, 0});
    const PointPtr b = makePoint(6, {10, 0, 0});
    const LinkPtr link = makeLink(1, a, b, false);
    // An index of another table, with a row this one does not have.
    SelectedPointLinksModel other;
    // The same link three times gives the other table a row 2, while the tested model has only row
    // 0.
    other.setLinks({link.get(), link.get(), link.get()});
    const QModelIndex foreign = other.index(2, SelectedPointLinksModel::StartPointColumn);
    SelectedPointLinksModel model;
    model.setLinks({link.get()});
    QSignalSpy spy(&model, &SelectedPointLinksModel::pointSelected);

    QCOMPARE(model.data(foreign), QVariant());
    // The start point column normally sends the signal, so only the index's origin or row can be
    // the reason for silence.
    model.rowChanged(foreign, QModelIndex());

    QCOMPARE(spy.count(), 0);
}

QTEST_MAIN(tst_SelectedPointLinksModel)
#include "tst_selectedpointlinksmodel.moc"
