#include "botlink/zelvarsocketserver.h"

#include "support/testenvironment.h"

#include <QNetworkInterface>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

constexpr int Timeout = 5000;

template <typename T>
QByteArray le(T value)
{
    QByteArray bytes(int(sizeof(T)), Qt::Uninitialized);
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

QByteArray movingFrame(quint32 objId, qint32 x, qint32 y, qint32 z)
{
    return le<qint32>(18) + le<qint16>(1) + le(objId) + le(x) + le(y) + le(z);
}

QString moving(quint32 objId, qint32 x, qint32 y, qint32 z)
{
    return QStringLiteral("moving %1 (%2, %3, %4)").arg(objId).arg(x).arg(y).arg(z);
}

const QByteArray infoExample =
    QByteArray::fromHex("1C 00 00 00 00 00 05 00 00 00 04 00 41 00 42 00"
                        "01 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00");

// A bot: a client connected to the server on a loopback address.
std::unique_ptr<QTcpSocket> connectBot(const QHostAddress& address, quint16 port)
{
    auto bot = std::make_unique<QTcpSocket>();
    bot->connectToHost(address, port);
    if (!bot->waitForConnected(Timeout))
        return nullptr;
    return bot;
}

bool send(QTcpSocket& bot, const QByteArray& bytes)
{
    bot.write(bytes);
    while (bot.bytesToWrite() > 0) {
        if (!bot.waitForBytesWritten(Timeout))
            return false;
    }
    return true;
}

// A non-loopback address of this machine, or a null address when it has none.
QHostAddress outsideAddress()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    return {};
}

} // namespace

class TestZelvarSocketServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void framesOfOneReadInOneBatch();
    void interleavedBots();
    void closeInTheMiddleOfABody();
    void closedConnectionIsDeleted_data();
    void closedConnectionIsDeleted();
    void badLengthClosesOnlyThatConnection_data();
    void badLengthClosesOnlyThatConnection();
    void listensOnLoopbackByDefault();
    void notReachableFromOutsideByDefault();
    void explicitAddress();
    void portInUse();
    void destroyedWithOpenConnections();

private:
    std::unique_ptr<ZelvarSocketServer> m_server;
    QStringList m_records;
    int m_batches = 0;
    quint16 m_port = 0;
};

void TestZelvarSocketServer::initTestCase()
{
    TestEnvironment::prepare();
}

void TestZelvarSocketServer::init()
{
    m_records.clear();
    m_batches = 0;
    m_server = std::make_unique<ZelvarSocketServer>();
    // Each batch's info reports are recorded before its movements: the
    // order within each kind is the order of arrival.
    connect(m_server.get(), &ZelvarSocketServer::reportsReceived, this,
            [this](const ZelvarReportBatch& batch) {
                ++m_batches;
                for (const ZelvarObjectInfo& info : batch.infos)
                    m_records << QStringLiteral("info %1 \"%2\" (%3, %4, %5)")
                                     .arg(info.objId)
                                     .arg(info.name)
                                     .arg(info.x)
                                     .arg(info.y)
                                     .arg(info.z);
                for (const ZelvarObjectMovingInfo& info : batch.movings)
                    m_records << moving(info.objId, info.x, info.y, info.z);
            });
    QVERIFY(m_server->startListening(0));
    m_port = m_server->serverPort();
    QVERIFY(m_port != 0);
}

void TestZelvarSocketServer::cleanup()
{
    m_server.reset();
}

void TestZelvarSocketServer::framesOfOneReadInOneBatch()
{
    auto bot = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(bot);
    QVERIFY(send(*bot, movingFrame(1, 2, 3, 4) + infoExample + movingFrame(5, 6, 7, 8)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 3, Timeout);
    QCOMPARE(m_records, (QStringList{QStringLiteral("info 5 \"AB\" (1, 2, 3)"), moving(1, 2, 3, 4),
                                     moving(5, 6, 7, 8)}));
    QCOMPARE(m_batches, 1);
}

void TestZelvarSocketServer::interleavedBots()
{
    auto first = connectBot(QHostAddress::LocalHost, m_port);
    auto second = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(first && second);
    const QByteArray a = movingFrame(1, 10, 10, 10);
    const QByteArray b = movingFrame(2, 20, 20, 20);

    QVERIFY(send(*first, a.left(3)));
    QVERIFY(send(*second, b.left(9)));
    QVERIFY(send(*first, a.mid(3, 10)));
    QVERIFY(send(*second, b.mid(9)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records, QStringList{moving(2, 20, 20, 20)}, Timeout);
    QVERIFY(send(*first, a.mid(13) + a));
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 3, Timeout);
    QCOMPARE(m_records,
             (QStringList{moving(2, 20, 20, 20), moving(1, 10, 10, 10), moving(1, 10, 10, 10)}));
}

void TestZelvarSocketServer::closeInTheMiddleOfABody()
{
    auto leaving = connectBot(QHostAddress::LocalHost, m_port);
    auto staying = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(leaving && staying);
    QVERIFY(send(*leaving, movingFrame(1, 1, 1, 1) + movingFrame(9, 9, 9, 9).left(12)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 1, Timeout);
    leaving->disconnectFromHost();
    leaving.reset();

    QVERIFY(send(*staying, movingFrame(2, 2, 2, 2)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 2, Timeout);
    QCOMPARE(m_records, (QStringList{moving(1, 1, 1, 1), moving(2, 2, 2, 2)}));
}

void TestZelvarSocketServer::closedConnectionIsDeleted_data()
{
    QTest::addColumn<QByteArray>("last"); // the bot's last bytes
    QTest::addColumn<bool>("botCloses");  // or the server closes on a bad length
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("bot closes after a whole frame")
        << movingFrame(3, 3, 3, 3) << true << QStringList{moving(3, 3, 3, 3)};
    QTest::newRow("bot closes inside a length prefix")
        << movingFrame(3, 3, 3, 3) + movingFrame(4, 4, 4, 4).left(2) << true
        << QStringList{moving(3, 3, 3, 3)};
    QTest::newRow("server closes on a negative length")
        << movingFrame(3, 3, 3, 3) + le<qint32>(-1) << false << QStringList{moving(3, 3, 3, 3)};
}

// Every connection object the server accepted is gone once its connection
// has closed, whichever side closed it.
void TestZelvarSocketServer::closedConnectionIsDeleted()
{
    QFETCH(QByteArray, last);
    QFETCH(bool, botCloses);
    QFETCH(QStringList, expected);

    auto bot = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(bot);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->findChildren<QTcpSocket*>().size(), 1, Timeout);
    QSignalSpy closed(bot.get(), &QTcpSocket::disconnected);
    QVERIFY(send(*bot, last));
    if (botCloses)
        bot->disconnectFromHost();
    QVERIFY(closed.count() == 1 || closed.wait(Timeout));

    QTRY_VERIFY_WITH_TIMEOUT(m_server->findChildren<QTcpSocket*>().isEmpty(), Timeout);
    QCOMPARE(m_records, expected);
}

void TestZelvarSocketServer::badLengthClosesOnlyThatConnection_data()
{
    QTest::addColumn<qint32>("length");
    QTest::newRow("negative") << qint32(-1);
    QTest::newRow("most negative") << qint32(-2147483647 - 1);
    QTest::newRow("one above 1 MiB") << qint32(1048577);
    QTest::newRow("largest") << qint32(2147483647);
}

void TestZelvarSocketServer::badLengthClosesOnlyThatConnection()
{
    QFETCH(qint32, length);
    auto bad = connectBot(QHostAddress::LocalHost, m_port);
    auto good = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(bad && good);
    QSignalSpy closed(bad.get(), &QTcpSocket::disconnected);

    QVERIFY(send(*good, movingFrame(2, 0, 0, 0).left(7)));
    QVERIFY(send(*bad, movingFrame(1, 1, 1, 1) + le(length) + movingFrame(3, 3, 3, 3)));
    QVERIFY(closed.wait(Timeout) || closed.count() == 1);
    QCOMPARE(m_records, QStringList{moving(1, 1, 1, 1)});

    QVERIFY(send(*good, movingFrame(2, 0, 0, 0).mid(7) + movingFrame(4, 4, 4, 4)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 3, Timeout);
    QCOMPARE(m_records, (QStringList{moving(1, 1, 1, 1), moving(2, 0, 0, 0), moving(4, 4, 4, 4)}));
}

void TestZelvarSocketServer::listensOnLoopbackByDefault()
{
    const QList<quint16> ports = m_server->serverPorts();
    QVERIFY(!ports.isEmpty() && ports.size() <= 2);
    for (quint16 port : ports)
        QCOMPARE(port, m_port);

    QList<QHostAddress> addresses{QHostAddress(QHostAddress::LocalHost)};
    if (ports.size() == 2)
        addresses << QHostAddress(QHostAddress::LocalHostIPv6);
    for (const QHostAddress& address : addresses) {
        m_records.clear();
        auto bot = connectBot(address, m_port);
        QVERIFY2(bot, qPrintable(address.toString()));
        QVERIFY(send(*bot, movingFrame(6, 6, 6, 6)));
        QTRY_COMPARE_WITH_TIMEOUT(m_records, QStringList{moving(6, 6, 6, 6)}, Timeout);
    }
    if (ports.size() == 1)
        QSKIP("::1 cannot be bound here; 127.0.0.1 alone was checked");
}

void TestZelvarSocketServer::notReachableFromOutsideByDefault()
{
    const QHostAddress outside = outsideAddress();
    if (outside.isNull())
        QSKIP("this machine has no non-loopback IPv4 address");
    QTcpSocket bot;
    bot.connectToHost(outside, m_port);
    QVERIFY(!bot.waitForConnected(Timeout));
    QCOMPARE(bot.error(), QAbstractSocket::ConnectionRefusedError);
}

void TestZelvarSocketServer::explicitAddress()
{
    QVERIFY(m_server->startListening(0, QHostAddress(QHostAddress::LocalHost)));
    QCOMPARE(m_server->serverPorts().size(), 1);
    m_port = m_server->serverPort();

    auto bot = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(bot);
    QVERIFY(send(*bot, movingFrame(8, 8, 8, 8)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records, QStringList{moving(8, 8, 8, 8)}, Timeout);

    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHostIPv6, m_port);
    QVERIFY(!other.waitForConnected(Timeout));
}

void TestZelvarSocketServer::portInUse()
{
    ZelvarSocketServer second;
    QVERIFY(!second.startListening(m_port, QHostAddress(QHostAddress::LocalHost)));
    QVERIFY(second.serverPorts().isEmpty());
    QCOMPARE(second.serverPort(), quint16(0));
}

void TestZelvarSocketServer::destroyedWithOpenConnections()
{
    auto bot = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(bot);
    QVERIFY(send(*bot, movingFrame(1, 1, 1, 1) + movingFrame(2, 2, 2, 2).left(5)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 1, Timeout);
    QSignalSpy closed(bot.get(), &QTcpSocket::disconnected);
    m_server.reset();
    QVERIFY(closed.wait(Timeout) || closed.count() == 1);
}

QTEST_GUILESS_MAIN(TestZelvarSocketServer)
#include "tst_zelvarsocketserver.moc"
