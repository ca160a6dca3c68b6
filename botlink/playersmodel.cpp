#include "botlink/playersmodel.h"

#include <QDebug>

#include <cmath>
#include <iterator>

namespace {

// A coordinate truncated toward zero, written as a whole number. Done in
// floating point so that no float is out of range; adding 0 turns -0 into 0.
QString wholeUnits(float coordinate)
{
    return QString::number(std::trunc(double(coordinate)) + 0.0, 'f', 0);
}

} // namespace

PlayersModel::PlayersModel(QObject* parent)
    : QAbstractListModel(parent)
{}

int PlayersModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: the characters have no children of their own.
    return parent.isValid() ? 0 : int(m_players.size());
}

QVariant PlayersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const CustomGameObject& player = *std::next(m_players.begin(), index.row())->second;
    if (role == Qt::DisplayRole)
        return player.name();
    const QVector3D position = player.position();
    return QStringLiteral("%1, objId %2, location %3, %4, %5")
        .arg(player.name(), QString::number(player.objId()), wholeUnits(position.x()),
             wholeUnits(position.y()), wholeUnits(position.z()));
}

void PlayersModel::addPlayer(const std::shared_ptr<CustomGameObject>& player)
{
    qDebug() << "add player" << player->name();
    const quint32 objId = player->objId();
    const auto position = m_players.lower_bound(objId);
    const int row = int(std::distance(m_players.begin(), position));
    beginInsertRows(QModelIndex(), row, row);
    m_players.emplace_hint(position, objId, player);
    endInsertRows();
}

quint32 PlayersModel::objIdAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    return std::next(m_players.begin(), row)->first;
}

std::shared_ptr<CustomGameObject> PlayersModel::findPlayer(quint32 objId) const
{
    const auto found = m_players.find(objId);
    return found == m_players.end() ? nullptr : found->second;
}

#include "moc_playersmodel.cpp"
