/*
 * Collects row changes in the order rows were first recorded, with m_index leading from table and
 * id to the position in m_changes. Positions stay valid because entries are only appended until
 * clear() empties both together. A row is to be passed to recordBefore before recordAfter,
 * otherwise it counts as inserted.
 */
#include "database/routeedit.h"

PointId RouteEdit::firstPoint() const
{
    for (const RowChange& change : m_changes) {
        if (change.table == Table::Point)
            return change.id;
    }
    return -1;
}

// A row inserted and deleted within the same edit has neither side and is counted neither here nor
// in deleted().
int RouteEdit::inserted(Table table) const
{
    int count = 0;
    for (const RowChange& change : m_changes) {
        if (change.table == table && !change.before && change.after)
            ++count;
    }
    return count;
}

int RouteEdit::deleted(Table table) const
{
    int count = 0;
    for (const RowChange& change : m_changes) {
        if (change.table == table && change.before && !change.after)
            ++count;
    }
    return count;
}

void RouteEdit::recordBefore(Table table, qint64 id, const std::optional<StoredRow>& row)
{
    if (find(table, id))
        return;
    m_index.emplace(std::make_pair(int(table), id), m_changes.size());
    m_changes.push_back({table, id, row, row});
}

void RouteEdit::recordAfter(Table table, qint64 id, std::optional<StoredRow> row)
{
    if (RowChange* change = find(table, id)) {
        change->after = std::move(row);
        return;
    }
    m_index.emplace(std::make_pair(int(table), id), m_changes.size());
    m_changes.push_back({table, id, std::nullopt, std::move(row)});
}

void RouteEdit::clear()
{
    m_kind = Kind::Unnamed;
    m_changes.clear();
    m_index.clear();
}

bool RouteEdit::sameRow(const std::optional<StoredRow>& a, const std::optional<StoredRow>& b)
{
    if (!a || !b)
        return !a && !b;
    if (a->size() != b->size())
        return false;
    // The types are compared first because QVariant can find an integer 1 and a real 1.0 equal,
    // though the file stores them differently.
    for (size_t i = 0; i < a->size(); ++i) {
        const QVariant& x = (*a)[i];
        const QVariant& y = (*b)[i];
        if (x.userType() != y.userType() || x != y)
            return false;
    }
    return true;
}

// The pointer holds only until the next row is appended, which may move the entries.
RouteEdit::RowChange* RouteEdit::find(Table table, qint64 id)
{
    const auto it = m_index.find(std::make_pair(int(table), id));
    return it == m_index.end() ? nullptr : &m_changes[it->second];
}
