/*
 * Shows the selected points as a table and turns cell edits into requests, without writing to the
 * points itself. An edit enters through setData(), which has parseCoordinate() check coordinates
 * and then emits either an edit signal or a refusal. Separately, rowChanged() remembers the view's
 * current row, and the copy slots use it to put one point's coordinates on the clipboard. Indexes
 * that are stored or passed in go through hasRow() before they are used to look up a point.
 */
#include "models/selectedgpspointsmodel.h"

#include "database/gpspoint.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QVector3D>

#include <cmath>

SelectedGpsPointsModel::SelectedGpsPointsModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

// The entries must not be null, since data() dereferences them untested. The remembered current
// index is not cleared; it counts again if its row exists in the new list.
void SelectedGpsPointsModel::setPoints(const QVector<std::shared_ptr<GpsPoint>>& points)
{
    m_points = points;
}

// A table has no child rows, so a valid parent gives 0.
int SelectedGpsPointsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_points.size();
}

int SelectedGpsPointsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SelectedGpsPointsModel::data(const QModelIndex& index, int role) const
{
    // Display and edit roles share the raw values, so an editor opens with the unformatted number
    // or name.
    if (!hasRow(index) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();

    const GpsPoint& point = *m_points.at(index.row());
    switch (index.column()) {
    case KeyColumn:
        return point.id();
    case XColumn:
        return point.position().x();
    case YColumn:
        return point.position().y();
    case ZColumn:
        return point.position().z();
    case NameColumn:
        return point.name();
    default:
        return QVariant();
    }
}

QVariant SelectedGpsPointsModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();

    switch (section) {
    case KeyColumn:
        return tr("Ключ");
    case XColumn:
        return tr("X");
    case YColumn:
        return tr("Y");
    case ZColumn:
        return tr("Z");
    case NameColumn:
        return tr("Имя");
    default:
        return QVariant();
    }
}

Qt::ItemFlags SelectedGpsPointsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;

    const Qt::ItemFlags defaults = QAbstractTableModel::flags(index);
    // The id is the one column that cannot be edited; setData() refuses it as well.
    return index.column() == KeyColumn ? defaults : defaults | Qt::ItemIsEditable;
}

bool SelectedGpsPointsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // An unchanged value stops here, so closing an editor without a change sends no request to the
    // owner.
    if (!hasRow(index) || data(index, role) == value)
        return false;

    // The receiver may rebuild the tables and replace this model; only our
    // own notification follows.
    const std::shared_ptr<GpsPoint> point = m_points.at(index.row());
    switch (index.column()) {
    case XColumn:
    case YColumn:
    case ZColumn: {
        QString reason;
        const std::optional<double> coordinate = parseCoordinate(value, &reason);
        if (!coordinate) {
            emit inputRefused(reason);
            return false;
        }
        const auto axis = index.column() == XColumn   ? GpsDatabase::Axis::X
                          : index.column() == YColumn ? GpsDatabase::Axis::Y
                                                      : GpsDatabase::Axis::Z;
        emit coordinateEdited(point, axis, *coordinate);
        break;
    }
    case NameColumn:
        emit nameEdited(point, value.toString());
        break;
    default:
        return false;
    }
    // Makes views read the cell again. Neither this nor the true result proves that the edit was
    // saved, only that it was requested.
    emit dataChanged(index, index, {role});
    return true;
}

std::optional<double> SelectedGpsPointsModel::parseCoordinate(const QVariant& value,
                                                              QString* reason)
{
    bool ok = false;
    double number = 0.0;
    const int type = value.userType();
    // Values that are already numbers skip the text path, so no locale can alter them.
    if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
        || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
        number = value.toDouble(&ok);
    } else {
        const QString text = value.toString().trimmed();
        // Group separators are refused: "1,000" must not pass for 1 or 1000.
        QLocale interfaceLocale;
        interfaceLocale.setNumberOptions(QLocale::RejectGroupSeparator);
        // The interface notation goes first and wins for a text that both notations accept. In
        // Russian "12,5" is read here, while "12.5" fails and is read by the C locale below.
        number = interfaceLocale.toDouble(text, &ok);
        if (!ok) {
            QLocale c = QLocale::c();
            c.setNumberOptions(QLocale::RejectGroupSeparator);
            number = c.toDouble(text, &ok);
        }
    }
    // The finite test has to come before the limit: a NaN compares false with everything and would
    // pass the range check.
    if (!ok || !std::isfinite(number)) {
        *reason = tr("«%1» — не число: координата не изменена").arg(value.toString());
        return std::nullopt;
    }
    // The limit itself is still accepted, on both sides of zero.
    if (std::abs(number) > GpsDatabase::CoordinateLimit) {
        *reason = tr("%1 вне допустимых пределов (от -%2 до %2): координата не изменена")
                      .arg(value.toString(), QString::number(qint64(GpsDatabase::CoordinateLimit)));
        return std::nullopt;
    }
    return number;
}

// Nothing is stored even when this returns true; headerData() keeps giving the same texts.
bool SelectedGpsPointsModel::setHeaderData(int section, Qt::Orientation orientation,
                                           const QVariant& value, int role)
{
    if (headerData(section, orientation, role) == value)
        return false;

    emit headerDataChanged(orientation, section, section);
    return true;
}

void SelectedGpsPointsModel::rowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Q_UNUSED(previous)
    qDebug() << "row changed" << current;
    // Emitted before the new index is stored, so a receiver that calls canCopy() directly from
    // this signal still gets the answer for the previous row.
    if (hasRow(current))
        emit pointChanged(m_points.at(current.row()));
    // An invalid index is stored too; that clears the current row and leaves pointToCopy() with
    // its one-row rule.
    m_currentIndex = current;
}

void SelectedGpsPointsModel::pointsToBuffer()
{
    // LocationQuery::parse() reads this form and the space-separated one back as a position, so a
    // changed separator has to remain readable there.
    copyCurrentPoint(QStringLiteral(", "));
}

void SelectedGpsPointsModel::pointsToBufferSpace()
{
    copyCurrentPoint(QStringLiteral(" "));
}

bool SelectedGpsPointsModel::hasRow(const QModelIndex& index) const
{
    // The stored index is a plain one that does not follow changes of the list, hence the row
    // test: row 5 is refused once only three points are left. The column is not checked here but
    // by the switches of the callers.
    return index.isValid() && index.model() == this && index.row() < m_points.size();
}

const GpsPoint* SelectedGpsPointsModel::pointToCopy() const
{
    if (hasRow(m_currentIndex))
        return m_points.at(m_currentIndex.row()).get();
    // A point just selected on the map, or a table rebuilt after an edit,
    // has no current row yet although the table shows exactly one point.
    if (m_points.size() == 1)
        return m_points.constFirst().get();
    // With several rows and no current one the choice would be arbitrary, so nothing is offered.
    return nullptr;
}

void SelectedGpsPointsModel::copyCurrentPoint(const QString& separator)
{
    const GpsPoint* point = pointToCopy();
    // The clipboard keeps its content when there is nothing to copy.
    if (!point)
        return;

    // A cast to int truncates toward zero, so -0.9 gives "0", never "-0".
    const QVector3D position = point->position();
    // A point at (12.7, -3.9, 5) gives "12, -3, 5" with the comma separator.
    const QString text = QString::number(static_cast<int>(position.x())) + separator
                         + QString::number(static_cast<int>(position.y())) + separator
                         + QString::number(static_cast<int>(position.z()));
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

#include "moc_selectedgpspointsmodel.cpp"
