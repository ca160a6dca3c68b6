#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>

// Consistent copies of a route file taken with SQLite's online backup, so
// that a copy is whole even while a bot script writes to the file. Copies go
// into one folder, named after the file, a short tag of its full path (two
// files of the same name in different folders keep apart) and the time; the
// newest Kept ones per file stay, older ones are deleted.
class SafetyCopy
{
    Q_DECLARE_TR_FUNCTIONS(SafetyCopy)

public:
    static constexpr int Kept = 5;

    enum class Result { Made, TooLarge, Failed };

    // Copies routeFile into folder unless it is larger than maxBytes. path
    // receives the copy's path, message what went wrong or why it was
    // skipped. readStarted, when given, is called exactly once: as soon as
    // the copy's view of the file is fixed by a read transaction, or when no
    // copy will be made. From then on the copy shows the file as it was then;
    // a write from another connection waits until the copy is done (or, with
    // a write-ahead log, stays out of it). Safe to run on a thread of its own.
    static Result make(const QString& routeFile, const QString& folder, qint64 maxBytes,
                       QString* path, QString* message,
                       const std::function<void()>& readStarted = {});

    // The copies of routeFile in folder, oldest first.
    static QStringList copiesOf(const QString& routeFile, const QString& folder);
};
