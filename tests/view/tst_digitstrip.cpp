#include "view/digitstrip.h"

#include "support/testenvironment.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <vector>

namespace {

const QString Prefix = QStringLiteral("    REC ");

QFont markFont()
{
    QFont font;
    font.setWeight(QFont::Bold);
    font.setPixelSize(26);
    return font;
}

QImage blank(qreal ratio)
{
    QImage image(int(500 * ratio), int(60 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    return image;
}

// The box of the pixels with some red in them, how much red there is, and
// how much in each column.
struct Ink
{
    QRect box;
    double amount = 0;
    std::vector<double> columns;
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    ink.columns.assign(std::size_t(image.width()), 0.0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int red = qRed(image.pixel(x, y));
            if (red > 40) {
                ink.box |= QRect(x, y, 1, 1);
            }
            ink.amount += red;
            ink.columns[std::size_t(x)] += red;
        }
    }
    return ink;
}

// How far the ink of two drawings lies apart along the text, as a share of
// all of it: columns are summed over a window of a few pixels each side,
// which glyphs shifted by their rounding stay within.
double columnsApart(const Ink& a, const Ink& b, int window)
{
    double apart = 0;
    const int width = int(a.columns.size());
    for (int x = 0; x < width; ++x) {
        double sumA = 0;
        double sumB = 0;
        for (int i = std::max(0, x - window); i <= std::min(width - 1, x + window); ++i) {
            sumA += a.columns[std::size_t(i)];
            sumB += b.columns[std::size_t(i)];
        }
        apart += std::abs(sumA - sumB);
    }
    return apart / ((2 * window + 1) * a.amount);
}

} // namespace

class TestDigitStrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }
    void drawnAsTheText_data();
    void drawnAsTheText();
    void countsRasteriseNothing();
};

void TestDigitStrip::drawnAsTheText_data()
{
    QTest::addColumn<quint64>("count");
    QTest::addColumn<qreal>("ratio");

    QTest::newRow("0") << quint64(0) << 1.0;
    QTest::newRow("7") << quint64(7) << 1.0;
    QTest::newRow("1234567890") << quint64(1234567890) << 1.0;
    QTest::newRow("1234567890 at twice the pixels") << quint64(1234567890) << 2.0;
    QTest::newRow("1234567890 at 1.25") << quint64(1234567890) << 1.25;
    QTest::newRow("the largest count") << std::numeric_limits<quint64>::max() << 1.0;
}

void TestDigitStrip::drawnAsTheText()
{
    QFETCH(quint64, count);
    QFETCH(qreal, ratio);

    // The pieces land where the painter puts the whole text: the same
    // letters in the same place, to a pixel or so of each glyph's own
    // rounding.
    const QPointF baseline(35, 39);
    QImage text = blank(ratio);
    {
        QPainter painter(&text);
        painter.setFont(markFont());
        painter.setPen(Qt::red);
        painter.drawText(baseline, Prefix + QString::number(count));
    }
    QImage strip = blank(ratio);
    DigitStrip digits(markFont(), Qt::red, Prefix);
    {
        QPainter painter(&strip);
        digits.draw(painter, baseline, count, ratio);
    }
    const Ink expected = inkOf(text);
    const Ink drawn = inkOf(strip);
    QVERIFY(!expected.box.isEmpty());
    const int slack = int(std::ceil(2 * ratio));
    QVERIFY2(std::abs(drawn.box.left() - expected.box.left()) <= slack
                 && std::abs(drawn.box.right() - expected.box.right()) <= slack
                 && std::abs(drawn.box.top() - expected.box.top()) <= slack
                 && std::abs(drawn.box.bottom() - expected.box.bottom()) <= slack,
             qPrintable(QStringLiteral("drawn in %1,%2 %3x%4, the text in %5,%6 %7x%8")
                            .arg(drawn.box.x())
                            .arg(drawn.box.y())
                            .arg(drawn.box.width())
                            .arg(drawn.box.height())
                            .arg(expected.box.x())
                            .arg(expected.box.y())
                            .arg(expected.box.width())
                            .arg(expected.box.height())));
    QVERIFY2(
        std::abs(drawn.amount - expected.amount) <= 0.1 * expected.amount,
        qPrintable(QStringLiteral("ink %1 against %2").arg(drawn.amount).arg(expected.amount)));
    const double apart = columnsApart(expected, drawn, slack);
    QVERIFY2(apart < 0.15, qPrintable(QStringLiteral("%1 of the ink apart").arg(apart)));
}

void TestDigitStrip::countsRasteriseNothing()
{
    // One image serves every count; another pixel ratio renders it anew.
    DigitStrip digits(markFont(), Qt::red, Prefix);
    QImage target = blank(1.0);
    QPainter painter(&target);
    digits.draw(painter, QPointF(35, 39), 0, 1.0);
    const qint64 key = digits.image().cacheKey();
    for (quint64 count = 1; count < 2000; count += 37)
        digits.draw(painter, QPointF(35, 39), count, 1.0);
    QCOMPARE(digits.image().cacheKey(), key);
    digits.draw(painter, QPointF(35, 39), 1, 2.0);
    QVERIFY(digits.image().cacheKey() != key);
}

QTEST_MAIN(TestDigitStrip)
#include "tst_digitstrip.moc"
