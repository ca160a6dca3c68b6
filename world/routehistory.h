#pragma once

#include "database/routeedit.h"

#include <QObject>
#include <QPointer>

#include <memory>

class GpsDatabase;
class QUndoStack;

// The undo history of the open route database: one step per edit the store
// announces, undone and redone through the store. Opening another database
// starts an empty history.
class RouteHistory : public QObject
{
    Q_OBJECT

public:
    explicit RouteHistory(QObject* parent = nullptr);
    ~RouteHistory() override;

    QUndoStack* stack() const { return m_stack.get(); }

    // Clears the history and follows database's edits from now on; the edit
    // it made while opening (deleting orphan links) is the first step. Null
    // follows nothing.
    void setDatabase(GpsDatabase* database);

    // Names every step again in the current interface language.
    void retranslate();

public slots:
    void undo();
    void redo();

private:
    void addStep(const std::shared_ptr<const RouteEdit>& edit);

    std::unique_ptr<QUndoStack> m_stack;
    QPointer<GpsDatabase> m_database;
};
