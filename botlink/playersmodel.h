#pragma once

#include "database/customgameobject.h"

#include <QAbstractListModel>

#include <memory>
#include <utility>
#include <vector>

// The game characters reported by bot scripts since the program started, one
// row each in ascending unsigned objId order. Owned by WorldMap, shown by the
// main window's account combo box. Characters leave it only when removed.
class PlayersModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Characters with their objId, sorted by ascending objId: the row order.
    using PlayerMap = std::vector<std::pair<quint32, std::shared_ptr<CustomGameObject>>>;

    explicit PlayersModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display role: the name, marked when the character is disconnected;
    // tool-tip role: name, objId and the truncated position; decoration
    // role: the character's colour, greyed while it is silent or
    // disconnected; foreground role: grey then, otherwise no value.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Inserts a character whose objId is not listed yet, at the row its objId
    // takes in ascending order.
    void addPlayer(const std::shared_ptr<CustomGameObject>& player);
    // Inserts characters whose objIds are distinct and not listed yet. The
    // views are told of one insertion per run of new rows that end up next
    // to each other, so a burst of new characters costs one notification.
    void addPlayers(std::vector<std::shared_ptr<CustomGameObject>> players);
    // Tells the views that the names or positions of the characters in rows
    // first to last changed.
    void playersChanged(int first, int last);
    // Takes the character with objId out of the list, if listed.
    void removePlayer(quint32 objId);
    // The objId of the character in row, or 0 for a row outside the list.
    quint32 objIdAt(int row) const;
    // The row of the character with objId, or -1.
    int rowOf(quint32 objId) const;
    // The character with objId, or an empty pointer.
    std::shared_ptr<CustomGameObject> findPlayer(quint32 objId) const;

    // Every character, in row order.
    const PlayerMap& players() const { return m_players; }

private:
    PlayerMap::const_iterator lowerBound(quint32 objId) const;

    PlayerMap m_players;
};
