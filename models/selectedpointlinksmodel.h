#pragma once

#include "database/gpspoint.h"

#include <QAbstractTableModel>
#include <QMetaType>
#include <QModelIndex>
#include <QVector>

class GpsLink;

Q_DECLARE_METATYPE(GpsPoint*)

// Read-only table of route links: id, start and end point ids, direction and
// length, one row per entry of the list it was given (a link may appear
// twice). The links are non-owning pointers into the database, so the owner
// replaces the model whenever the links may have changed.
class SelectedPointLinksModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        KeyColumn,
        StartPointColumn,
        EndPointColumn,
        OneWayColumn,
        DistanceColumn,
        ColumnCount
    };

    explicit SelectedPointLinksModel(QObject* parent = nullptr);

    // Replaces the rows without any model signal; fill the model before
    // handing it to a view.
    void setLinks(const QVector<GpsLink*>& links);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // The current cell moved onto a start or end point id.
    void pointSelected(GpsPoint* point);

public slots:
    // Meant for the view's selection model currentChanged signal.
    void rowChanged(const QModelIndex& current, const QModelIndex& previous);

private:
    bool hasRow(const QModelIndex& index) const;

    QVector<GpsLink*> m_links;
};
