#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>

// Route database files for tests, written straight through SQLite with the
// editor's schema so every case can plant rows the editor itself never
// writes (fractional or NULL coordinates, repeated links, missing points).
namespace RouteFixture {

// Creates path (replacing any file there) with the point and link tables,
// then runs each statement in order. False with a message on failure.
bool create(const QString& path, const QStringList& statements, QString* error);

// Runs the statements on the existing file at path in one transaction of a
// connection of its own, as another program writing the file would.
bool write(const QString& path, const QStringList& statements, QString* error);

// The rows of a route with one fault of every kind the route checks find: a
// triangle of two-way links (1, 2, 3) with an isolated point (4), a point on
// top of another (5) reached by a one-way link only, a long link (to 7), a
// steep one (to 8), a row to a missing point (6) and a row repeating the
// first link the other way round.
QStringList faultyRoute();

// Statements (or any texts) written as a list of literals.
QStringList texts(std::initializer_list<const char*> list);

// The SHA-256 of the file's bytes, empty when it cannot be read: equal
// before and after, the file was not touched.
QByteArray fileHash(const QString& path);

} // namespace RouteFixture
