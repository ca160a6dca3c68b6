#include "database/gpsdatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// How long a write waits for a lock held by another program (a bot script
// reading the same file) before it counts as failed.
constexpr int BusyTimeoutMs = 5000;

constexpr char CreatePointTable[] = "CREATE TABLE point ("
                                    " id INTEGER NOT NULL"
                                    " PRIMARY KEY AUTOINCREMENT,"
                                    " x REAL, y REAL, z REAL, name VARCHAR, radius REAL NOT NULL "
                                    "DEFAULT (0),"
                                    " temp_point INTEGER NOT NULL DEFAULT (0));";

constexpr char CreateLinkTable[] = "CREATE TABLE link"
                                   " (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                   " start_point_id INTEGER NOT NULL REFERENCES POINT (id) ON "
                                   "DELETE RESTRICT ON UPDATE RESTRICT,"
                                   " end_point_id INTEGER NOT NULL REFERENCES POINT (id) ON DELETE "
                                   "RESTRICT ON UPDATE RESTRICT,"
                                   " one_way INTEGER NOT NULL DEFAULT (0), temp_link INTEGER NOT "
                                   "NULL DEFAULT (0));";

int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

// Nearest whole number, halves upward: 10.5 -> 11, -10.5 -> -10.
int roundHalfUp(double value)
{
    return clampToInt(std::floor(value + 0.5));
}

// Toward zero: 10.9 -> 10, -10.9 -> -10.
int truncated(float value)
{
    return clampToInt(std::trunc(double(value)));
}

QString columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    if (!text || size == 0)
        return QString();
    return QString::fromUtf8(text, size);
}

void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    if (text.isEmpty()) {
        sqlite3_bind_text(statement, index, "", 0, SQLITE_STATIC);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

} // namespace

GpsDatabase::GpsDatabase(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_deferReports(true)
{
    if (path.isEmpty()) {
        m_errorString =
            tr("Не удалось открыть базу данных %1: %2").arg(path, tr("не указан путь к файлу"));
    } else {
        // Only a missing file gets the tables; an existing one is only read
        // until it has proved to be a route database.
        const bool exists = QFileInfo::exists(path);
        LoadedPoints loaded;
        std::vector<int> orphanIds;
        if (open(!exists) && (exists ? isRouteDatabase() : createTables()) && loadPoints(&loaded)
            && loadLinks(loaded, &orphanIds)) {
            askAboutOrphans(orphanIds);
        }
    }
    m_deferReports = false;
}

GpsDatabase::~GpsDatabase()
{
    // A commit that failed earlier may have left its transaction open.
    m_transactionDepth = 0;
    commitLeftover();
    close();
    m_links.clear();
    m_points.clear();
}

bool GpsDatabase::open(bool create)
{
    // The connection is only used from the thread that made the store.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(m_path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const QString reason = sqliteError();
        m_errorString = create ? tr("Не удалось создать базу данных %1: %2").arg(m_path, reason)
                               : tr("Не удалось открыть базу данных %1: %2").arg(m_path, reason);
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    return true;
}

bool GpsDatabase::isRouteDatabase()
{
    sqlite3_stmt* statement = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(m_db,
                           "SELECT count(*) FROM sqlite_master"
                           " WHERE type = 'table' AND lower(name) IN ('point', 'link');",
                           -1, &statement, nullptr)
            == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        count = sqlite3_column_int(statement, 0);
    }
    const QString reason = count < 0 ? sqliteError() : tr("в файле нет таблиц point и link");
    sqlite3_finalize(statement);
    if (count == 2)
        return true;
    m_errorString = tr("Файл %1 не является базой маршрутов: %2").arg(m_path, reason);
    close();
    return false;
}

bool GpsDatabase::createTables()
{
    if (execute(CreatePointTable) && execute(CreateLinkTable))
        return true;
    m_errorString = tr("Не удалось создать базу данных %1: %2").arg(m_path, sqliteError());
    close();
    // The file did not exist before; leave none behind.
    QFile::remove(m_path);
    return false;
}

bool GpsDatabase::loadPoints(LoadedPoints* loaded)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT * FROM point;", -1, &statement, nullptr) != SQLITE_OK) {
        readFailed();
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const int id = sqlite3_column_int(statement, 0);
        GpsPoint* point = makePoint(roundHalfUp(sqlite3_column_double(statement, 1)),
                                    roundHalfUp(sqlite3_column_double(statement, 2)),
                                    roundHalfUp(sqlite3_column_double(statement, 3)),
                                    columnText(statement, 4), id)
                              .get();
        loaded->emplace_back(id, point);
    }
    if (rc != SQLITE_DONE) {
        readFailed();
        sqlite3_finalize(statement);
        return false;
    }
    sqlite3_finalize(statement);
    return true;
}

bool GpsDatabase::loadLinks(const LoadedPoints& loaded, std::vector<int>* orphanIds)
{
    // Route files number their points densely from 1, so a plain table
    // indexed by id finds the ends of a million links far faster than the
    // map; sparse ids fall back to the map.
    std::vector<GpsPoint*> byId;
    if (!m_points.empty() && m_points.begin()->first >= 0
        && size_t(m_points.rbegin()->first) <= 4 * m_points.size() + 1024) {
        byId.assign(size_t(m_points.rbegin()->first) + 1, nullptr);
        // A later row with the same id replaced the earlier point in the map
        // and overwrites it here as well.
        for (const auto& entry : loaded)
            byId[size_t(entry.first)] = entry.second;
    }
    const auto pointById = [this, &byId](int id) -> GpsPoint* {
        if (!byId.empty())
            return id >= 0 && size_t(id) < byId.size() ? byId[size_t(id)] : nullptr;
        const auto it = m_points.find(id);
        return it == m_points.end() ? nullptr : it->second.get();
    };

    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT * FROM link;", -1, &statement, nullptr) != SQLITE_OK) {
        readFailed();
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        GpsPoint* start = pointById(sqlite3_column_int(statement, 1));
        GpsPoint* end = pointById(sqlite3_column_int(statement, 2));
        const int id = sqlite3_column_int(statement, 0);
        if (!start || !end)
            orphanIds->push_back(id);
        else if (!start->hasLinkTo(end))
            makeLink(start, end, sqlite3_column_int(statement, 3) == 1, id);
    }
    if (rc != SQLITE_DONE) {
        readFailed();
        sqlite3_finalize(statement);
        return false;
    }
    sqlite3_finalize(statement);
    return true;
}

// A file that cannot be read to the end is not edited at all: with points
// missing from memory, valid links would look like orphans.
void GpsDatabase::readFailed()
{
    m_errorString = tr("Не удалось прочитать базу данных %1: %2").arg(m_path, sqliteError());
    close();
    m_links.clear();
    m_points.clear();
}

void GpsDatabase::askAboutOrphans(const std::vector<int>& orphanIds)
{
    if (orphanIds.empty())
        return;
    // The count and the question are in the body: without a title bar the
    // title is never seen.
    const auto answer = QMessageBox::question(
        nullptr, tr("Связи без точек"),
        tr("Найдено связей с отсутствующими точками: %n. Удалить их из файла?", nullptr,
           static_cast<int>(orphanIds.size())),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    beginTransaction();
    for (int id : orphanIds) {
        if (!execute(
                QStringLiteral("DELETE FROM link WHERE id = %1;").arg(id).toUtf8().constData())) {
            fail(tr("Удаление связи %1 не сохранено в %2: %3")
                     .arg(QString::number(id), m_path, sqliteError()));
        }
    }
    commitTransaction();
}

void GpsDatabase::close()
{
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    m_transactionDepth = 0;
}

const std::shared_ptr<GpsPoint>& GpsDatabase::makePoint(int x, int y, int z, const QString& name,
                                                        int id)
{
    auto point = std::make_shared<GpsPoint>();
    point->setId(id);
    point->setName(name);
    point->setPosition(QVector3D(float(x), float(y), float(z)));
    // Rows arrive in ascending id order, so the end is the right place.
    return m_points.insert_or_assign(m_points.end(), id, std::move(point))->second;
}

void GpsDatabase::makeLink(GpsPoint* start, GpsPoint* end, bool oneWay, int id)
{
    auto link = std::make_shared<GpsLink>(start, end);
    link->setId(id);
    link->setOneWay(oneWay);
    // Rows arrive in ascending id order: appending needs no search.
    if (!m_links.empty() && id <= m_links.rbegin()->first) {
        const auto it = m_links.find(id);
        if (it != m_links.end()) {
            // Keep every link in the map attached and every attached link in the map.
            it->second->detach();
            it->second = std::move(link);
            return;
        }
    }
    m_links.emplace_hint(m_links.end(), id, std::move(link));
}

std::shared_ptr<GpsPoint> GpsDatabase::addPoint(int x, int y, int z, const QString& name, int id)
{
    if (!isOpen()) {
        fail(tr("Новая точка не сохранена в %1: %2").arg(m_path, notOpenReason()));
        return nullptr;
    }
    if (id >= 0)
        return makePoint(x, y, z, name, id);

    sqlite3_stmt* statement = nullptr;
    bool saved = sqlite3_prepare_v2(m_db, "INSERT INTO point (x, y, z, name) VALUES (?, ?, ?, ?);",
                                    -1, &statement, nullptr)
                 == SQLITE_OK;
    if (saved) {
        sqlite3_bind_int(statement, 1, x);
        sqlite3_bind_int(statement, 2, y);
        sqlite3_bind_int(statement, 3, z);
        bindText(statement, 4, name);
        saved = sqlite3_step(statement) == SQLITE_DONE;
    }
    QString error = saved ? QString() : sqliteError();
    sqlite3_finalize(statement);
    int newId = -1;
    if (saved && !lastInsertId(&newId)) {
        saved = false;
        error = sqliteError();
    }
    commitLeftover();
    if (!saved) {
        fail(tr("Новая точка не сохранена в %1: %2").arg(m_path, error));
        return nullptr;
    }
    return makePoint(x, y, z, name, newId);
}

void GpsDatabase::addLink(GpsPoint* start, GpsPoint* end, bool oneWay, int id)
{
    if (!start || !end)
        return;
    if (!isOpen()) {
        fail(tr("Новая связь не сохранена в %1: %2").arg(m_path, notOpenReason()));
        return;
    }
    if (start->hasLinkTo(end))
        return;
    if (id >= 0) {
        makeLink(start, end, oneWay, id);
        return;
    }

    const QByteArray insert = QStringLiteral("INSERT INTO link VALUES (NULL, %1, %2, %3, 0);")
                                  .arg(start->id())
                                  .arg(end->id())
                                  .arg(oneWay ? 1 : 0)
                                  .toUtf8();
    int newId = -1;
    const bool saved = execute(insert.constData()) && lastInsertId(&newId);
    const QString error = saved ? QString() : sqliteError();
    commitLeftover();
    if (!saved) {
        fail(tr("Новая связь не сохранена в %1: %2").arg(m_path, error));
        return;
    }
    makeLink(start, end, oneWay, newId);
}

void GpsDatabase::updatePoint(const std::shared_ptr<GpsPoint>& point)
{
    if (!point)
        return;
    if (!isOpen()) {
        fail(tr("Изменения точки %1 не сохранены в %2: %3")
                 .arg(QString::number(point->id()), m_path, notOpenReason()));
        return;
    }
    const QVector3D position = point->position();
    sqlite3_stmt* statement = nullptr;
    bool saved =
        sqlite3_prepare_v2(m_db, "UPDATE point SET x = ?, y = ?, z = ?, name = ? WHERE id = ?;", -1,
                           &statement, nullptr)
        == SQLITE_OK;
    if (saved) {
        sqlite3_bind_int(statement, 1, truncated(position.x()));
        sqlite3_bind_int(statement, 2, truncated(position.y()));
        sqlite3_bind_int(statement, 3, truncated(position.z()));
        bindText(statement, 4, point->name());
        sqlite3_bind_int(statement, 5, point->id());
        saved = sqlite3_step(statement) == SQLITE_DONE;
    }
    const QString error = saved ? QString() : sqliteError();
    sqlite3_finalize(statement);
    commitLeftover();
    if (!saved) {
        fail(tr("Изменения точки %1 не сохранены в %2: %3")
                 .arg(QString::number(point->id()), m_path, error));
    }
}

void GpsDatabase::removeLink(const std::shared_ptr<GpsLink>& link)
{
    if (!link)
        return;
    // The argument may be the map's own entry, which erase() destroys.
    const std::shared_ptr<GpsLink> keep = link;
    const QString id = QString::number(keep->id());
    if (!isOpen()) {
        fail(tr("Удаление связи %1 не сохранено в %2: %3").arg(id, m_path, notOpenReason()));
        return;
    }
    keep->detach();
    m_links.erase(keep->id());
    const bool saved = execute(
        QStringLiteral("DELETE FROM link WHERE id = %1;").arg(keep->id()).toUtf8().constData());
    const QString error = saved ? QString() : sqliteError();
    commitLeftover();
    if (!saved)
        fail(tr("Удаление связи %1 не сохранено в %2: %3").arg(id, m_path, error));
}

void GpsDatabase::removeLinkBetween(GpsPoint* a, GpsPoint* b)
{
    if (!a || !b)
        return;
    if (const GpsLink* link = a->findLinkTo(b))
        removeStoredLink(link);
}

void GpsDatabase::removePoint(const std::shared_ptr<GpsPoint>& point)
{
    if (!point)
        return;
    const std::shared_ptr<GpsPoint> keep = point;
    const QString id = QString::number(keep->id());
    if (!isOpen()) {
        fail(tr("Удаление точки %1 не сохранено в %2: %3").arg(id, m_path, notOpenReason()));
        return;
    }
    removeLinksOf(*keep);
    m_points.erase(keep->id());
    const bool saved = execute(
        QStringLiteral("DELETE FROM point WHERE id = %1;").arg(keep->id()).toUtf8().constData());
    const QString error = saved ? QString() : sqliteError();
    commitLeftover();
    if (!saved)
        fail(tr("Удаление точки %1 не сохранено в %2: %3").arg(id, m_path, error));
}

void GpsDatabase::removeSelectedPoints()
{
    if (m_points.empty())
        return;
    const auto selected = selectedPoints();
    beginTransaction();
    for (const auto& point : selected)
        removePoint(point);
    commitTransaction();
}

void GpsDatabase::removeLinksOfSelectedPoints()
{
    const auto selected = selectedPoints();
    beginTransaction();
    for (const auto& point : selected)
        removeLinksOf(*point);
    commitTransaction();
}

// Removes the store's entry with the link's id; a link the store does not
// hold stays as it is.
void GpsDatabase::removeStoredLink(const GpsLink* link)
{
    const auto it = m_links.find(link->id());
    if (it != m_links.end())
        removeLink(it->second);
}

void GpsDatabase::removeLinksOf(const GpsPoint& point)
{
    for (GpsLink* link : point.links()) {
        // A link from the point to itself is listed twice and already gone
        // at its second entry.
        if (point.links().contains(link))
            removeStoredLink(link);
    }
}

void GpsDatabase::linkAllSelectedPoints()
{
    const auto selected = selectedPoints();
    if (selected.size() < 2)
        return;
    beginTransaction();
    for (const auto& from : selected) {
        for (const auto& to : selected) {
            if (to != from && !from->hasLinkTo(to.get()))
                addLink(from.get(), to.get(), false);
        }
    }
    commitTransaction();
}

void GpsDatabase::clearSelection()
{
    for (const auto& entry : m_points)
        entry.second->setSelected(false);
    for (const auto& entry : m_links)
        entry.second->setSelected(false);
}

void GpsDatabase::beginTransaction()
{
    if (!isOpen() || m_transactionDepth++ > 0)
        return;
    // After a failed commit its transaction may still be open: carry on in it
    // so that the next commit writes both.
    if (sqlite3_get_autocommit(m_db))
        execute("BEGIN;");
}

void GpsDatabase::commitTransaction()
{
    if (!isOpen() || m_transactionDepth == 0 || --m_transactionDepth > 0)
        return;
    commitLeftover();
}

// Commits whatever transaction is open while no caller holds one.
void GpsDatabase::commitLeftover()
{
    if (!isOpen() || m_transactionDepth > 0 || sqlite3_get_autocommit(m_db))
        return;
    if (!execute("COMMIT;")) {
        fail(tr("Изменения не сохранены в %1: не удалось завершить транзакцию: %2")
                 .arg(m_path, sqliteError()));
    }
}

bool GpsDatabase::execute(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool GpsDatabase::lastInsertId(int* id)
{
    sqlite3_stmt* statement = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(m_db, "select last_insert_rowid ();", -1, &statement, nullptr)
            == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        *id = sqlite3_column_int(statement, 0);
        found = true;
    }
    sqlite3_finalize(statement);
    return found;
}

std::vector<std::shared_ptr<GpsPoint>> GpsDatabase::selectedPoints() const
{
    std::vector<std::shared_ptr<GpsPoint>> selected;
    for (const auto& entry : m_points) {
        if (entry.second->isSelected())
            selected.push_back(entry.second);
    }
    return selected;
}

QString GpsDatabase::sqliteError() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

QString GpsDatabase::notOpenReason() const
{
    return tr("база данных не открыта");
}

void GpsDatabase::fail(const QString& message)
{
    if (m_deferReports)
        QTimer::singleShot(0, this, [this, message] { emit editFailed(message); });
    else
        emit editFailed(message);
}

#include "moc_gpsdatabase.cpp"
