#pragma once

#include <QAbstractTableModel>
#include <QMetaType>
#include <QModelIndex>
#include <QVector>

#include <memory>

class GpsPoint;

Q_DECLARE_METATYPE(std::shared_ptr<GpsPoint>)

// Table of the selected route points: id, coordinates and name, one row per
// point. Coordinates and name are edited in place; each edit changes the
// shared point at once and is announced by pointEdited so that the owner
// writes it to the database. The model never adds or removes points: the
// owner builds a fresh model whenever the selection changes.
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
    // Returns false for a value equal to the current one. A coordinate that
    // is not a number becomes 0.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Header texts are fixed: this only announces a differing value.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

signals:
    // The point has already been changed in memory.
    void pointEdited(std::shared_ptr<GpsPoint> point);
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
