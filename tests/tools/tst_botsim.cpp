/*
 * Runs the bot simulator as a separate process and checks its exit status, its messages and the
 * frames it sends. FakeEditor listens on a loopback port, which is passed to the simulator with
 * --port, and turns the received bytes into a list of reports that the tests compare with the
 * steps they asked for. Waiting for the process does not run this program's event loop, so
 * connections and bytes queue up in the system until a QTRY macro runs the loop. That is why
 * reports are awaited after the process has ended.
 */
#include "botlink/zelvarframedecoder.h"
#include "support/testenvironment.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int Patience = 15000; // ms; bounds every wait on the simulator

// One report as the editor decodes it, in arrival order.
struct Report
{
    // True for an info frame, false for a movement frame, which carries no name and leaves that
    // field empty.
    bool isInfo;
    quint32 objId;
    QString name;
    qint32 x, y, z;
};

// Stands in for the editor's bot port: accepts the simulator's connections
// and decodes what each sends with the editor's own decoder. Earlier
// connections stay open until they close, so that bytes still on their way
// are read.
class FakeEditor
{
public:
    FakeEditor()
    {
        // Port 0 lets the system pick a free port, so runs side by side do not collide; port()
        // tells which one it was.
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this]() {
            QTcpSocket* socket = m_server.nextPendingConnection();
            // One socket is taken per signal. When the simulator has connected twice before the
            // event loop runs, both connections are still picked up, in the order they were made.
            m_sockets.emplace_back(socket);
            // A decoder for each connection keeps a frame cut off at the end of one from being
            // joined to the first bytes of the next. The callbacks add to one shared list, so
            // reports() spans all connections.
            m_decoders.push_back(std::make_unique<ZelvarFrameDecoder>(
                [this](const ZelvarObjectInfo& i) {
                    m_reports.push_back({true, i.objId, i.name, i.x, i.y, i.z});
                },
                [this](const ZelvarObjectMovingInfo& m) {
                    m_reports.push_back({false, m.objId, QString(), m.x, m.y, m.z});
                }));
            // The decoder lives on the heap, so this pointer stays valid when the vector grows and
            // moves its elements. Capturing a reference to the vector element instead would break
            // at the next connection.
            ZelvarFrameDecoder* decoder = m_decoders.back().get();
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket, decoder]() { decoder->feed(socket->readAll()); });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // The latest connection and its decoder.
    QTcpSocket* socket() const { return m_sockets.back().get(); }
    // Like socket(), this needs at least one accepted connection, since back() on an empty vector
    // is undefined. The tests call them only after reports have arrived, which implies one.
    const ZelvarFrameDecoder& decoder() const { return *m_decoders.back(); }
    const QVector<Report>& reports() const { return m_reports; }
    int connections() const { return int(m_sockets.size()); }

private:
    // Members are destroyed in reverse order, so the sockets go before the server, which Qt made
    // their parent. With the server declared after them it would delete the sockets first and the
    // unique pointers would delete them again.
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
    std::vector<std::unique_ptr<ZelvarFrameDecoder>> m_decoders;
    QVector<Report> m_reports;
};

QString simulator()
{
    // The macro holds the program's path and comes from the build; it has to be a string literal
    // for QStringLiteral.
    return QStringLiteral(MARLWICK_BOTSIM);
}

// A loopback port with nobody listening on it.
quint16 closedPort()
{
    // Listening once makes the system choose a free port; closing the server then leaves a number
    // on which a connection is refused at once. Returns 0 when listening fails, which the caller
    // has to check.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestBotSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sendsInfoAndMovementPerCharacterAndStep();
    void walksTheRouteFile();
    void endsWhenTheEditorCloses();
    void silenceClosingAndTeleport();
    void reportsWhenItCannotConnect();
    void rejectsBadOptions_data();
    void rejectsBadOptions();
};

void TestBotSim::initTestCase()
{
    TestEnvironment::prepare();
    // Stops early and shows the path when the simulator has not been built, since otherwise each
    // test would fail on its own wait.
    QVERIFY2(QFileInfo::exists(simulator()), qPrintable(simulator()));
}

// Three steps of two characters with two frames each make 3 x 2 x 2 = 12 reports. The Cyrillic
// name checks that text beyond ASCII survives both the command line and the frame, and the
// simulator adds the character's number to it.
void TestBotSim::sendsInfoAndMovementPerCharacterAndStep()
{
    FakeEditor editor;
    QProcess process;
    process.start(simulator(),
                  {QStringLiteral("--port"), QString::number(editor.port()),
                   QStringLiteral("--steps"), QStringLiteral("3"), QStringLiteral("--rate"),
                   QStringLiteral("20"), QStringLiteral("--characters"), QStringLiteral("2"),
                   QStringLiteral("--name"), QStringLiteral("Пробник"), QStringLiteral("--seed"),
                   QStringLiteral("11")});

    QVERIFY(process.waitForFinished(Patience));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(editor.reports().size(), 12, Patience);
    // Only once the connection has ended is it certain that no more bytes will come. An empty
    // decoder buffer after that means the stream stopped exactly at the end of a frame.
    QTRY_COMPARE_WITH_TIMEOUT(editor.socket()->state(), QAbstractSocket::UnconnectedState,
                              Patience);
    QCOMPARE(editor.decoder().status(), ZelvarFrameDecoder::Status::Ok);
    QCOMPARE(editor.decoder().bufferedBytes(), 0);

    // Per step and character an info frame, then a movement frame to the
    // same place.
    const QVector<Report>& reports = editor.reports();
    const QStringList names{QStringLiteral("Пробник1"), QStringLiteral("Пробник2")};
    for (int i = 0; i < reports.size(); i += 2) {
        const Report& info = reports.at(i);
        const Report& move = reports.at(i + 1);
        QVERIFY(info.isInfo);
        QVERIFY(!move.isInfo);
        // Reports come in pairs, and the characters take turns: i = 0 is the first one, i = 2 the
        // second, i = 4 the first again in step 2.
        QCOMPARE(info.name, names.at((i / 2) % 2));
        QCOMPARE(move.objId, info.objId);
        QCOMPARE(QVector<qint32>({move.x, move.y, move.z}),
                 QVector<qint32>({info.x, info.y, info.z}));
    }
    // The two characters have different ids, and a character keeps its id from one step to the
    // next.
    QVERIFY(reports.at(0).objId != reports.at(2).objId);
    QCOMPARE(reports.at(4).objId, reports.at(0).objId);
    // Random walks near the default start, at the default height.
    QVERIFY(std::abs(reports.at(0).x - 16000) < 2000);
    QVERIFY(std::abs(reports.at(0).y - 16000) < 2000);
    QCOMPARE(reports.at(0).z, 0);
    // Indexes 1 and 5 are the first character's movements in steps 1 and 2, so this shows that it
    // really moves.
    QVERIFY(reports.at(1).x != reports.at(5).x || reports.at(1).y != reports.at(5).y);
}

void TestBotSim::walksTheRouteFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile route(dir.filePath(QStringLiteral("route.txt")));
    QVERIFY(route.open(QIODevice::WriteOnly));
    // Covers what the route format allows: a comment line, a comment after a point, and commas or
    // spaces between the numbers.
    route.write("# along the quay\n1000,2000,5\n1300 2000 5 # bollard\n");
    // Closing writes the buffered text to disk before the simulator is started to read it.
    route.close();

    FakeEditor editor;
    QProcess process;
    process.start(simulator(),
                  {QStringLiteral("--port"), QString::number(editor.port()),
                   QStringLiteral("--route"), route.fileName(), QStringLiteral("--step-size"),
                   QStringLiteral("100"), QStringLiteral("--steps"), QStringLiteral("5"),
                   QStringLiteral("--rate"), QStringLiteral("50")});

    QVERIFY(process.waitForFinished(Patience));
    QCOMPARE(process.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(editor.reports().size(), 10, Patience);
    QVector<qint32> xs;
    for (const Report& report : editor.reports()) {
        if (!report.isInfo) {
            xs << report.x;
            QCOMPARE(report.y, 2000);
            QCOMPARE(report.z, 5);
        }
    }
    // The first report comes after the first step, so 1000 itself is missing. Steps of 100 reach
    // the end of the route at 1300 with the third, and the walk then turns round: 1200, 1100.
    QCOMPARE(xs, QVector<qint32>({1100, 1200, 1300, 1200, 1100}));
}

void TestBotSim::endsWhenTheEditorCloses()
{
    FakeEditor editor;
    QProcess process;
    // No --steps here, so that it is the closed connection that ends the run and not a step count.
    process.start(simulator(), {QStringLiteral("--port"), QString::number(editor.port()),
                                QStringLiteral("--rate"), QStringLiteral("20")});

    // This wait runs the event loop while the simulator is still alive, unlike the tests that let
    // it finish first. Having reports also guarantees that there is a socket to close.
    QTRY_VERIFY_WITH_TIMEOUT(editor.reports().size() >= 4, Patience);
    editor.socket()->close();

    QVERIFY(process.waitForFinished(Patience));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The exit status is 0 for a normal end too, so the printed reason is what tells the two
    // apart.
    QVERIFY(process.readAllStandardOutput().contains("the editor closed the connection"));
}

// The first character teleports at step 2 and is silent from step 3; the
// connection closes after step 2 and comes back for steps 3 and 4.
void TestBotSim::silenceClosingAndTeleport()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile route(dir.filePath(QStringLiteral("route.txt")));
    QVERIFY(route.open(QIODevice::WriteOnly));
    route.write("1000,2000,5\n1300,2000,5\n");
    route.close();

    FakeEditor editor;
    QProcess process;
    process.start(simulator(), {QStringLiteral("--port"),
                                QString::number(editor.port()),
                                QStringLiteral("--route"),
                                route.fileName(),
                                QStringLiteral("--step-size"),
                                QStringLiteral("100"),
                                QStringLiteral("--characters"),
                                QStringLiteral("2"),
                                QStringLiteral("--steps"),
                                QStringLiteral("4"),
                                QStringLiteral("--rate"),
                                QStringLiteral("50"),
                                QStringLiteral("--teleport-after"),
                                QStringLiteral("2"),
                                QStringLiteral("--teleport-to"),
                                QStringLiteral("50000,60000,7"),
                                QStringLiteral("--silent-after"),
                                QStringLiteral("3"),
                                QStringLiteral("--close-after"),
                                QStringLiteral("2"),
                                QStringLiteral("--reconnect-delay"),
                                QStringLiteral("100")});

    // Both connections are made and closed by the simulator before this returns; they are accepted
    // and read in the wait for the reports below.
    QVERIFY(process.waitForFinished(Patience));
    QCOMPARE(process.exitCode(), 0);
    // Two steps of two characters, then two of the second one alone.
    QTRY_COMPARE_WITH_TIMEOUT(editor.reports().size(), 12, Patience);
    // Compared after the wait, because connections are counted only when the event loop accepts
    // them.
    QCOMPARE(editor.connections(), 2);
    QStringList first;
    int second = 0;
    for (const Report& report : editor.reports()) {
        if (report.isInfo)
            continue;
        if (report.objId == 1001)
            first << QStringLiteral("%1,%2,%3").arg(report.x).arg(report.y).arg(report.z);
        else
            ++second;
    }
    // Step 1 walks 100 from the start of the route and step 2 lands on the teleport target, with
    // its own y and z. Both were sent over the first connection, so the order does not depend on
    // how the two connections are read.
    QCOMPARE(first, QStringList({QStringLiteral("1100,2000,5"), QStringLiteral("50000,60000,7")}));
    // The second character is neither moved away nor silenced: one movement in each of the four
    // steps.
    QCOMPARE(second, 4);
}

void TestBotSim::reportsWhenItCannotConnect()
{
    const quint16 port = closedPort();
    QVERIFY(port != 0);
    QProcess process;
    process.start(simulator(), {QStringLiteral("--port"), QString::number(port)});

    QVERIFY(process.waitForFinished(Patience));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Status 2 stands for a failed connection, apart from the 1 for bad options.
    QCOMPARE(process.exitCode(), 2);
    const QString message = QString::fromUtf8(process.readAllStandardError());
    // The system's own reason follows the colon and differs between platforms, so only the text
    // around it is checked.
    QVERIFY2(message.contains(QStringLiteral("cannot connect to 127.0.0.1:%1: ").arg(port)),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("is the editor running?")), qPrintable(message));
}

void TestBotSim::rejectsBadOptions_data()
{
    // The message column holds just a part of the expected error, mostly the name of the option at
    // fault.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("port 0") << QStringList{QStringLiteral("--port"), QStringLiteral("0")}
                            << QStringLiteral("--port");
    QTest::newRow("rate 0") << QStringList{QStringLiteral("--rate"), QStringLiteral("0")}
                            << QStringLiteral("--rate");
    QTest::newRow("no characters")
        << QStringList{QStringLiteral("--characters"), QStringLiteral("0")}
        << QStringLiteral("--characters");
    QTest::newRow("start without z")
        << QStringList{QStringLiteral("--start"), QStringLiteral("1,2")}
        << QStringLiteral("--start");
    QTest::newRow("teleport target without z")
        << QStringList{QStringLiteral("--teleport-to"), QStringLiteral("1,2")}
        << QStringLiteral("--teleport-to");
    QTest::newRow("negative silence")
        << QStringList{QStringLiteral("--silent-after"), QStringLiteral("-1")}
        << QStringLiteral("--silent-after");
    // The path is expected in the message exactly as it was given, relative and unresolved.
    QTest::newRow("missing route file")
        << QStringList{QStringLiteral("--route"), QStringLiteral("no-such-folder/route.txt")}
        << QStringLiteral("cannot read route file no-such-folder/route.txt");
}

void TestBotSim::rejectsBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    QProcess process;
    process.start(simulator(), arguments);

    QVERIFY(process.waitForFinished(Patience));
    // Status 1 and not 2 shows that the run stopped at the options and not at a failed connection.
    QCOMPARE(process.exitCode(), 1);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(error.contains(message), qPrintable(error));
}

// A QCoreApplication is enough: it supplies the event loop that the sockets need and runs without
// a display.
QTEST_GUILESS_MAIN(TestBotSim)
#include "tst_botsim.moc"
