#include "database/gpsdatabase.h"

#include "database/storedcoordinate.h"

#include "database/routesnapshot.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <iterator>
#include <unordered_set>

namespace {

// How often a statement waiting for another program's lock tries again; the
// event loop runs in between.
constexpr int LockPollMs = 10;

// Serial numbers of stores start at 1; 0 marks a point no store holds.
quint32 nextStoreSerial()
{
    static std::atomic<quint32> last{0};
    return ++last;
}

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

// The link joining a and b in either direction. The shorter of the two lists
// is searched, so linking many points to one hub stays linear.
GpsLink* linkBetween(const GpsPoint* a, const GpsPoint* b)
{
    const GpsPoint::LinkList& links =
        a->linkList().size() <= b->linkList().size() ? a->linkList() : b->linkList();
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

// A stored value with the type it was read with.
QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
        return columnText(statement, column);
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return QByteArray(data, sqlite3_column_bytes(statement, column));
    }
    default:
        return QVariant();
    }
}

void bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::LongLong:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case QMetaType::QString:
        bindText(statement, index, value.toString());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_null(statement, index);
    }
}

// How the store reads a stored value as a number at load time.
double numberOf(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().trimmed().toDouble();
    default:
        return 0.0;
    }
}

QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

QVariant column(const RouteEdit::StoredRow& row, size_t index)
{
    return index < row.size() ? row[index] : QVariant();
}

// The rows, of two lists ascending by id, that only one of them holds or
// that differ between them.
int differentRows(const std::vector<RouteLinkRow>& a, const std::vector<RouteLinkRow>& b)
{
    int count = 0;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].id < b[j].id)) {
            ++count;
            ++i;
        } else if (i == a.size() || b[j].id < a[i].id) {
            ++count;
            ++j;
        } else {
            if (a[i].startId != b[j].startId || a[i].endId != b[j].endId
                || a[i].oneWay != b[j].oneWay)
                ++count;
            ++i;
            ++j;
        }
    }
    return count;
}

} // namespace

GpsDatabase::GpsDatabase(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_deferReports(true)
    , m_serial(nextStoreSerial())
{
    if (path.isEmpty()) {
        m_errorString =
            tr("Не удалось открыть базу данных %1: %2").arg(path, tr("не указан путь к файлу"));
    } else {
        // Only a missing file gets the tables; an existing one is only read
        // until it has proved to be a route database.
        const bool exists = QFileInfo::exists(path);
        std::vector<LinkId> orphanIds;
        if (open(!exists) && (exists ? isRouteDatabase() : createTables()) && load(&orphanIds)) {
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
    dropPoints();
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
    rememberFile();
    // Read before the graph: a commit by another program in between shows
    // as a changed version at the first check.
    m_dataVersion = dataVersion();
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

// The rows are read here, on the connection's thread, where waits for other
// programs' locks are handled; the objects are built from them on the
// pipeline's thread meanwhile.
bool GpsDatabase::load(std::vector<LinkId>* orphanIds)
{
    LoadState state;
    LoadPipeline pipeline(
        [this, &state](const LoadPipeline::Batch& batch) { return buildRows(batch, &state); });
    QString reason;
    const bool read = readPoints(pipeline, &reason) && readLinks(pipeline, &reason);
    // Every row read before a failure is still built: a row with an id
    // already held comes before the failure in the file, and is what the
    // file is refused for.
    if (!pipeline.finish()) {
        readFailed(
            state.duplicatePoint
                ? tr("точка %1 записана в файле дважды").arg(*state.duplicatePoint)
                : tr("связь %1 записана в файле дважды").arg(state.duplicateLink.value_or(0)));
        return false;
    }
    if (!read) {
        readFailed(reason);
        return false;
    }
    *orphanIds = std::move(state.orphanIds);
    return true;
}

template <typename AddRow>
bool GpsDatabase::readRows(LoadPipeline& pipeline, const char* sql, QString* reason,
                           AddRow&& addRow)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        *reason = sqliteError();
        return false;
    }
    int rc;
    while ((rc = step(statement)) == SQLITE_ROW) {
        addRow(statement);
        if (!pipeline.rowAdded()) {
            sqlite3_finalize(statement);
            return false;
        }
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        *reason = sqliteError();
        return false;
    }
    return true;
}

bool GpsDatabase::readPoints(LoadPipeline& pipeline, QString* reason)
{
    return readRows(pipeline, "SELECT * FROM point;", reason,
                    [&pipeline](sqlite3_stmt* row) { pipeline.batch().addPointRow(row); });
}

bool GpsDatabase::readLinks(LoadPipeline& pipeline, QString* reason)
{
    return readRows(pipeline, "SELECT * FROM link;", reason, [&pipeline](sqlite3_stmt* row) {
        pipeline.batch().addLink(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1),
                                 sqlite3_column_int64(row, 2), sqlite3_column_int64(row, 3) == 1);
    });
}

// Runs on the pipeline's thread; nothing else touches the store until the
// pipeline has finished.
bool GpsDatabase::buildRows(const LoadPipeline::Batch& batch, LoadState* state)
{
    for (const LoadPipeline::PointRow& row : batch.points) {
        const QString name =
            row.nameSize == 0
                ? QString()
                : QString::fromUtf8(batch.names.data() + row.nameStart, int(row.nameSize));
        GpsPoint* point = makePoint(row.x, row.y, row.z, name, row.id);
        if (!point) {
            state->duplicatePoint = row.id;
            return false;
        }
        state->loaded.emplace_back(row.id, point);
    }
    if (batch.links.empty())
        return true;
    if (!state->linksStarted) {
        // Every point has been read before the first link.
        state->linksStarted = true;
        indexLoadedPoints(state);
    }
    for (const LoadPipeline::LinkRow& row : batch.links) {
        if (!buildLink(row, state))
            return false;
    }
    return true;
}

// Route files number their points densely from 1, so a plain table indexed
// by id finds the ends of a million links far faster than the map; sparse
// ids fall back to the map.
void GpsDatabase::indexLoadedPoints(LoadState* state) const
{
    if (!m_points.empty() && m_points.begin()->first >= 0
        && quint64(m_points.rbegin()->first) <= 4 * quint64(m_points.size()) + 1024) {
        state->byId.assign(size_t(m_points.rbegin()->first) + 1, nullptr);
        for (const auto& entry : state->loaded)
            state->byId[size_t(entry.first)] = entry.second;
    }
    state->loaded = LoadedPoints();
}

bool GpsDatabase::buildLink(const LoadPipeline::LinkRow& row, LoadState* state)
{
    const auto pointById = [this, state](PointId id) -> GpsPoint* {
        if (!state->byId.empty())
            return id >= 0 && quint64(id) < state->byId.size() ? state->byId[size_t(id)] : nullptr;
        const auto it = m_points.find(id);
        return it == m_points.end() ? nullptr : it->second.get();
    };
    GpsPoint* start = pointById(row.start);
    GpsPoint* end = pointById(row.end);
    const LinkId id = row.id;
    const bool oneWay = row.oneWay;
    if (!start || !end) {
        state->orphanIds.push_back(id);
        m_hiddenRows[id] = {id, row.start, row.end, oneWay};
        // Kept by the point it still names, so that removing the point
        // removes the row as well.
        if (start || end)
            m_orphansOf[(start ? start : end)->id()].push_back(id);
        else
            m_strayRows.push_back(id);
        return true;
    }
    // Every row joining the same two points belongs to one link: bots may
    // take any of them, so it is two-way as soon as one row is, or rows run
    // both ways.
    if (GpsLink* existing = linkBetween(start, end)) {
        m_extraRows[existing->id()].push_back(id);
        m_hiddenRows[id] = {id, start->id(), end->id(), oneWay};
        if (existing->isOneWay() && (!oneWay || existing->start() != start))
            existing->setOneWay(false);
        return true;
    }
    if (!makeLink(start, end, oneWay, id)) {
        state->duplicateLink = id;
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
    dropPoints();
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
    nameEdit(RouteEdit::Kind::DeleteOrphans);
    if (startWriting(tr("Удаление связей не сохранено в %1: %2").arg(m_path))) {
        for (LinkId id : orphanIds) {
            if (!recordRow(RouteEdit::Table::Link, id, true)
                || !run(RouteStatements::deleteLink(id))) {
                failTransaction(tr("Удаление связи %1 не сохранено в %2: %3")
                                    .arg(QString::number(id), m_path, sqliteError()));
                break;
            }
            recordDeleted(RouteEdit::Table::Link, id);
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
    markStored(point.get(), true);
    // Rows mostly arrive in ascending id order, so the end is the hint.
    return m_points.emplace_hint(m_points.end(), id, std::move(point))->second.get();
}

void GpsDatabase::markStored(GpsPoint* point, bool stored) const
{
    point->m_store = stored ? m_serial : 0;
}

void GpsDatabase::dropPoints()
{
    for (const auto& entry : m_points)
        markStored(entry.second.get(), false);
    m_selection.clear();
    m_points.clear();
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

bool GpsDatabase::stillStored(const GpsPoint* point, const QString& message)
{
    if (isStored(point))
        return true;
    if (point && m_pointsRemovedElsewhere.count(point->id()))
        fail(message.arg(tr("точка %1 удалена другой программой").arg(point->id())));
    return false;
}

// Whether an edit may start; if not, says why with message, whose %1 is the
// reason.
bool GpsDatabase::canEdit(const QString& message)
{
    // An edit of its own starts from the file as it is now.
    if (m_transactionDepth == 0 && !m_inLockWait && !m_reloading && m_db)
        refresh();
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
    // Holding the write lock, nobody else can commit until this transaction
    // ends. A commit since the check at its start is read in now; when it
    // removed points or links, the edit may name them, so nothing is written.
    const qint64 version = dataVersion();
    if (version < 0 || version != m_dataVersion) {
        // Stays "everything" when the file could not be read.
        GraphChange outside = GraphChange::everything();
        reload(&outside);
        if (outside.isEverything() || !outside.pointsRemoved().empty()
            || !outside.linksRemoved().empty()) {
            failTransaction(message.arg(tr("файл только что изменён другой программой, "
                                           "изменения перечитаны; повторите правку")));
            return false;
        }
    }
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
    if (m_transactionDepth == 0 && !m_inLockWait && !m_reloading && m_db)
        refresh();
    if (m_transactionDepth++ > 0)
        return;
    m_writing = false;
    m_failed = false;
    m_failureMessage.clear();
    m_journal.clear();
    m_pending = GraphChange();
    m_selectionPending = false;
    m_edit.clear();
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
        const QString reason = tr("не удалось завершить транзакцию: %1").arg(sqliteError());
        failTransaction(m_applyMessage.isEmpty()
                            ? tr("Изменения не сохранены в %1: не удалось завершить транзакцию: %2")
                                  .arg(m_path, sqliteError())
                            : m_applyMessage.arg(reason));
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
    std::shared_ptr<const RouteEdit> edit;
    if (!m_edit.isEmpty())
        edit = std::make_shared<const RouteEdit>(std::move(m_edit));
    m_edit.clear();
    if (!change.isEmpty())
        emit changed(change);
    if (selection)
        emit selectionChanged();
    if (edit) {
        // Nobody can listen yet while the constructor runs.
        if (m_deferReports)
            m_openingEdit = edit;
        else
            emit edited(edit);
    }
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
            // Memory is brought back below to the file as it was; whatever
            // another program committed meanwhile is read at the next check.
            if (open(false))
                m_dataVersion = -1;
        }
    }
    const bool touched = !m_journal.empty();
    undoJournal();
    m_edit.clear();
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
            m_selection.erase(entry.point->id());
            markStored(entry.point.get(), false);
            m_points.erase(entry.point->id());
            break;
        case JournalEntry::PointRemoved:
            m_points.emplace(entry.point->id(), entry.point);
            markStored(entry.point.get(), true);
            if (entry.point->isSelected())
                m_selection.insert(entry.point.get());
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
            if (entry.extraRows.empty())
                m_orphansOf.erase(entry.point->id());
            else
                m_orphansOf[entry.point->id()] = std::move(entry.extraRows);
            break;
        case JournalEntry::ExtraRowsChanged:
            if (entry.extraRows.empty())
                m_extraRows.erase(entry.link->id());
            else
                m_extraRows[entry.link->id()] = std::move(entry.extraRows);
            entry.link->setOneWay(entry.oneWay);
            break;
        case JournalEntry::LinksCleared:
            entry.point->setLinkList(entry.links);
            break;
        case JournalEntry::Selection:
            entry.point->setSelected(entry.selected);
            // A point another program removed meanwhile (read in when the
            // write lock was taken) stays out of the list.
            if (entry.selected && isStored(entry.point.get()))
                m_selection.insert(entry.point.get());
            else
                m_selection.erase(entry.point->id());
            break;
        case JournalEntry::SelectionReplaced:
            m_selection.forEach([](GpsPoint* point) { point->setSelected(false); });
            for (PointSelection::Entry& selected : entry.selection) {
                if (selected.point && !isStored(selected.point))
                    selected.point = nullptr;
            }
            m_selection.replace(std::move(entry.selection));
            m_selection.forEach([](GpsPoint* point) { point->setSelected(true); });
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
    nameDefault(RouteEdit::Kind::AddPoint);
    if (startWriting(message)) {
        sqlite3_stmt* statement = m_statements.prepared(RouteStatements::InsertPoint);
        qint64 newId = -1;
        if (statement) {
            sqlite3_bind_int(statement, 1, x);
            sqlite3_bind_int(statement, 2, y);
            sqlite3_bind_int(statement, 3, z);
            bindText(statement, 4, name);
        }
        if (!statement || step(statement) != SQLITE_DONE || !lastInsertId(&newId)
            || !recordRow(RouteEdit::Table::Point, newId, false)) {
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
    const QString message = tr("Новая связь не сохранена в %1: %2").arg(m_path);
    if (!canEdit(message))
        return;
    if (!stillStored(start, message) || !stillStored(end, message) || start->hasLinkTo(end))
        return;
    beginTransaction();
    nameDefault(RouteEdit::Kind::EditLinks);
    if (startWriting(tr("Новая связь не сохранена в %1: %2").arg(m_path)))
        insertLink(start, end, oneWay);
    commitTransaction();
}

bool GpsDatabase::insertLink(GpsPoint* start, GpsPoint* end, bool oneWay)
{
    const QString message = tr("Новая связь не сохранена в %1: %2").arg(m_path);
    qint64 newId = -1;
    if (!run(RouteStatements::insertLink(start->id(), end->id(), oneWay)) || !lastInsertId(&newId)
        || !recordInsertedLink(newId, start->id(), end->id(), oneWay)) {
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
    if (!canEdit(message) || !stillStored(point.get(), message))
        return false;
    beginTransaction();
    nameDefault(RouteEdit::Kind::RenamePoint);
    if (startWriting(message)) {
        const bool recorded = recordRow(RouteEdit::Table::Point, point->id(), true);
        sqlite3_stmt* statement =
            recorded ? m_statements.prepared(RouteStatements::RenamePoint) : nullptr;
        if (statement) {
            bindText(statement, 1, name);
            sqlite3_bind_int64(statement, 2, point->id());
        }
        if (!statement || step(statement) != SQLITE_DONE
            || !recordRow(RouteEdit::Table::Point, point->id(), false)) {
            failTransaction(message.arg(sqliteError()));
        } else {
            journalPointChange(point);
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
    beginTransaction();
    nameDefault(RouteEdit::Kind::SetCoordinate);
    const bool saved = writeCoordinates(point, statement, position);
    return commitTransaction() && saved;
}

bool GpsDatabase::movePoint(const std::shared_ptr<GpsPoint>& point, int x, int y)
{
    if (!point)
        return false;
    beginTransaction();
    nameDefault(RouteEdit::Kind::MovePoint);
    const bool saved = writeCoordinates(point, RouteStatements::MovePoint,
                                        QVector3D(float(x), float(y), point->position().z()));
    return commitTransaction() && saved;
}

// Writes the columns of which (x, y or z alone, or x and y) from position.
bool GpsDatabase::writeCoordinates(const std::shared_ptr<GpsPoint>& point,
                                   RouteStatements::Statement which, const QVector3D& position)
{
    const QString message =
        tr("Изменения точки %1 не сохранены в %2: %3").arg(QString::number(point->id()), m_path);
    if (!canEdit(message) || !stillStored(point.get(), message))
        return false;
    beginTransaction();
    if (startWriting(message)) {
        const bool recorded = recordRow(RouteEdit::Table::Point, point->id(), true);
        sqlite3_stmt* statement = recorded ? m_statements.prepared(which) : nullptr;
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
        if (!statement || step(statement) != SQLITE_DONE
            || !recordRow(RouteEdit::Table::Point, point->id(), false)) {
            failTransaction(message.arg(sqliteError()));
        } else {
            journalPointChange(point);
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
    if (it == m_links.end() || it->second != keep) {
        if (m_linksRemovedElsewhere.count(keep->id())) {
            fail(tr("Удаление связи %1 не сохранено в %2: %3")
                     .arg(QString::number(keep->id()), m_path,
                          tr("связь %1 удалена другой программой").arg(keep->id())));
        }
        return;
    }
    beginTransaction();
    nameDefault(RouteEdit::Kind::EditLinks);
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
    dropLink(link, cleared);
    const QString message = tr("Удаление связи %1 не сохранено в %2: %3");
    std::vector<LinkId> rows{id};
    rows.insert(rows.end(), m_journal.back().extraRows.begin(), m_journal.back().extraRows.end());
    for (LinkId row : rows) {
        if (!recordRow(RouteEdit::Table::Link, row, true)
            || !run(RouteStatements::deleteLink(row))) {
            failTransaction(message.arg(QString::number(id), m_path, sqliteError()));
            return false;
        }
        recordDeleted(RouteEdit::Table::Link, row);
    }
    return true;
}

// Takes the link out of memory (see removeStoredLink) and journals it, its
// further rows in the journal entry.
void GpsDatabase::dropLink(const std::shared_ptr<GpsLink>& link, GpsPoint* cleared)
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
    if (!stillStored(keep.get(), tr("Удаление точки %1 не сохранено в %2: %3").arg(id, m_path)))
        return;
    beginTransaction();
    nameDefault(RouteEdit::Kind::DeletePoints);
    if (startWriting(tr("Удаление точки %1 не сохранено в %2: %3").arg(id, m_path))
        && removeLinksOf(*keep) && removeOrphansOf(*keep)) {
        m_selection.erase(keep->id());
        markStored(keep.get(), false);
        m_points.erase(keep->id());
        m_journal.push_back({JournalEntry::PointRemoved, keep, {}, {}, {}, false, nullptr, {}, {}});
        m_pending.removePoint(keep->id());
        if (!recordRow(RouteEdit::Table::Point, keep->id(), true)
            || !run(RouteStatements::deletePoint(keep->id())))
            failTransaction(
                tr("Удаление точки %1 не сохранено в %2: %3").arg(id, m_path, sqliteError()));
        else
            recordDeleted(RouteEdit::Table::Point, keep->id());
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
        if (!recordRow(RouteEdit::Table::Link, row, true)
            || !run(RouteStatements::deleteLink(row))) {
            failTransaction(tr("Удаление связи %1 не сохранено в %2: %3")
                                .arg(QString::number(row), m_path, sqliteError()));
            return false;
        }
        recordDeleted(RouteEdit::Table::Link, row);
    }
    return true;
}

void GpsDatabase::removeSelectedPoints()
{
    if (!refreshSelection(tr("Удаление точек не сохранено в %1: %2").arg(m_path)))
        return;
    if (m_points.empty())
        return;
    const auto selected = selectedPoints();
    beginTransaction();
    nameDefault(RouteEdit::Kind::DeletePoints);
    for (const auto& point : selected) {
        if (m_failed)
            break;
        removePoint(point);
    }
    commitTransaction();
}

void GpsDatabase::removeLinksOfSelectedPoints()
{
    if (!refreshSelection(tr("Удаление связей не сохранено в %1: %2").arg(m_path)))
        return;
    const auto selected = selectedPoints();
    if (!canEdit(tr("Удаление связей не сохранено в %1: %2").arg(m_path)))
        return;
    beginTransaction();
    nameDefault(RouteEdit::Kind::DeleteLinks);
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
    if (!refreshSelection(tr("Новые связи не сохранены в %1: %2").arg(m_path)))
        return;
    const auto selected = selectedPoints();
    if (selected.size() < 2)
        return;
    const QString linkAllMessage = tr("Новые связи не сохранены в %1: %2").arg(m_path);
    if (!canEdit(linkAllMessage))
        return;
    const PairSet linked = linkedPairs(selected);
    beginTransaction();
    nameDefault(RouteEdit::Kind::LinkAll);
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
    if (isStored(point)) {
        if (m_transactionDepth > 0) {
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
        if (selected)
            m_selection.insert(point);
        else
            m_selection.erase(point->id());
    }
    point->setSelected(selected);
    m_selectionPending = true;
    if (m_transactionDepth == 0) {
        m_selectionPending = false;
        emit selectionChanged();
    }
}

void GpsDatabase::setSelection(std::vector<GpsPoint*> points)
{
    std::vector<PointSelection::Entry> entries;
    entries.reserve(points.size());
    for (GpsPoint* point : points) {
        if (isStored(point))
            entries.push_back({point->id(), point});
    }
    PointSelection::sortById(&entries);
    replaceSelection(std::move(entries));
}

void GpsDatabase::setSelectionByIds(std::vector<PointId> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<PointSelection::Entry> entries;
    entries.reserve(ids.size());
    // Ids given together often follow each other in the map (the points of
    // one finding, a stretch of route): a few steps from the last point are
    // tried before a search.
    constexpr int Steps = 8;
    auto it = m_points.begin();
    for (PointId id : ids) {
        for (int step = 0; step < Steps && it != m_points.end() && it->first < id; ++step)
            ++it;
        if (it != m_points.end() && it->first < id)
            it = m_points.lower_bound(id);
        if (it != m_points.end() && it->first == id)
            entries.push_back({id, it->second.get()});
    }
    replaceSelection(std::move(entries));
}

void GpsDatabase::setSelection(const std::vector<PointSelection::Entry>& entries)
{
    std::vector<PointSelection::Entry> sorted = std::move(m_spareSelection);
    PointSelection::sortById(entries, &sorted);
    // The one read of each point, in id order, proves it and sets its flag
    // (the flags of the selection before are cleared first, so a point in
    // both keeps its flag); the points a few entries on are fetched
    // meanwhile, so that their reads overlap. Should the selection stay
    // the same, the flags end as they were.
    m_selection.forEach([](GpsPoint* point) { point->setSelected(false); });
    bool idsHold = true;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i + PointSelection::PrefetchAhead < sorted.size())
            __builtin_prefetch(sorted[i + PointSelection::PrefetchAhead].point);
        const PointSelection::Entry entry = sorted[i];
        if (!isStored(entry.point))
            continue;
        idsHold = idsHold && entry.point->id() == entry.id;
        entry.point->setSelected(true);
        sorted[kept++] = entry;
    }
    sorted.resize(kept);
    if (!idsHold) {
        for (PointSelection::Entry& entry : sorted)
            entry.id = entry.point->id();
        PointSelection::sortById(&sorted);
    }
    if (m_selection.holdsExactly(sorted)) {
        m_spareSelection = std::move(sorted);
        return;
    }
    takeSelection(std::move(sorted));
}

void GpsDatabase::replaceSelection(std::vector<PointSelection::Entry> entries)
{
    if (m_selection.holdsExactly(entries)) {
        m_spareSelection = std::move(entries);
        return;
    }
    m_selection.forEach([](GpsPoint* point) { point->setSelected(false); });
    for (const PointSelection::Entry& entry : entries)
        entry.point->setSelected(true);
    takeSelection(std::move(entries));
}

void GpsDatabase::takeSelection(std::vector<PointSelection::Entry> entries)
{
    std::vector<PointSelection::Entry> before = m_selection.replace(std::move(entries));
    if (m_transactionDepth == 0) {
        m_spareSelection = std::move(before);
        emit selectionChanged();
        return;
    }
    JournalEntry undo{JournalEntry::SelectionReplaced, {}, {}, {}, {}, false, nullptr, {}, {}};
    undo.selection = std::move(before);
    m_journal.push_back(std::move(undo));
    m_selectionPending = true;
}

void GpsDatabase::clearSelection()
{
    beginTransaction();
    replaceSelection({});
    commitTransaction();
}

std::vector<std::shared_ptr<GpsPoint>> GpsDatabase::selectedPoints() const
{
    std::vector<std::shared_ptr<GpsPoint>> selected;
    selected.reserve(m_selection.size());
    // Selected ids often follow each other in the map (a band over rows of
    // points): a few steps from the last one are tried before a search.
    constexpr int Steps = 8;
    auto it = m_points.begin();
    m_selection.forEach([&](const GpsPoint* point) {
        const PointId id = point->id();
        for (int step = 0; step < Steps && it != m_points.end() && it->first < id; ++step)
            ++it;
        if (it == m_points.end() || it->first != id)
            it = m_points.find(id);
        Q_ASSERT(it != m_points.end());
        selected.push_back(it->second);
    });
    return selected;
}

std::vector<RoutePointRow> GpsDatabase::pointRows() const
{
    std::vector<RoutePointRow> rows;
    rows.reserve(m_points.size());
    appendPointRows(std::nullopt, m_points.size(), &rows);
    return rows;
}

bool GpsDatabase::appendPointRows(std::optional<PointId> after, size_t count,
                                  std::vector<RoutePointRow>* rows) const
{
    auto it = after ? m_points.upper_bound(*after) : m_points.begin();
    for (; it != m_points.end() && count > 0; ++it, --count) {
        const QVector3D position = it->second->position();
        rows->push_back({it->first, position.x(), position.y(), position.z()});
    }
    return it != m_points.end();
}

bool GpsDatabase::appendShownLinkRows(std::optional<LinkId> after, size_t count,
                                      std::vector<RouteLinkRow>* rows) const
{
    auto it = after ? m_links.upper_bound(*after) : m_links.begin();
    for (; it != m_links.end() && count > 0; ++it, --count) {
        const GpsLink& link = *it->second;
        rows->push_back({it->first, link.start()->id(), link.end()->id(), link.isOneWay()});
    }
    return it != m_links.end();
}

std::vector<RouteLinkRow> GpsDatabase::hiddenLinkRows() const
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
    return hidden;
}

std::vector<RouteLinkRow> GpsDatabase::mergeLinkRows(const std::vector<RouteLinkRow>& shown,
                                                     const std::vector<RouteLinkRow>& hidden)
{
    // Both ascend by id; merged, the first row of each pair comes first, as
    // in the file.
    std::vector<RouteLinkRow> rows;
    rows.reserve(shown.size() + hidden.size());
    std::merge(shown.begin(), shown.end(), hidden.begin(), hidden.end(), std::back_inserter(rows),
               [](const RouteLinkRow& a, const RouteLinkRow& b) { return a.id < b.id; });
    return rows;
}

std::vector<RouteLinkRow> GpsDatabase::linkRows() const
{
    std::vector<RouteLinkRow> shown;
    shown.reserve(m_links.size());
    appendShownLinkRows(std::nullopt, m_links.size(), &shown);
    return mergeLinkRows(shown, hiddenLinkRows());
}

void GpsDatabase::nameEdit(RouteEdit::Kind kind)
{
    if (m_transactionDepth > 0)
        m_edit.setKind(kind);
}

void GpsDatabase::nameDefault(RouteEdit::Kind kind)
{
    if (m_edit.kind() == RouteEdit::Kind::Unnamed)
        nameEdit(kind);
}

// The row with that id as stored now, or none. False when it cannot be read.
bool GpsDatabase::readRow(RouteEdit::Table table, qint64 id,
                          std::optional<RouteEdit::StoredRow>* row)
{
    sqlite3_stmt* statement =
        m_statements.prepared(table == RouteEdit::Table::Point ? RouteStatements::SelectPoint
                                                               : RouteStatements::SelectLink);
    if (!statement)
        return false;
    sqlite3_bind_int64(statement, 1, id);
    const int rc = step(statement);
    row->reset();
    if (rc == SQLITE_ROW) {
        RouteEdit::StoredRow values;
        const int columns = sqlite3_column_count(statement);
        values.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i)
            values.push_back(columnValue(statement, i));
        *row = std::move(values);
    }
    sqlite3_reset(statement);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// Records the row as stored now in the open transaction's edit: as it was
// before the transaction touched it (before), or as it leaves it.
void GpsDatabase::journalPointChange(const std::shared_ptr<GpsPoint>& point)
{
    m_journal.push_back({JournalEntry::PointChanged,
                         point,
                         {},
                         point->position(),
                         point->name(),
                         false,
                         nullptr,
                         {},
                         {}});
}

bool GpsDatabase::recordRow(RouteEdit::Table table, qint64 id, bool before)
{
    if (m_applying)
        return true;
    std::optional<RouteEdit::StoredRow> row;
    if (!readRow(table, id, &row))
        return false;
    if (before)
        m_edit.recordBefore(table, id, row);
    else
        m_edit.recordAfter(table, id, row);
    return true;
}

// A link row just inserted, as the file stores it. The table's column types
// decide how the inserted numbers are stored, the same way for every row: the
// first row of a store is read back, and while it equals the row built from
// the values inserted, later rows are built instead of read. Undo and redo
// compare every row with the file before they act either way.
bool GpsDatabase::recordInsertedLink(LinkId id, PointId start, PointId end, bool oneWay)
{
    if (m_applying)
        return true;
    RouteEdit::StoredRow built{qlonglong(id), qlonglong(start), qlonglong(end),
                               qlonglong(oneWay ? 1 : 0), qlonglong(0)};
    if (m_insertedLinksAsBuilt) {
        m_edit.recordAfter(RouteEdit::Table::Link, id, std::move(built));
        return true;
    }
    std::optional<RouteEdit::StoredRow> row;
    if (!readRow(RouteEdit::Table::Link, id, &row))
        return false;
    m_insertedLinksAsBuilt = RouteEdit::sameRow(row, built);
    m_edit.recordAfter(RouteEdit::Table::Link, id, std::move(row));
    return true;
}

void GpsDatabase::recordDeleted(RouteEdit::Table table, qint64 id)
{
    if (!m_applying)
        m_edit.recordAfter(table, id, std::nullopt);
}

bool GpsDatabase::applyEdit(const RouteEdit& edit, bool undo, const QString& message)
{
    if (!canEdit(message))
        return false;
    m_applying = true;
    m_applyMessage = message;
    beginTransaction();
    if (startWriting(message))
        applyRows(edit, undo, message);
    const bool applied = commitTransaction();
    m_applying = false;
    m_applyMessage.clear();
    return applied;
}

// Checks every row of the edit against the file, then writes each row back
// to its state before (undo) or after the edit, with memory following the
// way loading the file would build it: link rows taken out first, then
// points, then points put back or changed, then link rows in ascending id
// order, so that of several rows joining two points the first one names the
// link.
bool GpsDatabase::applyRows(const RouteEdit& edit, bool undo, const QString& message)
{
    using Table = RouteEdit::Table;
    const auto& changes = edit.changes();
    std::vector<const RouteEdit::RowChange*> linkDeletes, pointDeletes, pointWrites, linkInserts;
    std::unordered_set<LinkId> deleting;
    for (const RouteEdit::RowChange& change : changes) {
        const auto& now = undo ? change.after : change.before;
        const auto& target = undo ? change.before : change.after;
        std::optional<RouteEdit::StoredRow> stored;
        if (!readRow(change.table, change.id, &stored)) {
            failTransaction(message.arg(sqliteError()));
            return false;
        }
        if (!RouteEdit::sameRow(stored, now)) {
            failTransaction(message.arg(
                change.table == Table::Point
                    ? tr("точка %1 в файле изменена другой программой").arg(change.id)
                    : tr("связь %1 в файле изменена другой программой").arg(change.id)));
            return false;
        }
        if (RouteEdit::sameRow(now, target))
            continue;
        if (change.table == Table::Point) {
            (now && !target ? pointDeletes : pointWrites).push_back(&change);
        } else {
            if (now) {
                linkDeletes.push_back(&change);
                deleting.insert(change.id);
            }
            if (target)
                linkInserts.push_back(&change);
        }
    }
    std::sort(linkInserts.begin(), linkInserts.end(),
              [](const auto* a, const auto* b) { return a->id < b->id; });

    const QString mismatch = message.arg(tr("связи в памяти не совпадают с записанными в шаге"));
    for (const RouteEdit::RowChange* change : linkDeletes) {
        if (!run(RouteStatements::deleteLink(change->id))) {
            failTransaction(message.arg(sqliteError()));
            return false;
        }
        if (!forgetLinkRow(change->id, undo ? *change->after : *change->before, deleting)) {
            failTransaction(mismatch);
            return false;
        }
    }
    for (const RouteEdit::RowChange* change : pointDeletes) {
        if (!run(RouteStatements::deletePoint(change->id))) {
            failTransaction(message.arg(sqliteError()));
            return false;
        }
        if (!forgetPointRow(change->id)) {
            failTransaction(mismatch);
            return false;
        }
    }
    for (const RouteEdit::RowChange* change : pointWrites) {
        const RouteEdit::StoredRow& row = undo ? *change->before : *change->after;
        const bool inserted = !(undo ? change->after : change->before);
        if (!writeRow(*change, row)) {
            failTransaction(message.arg(sqliteError()));
            return false;
        }
        if (!learnPointRow(change->id, row, inserted)) {
            failTransaction(message.arg(tr("точка %1 уже есть в памяти").arg(change->id)));
            return false;
        }
    }
    for (const RouteEdit::RowChange* change : linkInserts) {
        const RouteEdit::StoredRow& row = undo ? *change->before : *change->after;
        if (!writeRow(*change, row)) {
            failTransaction(message.arg(sqliteError()));
            return false;
        }
        if (!learnLinkRow(change->id, row)) {
            failTransaction(message.arg(tr("связь %1 уже есть в памяти").arg(change->id)));
            return false;
        }
    }
    return true;
}

// Inserts the whole row, or for a point that stays, puts back its
// coordinates and name and checks that the row is then the one wanted.
bool GpsDatabase::writeRow(const RouteEdit::RowChange& change, const RouteEdit::StoredRow& row)
{
    std::optional<RouteEdit::StoredRow> stored;
    if (!readRow(change.table, change.id, &stored))
        return false;
    sqlite3_stmt* statement = nullptr;
    if (!stored) {
        statement = m_statements.insertRow(change.table == RouteEdit::Table::Link, int(row.size()));
        if (!statement)
            return false;
        for (size_t i = 0; i < row.size(); ++i)
            bindValue(statement, int(i) + 1, row[i]);
    } else {
        statement = m_statements.prepared(RouteStatements::RestorePoint);
        if (!statement)
            return false;
        for (size_t i = 1; i <= 4; ++i)
            bindValue(statement, int(i), column(row, i));
        sqlite3_bind_int64(statement, 5, change.id);
    }
    const int rc = step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE)
        return false;
    if (stored
        && (!readRow(change.table, change.id, &stored) || !RouteEdit::sameRow(stored, row))) {
        m_lastResult = SQLITE_MISMATCH;
        return false;
    }
    return true;
}

GpsPoint* GpsDatabase::storedPoint(const QVariant& id) const
{
    if (id.userType() != QMetaType::LongLong && id.userType() != QMetaType::Double)
        return nullptr;
    const auto it = m_points.find(qint64(numberOf(id)));
    return it == m_points.end() ? nullptr : it->second.get();
}

// Memory after the link row with that id left the file: a link goes with
// its first row, whose further rows must all go in the same step; a further
// row of a link that stays, or an orphan row, leaves its list.
bool GpsDatabase::forgetLinkRow(LinkId id, const RouteEdit::StoredRow& row,
                                const std::unordered_set<LinkId>& deleting)
{
    const auto it = m_links.find(id);
    if (it != m_links.end()) {
        std::vector<LinkId> staying;
        const auto extra = m_extraRows.find(id);
        if (extra != m_extraRows.end()) {
            for (LinkId other : extra->second) {
                if (!deleting.count(other))
                    staying.push_back(other);
            }
        }
        const std::shared_ptr<GpsLink> link = it->second;
        dropLink(link, nullptr);
        // Another program may have added a row for the same pair meanwhile:
        // the link then goes on as the first of the rows that stay.
        return staying.empty() || continueLink(std::move(staying));
    }
    GpsPoint* start = storedPoint(column(row, 1));
    GpsPoint* end = storedPoint(column(row, 2));
    if (start && end) {
        GpsLink* link = linkBetween(start, end);
        if (!link || deleting.count(link->id()))
            return true;
        std::vector<LinkId>& rows = m_extraRows[link->id()];
        m_journal.push_back({JournalEntry::ExtraRowsChanged,
                             {},
                             m_links.at(link->id()),
                             {},
                             {},
                             false,
                             nullptr,
                             {},
                             rows,
                             link->isOneWay()});
        rows.erase(std::remove(rows.begin(), rows.end(), id), rows.end());
        if (rows.empty())
            m_extraRows.erase(link->id());
        return redirect(link);
    }
    if (GpsPoint* kept = start ? start : end) {
        const auto orphans = m_orphansOf.find(kept->id());
        if (orphans != m_orphansOf.end()) {
            keepOrphanRows(m_points.at(kept->id()));
            auto& rows = m_orphansOf[kept->id()];
            rows.erase(std::remove(rows.begin(), rows.end(), id), rows.end());
            if (rows.empty())
                m_orphansOf.erase(kept->id());
        }
    } else {
        m_strayRows.erase(std::remove(m_strayRows.begin(), m_strayRows.end(), id),
                          m_strayRows.end());
    }
    return true;
}

// After one of its further rows left the file, the link runs as the rows
// left run, as loading would read them. False when its own row cannot be
// read.
bool GpsDatabase::redirect(GpsLink* link)
{
    std::optional<RouteEdit::StoredRow> own;
    if (!readRow(RouteEdit::Table::Link, link->id(), &own) || !own)
        return false;
    const auto extra = m_extraRows.find(link->id());
    const bool oneWay =
        runsOneWay(link->start()->id(), qint64(numberOf(column(*own, 3))) == 1,
                   extra == m_extraRows.end() ? std::vector<LinkId>() : extra->second);
    if (oneWay != link->isOneWay()) {
        link->setOneWay(oneWay);
        m_pending.turnLink(link->id());
    }
    return true;
}

// Whether a pair's rows make a one-way link from start: only while its own
// row and every further one are one-way from there.
bool GpsDatabase::runsOneWay(PointId start, bool ownOneWay,
                             const std::vector<LinkId>& extraRows) const
{
    if (!ownOneWay)
        return false;
    for (LinkId row : extraRows) {
        const auto hidden = m_hiddenRows.find(row);
        if (hidden == m_hiddenRows.end() || !hidden->second.oneWay
            || hidden->second.startId != start)
            return false;
    }
    return true;
}

// Makes the link of a pair anew from its rows in the file (ascending ids,
// each one known in m_hiddenRows), as loading would: the first row names the
// link and gives its ends, the others are its further rows.
bool GpsDatabase::continueLink(std::vector<LinkId> rows)
{
    const auto own = m_hiddenRows.find(rows.front());
    if (own == m_hiddenRows.end())
        return false;
    const RouteLinkRow row = own->second;
    const auto start = m_points.find(row.startId);
    const auto end = m_points.find(row.endId);
    if (start == m_points.end() || end == m_points.end())
        return false;
    rows.erase(rows.begin());
    GpsLink* link = makeLink(start->second.get(), end->second.get(),
                             runsOneWay(row.startId, row.oneWay, rows), row.id);
    if (!link)
        return false;
    m_journal.push_back(
        {JournalEntry::LinkAdded, {}, m_links.at(row.id), {}, {}, false, nullptr, {}, {}});
    m_pending.addLink(row.id);
    if (!rows.empty()) {
        m_journal.push_back({JournalEntry::ExtraRowsChanged,
                             {},
                             m_links.at(row.id),
                             {},
                             {},
                             false,
                             nullptr,
                             {},
                             {},
                             link->isOneWay()});
        m_extraRows[row.id] = std::move(rows);
    }
    return true;
}

// Journals the point's orphan rows as they are, before they change.
void GpsDatabase::keepOrphanRows(const std::shared_ptr<GpsPoint>& point)
{
    const auto it = m_orphansOf.find(point->id());
    m_journal.push_back({JournalEntry::OrphansRemoved,
                         point,
                         {},
                         {},
                         {},
                         false,
                         nullptr,
                         {},
                         it == m_orphansOf.end() ? std::vector<LinkId>() : it->second});
}

// A point leaves memory with its row; its links have gone before it.
bool GpsDatabase::forgetPointRow(PointId id)
{
    const auto it = m_points.find(id);
    if (it == m_points.end())
        return true;
    const std::shared_ptr<GpsPoint> point = it->second;
    if (!point->links().isEmpty())
        return false;
    if (m_orphansOf.count(id)) {
        keepOrphanRows(point);
        m_orphansOf.erase(id);
    }
    m_selection.erase(id);
    markStored(point.get(), false);
    m_points.erase(it);
    m_journal.push_back({JournalEntry::PointRemoved, point, {}, {}, {}, false, nullptr, {}, {}});
    m_pending.removePoint(id);
    return true;
}

bool GpsDatabase::learnPointRow(PointId id, const RouteEdit::StoredRow& row, bool inserted)
{
    const QVector3D position(float(storedCoordinate(numberOf(column(row, 1)))),
                             float(storedCoordinate(numberOf(column(row, 2)))),
                             float(storedCoordinate(numberOf(column(row, 3)))));
    const QString name = textOf(column(row, 4));
    if (inserted) {
        if (!makePoint(int(position.x()), int(position.y()), int(position.z()), name, id))
            return false;
        m_journal.push_back(
            {JournalEntry::PointAdded, m_points.at(id), {}, {}, {}, false, nullptr, {}, {}});
        m_pending.addPoint(id);
        return true;
    }
    const auto it = m_points.find(id);
    if (it == m_points.end())
        return true;
    const std::shared_ptr<GpsPoint>& point = it->second;
    journalPointChange(point);
    if (point->position() != position)
        m_pending.movePoint(id);
    if (point->name() != name)
        m_pending.renamePoint(id);
    point->setPosition(position);
    point->setName(name);
    return true;
}

// A link row back in the file, taken into memory as loading would take it.
bool GpsDatabase::learnLinkRow(LinkId id, const RouteEdit::StoredRow& row)
{
    GpsPoint* start = storedPoint(column(row, 1));
    GpsPoint* end = storedPoint(column(row, 2));
    const QVariant direction = column(row, 3);
    const bool oneWay = qint64(numberOf(direction)) == 1;
    const RouteLinkRow hidden{id, column(row, 1).toLongLong(), column(row, 2).toLongLong(), oneWay};
    if (start && end) {
        if (GpsLink* existing = linkBetween(start, end)) {
            m_hiddenRows[id] = hidden;
            if (id < existing->id()) {
                // A row put back below the link's own names the link, as
                // loading would read the file; the link's own row becomes a
                // further one.
                std::optional<RouteEdit::StoredRow> own;
                if (!readRow(RouteEdit::Table::Link, existing->id(), &own) || !own)
                    return false;
                m_hiddenRows[existing->id()] = {existing->id(), column(*own, 1).toLongLong(),
                                                column(*own, 2).toLongLong(),
                                                qint64(numberOf(column(*own, 3))) == 1};
                std::vector<LinkId> rows{id, existing->id()};
                const auto extra = m_extraRows.find(existing->id());
                if (extra != m_extraRows.end())
                    rows.insert(rows.end(), extra->second.begin(), extra->second.end());
                std::sort(rows.begin(), rows.end());
                const std::shared_ptr<GpsLink> replaced = m_links.at(existing->id());
                dropLink(replaced, nullptr);
                return continueLink(std::move(rows));
            }
            std::vector<LinkId>& rows = m_extraRows[existing->id()];
            m_journal.push_back({JournalEntry::ExtraRowsChanged,
                                 {},
                                 m_links.at(existing->id()),
                                 {},
                                 {},
                                 false,
                                 nullptr,
                                 {},
                                 rows,
                                 existing->isOneWay()});
            rows.push_back(id);
            if (existing->isOneWay() && (!oneWay || existing->start() != start)) {
                existing->setOneWay(false);
                m_pending.turnLink(existing->id());
            }
            return true;
        }
        if (!makeLink(start, end, oneWay, id))
            return false;
        m_journal.push_back(
            {JournalEntry::LinkAdded, {}, m_links.at(id), {}, {}, false, nullptr, {}, {}});
        m_pending.addLink(id);
        return true;
    }
    m_hiddenRows[id] = hidden;
    if (GpsPoint* kept = start ? start : end) {
        keepOrphanRows(m_points.at(kept->id()));
        m_orphansOf[kept->id()].push_back(id);
    } else {
        m_strayRows.push_back(id);
    }
    return true;
}

bool GpsDatabase::checkForOutsideChanges()
{
    if (!m_db || m_transactionDepth > 0 || m_inLockWait || m_reloading)
        return false;
    return refresh();
}

qint64 GpsDatabase::dataVersion()
{
    sqlite3_stmt* statement = m_statements.prepared(RouteStatements::DataVersion);
    if (!statement)
        return -1;
    // Never waits: a file being written is looked at again later. The
    // transaction's own wait and last result stay as they were.
    const int budget = m_waitBudgetMs;
    const qint64 waited = m_waitedMs;
    m_waitBudgetMs = 0;
    m_waitedMs = 0;
    const qint64 version =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_reset(statement);
    m_waitBudgetMs = budget;
    m_waitedMs = waited;
    return version;
}

bool GpsDatabase::refresh()
{
    if (!checkFile())
        return false;
    const qint64 version = dataVersion();
    // Unreadable now while memory's version is known: another program is
    // writing; the next check, or the check under the write lock, sees it.
    if (version == m_dataVersion || (version < 0 && m_dataVersion >= 0))
        return false;
    return reload();
}

bool GpsDatabase::reload(GraphChange* applied)
{
    RouteSnapshot snapshot;
    const int budget = m_waitBudgetMs;
    m_waitBudgetMs = 0;
    m_waitedMs = 0;
    m_reloading = true;
    const int rc = snapshot.read(m_db, m_points, m_links);
    m_reloading = false;
    m_waitBudgetMs = budget;
    if (rc != SQLITE_OK || snapshot.duplicatePoint() >= 0) {
        const int primary = rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            return false;
        // Said once per change of the file, not at every check.
        m_dataVersion = dataVersion();
        fail(tr("Не удалось перечитать базу данных %1: %2")
                 .arg(m_path,
                      rc != SQLITE_OK
                          ? QString::fromUtf8(sqlite3_errstr(rc))
                          : tr("точка %1 записана в файле дважды").arg(snapshot.duplicatePoint())));
        return false;
    }
    bool selectionLost = false;
    const GraphChange change = applySnapshot(snapshot, &selectionLost);
    m_dataVersion = snapshot.dataVersion();
    if (applied)
        *applied = change;
    if (change.isEmpty())
        return false;
    emit changed(change);
    if (selectionLost)
        emit selectionChanged();
    emit reloaded(change);
    return true;
}

GraphChange GpsDatabase::applySnapshot(const RouteSnapshot& snapshot, bool* selectionLost)
{
    std::vector<PointId> pointsAdded, pointsMoved, pointsRenamed, pointsRemoved;
    std::vector<LinkId> linksAdded, linksRemoved;
    const std::vector<RouteLinkRow> hiddenBefore = hiddenLinkRows();

    // Points that went lose their lists at once, so that their links leave
    // only the other ends'.
    std::vector<std::shared_ptr<GpsPoint>> gone;
    gone.reserve(snapshot.gonePoints().size());
    for (PointId id : snapshot.gonePoints())
        gone.push_back(m_points.at(id));
    for (const auto& point : gone)
        point->detachAllLinks();

    std::unordered_set<const GpsLink*> dropped;
    std::unordered_set<GpsPoint*> touched;
    for (const RouteSnapshot::DroppedLink& row : snapshot.droppedLinks()) {
        const auto it = m_links.find(row.id);
        const GpsLink& link = *it->second;
        if (!row.listed)
            m_linksRemovedElsewhere.insert(row.id);
        dropped.insert(&link);
        touched.insert(link.start());
        touched.insert(link.end());
        linksRemoved.push_back(row.id);
        retire(nullptr, it->second);
        m_links.erase(it);
    }
    // Each list is walked once, however many of its links went.
    for (GpsPoint* point : touched) {
        GpsPoint::LinkList kept;
        for (GpsLink* link : point->links()) {
            if (!dropped.count(link))
                kept.append(link);
        }
        point->setLinkList(kept);
    }

    for (const auto& point : gone) {
        if (point->isSelected())
            *selectionLost = true;
        m_selection.erase(point->id());
        markStored(point.get(), false);
        m_points.erase(point->id());
        m_pointsRemovedElsewhere.insert(point->id());
        pointsRemoved.push_back(point->id());
        retire(point, nullptr);
    }

    for (const RouteSnapshot::PointChange& row : snapshot.pointChanges()) {
        const QVector3D position(float(row.x), float(row.y), float(row.z));
        if (row.point) {
            if (row.moved) {
                row.point->setPosition(position);
                pointsMoved.push_back(row.id);
            }
            if (row.renamed) {
                row.point->setName(row.name);
                pointsRenamed.push_back(row.id);
            }
            continue;
        }
        auto point = std::make_shared<GpsPoint>();
        point->setId(row.id);
        point->setName(row.name);
        point->setPosition(position);
        markStored(point.get(), true);
        m_points.emplace(row.id, std::move(point));
        m_pointsRemovedElsewhere.erase(row.id);
        pointsAdded.push_back(row.id);
    }

    for (const RouteSnapshot::Link& row : snapshot.newLinks()) {
        makeLink(m_points.at(row.start).get(), m_points.at(row.end).get(), row.oneWay, row.id);
        m_linksRemovedElsewhere.erase(row.id);
        linksAdded.push_back(row.id);
    }
    m_extraRows = snapshot.extraRows();
    m_orphansOf = snapshot.orphansOf();
    m_strayRows = snapshot.strayRows();
    m_hiddenRows.clear();
    for (const RouteLinkRow& row : snapshot.hiddenRows())
        m_hiddenRows.emplace(row.id, row);
    GraphChange change = GraphChange::difference(std::move(pointsAdded), std::move(pointsMoved),
                                                 std::move(pointsRenamed), std::move(pointsRemoved),
                                                 std::move(linksAdded), std::move(linksRemoved));
    change.changeHiddenRows(differentRows(hiddenBefore, hiddenLinkRows()));
    return change;
}

void GpsDatabase::retire(std::shared_ptr<GpsPoint> point, std::shared_ptr<GpsLink> link)
{
    if (m_retiredPoints.empty() && m_retiredLinks.empty()) {
        QTimer::singleShot(0, this, [this] {
            m_retiredPoints.clear();
            m_retiredLinks.clear();
        });
    }
    if (point)
        m_retiredPoints.push_back(std::move(point));
    if (link)
        m_retiredLinks.push_back(std::move(link));
}

bool GpsDatabase::refreshSelection(const QString& message)
{
    if (m_transactionDepth > 0 || m_inLockWait || m_reloading || !m_db)
        return true;
    std::vector<PointId> selected;
    selected.reserve(m_selection.size());
    for (const PointSelection::Entry& entry : m_selection.entries()) {
        if (entry.point)
            selected.push_back(entry.id);
    }
    if (!refresh())
        return true;
    const auto lost = std::count_if(selected.begin(), selected.end(),
                                    [this](PointId id) { return !m_points.count(id); });
    if (lost == 0)
        return true;
    fail(message.arg(tr("выбранные точки удалены другой программой: %n", nullptr, int(lost))));
    return false;
}

void GpsDatabase::rememberFile()
{
    struct stat info;
    m_fileKnown = ::stat(QFile::encodeName(m_path).constData(), &info) == 0;
    m_fileDevice = m_fileKnown ? quint64(info.st_dev) : 0;
    m_fileInode = m_fileKnown ? quint64(info.st_ino) : 0;
}

// The connection keeps the file it opened alive, so its inode cannot be
// taken by another file while the store is open: another inode at the path
// means another file.
bool GpsDatabase::checkFile()
{
    if (!m_db)
        return false;
    if (!m_fileKnown)
        return true;
    struct stat info;
    const bool exists = ::stat(QFile::encodeName(m_path).constData(), &info) == 0;
    if (exists && quint64(info.st_dev) == m_fileDevice && quint64(info.st_ino) == m_fileInode)
        return true;
    m_fileLost = true;
    m_lostReason =
        exists ? tr("файл заменён другой программой") : tr("файл удалён другой программой");
    close();
    emit fileLost(exists);
    return false;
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
    return m_fileLost ? m_lostReason : tr("база данных не открыта");
}

void GpsDatabase::fail(const QString& message)
{
    if (m_deferReports)
        QTimer::singleShot(0, this, [this, message] { emit editFailed(message); });
    else
        emit editFailed(message);
}

#include "moc_gpsdatabase.cpp"
