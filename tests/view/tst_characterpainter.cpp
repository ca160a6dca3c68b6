#include "view/characterpainter.h"

#include "botlink/charactercolor.h"
#include "support/testenvironment.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// A 200 by 200 pixel view at one world unit per pixel, from (1000, 1000).
const Viewport View(QRect(1000, 1000, 200, 200), 1.0);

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

QImage render(const PlayersModel::PlayerMap& players, const CharacterPainter::Options& options)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    CharacterPainter::paint(painter, View, players, options);
    painter.end();
    return image;
}

// Hue and saturation are what tell the characters apart on screen.
bool sameColour(const QColor& seen, const QColor& expected)
{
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
    void markerInItsOwnColour();
    void chosenStandsOut();
    void silentAndDisconnectedGreyed();
    void trailInTheCharactersColour();
    void labels_data();
    void labels();
};

void TestCharacterPainter::markerInItsOwnColour()
{
    const PlayersModel::PlayerMap players{{7, character(7, 1050, 1100)},
                                          {8, character(8, 1150, 1100)}};
    const QImage image = render(players, {});
    // The ring, between the dark centre and the edge.
    QVERIFY(sameColour(image.pixelColor(50 + 6, 100), CharacterColor::of(7)));
    QVERIFY(sameColour(image.pixelColor(150 - 6, 100), CharacterColor::of(8)));
    QVERIFY(!sameColour(image.pixelColor(50 + 6, 100), image.pixelColor(150 - 6, 100)));
    // Nothing beyond the marker's edge but its label to the right.
    QCOMPARE(image.pixelColor(50 - CharacterPainter::MarkerRadius - 2, 100), QColor(Qt::black));
}

void TestCharacterPainter::chosenStandsOut()
{
    const PlayersModel::PlayerMap players{{7, character(7, 1100, 1100)}};
    CharacterPainter::Options options;
    const QImage plain = render(players, options);
    options.chosen = 7u;
    const QImage chosen = render(players, options);
    const int ring = CharacterPainter::ChosenMarkerRadius + 1;
    QCOMPARE(plain.pixelColor(100 - ring, 100), QColor(Qt::black));
    QCOMPARE(chosen.pixelColor(100 - ring, 100), QColor(Qt::white));
    QVERIFY(sameColour(chosen.pixelColor(100 - CharacterPainter::MarkerRadius - 1, 100),
                       CharacterColor::of(7)));
}

void TestCharacterPainter::silentAndDisconnectedGreyed()
{
    auto player = character(7, 1100, 1100);
    const PlayersModel::PlayerMap players{{7, player}};
    player->setStale(true);
    QImage image = render(players, {});
    const QColor grey = CharacterColor::greyed(CharacterColor::of(7));
    QVERIFY(sameColour(image.pixelColor(100 - 6, 100), grey));
    QVERIFY(image.pixelColor(100, 100).red() < 100);

    // Disconnected: crossed out over its dark centre.
    player->setDisconnectedAt(5000);
    image = render(players, {});
    QVERIFY(sameColour(image.pixelColor(100, 100 - 6), grey));
    QVERIFY(image.pixelColor(100, 100).red() > 150);
}

void TestCharacterPainter::trailInTheCharactersColour()
{
    auto player = character(7, 1020, 1150);
    player->addTrailPoint(1000, QVector3D(1180, 1150, 0));
    player->setPosition(QVector3D(1180, 1150, 0));
    const PlayersModel::PlayerMap players{{7, player}};
    CharacterPainter::Options options;
    options.now = 1000;
    options.showNames = false;
    QImage image = render(players, options);
    const QColor onTrail = image.pixelColor(100, 150);
    QVERIFY(onTrail != QColor(Qt::black));
    QCOMPARE(onTrail.hsvHue() / 10, CharacterColor::of(7).hsvHue() / 10);

    options.showTrails = false;
    image = render(players, options);
    QCOMPARE(image.pixelColor(100, 150), QColor(Qt::black));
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
    QCOMPARE(CharacterPainter::labelOf(*player, 15999, showName), label);
}

QTEST_MAIN(TestCharacterPainter)
#include "tst_characterpainter.moc"
