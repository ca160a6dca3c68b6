/*
 * Checks how a viewport, a world rectangle with a multiplier of world units per pixel, is built,
 * centred, dragged, zoomed and projected. The tables concentrate on the ends of the int range,
 * where plain int arithmetic would overflow, and on values halfway between two integers. Each test
 * builds its own Viewport from a table row and compares what comes back, so the order of the tests
 * does not matter. The last test ties two paths together: the matrix used for drawing must agree
 * with the conversion used for the mouse.
 */
#include "world/viewport.h"

#include <QTest>

#include <limits>

namespace {

// Max and -Max are the outermost left and top edges used here. Since Min is -Max - 1, the range of
// the edges is symmetric and one short of what int can hold.
constexpr int Max = std::numeric_limits<int>::max();
constexpr int Min = std::numeric_limits<int>::min();

// Both corners are inclusive, as QRect stores them, so corners(0, 0, 799, 599) is 800 by 600.
QRect corners(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// The viewport's conversions on their own, without a window: every corner
// and every conversion stays inside the int range, whatever comes in.
class tst_Viewport : public QObject
{
    Q_OBJECT

private slots:
    void constructionHoldsCornersInRange_data();
    void constructionHoldsCornersInRange();
    void centredOn_data();
    void centredOn();
    void screenAndWorld_data();
    void screenAndWorld();
    void dragAndZoomAtTheLimits_data();
    void dragAndZoomAtTheLimits();
    void multiplierLimits_data();
    void multiplierLimits();
    void rectValidity_data();
    void rectValidity();
    void projectionMatchesTheMouse_data();
    void projectionMatchesTheMouse();
};

void tst_Viewport::constructionHoldsCornersInRange_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("ordinary") << corners(10, 20, 809, 619) << corners(10, 20, 809, 619);
    QTest::newRow("empty") << QRect() << QRect();
    QTest::newRow("at the right end")
        << corners(Max - 799, 0, Max, 599) << corners(Max - 799, 0, Max, 599);
    QTest::newRow("at the left end") << corners(-Max, -Max, -Max + 799, -Max + 599)
                                     << corners(-Max, -Max, -Max + 799, -Max + 599);
    // QRect itself cannot go further: Min as a left edge is moved in by one.
    QTest::newRow("int minimum") << corners(Min, Min, Min + 799, Min + 599)
                                 << corners(-Max, -Max, -Max + 799, -Max + 599);
}

void tst_Viewport::constructionHoldsCornersInRange()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, expected);
    QCOMPARE(Viewport(rect, 1.0).rect(), expected);
}

void tst_Viewport::centredOn_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<QRect>("expected");

    // Half of 799 truncates to 399 and half of 599 to 299, so the top left corner lands at 1000 -
    // 399 = 601 and 1000 - 299 = 701.
    QTest::newRow("halves truncated")
        << corners(0, 0, 799, 599) << QPoint(1000, 1000) << corners(601, 701, 1400, 1300);
    // Centring exactly would put the right edge 400 past Max. The rectangle is shifted back whole
    // instead of being cut, so it keeps its 800 by 600 size.
    QTest::newRow("character at int maximum")
        << corners(0, 0, 799, 599) << QPoint(Max, Max) << corners(Max - 799, Max - 599, Max, Max);
    QTest::newRow("point at int minimum") << corners(0, 0, 799, 599) << QPoint(Min, Min)
                                          << corners(-Max, -Max, -Max + 799, -Max + 599);
    // An empty rectangle has its right edge one before its left, so with left at Max the right is
    // Max - 1. With top at -Max the bottom is -Max - 1, which is exactly Min and still fits.
    QTest::newRow("empty viewport at the end")
        << QRect() << QPoint(Max, Min) << corners(Max, -Max, Max - 1, -Max - 1);
}

void tst_Viewport::centredOn()
{
    QFETCH(QRect, rect);
    QFETCH(QPoint, centre);
    QFETCH(QRect, expected);
    QCOMPARE(Viewport(rect, 1.0).centeredOn(centre.x(), centre.y()).rect(), expected);
}

void tst_Viewport::screenAndWorld_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPoint>("world");
    QTest::addColumn<QPoint>("backOnScreen");

    // 100 + 3 * 2.5 = 107.5 becomes 108 and 50 + 2.5 = 52.5 becomes 53. On the way back, 8 / 2.5 =
    // 3.2 and 3 / 2.5 = 1.2 round to the pixel started from.
    QTest::newRow("halves upward")
        << corners(100, 50, 899, 649) << 2.5 << QPoint(3, 1) << QPoint(108, 53) << QPoint(3, 1);
    QTest::newRow("at the right and bottom end")
        << corners(Max - 799, Max - 599, Max, Max) << 1.0 << QPoint(799, 599) << QPoint(Max, Max)
        << QPoint(799, 599);
    // The way back starts from the held point, not the original pixel: 799 / 390 is about 2.05 and
    // 599 / 390 about 1.54, and both round to 2.
    QTest::newRow("beyond the end is held at it")
        << corners(Max - 799, Max - 599, Max, Max) << 390.0 << QPoint(1920, 1080)
        << QPoint(Max, Max) << QPoint(2, 2);
    QTest::newRow("at the left and top end") << corners(-Max, -Max, -Max + 799, -Max + 599) << 0.5
                                             << QPoint(0, 0) << QPoint(-Max, -Max) << QPoint(0, 0);
    // A converted point may reach Min, although a left or top edge stops at -Max. That one unit of
    // difference gives -1 on the way back.
    QTest::newRow("far off screen on the other side")
        << corners(-Max, -Max, -Max + 799, -Max + 599) << 1.0 << QPoint(-5000, -5000)
        << QPoint(Min, Min) << QPoint(-1, -1);
}

void tst_Viewport::screenAndWorld()
{
    QFETCH(QRect, rect);
    QFETCH(double, multiplier);
    QFETCH(QPoint, pixel);
    QFETCH(QPoint, world);
    QFETCH(QPoint, backOnScreen);

    const Viewport view(rect, multiplier);
    QCOMPARE(view.screenToWorld(pixel), world);
    QCOMPARE(view.worldToScreen(QPointF(world)), backOnScreen);
}

void tst_Viewport::dragAndZoomAtTheLimits_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QPoint>("topLeft");

    // The view moves against the drag: -1000 pixels * 390 * 3 asks for 1170000 units to the right,
    // but only 101 are left before the right edge meets Max.
    QTest::newRow("dragged toward the right end") << corners(Max - 900, 0, Max - 101, 599) << 390.0
                                                  << QPoint(-1000, 0) << QPoint(Max - 799, 0);
    QTest::newRow("dragged toward the left end")
        << corners(-Max + 10, -Max + 10, -Max + 809, -Max + 609) << 390.0 << QPoint(1000, 1000)
        << QPoint(-Max, -Max);
    // The product, 2000000000 * 390 * 3, is far beyond int, so it has to be held in range before
    // it is turned back into a corner.
    QTest::newRow("three times as far with ctrl is held too")
        << corners(0, 0, 799, 599) << 390.0 << QPoint(-2000000000, 2000000000)
        << QPoint(Max - 799, -Max);
}

void tst_Viewport::dragAndZoomAtTheLimits()
{
    QFETCH(QRect, rect);
    QFETCH(double, multiplier);
    QFETCH(QPoint, drag);
    QFETCH(QPoint, topLeft);

    const Viewport view(rect, multiplier);
    const Viewport dragged = view.draggedBy(drag, 3);
    QCOMPARE(dragged.rect().topLeft(), topLeft);
    // Being stopped at an end must only move the rectangle, never shrink it.
    QCOMPARE(dragged.rect().size(), view.rect().size());

    // Zooming out as far as it goes at the far corner keeps the viewport
    // inside the range, whatever size it grows to.
    const Viewport zoomed =
        dragged.zoomedAt(QPoint(1919, 1079), Viewport::MaxMultiplier, QSize(1920, 1080));
    QVERIFY(Viewport::isValidRect(zoomed.rect()));
    // The new width follows from the window's 1920 pixels and the multiplier alone, not from the
    // width before zooming.
    QCOMPARE(zoomed.width(), qint64(Viewport::MaxMultiplier * 1920));
}

void tst_Viewport::multiplierLimits_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("clamped");

    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("one") << 1.0 << true << 1.0;
    QTest::newRow("smallest") << Viewport::MinMultiplier << true << Viewport::MinMultiplier;
    QTest::newRow("largest") << Viewport::MaxMultiplier << true << Viewport::MaxMultiplier;
    // NaN compares false with everything, so comparing against the two limits cannot place it; it
    // falls back to 1.0.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false << 1.0;
    QTest::newRow("inf") << inf << false << Viewport::MaxMultiplier;
    QTest::newRow("-inf") << -inf << false << Viewport::MinMultiplier;
    QTest::newRow("1e300") << 1e300 << false << Viewport::MaxMultiplier;
    QTest::newRow("1e-300") << 1e-300 << false << Viewport::MinMultiplier;
    // Zero and negative values go to the smallest multiplier, which keeps the multiplier positive
    // for the division in worldToScreen.
    QTest::newRow("-1") << -1.0 << false << Viewport::MinMultiplier;
    QTest::newRow("0") << 0.0 << false << Viewport::MinMultiplier;
}

void tst_Viewport::multiplierLimits()
{
    QFETCH(double, multiplier);
    QFETCH(bool, valid);
    QFETCH(double, clamped);
    QCOMPARE(Viewport::isValidMultiplier(multiplier), valid);
    QCOMPARE(Viewport::clampMultiplier(multiplier), clamped);
    // The constructor must clamp as well, so a Viewport never carries a multiplier outside the
    // limits.
    QCOMPARE(Viewport(QRect(), multiplier).multiplier(), clamped);
}

void tst_Viewport::rectValidity_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("valid");

    // Empty means a width of exactly zero, right being left - 1. The row from 10 to 5 has a width
    // of -4 and is refused.
    QTest::newRow("empty") << QRect() << true;
    QTest::newRow("ordinary") << corners(-5, -5, 794, 594) << true;
    QTest::newRow("touching the right end") << corners(Max - 799, 0, Max, 599) << true;
    QTest::newRow("left edge at int minimum") << corners(Min, 0, Min + 799, 599) << false;
    QTest::newRow("right before left") << corners(10, 0, 5, 599) << false;
    // In wrapping 32-bit arithmetic this width would come out as a plausible 22, so checking the
    // computed width alone would not reveal it.
    QTest::newRow("wrapped past the end") << corners(Max - 10, 0, Min + 10, 599) << false;
    // Both edges are allowed on their own, but the width, 2 * Max + 1, does not fit in an int.
    QTest::newRow("too wide") << corners(-Max, 0, Max, 599) << false;
}

void tst_Viewport::rectValidity()
{
    QFETCH(QRect, rect);
    QFETCH(bool, valid);
    QCOMPARE(Viewport::isValidRect(rect), valid);
}

void tst_Viewport::projectionMatchesTheMouse_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<double>("multiplier");
    // The drawing area grown on each side by so many pixels.
    QTest::addColumn<QSizeF>("margin");

    // Only the top left corner of these rectangles is used; the test derives the size from its own
    // pixel area.
    QTest::newRow("0.6") << corners(0, 0, 0, 0) << 0.6 << QSizeF();
    QTest::newRow("0.47") << corners(-12345, 6789, 0, 0) << 0.47 << QSizeF();
    QTest::newRow("2.5") << corners(1000, 2000, 0, 0) << 2.5 << QSizeF();
    QTest::newRow("300") << corners(-3000000, 500000, 0, 0) << 300.0 << QSizeF();
    QTest::newRow("0.47, grown by 16") << corners(-12345, 6789, 0, 0) << 0.47 << QSizeF(16, 16);
    QTest::newRow("300, grown by parts of a pixel")
        << corners(-3000000, 500000, 0, 0) << 300.0 << QSizeF(12.8, 12.75);
}

void tst_Viewport::projectionMatchesTheMouse()
{
    QFETCH(QRect, rect);
    QFETCH(double, multiplier);
    QFETCH(QSizeF, margin);

    // The world position under the centre of a pixel is drawn exactly at
    // that centre, up to the last column and row, in a drawing area grown
    // or not; the whole world unit the mouse takes for it lies within half
    // a unit of it.
    const QSize pixels(401, 301);
    // The one-unit rectangle just fixes the top left corner, and sizedFor then gives the view the
    // extent that 401 by 301 pixels cover at this multiplier.
    const Viewport view = Viewport(QRect(rect.topLeft(), QSize(1, 1)), multiplier).sizedFor(pixels);
    const QMatrix4x4 projection = view.projection(pixels, margin);
    // Turns a world point into window pixels through the matrix. Clip coordinates from -1 to 1
    // span the grown area, so its full size is scaled in and the margin then subtracted, which
    // puts 0 back at the window's edge. Clip y points up while pixel y points down, hence 1 - y.
    const auto drawnAt = [&](double x, double y) {
        const QVector4D clip = projection * QVector4D(float(x), float(y), 0.0f, 1.0f);
        return QPointF(
            (clip.x() + 1.0) / 2.0 * (pixels.width() + 2 * margin.width()) - margin.width(),
            (1.0 - clip.y()) / 2.0 * (pixels.height() + 2 * margin.height()) - margin.height());
    };
    // Half a world unit is 0.5 / multiplier pixels: about 1.06 at 0.47, but only 0.2 at 2.5, where
    // the floor of half a pixel applies. The small addition absorbs float rounding in the matrix.
    const double unit = std::max(0.5, 0.5 / multiplier) + 1e-3;
    for (const QPoint& pixel : {QPoint(0, 0), QPoint(400, 0), QPoint(0, 300), QPoint(400, 300),
                                QPoint(200, 150), QPoint(399, 299)}) {
        const QPointF centre(pixel.x() + 0.5, pixel.y() + 0.5);
        // Pixel 0 stands for the left edge itself, with no half added, yet is drawn at 0.5. At 300
        // units per pixel from -3000000, pixel 400 is world -2880000 and must appear at 400.5.
        const QPointF exact =
            drawnAt(view.left() + pixel.x() * multiplier, view.top() + pixel.y() * multiplier);
        QVERIFY2(std::abs(exact.x() - centre.x()) < 1e-2 && std::abs(exact.y() - centre.y()) < 1e-2,
                 qPrintable(QStringLiteral("%1,%2 for pixel %3,%4")
                                .arg(exact.x())
                                .arg(exact.y())
                                .arg(pixel.x())
                                .arg(pixel.y())));
        // screenToWorld rounds to whole units, so this point may miss the centre and gets the
        // wider tolerance.
        const QPoint world = view.screenToWorld(pixel);
        const QPointF rounded = drawnAt(world.x(), world.y());
        QVERIFY(std::abs(rounded.x() - centre.x()) <= unit);
        QVERIFY(std::abs(rounded.y() - centre.y()) <= unit);
    }
}

// Runs the tests without creating an application object. The moc output is included below because
// the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_APPLESS_MAIN(tst_Viewport)
#include "tst_viewport.moc"
