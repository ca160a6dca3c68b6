#pragma once

#include "botsim/walker.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <vector>

// Plays bot scripts for the editor: connects to its bot port and, once per
// step, moves every character and reports it with an info frame and a
// movement frame. Finishes after the step limit (closing the connection once
// everything is sent), when the editor closes the connection, or when the
// connection cannot be made. It can also play the awkward cases of live bots:
// the first character going silent, the connection closing and coming back,
// and the first character teleporting.
class BotSimulator : public QObject
{
    Q_OBJECT

public:
    // How a run ended; the values are the program's exit statuses.
    enum Outcome { Done = 0, CannotConnect = 2, ConnectionLost = 3 };
    Q_ENUM(Outcome)

    struct Character
    {
        quint32 objId = 0;
        QString name;
        std::unique_ptr<Walker> walker;
    };

    explicit BotSimulator(std::vector<Character> characters, QObject* parent = nullptr);

    void setStepInterval(int milliseconds) { m_stepTimer.setInterval(milliseconds); }
    // 0 walks on until the editor goes away.
    void setStepLimit(qint64 steps) { m_stepLimit = steps; }
    // How long connecting may take before the run gives up.
    void setConnectTimeout(int milliseconds) { m_connectTimer.setInterval(milliseconds); }
    // From this step on (counted from 1; 0 never) the first character is
    // no longer reported, while the connection stays open.
    void setSilentAfter(qint64 steps) { m_silentAfter = steps; }
    // After this step (0 never) the connection closes; it is made again
    // delayMs later and the walk goes on.
    void setCloseAfter(qint64 steps, int delayMs)
    {
        m_closeAfter = steps;
        m_reconnectDelayMs = delayMs;
    }
    // From this step on (0 never) the first character is reported shifted,
    // so that at that step it appears at target.
    void setTeleport(qint64 step, const WorldPosition& target)
    {
        m_teleportStep = step;
        m_teleportTarget = target;
    }

    const std::vector<Character>& characters() const { return m_characters; }
    qint64 stepsSent() const { return m_steps; }

    void start(const QString& host, quint16 port);

signals:
    void connected();
    // Emitted once; message says what happened in a sentence for the user.
    void finished(BotSimulator::Outcome outcome, const QString& message);

private:
    void onConnected();
    void onError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void onConnectTimeout();
    void sendStep();
    void finish(Outcome outcome, const QString& message);
    QString cannotConnect(const QString& reason) const;

    std::vector<Character> m_characters;
    QTcpSocket m_socket;
    QTimer m_stepTimer;
    QTimer m_connectTimer;
    QString m_host;
    quint16 m_port = 0;
    qint64 m_stepLimit = 0;
    qint64 m_silentAfter = 0;
    qint64 m_closeAfter = 0;
    int m_reconnectDelayMs = 0;
    bool m_reconnecting = false;
    qint64 m_teleportStep = 0;
    WorldPosition m_teleportTarget;
    // What the teleport adds to the first character's walk.
    WorldPosition m_teleportShift;
    qint64 m_steps = 0;
    bool m_connected = false;
    bool m_closing = false;
    bool m_finished = false;
    QAbstractSocket::SocketError m_lastError = QAbstractSocket::UnknownSocketError;
    QString m_lastErrorString;
};
