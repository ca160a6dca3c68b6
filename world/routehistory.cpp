/*
 * Feeds an undo stack from one database at a time: setDatabase switches the source, and each edit
 * it announces becomes a pushed step.
 */
#include "world/routehistory.h"

#include "database/gpsdatabase.h"
#include "world/routeeditcommand.h"

#include <QUndoStack>

RouteHistory::RouteHistory(QObject* parent)
    : QObject(parent)
    , m_stack(std::make_unique<QUndoStack>())
{}

RouteHistory::~RouteHistory() = default;

void RouteHistory::setDatabase(GpsDatabase* database)
{
    if (m_database)
        disconnect(m_database, nullptr, this, nullptr);
    // The old steps hold the previous database, so they must go before the new one's first step
    // arrives.
    m_stack->clear();
    m_database = database;
    if (!database)
        return;
    // m_database has to be set by now, because addStep passes it to the step.
    if (const auto opening = database->takeOpeningEdit())
        addStep(opening);
    connect(database, &GpsDatabase::edited, this, &RouteHistory::addStep);
}

void RouteHistory::retranslate()
{
    for (int i = 0; i < m_stack->count(); ++i) {
        // Every step on the stack is one of ours.
        auto* step = static_cast<RouteEditCommand*>(const_cast<QUndoCommand*>(m_stack->command(i)));
        step->retranslate();
    }
}

void RouteHistory::undo()
{
    m_stack->undo();
}

void RouteHistory::redo()
{
    m_stack->redo();
}

void RouteHistory::addStep(const std::shared_ptr<const RouteEdit>& edit)
{
    m_stack->push(new RouteEditCommand(m_database, edit));
}
