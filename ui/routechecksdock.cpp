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

    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { currentChanged(current); });
    // A reset (new findings) leaves no current row: the buttons follow.
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { currentChanged(m_tree->currentIndex()); });
    connect(m_tree, &QTreeView::activated, this, [this](const QModelIndex& index) {
        if (const RouteFinding* finding = m_model->findingOf(index))
            emit findingChosen(RouteChecksModel::checkOf(index), *finding);
    });
    connect(m_selectAllButton, &QPushButton::clicked, this,
            [this] { emit selectAllRequested(currentCheck()); });
    connect(m_fixButton, &QPushButton::clicked, this,
            [this] { emit fixRequested(currentCheck()); });
    currentChanged(QModelIndex());
    retranslate();
}

void RouteChecksDock::showBusy(bool busy)
{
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
    const bool any = chosen && !m_model->findings(check).empty();
    m_selectAllButton->setEnabled(any);
    m_fixButton->setEnabled(any && RouteChecksModel::isFixable(check));
    if (const RouteFinding* finding = m_model->findingOf(current))
        emit findingChosen(check, *finding);
}

RouteChecks::Check RouteChecksDock::currentCheck() const
{
    return RouteChecksModel::checkOf(m_tree->currentIndex());
}
