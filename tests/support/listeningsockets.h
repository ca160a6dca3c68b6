#pragma once

#include <QHostAddress>
#include <QList>

// What the system itself lists about listening TCP sockets, apart from what
// the program that opened them reports.
namespace ListeningSockets {

// The local address of every TCP socket in this process's network namespace
// that listens on port, IPv4 and IPv6, from the system's socket tables.
QList<QHostAddress> addresses(quint16 port);

} // namespace ListeningSockets
