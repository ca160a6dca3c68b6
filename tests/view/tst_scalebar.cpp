/*
 * Checks ScaleBar::lengthFor against a table of multipliers, in world units per pixel, with the
 * world length and pixel width expected for each. The data function fills the rows, and the test
 * slot runs once per row, always with MaxBarPixels as the limit.
 */
#include "support/testenvironment.h"
#include "view/scalebar.h"

#include <QtTest>

// The scale bar's round length for a table of multipliers: always 1, 2 or 5
// times a power of ten, the longest that fits in the bar.
class tst_ScaleBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }
    void lengthFor_data();
    void lengthFor();
};

void tst_ScaleBar::lengthFor_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<int>("pixels");

    // 120 pixels at most.
    QTest::newRow("1 unit per pixel") << 1.0 << qint64(100) << 100;
    // The round length fills the bar exactly: 120 pixels times 10/12 is 100 units, so a result
    // rounded slightly below 100 would drop to 50.
    QTest::newRow("exactly a power of ten") << 10.0 / 12.0 << qint64(100) << 120;
    QTest::newRow("innermost zoom") << 0.6 / 1.3 << qint64(50) << 108;
    QTest::newRow("2 in front") << 2.0 << qint64(200) << 100;
    QTest::newRow("5 in front") << 5.0 << qint64(500) << 100;
    QTest::newRow("just under 5") << 4.99 << qint64(500) << 100;
    QTest::newRow("1,000") << 9.0 << qint64(1000) << 111;
    QTest::newRow("5,000") << 50.0 << qint64(5000) << 100;
    // 390 units per pixel gives 46,800 units in 120 pixels; 50,000 is too long, so 20,000 remains,
    // about 51 pixels.
    QTest::newRow("outermost zoom") << 300.0 * 1.3 << qint64(20000) << 51;
    QTest::newRow("fractional units at deep zoom") << 0.02 << qint64(2) << 100;
}

void tst_ScaleBar::lengthFor()
{
    QFETCH(double, multiplier);
    QFETCH(qint64, units);
    QFETCH(int, pixels);
    const ScaleBar::Length length = ScaleBar::lengthFor(multiplier, ScaleBar::MaxBarPixels);
    QCOMPARE(length.worldUnits, units);
    QCOMPARE(length.pixels, pixels);
    QVERIFY(length.pixels <= ScaleBar::MaxBarPixels);
}

QTEST_GUILESS_MAIN(tst_ScaleBar)
#include "tst_scalebar.moc"
