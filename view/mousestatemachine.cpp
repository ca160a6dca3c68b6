#include "view/mousestatemachine.h"

#include "database/gpsdatabase.h"
#include "world/viewport.h"
#include "world/worldmap.h"

#include <QApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalTransition>
#include <QState>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A point counts as hit when its marker centre lies closer than this to the
// press, in screen pixels.
constexpr double PickRadius = 8.0;
// A double click this close to a marker adds no point on top of it.
constexpr double DoubleClickRadius = 8.0;
// A point dragged less than this far on screen was clicked, not moved.
constexpr double PointClickRadius = 10.0;
// A band pulled less than this far on screen was a click on the map.
constexpr double BandClickRadius = 3.0;

// The event position in whole widget pixels, halves rounded upward.
QPoint roundedPosition(const QMouseEvent* event)
{
    return QPoint(Viewport::roundToInt(event->localPos().x()),
                  Viewport::roundToInt(event->localPos().y()));
}

// Euclidean length of an offset, computed in doubles: whole-number squares
// are exact there, so comparisons with whole radii are exact too.
double distance(double dx, double dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

double distance(const QPointF& a, const QPointF& b)
{
    return distance(a.x() - b.x(), a.y() - b.y());
}

// A point's position in whole world units, halves upward.
QPoint roundedWorld(const QVector3D& position)
{
    return QPoint(Viewport::roundToInt(position.x()), Viewport::roundToInt(position.y()));
}

// The square of world units within reach of centre, held within the int
// range.
QRect around(const QPoint& centre, double reach)
{
    const auto clamp = [](double value) {
        return static_cast<int>(std::clamp(value, -2147483647.0, 2147483647.0));
    };
    return QRect(QPoint(clamp(centre.x() - reach), clamp(centre.y() - reach)),
                 QPoint(clamp(centre.x() + reach), clamp(centre.y() + reach)));
}

// The point whose height a point added at world takes: of the points in id
// order, the first is the candidate, and a later one replaces it only when it
// lies closer than the whole part of the candidate's distance. That is the
// first point in id order whose distance has the same whole part as the
// nearest point's, so the grid finds the nearest and then those within the
// next whole unit.
const GpsPoint* nearestForHeight(const PointGrid& grid, const QPoint& world)
{
    const PointGrid::Entry* nearest = grid.nearest(world.x(), world.y());
    if (!nearest) {
        return nullptr;
    }
    const auto distanceTo = [&world](const GpsPoint& point) {
        return distance(QPointF(world), QPointF(roundedWorld(point.position())));
    };
    const double limit = std::trunc(distanceTo(*nearest->value)) + 1;
    const GpsPoint* first = nearest->value;
    grid.forEachCandidate(around(world, limit + 1), [&](const PointGrid::Entry& entry) {
        if (entry.id < first->id() && distanceTo(*entry.value) < limit) {
            first = entry.value;
        }
    });
    return first;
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
    m_dragMapState->addTransition(this, &MouseStateMachine::interactionCancelled, m_idleState);

    m_leftButtonState->setInitialState(m_pickState);
    m_leftButtonState->addTransition(this, &MouseStateMachine::objectSelected, m_moveObjectState);
    m_leftButtonState->addTransition(this, &MouseStateMachine::selectionModeStarted, m_selectState);
    m_leftButtonState->addTransition(this, &MouseStateMachine::mouseLeftUp, m_idleState);
    m_leftButtonState->addTransition(this, &MouseStateMachine::mouseRightUp, m_idleState);
    m_leftButtonState->addTransition(this, &MouseStateMachine::interactionCancelled, m_idleState);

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
    connect(m_worldMap, &WorldMap::databaseReplaced, this, &MouseStateMachine::dropHeldPoint);
}

void MouseStateMachine::mousePress(QMouseEvent* event)
{
    const bool idle = m_machine.configuration().contains(m_idleState);
    m_lastPos = m_pressPos = roundedPosition(event);
    m_modifiers = event->modifiers();
    if (idle && (event->button() == Qt::RightButton || event->button() == Qt::LeftButton)) {
        // Drags are measured from here, in the viewport the press saw.
        m_pressView = m_worldMap->view();
        m_heldButton = event->button();
    }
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
    const Viewport view = m_worldMap->view();
    const QPoint click = roundedPosition(event);
    const QPoint world = view.screenToWorld(click);

    // No point within the radius on screen: only the markers near the
    // click, found through the map's point grid, can be that close.
    const PointGrid& grid = m_worldMap->pointGrid();
    bool tooClose = false;
    grid.forEachCandidate(around(world, (DoubleClickRadius + 1) * view.multiplier() + 1),
                          [&](const PointGrid::Entry& entry) {
                              const QPoint position = roundedWorld(entry.value->position());
                              tooClose = tooClose
                                         || distance(view.worldToScreen(position), click)
                                                < DoubleClickRadius;
                          });
    if (tooClose) {
        qDebug() << "linelength";
        return;
    }
    const GpsPoint* nearest = nearestForHeight(grid, world);
    const int z =
        nearest ? Viewport::roundToInt(std::trunc(static_cast<double>(nearest->position().z())))
                : 0;
    addPointSimple(world.x(), world.y(), z);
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
    // The release of the button that started a drag went elsewhere (a dialog
    // or another window took the mouse): the drag ends here.
    if (m_heldButton != Qt::NoButton && !event->buttons().testFlag(m_heldButton)) {
        cancelInteraction();
        return;
    }
    const QPoint position = roundedPosition(event);
    m_moveDelta = position - m_lastPos;
    // The machine reacts inside the emit: a dragged point must already see
    // the cursor where this event puts it, not where the previous one did.
    m_lastPos = position;
    emit mouseMoved(m_moveDelta);
}

void MouseStateMachine::cancelInteraction()
{
    if (m_machine.configuration().contains(m_idleState)) {
        return;
    }
    // A map drag ends as if released where it is; a point drag or a band is
    // dropped without touching the database or the selection.
    m_cancelled = true;
    emit interactionCancelled();
}

void MouseStateMachine::dropHeldPoint()
{
    // The point belongs to a store that is going or gone: it must never be
    // written anywhere, not even put back.
    m_currentObject.reset();
    cancelInteraction();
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
        for (const std::shared_ptr<GpsPoint>& entry : database->selectedPoints()) {
            GpsPoint* selected = entry.get();
            if (selected == point.get()) {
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

void MouseStateMachine::continueAtPoint(qint64 pointId)
{
    GpsDatabase* database = m_worldMap->database();
    if (!database) {
        return;
    }
    const auto found = database->points().find(pointId);
    if (found == database->points().end()) {
        return;
    }
    GpsPoint* point = found->second.get();
    const bool linking = m_addUnidirectionalLinkOption || m_addLinkOption;
    database->beginTransaction();
    for (const std::shared_ptr<GpsPoint>& selected : database->selectedPoints()) {
        if (selected.get() == point) {
            continue;
        }
        if (linking) {
            database->addLink(selected.get(), point, m_addUnidirectionalLinkOption);
        }
        database->setPointSelected(selected.get(), false);
    }
    database->setPointSelected(point, true);
    database->commitTransaction();
}

void MouseStateMachine::moveMap()
{
    // From the press, not summed per event: the world point under the
    // cursor stays under it at every multiplier.
    const int k = m_modifiers.testFlag(Qt::ControlModifier) ? 3 : 1;
    const Viewport dragged = m_pressView.draggedBy(m_lastPos - m_pressPos, k);
    emit worldMoved(dragged.rect().topLeft());
}

void MouseStateMachine::moveObject()
{
    if (!m_currentObject) {
        return;
    }
    const QPoint world = m_worldMap->view().screenToWorld(m_lastPos);
    const QVector3D position = m_currentObject->position();
    m_currentObject->setPosition(QVector3D(world.x(), world.y(), position.z()));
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
    // Only a point of the open store is ever written.
    const auto point = std::static_pointer_cast<GpsPoint>(m_currentObject);
    const auto found = database->points().find(point->id());
    if (found == database->points().end() || found->second != point) {
        return;
    }
    if (m_cancelled) {
        point->setPosition(m_pickedPosition);
        emit objectMoved(point);
        return;
    }
    // How far the point went on screen, the same measure in every direction.
    const double s = m_worldMap->mapMultiplier();
    const QVector3D position = point->position();
    const double pixels =
        distance(position.x() - m_pickedPosition.x(), position.y() - m_pickedPosition.y()) / s;

    // The drag moved the point in memory only: it goes back to where the
    // file has it, and a real move is then saved from there.
    point->setPosition(m_pickedPosition);
    if (pixels < PointClickRadius) {
        database->beginTransaction();
        if (!m_modifiers.testFlag(Qt::ControlModifier)) {
            for (const std::shared_ptr<GpsPoint>& selected : database->selectedPoints()) {
                database->setPointSelected(selected.get(), false);
            }
        }
        database->setPointSelected(point.get(), !point->isSelected());
        database->commitTransaction();
        emit objectMoved(point);
    } else if (!database->movePoint(point, qRound(position.x()), qRound(position.y()))) {
        // The drag showed the point where it was not saved; it is back
        // where the file has it.
        emit objectMoved(point);
    }
}

void MouseStateMachine::selectionCommit()
{
    // A cancelled band or one pulled only a few pixels (a click with some
    // jitter) leaves the selection as it is.
    if (m_cancelled || distance(QPointF(m_lastPos), QPointF(m_pressPos)) < BandClickRadius) {
        return;
    }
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
    m_heldButton = Qt::NoButton;
    m_cancelled = false;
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
    const GpsPoint* hitPoint = m_worldMap->markerAt(m_pressPos, PickRadius);
    const std::shared_ptr<GpsPoint> hit =
        hitPoint ? database->points().at(hitPoint->id()) : std::shared_ptr<GpsPoint>();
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
    for (const std::shared_ptr<GpsPoint>& point : database->selectedPoints()) {
        if (point.get() != hit) {
            selected.push_back(point.get());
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
    const Viewport view = m_worldMap->view();
    const double s = view.multiplier();
    const QPoint first = view.screenToWorld(m_pressPos);
    const QPoint drag = m_lastPos - m_pressPos;
    const auto farEdge = [s](int corner, int pixels) {
        return Viewport::roundToInt(corner + std::trunc(s * pixels) - 1.0);
    };
    return QRect(first, QPoint(farEdge(first.x(), drag.x()), farEdge(first.y(), drag.y())));
}

#include "moc_mousestatemachine.cpp"
