#pragma once

#include <QMainWindow>
#include <memory>

class FindDock;
class MapNavigator;
class MapStatus;
class QAbstractButton;
class QAction;
class QActionGroup;
class QButtonGroup;
class QComboBox;
class QDockWidget;
class QEvent;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QTableView;
class RouteChecksDock;
class ScaleBar;
class QUndoStack;
class QUndoView;
class WorldMap;
class WorldWidget;

namespace Ui {
class MainWindow;
}

// The program's only top-level window: the map view in the centre, the
// editing/following toolbar, the two dock tables and the menus. It owns no
// data; every user action leaves it as one of its signals.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Creates the map view with its zoom buttons and places it in the
    // central area. The caller owns the returned view.
    WorldWidget* createWorldWidget(WorldMap* map);

    // Builds the menu bar, its dialogs and message boxes and applies the
    // stored theme. Call once, after createWorldWidget.
    void createMenus();

    // Re-applies every translatable text that the form does not carry.
    void retranslate();

    // The search and the moves behind Find, Go to, Fit all and Zoom to
    // selection; until it is given those entries do nothing.
    void setNavigator(MapNavigator* navigator);

    // The frame and the toolbar and dock layout, kept in the settings
    // between runs.
    void saveWindowLayout();
    void restoreWindowLayout();

    QComboBox* accountComboBox() const { return m_accountComboBox; }
    QComboBox* mapLevelComboBox() const { return m_mapLevelComboBox; }
    QTableView* pointsTableView() const { return m_pointsTableView; }
    QTableView* linksTableView() const { return m_linksTableView; }
    QPushButton* copyCommaButton() const { return m_copyCommaButton; }
    QPushButton* copySpaceButton() const { return m_copySpaceButton; }
    QAction* unloadTilesAction() const { return m_unloadTilesAction; }
    QAction* showTrailsAction() const { return m_showTrailsAction; }
    QPushButton* followButton() const { return m_followButton; }
    FindDock* findDock() const { return m_findDock; }
    MapStatus* mapStatus() const { return m_mapStatus; }
    ScaleBar* scaleBar() const { return m_scaleBar; }
    QMenu* recentFilesMenu() const { return m_recentMenu; }

    // Whether a cell of one of the dock tables is being edited.
    bool isEditingCell() const;

    // Asks whether to add that many links by linking all selected points.
    bool confirmLinkAll(qint64 links);
    // Asks whether to delete that many selected points at once.
    bool confirmDeletePoints(int points);

    // The undo history the Edit menu and the history dock show; the menu's
    // entries ask for undo and redo through undoRequested/redoRequested.
    // Setting it again shows its steps' names afresh.
    void setUndoStack(QUndoStack* stack);
    QAction* undoAction() const { return m_undoAction; }
    QAction* redoAction() const { return m_redoAction; }
    QDockWidget* historyDock() const { return m_historyDock; }

    // Places the route checks dock on the right, closed, with its switch
    // (F8) in the View menu. Call once, after createMenus.
    void addRouteChecksDock(RouteChecksDock* dock);
    QAction* routeChecksAction() const { return m_routeChecksAction; }
    QAction* pathAction() const { return m_pathAction; }
    QAction* pathFromCharacterAction() const { return m_pathFromCharacterAction; }
    // The menu of a point on the map at the global position: "Path from
    // here", "Path to here".
    void showPointMenu(const QPoint& globalPosition, qint64 pointId);
    // The path probe's result in the status bar, as long as it is shown;
    // empty text hides it.
    void showPathStatus(const QString& text);

signals:
    void databasePathSelected(QString path);
    void mapPathSelected(QString path);
    void selectedObjectsRemoved();
    void selectedObjectsLinkRemoved();
    void selectedObjectsLinked();
    void addLinkOptionsEdited(bool value);
    void addUnidirectionalLinkOptionsEdited(bool value);
    void removeLinkOptionEdited(bool value);
    void followOptionEdited(bool value);
    void addPointOnFollowEdited(bool value);
    void localeChanged(QString locale);
    void addPointFromSelectedChar();
    // The path probe: between the two selected points, from the chosen
    // character, from or to a point.
    void pathRequested();
    void pathFromCharacterRequested();
    void pathFromPointRequested(qint64 pointId);
    void pathToPointRequested(qint64 pointId);
    // Following paused by a pan or zoom is to go on (F or the follow button).
    void followResumed();
    // The character chosen in the account list is to be taken off it.
    void characterRemovalRequested();
    // The recording options were stored anew.
    void recordingOptionsChanged();
    // A wheel step or zoom button over the map, by the user.
    void mapZoomedByUser();
    void undoRequested();
    void redoRequested();

public slots:
    // A database problem the user should know about; shown without
    // blocking the event loop.
    void showDatabaseWarning(const QString& message);
    // An edit that could not be written; shown for a while in the status bar.
    void showEditFailure(const QString& message);
    // While locked, the cursor and the status bar say that another program
    // holds the route file.
    void showFileLocked(bool locked);
    // The database that is open (empty: none): shown as the window title and
    // the folder the file dialogs start in.
    void showOpenDatabase(const QString& path);
    // Where the bot server listens ("127.0.0.1:6661"), the addresses that
    // failed with their reasons, and whether bots on this machine reach it
    // at 127.0.0.1; shown in the status bar for as long as the window lives,
    // as a warning when they do not.
    void showBotServerStatus(const QStringList& endpoints, const QStringList& failures,
                             bool reachableLocally);

    // While paused, the follow button and the status bar say so and how
    // to go on.
    void showFollowPaused(bool paused);
    // Switches recording off, as its button would.
    void stopRecording();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void removeSelectedObjects();
    void removeSelectedObjectsLink();
    void linkAllSelectedPoints();

private:
    void createToolBar();
    void createDocks();
    void createFileMenu();
    void createEditMenu();
    void updateUndoActions();
    void createViewMenu();
    void createThemeMenu();
    // The route checks switch goes in front of these, in the View menu.
    void createPathEntries();
    void createSettingsMenu();
    void createLanguageMenu();
    void createHelpMenu();
    QAction* addDockSwitch(QDockWidget* dock);
    void applyWindowTitle();
    void showWarning(const QString& message);
    void retranslateAccessibility();
    void retranslateBotServerStatus();
    QString databaseDialogFolder() const;
    QString mapsDialogFolder() const;
    void applyTheme(int theme);
    void linkModeButtonClicked(QAbstractButton* button);
    void recordButtonClicked(bool checked);
    void followButtonClicked(bool checked);
    void resumeOrStartFollowing();
    void retranslateFollowButton();
    void editRecordingOptions();
    void openDatabase();
    void createDatabase();
    void chooseMapsFolder();
    void openHelpLink(const QString& key);
    void createNavigationActions();
    void rebuildRecentMenu();
    void openRecentFile(const QString& path);
    void fitAll();
    void zoomToSelection();
    void goToCoordinates();
    void checkPointsInView();
    void sendZoomStep(int delta);

    // Whether showFileLocked has put the wait cursor on the override stack.
    bool m_fileLockedShown = false;
    QComboBox* m_accountComboBox = nullptr;
    QComboBox* m_mapLevelComboBox = nullptr;
    std::unique_ptr<Ui::MainWindow> m_ui;
    WorldWidget* m_worldWidget = nullptr;
    WorldMap* m_worldMap = nullptr;
    QString m_openDatabasePath;
    QTableView* m_pointsTableView = nullptr;
    QTableView* m_linksTableView = nullptr;
    QAbstractButton* m_lastClickedLinkButton = nullptr;
    QButtonGroup* m_linkModeGroup = nullptr;

    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_historyAction = nullptr;
    QDockWidget* m_historyDock = nullptr;
    QUndoView* m_historyView = nullptr;
    QUndoStack* m_undoStack = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_themeMenu = nullptr;
    QMenu* m_settingsMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_createAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_exitAction = nullptr;
    QAction* m_pointsTableAction = nullptr;
    QAction* m_linksTableAction = nullptr;
    QAction* m_mapsFolderAction = nullptr;
    QAction* m_showNamesAction = nullptr;
    QAction* m_unloadTilesAction = nullptr;
    QAction* m_showTrailsAction = nullptr;
    QAction* m_recordingAction = nullptr;
    QAction* m_followKeyAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_userGuideAction = nullptr;
    QAction* m_botAuthorsAction = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_routeChecksAction = nullptr;
    QAction* m_pathAction = nullptr;
    QAction* m_pathFromCharacterAction = nullptr;
    QAction* m_pathFromHereAction = nullptr;
    QAction* m_pathToHereAction = nullptr;
    QMenu* m_pointMenu = nullptr;
    qint64 m_menuPointId = 0;
    QLabel* m_pathStatus = nullptr;
    QActionGroup* m_themeGroup = nullptr;
    QActionGroup* m_languageGroup = nullptr;
    QMessageBox* m_aboutBox = nullptr;
    QMessageBox* m_helpBox = nullptr;
    QMenu* m_recentMenu = nullptr;
    QAction* m_removeMissingAction = nullptr;
    QAction* m_clearRecentAction = nullptr;
    QAction* m_findAction = nullptr;
    QAction* m_goToAction = nullptr;
    QAction* m_fitAllAction = nullptr;
    QAction* m_zoomToSelectionAction = nullptr;

    MapNavigator* m_navigator = nullptr;
    FindDock* m_findDock = nullptr;
    MapStatus* m_mapStatus = nullptr;
    ScaleBar* m_scaleBar = nullptr;

    QPushButton* m_removePointsButton = nullptr;
    QPushButton* m_removeLinksButton = nullptr;
    QPushButton* m_linkAllButton = nullptr;
    QPushButton* m_addLinkButton = nullptr;
    QPushButton* m_addUnidirectionalLinkButton = nullptr;
    QPushButton* m_removeLinkButton = nullptr;
    QPushButton* m_followButton = nullptr;
    QPushButton* m_recordButton = nullptr;
    QPushButton* m_addFromCharButton = nullptr;
    QPushButton* m_removeCharacterButton = nullptr;
    bool m_followPaused = false;
    QPushButton* m_zoomInButton = nullptr;
    QPushButton* m_zoomOutButton = nullptr;
    QPushButton* m_copyCommaButton = nullptr;
    QPushButton* m_copySpaceButton = nullptr;

    QLabel* m_botServerStatus = nullptr;
    QStringList m_botServerEndpoints;
    QStringList m_botServerFailures;
    bool m_botServerReachable = true;
};
