#include "botlink/zelvarsocketserver.h"

#include "botlink/zelvarframedecoder.h"

#include <QTcpServer>
#include <QTcpSocket>

ZelvarSocketServer::ZelvarSocketServer(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<ZelvarObjectInfo>();
    qRegisterMetaType<ZelvarObjectMovingInfo>();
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
    m_readBufferSize = size;
    for (auto& connection : m_connections)
        connection.first->setReadBufferSize(size);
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
        socket->setReadBufferSize(m_readBufferSize);
        connect(socket, &QTcpSocket::readyRead, this, &ZelvarSocketServer::readyRead);
        connect(socket, &QTcpSocket::disconnected, this, &ZelvarSocketServer::disconnected);
        m_connections.emplace(
            socket,
            std::make_unique<ZelvarFrameDecoder>(
                [this](const ZelvarObjectInfo& info) { emit objectInfoUpdated(info); },
                [this](const ZelvarObjectMovingInfo& info) { emit objectMovingUpdated(info); }));
    }
}

void ZelvarSocketServer::readyRead()
{
    if (auto socket = qobject_cast<QTcpSocket*>(sender()))
        receive(socket);
}

// Takes everything the connection has and decodes the frames it completes.
void ZelvarSocketServer::receive(QTcpSocket* socket)
{
    const auto connection = m_connections.find(socket);
    if (connection == m_connections.end())
        return;
    ZelvarFrameDecoder& decoder = *connection->second;
    while (socket->bytesAvailable() > 0) {
        if (!decoder.feed(socket->readAll())) {
            // A negative or oversized length: the stream cannot be followed
            // any further, so the connection is closed.
            dropConnection(socket);
            socket->abort();
            return;
        }
    }
}

void ZelvarSocketServer::disconnected()
{
    if (auto socket = qobject_cast<QTcpSocket*>(sender()))
        dropConnection(socket);
}

void ZelvarSocketServer::dropConnection(QTcpSocket* socket)
{
    m_connections.erase(socket);
    socket->disconnect(this);
    socket->deleteLater();
}

#include "moc_zelvarsocketserver.cpp"
