#pragma once

#include "botlink/zelvarreportbatch.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QTcpServer;
class QTcpSocket;
class ZelvarFrameDecoder;

// Receives the bot scripts' reports: accepts TCP connections up to a limit,
// cuts each connection's byte stream into frames and hands the decoded
// reports on in batches, one per turn. Runs on the GUI thread and never sends
// anything back.
//
// A turn reads the connections that have bytes waiting in turn, one chunk at
// a time, for at most TurnBudgetMs or TurnByteBudget, then emits what it
// decoded; what is left is read in a turn from the event loop. A read
// notification runs a turn at once unless such turns have already taken a
// turn's budget since the event loop last ran one, so the event loop gets
// control at least every few milliseconds however fast bots send.
//
// Memory stays bounded: each connection takes at most its read buffer size
// ahead from the system, and while the partial frames held over all
// connections reach the buffer limit, only the frames already begun are read
// on; the other connections wait, their bytes left with the system, until it
// drains. A connection that leaves a frame unfinished and sends nothing more
// for StalledFrameTimeoutMs is closed, so that a stalled peer cannot keep its
// share of that limit from the others for good.
class ZelvarSocketServer : public QObject
{
    Q_OBJECT

public:
    enum RequestType { UpdateObjectInfo = 0, UpdateObjectMoving = 1 };
    Q_ENUM(RequestType)

    static constexpr int DefaultMaxConnections = 256;
    // Descriptors never given to bot connections, whatever the setting: the
    // editor's own files, database, display and listeners need them.
    static constexpr int ReservedDescriptors = 256;
    static constexpr qint64 DefaultReadBufferSize = 64 * 1024;
    static constexpr qint64 DefaultBufferLimit = 64 * 1024 * 1024;
    // A turn ends after this long or after this many bytes, whichever
    // comes first.
    static constexpr int TurnBudgetMs = 4;
    static constexpr qint64 TurnByteBudget = 4 * 1024 * 1024;
    static constexpr int StalledFrameTimeoutMs = 30000;
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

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

    // How many bytes a connection takes from the system ahead of decoding
    // (at least 1). Applies to open and future connections.
    void setReadBufferSize(qint64 size);
    // The bytes of partial frames held over all connections above which only
    // frames already begun are read on (at least one frame's worth).
    void setBufferLimit(qint64 bytes);
    // The most bot connections open at once; further ones are refused. Held
    // below the process's descriptor limit less ReservedDescriptors.
    void setMaxConnections(int count);
    int maxConnections() const { return m_maxConnections; }
    int connectionCount() const { return int(m_connections.size()); }
    // The bytes of partial frames held now over all connections.
    qint64 heldBytes() const { return m_heldBytes; }

    // Replaces the steady system clock, so that a test can set the time.
    void setClock(Clock clock);
    // Closes every connection that holds an unfinished frame and has not
    // sent a byte for StalledFrameTimeoutMs; run every second by a timer
    // while connections are open.
    void dropStalledConnections();

signals:
    // The reports of one turn; emitted only when there are any.
    void reportsReceived(const ZelvarReportBatch& batch);
    // A connection was closed at once because limit connections were open.
    void connectionRefused(int limit);
    // A connection was closed because it left a frame unfinished for
    // seconds.
    void connectionStalled(int seconds);
    // Connections closed (by the peer, or for a broken stream): the objIds
    // they reported that no open connection reports too. Emitted after the
    // batch holding their last reports.
    void connectionsClosed(const QVector<quint32>& objIds);

private slots:
    void newConnection();
    void readyRead();
    void disconnected();
    void timerTurn();

private:
    struct Connection
    {
        std::unique_ptr<ZelvarFrameDecoder> decoder;
        // The decoder's held bytes as last counted into m_heldBytes.
        qint64 held = 0;
        // Every objId the connection has reported.
        std::unordered_set<quint32> objIds;
        // When a byte was last read from the connection (clock time).
        qint64 lastReadAt = 0;
        bool queued = false;
        bool paused = false;
    };

    void closeListeners();
    void runTurn();
    void enqueue(QTcpSocket* socket, Connection& connection);
    // Reads at most maxBytes from the socket into its decoder and returns
    // the bytes read, or -1 when the connection was dropped for a broken
    // stream.
    qint64 readChunk(QTcpSocket* socket, Connection& connection, qint64 maxBytes);
    // How much the connection may read now: everything while the held bytes
    // are below the limit, else only the rest of the unit it has begun.
    qint64 allowance(const Connection& connection) const;
    void pause(QTcpSocket* socket, Connection& connection);
    void resumeAll();
    // The batch, then the objIds of closed connections.
    void emitBatch();
    void emitReports();
    void dropConnection(QTcpSocket* socket);

    std::vector<QTcpServer*> m_servers;
    QList<ListenFailure> m_listenFailures;
    std::unordered_map<QTcpSocket*, Connection> m_connections;
    // Connections with bytes waiting to be read, in the order they are served.
    std::deque<QTcpSocket*> m_ready;
    std::vector<QTcpSocket*> m_paused;
    QTimer m_turnTimer;
    QTimer m_stallTimer;
    Clock m_clock;
    ZelvarReportBatch m_batch;
    // The objIds of connections closed since the last batch went out.
    std::unordered_set<quint32> m_closedObjIds;
    QByteArray m_chunk;
    qint64 m_readBufferSize = DefaultReadBufferSize;
    qint64 m_bufferLimit = DefaultBufferLimit;
    qint64 m_heldBytes = 0;
    // Time spent in turns run straight from read notifications since the
    // last turn from the event loop.
    qint64 m_directTurnsNs = 0;
    bool m_inTurn = false;
    int m_maxConnections = DefaultMaxConnections;
};
