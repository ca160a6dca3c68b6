#include "view/mousestatemachine.h"

#include "database/gpsdatabase.h"
#include "world/worldmap.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalTransition>
#include <QState>

#include <cmath>
#include <vector>

namespace {

// The event position in whole widget pixels, halves rounded upward.
QPoint roundedPosition(const QMouseEvent* event)
{
    return QPoint(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

// Euclidean length of a whole-number offset. The squares are summed as
// doubles, which hold them exactly, so comparisons with whole radii are exact.
double distance(int dx, int dy)
{
    return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

} // namespace

MouseStateMachine::MouseStateMachine(WorldMap* map, QObject* parent)
    : QObject(parent)
    , m_worldMap(map)
    , m_idleState(new QState(&m_machine))
    , m_dragMapState(new QState(&m_machine))
    , m_leftButtonState(new QState(&m_machine))
    , m_pickState(new QState(m_leftButtonState))
    , m_moveObjectState(new QState(m_leftButtonState))
    , m_selectState(new QState(m_leftButtonState))
{
    // Signal transitions copy the arguments of their signals into events.
    qRegisterMetaType<std::shared_ptr<WorldObject>>("std::shared_ptr<WorldObject>");

    m_idleState->addTransition(this, &MouseStateMachine::mouseRightDown, m_dragMapState);
    m_idleState->addTransition(this, &MouseStateMachine::mouseLeftDown, m_leftButtonState);
    auto* keyTransition = new QSignalTransition(this, &MouseStateMachine::keyPressed, m_idleState);
    connect(keyTransition, &QAbstractTransition::triggered, this, &MouseStateMachine::parseLastKey);

    auto* dragTransition =
        new QSignalTransition(this, &MouseStateMachine::mouseMoved, m_dragMapState);
    connect(dragTransition, &QAbstractTransition::triggered, this, &MouseStateMachine::moveMap);
    m_dragMapState->addTransition(this, &MouseStateMachine::mouseRightUp, m_idleState);
    m_dragMapState->addTransition(this, &MouseStateMachine::mouseLeftUp, m_idleState);

    m_leftButtonState->setInitialState(m_pickState);
    m_leftButtonState->addTransition(this, &MouseStateMachine::objectSelected, m_moveObjectState);
    m_leftButtonState->addTransition(this, &MouseStateMachine::selectionModeStarted, m_selectState);
    m_leftButtonState->addTransition(this, &MouseStateMachine::mouseLeftUp, m_idleState);
    m_leftButtonState->addTransition(this, &MouseStateMachine::mouseRightUp, m_idleState);

    auto* moveTransition =
        new QSignalTransition(this, &MouseStateMachine::mouseMoved, m_moveObjectState);
    connect(moveTransition, &QAbstractTransition::triggered, this, &MouseStateMachine::moveObject);
    m_moveObjectState->addTransition(this, &MouseStateMachine::mouseRightUp, m_idleState);
    m_moveObjectState->addTransition(this, &MouseStateMachine::mouseLeftUp, m_idleState);

    auto* bandTransition =
        new QSignalTransition(this, &MouseStateMachine::mouseMoved, m_selectState);
    connect(bandTransition, &QAbstractTransition::triggered, this,
            &MouseStateMachine::updateSelectionRect);
    m_selectState->addTransition(this, &MouseStateMachine::mouseRightUp, m_idleState);
    m_selectState->addTransition(this, &MouseStateMachine::mouseLeftUp, m_idleState);

    connect(m_idleState, &QState::entered, this, &MouseStateMachine::enterIdle);
    connect(m_dragMapState, &QState::entered, this, &MouseStateMachine::enterDragMap);
    connect(m_pickState, &QState::entered, this, &MouseStateMachine::pick);
    connect(m_moveObjectState, &QState::exited, this, &MouseStateMachine::moveObjectCommit);
    connect(m_selectState, &QState::exited, this, &MouseStateMachine::selectionCommit);

    m_machine.setInitialState(m_idleState);
    m_machine.start();

    connect(this, &MouseStateMachine::objectMoved, m_worldMap, &WorldMap::updateElements);
}

void MouseStateMachine::mousePress(QMouseEvent* event)
{
    m_lastPos = m_pressPos = roundedPosition(event);
    m_modifiers = event->modifiers();
    if (event->button() == Qt::RightButton) {
        emit mouseRightDown();
    } else if (event->button() == Qt::LeftButton) {
        emit mouseLeftDown();
    }
}

void MouseStateMachine::mouseDoubleClick(QMouseEvent* event)
{
    qDebug() << "double click";
    GpsDatabase* database = m_worldMap->database();
    if (!database) {
        return;
    }
    const double s = m_worldMap->mapMultiplier();
    const QRect viewport = m_worldMap->viewport();
    const QPoint click = roundedPosition(event);
    const int worldX = viewport.left() + qRound(click.x() * s);
    const int worldY = viewport.top() + qRound(click.y() * s);

    std::shared_ptr<GpsPoint> nearest;
    // Kept truncated: a later point must come closer than the whole part of
    // this distance to replace the candidate.
    int nearestDistance = 0;
    for (const auto& entry : database->points()) {
        const std::shared_ptr<GpsPoint>& point = entry.second;
        const int x = qRound(point->position().x());
        const int y = qRound(point->position().y());
        const int screenX = qRound((x - viewport.left()) / s);
        const int screenY = qRound((y - viewport.top()) / s);
        if (distance(screenX - click.x(), screenY - click.y()) < 8) {
            qDebug() << "linelength";
            return;
        }
        const double worldDistance = distance(worldX - x, worldY - y);
        if (!nearest || worldDistance < nearestDistance) {
            nearest = point;
            nearestDistance = static_cast<int>(worldDistance);
        }
    }

    const int z = nearest ? static_cast<int>(nearest->position().z()) : 0;
    addPointSimple(worldX, worldY, z);
}

void MouseStateMachine::mouseRelease(QMouseEvent* event)
{
    m_lastPos = roundedPosition(event);
    m_modifiers = event->modifiers();
    if (event->button() == Qt::RightButton) {
        emit mouseRightUp();
    } else if (event->button() == Qt::LeftButton) {
        emit mouseLeftUp();
    }
}

void MouseStateMachine::mouseMove(QMouseEvent* event)
{
    const QPoint position = roundedPosition(event);
    m_moveDelta = position - m_lastPos;
    // The machine reacts inside the emit: a dragged point must already see
    // the cursor where this event puts it, not where the previous one did.
    m_lastPos = position;
    emit mouseMoved(m_moveDelta);
}

void MouseStateMachine::keyPress(QKeyEvent* event)
{
    m_modifiers = event->modifiers();
    m_lastKey = event->key();
    emit keyPressed();
}

void MouseStateMachine::keyRelease(QKeyEvent* event)
{
    m_modifiers = event->modifiers();
    m_lastKey = event->key();
    emit keyReleased();
}

void MouseStateMachine::setAddLinkOption(bool value)
{
    m_addLinkOption = value;
}

void MouseStateMachine::setAddUnidirectionalLinkOption(bool value)
{
    m_addUnidirectionalLinkOption = value;
}

void MouseStateMachine::setRemoveLinkOption(bool removeLinkOption)
{
    m_removeLinkOption = removeLinkOption;
}

void MouseStateMachine::addPointSimple(int x, int y, int z)
{
    GpsDatabase* database = m_worldMap->database();
    if (!database) {
        return;
    }
    // The point, its links and the new selection form one edit: when any
    // part is not saved, none of it stays.
    database->beginTransaction();
    const std::shared_ptr<GpsPoint> point = database->addPoint(x, y, z, QStringLiteral(""));
    if (point) {
        const bool linking = m_addUnidirectionalLinkOption || m_addLinkOption;
        for (const auto& entry : database->points()) {
            GpsPoint* selected = entry.second.get();
            if (!selected->isSelected() || selected == point.get()) {
                continue;
            }
            if (linking) {
                database->addLink(selected, point.get(), m_addUnidirectionalLinkOption);
            }
            database->setPointSelected(selected, false);
        }
        database->setPointSelected(point.get(), true);
    }
    database->commitTransaction();
}

void MouseStateMachine::moveMap()
{
    const int k = m_modifiers.testFlag(Qt::ControlModifier) ? 3 : 1;
    const double s = m_worldMap->mapMultiplier();
    const QRect viewport = m_worldMap->viewport();
    emit worldMoved(QPoint(viewport.left() - k * qRound(m_moveDelta.x() * s),
                           viewport.top() - k * qRound(m_moveDelta.y() * s)));
}

void MouseStateMachine::moveObject()
{
    if (!m_currentObject) {
        return;
    }
    const double s = m_worldMap->mapMultiplier();
    const QRect viewport = m_worldMap->viewport();
    const QVector3D position = m_currentObject->position();
    m_currentObject->setPosition(QVector3D(viewport.left() + qRound(m_lastPos.x() * s),
                                           viewport.top() + qRound(m_lastPos.y() * s),
                                           position.z()));
    emit objectMoved(m_currentObject);
}

void MouseStateMachine::updateSelectionRect()
{
    emit selectionChanged(selectionRect());
}

void MouseStateMachine::moveObjectCommit()
{
    GpsDatabase* database = m_worldMap->database();
    if (!m_currentObject || !database) {
        return;
    }
    const double s = m_worldMap->mapMultiplier();
    const QVector3D position = m_currentObject->position();
    const int ax = qRound(m_pickedPosition.x() / s);
    const int ay = qRound(m_pickedPosition.y() / s);
    const int bx = qRound(qRound(position.x()) / s);
    const int by = qRound(qRound(position.y()) / s);

    // Only route points are ever picked.
    const auto point = std::static_pointer_cast<GpsPoint>(m_currentObject);
    // The drag moved the point in memory only: it goes back to where the
    // file has it, and a real move is then saved from there.
    m_currentObject->setPosition(m_pickedPosition);
    if (distance(bx - ax, by - ay) < 10) {
        database->beginTransaction();
        if (!m_modifiers.testFlag(Qt::ControlModifier)) {
            for (const auto& entry : database->points()) {
                database->setPointSelected(entry.second.get(), false);
            }
        }
        database->setPointSelected(point.get(), !point->isSelected());
        database->commitTransaction();
        emit objectMoved(m_currentObject);
    } else if (!database->movePoint(point, qRound(position.x()), qRound(position.y()))) {
        // The drag showed the point where it was not saved; it is back
        // where the file has it.
        emit objectMoved(m_currentObject);
    }
}

void MouseStateMachine::selectionCommit()
{
    m_worldMap->selectPointsInRect(selectionRect());
}

void MouseStateMachine::parseLastKey()
{
    GpsDatabase* database = m_worldMap->database();
    if (!database) {
        return;
    }
    if (m_lastKey == Qt::Key_Delete) {
        // Through the world map, which asks first before a large delete.
        m_worldMap->removeSelectedObjects();
    } else if (m_lastKey == Qt::Key_Escape) {
        database->clearSelection();
    }
}

void MouseStateMachine::enterIdle()
{
    // Only the blank cursor of a map drag is taken back, never an override
    // cursor that someone else has set.
    if (m_cursorHidden) {
        QApplication::restoreOverrideCursor();
        m_cursorHidden = false;
    }
    m_worldMap->saveViewport();
    m_currentObject.reset();
    m_modifiers = Qt::NoModifier;
    emit selectionChanged(QRect());
}

void MouseStateMachine::enterDragMap()
{
    if (!m_cursorHidden) {
        QApplication::setOverrideCursor(Qt::BlankCursor);
        m_cursorHidden = true;
    }
}

void MouseStateMachine::pick()
{
    GpsDatabase* database = m_worldMap->database();
    if (!database || database->points().empty()) {
        emit selectionModeStarted();
        return;
    }
    const double s = m_worldMap->mapMultiplier();
    const QRect viewport = m_worldMap->viewport();
    const int px = qRound((viewport.left() + qRound(m_pressPos.x() * s)) / s);
    const int py = qRound((viewport.top() + qRound(m_pressPos.y() * s)) / s);

    std::shared_ptr<GpsPoint> hit;
    for (const auto& entry : database->points()) {
        const QVector3D position = entry.second->position();
        const int qx = qRound(qRound(position.x()) / s);
        const int qy = qRound(qRound(position.y()) / s);
        if (distance(qx - px, qy - py) < 8) {
            hit = entry.second;
            break;
        }
    }
    if (!hit) {
        emit selectionModeStarted();
        return;
    }

    editLinksTo(database, hit.get());

    m_currentObject = hit;
    m_pickedPosition = hit->position();
    emit objectSelected(hit);
}

void MouseStateMachine::editLinksTo(GpsDatabase* database, GpsPoint* hit)
{
    // The hit point is left out of every walk: as both ends of a link it
    // would match any of its own links, or gain a link to itself.
    std::vector<GpsPoint*> selected;
    for (const auto& entry : database->points()) {
        if (entry.second->isSelected() && entry.second.get() != hit) {
            selected.push_back(entry.second.get());
        }
    }

    if (m_removeLinkOption) {
        database->beginTransaction();
        for (GpsPoint* point : selected) {
            database->removeLinkBetween(point, hit);
        }
        database->commitTransaction();
    }
    if (m_addLinkOption || m_addUnidirectionalLinkOption) {
        database->beginTransaction();
        for (GpsPoint* point : selected) {
            database->addLink(point, hit, m_addUnidirectionalLinkOption);
        }
        database->commitTransaction();
    }
    if (!m_removeLinkOption && !m_addLinkOption && !m_addUnidirectionalLinkOption
        && m_modifiers.testFlag(Qt::ShiftModifier)) {
        database->beginTransaction();
        for (GpsPoint* point : selected) {
            if (point->hasLinkTo(hit)) {
                database->removeLinkBetween(point, hit);
            } else {
                database->addLink(point, hit, false);
            }
        }
        database->commitTransaction();
    }
}

QRect MouseStateMachine::selectionRect() const
{
    const double s = m_worldMap->mapMultiplier();
    const QRect viewport = m_worldMap->viewport();
    const int x1 = viewport.left() + qRound(m_pressPos.x() * s);
    const int y1 = viewport.top() + qRound(m_pressPos.y() * s);
    const int x2 = x1 + static_cast<int>(s * (m_lastPos.x() - m_pressPos.x())) - 1;
    const int y2 = y1 + static_cast<int>(s * (m_lastPos.y() - m_pressPos.y())) - 1;
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

#include "moc_mousestatemachine.cpp"
