#pragma once

#include "support/routeschema.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

// Writes a benchmark's route file straight through SQLite, in one
// transaction: the tables, then points and links as they are added. The rows
// are committed and the file closed when the writer goes.
class RouteFileWriter
{
public:
    explicit RouteFileWriter(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        sqlite3_exec(m_db, RouteSchema, nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, "INSERT INTO point (id, x, y, z, name) VALUES (?, ?, ?, ?, ?);",
                           -1, &m_point, nullptr);
        sqlite3_prepare_v2(
            m_db, "INSERT INTO link (start_point_id, end_point_id, one_way) VALUES (?, ?, ?);", -1,
            &m_link, nullptr);
    }

    ~RouteFileWriter()
    {
        sqlite3_finalize(m_point);
        sqlite3_finalize(m_link);
        sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }

    RouteFileWriter(const RouteFileWriter&) = delete;
    RouteFileWriter& operator=(const RouteFileWriter&) = delete;

    // A null name is stored as NULL.
    void addPoint(qint64 id, double x, double y, double z = 0.0,
                  const QByteArray& name = QByteArray())
    {
        sqlite3_bind_int64(m_point, 1, id);
        sqlite3_bind_double(m_point, 2, x);
        sqlite3_bind_double(m_point, 3, y);
        sqlite3_bind_double(m_point, 4, z);
        if (name.isNull())
            sqlite3_bind_null(m_point, 5);
        else
            sqlite3_bind_text(m_point, 5, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_step(m_point);
        sqlite3_reset(m_point);
    }

    void addLink(qint64 start, qint64 end, bool oneWay)
    {
        sqlite3_bind_int64(m_link, 1, start);
        sqlite3_bind_int64(m_link, 2, end);
        sqlite3_bind_int(m_link, 3, oneWay ? 1 : 0);
        sqlite3_step(m_link);
        sqlite3_reset(m_link);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_point = nullptr;
    sqlite3_stmt* m_link = nullptr;
};
