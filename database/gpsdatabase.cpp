#include "database/gpsdatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

namespace {

// How often a statement waiting for another program's lock tries again; the
// event loop runs in between.
constexpr int LockPollMs = 10;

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

// The link joining a and b in either direction. The shorter of the two lists
// is searched, so linking many points to one hub stays linear.
GpsLink* linkBetween(const GpsPoint* a, const GpsPoint* b)
{
    const GpsPoint::LinkList links =
        a->links().size() <= b->links().size() ? a->links() : b->links();
    for (GpsLink* link : links) {
        if ((link->start() == a && link->end() == b) || (link->start() == b && link->end() == a))
            return link;
    }
    return nullptr;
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
        std::vector<LinkId> orphanIds;
        if (open(!exists) && (exists ? isRouteDatabase() : createTables()) && loadPoints(&loaded)
            && loadLinks(loaded, &orphanIds)) {
            askAboutOrphans(orphanIds);
        }
    }
    m_deferReports = false;
}

GpsDatabase::~GpsDatabase()
{
    // Closing the connection rolls back a transaction a caller left open.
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
    sqlite3_busy_handler(m_db, &GpsDatabase::busyCallback, this);
    m_statements.setConnection(m_db);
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
        && step(statement) == SQLITE_ROW) {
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
    if (run(CreatePointTable) && run(CreateLinkTable))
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
        readFailed(sqliteError());
        return false;
    }
    int rc;
    while ((rc = step(statement)) == SQLITE_ROW) {
        const PointId id = sqlite3_column_int64(statement, 0);
        GpsPoint* point = makePoint(roundHalfUp(sqlite3_column_double(statement, 1)),
                                    roundHalfUp(sqlite3_column_double(statement, 2)),
                                    roundHalfUp(sqlite3_column_double(statement, 3)),
                                    columnText(statement, 4), id);
        if (!point) {
            sqlite3_finalize(statement);
            readFailed(tr("точка %1 записана в файле дважды").arg(id));
            return false;
        }
        loaded->emplace_back(id, point);
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        readFailed(sqliteError());
        return false;
    }
    return true;
}

bool GpsDatabase::loadLinks(const LoadedPoints& loaded, std::vector<LinkId>* orphanIds)
{
    // Route files number their points densely from 1, so a plain table
    // indexed by id finds the ends of a million links far faster than the
    // map; sparse ids fall back to the map.
    std::vector<GpsPoint*> byId;
    if (!m_points.empty() && m_points.begin()->first >= 0
        && quint64(m_points.rbegin()->first) <= 4 * quint64(m_points.size()) + 1024) {
        byId.assign(size_t(m_points.rbegin()->first) + 1, nullptr);
        for (const auto& entry : loaded)
            byId[size_t(entry.first)] = entry.second;
    }
    const auto pointById = [this, &byId](PointId id) -> GpsPoint* {
        if (!byId.empty())
            return id >= 0 && quint64(id) < byId.size() ? byId[size_t(id)] : nullptr;
        const auto it = m_points.find(id);
        return it == m_points.end() ? nullptr : it->second.get();
    };

    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT * FROM link;", -1, &statement, nullptr) != SQLITE_OK) {
        readFailed(sqliteError());
        return false;
    }
    int rc;
    while ((rc = step(statement)) == SQLITE_ROW) {
        GpsPoint* start = pointById(sqlite3_column_int64(statement, 1));
        GpsPoint* end = pointById(sqlite3_column_int64(statement, 2));
        const LinkId id = sqlite3_column_int64(statement, 0);
        const bool oneWay = sqlite3_column_int64(statement, 3) == 1;
        if (!start || !end) {
            orphanIds->push_back(id);
            m_hiddenRows[id] = {id, sqlite3_column_int64(statement, 1),
                                sqlite3_column_int64(statement, 2), oneWay};
            // Kept by the point it still names, so that removing the point
            // removes the row as well.
            if (start || end)
                m_orphansOf[(start ? start : end)->id()].push_back(id);
            else
                m_strayRows.push_back(id);
            continue;
        }
        // Every row joining the same two points belongs to one link: bots
        // may take any of them, so it is two-way as soon as one row is, or
        // rows run both ways.
        if (GpsLink* existing = linkBetween(start, end)) {
            m_extraRows[existing->id()].push_back(id);
            m_hiddenRows[id] = {id, start->id(), end->id(), oneWay};
            if (existing->isOneWay() && (!oneWay || existing->start() != start))
                existing->setOneWay(false);
        } else if (!makeLink(start, end, oneWay, id)) {
            sqlite3_finalize(statement);
            readFailed(tr("связь %1 записана в файле дважды").arg(id));
            return false;
        }
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        readFailed(sqliteError());
        return false;
    }
    return true;
}

// A file that cannot be read to the end is not edited at all: with points
// missing from memory, valid links would look like orphans.
void GpsDatabase::readFailed(const QString& reason)
{
    m_errorString = tr("Не удалось прочитать базу данных %1: %2").arg(m_path, reason);
    close();
    m_links.clear();
    m_points.clear();
    m_extraRows.clear();
    m_orphansOf.clear();
    m_strayRows.clear();
    m_hiddenRows.clear();
}

void GpsDatabase::askAboutOrphans(const std::vector<LinkId>& orphanIds)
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
    if (startWriting(tr("Удаление связей не сохранено в %1: %2").arg(m_path))) {
        for (LinkId id : orphanIds) {
            if (!run(RouteStatements::deleteLink(id))) {
                failTransaction(tr("Удаление связи %1 не сохранено в %2: %3")
                                    .arg(QString::number(id), m_path, sqliteError()));
                break;
            }
        }
    }
    if (commitTransaction()) {
        m_orphansOf.clear();
        m_strayRows.clear();
    }
}

void GpsDatabase::close()
{
    m_statements.setConnection(nullptr);
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

GpsPoint* GpsDatabase::makePoint(int x, int y, int z, const QString& name, PointId id)
{
    // An id already held is never replaced: links and views point at the
    // object it names.
    if (!m_points.empty() && id <= m_points.rbegin()->first && m_points.count(id))
        return nullptr;
    auto point = std::make_shared<GpsPoint>();
    point->setId(id);
    point->setName(name);
    point->setPosition(QVector3D(float(x), float(y), float(z)));
    // Rows mostly arrive in ascending id order, so the end is the hint.
    return m_points.emplace_hint(m_points.end(), id, std::move(point))->second.get();
}

GpsLink* GpsDatabase::makeLink(GpsPoint* start, GpsPoint* end, bool oneWay, LinkId id)
{
    if (!m_links.empty() && id <= m_links.rbegin()->first && m_links.count(id))
        return nullptr;
    auto link = std::make_shared<GpsLink>(start, end);
    link->setId(id);
    link->setOneWay(oneWay);
    return m_links.emplace_hint(m_links.end(), id, std::move(link))->second.get();
}

bool GpsDatabase::isStored(const GpsPoint* point) const
{
    if (!point)
        return false;
    const auto it = m_points.find(point->id());
    return it != m_points.end() && it->second.get() == point;
}

// Whether an edit may start; if not, says why with message, whose %1 is the
// reason.
bool GpsDatabase::canEdit(const QString& message)
{
    if (!isOpen()) {
        fail(message.arg(notOpenReason()));
        return false;
    }
    if (m_inLockWait) {
        fail(message.arg(tr("файл заблокирован другой программой")));
        return false;
    }
    return true;
}

// Takes the write lock for the open transaction before its first change;
// message (whose %1 is the reason) says what is not saved when that fails.
// False once the transaction has failed: its remaining edits are skipped.
bool GpsDatabase::startWriting(const QString& message)
{
    if (m_failed)
        return false;
    if (m_writing)
        return true;
    if (!run(RouteStatements::BeginImmediate)) {
        failTransaction(message.arg(sqliteError()));
        return false;
    }
    m_writing = true;
    return true;
}

bool GpsDatabase::run(const QByteArray& sql)
{
    m_lastResult = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
    endLockWait();
    return m_lastResult == SQLITE_OK;
}

int GpsDatabase::step(sqlite3_stmt* statement)
{
    m_lastResult = sqlite3_step(statement);
    endLockWait();
    return m_lastResult;
}

bool GpsDatabase::lastInsertId(qint64* id)
{
    sqlite3_stmt* statement = m_statements.prepared(RouteStatements::LastInsertId);
    if (!statement || step(statement) != SQLITE_ROW)
        return false;
    *id = sqlite3_column_int64(statement, 0);
    sqlite3_reset(statement);
    return true;
}

// Marks the open transaction as failed; the first message is the one shown.
void GpsDatabase::failTransaction(const QString& message)
{
    if (m_failed)
        return;
    m_failed = true;
    m_failureMessage = message;
    const int primary = m_lastResult & 0xff;
    m_failureWasLock = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void GpsDatabase::beginTransaction(int lockWaitMs)
{
    if (m_transactionDepth++ > 0)
        return;
    m_writing = false;
    m_failed = false;
    m_failureMessage.clear();
    m_journal.clear();
    m_pending = GraphChange();
    m_selectionPending = false;
    m_waitBudgetMs = lockWaitMs < 0 ? m_busyTimeoutMs : lockWaitMs;
    m_waitedMs = 0;
}

bool GpsDatabase::commitTransaction()
{
    if (m_transactionDepth == 0)
        return false;
    if (--m_transactionDepth > 0)
        return !m_failed;
    return finishTransaction();
}

bool GpsDatabase::finishTransaction()
{
    if (!m_failed && m_writing && !run(RouteStatements::Commit)) {
        failTransaction(tr("Изменения не сохранены в %1: не удалось завершить транзакцию: %2")
                            .arg(m_path, sqliteError()));
    }
    m_writing = false;
    m_waitBudgetMs = m_busyTimeoutMs;
    if (m_failed) {
        rollBack();
        return false;
    }
    m_failureWasLock = false;
    // Removed points and links stay alive until the receivers have heard of
    // their removal.
    const std::vector<JournalEntry> applied = std::move(m_journal);
    m_journal.clear();
    const GraphChange change = std::move(m_pending);
    m_pending = GraphChange();
    const bool selection = m_selectionPending;
    m_selectionPending = false;
    if (!change.isEmpty())
        emit changed(change);
    if (selection)
        emit selectionChanged();
    return true;
}

// Brings file and memory back to what the file held before the failed
// transaction and reports the failure once.
void GpsDatabase::rollBack()
{
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        run(RouteStatements::Rollback);
        // A connection that cannot roll back is closed, which rolls back,
        // and opened again.
        if (!sqlite3_get_autocommit(m_db)) {
            close();
            open(false);
        }
    }
    const bool touched = !m_journal.empty();
    undoJournal();
    m_pending = GraphChange();
    m_selectionPending = false;
    const QString message = m_failureMessage;
    m_failed = false;
    m_failureMessage.clear();
    if (touched)
        emit changed(GraphChange::everything());
    fail(message);
}

void GpsDatabase::undoJournal()
{
    for (auto it = m_journal.rbegin(); it != m_journal.rend(); ++it) {
        JournalEntry& entry = *it;
        switch (entry.kind) {
        case JournalEntry::PointAdded:
            m_points.erase(entry.point->id());
            break;
        case JournalEntry::PointRemoved:
            m_points.emplace(entry.point->id(), entry.point);
            break;
        case JournalEntry::PointChanged:
            entry.point->setPosition(entry.position);
            entry.point->setName(entry.name);
            break;
        case JournalEntry::LinkAdded:
            entry.link->detach();
            m_links.erase(entry.link->id());
            break;
        case JournalEntry::LinkRemoved:
            if (!entry.clearedPoint) {
                entry.link->attach();
            } else {
                GpsPoint* other = entry.link->start() == entry.clearedPoint ? entry.link->end()
                                                                            : entry.link->start();
                if (other != entry.clearedPoint)
                    other->attachLink(entry.link.get());
            }
            m_links.emplace(entry.link->id(), entry.link);
            if (!entry.extraRows.empty())
                m_extraRows[entry.link->id()] = std::move(entry.extraRows);
            break;
        case JournalEntry::OrphansRemoved:
            m_orphansOf[entry.point->id()] = std::move(entry.extraRows);
            break;
        case JournalEntry::LinksCleared:
            entry.point->setLinkList(entry.links);
            break;
        case JournalEntry::Selection:
            entry.point->setSelected(entry.selected);
            break;
        }
    }
    m_journal.clear();
}

std::shared_ptr<GpsPoint> GpsDatabase::addPoint(int x, int y, int z, const QString& name)
{
    const QString message = tr("Новая точка не сохранена в %1: %2").arg(m_path);
    if (!canEdit(message))
        return nullptr;

    std::shared_ptr<GpsPoint> added;
    beginTransaction();
    if (startWriting(message)) {
        sqlite3_stmt* statement = m_statements.prepared(RouteStatements::InsertPoint);
        qint64 newId = -1;
        if (statement) {
            sqlite3_bind_int(statement, 1, x);
            sqlite3_bind_int(statement, 2, y);
            sqlite3_bind_int(statement, 3, z);
            bindText(statement, 4, name);
        }
        if (!statement || step(statement) != SQLITE_DONE || !lastInsertId(&newId)) {
            failTransaction(message.arg(sqliteError()));
        } else if (makePoint(x, y, z, name, newId)) {
            added = m_points.at(newId);
            m_journal.push_back(
                {JournalEntry::PointAdded, added, {}, {}, {}, false, nullptr, {}, {}});
            m_pending.addPoint(newId);
        } else {
            failTransaction(message.arg(tr("точка %1 уже есть в памяти").arg(newId)));
        }
        if (statement)
            sqlite3_reset(statement);
    }
    if (!commitTransaction())
        return nullptr;
    return added;
}

void GpsDatabase::addLink(GpsPoint* start, GpsPoint* end, bool oneWay)
{
    if (!start || !end)
        return;
    if (!canEdit(tr("Новая связь не сохранена в %1: %2").arg(m_path)))
        return;
    if (!isStored(start) || !isStored(end) || start->hasLinkTo(end))
        return;
    beginTransaction();
    if (startWriting(tr("Новая связь не сохранена в %1: %2").arg(m_path)))
        insertLink(start, end, oneWay);
    commitTransaction();
}

bool GpsDatabase::insertLink(GpsPoint* start, GpsPoint* end, bool oneWay)
{
    const QString message = tr("Новая связь не сохранена в %1: %2").arg(m_path);
    qint64 newId = -1;
    if (!run(RouteStatements::insertLink(start->id(), end->id(), oneWay))
        || !lastInsertId(&newId)) {
        failTransaction(message.arg(sqliteError()));
        return false;
    }
    if (!makeLink(start, end, oneWay, newId)) {
        failTransaction(message.arg(tr("связь %1 уже есть в памяти").arg(newId)));
        return false;
    }
    m_journal.push_back(
        {JournalEntry::LinkAdded, {}, m_links.at(newId), {}, {}, false, nullptr, {}, {}});
    m_pending.addLink(newId);
    return true;
}

bool GpsDatabase::renamePoint(const std::shared_ptr<GpsPoint>& point, const QString& name)
{
    if (!point)
        return false;
    const QString message =
        tr("Изменения точки %1 не сохранены в %2: %3").arg(QString::number(point->id()), m_path);
    if (!canEdit(message) || !isStored(point.get()))
        return false;
    beginTransaction();
    if (startWriting(message)) {
        sqlite3_stmt* statement = m_statements.prepared(RouteStatements::RenamePoint);
        if (statement) {
            bindText(statement, 1, name);
            sqlite3_bind_int64(statement, 2, point->id());
        }
        if (!statement || step(statement) != SQLITE_DONE) {
            failTransaction(message.arg(sqliteError()));
        } else {
            m_journal.push_back({JournalEntry::PointChanged,
                                 point,
                                 {},
                                 point->position(),
                                 point->name(),
                                 false,
                                 nullptr,
                                 {},
                                 {}});
            point->setName(name);
            m_pending.renamePoint(point->id());
        }
        if (statement)
            sqlite3_reset(statement);
    }
    return commitTransaction();
}

bool GpsDatabase::setPointCoordinate(const std::shared_ptr<GpsPoint>& point, Axis axis,
                                     double value)
{
    if (!point)
        return false;
    if (!std::isfinite(value) || std::abs(value) > CoordinateLimit) {
        fail(tr("Изменения точки %1 не сохранены в %2: %3")
                 .arg(QString::number(point->id()), m_path,
                      tr("координата %1 вне допустимых пределов").arg(value)));
        return false;
    }
    QVector3D position = point->position();
    const float stored = float(std::trunc(value));
    const RouteStatements::Statement statement = axis == Axis::X   ? RouteStatements::SetPointX
                                                 : axis == Axis::Y ? RouteStatements::SetPointY
                                                                   : RouteStatements::SetPointZ;
    if (axis == Axis::X)
        position.setX(stored);
    else if (axis == Axis::Y)
        position.setY(stored);
    else
        position.setZ(stored);
    return writeCoordinates(point, statement, position);
}

bool GpsDatabase::movePoint(const std::shared_ptr<GpsPoint>& point, int x, int y)
{
    if (!point)
        return false;
    return writeCoordinates(point, RouteStatements::MovePoint,
                            QVector3D(float(x), float(y), point->position().z()));
}

// Writes the columns of which (x, y or z alone, or x and y) from position.
bool GpsDatabase::writeCoordinates(const std::shared_ptr<GpsPoint>& point,
                                   RouteStatements::Statement which, const QVector3D& position)
{
    const QString message =
        tr("Изменения точки %1 не сохранены в %2: %3").arg(QString::number(point->id()), m_path);
    if (!canEdit(message) || !isStored(point.get()))
        return false;
    beginTransaction();
    if (startWriting(message)) {
        sqlite3_stmt* statement = m_statements.prepared(which);
        if (statement) {
            int index = 1;
            if (which == RouteStatements::SetPointX || which == RouteStatements::MovePoint)
                sqlite3_bind_int(statement, index++, int(position.x()));
            if (which == RouteStatements::SetPointY || which == RouteStatements::MovePoint)
                sqlite3_bind_int(statement, index++, int(position.y()));
            if (which == RouteStatements::SetPointZ)
                sqlite3_bind_int(statement, index++, int(position.z()));
            sqlite3_bind_int64(statement, index, point->id());
        }
        if (!statement || step(statement) != SQLITE_DONE) {
            failTransaction(message.arg(sqliteError()));
        } else {
            m_journal.push_back({JournalEntry::PointChanged,
                                 point,
                                 {},
                                 point->position(),
                                 point->name(),
                                 false,
                                 nullptr,
                                 {},
                                 {}});
            point->setPosition(position);
            m_pending.movePoint(point->id());
        }
        if (statement)
            sqlite3_reset(statement);
    }
    return commitTransaction();
}

void GpsDatabase::removeLink(const std::shared_ptr<GpsLink>& link)
{
    if (!link)
        return;
    // The argument may be the map's own entry, which erase() destroys.
    const std::shared_ptr<GpsLink> keep = link;
    if (!canEdit(
            tr("Удаление связи %1 не сохранено в %2: %3").arg(QString::number(keep->id()), m_path)))
        return;
    const auto it = m_links.find(keep->id());
    if (it == m_links.end() || it->second != keep)
        return;
    beginTransaction();
    if (startWriting(
            tr("Удаление связи %1 не сохранено в %2: %3").arg(QString::number(keep->id()), m_path)))
        removeStoredLink(keep, nullptr);
    commitTransaction();
}

// Detaches the link (from both points, or only from the end that is not
// cleared, whose list the caller has emptied) and deletes all its rows.
bool GpsDatabase::removeStoredLink(const std::shared_ptr<GpsLink>& link, GpsPoint* cleared)
{
    const LinkId id = link->id();
    if (!cleared) {
        link->detach();
    } else {
        GpsPoint* other = link->start() == cleared ? link->end() : link->start();
        if (other != cleared)
            other->detachLink(link.get());
    }
    JournalEntry entry{JournalEntry::LinkRemoved, {}, link, {}, {}, false, cleared, {}, {}};
    const auto extra = m_extraRows.find(id);
    if (extra != m_extraRows.end()) {
        entry.extraRows = std::move(extra->second);
        m_extraRows.erase(extra);
    }
    m_links.erase(id);
    m_journal.push_back(std::move(entry));
    m_pending.removeLink(id);

    const QString message = tr("Удаление связи %1 не сохранено в %2: %3");
    if (!run(RouteStatements::deleteLink(id))) {
        failTransaction(message.arg(QString::number(id), m_path, sqliteError()));
        return false;
    }
    for (LinkId row : m_journal.back().extraRows) {
        if (!run(RouteStatements::deleteLink(row))) {
            failTransaction(message.arg(QString::number(id), m_path, sqliteError()));
            return false;
        }
    }
    return true;
}

void GpsDatabase::removeLinkBetween(GpsPoint* a, GpsPoint* b)
{
    if (!a || !b)
        return;
    if (const GpsLink* link = a->findLinkTo(b)) {
        const auto it = m_links.find(link->id());
        if (it != m_links.end())
            removeLink(it->second);
    }
}

// The point's list is emptied at once and each link detached from its other
// end only, so a hub with many links costs one pass over them.
bool GpsDatabase::removeLinksOf(GpsPoint& point)
{
    const GpsPoint::LinkList links = point.links();
    if (links.isEmpty())
        return true;
    m_journal.push_back({JournalEntry::LinksCleared,
                         m_points.at(point.id()),
                         {},
                         {},
                         {},
                         false,
                         nullptr,
                         links,
                         {}});
    point.detachAllLinks();
    for (GpsLink* link : links) {
        // A link from the point to itself is listed twice and already gone
        // at its second entry.
        const auto it = m_links.find(link->id());
        if (it == m_links.end() || it->second.get() != link)
            continue;
        if (!removeStoredLink(it->second, &point))
            return false;
    }
    return true;
}

void GpsDatabase::removePoint(const std::shared_ptr<GpsPoint>& point)
{
    if (!point)
        return;
    const std::shared_ptr<GpsPoint> keep = point;
    const QString id = QString::number(keep->id());
    if (!canEdit(tr("Удаление точки %1 не сохранено в %2: %3").arg(id, m_path)))
        return;
    if (!isStored(keep.get()))
        return;
    beginTransaction();
    if (startWriting(tr("Удаление точки %1 не сохранено в %2: %3").arg(id, m_path))
        && removeLinksOf(*keep) && removeOrphansOf(*keep)) {
        m_points.erase(keep->id());
        m_journal.push_back({JournalEntry::PointRemoved, keep, {}, {}, {}, false, nullptr, {}, {}});
        m_pending.removePoint(keep->id());
        if (!run(RouteStatements::deletePoint(keep->id())))
            failTransaction(
                tr("Удаление точки %1 не сохранено в %2: %3").arg(id, m_path, sqliteError()));
    }
    commitTransaction();
}

// Rows naming the point whose other point is missing.
bool GpsDatabase::removeOrphansOf(const GpsPoint& point)
{
    const auto it = m_orphansOf.find(point.id());
    if (it == m_orphansOf.end())
        return true;
    JournalEntry entry{
        JournalEntry::OrphansRemoved, m_points.at(point.id()), {}, {}, {}, false, nullptr, {},
        std::move(it->second)};
    m_orphansOf.erase(it);
    m_journal.push_back(std::move(entry));
    for (LinkId row : m_journal.back().extraRows) {
        if (!run(RouteStatements::deleteLink(row))) {
            failTransaction(tr("Удаление связи %1 не сохранено в %2: %3")
                                .arg(QString::number(row), m_path, sqliteError()));
            return false;
        }
    }
    return true;
}

void GpsDatabase::removeSelectedPoints()
{
    if (m_points.empty())
        return;
    const auto selected = selectedPoints();
    beginTransaction();
    for (const auto& point : selected) {
        if (m_failed)
            break;
        removePoint(point);
    }
    commitTransaction();
}

void GpsDatabase::removeLinksOfSelectedPoints()
{
    const auto selected = selectedPoints();
    if (!canEdit(tr("Удаление связей не сохранено в %1: %2").arg(m_path)))
        return;
    beginTransaction();
    for (const auto& point : selected) {
        if (point->links().isEmpty())
            continue;
        if (!startWriting(tr("Удаление связей не сохранено в %1: %2").arg(m_path))
            || !removeLinksOf(*point))
            break;
    }
    commitTransaction();
}

namespace {

struct PairHash
{
    size_t operator()(const std::pair<PointId, PointId>& pair) const
    {
        return std::hash<PointId>()(pair.first) * 31 + std::hash<PointId>()(pair.second);
    }
};

using PairSet = std::unordered_set<std::pair<PointId, PointId>, PairHash>;

std::pair<PointId, PointId> pairOf(PointId a, PointId b)
{
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

// Every pair of distinct points already joined by a link of one of the points.
PairSet linkedPairs(const std::vector<std::shared_ptr<GpsPoint>>& points)
{
    PairSet pairs;
    for (const auto& point : points) {
        for (const GpsLink* link : point->links()) {
            if (link->start() != link->end())
                pairs.insert(pairOf(link->start()->id(), link->end()->id()));
        }
    }
    return pairs;
}

} // namespace

qint64 GpsDatabase::linkAllCount() const
{
    const auto selected = selectedPoints();
    std::unordered_set<PointId> ids;
    for (const auto& point : selected)
        ids.insert(point->id());
    qint64 joined = 0;
    for (const auto& pair : linkedPairs(selected)) {
        if (ids.count(pair.first) && ids.count(pair.second))
            ++joined;
    }
    const qint64 count = qint64(selected.size());
    return count * (count - 1) / 2 - joined;
}

void GpsDatabase::linkAllSelectedPoints()
{
    const auto selected = selectedPoints();
    if (selected.size() < 2)
        return;
    const QString linkAllMessage = tr("Новые связи не сохранены в %1: %2").arg(m_path);
    if (!canEdit(linkAllMessage))
        return;
    const PairSet linked = linkedPairs(selected);
    beginTransaction();
    for (size_t i = 0; i < selected.size() && !m_failed; ++i) {
        for (size_t j = i + 1; j < selected.size(); ++j) {
            if (linked.count(pairOf(selected[i]->id(), selected[j]->id())))
                continue;
            if (!startWriting(linkAllMessage)
                || !insertLink(selected[i].get(), selected[j].get(), false))
                break;
        }
    }
    commitTransaction();
}

void GpsDatabase::setPointSelected(GpsPoint* point, bool selected)
{
    if (!point || point->isSelected() == selected)
        return;
    if (m_transactionDepth > 0 && isStored(point)) {
        m_journal.push_back({JournalEntry::Selection,
                             m_points.at(point->id()),
                             {},
                             {},
                             {},
                             point->isSelected(),
                             nullptr,
                             {},
                             {}});
    }
    point->setSelected(selected);
    m_selectionPending = true;
    if (m_transactionDepth == 0) {
        m_selectionPending = false;
        emit selectionChanged();
    }
}

void GpsDatabase::clearSelection()
{
    beginTransaction();
    for (const auto& entry : m_points)
        setPointSelected(entry.second.get(), false);
    for (const auto& entry : m_links)
        entry.second->setSelected(false);
    commitTransaction();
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

std::vector<RoutePointRow> GpsDatabase::pointRows() const
{
    std::vector<RoutePointRow> rows;
    rows.reserve(m_points.size());
    for (const auto& entry : m_points) {
        const QVector3D position = entry.second->position();
        rows.push_back({entry.first, position.x(), position.y(), position.z()});
    }
    return rows;
}

std::vector<RouteLinkRow> GpsDatabase::linkRows() const
{
    std::vector<RouteLinkRow> hidden;
    const auto addHidden = [this, &hidden](const std::vector<LinkId>& ids) {
        for (LinkId id : ids) {
            const auto it = m_hiddenRows.find(id);
            if (it != m_hiddenRows.end())
                hidden.push_back(it->second);
        }
    };
    for (const auto& entry : m_extraRows)
        addHidden(entry.second);
    for (const auto& entry : m_orphansOf)
        addHidden(entry.second);
    addHidden(m_strayRows);
    std::sort(hidden.begin(), hidden.end(),
              [](const RouteLinkRow& a, const RouteLinkRow& b) { return a.id < b.id; });

    // Both lists ascend by id; merged, the first row of each pair comes
    // first, as in the file.
    std::vector<RouteLinkRow> rows;
    rows.reserve(m_links.size() + hidden.size());
    auto next = hidden.begin();
    for (const auto& entry : m_links) {
        for (; next != hidden.end() && next->id < entry.first; ++next)
            rows.push_back(*next);
        const GpsLink& link = *entry.second;
        rows.push_back({entry.first, link.start()->id(), link.end()->id(), link.isOneWay()});
    }
    rows.insert(rows.end(), next, hidden.end());
    return rows;
}

int GpsDatabase::busyCallback(void* store, int attempt)
{
    return static_cast<GpsDatabase*>(store)->keepWaiting(attempt) ? 1 : 0;
}

// Waits while the transaction's wait budget lasts, letting the window repaint
// and timers and sockets run; user input waits in the queue until after.
bool GpsDatabase::keepWaiting(int attempt)
{
    if (attempt == 0 || !m_inLockWait)
        m_waitClock.start();
    const qint64 waited = m_waitedMs + m_waitClock.elapsed();
    if (waited >= m_waitBudgetMs)
        return false;
    if (!m_inLockWait) {
        m_inLockWait = true;
        emit lockWaitStarted();
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(ulong(std::min<qint64>(LockPollMs, m_waitBudgetMs - waited)));
    return true;
}

void GpsDatabase::endLockWait()
{
    if (!m_inLockWait)
        return;
    m_waitedMs += m_waitClock.elapsed();
    m_inLockWait = false;
    emit lockWaitEnded();
}

QString GpsDatabase::sqliteError() const
{
    if (!m_db)
        return notOpenReason();
    const int primary = m_lastResult & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return tr("файл заблокирован другой программой");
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
