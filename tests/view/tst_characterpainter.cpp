/*
 * Checks the names and marks painted over characters, both as pixels and as label text. The pixel
 * tests build characters, paint them onto a black image through one fixed view and count the
 * pixels near an expected colour, so they don't depend on exact glyph shapes. The text test skips
 * painting and compares the label string for fixed times.
 */
#include "view/characterpainter.h"

#include "botlink/charactercolor.h"
#include "support/testenvironment.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// A 200 by 200 pixel view at one world unit per pixel, from (1000, 1000).
const Viewport View(QRect(1000, 1000, 200, 200), 1.0);

// Starts out live: a test makes it silent or disconnected by setting the stale flag and the
// disconnection time afterwards. Times are in milliseconds, and the last update is at 0 unless a
// test moves it.
std::shared_ptr<CustomGameObject> character(quint32 objId, int x, int y)
{
    auto player = std::make_shared<CustomGameObject>();
    player->setObjId(objId);
    player->setName(QStringLiteral("Alda"));
    player->setPosition(QVector3D(float(x), float(y), 0));
    player->setLastUpdate(0);
    player->addTrailPoint(0, player->position());
    return player;
}

// Serves both as the canvas and as the expected picture when nothing may be painted.
QImage blank()
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

QImage render(const PlayersModel::PlayerMap& players, const CharacterPainter::Options& options)
{
    QImage image = blank();
    QPainter painter(&image);
    CharacterPainter::paint(painter, View, players, options);
    // Painting must be finished before the image is handed back.
    painter.end();
    return image;
}

// Hue and saturation are what tell the characters apart on screen.
bool sameColour(const QColor& seen, const QColor& expected)
{
    // Blending a glyph's edge into the black lowers its value, so only well covered pixels count.
    return std::abs(seen.hsvHue() - expected.hsvHue()) <= 3
           && std::abs(seen.hsvSaturation() - expected.hsvSaturation()) <= 12
           && std::abs(seen.value() - expected.value()) <= 12;
}

} // namespace

class TestCharacterPainter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }
    void labelInItsColour();
    void disconnectedCrossedOut();
    void labels_data();
    void labels();
};

void TestCharacterPainter::labelInItsColour()
{
    // World (1050, 1100) less the view's origin (1000, 1000) is pixel (50, 100).
    const PlayersModel::PlayerMap players{{7, character(7, 1050, 1100)}};
    const QImage image = render(players, {});
    // To the right of the marker, above its centre.
    const QRect label(50 + CharacterPainter::MarkerRadius, 100 - 26, 80, 26);
    int inColour = 0;
    for (int y = label.top(); y <= label.bottom(); ++y) {
        for (int x = label.left(); x <= label.right(); ++x)
            inColour += sameColour(image.pixelColor(x, y), CharacterColor::of(7)) ? 1 : 0;
    }
    QVERIFY(inColour > 15);
    // The marker itself is the GL layer's: nothing painted on it.
    QCOMPARE(image.pixelColor(50, 100), QColor(Qt::black));

    CharacterPainter::Options noNames;
    noNames.showNames = false;
    // Without names a live character has nothing to say.
    QCOMPARE(render(players, noNames), blank());
}

void TestCharacterPainter::disconnectedCrossedOut()
{
    auto player = character(7, 1100, 1100);
    player->setStale(true);
    player->setDisconnectedAt(5000);
    const QImage image = render({{7, player}}, {});
    const QColor centre = image.pixelColor(100, 100);
    // A live character leaves this pixel black, so the red here comes from the cross.
    QVERIFY(centre.red() > 150 && centre.green() < 80);
    // The label in grey.
    const QColor grey = CharacterColor::greyed(CharacterColor::of(7));
    int greyed = 0;
    // Columns begin 10 pixels right of the centre, and the rows are the 26 above it.
    for (int x = 110; x < 200; ++x) {
        for (int y = 74; y < 100; ++y)
            greyed += sameColour(image.pixelColor(x, y), grey) ? 1 : 0;
    }
    QVERIFY(greyed > 15);
}

void TestCharacterPainter::labels_data()
{
    QTest::addColumn<bool>("stale");
    QTest::addColumn<bool>("disconnected");
    QTest::addColumn<bool>("showName");
    QTest::addColumn<QString>("label");
    QTest::newRow("live") << false << false << true << QStringLiteral("Alda");
    QTest::newRow("live, names off") << false << false << false << QString();
    QTest::newRow("silent") << true << false << true << QStringLiteral("Alda (12 с)");
    QTest::newRow("silent, names off") << true << false << false << QStringLiteral("12 с");
    QTest::newRow("disconnected") << true << true << true
                                  << QStringLiteral("Alda (отключён, 12 с)");
}

void TestCharacterPainter::labels()
{
    QFETCH(bool, stale);
    QFETCH(bool, disconnected);
    QFETCH(bool, showName);
    QFETCH(QString, label);
    auto player = character(7, 0, 0);
    player->setLastUpdate(3000);
    player->setStale(stale);
    if (disconnected)
        player->setDisconnectedAt(10000);
    // From 3000 to 15999 is 12999 ms, shown as 12 whole seconds: the remainder is dropped. The
    // disconnected row expects 12 as well, so its silence counts from the last update; from the
    // disconnection at 10000 it would be 5.
    QCOMPARE(CharacterPainter::labelOf(*player, 15999, showName), label);
}

QTEST_MAIN(TestCharacterPainter)
#include "tst_characterpainter.moc"
