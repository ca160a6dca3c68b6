#include "botlink/zelvarsocketserver.h"

#include "botlink/zelvarframedecoder.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>

namespace {

// The most bytes handed to a decoder at once; a turn checks its time budget
// after each chunk.
constexpr qint64 ChunkSize = 64 * 1024;

constexpr int StallCheckIntervalMs = 1000;

// The number of descriptors this process may hold open, or a generous
// figure when the system does not say.
qint64 descriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1 << 20;
    return qint64(limit.rlim_cur);
}

} // namespace

ZelvarSocketServer::ZelvarSocketServer(QObject* parent)
    : QObject(parent)
    , m_clock([] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    })
    , m_chunk(int(ChunkSize), Qt::Uninitialized)
{
    qRegisterMetaType<ZelvarObjectInfo>();
    qRegisterMetaType<ZelvarObjectMovingInfo>();
    qRegisterMetaType<ZelvarReportBatch>();
    m_turnTimer.setSingleShot(true);
    m_turnTimer.setInterval(0);
    connect(&m_turnTimer, &QTimer::timeout, this, &ZelvarSocketServer::timerTurn);
    m_stallTimer.setInterval(StallCheckIntervalMs);
    connect(&m_stallTimer, &QTimer::timeout, this, &ZelvarSocketServer::dropStalledConnections);
    setMaxConnections(DefaultMaxConnections);
}

ZelvarSocketServer::~ZelvarSocketServer()
{
    closeListeners();
    // closeListeners handed the open connections to this object. They are
    // unhooked before closing so that no notification reaches a server that
    // is being destroyed.
    for (auto& connection : m_connections) {
        QTcpSocket* socket = connection.first;
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    m_connections.clear();
}

bool ZelvarSocketServer::startListening(quint16 port, const QHostAddress& address)
{
    closeListeners();
    m_listenFailures.clear();
    // The peer is not authenticated, so by default only this machine may connect.
    const QList<QHostAddress> addresses =
        address.isNull() ? QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost),
                                               QHostAddress(QHostAddress::LocalHostIPv6)}
                         : QList<QHostAddress>{address};
    for (const QHostAddress& listenAddress : addresses) {
        auto server = new QTcpServer(this);
        // With port 0 every loopback address takes the port the first one got,
        // so that one port number reaches the editor over either address.
        const quint16 listenPort = port == 0 && !m_servers.empty() ? serverPort() : port;
        if (!server->listen(listenAddress, listenPort)) {
            m_listenFailures.append({listenAddress, listenPort, server->errorString()});
            delete server;
            continue;
        }
        connect(server, &QTcpServer::newConnection, this, &ZelvarSocketServer::newConnection);
        m_servers.push_back(server);
    }
    return !m_servers.empty();
}

QList<quint16> ZelvarSocketServer::serverPorts() const
{
    QList<quint16> ports;
    for (const QTcpServer* server : m_servers)
        ports.append(server->serverPort());
    return ports;
}

quint16 ZelvarSocketServer::serverPort() const
{
    return m_servers.empty() ? 0 : m_servers.front()->serverPort();
}

QStringList ZelvarSocketServer::listeningEndpoints() const
{
    QStringList endpoints;
    for (const QTcpServer* server : m_servers)
        endpoints << endpoint(server->serverAddress(), server->serverPort());
    return endpoints;
}

bool ZelvarSocketServer::listensOnLoopback() const
{
    for (const QTcpServer* server : m_servers) {
        const QHostAddress address = server->serverAddress();
        if (address == QHostAddress(QHostAddress::LocalHost)
            || address == QHostAddress(QHostAddress::AnyIPv4)
            || address == QHostAddress(QHostAddress::Any))
            return true;
    }
    return false;
}

QString ZelvarSocketServer::endpoint(const QHostAddress& address, quint16 port)
{
    const QString text = address.toString();
    const QString host =
        text.contains(QLatin1Char(':')) ? QLatin1Char('[') + text + QLatin1Char(']') : text;
    return host + QLatin1Char(':') + QString::number(port);
}

void ZelvarSocketServer::setReadBufferSize(qint64 size)
{
    m_readBufferSize = std::max<qint64>(size, 1);
    for (auto& connection : m_connections) {
        if (!connection.second.paused)
            connection.first->setReadBufferSize(m_readBufferSize);
    }
}

void ZelvarSocketServer::setBufferLimit(qint64 bytes)
{
    m_bufferLimit = std::max<qint64>(bytes, ZelvarFrameDecoder::MaxFrameLength);
    if (m_heldBytes < m_bufferLimit)
        resumeAll();
}

void ZelvarSocketServer::setMaxConnections(int count)
{
    const qint64 available = std::max<qint64>(descriptorLimit() - ReservedDescriptors, 1);
    m_maxConnections = int(std::clamp<qint64>(count, 1, available));
}

void ZelvarSocketServer::closeListeners()
{
    // Connections already accepted stay open: hand them over to this object.
    for (QTcpServer* server : m_servers) {
        for (auto& connection : m_connections) {
            if (connection.first->parent() == server)
                connection.first->setParent(this);
        }
        delete server;
    }
    m_servers.clear();
}

void ZelvarSocketServer::newConnection()
{
    auto server = qobject_cast<QTcpServer*>(sender());
    if (!server)
        return;
    while (server->hasPendingConnections()) {
        QTcpSocket* socket = server->nextPendingConnection();
        if (connectionCount() >= m_maxConnections) {
            // Closed at once, so that its descriptor is free again before
            // the editor needs one for its own files.
            socket->abort();
            delete socket;
            emit connectionRefused(m_maxConnections);
            continue;
        }
        socket->setReadBufferSize(m_readBufferSize);
        connect(socket, &QTcpSocket::readyRead, this, &ZelvarSocketServer::readyRead);
        connect(socket, &QTcpSocket::disconnected, this, &ZelvarSocketServer::disconnected);
        Connection& connection = m_connections[socket];
        connection.lastReadAt = m_clock();
        if (!m_stallTimer.isActive())
            m_stallTimer.start();
        // Entries of the map keep their address for their lifetime.
        std::unordered_set<quint32>* objIds = &connection.objIds;
        connection.decoder = std::make_unique<ZelvarFrameDecoder>(
            [this, objIds](const ZelvarObjectInfo& info) {
                objIds->insert(info.objId);
                m_batch.infos.push_back(info);
            },
            [this, objIds](const ZelvarObjectMovingInfo& info) {
                objIds->insert(info.objId);
                m_batch.movings.push_back(info);
            });
        // Bytes that arrived with the connection raise no notification of
        // their own.
        if (socket->bytesAvailable() > 0)
            enqueue(socket, connection);
    }
}

void ZelvarSocketServer::readyRead()
{
    auto socket = qobject_cast<QTcpSocket*>(sender());
    const auto found = m_connections.find(socket);
    if (found == m_connections.end() || found->second.paused)
        return;
    Connection& connection = found->second;
    if (!connection.queued) {
        connection.queued = true;
        m_ready.push_back(socket);
    }
    // Read at once, sparing a round through the event loop per notification,
    // until such turns add up to a turn's time budget; then the rest waits
    // for a turn from the event loop, which starts the count afresh.
    if (m_inTurn || m_turnTimer.isActive() || m_directTurnsNs >= TurnBudgetMs * 1000000LL) {
        if (!m_turnTimer.isActive())
            m_turnTimer.start();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    runTurn();
    m_directTurnsNs += clock.nsecsElapsed();
}

void ZelvarSocketServer::enqueue(QTcpSocket* socket, Connection& connection)
{
    if (!connection.queued) {
        connection.queued = true;
        m_ready.push_back(socket);
    }
    if (!m_turnTimer.isActive())
        m_turnTimer.start();
}

void ZelvarSocketServer::timerTurn()
{
    m_directTurnsNs = 0;
    runTurn();
}

void ZelvarSocketServer::runTurn()
{
    // A receiver of the batch that runs the event loop may start a turn
    // inside this one.
    const bool outerTurn = m_inTurn;
    m_inTurn = true;
    QElapsedTimer clock;
    clock.start();
    const qint64 budget = qint64(TurnBudgetMs) * 1000000;
    qint64 bytes = 0;
    while (!m_ready.empty() && bytes < TurnByteBudget && clock.nsecsElapsed() < budget) {
        QTcpSocket* socket = m_ready.front();
        m_ready.pop_front();
        const auto found = m_connections.find(socket);
        if (found == m_connections.end())
            continue;
        Connection& connection = found->second;
        connection.queued = false;
        const qint64 allowed = allowance(connection);
        if (allowed == 0) {
            pause(socket, connection);
            continue;
        }
        const qint64 count = readChunk(socket, connection, allowed);
        if (count < 0)
            continue;
        bytes += count;
        if (socket->bytesAvailable() > 0) {
            connection.queued = true;
            m_ready.push_back(socket);
        }
    }
    emitBatch();
    m_inTurn = outerTurn;
    if (!m_ready.empty())
        m_turnTimer.start();
}

qint64 ZelvarSocketServer::allowance(const Connection& connection) const
{
    if (m_heldBytes < m_bufferLimit)
        return ChunkSize;
    return connection.decoder->unitRemainder();
}

qint64 ZelvarSocketServer::readChunk(QTcpSocket* socket, Connection& connection, qint64 maxBytes)
{
    // Copied into one reused chunk: cheaper than taking over the socket's
    // own blocks, which it then has to allocate afresh.
    const qint64 count = socket->read(m_chunk.data(), std::min(maxBytes, ChunkSize));
    if (count <= 0)
        return 0;
    connection.lastReadAt = m_clock();
    ZelvarFrameDecoder& decoder = *connection.decoder;
    if (!decoder.feed(m_chunk.constData(), int(count))) {
        // A negative or oversized length: the stream cannot be followed any
        // further, so the connection is closed.
        dropConnection(socket);
        socket->abort();
        return -1;
    }
    m_heldBytes += decoder.heldBytes() - connection.held;
    connection.held = decoder.heldBytes();
    if (m_heldBytes < m_bufferLimit && !m_paused.empty())
        resumeAll();
    return count;
}

void ZelvarSocketServer::setClock(Clock clock)
{
    m_clock = std::move(clock);
    const qint64 now = m_clock();
    for (auto& connection : m_connections)
        connection.second.lastReadAt = now;
}

void ZelvarSocketServer::dropStalledConnections()
{
    const qint64 now = m_clock();
    std::vector<QTcpSocket*> stalled;
    for (const auto& connection : m_connections) {
        // A paused connection is not read, so its silence is not its own.
        if (connection.second.held > 0 && !connection.second.paused
            && now - connection.second.lastReadAt >= StalledFrameTimeoutMs
            && connection.first->bytesAvailable() == 0)
            stalled.push_back(connection.first);
    }
    for (QTcpSocket* socket : stalled) {
        dropConnection(socket);
        socket->abort();
        emit connectionStalled(StalledFrameTimeoutMs / 1000);
    }
    if (!stalled.empty() && !m_turnTimer.isActive())
        m_turnTimer.start();
}

void ZelvarSocketServer::pause(QTcpSocket* socket, Connection& connection)
{
    if (connection.paused)
        return;
    connection.paused = true;
    // A read buffer no larger than what it holds stops the socket reading
    // from the system; the peer's further bytes wait there.
    socket->setReadBufferSize(std::max<qint64>(socket->bytesAvailable(), 1));
    m_paused.push_back(socket);
}

void ZelvarSocketServer::resumeAll()
{
    std::vector<QTcpSocket*> paused;
    paused.swap(m_paused);
    for (QTcpSocket* socket : paused) {
        const auto found = m_connections.find(socket);
        if (found == m_connections.end())
            continue;
        found->second.paused = false;
        socket->setReadBufferSize(m_readBufferSize);
        if (socket->bytesAvailable() > 0)
            enqueue(socket, found->second);
    }
}

void ZelvarSocketServer::emitBatch()
{
    emitReports();
    if (m_closedObjIds.empty())
        return;
    // A bot that reconnected at once may report its characters on a new
    // connection already: those are not gone.
    for (const auto& connection : m_connections) {
        for (const quint32 objId : connection.second.objIds)
            m_closedObjIds.erase(objId);
    }
    QVector<quint32> closed(m_closedObjIds.begin(), m_closedObjIds.end());
    m_closedObjIds.clear();
    if (closed.isEmpty())
        return;
    std::sort(closed.begin(), closed.end());
    emit connectionsClosed(closed);
}

void ZelvarSocketServer::emitReports()
{
    if (m_batch.empty())
        return;
    // A receiver that runs the event loop could start another turn: that
    // one fills a batch of its own.
    ZelvarReportBatch batch;
    batch.infos.swap(m_batch.infos);
    batch.movings.swap(m_batch.movings);
    emit reportsReceived(batch);
    if (m_batch.empty()) {
        // Keep the lists' memory for the next turn.
        batch.clear();
        m_batch.infos.swap(batch.infos);
        m_batch.movings.swap(batch.movings);
    }
}

void ZelvarSocketServer::disconnected()
{
    auto socket = qobject_cast<QTcpSocket*>(sender());
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    // The frames the peer completed before it closed are still decoded; a
    // socket reads at most its read buffer size ahead, so this is bounded.
    while (socket->bytesAvailable() > 0) {
        const qint64 count = readChunk(socket, found->second, ChunkSize);
        if (count < 0)
            return;
        if (count == 0)
            break;
    }
    dropConnection(socket);
    if (!m_turnTimer.isActive())
        m_turnTimer.start();
}

void ZelvarSocketServer::dropConnection(QTcpSocket* socket)
{
    const auto found = m_connections.find(socket);
    if (found != m_connections.end()) {
        m_heldBytes -= found->second.held;
        m_closedObjIds.insert(found->second.objIds.begin(), found->second.objIds.end());
        m_connections.erase(found);
    }
    if (m_connections.empty())
        m_stallTimer.stop();
    m_paused.erase(std::remove(m_paused.begin(), m_paused.end(), socket), m_paused.end());
    socket->disconnect(this);
    socket->deleteLater();
    if (m_heldBytes < m_bufferLimit && !m_paused.empty())
        resumeAll();
}

#include "moc_zelvarsocketserver.cpp"
