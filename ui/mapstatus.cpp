/*
 * Shows a status strip with the world position under the mouse, the map's scale and level, and the
 * graph's counts, all read from the map when needed rather than kept here. Position and scale are
 * refreshed after each frame the map view draws, the counts on the map's graph and selection
 * signals. A notice with a button that asks for all points to be shown appears on request and goes
 * away once the map has moved or zoomed, or the whole graph has changed.
 */
#include "ui/mapstatus.h"

#include "database/gpsdatabase.h"
#include "world/worldmap.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPushButton>

namespace {

// Runs for every drawn frame, so an unchanged text ends at the comparison. The accessible
// description is set along with the text, so a screen reader gets the same words.
void setTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text) {
        label->setText(text);
        label->setAccessibleDescription(text);
    }
}

} // namespace

MapStatus::MapStatus(WorldMap* map, QOpenGLWidget* mapView, QWidget* parent)
    : QWidget(parent)
    , m_map(map)
    , m_mapView(mapView)
    , m_cursor(new QLabel(this))
    , m_view(new QLabel(this))
    , m_counts(new QLabel(this))
    , m_notice(new QLabel(this))
    , m_fitAllButton(new QPushButton(this))
{
    setObjectName(QStringLiteral("mapStatus"));
    m_cursor->setObjectName(QStringLiteral("cursorPosition"));
    m_view->setObjectName(QStringLiteral("mapScale"));
    m_counts->setObjectName(QStringLiteral("graphCounts"));
    m_notice->setObjectName(QStringLiteral("noPointsInView"));
    m_fitAllButton->setObjectName(QStringLiteral("fitAllButton"));
    // Keeps the keyboard on the map when clicked; Tab still reaches it.
    m_fitAllButton->setFocusPolicy(Qt::TabFocus);
    for (QLabel* label : {m_cursor, m_view, m_counts})
        label->setTextFormat(Qt::PlainText);

    // Hidden widgets take no room in a box layout, so the three labels close up while the notice
    // and its button are hidden.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(18);
    layout->addWidget(m_notice);
    layout->addWidget(m_fitAllButton);
    layout->addWidget(m_cursor);
    layout->addWidget(m_view);
    layout->addWidget(m_counts);
    m_notice->hide();
    m_fitAllButton->hide();
    // As tall with the notice as without it, so that showing it does not
    // resize the map.
    setMinimumHeight(m_fitAllButton->sizeHint().height());

    connect(m_fitAllButton, &QPushButton::clicked, this, &MapStatus::fitAllRequested);
    m_mapView->installEventFilter(this);
    // The cursor text is worked out here too, because a pan or zoom changes the world position
    // under a mouse that stands still.
    connect(m_mapView, &QOpenGLWidget::frameSwapped, this, [this] {
        updateView();
        updateCursor();
        // A move or a zoom ends the notice; a resize of the view does not.
        if (isNoPointsNoticeShown()
            && (m_map->viewport().topLeft() != m_noticeViewport.topLeft()
                || m_map->mapMultiplier() != m_noticeMultiplier)) {
            m_notice->hide();
            m_fitAllButton->hide();
        }
    });
    // A change of everything may bring in other points, so the notice no longer applies; smaller
    // changes leave it up and only renew the counts.
    connect(m_map, &WorldMap::graphChanged, this, [this](const GraphChange& change) {
        if (change.isEverything()) {
            m_notice->hide();
            m_fitAllButton->hide();
        }
        updateCounts();
    });
    connect(m_map, &WorldMap::selectionChanged, this, &MapStatus::updateCounts);
    retranslate();
}

void MapStatus::showNoPointsInView()
{
    // Remembers where the map stood, so that the frame handler can tell a later move or zoom from
    // a mere redraw.
    m_noticeViewport = m_map->viewport();
    m_noticeMultiplier = m_map->mapMultiplier();
    m_notice->show();
    m_fitAllButton->show();
}

bool MapStatus::isNoPointsNoticeShown() const
{
    // Asks for the explicit hidden flag, since isVisible() would also be false while a parent
    // window is not shown.
    return !m_notice->isHidden();
}

// Only watches the map view: the base class returns false, so the view still gets its mouse
// events. Leaving the view empties the stored pixel, which turns the position into a dash.
bool MapStatus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mapView) {
        if (event->type() == QEvent::MouseMove) {
            m_cursorPixel = static_cast<QMouseEvent*>(event)->pos();
            updateCursor();
        } else if (event->type() == QEvent::Leave) {
            m_cursorPixel.reset();
            updateCursor();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MapStatus::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void MapStatus::retranslate()
{
    m_cursor->setAccessibleName(tr("Позиция курсора"));
    m_view->setAccessibleName(tr("Масштаб и уровень карты"));
    m_counts->setAccessibleName(tr("Точки, связи и выделение"));
    m_notice->setText(tr("Точек базы не видно"));
    m_notice->setAccessibleName(m_notice->text());
    m_fitAllButton->setText(tr("Показать все (Home)"));
    m_fitAllButton->setAccessibleName(tr("Показать все точки"));
    m_fitAllButton->setToolTip(tr("Подобрать масштаб и место так, чтобы были видны все точки"));
    m_fitAllButton->setAccessibleDescription(m_fitAllButton->toolTip());
    // Forces every text anew in the new language.
    m_cursor->clear();
    m_view->clear();
    m_counts->clear();
    updateCursor();
    updateView();
    updateCounts();
}

QString MapStatus::cursorText() const
{
    return m_cursor->text();
}

QString MapStatus::viewText() const
{
    return m_view->text();
}

QString MapStatus::countsText() const
{
    return m_counts->text();
}

void MapStatus::updateCursor()
{
    if (!m_cursorPixel) {
        setTextIfChanged(m_cursor, tr("x, y: —"));
        return;
    }
    // The stored pixel is relative to the map view and is converted anew on each call with the
    // map's current view.
    const QPoint world = m_map->view().screenToWorld(*m_cursorPixel);
    setTextIfChanged(m_cursor, tr("x, y: %1, %2").arg(world.x()).arg(world.y()));
}

void MapStatus::updateView()
{
    // The comparison with 1.0 is exact, while the other branch rounds to four significant digits:
    // 1.23456 shows as 1.235, and 1.00001 shows as 1 but with the general wording.
    const double multiplier = m_map->mapMultiplier();
    // One unit takes the singular where the language has one for it.
    setTextIfChanged(
        m_view,
        multiplier == 1.0
            ? tr("1 ед./пиксель · уровень %1", "one world unit per pixel").arg(m_map->mapLevel())
            : tr("%1 ед./пиксель · уровень %2")
                  .arg(QString::number(multiplier, 'g', 4))
                  .arg(m_map->mapLevel()));
}

void MapStatus::updateCounts()
{
    // The database is fetched anew each time and may be null, in which case a text saying that
    // none is open replaces the counts.
    const GpsDatabase* database = m_map->database();
    if (!database) {
        setTextIfChanged(m_counts, tr("Нет открытой базы"));
        return;
    }
    setTextIfChanged(m_counts, tr("Точек: %1 · связей: %2 · выделено: %3")
                                   .arg(database->points().size())
                                   .arg(database->links().size())
                                   .arg(database->selectedCount()));
}
