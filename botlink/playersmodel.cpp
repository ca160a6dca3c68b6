#include "botlink/playersmodel.h"

#include "botlink/charactercolor.h"

#include <QColor>

#include <QDebug>

#include <algorithm>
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
    const CustomGameObject& player = *m_players[size_t(index.row())].second;
    const bool disconnected = player.disconnectedAt().has_value();
    const bool greyed = disconnected || player.isStale();
    switch (role) {
    case Qt::DisplayRole:
        return disconnected ? tr("%1 (отключён)").arg(player.name()) : player.name();
    case Qt::DecorationRole: {
        const QColor color = CharacterColor::of(player.objId());
        return greyed ? CharacterColor::greyed(color) : color;
    }
    case Qt::ForegroundRole:
        return greyed ? QVariant(QColor(Qt::gray)) : QVariant();
    case Qt::ToolTipRole:
        break;
    default:
        return {};
    }
    const QVector3D position = player.position();
    return QStringLiteral("%1, objId %2, location %3, %4, %5")
        .arg(player.name(), QString::number(player.objId()), wholeUnits(position.x()),
             wholeUnits(position.y()), wholeUnits(position.z()));
}

void PlayersModel::addPlayer(const std::shared_ptr<CustomGameObject>& player)
{
    addPlayers({player});
}

void PlayersModel::addPlayers(std::vector<std::shared_ptr<CustomGameObject>> players)
{
    std::sort(players.begin(), players.end(),
              [](const auto& a, const auto& b) { return a->objId() < b->objId(); });
    for (const auto& player : players)
        qDebug() << "add player" << player->name();
    // Walks the new characters in ascending order; each run of them that no
    // listed character separates goes in with one insertion.
    auto next = players.begin();
    while (next != players.end()) {
        const auto at = lowerBound((*next)->objId());
        const auto runEnd =
            at == m_players.end()
                ? players.end()
                : std::lower_bound(next, players.end(), at->first,
                                   [](const auto& p, quint32 id) { return p->objId() < id; });
        const int row = int(at - m_players.begin());
        const int count = int(runEnd - next);
        PlayerMap run;
        run.reserve(size_t(count));
        for (auto it = next; it != runEnd; ++it)
            run.emplace_back((*it)->objId(), *it);
        beginInsertRows(QModelIndex(), row, row + count - 1);
        m_players.insert(m_players.begin() + row, std::make_move_iterator(run.begin()),
                         std::make_move_iterator(run.end()));
        endInsertRows();
        next = runEnd;
    }
}

void PlayersModel::playersChanged(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first > last)
        return;
    emit dataChanged(index(first), index(last),
                     {Qt::DisplayRole, Qt::ToolTipRole, Qt::DecorationRole, Qt::ForegroundRole});
}

void PlayersModel::removePlayer(quint32 objId)
{
    const int row = rowOf(objId);
    if (row < 0)
        return;
    qDebug() << "remove player" << m_players[size_t(row)].second->name();
    beginRemoveRows(QModelIndex(), row, row);
    m_players.erase(m_players.begin() + row);
    endRemoveRows();
}

quint32 PlayersModel::objIdAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    return m_players[size_t(row)].first;
}

int PlayersModel::rowOf(quint32 objId) const
{
    const auto found = lowerBound(objId);
    return found != m_players.end() && found->first == objId ? int(found - m_players.begin()) : -1;
}

std::shared_ptr<CustomGameObject> PlayersModel::findPlayer(quint32 objId) const
{
    const auto found = lowerBound(objId);
    return found != m_players.end() && found->first == objId ? found->second : nullptr;
}

PlayersModel::PlayerMap::const_iterator PlayersModel::lowerBound(quint32 objId) const
{
    return std::lower_bound(m_players.begin(), m_players.end(), objId,
                            [](const auto& entry, quint32 id) { return entry.first < id; });
}

#include "moc_playersmodel.cpp"
