#pragma once

#include "database/worldobject.h"
#include "world/viewport.h"

#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QStateMachine>
#include <QVector3D>

#include <memory>

class GpsDatabase;
class GpsPoint;
class QKeyEvent;
class QMouseEvent;
class QState;
class WorldMap;

Q_DECLARE_METATYPE(std::shared_ptr<WorldObject>)

// Turns the map view's raw mouse and keyboard events into view changes and
// route graph edits: dragging the map, picking, moving and (de)selecting
// points, rubber-band selection, adding points by double click, link editing
// and deleting or clearing the selection. Its own signals drive the owned
// state machine; the view learns what to redraw from the remaining signals.
// Every edit goes through the world map's database at once. GUI thread only.
class MouseStateMachine : public QObject
{
    Q_OBJECT

public:
    // map is not owned and must outlive this object.
    explicit MouseStateMachine(WorldMap* map, QObject* parent = nullptr);

signals:
    void mouseMoved(QPoint offset);
    void mouseRightDown();
    void mouseLeftDown();
    void mouseRightUp();
    void mouseLeftUp();
    void keyPressed();
    void keyReleased();
    void objectSelected(std::shared_ptr<WorldObject> selectedObject);
    // offset: the new top-left corner of the viewport in world units.
    void worldMoved(QPoint offset);
    // A point's position or selection changed in memory.
    void objectMoved(std::shared_ptr<WorldObject> object);
    void selectionModeStarted();
    // The rubber band in world units; a null rectangle removes it.
    void selectionChanged(QRect rect);
    // A drag ended without its release: the machine returns to idle.
    void interactionCancelled();

public slots:
    // The machine has reacted to each event when these return.
    void mousePress(QMouseEvent* event);
    void mouseDoubleClick(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void keyPress(QKeyEvent* event);
    void keyRelease(QKeyEvent* event);
    void setAddLinkOption(bool value);
    void setAddUnidirectionalLinkOption(bool value);
    void setRemoveLinkOption(bool removeLinkOption);
    // Adds a point with an empty name, links it from the selected points when
    // a link mode is on and makes it the only selected point.
    void addPointSimple(int x, int y, int z);
    // Continues a chain at an existing point: links it from the selected
    // points when a link mode is on and makes it the only selected point.
    void continueAtPoint(qint64 pointId);
    // Ends any drag at once, as when its release was lost (focus taken, the
    // window deactivated): a map drag stays where it is, a dragged point
    // goes back to where it was picked and a band changes no selection.
    void cancelInteraction();

private slots:
    void moveMap();
    void moveObject();
    void updateSelectionRect();
    void moveObjectCommit();
    void selectionCommit();
    void parseLastKey();
    // The world map's database was replaced or closed.
    void dropHeldPoint();

private:
    void enterIdle();
    void enterDragMap();
    void pick();
    void editLinksTo(GpsDatabase* database, GpsPoint* hit);
    QRect selectionRect() const;

    QPoint m_lastPos;
    QPoint m_moveDelta;
    bool m_addLinkOption = false;
    bool m_addUnidirectionalLinkOption = false;
    bool m_removeLinkOption = false;
    int m_lastKey = 0;
    std::shared_ptr<WorldObject> m_currentObject;
    QVector3D m_pickedPosition;
    QPoint m_pressPos;
    // The viewport when the drag began, which map drags are measured from.
    Viewport m_pressView;
    // The button whose press left idle; NoButton in idle.
    Qt::MouseButton m_heldButton = Qt::NoButton;
    // Set while a drag is being ended without its release.
    bool m_cancelled = false;
    Qt::KeyboardModifiers m_modifiers = Qt::NoModifier;
    WorldMap* m_worldMap;
    QStateMachine m_machine;
    // Owned by m_machine.
    QState* m_idleState;
    QState* m_dragMapState;
    QState* m_leftButtonState;
    QState* m_pickState;
    QState* m_moveObjectState;
    QState* m_selectState;
    // Whether this object has put the blank cursor on the override stack.
    bool m_cursorHidden = false;
};
