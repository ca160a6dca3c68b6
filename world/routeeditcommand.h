#pragma once

#include "database/routeedit.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUndoCommand>

#include <memory>

class GpsDatabase;

// One step of the undo history: an edit the route store has written,
// taken back and made again through the store, each time as one transaction
// written at once. A step that cannot be applied as recorded (its rows were
// changed by another program, or the write failed) marks itself obsolete, so
// the stack drops it and the rest of the history stays.
class RouteEditCommand : public QUndoCommand
{
    Q_DECLARE_TR_FUNCTIONS(RouteEditCommand)

public:
    RouteEditCommand(GpsDatabase* database, std::shared_ptr<const RouteEdit> edit);

    // The step's name in the interface language, e.g. "delete 3 points".
    static QString describe(const RouteEdit& edit);
    // Names the step again, in the current interface language.
    void retranslate() { setText(describe(*m_edit)); }

    void undo() override;
    // The edit is already written when the step is pushed; only later calls
    // write it again.
    void redo() override;

private:
    void apply(bool undo);

    QPointer<GpsDatabase> m_database;
    std::shared_ptr<const RouteEdit> m_edit;
    bool m_pushed = false;
};
