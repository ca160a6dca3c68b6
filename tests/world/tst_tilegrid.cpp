/*
 * Pins down the arithmetic of a grid of square tiles 32750 world units wide, in which cell (20,
 * 18) starts at world (0, 0). Qt Test runs each _data function first to fill a table, then calls
 * the function of the same name once per row, which fetches the columns by name and compares one
 * TileGrid result. The tests share no state beyond the environment prepared once before them.
 */
#include "world/tilegrid.h"

#include "support/testenvironment.h"

#include <QTest>

class tst_TileGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void wantedRange_data();
    void wantedRange();
    void cellWorldRect_data();
    void cellWorldRect();
    void tileFileName_data();
    void tileFileName();
};

void tst_TileGrid::initTestCase()
{
    TestEnvironment::prepare();
}

// The expected range is the cells under the viewport's corners plus one more cell on each side,
// with both ends inclusive.
void tst_TileGrid::wantedRange_data()
{
    QTest::addColumn<QRect>("viewport");
    QTest::addColumn<QRect>("range");

    auto cells = [](int firstColumn, int firstRow, int lastColumn, int lastRow) {
        return QRect(QPoint(firstColumn, firstRow), QPoint(lastColumn, lastRow));
    };
    auto world = [](int left, int top, int right, int bottom) {
        return QRect(QPoint(left, top), QPoint(right, bottom));
    };
    QTest::newRow("origin cell") << world(0, 0, 32749, 32749) << cells(19, 17, 21, 19);
    QTest::newRow("one unit into the next cell")
        << world(0, 0, 32750, 32750) << cells(19, 17, 22, 20);
    // A null QRect runs from (0, 0) to (-1, -1), and -1 / 32750 truncates to 0, so the origin cell
    // and its neighbours are still wanted.
    QTest::newRow("empty viewport") << QRect() << cells(19, 17, 21, 19);
    QTest::newRow("left -1 truncates to the origin column")
        << world(-1, 0, 799, 599) << cells(19, 17, 21, 19);
    QTest::newRow("left -32749 truncates to the origin column")
        << world(-32749, 0, 0, 0) << cells(19, 17, 21, 19);
    // Division truncates toward zero: -32751 / 32750 is -1, so the first column is 20 - 1 - 1 =
    // 18.
    QTest::newRow("left -32751") << world(-32751, 0, 0, 0) << cells(18, 17, 21, 19);
    QTest::newRow("top -65501") << world(0, -65501, 0, 0) << cells(19, 15, 21, 19);
    // 100000 / 32750 gives 3 and 259999 / 32750 gives 7, so columns run from 20 + 3 - 1 = 22 to 20
    // + 7 + 1 = 28.
    QTest::newRow("far right and down")
        << world(100000, 70000, 259999, 169999) << cells(22, 19, 28, 24);
}

void tst_TileGrid::wantedRange()
{
    QFETCH(QRect, viewport);
    QFETCH(QRect, range);
    QCOMPARE(TileGrid::wantedRange(viewport), range);
}

void tst_TileGrid::cellWorldRect_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QRect>("world");

    QTest::newRow("origin") << 20 << 18 << QRect(QPoint(0, 0), QPoint(32749, 32749));
    QTest::newRow("up left") << 19 << 17 << QRect(QPoint(-32750, -32750), QPoint(-1, -1));
    QTest::newRow("right") << 22 << 18 << QRect(QPoint(65500, 0), QPoint(98249, 32749));
    // The left edge is (-1 - 20) * 32750 = -687750, and the inclusive right edge lies 32749
    // further.
    QTest::newRow("negative column")
        << -1 << 0 << QRect(QPoint(-687750, -589500), QPoint(-655001, -556751));
}

void tst_TileGrid::cellWorldRect()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QRect, world);
    QCOMPARE(TileGrid::cellWorldRect(column, row), world);
}

void tst_TileGrid::tileFileName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("fileName");

    const QString maps = QStringLiteral("game/maps");
    QTest::newRow("level 0") << maps << 20 << 18 << 0 << QStringLiteral("game/maps/20_18.jpg");
    // Levels of zero and below add no suffix to the name.
    QTest::newRow("negative level")
        << maps << 20 << 18 << -3 << QStringLiteral("game/maps/20_18.jpg");
    QTest::newRow("level 1") << maps << 20 << 18 << 1 << QStringLiteral("game/maps/20_18_1.jpg");
    QTest::newRow("level 2") << maps << 20 << 18 << 2 << QStringLiteral("game/maps/20_18_2.jpg");
    QTest::newRow("negative cell")
        << maps << -1 << -12 << 0 << QStringLiteral("game/maps/-1_-12.jpg");
    QTest::newRow("negative cell at a level")
        << maps << -1 << 5 << 7 << QStringLiteral("game/maps/-1_5_7.jpg");
    QTest::newRow("folder stored with backslashes")
        << QStringLiteral("D:\\games\\maps") << 21 << 19 << 0
        << QStringLiteral("D:/games/maps/21_19.jpg");
    // A %1 in the folder must survive; chained QString::arg calls would take it for a placeholder.
    QTest::newRow("percent sign in folder") << QStringLiteral("game/%1 maps") << 20 << 18 << 3
                                            << QStringLiteral("game/%1 maps/20_18_3.jpg");
    QTest::newRow("empty folder") << QString() << 20 << 18 << 0 << QStringLiteral("/20_18.jpg");
}

void tst_TileGrid::tileFileName()
{
    QFETCH(QString, folder);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(int, level);
    QFETCH(QString, fileName);
    // The level column holds int because QFETCH needs the exact column type, so the narrowing
    // happens here.
    QCOMPARE(TileGrid::tileFileName(folder, column, row, static_cast<qint16>(level)), fileName);
}

QTEST_APPLESS_MAIN(tst_TileGrid)

#include "tst_tilegrid.moc"
