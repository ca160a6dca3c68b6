#pragma once

#include "database/gpsdatabase.h"

#include <QAbstractTableModel>
#include <QMetaType>
#include <QModelIndex>
#include <QVector>

#include <memory>
#include <optional>

class GpsPoint;

Q_DECLARE_METATYPE(std::shared_ptr<GpsPoint>)
Q_DECLARE_METATYPE(GpsDatabase::Axis)

// Table of the selected route points: id, coordinates and name, one row per
// point. Coordinates and name are edited in place: the model checks the input
// and asks its owner to write the edit (coordinateEdited, nameEdited); the
// point itself changes only once the database has saved it. The model never
// adds or removes points: the owner builds a fresh model whenever the graph
// or the selection changes.
class SelectedGpsPointsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { KeyColumn, XColumn, YColumn, ZColumn, NameColumn, ColumnCount };

    explicit SelectedGpsPointsModel(QObject* parent = nullptr);

    // Replaces the rows without any model signal; fill the model before
    // handing it to a view.
    void setPoints(const QVector<std::shared_ptr<GpsPoint>>& points);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Returns false for a value equal to the current one and for refused
    // input. A coordinate is a number in the interface language's notation
    // or in C notation (12,5 and 12.5 in Russian), finite and within
    // GpsDatabase::CoordinateLimit; anything else is refused with
    // inputRefused and the cell keeps its value.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The coordinate value a cell text or editor value stands for; empty
    // when refused, with the reason in *reason.
    static std::optional<double> parseCoordinate(const QVariant& value, QString* reason);
    // Header texts are fixed: this only announces a differing value.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

signals:
    // The user asks for a new coordinate or name; the point is unchanged yet.
    void coordinateEdited(std::shared_ptr<GpsPoint> point, GpsDatabase::Axis axis, double value);
    void nameEdited(std::shared_ptr<GpsPoint> point, const QString& name);
    // The input of a cell was refused; says why.
    void inputRefused(const QString& message);
    // The view's current row moved to this point.
    void pointChanged(std::shared_ptr<GpsPoint> point);

public slots:
    // Meant for the view's selection model currentChanged signal.
    void rowChanged(const QModelIndex& current, const QModelIndex& previous);
    // Copy the current row's coordinates to the clipboard, truncated toward
    // zero, as "x, y, z" and "x y z" respectively; without a current row the
    // only point of a one-row table is copied.
    void pointsToBuffer();
    void pointsToBufferSpace();

public:
    // Whether the copy slots have a point to copy.
    bool canCopy() const { return pointToCopy() != nullptr; }

private:
    bool hasRow(const QModelIndex& index) const;
    const GpsPoint* pointToCopy() const;
    void copyCurrentPoint(const QString& separator);

    QVector<std::shared_ptr<GpsPoint>> m_points;
    QModelIndex m_currentIndex;
};
