#pragma once

#include "database/routeids.h"

#include <QVariant>

#include <map>
#include <optional>
#include <vector>

// The rows one edit of a route file wrote, each as it was stored before and
// after the edit, so that the edit can be taken back and made again exactly:
// ids, coordinates as stored (not rounded), names and every other column.
// A row the edit inserted has no "before", one it deleted has no "after".
class RouteEdit
{
public:
    // What the user did, for naming the step.
    enum class Kind {
        Unnamed,
        AddPoint,
        AddPointAtCharacter,
        RecordPoint,
        MovePoint,
        SetCoordinate,
        RenamePoint,
        DeletePoints,
        DeleteLinks,
        LinkAll,
        EditLinks,
        DeleteOrphans,
        MergePoints
    };
    enum class Table { Point, Link };

    // Every column of a row in the table's own column order, with the type
    // the file stores it in (integer, real, text, blob or null).
    using StoredRow = std::vector<QVariant>;

    struct RowChange
    {
        Table table;
        qint64 id;
        std::optional<StoredRow> before;
        std::optional<StoredRow> after;
    };

    Kind kind() const { return m_kind; }
    void setKind(Kind kind) { m_kind = kind; }

    const std::vector<RowChange>& changes() const { return m_changes; }
    bool isEmpty() const { return m_changes.empty(); }
    // The first point whose row the edit wrote, or -1.
    PointId firstPoint() const;

    // Rows of the table the edit inserted (no row before, one after) or
    // deleted (the other way round).
    int inserted(Table table) const;
    int deleted(Table table) const;

    // Records the row as stored before the edit touched it; a row already
    // recorded keeps its first "before". after starts equal to before.
    void recordBefore(Table table, qint64 id, const std::optional<StoredRow>& row);
    // Records the row as the edit leaves it.
    void recordAfter(Table table, qint64 id, std::optional<StoredRow> row);

    void clear();

    // Same columns with the same stored types and values.
    static bool sameRow(const std::optional<StoredRow>& a, const std::optional<StoredRow>& b);

private:
    RowChange* find(Table table, qint64 id);

    Kind m_kind = Kind::Unnamed;
    std::vector<RowChange> m_changes;
    // Position in m_changes by table and id.
    std::map<std::pair<int, qint64>, size_t> m_index;
};
