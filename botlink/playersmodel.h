#pragma once

#include "database/customgameobject.h"

#include <QAbstractListModel>

#include <map>
#include <memory>

// The game characters reported by bot scripts since the program started, one
// row each in ascending unsigned objId order. Owned by WorldMap, shown by the
// main window's account combo box. Characters are never removed.
class PlayersModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit PlayersModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display role: the name; tool-tip role: name, objId and the truncated position.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Inserts a character whose objId is not listed yet, at the row its objId
    // takes in ascending order.
    void addPlayer(const std::shared_ptr<CustomGameObject>& player);
    // The objId of the character in row, or 0 for a row outside the list.
    quint32 objIdAt(int row) const;
    // The character with objId, or an empty pointer.
    std::shared_ptr<CustomGameObject> findPlayer(quint32 objId) const;
    // Characters by objId, ascending: the row order.
    using PlayerMap = std::map<quint32, std::shared_ptr<CustomGameObject>>;

    // Every character, in row order.
    const PlayerMap& players() const { return m_players; }

private:
    PlayerMap m_players;
};
