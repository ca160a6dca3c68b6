#pragma once

#include "botlink/zelvarobjectinfo.h"
#include "botlink/zelvarobjectmovinginfo.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <unordered_map>
#include <vector>

class QTcpServer;
class QTcpSocket;
class ZelvarFrameDecoder;

// Receives the bot scripts' reports: accepts any number of TCP connections,
// cuts each connection's byte stream into frames and emits every decoded
// report synchronously, in arrival order. Runs on the GUI thread; never sends
// anything back.
class ZelvarSocketServer : public QObject
{
    Q_OBJECT

public:
    enum RequestType { UpdateObjectInfo = 0, UpdateObjectMoving = 1 };
    Q_ENUM(RequestType)

    explicit ZelvarSocketServer(QObject* parent = nullptr);
    ~ZelvarSocketServer() override;

    // An address that could not be bound, and why.
    struct ListenFailure
    {
        QHostAddress address;
        quint16 port = 0;
        QString reason;
    };

    // Listens on port (0 lets the system pick one). A null address means the
    // loopback addresses 127.0.0.1 and ::1; any other address is used alone
    // (QHostAddress::Any for every address). Returns whether at least one
    // address was bound; listenFailures() names every one that was not.
    // Listening again first closes the earlier listeners.
    bool startListening(quint16 port, const QHostAddress& address = QHostAddress());
    // The ports actually bound, one per listening address.
    QList<quint16> serverPorts() const;
    // The first bound port, or 0 when nothing listens.
    quint16 serverPort() const;
    // Where the server listens, as "127.0.0.1:6661" and "[::1]:6661".
    QStringList listeningEndpoints() const;
    // The addresses the last startListening could not bind.
    QList<ListenFailure> listenFailures() const { return m_listenFailures; }
    // Whether bots on this machine reach the server at 127.0.0.1, the
    // address they use by default (bound alone or through an any-address).
    bool listensOnLoopback() const;
    // "address:port" with IPv6 addresses in brackets.
    static QString endpoint(const QHostAddress& address, quint16 port);

    // Caps how many bytes a connection takes from the system per read
    // notification (0, the default, takes whatever is there). Applies to
    // open and future connections.
    void setReadBufferSize(qint64 size);

signals:
    void objectInfoUpdated(ZelvarObjectInfo info);
    void objectMovingUpdated(ZelvarObjectMovingInfo info);

private slots:
    void newConnection();
    void readyRead();
    void disconnected();

private:
    void closeListeners();
    void receive(QTcpSocket* socket);
    void dropConnection(QTcpSocket* socket);

    std::vector<QTcpServer*> m_servers;
    QList<ListenFailure> m_listenFailures;
    // The cutting state of every open connection.
    std::unordered_map<QTcpSocket*, std::unique_ptr<ZelvarFrameDecoder>> m_connections;
    qint64 m_readBufferSize = 0;
};
