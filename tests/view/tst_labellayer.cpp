#include "view/labellayer.h"

#include "database/gpspoint.h"
#include "view/labelplacer.h"
#include "view/labelwidths.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include <memory>
#include <random>
#include <set>

namespace {

const QSize ViewSize(800, 600);

// Named route points in a grid, as the world map keeps them.
struct Points
{
    std::shared_ptr<GpsPoint> add(qint64 id, float x, float y, const QString& name, bool selected)
    {
        auto point = std::make_shared<GpsPoint>();
        point->setId(int(id));
        point->setPosition(QVector3D(x, y, 0.0f));
        point->setName(name);
        if (!name.isEmpty())
            grid.insert(id, x, y, point.get());
        if (selected) {
            selection.push_back(point.get());
            selectionIds.push_back(id);
        }
        all.push_back(point);
        return point;
    }

    PointGrid grid{256};
    std::vector<std::shared_ptr<GpsPoint>> all;
    // Added in ascending id, as the selection lists them.
    std::vector<const GpsPoint*> selection;
    std::vector<qint64> selectionIds;
};

} // namespace

class tst_LabelLayer : public QObject
{
    Q_OBJECT

private slots:
    void crowdedView_data();
    void crowdedView();
    void sparseViewLabelsEveryName();
    void matchesPlainChoice_data();
    void matchesPlainChoice();
    void keptWidthsChooseAsFresh_data();
    void keptWidthsChooseAsFresh();
    void widths_data();
    void widths();
    void placer();
};

void tst_LabelLayer::crowdedView_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selectedEvery");

    QTest::newRow("seed 1, 5000 points") << 1u << 5000 << 50;
    QTest::newRow("seed 2, 20000 points, many selected") << 2u << 20000 << 7;
    QTest::newRow("seed 3, 300 points") << 3u << 300 << 30;
}

void tst_LabelLayer::crowdedView()
{
    QFETCH(unsigned, seed);
    QFETCH(int, count);
    QFETCH(int, selectedEvery);

    // Ten world units per pixel; points also lie beyond the view's edges.
    const QRect viewport(QPoint(1000, 2000), QPoint(8999, 7999));
    const double multiplier = 10.0;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(0.0f, 10000.0f);
    std::uniform_real_distribution<float> y(1000.0f, 9000.0f);
    Points points;
    for (int id = 1; id <= count; ++id) {
        const QString name = id % 5 == 0 ? QString() : QStringLiteral("Point %1").arg(id);
        points.add(id, x(random), y(random), name, id % selectedEvery == 0);
    }

    const QFontMetrics metrics(LabelLayer::labelFont());
    LabelWidths widths(LabelLayer::labelFont());
    LabelPlacer placer;
    const std::vector<LabelLayer::Label> labels =
        LabelLayer::chooseLabels(points.grid, points.selection, points.selectionIds,
                                 Viewport(viewport, multiplier), ViewSize, &widths, &placer);

    std::set<QString> selectedNames;
    for (const GpsPoint* point : points.selection) {
        const QPoint at(qRound(point->position().x()), qRound(point->position().y()));
        if (!point->name().isEmpty() && viewport.contains(at))
            selectedNames.insert(point->name());
    }
    std::set<QString> shownSelected;
    std::set<QString> shown;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const LabelLayer::Label& label = labels[i];
        QVERIFY2(shown.insert(label.text).second, qPrintable(label.text));
        if (label.selected) {
            shownSelected.insert(label.text);
            continue;
        }
        // A label that is not selected overlaps no other label at all.
        for (std::size_t k = 0; k < labels.size(); ++k) {
            if (k != i)
                QVERIFY2(!label.box.intersects(labels[k].box),
                         qPrintable(label.text + QStringLiteral(" / ") + labels[k].text));
        }
        QCOMPARE(label.box.width(), metrics.horizontalAdvance(label.text));
    }
    // Every selected point in view has its label, and nothing outside the
    // view or without a name is labelled.
    QCOMPARE(shownSelected, selectedNames);
    for (const std::shared_ptr<GpsPoint>& point : points.all) {
        const QPoint at(qRound(point->position().x()), qRound(point->position().y()));
        if (!viewport.contains(at) || point->name().isEmpty())
            QVERIFY(!shown.count(point->name()) || point->name().isEmpty());
    }
    // A crowded view still shows many labels, far fewer than there are names.
    if (count >= 5000) {
        QVERIFY(labels.size() > 100);
        QVERIFY(labels.size() < std::size_t(count) / 4);
    }
}

void tst_LabelLayer::sparseViewLabelsEveryName()
{
    // Points far enough apart that no labels touch: every name is drawn, at
    // its place 5 pixels left of and 10 above the point, as before.
    const QRect viewport(QPoint(0, 0), QPoint(799, 599));
    Points points;
    points.add(1, 100.0f, 100.0f, QStringLiteral("Mill"), false);
    points.add(2, 100.0f, 200.0f, QStringLiteral("Ford"), true);
    points.add(3, 300.0f, 100.0f, QString(), false);
    points.add(4, 300.0f, 604.0f, QStringLiteral("Gate"), false);
    points.add(5, 500.4f, 300.5f, QStringLiteral("Well"), false);

    LabelWidths widths(LabelLayer::labelFont());
    LabelPlacer placer;
    const std::vector<LabelLayer::Label> labels =
        LabelLayer::chooseLabels(points.grid, points.selection, points.selectionIds,
                                 Viewport(viewport, 1.0), ViewSize, &widths, &placer);
    std::map<QString, LabelLayer::Label> byName;
    for (const LabelLayer::Label& label : labels)
        byName.emplace(label.text, label);
    QCOMPARE(byName.size(), std::size_t(3));
    QCOMPARE(byName.at(QStringLiteral("Mill")).baseline, QPoint(95, 90));
    QVERIFY(!byName.at(QStringLiteral("Mill")).selected);
    QCOMPARE(byName.at(QStringLiteral("Ford")).baseline, QPoint(95, 190));
    QVERIFY(byName.at(QStringLiteral("Ford")).selected);
    QCOMPARE(byName.at(QStringLiteral("Well")).baseline, QPoint(495, 291));
}

void tst_LabelLayer::matchesPlainChoice_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<int>("gridCell");
    QTest::addColumn<int>("selectedEvery");

    // Crowded views where whole cells are passed over, views at fractions
    // of a pixel apart, the whole world in view (the grid then walks its
    // occupied cells) and a sparse view; with every point selected, more
    // points are selected than named, and the selected ones are found among
    // the named points in view.
    QTest::newRow("crowded") << 10.0 << QPoint(1000, 2000) << 256 << 211;
    QTest::newRow("crowded, moved by one unit") << 10.0 << QPoint(1001, 2000) << 256 << 211;
    QTest::newRow("crowded, moved by 2.7 pixels") << 10.0 << QPoint(1027, 1973) << 256 << 211;
    QTest::newRow("crowded, large cells") << 10.0 << QPoint(1000, 2000) << 4096 << 211;
    QTest::newRow("whole world, small cells") << 40.0 << QPoint(-500, -500) << 128 << 211;
    QTest::newRow("whole world, moved") << 40.0 << QPoint(-497, -512) << 128 << 211;
    QTest::newRow("sparse") << 1.5 << QPoint(12000, 9000) << 256 << 211;
    QTest::newRow("crowded, every point selected") << 10.0 << QPoint(1000, 2000) << 256 << 1;
    QTest::newRow("whole world, every point selected") << 40.0 << QPoint(-497, -512) << 128 << 1;
}

void tst_LabelLayer::matchesPlainChoice()
{
    QFETCH(double, multiplier);
    QFETCH(QPoint, topLeft);
    QFETCH(int, gridCell);
    QFETCH(int, selectedEvery);

    // The choice equals the plain one: selected points first, then every
    // named point in the grid's order whose box (at least the narrowest
    // width) overlaps no label taken before.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(0.0f, 30000.0f);
    std::uniform_int_distribution<int> length(0, 12);
    Points points;
    points.grid.reset(gridCell);
    for (int id = 1; id <= 20000; ++id) {
        // Names from one narrow letter to long ones, some without a name.
        const QString name = id % 9 == 0 ? QString()
                                         : QString(length(random), QLatin1Char('m'))
                                               + QStringLiteral("i%1").arg(id % 13);
        points.add(id, coordinate(random), coordinate(random), name, id % selectedEvery == 0);
    }
    const Viewport view(QRect(topLeft, QSize(int(800 * multiplier), int(600 * multiplier))),
                        multiplier);
    LabelWidths widths(LabelLayer::labelFont());
    LabelPlacer placer;
    const std::vector<LabelLayer::Label> labels = LabelLayer::chooseLabels(
        points.grid, points.selection, points.selectionIds, view, ViewSize, &widths, &placer);

    const QFontMetrics metrics(LabelLayer::labelFont());
    const auto boxAt = [&](const QPoint& baseline, int width) {
        return QRect(baseline.x(), baseline.y() - metrics.ascent(), width, metrics.height());
    };
    const QRect viewport = view.rect();
    std::vector<LabelLayer::Label> expected;
    LabelPlacer plain(ViewSize);
    std::set<const GpsPoint*> selected(points.selection.begin(), points.selection.end());
    for (const GpsPoint* point : points.selection) {
        const QPoint at(PointGrid::roundHalfUp(point->position().x()),
                        PointGrid::roundHalfUp(point->position().y()));
        if (!viewport.contains(at) || point->name().isEmpty())
            continue;
        const QPoint baseline = LabelLayer::anchor(at, view);
        const QRect box = boxAt(baseline, metrics.horizontalAdvance(point->name()));
        plain.force(box);
        expected.push_back(LabelLayer::Label{baseline, box, point->name(), true});
    }
    points.grid.forEachInRect(viewport, [&](const PointGrid::Entry& entry) {
        const GpsPoint* point = entry.value;
        if (point->name().isEmpty() || selected.count(point))
            return;
        const QPoint at(PointGrid::roundHalfUp(entry.x), PointGrid::roundHalfUp(entry.y));
        const QPoint baseline = LabelLayer::anchor(at, view);
        const int width = metrics.horizontalAdvance(point->name());
        if (!plain.isFree(boxAt(baseline, std::max(width, int(LabelWidths::MinWidth)))))
            return;
        const QRect box = boxAt(baseline, width);
        plain.force(box);
        expected.push_back(LabelLayer::Label{baseline, box, point->name(), false});
    });

    QVERIFY(expected.size() > 10);
    QCOMPARE(labels.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        QCOMPARE(labels[k].text, expected[k].text);
        QCOMPARE(labels[k].box, expected[k].box);
        QCOMPARE(labels[k].baseline, expected[k].baseline);
        QCOMPARE(labels[k].selected, expected[k].selected);
    }
}

void tst_LabelLayer::keptWidthsChooseAsFresh_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("toAndFro");

    // Pans by whole pixels, by fractions of a pixel and diagonally, at a
    // crowded and at a sparse zoom, to and fro as the benchmark pans or on
    // into new names.
    QTest::newRow("crowded, one unit") << 10.0 << QPoint(1, 0) << 4 << true;
    QTest::newRow("crowded, whole pixels") << 10.0 << QPoint(30, -20) << 4 << true;
    QTest::newRow("crowded, fractions of a pixel, diagonal")
        << 10.0 << QPoint(-207, 133) << 6 << true;
    QTest::newRow("sparse, 26.7 pixels") << 7.5 << QPoint(200, 0) << 6 << true;
    QTest::newRow("sparse, on into new names") << 7.5 << QPoint(2500, 1900) << 5 << false;
}

void tst_LabelLayer::keptWidthsChooseAsFresh()
{
    QFETCH(double, multiplier);
    QFETCH(QPoint, step);
    QFETCH(int, steps);
    QFETCH(bool, toAndFro);

    // Widths kept from the choices of earlier views choose exactly the
    // labels that a choice with nothing kept does, in the same order.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(0.0f, 30000.0f);
    Points points;
    for (int id = 1; id <= 8000; ++id)
        points.add(id, coordinate(random), coordinate(random), QStringLiteral("P%1").arg(id * 7),
                   id % 97 == 0);
    LabelWidths kept(LabelLayer::labelFont());
    LabelPlacer keptPlacer;
    QRect viewport(QPoint(2000, 2000), QSize(int(800 * multiplier), int(600 * multiplier)));
    for (int i = 0; i < steps; ++i) {
        viewport.translate(toAndFro && i % 2 != 0 ? -step : step);
        const Viewport view(viewport, multiplier);
        const std::vector<LabelLayer::Label> again = LabelLayer::chooseLabels(
            points.grid, points.selection, points.selectionIds, view, ViewSize, &kept, &keptPlacer);
        LabelWidths fresh(LabelLayer::labelFont());
        LabelPlacer freshPlacer;
        const std::vector<LabelLayer::Label> expected =
            LabelLayer::chooseLabels(points.grid, points.selection, points.selectionIds, view,
                                     ViewSize, &fresh, &freshPlacer);
        QVERIFY(!expected.empty());
        QCOMPARE(again.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            QCOMPARE(again[k].text, expected[k].text);
            QCOMPARE(again[k].box, expected[k].box);
            QCOMPARE(again[k].baseline, expected[k].baseline);
            QCOMPARE(again[k].selected, expected[k].selected);
        }
    }
    QVERIFY(kept.keptCount() > 0);
}

void tst_LabelLayer::widths_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("latin") << QStringLiteral("Mill");
    QTest::newRow("digits and a blank") << QStringLiteral("Point 12345");
    QTest::newRow("cyrillic") << QStringLiteral("Мельница у брода");
    QTest::newRow("combining accent") << QStringLiteral("Cafe\u0301");
    QTest::newRow("outside the advance table") << QStringLiteral("\u65e5\u672c Ford");
    QTest::newRow("one narrow letter") << QStringLiteral("i");
}

void tst_LabelLayer::widths()
{
    QFETCH(QString, text);

    const QFontMetrics metrics(LabelLayer::labelFont());
    LabelWidths widths(LabelLayer::labelFont());
    const int measured = metrics.horizontalAdvance(text);
    // Kept or not, a width is the font's measure of the text; the bound
    // stays below it, or at the narrowest box.
    QCOMPARE(widths.exact(text), measured);
    QCOMPARE(widths.exact(QString(text)), measured);
    QCOMPARE(widths.keptCount(), 1);
    const int bound = widths.atLeast(text);
    QVERIFY(bound >= LabelWidths::MinWidth);
    QVERIFY2(bound <= std::max(measured, int(LabelWidths::MinWidth)),
             qPrintable(QStringLiteral("%1 > %2").arg(bound).arg(measured)));
}

void tst_LabelLayer::placer()
{
    LabelPlacer placer(QSize(100, 100), 16);
    QVERIFY(placer.tryPlace(QRect(10, 10, 30, 10)));
    QVERIFY(!placer.tryPlace(QRect(39, 19, 30, 10)));
    QVERIFY(placer.tryPlace(QRect(40, 10, 30, 10)));
    // Forced boxes are taken whatever they overlap, and block later ones.
    placer.force(QRect(0, 0, 100, 12));
    QVERIFY(!placer.isFree(QRect(80, 5, 5, 5)));
    // Boxes partly off the area are still checked where they are on it;
    // boxes wholly off it would not be seen and are never taken.
    QVERIFY(!placer.tryPlace(QRect(-20, 15, 40, 5)));
    QVERIFY(placer.tryPlace(QRect(-20, 50, 40, 5)));
    QVERIFY(!placer.tryPlace(QRect(-50, 50, 40, 5)));
    QVERIFY(!placer.tryPlace(QRect(10, 100, 40, 5)));
    QCOMPARE(placer.boxes().size(), std::size_t(4));
    placer.reset(QSize(100, 100));
    QVERIFY(placer.isFree(QRect(10, 10, 30, 10)));

    // A block of probe corners is ruled out exactly when no probe box with
    // its corner there is free, across the words of the bits too.
    LabelPlacer probed(QSize(150, 40), 16);
    probed.setProbe(QSize(8, 5));
    QVERIFY(probed.tryPlace(QRect(10, 10, 60, 10)));
    QVERIFY(probed.tryPlace(QRect(70, 10, 60, 10)));
    probed.force(QRect(-30, 0, 20, 10));
    const QList<QRect> blocks{QRect(3, 6, 127, 14),  QRect(2, 6, 10, 14),   QRect(3, 5, 10, 5),
                              QRect(120, 10, 11, 2), QRect(60, 6, 70, 15),  QRect(-100, 0, 40, 9),
                              QRect(-9, 0, 3, 3),    QRect(-7, 0, 2, 5),    QRect(140, 30, 40, 40),
                              QRect(-40, -20, 5, 5), QRect(100, 18, 30, 3), QRect(0, 36, 5, 3)};
    for (const QRect& block : blocks) {
        bool anyFree = false;
        for (int y = block.top(); y <= block.bottom(); ++y) {
            for (int x = block.left(); x <= block.right(); ++x)
                anyFree = anyFree || probed.isFree(QRect(x, y, 8, 5));
        }
        QVERIFY2(probed.rulesOut(block) == !anyFree, qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(block.x())
                                                                    .arg(block.y())
                                                                    .arg(block.width())
                                                                    .arg(block.height())));
    }
    probed.reset(QSize(150, 40));
    QVERIFY(!probed.rulesOut(QRect(-100, 0, 40, 9)));
}

QTEST_MAIN(tst_LabelLayer)
#include "tst_labellayer.moc"
