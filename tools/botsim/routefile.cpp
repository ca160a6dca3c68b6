/*
 * Turns route text into points: read() loads a file and hands its text to parse(), which stops at
 * the first bad line.
 */
#include "botsim/routefile.h"

#include <QFile>
#include <QRegularExpression>

bool RouteFile::read(const QString& path, QVector<WorldPosition>* points, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read route file %1: %2").arg(path, file.errorString());
        return false;
    }
    return parse(QString::fromUtf8(file.readAll()), path, points, error);
}

bool RouteFile::parse(const QString& text, const QString& source, QVector<WorldPosition>* points,
                      QString* error)
{
    // The comma form is tried first so that " , " counts as one separator; matching the blanks
    // first would leave an empty field.
    static const QRegularExpression separators(QStringLiteral("\\s*,\\s*|\\s+"));
    QVector<WorldPosition> read;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The index counts blank and comment lines too, so i + 1 in the message is the line number an
    // editor shows.
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(separators);
        bool ok = fields.size() == 3;
        qint32 values[3] = {0, 0, 0};
        // Stops at the first field that fails, since a later success would set ok back to true.
        for (int f = 0; ok && f < 3; ++f)
            values[f] = fields.at(f).toInt(&ok);
        if (!ok) {
            *error = QStringLiteral("%1:%2: expected a point \"x y z\" or \"x,y,z\" in whole "
                                    "numbers, found \"%3\"")
                         .arg(source)
                         .arg(i + 1)
                         .arg(line);
            return false;
        }
        read.append(WorldPosition{values[0], values[1], values[2]});
    }
    // Points are gathered in a local list, so a failure leaves the caller's *points unchanged.
    if (read.isEmpty()) {
        *error = QStringLiteral("%1: the route has no points").arg(source);
        return false;
    }
    *points = read;
    return true;
}
