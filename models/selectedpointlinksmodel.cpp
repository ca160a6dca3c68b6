/*
 * Lists route links in a table whose cells are computed from the link objects on each request, so
 * nothing is cached besides the list of pointers. The list is set first and the view attached
 * afterwards; from then on data() serves the cells, and rowChanged() turns a move onto an end
 * point's cell into a signal carrying that point.
 */
#include "models/selectedpointlinksmodel.h"

#include "database/gpslink.h"

#include <QVector3D>

#include <cmath>

// Straight 3D distance between the link's ends, height included, with two
// decimals.
static QString distanceText(const GpsLink& link)
{
    // Both ends must exist, as they are dereferenced untested.
    const QVector3D start = link.start()->position();
    const QVector3D end = link.end()->position();
    // Widened to double before subtracting, so the differences and squares are not rounded to
    // float. Differences of 3, 4 and 12 give "13.00".
    const double dx = double(end.x()) - double(start.x());
    const double dy = double(end.y()) - double(start.y());
    const double dz = double(end.z()) - double(start.z());
    return QString::number(std::sqrt(dx * dx + dy * dy + dz * dz), 'f', 2);
}

SelectedPointLinksModel::SelectedPointLinksModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

// Only the pointers are copied, so the links must outlive their use here.
void SelectedPointLinksModel::setLinks(const QVector<GpsLink*>& links)
{
    m_links = links;
}

int SelectedPointLinksModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_links.size();
}

int SelectedPointLinksModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SelectedPointLinksModel::data(const QModelIndex& index, int role) const
{
    if (!hasRow(index) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();

    const GpsLink& link = *m_links.at(index.row());
    switch (index.column()) {
    case KeyColumn:
        return link.id();
    case StartPointColumn:
        return link.start()->id();
    case EndPointColumn:
        return link.end()->id();
    case OneWayColumn:
        return link.isOneWay();
    case DistanceColumn:
        // A ready text with a decimal point in any interface language, unlike the other columns,
        // which return plain values.
        return distanceText(link);
    default:
        return QVariant();
    }
}

QVariant SelectedPointLinksModel::headerData(int section, Qt::Orientation orientation,
                                             int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();

    switch (section) {
    case KeyColumn:
        return tr("Ключ");
    case StartPointColumn:
        return tr("Начальная");
    case EndPointColumn:
        return tr("Конечная");
    case OneWayColumn:
        return tr("-> ?");
    case DistanceColumn:
        return tr("Дистанция");
    default:
        return QVariant();
    }
}

void SelectedPointLinksModel::rowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Q_UNUSED(previous)
    if (!hasRow(current))
        return;

    const GpsLink& link = *m_links.at(current.row());
    // The column decides which end is announced; cells in other columns emit nothing. Moving from
    // the start to the end cell within one row therefore announces the second point too.
    if (current.column() == StartPointColumn)
        emit pointSelected(link.start());
    else if (current.column() == EndPointColumn)
        emit pointSelected(link.end());
}

bool SelectedPointLinksModel::hasRow(const QModelIndex& index) const
{
    // Refuses indexes of other models and rows past the end, which would otherwise read outside
    // the list.
    return index.isValid() && index.model() == this && index.row() < m_links.size();
}

#include "moc_selectedpointlinksmodel.cpp"
