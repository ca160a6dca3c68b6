#pragma once

#include <QString>
#include <QVector3D>

// What the map draws and the mouse can select: a position in game-world
// coordinates, a name and a selection flag. Base of route points, links and
// reported characters; a plain record with no virtual functions. Only the
// route store sets the flag, so that its list of selected points always
// matches the flags.
class WorldObject
{
    friend class GpsDatabase;

public:
    QVector3D position() const { return m_position; }
    void setPosition(const QVector3D& position) { m_position = position; }

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    bool isSelected() const { return m_selected; }

private:
    void setSelected(bool selected) { m_selected = selected; }

    QVector3D m_position;
    QString m_name;
    bool m_selected = false;
    // The serial number of the route store that holds the object, 0 while
    // none does: proves in constant time that a pointer is the store's own.
    // It fits into the room the flag above leaves before the next member.
    quint32 m_store = 0;
};
