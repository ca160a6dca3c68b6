/*
 * Shows the tree of route checks and turns what the user does in it into signals. A change of the
 * current row goes through currentChanged, which sets the two buttons and reports a finding; the
 * buttons send the check that currentCheck reads from the tree. Around a reset of the model, the
 * open checks and the current row are kept as row numbers. The busy state is stored so that
 * retranslate can write its text again.
 */
#include "ui/routechecksdock.h"

#include "models/routechecksmodel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

RouteChecksDock::RouteChecksDock(RouteChecksModel* model, QWidget* parent)
    : QDockWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("routeChecksDock"));
    auto* contents = new QWidget(this);
    auto* layout = new QVBoxLayout(contents);
    layout->setContentsMargins(2, 2, 2, 2);
    m_tree = new QTreeView(contents);
    m_tree->setObjectName(QStringLiteral("routeChecksTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setModel(model);
    // Rows as wide as their text, scrolled sideways in a narrow dock: an
    // elided row would hide its count or a finding's ids.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_tree);
    auto* buttons = new QHBoxLayout();
    m_selectAllButton = new QPushButton(contents);
    m_selectAllButton->setObjectName(QStringLiteral("routeChecksSelectAll"));
    m_fixButton = new QPushButton(contents);
    m_fixButton->setObjectName(QStringLiteral("routeChecksFix"));
    buttons->addWidget(m_selectAllButton);
    buttons->addWidget(m_fixButton);
    layout->addLayout(buttons);
    m_status = new QLabel(contents);
    layout->addWidget(m_status);
    setWidget(contents);

    // The selection model exists only once setModel has run, so this connection must come after
    // it; another setModel would bring a new selection model without the connection.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { currentChanged(current); });
    // New findings reset the model: the open checks stay open and the
    // current row stays where it was, without showing it on the map again.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The view loses its expanded state in the reset, and indexes taken before it are no
        // longer valid, so plain row numbers are saved. The checks are the top-level rows,
        // numbered from 0 to CheckCount - 1.
        m_expanded.clear();
        for (int row = 0; row < RouteChecks::CheckCount; ++row) {
            if (m_tree->isExpanded(m_model->index(row, 0)))
                m_expanded.push_back(row);
        }
        const QModelIndex current = m_tree->currentIndex();
        // A finding at row 4 under check 2 is saved as parent 2 and row 4, check 2 itself as
        // parent -1 and row 2, and no current row as -1 and -1.
        m_currentParent = current.parent().isValid() ? current.parent().row() : -1;
        m_currentRow = current.isValid() ? current.row() : -1;
    });
    // Connected after setModel, so it runs after the view's own handler for the reset and expands
    // rows in a tree that is already cleared. The saved rows are positions: the same row may now
    // hold another finding.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        for (int row : m_expanded)
            m_tree->expand(m_model->index(row, 0));
        QModelIndex current;
        if (m_currentRow >= 0 && m_currentParent < 0)
            current = m_model->index(m_currentRow, 0);
        else if (m_currentRow >= 0)
            current = m_model->index(m_currentRow, 0, m_model->index(m_currentParent, 0));
        m_restoring = true;
        m_tree->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        m_restoring = false;
        currentChanged(m_tree->currentIndex());
    });
    // Clicking the row that is already current changes nothing in the selection model, so
    // activation is the way to ask for the same finding again. A row without a finding sends
    // nothing.
    connect(m_tree, &QTreeView::activated, this, [this](const QModelIndex& index) {
        if (const RouteFinding* finding = m_model->findingOf(index))
            emit findingChosen(RouteChecksModel::checkOf(index), *finding);
    });
    connect(m_selectAllButton, &QPushButton::clicked, this,
            [this] { emit selectAllRequested(currentCheck()); });
    connect(m_fixButton, &QPushButton::clicked, this,
            [this] { emit fixRequested(currentCheck()); });
    // With no current row yet, this disables both buttons.
    currentChanged(QModelIndex());
    retranslate();
}

void RouteChecksDock::showBusy(bool busy)
{
    // Remembered because a language change must set the label again in the new language while a
    // run goes on.
    m_busy = busy;
    m_status->setText(busy ? tr("Проверка…") : QString());
}

void RouteChecksDock::retranslate()
{
    setWindowTitle(tr("Проверки маршрутов"));
    m_selectAllButton->setText(tr("Выделить все"));
    m_selectAllButton->setToolTip(tr("Выделить точки всех находок выбранной проверки"));
    m_fixButton->setText(tr("Исправить"));
    m_fixButton->setToolTip(
        tr("Удалить точки без связей, слить совпадающие точки или удалить связи нулевой длины"));
    m_tree->setAccessibleName(tr("Проверки маршрутов"));
    m_tree->setAccessibleDescription(
        tr("Проверки графа маршрутов с числом находок; выбор находки показывает её на карте"));
    m_selectAllButton->setAccessibleName(tr("Выделить все находки"));
    // Reads the tooltip back, so the tooltip has to be set before this line.
    m_selectAllButton->setAccessibleDescription(m_selectAllButton->toolTip());
    m_fixButton->setAccessibleName(tr("Исправить находки"));
    m_fixButton->setAccessibleDescription(m_fixButton->toolTip());
    m_status->setAccessibleName(tr("Состояние проверок"));
    showBusy(m_busy);
}

void RouteChecksDock::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDockWidget::changeEvent(event);
}

void RouteChecksDock::currentChanged(const QModelIndex& current)
{
    const bool chosen = current.isValid();
    const RouteChecks::Check check = currentCheck();
    // currentCheck is asked even without a current row; testing chosen first keeps its answer from
    // being used then. The fix button also needs a check that isFixable accepts.
    const bool any = chosen && !m_model->findings(check).empty();
    m_selectAllButton->setEnabled(any);
    m_fixButton->setEnabled(any && RouteChecksModel::isFixable(check));
    if (m_restoring)
        return;
    if (const RouteFinding* finding = m_model->findingOf(current))
        emit findingChosen(check, *finding);
}

RouteChecks::Check RouteChecksDock::currentCheck() const
{
    return RouteChecksModel::checkOf(m_tree->currentIndex());
}
