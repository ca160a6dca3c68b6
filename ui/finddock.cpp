/*
 * Turns the text in the field into a list of points or a single position, and reports the user's
 * choice by signal without moving the map itself. Typing, a language change and a change reported
 * by the navigator all lead to one rebuild of the list. Each row carries either a point id or a
 * position as item data, and that alone decides which signal a choice emits. Until a navigator is
 * set, the list stays empty.
 */
#include "ui/finddock.h"

#include "database/gpspoint.h"
#include "navigation/mapnavigator.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Item data: a point's id, or a world position to go to.
constexpr int PointIdRole = Qt::UserRole;
// A row has data under just one of the two roles; choose() relies on the other being absent.
constexpr int PositionRole = Qt::UserRole + 1;

QString coordinateText(float value)
{
    // Drops the fraction toward zero, so 16375.9 shows as 16375 and -0.5 as 0.
    return QString::number(static_cast<qint64>(value));
}

} // namespace

// The three widgets start without a parent; adding them to the layout below gives them to the
// contents widget.
FindDock::FindDock(QWidget* parent)
    : QDockWidget(parent)
    , m_field(new QLineEdit)
    , m_summary(new QLabel)
    , m_results(new QListWidget)
{
    setObjectName(QStringLiteral("findDock"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                | QDockWidget::DockWidgetFloatable);
    auto* contents = new QWidget(this);
    contents->setObjectName(QStringLiteral("findDockContents"));
    auto* layout = new QVBoxLayout(contents);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_field);
    layout->addWidget(m_summary);
    layout->addWidget(m_results);
    setWidget(contents);

    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setClearButtonEnabled(true);
    m_summary->setObjectName(QStringLiteral("findSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_results->setObjectName(QStringLiteral("findResults"));
    m_results->setUniformItemSizes(true);

    connect(m_field, &QLineEdit::textChanged, this, &FindDock::refresh);
    // Enter in the field takes the current row, else the first. On an empty list item(0) is null,
    // which choose() ignores.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        const QListWidgetItem* item = m_results->currentItem();
        choose(item ? item : m_results->item(0));
    });
    connect(m_results, &QListWidget::itemClicked, this, &FindDock::choose);
    // Activation covers Enter pressed inside the list, which a click handler alone would miss.
    connect(m_results, &QListWidget::itemActivated, this, &FindDock::choose);
    // Key presses go to the child with the focus, so the dock has to watch both children to catch
    // Esc.
    m_field->installEventFilter(this);
    m_results->installEventFilter(this);
    // Comes last because it fills in texts on all the widgets and runs a first refresh.
    retranslate();
}

// The pointer is kept without ownership and must not be null; the navigator has to stay alive as
// long as the panel can search.
void FindDock::setNavigator(MapNavigator* navigator)
{
    m_navigator = navigator;
    connect(navigator, &MapNavigator::searchChanged, this, [this] {
        // A hidden panel or an empty field does not repeat the search.
        if (isVisible() && !m_field->text().isEmpty())
            refresh();
    });
}

void FindDock::activate()
{
    // The panel is shown first, as a hidden field cannot take the focus; raising it brings it
    // forward when it is tabbed with other docks.
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

QString FindDock::summary() const
{
    return m_summary->text();
}

bool FindDock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            hide();
            emit dismissed();
            // Returning true stops the key here, so neither the child nor the window acts on it
            // again.
            return true;
        }
        // Down from the field walks the list.
        if (watched == m_field && key == Qt::Key_Down && m_results->count() > 0) {
            m_results->setFocus(Qt::OtherFocusReason);
            // The first match is normally current already; setting it again makes Down from the
            // field land on row 0, not row 1.
            m_results->setCurrentRow(0);
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

void FindDock::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDockWidget::changeEvent(event);
}

void FindDock::retranslate()
{
    setWindowTitle(tr("Поиск"));
    m_field->setPlaceholderText(tr("Имя, #номер или координаты x, y"));
    m_field->setAccessibleName(tr("Что искать"));
    m_field->setAccessibleDescription(
        tr("Часть имени точки, номер точки (#123 или 123) или координаты (x, y или x y); Enter "
           "показывает первый найденный"));
    m_summary->setAccessibleName(tr("Сколько найдено"));
    m_results->setAccessibleName(tr("Найденные точки"));
    m_results->setAccessibleDescription(
        tr("Щелчок или Enter центрирует карту на найденном и выделяет точку"));
    // Row texts and the summary are translated as they are built, so a new language needs a
    // rebuild.
    refresh();
}

void FindDock::refresh()
{
    // Destroys the old items, so no item pointer may be kept across a refresh.
    m_results->clear();
    const QString text = m_field->text();
    if (!m_navigator || text.trimmed().isEmpty()) {
        m_summary->setText(QString());
        return;
    }
    const PointSearch::Result result = m_navigator->search(text, MaxShown);
    if (result.query.kind() == LocationQuery::Kind::Position) {
        const QPoint position = result.query.position();
        auto* item = new QListWidgetItem(tr("Перейти к %1, %2").arg(position.x()).arg(position.y()),
                                         m_results);
        item->setData(PositionRole, position);
        m_summary->setText(tr("Координаты"));
    } else {
        const PointMap* points = m_navigator->points();
        // Without a point map the loop runs over an empty list.
        for (const PointId id : points ? result.points : std::vector<PointId>()) {
            const auto found = points->find(id);
            // An id no longer in the map is skipped, so fewer rows than the summary counts may
            // appear.
            if (found == points->end())
                continue;
            const GpsPoint& point = *found->second;
            const QString where = coordinateText(point.position().x()) + QStringLiteral(", ")
                                  + coordinateText(point.position().y()) + QStringLiteral(", ")
                                  + coordinateText(point.position().z());
            // The id goes in first, being a plain number. Name and coordinates follow in one call,
            // so a name containing %3 is shown as it is.
            auto* item = new QListWidgetItem(tr("#%1  %2  (%3)").arg(id).arg(point.name(), where),
                                             m_results);
            item->setData(PointIdRole, id);
        }
        if (result.total == 0)
            m_summary->setText(tr("Ничего не найдено"));
        else if (result.total > static_cast<qint64>(result.points.size()))
            m_summary->setText(
                tr("Найдено: %1, показаны первые %2").arg(result.total).arg(result.points.size()));
        else
            m_summary->setText(tr("Найдено: %1").arg(result.total));
    }
    m_summary->setAccessibleDescription(m_summary->text());
    // Selecting the first row lets Enter in the field choose it at once.
    if (m_results->count() > 0)
        m_results->setCurrentRow(0);
}

void FindDock::choose(const QListWidgetItem* item)
{
    if (!item)
        return;
    const QVariant id = item->data(PointIdRole);
    // Tests for presence rather than value, so an id of 0 would still count as a point.
    if (id.isValid()) {
        emit pointChosen(id.toLongLong());
        return;
    }
    emit positionChosen(item->data(PositionRole).toPoint());
}
