/*
 * Checks the list of characters that the views show: its order by unsigned objId, its texts and
 * colours, and the row signals it sends. The tests build their characters with one helper, feed
 * them to a fresh model one at a time or as a batch, and compare both the stored rows and the
 * recorded signals. Two tests also run Qt's model tester alongside, which checks the model's
 * consistency as rows go in. No state is shared between the tests.
 */
#include "botlink/playersmodel.h"

#include "botlink/charactercolor.h"

#include "support/testenvironment.h"

#include <QAbstractItemModelTester>
#include <QtTest>

#include <algorithm>

namespace {

// First and last row of each insertion the views are told of.
using Insertions = QList<QPair<int, int>>;

// Without a position the character stands at the origin, which is enough for tests that look only
// at order or colour.
std::shared_ptr<CustomGameObject> character(quint32 objId, const QString& name,
                                            const QVector3D& position = QVector3D())
{
    auto player = std::make_shared<CustomGameObject>();
    player->setObjId(objId);
    player->setName(name);
    player->setPosition(position);
    return player;
}

} // namespace

class TestPlayersModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsFollowUnsignedObjIdOrder();
    void toolTip_data();
    void toolTip();
    void valuesOutsideTheList();
    void addPlayerLogsTheName();
    void addPlayersInRuns_data();
    void addPlayersInRuns();
    void changedRows();
    void colourByObjId_data();
    void colourByObjId();
    void neighbouringObjIdsDiffer();
};

void TestPlayersModel::initTestCase()
{
    TestEnvironment::prepare();
}

void TestPlayersModel::rowsFollowUnsignedObjIdOrder()
{
    PlayersModel model;
    // Attached while the model is empty, so it follows each insertion; a broken rule of the model
    // interface is reported as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    for (quint32 objId : {300u, 100u, 200u, 4000000000u, 0u})
        model.addPlayer(character(objId, QStringLiteral("c%1").arg(objId)));

    QList<int> rows;
    for (const QList<QVariant>& arguments : qAsConst(inserted)) {
        // Arguments 1 and 2 of rowsInserted are the first and last new row. They are equal because
        // addPlayer puts in a single row.
        QCOMPARE(arguments.at(1).toInt(), arguments.at(2).toInt());
        rows << arguments.at(1).toInt();
    }
    // 300 goes to row 0, 100 before it to 0, 200 between them to 1, 4000000000 to the end at 3,
    // and 0 to the front. Compared as a signed number, 4000000000 would be negative and land at
    // row 0.
    QCOMPARE(rows, (QList<int>{0, 0, 1, 3, 0}));
    QCOMPARE(model.rowCount(), 5);

    const QList<quint32> order{0u, 100u, 200u, 300u, 4000000000u};
    QList<quint32> listed;
    for (const auto& entry : model.players())
        listed << entry.first;
    QCOMPARE(listed, order);
    for (int row = 0; row < order.size(); ++row) {
        QCOMPARE(model.objIdAt(row), order.at(row));
        QCOMPARE(model.data(model.index(row)).toString(), QStringLiteral("c%1").arg(order.at(row)));
        QCOMPARE(model.findPlayer(order.at(row))->objId(), order.at(row));
    }
}

void TestPlayersModel::toolTip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("objId");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unsigned objId, truncated toward zero")
        << QStringLiteral("Aria") << 4000000000u << 1500.9f << -20.7f << 0.0f
        << QStringLiteral("Aria, objId 4000000000, location 1500, -20, 0");
    // Truncating -0.5 as a float gives minus zero, which must be shown as plain 0.
    QTest::newRow("small negatives show no minus zero")
        << QStringLiteral("Bo") << 1u << -0.5f << 0.99f << -1.0f
        << QStringLiteral("Bo, objId 1, location 0, 0, -1");
    // 3e9 does not fit a signed 32-bit integer, so the conversion has to go through a wider type.
    // The three values are exact as floats, so the expected digits are too.
    QTest::newRow("far positions beyond 32-bit integers")
        << QStringLiteral("Cy") << 2u << 3e9f << -2147483648.0f << 16777216.0f
        << QStringLiteral("Cy, objId 2, location 3000000000, -2147483648, 16777216");
    // Filling a text with one arg call after another would replace the %2 and %3 that came in with
    // the name.
    QTest::newRow("placeholders in the name stay text")
        << QStringLiteral("%2 %3") << 7u << 1.0f << 2.0f << 3.0f
        << QStringLiteral("%2 %3, objId 7, location 1, 2, 3");
}

void TestPlayersModel::toolTip()
{
    QFETCH(QString, name);
    QFETCH(quint32, objId);
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);
    QFETCH(QString, expected);

    PlayersModel model;
    model.addPlayer(character(objId, name, QVector3D(x, y, z)));
    QCOMPARE(model.data(model.index(0), Qt::ToolTipRole).toString(), expected);
    QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), name);
}

void TestPlayersModel::valuesOutsideTheList()
{
    PlayersModel model;
    // 0 is the answer for a row that does not exist. It is also a valid objId, so callers cannot
    // tell the two apart by the value alone.
    QCOMPARE(model.objIdAt(0), 0u);
    model.addPlayer(character(10, QStringLiteral("Dee")));

    QCOMPARE(model.objIdAt(-1), 0u);
    QCOMPARE(model.objIdAt(model.rowCount()), 0u);
    QVERIFY(!model.findPlayer(11));
    // Roles without a value give an invalid QVariant. The text colour is among them as long as the
    // character is not stale.
    for (int role : {int(Qt::EditRole), int(Qt::ForegroundRole), int(Qt::UserRole)})
        QVERIFY(!model.data(model.index(0), role).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());
    // A flat list: a character has no rows below it.
    QCOMPARE(model.rowCount(model.index(0)), 0);
}

void TestPlayersModel::addPlayerLogsTheName()
{
    PlayersModel model;
    // Has to come before the call that logs. The test also fails if the message never appears; the
    // inner quotes are those qDebug puts around a QString.
    QTest::ignoreMessage(QtDebugMsg, "add player \"Eve\"");
    model.addPlayer(character(1, QStringLiteral("Eve")));
}

void TestPlayersModel::addPlayersInRuns_data()
{
    QTest::addColumn<QList<quint32>>("listed");
    QTest::addColumn<QList<quint32>>("added");
    QTest::addColumn<Insertions>("insertions");

    // Descending from 10000 to 1, the opposite of the row order. Sorted first, the batch still
    // needs just one insertion, of rows 0 to 9999.
    QList<quint32> burst;
    for (quint32 objId = 10000; objId > 0; --objId)
        burst << objId;
    QTest::newRow("a burst into an empty list")
        << QList<quint32>{} << burst << Insertions{{0, 9999}};
    // 7, 8 and 9 follow 1 and 2 without a gap, so they take rows 2 to 4 in one go.
    QTest::newRow("after the listed ones")
        << QList<quint32>{1, 2} << QList<quint32>{9, 7, 8} << Insertions{{2, 4}};
    // The result is 50, 60, 100, 200, 300, 400, 500, 4000000000. The listed 100 and 300 are at
    // rows 2 and 4 and part the new ones into three runs. Row numbers count the runs already
    // inserted before them.
    QTest::newRow("between the listed ones")
        << QList<quint32>{100, 300} << QList<quint32>{500, 50, 200, 60, 400, 4000000000u}
        << Insertions{{0, 1}, {3, 3}, {5, 7}};
    QTest::newRow("nothing") << QList<quint32>{5} << QList<quint32>{} << Insertions{};
}

// New characters go in sorted, with one insertion per run of rows that end
// up together.
void TestPlayersModel::addPlayersInRuns()
{
    QFETCH(QList<quint32>, listed);
    QFETCH(QList<quint32>, added);
    QFETCH(Insertions, insertions);

    PlayersModel model;
    for (quint32 objId : listed)
        model.addPlayer(character(objId, QString()));
    // Attached after the listed characters are in, so that the spy records only what addPlayers
    // does.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    std::vector<std::shared_ptr<CustomGameObject>> players;
    for (quint32 objId : added)
        players.push_back(character(objId, QString()));
    // Adding a character writes a debug message, and the burst has ten thousand of them. The
    // handler is put back before the first comparison, so failures are still reported.
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    model.addPlayers(players);
    qInstallMessageHandler(previous);

    Insertions told;
    for (const QList<QVariant>& arguments : qAsConst(inserted))
        told << qMakePair(arguments.at(1).toInt(), arguments.at(2).toInt());
    QCOMPARE(told, insertions);
    QList<quint32> all = listed + added;
    std::sort(all.begin(), all.end());
    QCOMPARE(model.rowCount(), all.size());
    for (int row = 0; row < all.size(); ++row) {
        QCOMPARE(model.objIdAt(row), all.at(row));
        QCOMPARE(model.rowOf(all.at(row)), row);
    }
    // One above the largest objId used in any row, so it is never listed.
    QCOMPARE(model.rowOf(4000000001u), -1);
}

void TestPlayersModel::changedRows()
{
    PlayersModel model;
    for (quint32 objId : {1u, 2u, 3u})
        model.addPlayer(character(objId, QString()));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Three calls but two signals: rows 0 to 1 pass unchanged, -1 to -1 names no row and is
    // dropped, and 2 to 7 is cut to the last row, 2.
    model.playersChanged(0, 1);
    model.playersChanged(-1, -1);
    model.playersChanged(2, 7);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 2);
    QCOMPARE(changed.at(1).at(1).toModelIndex().row(), 2);
}

// The hue depends on nothing but the objId: these values hold in every run
// and on every machine.
void TestPlayersModel::colourByObjId_data()
{
    QTest::addColumn<quint32>("objId");
    QTest::addColumn<int>("hue");
    QTest::newRow("0") << 0u << 0;
    QTest::newRow("1") << 1u << 222;
    QTest::newRow("1001") << 1001u << 234;
    QTest::newRow("1002") << 1002u << 97;
    QTest::newRow("4000000000") << 4000000000u << 193;
}

void TestPlayersModel::colourByObjId()
{
    QFETCH(quint32, objId);
    QFETCH(int, hue);
    PlayersModel model;
    model.addPlayer(character(objId, QStringLiteral("Dee")));
    const QColor colour = model.data(model.index(0), Qt::DecorationRole).value<QColor>();
    QCOMPARE(colour.hsvHue(), hue);
    // The list must show the same colour as CharacterColor gives for the objId, so that other
    // users of that function agree with it.
    QCOMPARE(colour, CharacterColor::of(objId));
    QCOMPARE(colour.hsvSaturation(), 200);
    QCOMPARE(colour.value(), 255);

    // Greyed while silent, disconnected even more so in its text, and the
    // same colour again once it reports.
    model.findPlayer(objId)->setStale(true);
    QCOMPARE(model.data(model.index(0), Qt::DecorationRole).value<QColor>(),
             CharacterColor::greyed(colour));
    QCOMPARE(model.data(model.index(0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    model.findPlayer(objId)->setStale(false);
    QCOMPARE(model.data(model.index(0), Qt::DecorationRole).value<QColor>(), colour);
}

void TestPlayersModel::neighbouringObjIdsDiffer()
{
    // Bots often number their characters one after another: any six in a
    // row are at least 20 degrees apart on the colour wheel.
    for (const quint32 first : {1u, 1001u, 65535u, 4294967290u}) {
        std::vector<int> hues;
        // Counts by the difference because unsigned numbers wrap. From 4294967290 the sixth objId
        // is 4294967295 and the next is 0, where 0 - 4294967290 is 6 and the loop ends. A limit of
        // first + 6 would wrap to 0 and skip the loop.
        for (quint32 objId = first; objId - first < 6; ++objId)
            hues.push_back(CharacterColor::of(objId).hsvHue());
        std::sort(hues.begin(), hues.end());
        // Closes the circle: the first hue is added once more a full turn later, so the gap across
        // 360 is measured too. With 10 and 350 it is 370 - 350 = 20.
        hues.push_back(hues.front() + 360);
        for (size_t i = 1; i < hues.size(); ++i)
            QVERIFY2(hues[i] - hues[i - 1] >= 20, qPrintable(QString::number(first)));
    }
}

// Needs no display: the model and QColor work with a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestPlayersModel)
#include "tst_playersmodel.moc"
