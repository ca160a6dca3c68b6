/*
 * Runs one bot connection as a small state machine on the event loop. start() arms the connect
 * timer and dials; onConnected() sends the first step at once and lets the step timer repeat
 * sendStep(). A planned close sets m_closing or m_reconnecting before disconnecting, and
 * onDisconnected() reads those flags to tell a finished run, a pause before another start() and a
 * lost connection apart. Endings go through finish(), which lets only the first outcome out.
 */
#include "botsim/botsimulator.h"

#include "botsim/frameencoder.h"

BotSimulator::BotSimulator(std::vector<Character> characters, QObject* parent)
    : QObject(parent)
    , m_characters(std::move(characters))
{
    m_stepTimer.setInterval(500);
    m_connectTimer.setInterval(5000);
    m_connectTimer.setSingleShot(true);
    connect(&m_socket, &QTcpSocket::connected, this, &BotSimulator::onConnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &BotSimulator::onError);
    connect(&m_socket, &QTcpSocket::disconnected, this, &BotSimulator::onDisconnected);
    connect(&m_connectTimer, &QTimer::timeout, this, &BotSimulator::onConnectTimeout);
    connect(&m_stepTimer, &QTimer::timeout, this, &BotSimulator::sendStep);
}

void BotSimulator::start(const QString& host, quint16 port)
{
    m_host = host;
    m_port = port;
    // Armed before dialling, so that a failure reported from inside connectToHost() finds the
    // timer running and finish() can stop it.
    m_connectTimer.start();
    m_socket.connectToHost(host, port);
}

void BotSimulator::onConnected()
{
    m_connectTimer.stop();
    m_connected = true;
    emit connected();
    sendStep();
    // With a step limit of 1 the sendStep() above has already begun closing, and starting the
    // timer would undo its stop().
    if (!m_closing)
        m_stepTimer.start();
}

void BotSimulator::onError(QAbstractSocket::SocketError error)
{
    // onDisconnected() ignores attempts that never connected, so such an error must end the run
    // here. This covers a failed reconnect too, because m_connected is cleared before the new
    // attempt. Later errors are only kept for onDisconnected() to judge.
    if (!m_connected) {
        finish(CannotConnect, cannotConnect(m_socket.errorString()));
        return;
    }
    m_lastError = error;
    m_lastErrorString = m_socket.errorString();
}

void BotSimulator::onDisconnected()
{
    if (!m_connected)
        return;
    m_stepTimer.stop();
    if (m_reconnecting) {
        // Closed on purpose: connects again, as a bot script restarted by
        // its user would.
        m_reconnecting = false;
        m_connected = false;
        QTimer::singleShot(m_reconnectDelayMs, this, [this] { start(m_host, m_port); });
        return;
    }
    if (m_closing) {
        finish(Done, QStringLiteral("sent %1 steps, connection closed").arg(m_steps));
    } else if (m_lastError == QAbstractSocket::UnknownSocketError
               || m_lastError == QAbstractSocket::RemoteHostClosedError) {
        finish(Done,
               QStringLiteral("the editor closed the connection after %1 steps").arg(m_steps));
    } else {
        finish(ConnectionLost, QStringLiteral("connection to %1:%2 lost after %3 steps: %4")
                                   .arg(m_host)
                                   .arg(m_port)
                                   .arg(m_steps)
                                   .arg(m_lastErrorString));
    }
}

void BotSimulator::onConnectTimeout()
{
    // finish() comes before abort(), so signals raised by the abort cannot replace this outcome.
    finish(CannotConnect,
           cannotConnect(QStringLiteral("no answer within %1 ms").arg(m_connectTimer.interval())));
    m_socket.abort();
}

void BotSimulator::sendStep()
{
    const qint64 step = m_steps + 1;
    bool first = true;
    for (Character& character : m_characters) {
        WorldPosition at = character.walker->step();
        if (first) {
            // The shift is worked out at this one step and then kept: with the walker at
            // 16050,16000,0 and the target 30000,30000,0 it is 13950,14000,0, so a walker at
            // 16100,16000,0 next is reported at 30050,30000,0.
            if (m_teleportStep > 0 && step == m_teleportStep) {
                m_teleportShift = {m_teleportTarget.x - at.x, m_teleportTarget.y - at.y,
                                   m_teleportTarget.z - at.z};
            }
            at = {at.x + m_teleportShift.x, at.y + m_teleportShift.y, at.z + m_teleportShift.z};
        }
        const bool silent = first && m_silentAfter > 0 && step >= m_silentAfter;
        first = false;
        if (silent)
            continue;
        m_socket.write(FrameEncoder::infoFrame(character.objId, character.name, at.x, at.y, at.z));
        m_socket.write(FrameEncoder::movingFrame(character.objId, at.x, at.y, at.z));
    }
    m_steps = step;
    // m_steps carries on across a reconnect, so the equality test for m_closeAfter below holds at
    // one step of a run. If both limits fall on the same step, the step limit wins.
    if (m_stepLimit > 0 && m_steps >= m_stepLimit) {
        m_stepTimer.stop();
        m_closing = true;
        // Sends what is still buffered before closing.
        m_socket.disconnectFromHost();
    } else if (m_closeAfter > 0 && m_steps == m_closeAfter) {
        m_stepTimer.stop();
        m_reconnecting = true;
        m_socket.disconnectFromHost();
    }
}

void BotSimulator::finish(Outcome outcome, const QString& message)
{
    if (m_finished)
        return;
    m_finished = true;
    m_stepTimer.stop();
    m_connectTimer.stop();
    emit finished(outcome, message);
}

QString BotSimulator::cannotConnect(const QString& reason) const
{
    return QStringLiteral("cannot connect to %1:%2: %3 \u2014 is the editor running? Start "
                          "Marlwick first (it takes bots on port 6661 unless started with "
                          "--port N) or point --host/--port at it.")
        .arg(m_host)
        .arg(m_port)
        .arg(reason);
}

#include "moc_botsimulator.cpp"
