/*
 * Names a finished edit from its kind and row counts, and replays it in either direction through
 * apply, which hands the edit to the database and marks the step obsolete on failure.
 */
#include "world/routeeditcommand.h"

#include "database/gpsdatabase.h"

RouteEditCommand::RouteEditCommand(GpsDatabase* database, std::shared_ptr<const RouteEdit> edit)
    : m_database(database)
    , m_edit(std::move(edit))
{
    // The edit is dereferenced here and on every replay, so it must not be null.
    setText(describe(*m_edit));
}

QString RouteEditCommand::describe(const RouteEdit& edit)
{
    using Kind = RouteEdit::Kind;
    using Table = RouteEdit::Table;
    const QString point = QString::number(edit.firstPoint());
    const int linksAdded = edit.inserted(Table::Link);
    const int linksDeleted = edit.deleted(Table::Link);
    switch (edit.kind()) {
    case Kind::AddPoint:
        return tr("добавить точку %1").arg(point);
    case Kind::AddPointAtCharacter:
        return tr("добавить точку %1 у персонажа").arg(point);
    case Kind::RecordPoint:
        return tr("записать %n точек", nullptr, edit.inserted(Table::Point));
    case Kind::MovePoint:
        return tr("переместить точку %1").arg(point);
    case Kind::SetCoordinate:
        return tr("изменить координату точки %1").arg(point);
    case Kind::RenamePoint:
        return tr("переименовать точку %1").arg(point);
    case Kind::DeletePoints:
        return tr("удалить %n точек", nullptr, edit.deleted(Table::Point));
    case Kind::DeleteOrphans:
        return tr("удалить %n сиротливых связей", nullptr, linksDeleted);
    case Kind::MergePoints:
        return tr("слить %n совпадающих точек", nullptr, edit.deleted(Table::Point));
    case Kind::LinkAll:
        return tr("связать все: %n связей", nullptr, linksAdded);
    case Kind::DeleteLinks:
    case Kind::EditLinks:
    case Kind::Unnamed:
        break;
    }
    // Reached only by the kinds that broke out of the switch, named by their link counts: 2 added
    // and 1 deleted gives the mixed text, 2 added alone gives the counted one, and no links added
    // falls through to the deletion text.
    if (linksAdded > 0 && linksDeleted > 0)
        return tr("изменить связи");
    if (linksAdded > 0)
        return tr("добавить %n связей", nullptr, linksAdded);
    return tr("удалить %n связей", nullptr, linksDeleted);
}

void RouteEditCommand::undo()
{
    apply(true);
}

void RouteEditCommand::redo()
{
    // QUndoStack::push() itself calls redo(), and that first call must write nothing.
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    apply(false);
}

void RouteEditCommand::apply(bool undo)
{
    // The QPointer turns null once the database object is destroyed, leaving nothing to apply the
    // step to.
    if (!m_database) {
        setObsolete(true);
        return;
    }
    // Both arguments are filled in one call, so a '%1' inside the step name or path is not
    // replaced in turn; %3 stays open in the text handed over.
    const QString message =
        (undo ? tr("Отмена шага «%1» не сохранена в %2, шаг убран из истории: %3")
              : tr("Повтор шага «%1» не сохранён в %2, шаг убран из истории: %3"))
            .arg(text(), m_database->path());
    if (!m_database->applyEdit(*m_edit, undo, message))
        setObsolete(true);
}
