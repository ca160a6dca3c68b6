#pragma once

#include "graph/routechecks.h"

#include <QDockWidget>

#include <vector>

class QLabel;
class QModelIndex;
class QPushButton;
class QTreeView;
class RouteChecksModel;
struct RouteFinding;

// The route checks dock: every check with its count and, under it, its
// findings; "select all" for the chosen check and, for the checks that have
// one, its safe fix. Choosing a finding asks for the map to show it. Every
// action leaves the dock as a signal.
class RouteChecksDock : public QDockWidget
{
    Q_OBJECT

public:
    explicit RouteChecksDock(RouteChecksModel* model, QWidget* parent = nullptr);

    QTreeView* treeView() const { return m_tree; }
    QPushButton* selectAllButton() const { return m_selectAllButton; }
    QPushButton* fixButton() const { return m_fixButton; }
    // "Checking…" while a run is waiting or going.
    void showBusy(bool busy);
    void retranslate();

signals:
    void findingChosen(RouteChecks::Check check, const RouteFinding& finding);
    void selectAllRequested(RouteChecks::Check check);
    void fixRequested(RouteChecks::Check check);

protected:
    void changeEvent(QEvent* event) override;

private:
    void currentChanged(const QModelIndex& current);
    RouteChecks::Check currentCheck() const;

    RouteChecksModel* m_model;
    QTreeView* m_tree = nullptr;
    QPushButton* m_selectAllButton = nullptr;
    QPushButton* m_fixButton = nullptr;
    QLabel* m_status = nullptr;
    bool m_busy = false;
    // Kept over a reset of the model.
    std::vector<int> m_expanded;
    int m_currentParent = -1;
    int m_currentRow = -1;
    bool m_restoring = false;
};
