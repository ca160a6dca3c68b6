#include "botlink/playersmodel.h"

#include "support/testenvironment.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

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
};

void TestPlayersModel::initTestCase()
{
    TestEnvironment::prepare();
}

void TestPlayersModel::rowsFollowUnsignedObjIdOrder()
{
    PlayersModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    for (quint32 objId : {300u, 100u, 200u, 4000000000u, 0u})
        model.addPlayer(character(objId, QStringLiteral("c%1").arg(objId)));

    QList<int> rows;
    for (const QList<QVariant>& arguments : qAsConst(inserted)) {
        QCOMPARE(arguments.at(1).toInt(), arguments.at(2).toInt());
        rows << arguments.at(1).toInt();
    }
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
    QTest::newRow("small negatives show no minus zero")
        << QStringLiteral("Bo") << 1u << -0.5f << 0.99f << -1.0f
        << QStringLiteral("Bo, objId 1, location 0, 0, -1");
    QTest::newRow("far positions beyond 32-bit integers")
        << QStringLiteral("Cy") << 2u << 3e9f << -2147483648.0f << 16777216.0f
        << QStringLiteral("Cy, objId 2, location 3000000000, -2147483648, 16777216");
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
    QCOMPARE(model.objIdAt(0), 0u);
    model.addPlayer(character(10, QStringLiteral("Dee")));

    QCOMPARE(model.objIdAt(-1), 0u);
    QCOMPARE(model.objIdAt(model.rowCount()), 0u);
    QVERIFY(!model.findPlayer(11));
    for (int role : {int(Qt::EditRole), int(Qt::DecorationRole), int(Qt::UserRole)})
        QVERIFY(!model.data(model.index(0), role).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());
    // A flat list: a character has no rows below it.
    QCOMPARE(model.rowCount(model.index(0)), 0);
}

void TestPlayersModel::addPlayerLogsTheName()
{
    PlayersModel model;
    QTest::ignoreMessage(QtDebugMsg, "add player \"Eve\"");
    model.addPlayer(character(1, QStringLiteral("Eve")));
}

QTEST_GUILESS_MAIN(TestPlayersModel)
#include "tst_playersmodel.moc"
