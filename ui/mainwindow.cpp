/*
 * Builds the main window around the form from ui_mainwindow.h: tool bar, docks, map area, menus
 * and status bar. User actions mostly leave as signals, and whoever receives them reports back
 * through the show... methods, which update the title, labels, cursor and messages. The
 * constructor makes the tool bar and docks; createWorldWidget, setNavigator, createMenus and
 * addRouteChecksDock add the rest later, so shared methods such as retranslate and fitAll test for
 * parts that may not exist yet. Texts are set mainly in retranslate, which runs again on each
 * language change.
 */
#include "ui/mainwindow.h"

#include "app/settings.h"
#include "app/translations.h"
#include "database/gpsdatabase.h"
#include "navigation/mapnavigator.h"
#include "ui/finddock.h"
#include "ui/gotodialog.h"
#include "ui/mapstatus.h"
#include "ui/recentfiles.h"
#include "ui/recordingdialog.h"
#include "ui/routechecksdock.h"
#include "ui/themedicon.h"
#include "ui_mainwindow.h"
#include "view/scalebar.h"
#include "view/worldwidget.h"
#include "world/worldmap.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTimer>
#include <QUndoStack>
#include <QUndoView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace {

// How long a passing status bar message stays, in milliseconds: 15 seconds. Besides failed edits,
// it times the notes about nothing to show, nothing selected and a recent file that is gone.
const int editFailureTimeoutMs = 15000;

// Loads a bitmap icon straight from the resources, with no theme colouring; the window icon uses
// it.
QIcon resourceIcon(const char* name)
{
    return QIcon(QStringLiteral(":/new/icons/Map/icon/") + QString::fromLatin1(name));
}

// A toolbar or map button icon, drawn from its SVG source in the colours of
// the current theme.
QIcon themedIcon(const char* name)
{
    // The suffix is added to the whole name, its old extension included: "plus.png" is looked up
    // as "plus.png.svg". The resource file has to carry both.
    return ThemedIcon::fromSvg(QStringLiteral(":/new/icons/Map/svg/") + QString::fromLatin1(name)
                               + QStringLiteral(".svg"));
}

// The style each theme entry asks the style factory for, by stored theme value.
QString themeStyleName(int theme)
{
    // Themes 0 and 1 both end in the default branch, as the dark theme is the fusion style with
    // darkPalette laid over it. Any value outside 2 and 3 gives fusion too.
    switch (theme) {
    case 2:
        return QStringLiteral("windows");
    case 3:
        return QStringLiteral("windowsvista");
    default:
        return QStringLiteral("fusion");
    }
}

// Starts from the application's current palette and replaces only the roles set below, so the
// others keep whatever the palette held at the time of the call. applyTheme therefore sets the
// style first and asks for this palette afterwards. Roles set without a group apply to the
// disabled state as well, which is why each disabled colour is set after its general one.
QPalette darkPalette()
{
    const QColor disabledText(127, 127, 127);
    const QColor accent(42, 130, 218);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(53, 53, 53));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Base, QColor(42, 42, 42));
    palette.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    palette.setColor(QPalette::ToolTipBase, QColor(53, 53, 53));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Dark, QColor(35, 35, 35));
    palette.setColor(QPalette::Shadow, QColor(20, 20, 20));
    palette.setColor(QPalette::Button, QColor(53, 53, 53));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return palette;
}

// A count that picks a text's plural form as count itself would: the same
// for every count that fits an int, else one that keeps the last two digits
// (all the languages' rules look at) and is not one.
int pluralCount(qint64 count)
{
    // Adding 100 keeps the result above one while the last two digits stay. A count of
    // 3,000,000,021 becomes 100 + 21 = 121, which takes the same plural form; 3,000,000,001
    // becomes 101, not 1. A count up to 2,147,483,647 is passed through unchanged.
    return count <= std::numeric_limits<int>::max() ? int(count) : int(100 + count % 100);
}

} // namespace

// The form has to be set up first, since createToolBar and createDocks put their widgets into its
// tool bar and dock contents. The two combo boxes exist before that and move into the tool bar in
// createToolBar. Tool tips and the map level list stay empty until retranslate is called.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_accountComboBox(new QComboBox(this))
    , m_mapLevelComboBox(new QComboBox(this))
    , m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    setWindowIcon(resourceIcon("marlwick.png"));
    createToolBar();
    createDocks();
}

// Defined here and not inline in the class, because destroying the unique_ptr needs the complete
// Ui::MainWindow type, which ui_mainwindow.h supplies to this file.
MainWindow::~MainWindow() = default;

// Fills the form's tool bar from left to right, so the order of the calls is the order on screen.
// Buttons get only an icon here; retranslate gives them tool tips and accessible names.
void MainWindow::createToolBar()
{
    const auto makeButton = [this](const char* icon) {
        auto* button = new QPushButton(themedIcon(icon), QString(), this);
        // A click leaves the keyboard where it was, so Del and Esc still
        // reach the map; Tab still reaches the button.
        button->setFocusPolicy(Qt::TabFocus);
        m_ui->toolBar->addWidget(button);
        return button;
    };
    // Three separators in a row make a wider gap between the groups of buttons.
    const auto addSeparators = [this] {
        for (int i = 0; i < 3; ++i)
            m_ui->toolBar->addSeparator();
    };

    m_removePointsButton = makeButton("falsecrossrejectdecline.ico");
    connect(m_removePointsButton, &QPushButton::clicked, this, &MainWindow::removeSelectedObjects);
    m_removeLinksButton = makeButton("removeLinksOnSelected.ico");
    connect(m_removeLinksButton, &QPushButton::clicked, this,
            &MainWindow::removeSelectedObjectsLink);
    m_linkAllButton = makeButton("LinkAllSelected.ico");
    connect(m_linkAllButton, &QPushButton::clicked, this, &MainWindow::linkAllSelectedPoints);
    addSeparators();

    m_addLinkButton = makeButton("addLinkOption.ico");
    m_addUnidirectionalLinkButton = makeButton("addUnidirectionalLinkOption.ico");
    m_removeLinkButton = makeButton("removeLinkOption.ico");
    m_addLinkButton->setShortcut(QKeySequence(tr("CTRL+1")));
    m_addUnidirectionalLinkButton->setShortcut(QKeySequence(tr("CTRL+2")));
    m_removeLinkButton->setShortcut(QKeySequence(tr("CTRL+3")));
    // The three link modes exclude one another through this group. Their toggled signals report
    // each change of state, so switching from one mode to another reports both the one going off
    // and the one coming on. buttonClicked is handled separately, so that a second click can
    // switch the mode off (linkModeButtonClicked).
    m_linkModeGroup = new QButtonGroup(this);
    for (QPushButton* button :
         {m_addLinkButton, m_addUnidirectionalLinkButton, m_removeLinkButton}) {
        button->setCheckable(true);
        m_linkModeGroup->addButton(button);
    }
    m_linkModeGroup->setExclusive(true);
    connect(m_addLinkButton, &QPushButton::toggled, this, &MainWindow::addLinkOptionsEdited);
    connect(m_addUnidirectionalLinkButton, &QPushButton::toggled, this,
            &MainWindow::addUnidirectionalLinkOptionsEdited);
    connect(m_removeLinkButton, &QPushButton::toggled, this, &MainWindow::removeLinkOptionEdited);
    connect(m_linkModeGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &MainWindow::linkModeButtonClicked);
    addSeparators();

    m_accountComboBox->setMinimumWidth(130);
    m_ui->toolBar->addWidget(m_accountComboBox);
    m_followButton = makeButton("followPlayer.ico");
    m_followButton->setCheckable(true);
    // clicked is used and not toggled, so setChecked calls made by the code report nothing. Code
    // that changes this button or the record button has to emit the matching signal itself, as
    // resumeOrStartFollowing and stopRecording do.
    connect(m_followButton, &QPushButton::clicked, this, &MainWindow::followButtonClicked);
    // F follows the chosen character: it resumes a paused following or
    // starts following. A line being edited keeps its letter.
    m_followKeyAction = new QAction(this);
    m_followKeyAction->setShortcut(QKeySequence(Qt::Key_F));
    m_followKeyAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_followKeyAction, &QAction::triggered, this, &MainWindow::resumeOrStartFollowing);
    // The action is in no menu, so it has to be added to the window itself for its shortcut to
    // work.
    addAction(m_followKeyAction);
    m_recordButton = makeButton("addPathOnFollow.ico");
    m_recordButton->setCheckable(true);
    connect(m_recordButton, &QPushButton::clicked, this, &MainWindow::recordButtonClicked);
    m_addFromCharButton = makeButton("addFromChar.ico");
    m_addFromCharButton->setShortcut(QKeySequence(tr("CTRL+A")));
    connect(m_addFromCharButton, &QPushButton::clicked, this,
            &MainWindow::addPointFromSelectedChar);
    m_removeCharacterButton = makeButton("removeCharacter.ico");
    connect(m_removeCharacterButton, &QPushButton::clicked, this,
            &MainWindow::characterRemovalRequested);
    addSeparators();

    m_ui->toolBar->addWidget(m_mapLevelComboBox);
}

// Puts the two tables into the docks that come with the form and adds the search and history
// docks, both hidden at first. It runs from the constructor because createViewMenu,
// createNavigationActions, createWorldWidget and setNavigator all use these docks.
void MainWindow::createDocks()
{
    m_pointsTableView = new QTableView(m_ui->dockWidget_2);
    auto* pointsLayout = new QVBoxLayout(m_ui->dockWidgetContents_2);
    pointsLayout->setContentsMargins(1, 1, 1, 1);
    pointsLayout->addWidget(m_pointsTableView);
    auto* copyLayout = new QHBoxLayout;
    copyLayout->setContentsMargins(1, 1, 1, 1);
    m_copyCommaButton = new QPushButton(QStringLiteral(">, <"), m_ui->dockWidgetContents_2);
    m_copySpaceButton = new QPushButton(QStringLiteral("> <"), m_ui->dockWidgetContents_2);
    copyLayout->addWidget(m_copyCommaButton);
    copyLayout->addWidget(m_copySpaceButton);
    pointsLayout->addLayout(copyLayout);

    m_linksTableView = new QTableView(m_ui->dockWidget_3);
    auto* linksLayout = new QVBoxLayout(m_ui->dockWidgetContents_3);
    linksLayout->setContentsMargins(1, 1, 1, 1);
    linksLayout->addWidget(m_linksTableView);

    m_findDock = new FindDock(this);
    addDockWidget(Qt::RightDockWidgetArea, m_findDock);
    m_findDock->hide();

    // The undo history, hidden until asked for in the View menu.
    m_historyDock = new QDockWidget(this);
    // saveState and restoreState recognise a dock by its object name, so changing this name would
    // lose the dock's stored place.
    m_historyDock->setObjectName(QStringLiteral("historyDock"));
    m_historyView = new QUndoView(m_historyDock);
    m_historyView->setObjectName(QStringLiteral("historyView"));
    m_historyDock->setWidget(m_historyView);
    addDockWidget(Qt::RightDockWidgetArea, m_historyDock);
    m_historyDock->hide();
}

// Creates the map area with its overlaid controls and the map's status entry, and returns the
// widget, which the window owns as its parent. The map is kept as a plain pointer, so it has to
// outlive its use here. m_worldMap and m_worldWidget are set together, which lets goToCoordinates
// test only the widget before using the map.
WorldWidget* MainWindow::createWorldWidget(WorldMap* map)
{
    m_worldMap = map;
    m_worldWidget = new WorldWidget(map, this);
    m_worldWidget->setMinimumSize(300, 300);
    // Wheel steps zoom: one by the user pauses following.
    m_worldWidget->installEventFilter(this);

    // The layout belongs to the map widget itself, so the scale bar and zoom buttons float over
    // the map instead of taking space beside it.
    auto* overlayLayout = new QHBoxLayout(m_worldWidget);
    auto* zoomLayout = new QVBoxLayout;
    zoomLayout->setAlignment(Qt::AlignRight);

    // Relies on m_worldWidget being set already, as it becomes the buttons' parent. The step is
    // bound to each button's own connection: +10 for zooming in and -10 for zooming out.
    const auto makeZoomButton = [this](const char* icon, int delta) {
        auto* button = new QPushButton(themedIcon(icon), QString(), m_worldWidget);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Zooming by click keeps the keyboard on the map.
        button->setFocusPolicy(Qt::NoFocus);
        // Each button needs its own effect object: Qt lets an effect belong to one widget only,
        // and installing it on a second would take it from the first.
        auto* opacity = new QGraphicsOpacityEffect(button);
        opacity->setOpacity(0.6);
        button->setGraphicsEffect(opacity);
        connect(button, &QPushButton::clicked, this, [this, delta] { sendZoomStep(delta); });
        return button;
    };
    m_zoomInButton = makeZoomButton("plus.png", 10);
    m_zoomOutButton = makeZoomButton("minus.png", -10);

    zoomLayout->addWidget(m_zoomInButton);
    zoomLayout->addWidget(m_zoomOutButton);
    // The scale bar takes the bottom-left corner: the recording mark is at
    // the top left, the zoom buttons on the right.
    m_scaleBar = new ScaleBar(m_worldWidget, map);
    overlayLayout->addWidget(m_scaleBar, 0, Qt::AlignLeft | Qt::AlignBottom);
    // The stretch takes up the free width, pushing the scale bar to the left edge and the zoom
    // buttons to the right.
    overlayLayout->addStretch();
    overlayLayout->addLayout(zoomLayout);

    m_ui->horizontalLayout->addWidget(m_worldWidget, 5);

    // Left of the bot server's status, which comes later.
    m_mapStatus = new MapStatus(map, m_worldWidget, this);
    statusBar()->addPermanentWidget(m_mapStatus);
    connect(m_mapStatus, &MapStatus::fitAllRequested, this, &MainWindow::fitAll);
    // The map is the context object as well, so the connection ends with it and the lambda can't
    // run on a deleted widget. Giving it the focus makes Del and Esc work on the map again once
    // the search is dismissed.
    connect(m_findDock, &FindDock::dismissed, m_worldWidget,
            [this] { m_worldWidget->setFocus(Qt::OtherFocusReason); });
    return m_worldWidget;
}

// Connects the search dock's choices straight to the navigator. Meant to be called once per
// window, as each call adds connections and drops none. Until then fitAll, zoomToSelection,
// goToCoordinates and checkPointsInView do nothing.
void MainWindow::setNavigator(MapNavigator* navigator)
{
    m_navigator = navigator;
    m_findDock->setNavigator(navigator);
    connect(m_findDock, &FindDock::pointChosen, navigator,
            [navigator](PointId id) { navigator->showPoint(id); });
    connect(m_findDock, &FindDock::positionChosen, navigator, &MapNavigator::goTo);
}

// The navigator needs the widget's size to choose a view that holds the points. Its false result
// means there was nothing to show, and only then does a message appear.
void MainWindow::fitAll()
{
    if (m_navigator && m_worldWidget && !m_navigator->fitAll(m_worldWidget->size()))
        statusBar()->showMessage(tr("Нет точек, которые можно показать"), editFailureTimeoutMs);
}

void MainWindow::zoomToSelection()
{
    if (m_navigator && m_worldWidget && !m_navigator->zoomToSelection(m_worldWidget->size()))
        statusBar()->showMessage(tr("Нет выделенных точек"), editFailureTimeoutMs);
}

// Offers the world position at the middle of the map as the starting text, so accepting it
// unchanged asks for the place already shown. The dialog is modal and lives on the stack; its
// answer is read before it goes out of scope.
void MainWindow::goToCoordinates()
{
    if (!m_navigator || !m_worldWidget)
        return;
    const QPoint centre = m_worldMap->view().screenToWorld(
        QPoint(m_worldWidget->width() / 2, m_worldWidget->height() / 2));
    GoToDialog dialog(centre, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // position() is optional, so it is tested even after the dialog was accepted.
    if (const auto position = dialog.position())
        m_navigator->goTo(*position);
}

// Puts a hint in the map status when the open database has points but none lies in the current
// view. A database without points gets no hint, as there would be nothing to go to.
// showOpenDatabase calls this once control is back in the event loop.
void MainWindow::checkPointsInView()
{
    const GpsDatabase* database = m_worldMap ? m_worldMap->database() : nullptr;
    if (!m_navigator || !m_mapStatus || !database || database->points().empty())
        return;
    if (!m_navigator->anyPointInView())
        m_mapStatus->showNoPointsInView();
}

void MainWindow::saveWindowLayout()
{
    Settings::setWindowGeometry(saveGeometry());
    Settings::setWindowState(saveState());
}

// Call this after the docks have been added, addRouteChecksDock's included: restoreState can place
// only docks and tool bars that exist, and addRouteChecksDock hides its dock again. Empty
// settings, as on a first start, leave the default layout alone.
void MainWindow::restoreWindowLayout()
{
    const QByteArray geometry = Settings::windowGeometry();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    const QByteArray state = Settings::windowState();
    if (!state.isEmpty())
        restoreState(state);
}

// Zooms by sending the map a made-up wheel event, so the buttons and the real wheel share one
// path. The event sits at the middle of the widget, since the pointer is over the button. It also
// passes through eventFilter, so a click on a zoom button counts as zooming by the user and emits
// mapZoomedByUser.
void MainWindow::sendZoomStep(int delta)
{
    const QPoint centre(m_worldWidget->width() / 2, m_worldWidget->height() / 2);
    // The pixel delta is left at zero and the step goes into the vertical angle delta, where a
    // mouse wheel reports its turns.
    QWheelEvent wheel(centre, m_worldWidget->mapToGlobal(centre), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, which is what allows the event to be a local variable.
    QCoreApplication::sendEvent(m_worldWidget, &wheel);
}

// The order matters. createViewMenu makes the menu that the theme, navigation and path entries are
// added to, and the bar shows its menus in the order they are created. The entries have no texts
// until retranslate runs, and all of these calls must be done by then: it takes the file menu's
// existence as the sign that every menu is there.
void MainWindow::createMenus()
{
    createFileMenu();
    createEditMenu();
    createViewMenu();
    createThemeMenu();
    createNavigationActions();
    createPathEntries();
    createSettingsMenu();
    createLanguageMenu();
    createHelpMenu();
}

void MainWindow::createFileMenu()
{
    m_fileMenu = menuBar()->addMenu(QString());
    const auto addEntry = [this](const QString& shortcut) {
        auto* action = m_fileMenu->addAction(QString());
        action->setShortcut(QKeySequence(shortcut));
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    m_openAction = addEntry(tr("CTRL+O"));
    connect(m_openAction, &QAction::triggered, this, &MainWindow::openDatabase);
    m_createAction = addEntry(tr("CTRL+N"));
    connect(m_createAction, &QAction::triggered, this, &MainWindow::createDatabase);
    m_closeAction = addEntry(tr("CTRL+W"));
    // Closing has no file to wait for, so the title is cleared here, before the empty path is
    // announced. When opening, showOpenDatabase is left to whoever opens the file.
    connect(m_closeAction, &QAction::triggered, this, [this] {
        showOpenDatabase(QString());
        emit databasePathSelected(QString());
    });
    m_recentMenu = m_fileMenu->addMenu(QString());
    m_recentMenu->setObjectName(QStringLiteral("recentFilesMenu"));
    // These two actions belong to the window and not to the recent menu. rebuildRecentMenu clears
    // that menu each time, which deletes the actions the menu owns but only takes these two out.
    m_removeMissingAction = new QAction(this);
    connect(m_removeMissingAction, &QAction::triggered, this, [] { RecentFiles::removeMissing(); });
    m_clearRecentAction = new QAction(this);
    connect(m_clearRecentAction, &QAction::triggered, this, [] { RecentFiles::clear(); });
    // Built each time it opens, so that files deleted meanwhile show greyed.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &MainWindow::rebuildRecentMenu);
    rebuildRecentMenu();
    m_fileMenu->addSeparator();
    m_exitAction = addEntry(tr("CTRL+Q"));
    connect(m_exitAction, &QAction::triggered, qApp, &QCoreApplication::quit);
}

void MainWindow::createEditMenu()
{
    m_editMenu = menuBar()->addMenu(QString());
    m_undoAction = m_editMenu->addAction(QString());
    m_undoAction->setObjectName(QStringLiteral("undoAction"));
    m_undoAction->setShortcut(QKeySequence(QStringLiteral("CTRL+Z")));
    m_undoAction->setShortcutVisibleInContextMenu(true);
    connect(m_undoAction, &QAction::triggered, this, &MainWindow::undoRequested);
    m_redoAction = m_editMenu->addAction(QString());
    m_redoAction->setObjectName(QStringLiteral("redoAction"));
    // The first shortcut in the list is the one the menu displays; the second works as well.
    m_redoAction->setShortcuts(
        {QKeySequence(QStringLiteral("CTRL+SHIFT+Z")), QKeySequence(QStringLiteral("CTRL+Y"))});
    m_redoAction->setShortcutVisibleInContextMenu(true);
    connect(m_redoAction, &QAction::triggered, this, &MainWindow::redoRequested);
    updateUndoActions();
}

// Switches the Edit menu and the history list to another stack, or to none for null. The stack
// isn't owned here.
void MainWindow::setUndoStack(QUndoStack* stack)
{
    // Drops every connection from the old stack to this window, the destroyed handler included.
    // Without it, setting the same stack again would connect everything twice, and an old stack
    // could later clear its successor.
    if (m_undoStack)
        disconnect(m_undoStack, nullptr, this, nullptr);
    m_undoStack = stack;
    // Set anew even when it is the same stack, so that the list shows the
    // steps' current names.
    m_historyView->setStack(nullptr);
    m_historyView->setStack(stack);
    if (stack) {
        connect(stack, &QUndoStack::indexChanged, this, &MainWindow::updateUndoActions);
        connect(stack, &QUndoStack::canUndoChanged, this, &MainWindow::updateUndoActions);
        connect(stack, &QUndoStack::canRedoChanged, this, &MainWindow::updateUndoActions);
        // A stack that is deleted first takes itself out here, so that updateUndoActions doesn't
        // ask a dead object for its state.
        connect(stack, &QObject::destroyed, this, [this] { setUndoStack(nullptr); });
    }
    updateUndoActions();
}

// Called on each change of the stack and from retranslate, so the entries follow both the current
// step and the current language. With a step named "X" the undo entry reads as its verb, a colon
// and X; with nothing to undo it shows the verb alone and is disabled. Before the Edit menu exists
// there is nothing to update.
void MainWindow::updateUndoActions()
{
    if (!m_undoAction)
        return;
    const bool canUndo = m_undoStack && m_undoStack->canUndo();
    const bool canRedo = m_undoStack && m_undoStack->canRedo();
    m_undoAction->setEnabled(canUndo);
    m_redoAction->setEnabled(canRedo);
    m_undoAction->setText(canUndo ? tr("Отменить: %1").arg(m_undoStack->undoText())
                                  : tr("Отменить"));
    m_redoAction->setText(canRedo ? tr("Повторить: %1").arg(m_undoStack->redoText())
                                  : tr("Повторить"));
}

void MainWindow::createViewMenu()
{
    m_viewMenu = menuBar()->addMenu(QString());
    m_pointsTableAction = addDockSwitch(m_ui->dockWidget_2);
    m_linksTableAction = addDockSwitch(m_ui->dockWidget_3);
    m_historyAction = addDockSwitch(m_historyDock);
    // createDocks hid the history dock, so its switch starts unchecked.
    m_historyAction->setChecked(false);
}

// Adds the path entries to the View menu and builds the context menu of a point. That menu is one
// shared object: its entries read m_menuPointId when they are triggered, so showPointMenu has to
// set the id for each use.
void MainWindow::createPathEntries()
{
    m_viewMenu->addSeparator();
    m_pathAction = m_viewMenu->addAction(QString());
    m_pathAction->setShortcut(QKeySequence(tr("CTRL+P")));
    m_pathAction->setShortcutVisibleInContextMenu(true);
    connect(m_pathAction, &QAction::triggered, this, &MainWindow::pathRequested);
    m_pathFromCharacterAction = m_viewMenu->addAction(QString());
    connect(m_pathFromCharacterAction, &QAction::triggered, this,
            &MainWindow::pathFromCharacterRequested);

    m_pointMenu = new QMenu(this);
    m_pathFromHereAction = m_pointMenu->addAction(QString());
    connect(m_pathFromHereAction, &QAction::triggered, this,
            [this] { emit pathFromPointRequested(m_menuPointId); });
    m_pathToHereAction = m_pointMenu->addAction(QString());
    connect(m_pathToHereAction, &QAction::triggered, this,
            [this] { emit pathToPointRequested(m_menuPointId); });
}

// Needs the menus to exist already, since the switch goes into the View menu just before the path
// entry. It ends with retranslate, because the new entry gets its text there and an earlier run
// would have skipped it.
void MainWindow::addRouteChecksDock(RouteChecksDock* dock)
{
    addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
    m_routeChecksAction = dock->toggleViewAction();
    m_routeChecksAction->setShortcut(QKeySequence(Qt::Key_F8));
    m_routeChecksAction->setShortcutVisibleInContextMenu(true);
    m_viewMenu->insertAction(m_pathAction, m_routeChecksAction);
    retranslate();
}

// The id is stored before the menu opens. popup returns at once, and the chosen entry reads the id
// later, when it is triggered.
void MainWindow::showPointMenu(const QPoint& globalPosition, qint64 pointId)
{
    m_menuPointId = pointId;
    m_pointMenu->popup(globalPosition);
}

// Creates the label on first use and then reuses it; an empty text hides it. It is added as a
// normal status bar widget, not a permanent one, so a passing message can cover it for a while.
void MainWindow::showPathStatus(const QString& text)
{
    if (!m_pathStatus) {
        m_pathStatus = new QLabel(this);
        m_pathStatus->setObjectName(QStringLiteral("pathStatus"));
        statusBar()->addWidget(m_pathStatus);
    }
    m_pathStatus->setText(text);
    m_pathStatus->setVisible(!text.isEmpty());
    m_pathStatus->setAccessibleName(tr("Путь"));
    m_pathStatus->setAccessibleDescription(text);
}

void MainWindow::createNavigationActions()
{
    m_viewMenu->addSeparator();
    // The returned action isn't kept, as it needs no text from retranslate: Qt names a dock's
    // switch after the dock's window title.
    addDockSwitch(m_findDock);
    const auto addEntry = [this](const QKeySequence& shortcut) {
        auto* action = m_viewMenu->addAction(QString());
        action->setShortcut(shortcut);
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    m_findAction = addEntry(QKeySequence::Find);
    connect(m_findAction, &QAction::triggered, m_findDock, &FindDock::activate);
    m_goToAction = addEntry(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(m_goToAction, &QAction::triggered, this, &MainWindow::goToCoordinates);
    m_fitAllAction = addEntry(QKeySequence(Qt::Key_Home));
    connect(m_fitAllAction, &QAction::triggered, this, &MainWindow::fitAll);
    m_zoomToSelectionAction = addEntry(QKeySequence(Qt::SHIFT | Qt::Key_Home));
    connect(m_zoomToSelectionAction, &QAction::triggered, this, &MainWindow::zoomToSelection);
}

// Fills the menu anew from the stored list and looks up each file on disk. Missing files stay
// listed but disabled, and "remove missing" is enabled only if at least one was found. It runs
// when the menu is created and again each time it is about to open.
void MainWindow::rebuildRecentMenu()
{
    m_recentMenu->clear();
    const QStringList files = RecentFiles::files();
    bool anyMissing = false;
    for (int i = 0; i < files.size(); ++i) {
        const QString& file = files.at(i);
        const bool exists = QFileInfo::exists(file);
        anyMissing = anyMissing || !exists;
        // "&1 name" gives each entry its digit as the keyboard accelerator.
        QString shown = QDir::toNativeSeparators(file);
        // A single "&" in a file name would be taken as an accelerator mark, so it is doubled. The
        // second file, a&b.db3, ends up as "&2 a&&b.db3" and is shown as "2 a&b.db3".
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The number goes in first and the path last, so a "%1" or "%2" inside a file name is not
        // taken for a placeholder.
        QString label = QStringLiteral("&%1 %2").arg(i + 1).arg(shown);
        if (!exists)
            label = tr("%1 (нет файла)").arg(label);
        QAction* action = m_recentMenu->addAction(label);
        action->setData(file);
        action->setEnabled(exists);
        connect(action, &QAction::triggered, this, [this, file] { openRecentFile(file); });
    }
    if (files.isEmpty()) {
        QAction* none = m_recentMenu->addAction(tr("Нет недавних файлов"));
        none->setEnabled(false);
    }
    m_recentMenu->addSeparator();
    m_removeMissingAction->setEnabled(anyMissing);
    m_recentMenu->addAction(m_removeMissingAction);
    m_clearRecentAction->setEnabled(!files.isEmpty());
    m_recentMenu->addAction(m_clearRecentAction);
}

// The entry was enabled when the menu was built, but the file may have gone since, so its
// existence is tested once more. Here, as in openDatabase, the path is only announced; the title
// changes in showOpenDatabase.
void MainWindow::openRecentFile(const QString& path)
{
    // Opening a path that is gone would create an empty database there.
    if (!QFileInfo::exists(path)) {
        statusBar()->showMessage(tr("Файла больше нет: %1").arg(QDir::toNativeSeparators(path)),
                                 editFailureTimeoutMs);
        return;
    }
    emit databasePathSelected(path);
}

QAction* MainWindow::addDockSwitch(QDockWidget* dock)
{
    // The dock's own switch follows the dock however it is closed or shown,
    // its close button included.
    QAction* action = dock->toggleViewAction();
    m_viewMenu->addAction(action);
    return action;
}

// The position of each name in the list is the stored theme value, the same number themeStyleName
// and applyTheme take. Adding or moving an entry changes the meaning of saved settings unless
// those two are kept in step.
void MainWindow::createThemeMenu()
{
    m_themeMenu = m_viewMenu->addMenu(QString());
    m_themeGroup = new QActionGroup(this);
    m_themeGroup->setExclusive(true);
    const QStringList names = {QStringLiteral("fusion"), QStringLiteral("fusion dark"),
                               QStringLiteral("windows"), QStringLiteral("windows vista")};
    for (int theme = 0; theme < names.size(); ++theme) {
        QAction* action = m_themeMenu->addAction(names.at(theme));
        action->setCheckable(true);
        action->setData(theme);
        m_themeGroup->addAction(action);
    }
    connect(m_themeGroup, &QActionGroup::triggered, this,
            [this](QAction* action) { applyTheme(action->data().toInt()); });

    // Triggering the saved entry both checks it and applies the theme through the connection
    // above, which therefore has to be made first. The stored value is used as an index, so it
    // must lie between 0 and 3.
    m_themeGroup->actions().at(Settings::theme())->trigger();
}

// Sets style, palette and stored setting, in that order: the standard palette is taken from the
// style that is then current, so the style must change first. Theme 3 on a platform without
// "windowsvista" keeps the present style and takes that style's standard palette. The palette
// change reaches changeEvent, which recolours the bot server status.
void MainWindow::applyTheme(int theme)
{
    const QString styleName = themeStyleName(theme);
    // The factory only knows the styles of this platform; an unknown name
    // keeps the current style, while palette and setting still apply.
    if (QStyleFactory::keys().contains(styleName, Qt::CaseInsensitive))
        QApplication::setStyle(QStyleFactory::create(styleName));
    if (theme == 1)
        QApplication::setPalette(darkPalette());
    else
        QApplication::setPalette(QApplication::style()->standardPalette());

    Settings::setTheme(theme);
}

// Adds the settings entries. The three checkable ones keep their state in the action's check mark.
void MainWindow::createSettingsMenu()
{
    m_settingsMenu = menuBar()->addMenu(QString());
    m_mapsFolderAction = m_settingsMenu->addAction(QString());
    connect(m_mapsFolderAction, &QAction::triggered, this, &MainWindow::chooseMapsFolder);

    m_showNamesAction = m_settingsMenu->addAction(QString());
    m_showNamesAction->setShortcut(QKeySequence(QStringLiteral("CTRL+X")));
    m_showNamesAction->setShortcutVisibleInContextMenu(true);
    m_showNamesAction->setCheckable(true);
    m_showNamesAction->setChecked(true);
    connect(m_showNamesAction, &QAction::triggered, this, [this] {
        if (!m_worldWidget)
            return;
        // The map's own flag is flipped here, not copied from the check mark. Mark and flag stay
        // in step only if they start out alike, so the initial setChecked(true) has to match the
        // widget's default.
        m_worldWidget->setShowNames(!m_worldWidget->showNames());
        // The flag alone doesn't redraw the map; the new frame has to be asked for.
        m_worldWidget->requestFrame();
    });

    m_unloadTilesAction = m_settingsMenu->addAction(QString());
    m_unloadTilesAction->setCheckable(true);

    m_showTrailsAction = m_settingsMenu->addAction(QString());
    m_showTrailsAction->setCheckable(true);
    m_recordingAction = m_settingsMenu->addAction(QString());
    connect(m_recordingAction, &QAction::triggered, this, &MainWindow::editRecordingOptions);
}

// Nothing is stored when the dialog is cancelled. The options are saved before the signal goes
// out, so that a receiver reading the settings finds the new values.
void MainWindow::editRecordingOptions()
{
    RecordingDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.save();
    emit recordingOptionsChanged();
}

// Each entry carries its locale in its own connection and announces it through localeChanged. The
// language names are not passed to tr, so users can find their own language whatever the interface
// shows.
void MainWindow::createLanguageMenu()
{
    m_languageMenu = menuBar()->addMenu(QString());
    m_languageGroup = new QActionGroup(this);
    m_languageGroup->setExclusive(true);
    const auto addLanguage = [this](const QString& name, const QString& locale) {
        QAction* action = m_languageMenu->addAction(name);
        action->setCheckable(true);
        m_languageGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, locale] { emit localeChanged(locale); });
        return action;
    };
    QAction* russian = addLanguage(QStringLiteral("Русский"), QStringLiteral("ru_RU"));
    QAction* english = addLanguage(QStringLiteral("English"), QStringLiteral("en_EN"));
    // The entry of the language the interface started in.
    const bool startsInRussian =
        Translations::languageForSystemLocale(QLocale::system().name()) == QLatin1String("ru");
    (startsInRussian ? russian : english)->setChecked(true);
}

// The about and help boxes are created once and kept hidden. They are opened with show, so the
// window stays in use and no nested event loop runs. Their texts come from retranslate, which can
// thus change them even while they are open.
void MainWindow::createHelpMenu()
{
    m_helpMenu = menuBar()->addMenu(QString());
    m_aboutAction = m_helpMenu->addAction(QString());
    m_helpMenu->addSeparator();
    m_userGuideAction = m_helpMenu->addAction(QString());
    connect(m_userGuideAction, &QAction::triggered, this,
            [this] { openHelpLink(QStringLiteral("userGuide")); });
    m_botAuthorsAction = m_helpMenu->addAction(QString());
    connect(m_botAuthorsAction, &QAction::triggered, this,
            [this] { openHelpLink(QStringLiteral("botAuthors")); });
    m_helpMenu->addSeparator();
    m_helpAction = m_helpMenu->addAction(QString());
    m_helpAction->setShortcut(QKeySequence(tr("F1")));
    m_helpAction->setShortcutVisibleInContextMenu(true);

    const auto makeBox = [this](const QString& name) {
        auto* box = new QMessageBox(this);
        box->setObjectName(name);
        box->setIcon(QMessageBox::NoIcon);
        box->setStandardButtons(QMessageBox::Ok);
        box->setTextInteractionFlags(Qt::TextBrowserInteraction);
        return box;
    };
    m_aboutBox = makeBox(QStringLiteral("aboutBox"));
    m_helpBox = makeBox(QStringLiteral("helpBox"));
    connect(m_aboutAction, &QAction::triggered, m_aboutBox, &QMessageBox::show);
    connect(m_helpAction, &QAction::triggered, m_helpBox, &QMessageBox::show);
    // Closing the help box, by whichever button, leads on to the about box.
    connect(m_helpBox, &QMessageBox::finished, m_aboutBox, &QMessageBox::show);
}

// Looks up the key in the Links section and opens its target in the browser. A target with a
// scheme is opened as it is; one without is treated as the name of an installed page and searched
// for on disk. If there is no target or no such page, the about box is shown instead.
void MainWindow::openHelpLink(const QString& key)
{
    // The targets live in a resource so they can change without touching
    // code (see links.ini).
    const QSettings links(QStringLiteral(":/new/help/links.ini"), QSettings::IniFormat);
    const QString target = links.value(QStringLiteral("Links/") + key).toString();
    QUrl url(target);
    if (target.isEmpty()) {
        m_aboutBox->show();
        return;
    }
    if (url.isRelative()) {
        const QString dir = QCoreApplication::applicationDirPath();
        const QString file = url.path();
        QString page;
        // The installed layout is tried first, then the program's own folder. With the program in
        // /opt/app/bin and the target guide.html, that is /opt/app/share/doc/marlwick/guide.html,
        // then /opt/app/bin/guide.html. The first one that is a regular file wins.
        for (const QString& candidate :
             {QDir::cleanPath(dir + QStringLiteral("/../share/doc/marlwick/") + file),
              QDir::cleanPath(dir + QLatin1Char('/') + file)}) {
            if (QFileInfo(candidate).isFile()) {
                page = candidate;
                break;
            }
        }
        if (page.isEmpty()) {
            m_aboutBox->show();
            return;
        }
        // The fragment is set aside and put back afterwards, since fromLocalFile takes a plain
        // path and would treat a "#" as part of the file name. The link then still leads to its
        // section of the page.
        const QString fragment = url.fragment();
        url = QUrl::fromLocalFile(page);
        url.setFragment(fragment);
    }
    if (!QDesktopServices::openUrl(url)) {
        showWarning(
            tr("Не удалось запустить браузер, чтобы показать %1.\nОткройте эту страницу вручную.")
                .arg(url.toDisplayString()));
    }
}

// The folder of the open database, else the maps folder, else the home
// folder: where the user's route files most likely are.
QString MainWindow::databaseDialogFolder() const
{
    if (!m_openDatabasePath.isEmpty())
        return QFileInfo(m_openDatabasePath).absolutePath();
    if (m_worldMap && !m_worldMap->mapPath().isEmpty())
        return QDir::fromNativeSeparators(m_worldMap->mapPath());
    return QDir::homePath();
}

// The maps folder, else the open database's folder, else the home folder.
QString MainWindow::mapsDialogFolder() const
{
    // Tested here first so that the maps folder wins. In the fallback the same test fails again,
    // which leaves the database's folder or the home folder.
    if (m_worldMap && !m_worldMap->mapPath().isEmpty())
        return QDir::fromNativeSeparators(m_worldMap->mapPath());
    return databaseDialogFolder();
}

void MainWindow::openDatabase()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Открыть базу"), databaseDialogFolder(), tr("Файлы базы жпс (*.db3)"));
    // An empty path means the dialog was cancelled. It must not be passed on, because an empty
    // path in this signal stands for closing the database.
    if (path.isEmpty())
        return;
    // The title follows once the file is open (showOpenDatabase).
    emit databasePathSelected(path);
}

// Uses a dialog object instead of the ready-made getSaveFileName call, so that the default suffix
// and the text of the accept button can be set. Creating and opening both end in the same signal
// as openDatabase.
void MainWindow::createDatabase()
{
    // A name typed without a suffix gets ".db3", so the Open dialog's filter
    // shows the file later. An existing file is opened as it is, never
    // replaced, so there is nothing to confirm.
    QFileDialog dialog(this, tr("Создать или открыть базу"), databaseDialogFolder(),
                       tr("Файлы базы жпс (*.db3)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("db3"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setLabelText(QFileDialog::Accept, tr("Создать или открыть"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    qDebug() << path;
    emit databasePathSelected(path);
}

// Called with the path once a database is open, or with an empty one when none is. The path kept
// here feeds the window title and the starting folder of the file dialogs. Only a real path is
// added to the recent files and followed by the check for points in view.
void MainWindow::showOpenDatabase(const QString& path)
{
    m_openDatabasePath = path;
    applyWindowTitle();
    if (path.isEmpty())
        return;
    RecentFiles::remember(path);
    // Checked once whoever opened it has also placed the map (--mappos).
    QTimer::singleShot(0, this, &MainWindow::checkPointsInView);
}

void MainWindow::applyWindowTitle()
{
    setWindowTitle(m_openDatabasePath.isEmpty() ? QStringLiteral("Marlwick")
                                                : QDir::toNativeSeparators(m_openDatabasePath));
}

// The dialog returns forward slashes, while the path is announced with native separators.
// mapsDialogFolder turns it back when the folder is offered again.
void MainWindow::chooseMapsFolder()
{
    const QString path = QFileDialog::getExistingDirectory(
        this, tr("Папка с картами"), mapsDialogFolder(), QFileDialog::ShowDirsOnly);
    if (path.isEmpty())
        return;
    // Tile file names are built with the platform's separator.
    emit mapPathSelected(QDir::toNativeSeparators(path));
}

// Sets all texts in the current language and may be called any number of times. The zoom buttons
// and the menus are skipped until they exist. Tool tips come before retranslateAccessibility,
// which copies them into the accessible descriptions.
void MainWindow::retranslate()
{
    m_removePointsButton->setToolTip(tr("Удалить выбранные точки"));
    m_removeLinksButton->setToolTip(tr("Удалить все связи у выбранных точек"));
    m_linkAllButton->setToolTip(tr("Связать все выбранные точки"));
    m_addLinkButton->setToolTip(tr("Добавлять двухстороннюю связь (CTRL+1)"));
    m_addUnidirectionalLinkButton->setToolTip(tr("Добавлять одностороннюю связь (CTRL+2)"));
    m_removeLinkButton->setToolTip(tr("Удалять связь (CTRL+3)"));
    m_accountComboBox->setToolTip(tr("Аккаунт, за которым следить"));
    retranslateFollowButton();
    m_removeCharacterButton->setToolTip(tr("Убрать выбранного персонажа из списка"));
    m_recordButton->setToolTip(tr("Добавлять точку при перемещении выбранного перса"));
    m_addFromCharButton->setToolTip(tr("Добавить точку в координатах персонажа (CTRL+A)"));
    m_mapLevelComboBox->setToolTip(tr("Уровень карты (SCROLL)"));
    {
        // Refilled quietly with the same choice: a language change must not
        // switch the map's level.
        const int chosen = std::max(m_mapLevelComboBox->currentIndex(), 0);
        const QSignalBlocker quiet(m_mapLevelComboBox);
        m_mapLevelComboBox->clear();
        for (int level = 0; level <= 7; ++level)
            m_mapLevelComboBox->addItem(QString::number(level));
        m_mapLevelComboBox->setCurrentIndex(chosen);
    }

    m_copyCommaButton->setToolTip(
        tr("Копировать выделенную в таблице точку (координаты через запятую)"));
    m_copySpaceButton->setToolTip(
        tr("Копировать выделенную в таблице точку (координаты через пробел)"));

    if (m_zoomInButton) {
        m_zoomOutButton->setToolTip(tr("Отдалить"));
        m_zoomInButton->setToolTip(tr("Приблизить"));
    }
    retranslateAccessibility();
    retranslateBotServerStatus();

    // No file menu means createMenus hasn't run, so none of the actions, menus and boxes below
    // exist yet.
    if (!m_fileMenu)
        return;
    m_fileMenu->setTitle(tr("Файл"));
    m_editMenu->setTitle(tr("Правка"));
    updateUndoActions();
    m_historyAction->setText(tr("История правок"));
    m_historyDock->setWindowTitle(tr("История правок"));
    m_historyDock->setAccessibleName(tr("История правок"));
    m_historyView->setAccessibleName(tr("Список шагов правки"));
    m_historyView->setEmptyLabel(tr("<открытие базы>"));
    m_settingsMenu->setTitle(tr("Настройки"));
    m_viewMenu->setTitle(tr("Вид"));
    m_themeMenu->setTitle(tr("Тема"));
    m_openAction->setText(tr("Открыть бд"));
    m_createAction->setText(tr("Создать бд"));
    m_closeAction->setText(tr("Закрыть бд"));
    m_recentMenu->setTitle(tr("Недавние файлы"));
    m_removeMissingAction->setText(tr("Убрать отсутствующие файлы"));
    m_clearRecentAction->setText(tr("Очистить список"));
    m_findAction->setText(tr("Найти точку…"));
    m_goToAction->setText(tr("Перейти к координатам…"));
    m_fitAllAction->setText(tr("Показать все точки"));
    m_zoomToSelectionAction->setText(tr("Приблизить к выделенным"));

    m_exitAction->setText(tr("Выход"));
    m_mapsFolderAction->setText(tr("Задать папку с картами"));
    m_showNamesAction->setText(tr("Отображать названия"));
    m_pointsTableAction->setText(tr("Таблица выделенных точек"));
    m_linksTableAction->setText(tr("Таблица выделенных связей"));
    // This entry comes from addRouteChecksDock, which may be called after the menus were first
    // given their texts.
    if (m_routeChecksAction)
        m_routeChecksAction->setText(tr("Проверки маршрутов"));
    m_pathAction->setText(tr("Путь"));
    m_pathFromCharacterAction->setText(tr("Путь от персонажа"));
    m_pathFromHereAction->setText(tr("Путь отсюда"));
    m_pathToHereAction->setText(tr("Путь сюда"));
    m_aboutBox->setInformativeText(
        tr("<h3>Marlwick %1</h3>"
           "<p>Редактор gps баз (графов маршрутов) для скриптов бота Zelvar: точки и связи "
           "поверх карты мира, слежение за персонажем и запись его пути.</p>"
           "<p><b>Связь с автором.</b> Вопросы, ошибки и предложения оставляйте в трекере "
           "задач проекта; документация к программе устанавливается вместе с ней "
           "(share/doc/marlwick).</p>"
           "<p><b>Поблагодарить автора</b> можно, сообщив о найденной ошибке, предложив "
           "улучшение или перевод, или рассказав о программе тем, кому она пригодится.</p>")
            .arg(QStringLiteral(MARLWICK_VERSION)));
    m_languageMenu->setTitle(tr("Язык"));
    m_helpMenu->setTitle(tr("Помощь"));
    m_aboutAction->setText(tr("О программе"));
    m_userGuideAction->setText(tr("Руководство пользователя"));
    m_botAuthorsAction->setText(tr("Для авторов скриптов бота"));
    m_helpBox->setInformativeText(
        tr("Правая кнопка + перемещение: перемещение карты (с Ctrl втрое быстрее)\n"
           "Колесо мыши или кнопки + и − на карте: масштаб относительно курсора\n"
           "Левая кнопка на точке: выделить только её; с Ctrl при отпускании: добавить её к "
           "выделению или убрать из него\n"
           "Левая кнопка на точке + перемещение: перемещение точки\n"
           "Левая кнопка на пустом месте + перемещение: выделение точек рамкой\n"
           "Двойной щелчок на пустом месте: новая точка (в режиме связи связанная с "
           "выделенными точками)\n"
           "Shift + щелчок по точке (без режима связи): добавить или убрать двухстороннюю "
           "связь с выделенными точками\n"
           "Del (карта в фокусе): удалить выделенные точки и их связи\n"
           "Esc (карта в фокусе): снять выделение\n"
           "Ctrl+1, Ctrl+2, Ctrl+3: режимы двухсторонней связи, односторонней связи и "
           "удаления связи; щелчок по точке в режиме меняет её связи с выделенными точками, "
           "повторное нажатие выключает режим\n"
           "Ctrl+A: точка в координатах выбранного персонажа\n"
           "Ctrl+X: показать или скрыть названия точек\n"
           "Ctrl+F: найти точку по имени, номеру или координатам; Ctrl+G: перейти к координатам\n"
           "Home: показать все точки; Shift+Home: приблизить к выделенным\n"
           "Ctrl+P: путь от первой выделенной точки ко второй; правая кнопка на точке: путь "
           "отсюда или сюда; Esc на карте убирает путь\n"
           "F8: проверки маршрутов\n"
           "Изменения сохраняются в базу сразу.\n"
           "\n"
           "Навигация по таблицам центрирует карту на выбранной в таблице точке.\n"
           "В таблице точек можно менять координаты и имя.\n"
           "\n"
           "Скрипт запускайте на персонаже, уже вошедшем в игру: после этого он появится в "
           "списке аккаунтов на панели, и за ним можно следить или записывать его путь.\n"
           "\n"
           "Параметры командной строки:\n"
           "  --winpos 0,0,1000,1000: расположение и размеры окна при запуске\n"
           "  --dbpath \"routes/city.db3\": сразу открыть (или создать) указанную базу\n"
           "  --mappos 40000,40000: центрировать карту на заданной точке\n"
           "  --maplevel 1: переключиться на уровень карты\n"
           "  --port 6661: порт сервера для скриптов бота (0: выбирает система)\n"
           "  --listen 0.0.0.0: адрес сервера для скриптов бота (по умолчанию только "
           "127.0.0.1 и ::1)\n"
           "  --help, --version: список параметров и версия программы\n"
           "  marlwick routes.db3: сразу открыть указанную базу, как --dbpath\n"));
    m_unloadTilesAction->setText(tr("Выгружать лишние тайлы"));
    m_showTrailsAction->setText(tr("Показывать следы персонажей"));
    m_recordingAction->setText(tr("Запись пути..."));
    m_helpAction->setText(tr("Справка"));
}

// Run this after the tool tips are set: an empty description is replaced by the widget's present
// tool tip, so an older one would leave the description in the former language.
void MainWindow::retranslateAccessibility()
{
    // Icon-only buttons, lists and the map have no visible text of their own:
    // assistive technology reads these names and descriptions instead. The
    // descriptions repeat the tool tips where there are any.
    const auto describe = [](QWidget* widget, const QString& name, const QString& description) {
        widget->setAccessibleName(name);
        widget->setAccessibleDescription(description.isEmpty() ? widget->toolTip() : description);
    };
    // The second argument tells this name apart from the tool tip with the same source text, so
    // the two can be translated differently.
    describe(m_removePointsButton, tr("Удалить выбранные точки", "accessible name"), QString());
    describe(m_removeLinksButton, tr("Удалить связи выбранных точек"), QString());
    describe(m_linkAllButton, tr("Связать выбранные точки"), QString());
    describe(m_addLinkButton, tr("Режим двухсторонней связи"), QString());
    describe(m_addUnidirectionalLinkButton, tr("Режим односторонней связи"), QString());
    describe(m_removeLinkButton, tr("Режим удаления связи"), QString());
    describe(m_accountComboBox, tr("Аккаунт"), QString());
    describe(m_followButton, tr("Следить за персонажем"), QString());
    describe(m_removeCharacterButton, tr("Убрать персонажа"), QString());
    describe(m_recordButton, tr("Записывать путь персонажа"), QString());
    describe(m_addFromCharButton, tr("Точка в координатах персонажа"), QString());
    describe(m_mapLevelComboBox, tr("Уровень карты"), QString());
    describe(m_copyCommaButton, tr("Копировать координаты через запятую"), QString());
    describe(m_copySpaceButton, tr("Копировать координаты через пробел"), QString());
    describe(m_pointsTableView, tr("Выделенные точки"),
             tr("Выделенные точки: номер, координаты и имя; координаты и имя можно менять"));
    describe(m_linksTableView, tr("Связи выделенной точки"),
             tr("Связи выделенных точек: номер, начальная и конечная точки, односторонняя ли связь "
                "и её длина"));
    if (m_worldWidget) {
        describe(m_worldWidget, tr("Карта"),
                 tr("Карта мира с точками и связями базы: правая кнопка двигает карту, колесо "
                    "меняет масштаб, левая кнопка выделяет и двигает точки, двойной щелчок "
                    "добавляет точку"));
        describe(m_zoomInButton, tr("Приблизить"), QString());
        describe(m_zoomOutButton, tr("Отдалить"), QString());
    }
}

// Keeps texts and colours current when the language or the palette changes. The palette set on the
// status label is the label's own and doesn't come back here as a change of the window's palette.
void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        retranslateBotServerStatus();
    if (event->type() == QEvent::LanguageChange) {
        // Has to run before applyWindowTitle and retranslate, because it puts the form's own texts
        // back, and they replace these with the ones in use.
        m_ui->retranslateUi(this);
        // The form's texts include the window title; an open database stays
        // named there.
        applyWindowTitle();
        retranslate();
        return;
    }
    QMainWindow::changeEvent(event);
}

// Runs after Qt has updated the check marks. Clicking A notes A; clicking A again switches it off
// and forgets it, so a third click starts anew. Clicking A and then B only notes B, as the group
// has already moved the mark.
void MainWindow::linkModeButtonClicked(QAbstractButton* button)
{
    // An exclusive group never lets its checked button be unchecked by a
    // click; a second click on the same button switches every mode off.
    if (button != m_lastClickedLinkButton) {
        m_lastClickedLinkButton = button;
        return;
    }
    // The group has to stop being exclusive for a moment, or it would refuse to leave all its
    // buttons unchecked. Unchecking emits toggled, which is how the end of the mode is announced.
    m_linkModeGroup->setExclusive(false);
    button->setChecked(false);
    m_linkModeGroup->setExclusive(true);
    m_lastClickedLinkButton = nullptr;
}

void MainWindow::followButtonClicked(bool checked)
{
    // A click on the paused follow button resumes instead of stopping.
    if (m_followPaused) {
        // The click has already flipped the checkable button to off, so its mark is put back.
        // setChecked doesn't emit clicked, so this handler isn't entered again.
        m_followButton->setChecked(true);
        emit followResumed();
        return;
    }
    emit followOptionEdited(checked);
}

// With following already on and not paused, the key does nothing; it never stops following. In the
// paused case only the wish to resume is announced, and the pause itself ends through
// showFollowPaused(false).
void MainWindow::resumeOrStartFollowing()
{
    if (m_followPaused) {
        emit followResumed();
    } else if (!m_followButton->isChecked()) {
        m_followButton->setChecked(true);
        emit followOptionEdited(true);
    }
}

// Repeated calls with the same state return early. Otherwise each call with false would clear the
// status bar, wiping out messages that have nothing to do with following.
void MainWindow::showFollowPaused(bool paused)
{
    if (paused == m_followPaused)
        return;
    m_followPaused = paused;
    retranslateFollowButton();
    if (!paused)
        statusBar()->clearMessage();
}

// Sets the button's text, tool tip and description from m_followPaused. It is also called by
// retranslate, so a language change during a pause renews the status bar message as well. That
// message has no timeout and stays until showFollowPaused clears it or another message takes its
// place.
void MainWindow::retranslateFollowButton()
{
    // The button shows the pause in its text; its accessible description
    // follows its tool tip.
    m_followButton->setText(m_followPaused ? tr("Пауза") : QString());
    m_followButton->setToolTip(
        m_followPaused ? tr("Слежение приостановлено: нажмите F или эту кнопку, чтобы продолжить")
                       : tr("Следить за выбранным персом"));
    m_followButton->setAccessibleDescription(m_followButton->toolTip());
    if (m_followPaused)
        statusBar()->showMessage(m_followButton->toolTip());
}

// Only watches: the event is passed on, so the map still handles the wheel itself. Wheel events
// made by sendZoomStep are seen here as well.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_worldWidget && event->type() == QEvent::Wheel)
        emit mapZoomedByUser();
    return QMainWindow::eventFilter(watched, event);
}

// Ends recording from code. setChecked doesn't emit clicked, so the handler is called directly to
// reset the colour and announce the change. When recording is already off nothing is emitted.
void MainWindow::stopRecording()
{
    if (!m_recordButton->isChecked())
        return;
    m_recordButton->setChecked(false);
    recordButtonClicked(false);
}

void MainWindow::recordButtonClicked(bool checked)
{
    if (checked) {
        QPalette palette = m_recordButton->palette();
        palette.setColor(QPalette::Button, Qt::red);
        // Some styles don't paint a button from its palette colour, so the widget's background is
        // filled too to make the red show.
        m_recordButton->setAutoFillBackground(true);
        m_recordButton->setPalette(palette);
    } else {
        // A default palette removes the button's own colours, so it follows the application's
        // theme again.
        m_recordButton->setPalette(QPalette());
    }
    m_recordButton->update();
    emit addPointOnFollowEdited(checked);
}

// Tells whether a cell of either table is being edited, judged by any visible widget inside the
// table's viewport, at any depth. Hidden widgets don't count.
bool MainWindow::isEditingCell() const
{
    // A table's cell editor is a widget on its viewport while it is open.
    for (const QTableView* table : {m_pointsTableView, m_linksTableView}) {
        if (!table)
            continue;
        for (const QWidget* child : table->viewport()->findChildren<QWidget*>()) {
            if (child->isVisible())
                return true;
        }
    }
    return false;
}

void MainWindow::showDatabaseWarning(const QString& message)
{
    showWarning(message);
}

// Shows the warning without waiting for an answer: show returns at once, so callers go on running
// while the box is open. The box is created on the heap and deletes itself when closed. It blocks
// only this window, not the application's other windows.
void MainWindow::showWarning(const QString& message)
{
    auto* box =
        new QMessageBox(QMessageBox::Warning, tr("Marlwick"), message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

// Remembers what it was told, so that retranslateBotServerStatus can build the text again after a
// change of language or palette without asking the server. The label is created on the first call;
// until then that method does nothing.
void MainWindow::showBotServerStatus(const QStringList& endpoints, const QStringList& failures,
                                     bool reachableLocally)
{
    m_botServerEndpoints = endpoints;
    m_botServerFailures = failures;
    m_botServerReachable = reachableLocally;
    if (!m_botServerStatus) {
        // A permanent widget: passing messages (failed edits) do not hide it.
        m_botServerStatus = new QLabel(this);
        m_botServerStatus->setObjectName(QStringLiteral("botServerStatus"));
        statusBar()->addPermanentWidget(m_botServerStatus);
    }
    retranslateBotServerStatus();
}

// Builds text, colours and accessible texts from the stored state. With endpoints A and B and a
// failure C, the text names the server with "A, B", then a semicolon and that C could not be
// listened on. If the server can't be reached locally, a warning sign and the word for attention
// go in front, and a tool tip explains the effect.
void MainWindow::retranslateBotServerStatus()
{
    if (!m_botServerStatus)
        return;
    QStringList parts;
    if (m_botServerEndpoints.isEmpty())
        parts << tr("Сервер ботов не работает");
    else
        parts << tr("Сервер ботов: %1").arg(m_botServerEndpoints.join(QStringLiteral(", ")));
    if (!m_botServerFailures.isEmpty())
        parts << tr("не удалось слушать %1").arg(m_botServerFailures.join(QStringLiteral("; ")));
    QString text = parts.join(QStringLiteral("; "));
    QString toolTip;
    if (!m_botServerReachable) {
        text = QStringLiteral("\u26a0 ") + tr("Внимание: %1").arg(text);
        toolTip = tr("Скрипты бота на этом компьютере подключаются к 127.0.0.1; пока сервер не "
                     "слушает этот адрес, их отчёты не приходят.");
    }
    m_botServerStatus->setText(text);
    m_botServerStatus->setToolTip(toolTip);
    // The warning in bold red, dark on light themes and light on dark ones.
    QFont font = m_botServerStatus->font();
    // Set in both directions, since the font is the label's own and would otherwise stay bold once
    // the server is reachable again.
    font.setBold(!m_botServerReachable);
    m_botServerStatus->setFont(font);
    // Starts from the application's palette, not the label's, so a red left by an earlier call is
    // gone and a new theme is picked up.
    QPalette palette = QApplication::palette();
    if (!m_botServerReachable) {
        // The dark theme's window colour (53, 53, 53) has a lightness of 53, which is not above
        // 128, so the light red is chosen. On a light grey window the dark red is used.
        const bool light = palette.color(QPalette::Window).lightness() > 128;
        palette.setColor(QPalette::WindowText, light ? QColor(176, 0, 0) : QColor(255, 128, 128));
    }
    m_botServerStatus->setPalette(palette);
    m_botServerStatus->setAccessibleName(tr("Состояние сервера ботов"));
    m_botServerStatus->setAccessibleDescription(toolTip.isEmpty() ? text : toolTip);
}

// Puts the message in the status bar for a limited time, so a failed edit doesn't interrupt the
// work on the map.
void MainWindow::showEditFailure(const QString& message)
{
    statusBar()->showMessage(message, editFailureTimeoutMs);
}

// Override cursors are kept on a stack, so every set needs exactly one restore. The early return
// ensures this: two calls with true push one cursor, and the next call with false removes it. The
// message has no timeout, as the length of the wait isn't known.
void MainWindow::showFileLocked(bool locked)
{
    if (locked == m_fileLockedShown)
        return;
    m_fileLockedShown = locked;
    if (locked) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        statusBar()->showMessage(tr("Файл маршрутов заблокирован другой программой, ожидание…"));
    } else {
        QApplication::restoreOverrideCursor();
        statusBar()->clearMessage();
    }
}

// Asks before adding the given number of links and waits for the answer; anything but Yes counts
// as a refusal. tr takes an int to choose the plural form, so pluralCount supplies one, while the
// number shown is the full 64-bit count put in by arg.
bool MainWindow::confirmLinkAll(qint64 links)
{
    const auto answer = QMessageBox::question(
        this, tr("Связать все выделенные точки"),
        tr("Будет добавлено связей: %1. Продолжить?", nullptr, pluralCount(links)).arg(links),
        QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes;
}

// Here the count is an int already, so tr both chooses the plural form and puts the number in for
// %n.
bool MainWindow::confirmDeletePoints(int points)
{
    const auto answer = QMessageBox::question(
        this, tr("Удаление точек"),
        tr("Будет удалено точек: %n (вместе с их связями). Продолжить?", nullptr, points),
        QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes;
}

// Like the two methods below, this changes nothing itself: it passes the button's click on as a
// signal, and whoever is connected to it does the work on the selection.
void MainWindow::removeSelectedObjects()
{
    emit selectedObjectsRemoved();
}

void MainWindow::removeSelectedObjectsLink()
{
    emit selectedObjectsLinkRemoved();
}

void MainWindow::linkAllSelectedPoints()
{
    emit selectedObjectsLinked();
}

#include "moc_mainwindow.cpp"
