/*
 * Runs a real ZelvarSocketServer against QTcpSocket clients, the bots, in one thread and one event
 * loop. For each test, init() starts a fresh server on a free port and turns its signals into
 * text: m_records collects the reports, m_closed the closings. A test sends raw bytes from its
 * bots, lets the loop run through the QTRY macros or QSignalSpy::wait, and compares the text with
 * what it expects. The blocking helpers connectBot() and send() do not run that loop, so the
 * server reacts only once a test waits.
 */
#include "botlink/zelvarsocketserver.h"

#include "support/listeningsockets.h"
#include "support/testenvironment.h"

#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <sys/resource.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

// Milliseconds. An upper bound for a wait, not a delay: the waits end as soon as their condition
// holds.
constexpr int Timeout = 5000;

// The type of the argument sets the number of bytes, so le(length) with a qint32 writes a 4-byte
// prefix.
template <typename T>
QByteArray le(T value)
{
    QByteArray bytes(int(sizeof(T)), Qt::Uninitialized);
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

QByteArray movingFrame(quint32 objId, qint32 x, qint32 y, qint32 z)
{
    // 18 is the body: 2 bytes of type, 4 of objId and three coordinates of 4. With the prefix the
    // frame takes 22 bytes, a number the tests below rely on when they cut frames.
    return le<qint32>(18) + le<qint16>(1) + le(objId) + le(x) + le(y) + le(z);
}

// The handler in init() and the expected lists both use this text, so a change of format keeps
// them equal.
QString moving(quint32 objId, qint32 x, qint32 y, qint32 z)
{
    return QStringLiteral("moving %1 (%2, %3, %4)").arg(objId).arg(x).arg(y).arg(z);
}

// A 28-byte body behind its prefix: objId 5, the name "AB" and the position (1, 2, 3).
const QByteArray infoExample =
    QByteArray::fromHex("1C 00 00 00 00 00 05 00 00 00 04 00 41 00 42 00"
                        "01 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00");

// A bot: a client connected to the server on a loopback address.
std::unique_ptr<QTcpSocket> connectBot(const QHostAddress& address, quint16 port)
{
    auto bot = std::make_unique<QTcpSocket>();
    bot->connectToHost(address, port);
    // The system completes the connection from the listening queue, so this succeeds before the
    // server has accepted anything. Tests that need the server's socket wait for it separately.
    if (!bot->waitForConnected(Timeout))
        return nullptr;
    return bot;
}

// True means that the bytes were handed to the system, not that the server has read them. Empty
// input succeeds at once.
bool send(QTcpSocket& bot, const QByteArray& bytes)
{
    bot.write(bytes);
    // write() only queues the bytes, and one wait may send just a part of them, hence the loop.
    while (bot.bytesToWrite() > 0) {
        if (!bot.waitForBytesWritten(Timeout))
            return false;
    }
    return true;
}

// A movement frame whose body is padded to bodySize bytes; the padding is
// ignored by the decoder.
QByteArray paddedMovingFrame(quint32 objId, qint32 x, int bodySize)
{
    // mid(4) drops the old prefix, since the new one has to announce the padded size. bodySize
    // must be at least 18, the size of the bare body; 1048576 gives 1048558 bytes of padding.
    QByteArray body = movingFrame(objId, x, 0, 0).mid(4);
    body.append(QByteArray(bodySize - body.size(), '\x5a'));
    return le<qint32>(bodySize) + body;
}

// The addresses the system lists as listening on port, as sorted text.
QStringList listeningOn(quint16 port)
{
    QStringList addresses;
    for (const QHostAddress& address : ListeningSockets::addresses(port))
        addresses << address.toString();
    addresses.sort();
    return addresses;
}

// Whether a client on this machine can connect to address:port.
bool reachable(const QHostAddress& address, quint16 port)
{
    QTcpSocket client;
    client.connectToHost(address, port);
    return client.waitForConnected(Timeout);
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
    void closingNamesItsCharacters();
    void badLengthClosesOnlyThatConnection_data();
    void badLengthClosesOnlyThatConnection();
    void listensOnLoopbackByDefault();
    void onlyLoopbackListensByDefault();
    void explicitAddress();
    void portInUse_data();
    void portInUse();
    void destroyedWithOpenConnections();
    void floodInBoundedBatches();
    void hugeFrameSentSlowly();
    void totalLimitHoldsOtherConnections();
    void connectionLimit();
    void connectionLimitBelowDescriptorLimit_data();
    void connectionLimitBelowDescriptorLimit();
    void manyConnections();
    void stalledFrameClosesConnection_data();
    void stalledFrameClosesConnection();

private:
    // The server's side of the bot's connection, or null.
    QTcpSocket* serverSide(const QTcpSocket& bot) const;

    // Replaced by init() for each test and null after cleanup().
    std::unique_ptr<ZelvarSocketServer> m_server;
    // The number of movements in each batch; floodInBoundedBatches() checks it against the bytes
    // of a turn.
    std::vector<int> m_batchMovings;
    // Every report as text. Within a batch the infos come first, whatever order they were sent in.
    QStringList m_records;
    // Each closing as "objIds after n records".
    QStringList m_closed;
    int m_batches = 0;
    quint16 m_port = 0;
};

void TestZelvarSocketServer::initTestCase()
{
    TestEnvironment::prepare();
}

// Qt Test calls this before each test and each data row, so no records, closings or connections
// carry over.
void TestZelvarSocketServer::init()
{
    m_records.clear();
    m_closed.clear();
    m_batches = 0;
    m_batchMovings.clear();
    m_server = std::make_unique<ZelvarSocketServer>();
    // Each batch's info reports are recorded before its movements: the
    // order within each kind is the order of arrival.
    connect(m_server.get(), &ZelvarSocketServer::reportsReceived, this,
            [this](const ZelvarReportBatch& batch) {
                ++m_batches;
                m_batchMovings.push_back(int(batch.movings.size()));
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
    connect(m_server.get(), &ZelvarSocketServer::connectionsClosed, this,
            [this](const QVector<quint32>& objIds) {
                QStringList ids;
                for (const quint32 objId : objIds)
                    ids << QString::number(objId);
                // The record count at the moment of the signal shows whether a connection's last
                // reports came before its closing: "3 after 1" means one record was already out.
                m_closed << QStringLiteral("%1 after %2")
                                .arg(ids.join(QLatin1Char(',')))
                                .arg(m_records.size());
            });
    // Port 0 lets the system choose a free port, so runs side by side do not collide; the chosen
    // one is read back below.
    QVERIFY(m_server->startListening(0));
    m_port = m_server->serverPort();
    QVERIFY(m_port != 0);
}

// Destroys the server while the members its signal handlers write to still exist. After
// destroyedWithOpenConnections() the pointer is already null and reset() does nothing.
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
    // The info was sent second but stands first, because the handler records a batch's infos
    // before its movements.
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

    // The cuts in a fall after 3 bytes, inside the prefix, and after 13, inside the body; b is cut
    // after 9. Each connection must keep its own partial frame, or the two would mix.
    QVERIFY(send(*first, a.left(3)));
    QVERIFY(send(*second, b.left(9)));
    QVERIFY(send(*first, a.mid(3, 10)));
    QVERIFY(send(*second, b.mid(9)));
    // b is complete while a still lacks 9 bytes, so the later connection reports first.
    QTRY_COMPARE_WITH_TIMEOUT(m_records, QStringList{moving(2, 20, 20, 20)}, Timeout);
    // The end of one frame and a whole second one in a single write give two equal records.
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
    // 12 bytes of the second frame are its prefix and 8 of 18 body bytes; they must never turn
    // into a record for objId 9.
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
    // The characters the closed connection reported, once its last
    // report is out.
    QTest::addColumn<QStringList>("closedObjIds");

    // objId 3, named once its single record is out. The frame for objId 4 stays incomplete, so 4
    // is not named.
    const QStringList three{QStringLiteral("3 after 1")};
    QTest::newRow("bot closes after a whole frame")
        << movingFrame(3, 3, 3, 3) << true << QStringList{moving(3, 3, 3, 3)} << three;
    QTest::newRow("bot closes inside a length prefix")
        << movingFrame(3, 3, 3, 3) + movingFrame(4, 4, 4, 4).left(2) << true
        << QStringList{moving(3, 3, 3, 3)} << three;
    QTest::newRow("server closes on a negative length")
        << movingFrame(3, 3, 3, 3) + le<qint32>(-1) << false << QStringList{moving(3, 3, 3, 3)}
        << three;
    // Expects no entry at all. A signal with an empty list would leave the text " after 0" and
    // fail.
    QTest::newRow("a connection that reported nothing names nothing")
        << QByteArray() << true << QStringList() << QStringList();
}

// Every connection object the server accepted is gone once its connection
// has closed, whichever side closed it.
void TestZelvarSocketServer::closedConnectionIsDeleted()
{
    QFETCH(QByteArray, last);
    QFETCH(bool, botCloses);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, closedObjIds);

    auto bot = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(bot);
    // Waits until the server has accepted the bot. Otherwise the check for no sockets further down
    // could pass before there was one.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->findChildren<QTcpSocket*>().size(), 1, Timeout);
    // Set up before anything is sent, so that a closing by the server cannot be missed.
    QSignalSpy closed(bot.get(), &QTcpSocket::disconnected);
    QVERIFY(send(*bot, last));
    if (botCloses)
        bot->disconnectFromHost();
    // The signal may have come already, for instance from within disconnectFromHost(); wait()
    // alone would then wait for another one.
    QVERIFY(closed.count() == 1 || closed.wait(Timeout));

    QTRY_VERIFY_WITH_TIMEOUT(m_server->findChildren<QTcpSocket*>().isEmpty(), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_closed, closedObjIds, Timeout);
    QCOMPARE(m_records, expected);
}

// A closing names the characters only that connection reported; one that
// another open connection reports too is still there.
void TestZelvarSocketServer::closingNamesItsCharacters()
{
    auto first = connectBot(QHostAddress::LocalHost, m_port);
    auto second = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(first && second);
    QVERIFY(send(*first, movingFrame(7, 0, 0, 0) + movingFrame(8, 0, 0, 0)));
    QVERIFY(send(*second, movingFrame(9, 0, 0, 0) + movingFrame(8, 1, 1, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 4, Timeout);
    // A second report of objId 7 must not name it twice, and it has to come out before the
    // closing, which makes the count 5.
    QVERIFY(send(*first, movingFrame(7, 5, 5, 5)));
    first->disconnectFromHost();
    // objId 8 is missing here because the second connection reported it too and is still open.
    QTRY_COMPARE_WITH_TIMEOUT(m_closed, QStringList{QStringLiteral("7 after 5")}, Timeout);
    second->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(m_closed.size(), 2, Timeout);
    // With the last connection that reported it gone, 8 is named as well. The ids are in ascending
    // order although 9 was sent first.
    QCOMPARE(m_closed.last(), QStringLiteral("8,9 after 5"));
}

void TestZelvarSocketServer::badLengthClosesOnlyThatConnection_data()
{
    QTest::addColumn<qint32>("length");
    QTest::newRow("negative") << qint32(-1);
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int either.
    QTest::newRow("most negative") << qint32(-2147483647 - 1);
    // 1048576 is still accepted, as hugeFrameSentSlowly() shows; this is the first length that is
    // not.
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

    // 7 bytes are the prefix and 3 body bytes, so this connection has a frame open while the other
    // one fails.
    QVERIFY(send(*good, movingFrame(2, 0, 0, 0).left(7)));
    QVERIFY(send(*bad, movingFrame(1, 1, 1, 1) + le(length) + movingFrame(3, 3, 3, 3)));
    QVERIFY(closed.wait(Timeout) || closed.count() == 1);
    // The frame before the bad length is reported, the one behind it is not. No further wait is
    // needed, since the report precedes the closing.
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
        // Each round expects exactly one record, so the one from the address before is dropped.
        m_records.clear();
        auto bot = connectBot(address, m_port);
        QVERIFY2(bot, qPrintable(address.toString()));
        QVERIFY(send(*bot, movingFrame(6, 6, 6, 6)));
        QTRY_COMPARE_WITH_TIMEOUT(m_records, QStringList{moving(6, 6, 6, 6)}, Timeout);
    }
    if (ports.size() == 1)
        QSKIP("::1 cannot be bound here; 127.0.0.1 alone was checked");
}

// The system's own socket tables show the default listeners on the loopback
// addresses and nowhere else, so no other machine can reach the server.
void TestZelvarSocketServer::onlyLoopbackListensByDefault()
{
    QStringList expected{QStringLiteral("127.0.0.1")};
    if (m_server->serverPorts().size() == 2)
        expected << QStringLiteral("::1");
    QCOMPARE(listeningOn(m_port), expected);
}

// A loopback address other than the default ones stands for any address
// given: the server listens there alone.
void TestZelvarSocketServer::explicitAddress()
{
    const QHostAddress address(QStringLiteral("127.0.0.2"));
    // The server already listens since init(). A second call replaces the default listeners, so
    // one port is left.
    QVERIFY(m_server->startListening(0, address));
    QCOMPARE(m_server->serverPorts().size(), 1);
    m_port = m_server->serverPort();
    QCOMPARE(listeningOn(m_port), QStringList{address.toString()});

    auto bot = connectBot(address, m_port);
    QVERIFY(bot);
    QVERIFY(send(*bot, movingFrame(8, 8, 8, 8)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records, QStringList{moving(8, 8, 8, 8)}, Timeout);

    // Nothing listens on these addresses at the new port, so both attempts must fail.
    QVERIFY(!reachable(QHostAddress(QHostAddress::LocalHost), m_port));
    QVERIFY(!reachable(QHostAddress(QHostAddress::LocalHostIPv6), m_port));
}

void TestZelvarSocketServer::portInUse_data()
{
    QTest::addColumn<QString>("address"); // empty for the default addresses
    QTest::newRow("both loopback addresses") << QString();
    QTest::newRow("127.0.0.1 alone") << QStringLiteral("127.0.0.1");
}

// The server of init holds the port on the loopback addresses.
void TestZelvarSocketServer::portInUse()
{
    QFETCH(QString, address);
    ZelvarSocketServer second;
    QVERIFY(!second.startListening(m_port, QHostAddress(address)));
    // A failed start leaves no listener behind, and the port then reads as 0.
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
    // Destroys the server with a connection open and 5 bytes of a frame pending; the bot must see
    // its connection end.
    m_server.reset();
    QVERIFY(closed.wait(Timeout) || closed.count() == 1);
}

QTcpSocket* TestZelvarSocketServer::serverSide(const QTcpSocket& bot) const
{
    for (QTcpSocket* socket : m_server->findChildren<QTcpSocket*>()) {
        // Both ends are on this machine, so the port the bot sends from identifies its peer. The
        // result is null until the server has accepted the bot.
        if (socket->peerPort() == bot.localPort())
            return socket;
    }
    return nullptr;
}

// A bot that sends far more than one turn takes: the reports come in several
// batches, none beyond a turn's bytes, all of them in order.
void TestZelvarSocketServer::floodInBoundedBatches()
{
    constexpr int Frames = 600000;
    QByteArray stream;
    // 600000 frames of 22 bytes make 13200000 bytes.
    stream.reserve(Frames * 22);
    for (int i = 0; i < Frames; ++i)
        stream += movingFrame(3, i, 0, 0);
    // 16 MiB is more than the whole stream, so the read buffer alone does not cut the batches
    // small. Set before the bot connects, so that its connection starts with this size.
    m_server->setReadBufferSize(16 * 1024 * 1024);
    // Plain numbers beside the text that init() records: x is the index of the frame, so the list
    // shows loss, repetition and wrong order.
    std::vector<qint32> xs;
    connect(m_server.get(), &ZelvarSocketServer::reportsReceived, this,
            [&xs](const ZelvarReportBatch& batch) {
                for (const ZelvarObjectMovingInfo& info : batch.movings)
                    xs.push_back(info.x);
            });
    auto bot = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(bot);
    // Only queues the stream. Bot and server share the event loop, so the wait below both sends
    // and receives it.
    bot->write(stream);
    QTRY_COMPARE_WITH_TIMEOUT(int(xs.size()), Frames, 4 * Timeout);

    QVERIFY(m_batches > 1);
    // A turn may go past its byte budget by up to 64 KiB, which is 2978 more frames of 22 bytes.
    const int mostPerTurn = int((ZelvarSocketServer::TurnByteBudget + 64 * 1024) / 22);
    for (int movings : m_batchMovings)
        QVERIFY2(movings <= mostPerTurn, qPrintable(QString::number(movings)));
    for (int i = 0; i < Frames; ++i)
        QCOMPARE(xs[size_t(i)], i);
}

// A frame of the longest length, arriving in small pieces: the connection
// never takes more than its read buffer size ahead, and the frame is decoded
// once complete.
void TestZelvarSocketServer::hugeFrameSentSlowly()
{
    constexpr int ReadBuffer = 4096;
    m_server->setReadBufferSize(ReadBuffer);
    auto bot = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(bot);
    // The first frame takes 1048580 bytes with its prefix and the second 22. After sixteen pieces
    // of 64 KiB, a last one of 26 bytes carries the end of the body and the whole second frame.
    const QByteArray frame = paddedMovingFrame(9, 77, 1048576) + movingFrame(10, 1, 1, 1);
    constexpr int Piece = 64 * 1024;
    for (int at = 0; at < frame.size(); at += Piece) {
        QVERIFY(send(*bot, frame.mid(at, Piece)));
        QTcpSocket* socket = nullptr;
        // The assignment inside the condition keeps the socket that the successful try found.
        QTRY_VERIFY_WITH_TIMEOUT((socket = serverSide(*bot)) != nullptr, Timeout);
        QCOMPARE(socket->readBufferSize(), qint64(ReadBuffer));
        QVERIFY(socket->bytesAvailable() <= ReadBuffer);
        // Checked only while less than 1 MiB has been sent, when the first frame cannot be
        // complete.
        if (at + Piece < 1048576)
            QVERIFY(m_records.isEmpty());
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 2, Timeout);
    QCOMPARE(m_records, (QStringList{moving(9, 77, 0, 0), moving(10, 1, 1, 1)}));
    // Complete frames no longer count against the buffer limit.
    QCOMPARE(m_server->heldBytes(), qint64(0));
}

// While the frames begun on some connections hold the whole buffer limit, the
// others are not read, and they are once those frames are complete.
void TestZelvarSocketServer::totalLimitHoldsOtherConnections()
{
    constexpr int Body = 1048576;
    m_server->setBufferLimit(Body);
    auto big = connectBot(QHostAddress::LocalHost, m_port);
    auto small = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(big && small);
    const QByteArray frame = paddedMovingFrame(1, 11, Body);
    QVERIFY(send(*big, frame.left(Body / 2)));
    // Only half the frame has been sent, yet the held bytes reach the full body size: a begun
    // frame is counted by its announced length, not by what has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->heldBytes() >= Body, Timeout);

    // The small bot's frame reaches the server but waits there.
    QVERIFY(send(*small, movingFrame(2, 22, 0, 0) + movingFrame(3, 33, 0, 0)));
    QTcpSocket* waiting = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((waiting = serverSide(*small)) != nullptr, Timeout);
    // With a non-zero read buffer size no larger than the bytes already held, Qt takes no more
    // from the system. This is the sign that the server has put the connection on hold.
    QTRY_VERIFY_WITH_TIMEOUT(waiting->bytesAvailable() > 0
                                 && waiting->readBufferSize() <= waiting->bytesAvailable(),
                             Timeout);
    QVERIFY(m_records.isEmpty());
    // Further bytes of the waiting bot stay with the system.
    QVERIFY(send(*small, movingFrame(4, 44, 0, 0)));
    QCoreApplication::processEvents();
    // 44 bytes are the first two frames; the third must not have been taken in.
    QVERIFY(waiting->bytesAvailable() <= 44);
    QVERIFY(m_records.isEmpty());

    // Completing the big frame frees the limit, and the waiting frames follow without any new
    // bytes from the small bot.
    QVERIFY(send(*big, frame.mid(Body / 2)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 4, Timeout);
    QCOMPARE(m_records, (QStringList{moving(1, 11, 0, 0), moving(2, 22, 0, 0), moving(3, 33, 0, 0),
                                     moving(4, 44, 0, 0)}));
    QCOMPARE(m_server->heldBytes(), qint64(0));
}

// Connections beyond the limit are closed at once and reported; the others
// go on, and a place freed is taken again.
void TestZelvarSocketServer::connectionLimit()
{
    m_server->setMaxConnections(2);
    QCOMPARE(m_server->maxConnections(), 2);
    QSignalSpy refused(m_server.get(), &ZelvarSocketServer::connectionRefused);
    auto first = connectBot(QHostAddress::LocalHost, m_port);
    auto second = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(first && second);
    // Both places must be taken before the third bot comes, or it might not be the one refused.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->connectionCount(), 2, Timeout);

    auto third = connectBot(QHostAddress::LocalHost, m_port);
    // Even a refused bot connects first, because the system completes the connection; the server
    // then closes it.
    QVERIFY(third);
    QSignalSpy closed(third.get(), &QTcpSocket::disconnected);
    QVERIFY(closed.wait(Timeout) || closed.count() == 1);
    QCOMPARE(refused.count(), 1);
    // The signal's argument equals the limit in force.
    QCOMPARE(refused.at(0).at(0).toInt(), 2);
    QCOMPARE(m_server->connectionCount(), 2);

    QVERIFY(send(*second, movingFrame(2, 2, 2, 2)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records, QStringList{moving(2, 2, 2, 2)}, Timeout);

    first->disconnectFromHost();
    // The server has to notice the closing first. A fourth bot that came earlier could be refused.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->connectionCount(), 1, Timeout);
    auto fourth = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(fourth);
    QVERIFY(send(*fourth, movingFrame(4, 4, 4, 4)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 2, Timeout);
    QCOMPARE(m_records.last(), moving(4, 4, 4, 4));
    QCOMPARE(refused.count(), 1);
}

void TestZelvarSocketServer::connectionLimitBelowDescriptorLimit_data()
{
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The limit on open files is unsigned, so it is widened to qint64 before the reserved
    // descriptors are taken off. A limit of 1024, for example, leaves 1024 - ReservedDescriptors
    // connections.
    const int usable = limit.rlim_cur == RLIM_INFINITY
                           ? INT_MAX
                           : int(qint64(limit.rlim_cur) - ZelvarSocketServer::ReservedDescriptors);

    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("expected");
    QTest::newRow("default") << ZelvarSocketServer::DefaultMaxConnections
                             << ZelvarSocketServer::DefaultMaxConnections;
    // A setting of 0 is raised to 1, so the server can still take a bot.
    QTest::newRow("none") << 0 << 1;
    // Without a descriptor limit there is nothing to cut INT_MAX down to, so the row is left out.
    if (limit.rlim_cur != RLIM_INFINITY)
        QTest::newRow("beyond the descriptors") << INT_MAX << usable;
}

void TestZelvarSocketServer::connectionLimitBelowDescriptorLimit()
{
    QFETCH(int, setting);
    QFETCH(int, expected);
    m_server->setMaxConnections(setting);
    QCOMPARE(m_server->maxConnections(), expected);
}

void TestZelvarSocketServer::manyConnections()
{
    constexpr int Bots = 200;
    std::vector<std::unique_ptr<QTcpSocket>> bots;
    // Connected without waiting on each one, so that the server accepts them
    // while they come.
    for (int i = 0; i < Bots; ++i) {
        bots.push_back(std::make_unique<QTcpSocket>());
        // The unique_ptr may move when the vector grows, but the socket itself stays in place, so
        // the lambda can keep the plain pointer.
        QTcpSocket* bot = bots.back().get();
        connect(bot, &QTcpSocket::connected, bot,
                [bot, i] { bot->write(movingFrame(quint32(i), i, 0, 0)); });
        bot->connectToHost(QHostAddress::LocalHost, m_port);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), Bots, 2 * Timeout);
    QStringList expected;
    for (int i = 0; i < Bots; ++i)
        expected << moving(quint32(i), i, 0, 0);
    // The order across connections is not fixed, so both lists are sorted as text before they are
    // compared.
    m_records.sort();
    expected.sort();
    QCOMPARE(m_records, expected);
}

void TestZelvarSocketServer::stalledFrameClosesConnection_data()
{
    // Whether the bot leaves a frame unfinished; how long it then waits (ms),
    // whether it next finishes that frame and begins another, and how long
    // it waits after; whether its connection is closed then.
    QTest::addColumn<bool>("unfinished");
    QTest::addColumn<int>("firstWait");
    QTest::addColumn<bool>("sendsMore");
    QTest::addColumn<int>("secondWait");
    QTest::addColumn<bool>("closed");
    // Hides the Timeout of the file within this function: the waits in the rows are the server's
    // limit, not the test's.
    constexpr int Timeout = ZelvarSocketServer::StalledFrameTimeoutMs;
    QTest::newRow("frame unfinished for the timeout") << true << 0 << false << Timeout << true;
    QTest::newRow("unfinished just under it") << true << 0 << false << Timeout - 1 << false;
    // The waits add up to 2 * Timeout - 2, well past the limit, but the bytes sent in between
    // start the count again.
    QTest::newRow("still sending") << true << Timeout - 1 << true << Timeout - 1 << false;
    QTest::newRow("sending stops later") << true << Timeout - 1 << true << Timeout << true;
    // Twice the full timeout passes, but with no frame open the connection stays.
    QTest::newRow("quiet between frames") << false << Timeout << false << Timeout << false;
}

// A peer that leaves a frame unfinished and sends nothing more is closed after
// the timeout, freeing its share of the buffer limit; a quiet peer between
// frames and a slow one still sending stay.
void TestZelvarSocketServer::stalledFrameClosesConnection()
{
    QFETCH(bool, unfinished);
    QFETCH(int, firstWait);
    QFETCH(bool, sendsMore);
    QFETCH(int, secondWait);
    QFETCH(bool, closed);
    qint64 now = 1000;
    // The server's time is now the local variable, which moves only when the test adds to it, so
    // no row really waits out the timeout.
    m_server->setClock([&now] { return now; });
    QSignalSpy stalled(m_server.get(), &ZelvarSocketServer::connectionStalled);
    auto bot = connectBot(QHostAddress::LocalHost, m_port);
    QVERIFY(bot);
    QSignalSpy disconnected(bot.get(), &QTcpSocket::disconnected);
    const QByteArray frame = movingFrame(6, 60, 0, 0);
    // 7 bytes are the prefix and 3 body bytes; 0 leaves the connection between frames.
    const int begun = unfinished ? 7 : 0;
    QVERIFY(send(*bot, movingFrame(5, 1, 2, 3) + frame.left(begun)));
    QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 1, Timeout);
    // Waits until the server has read the begun frame; the clock must not move before that, or the
    // frame would count as begun later.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldBytes() > 0, unfinished, Timeout);

    now += firstWait;
    // Called directly, so the check happens at exactly this clock value. In every row the
    // connection survives the first one.
    m_server->dropStalledConnections();
    QCOMPARE(m_server->connectionCount(), 1);
    if (sendsMore) {
        // Finishes the open frame and begins the same one anew, so a second record comes out while
        // bytes are still held.
        QVERIFY(send(*bot, frame.mid(begun) + frame.left(begun)));
        QTRY_COMPARE_WITH_TIMEOUT(m_records.size(), 2, Timeout);
        QVERIFY(m_server->heldBytes() > 0);
    }
    now += secondWait;
    m_server->dropStalledConnections();

    QCOMPARE(m_server->connectionCount(), closed ? 0 : 1);
    QCOMPARE(stalled.count(), closed ? 1 : 0);
    if (!closed)
        return;
    // The signal carries the timeout in seconds, while the constant is in milliseconds.
    QCOMPARE(stalled.first().first().toInt(), ZelvarSocketServer::StalledFrameTimeoutMs / 1000);
    QCOMPARE(m_server->heldBytes(), qint64(0));
    QTRY_COMPARE_WITH_TIMEOUT(m_closed.size(), 1, Timeout);
    // objId 6 is named only if its frame was completed, which gives "5,6 after 2" or "5 after 1".
    QCOMPARE(m_closed.first(), QStringLiteral("%1 after %2")
                                   .arg(sendsMore ? QStringLiteral("5,6") : QStringLiteral("5"))
                                   .arg(m_records.size()));
    QVERIFY(disconnected.count() == 1 || disconnected.wait(Timeout));
}

// Sockets and signals need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestZelvarSocketServer)
#include "tst_zelvarsocketserver.moc"
