#include "app/core.h"

#include "app/cmdparser.h"
#include "app/settings.h"
#include "botlink/playersmodel.h"
#include "botlink/zelvarsocketserver.h"
#include "database/customgameobject.h"
#include "database/gpsdatabase.h"
#include "database/gpslink.h"
#include "database/gpspoint.h"
#include "database/graphchange.h"
#include "database/routefixes.h"
#include "models/routeanalyzer.h"
#include "models/routechecksmodel.h"
#include "models/selectedgpspointsmodel.h"
#include "models/selectedpointlinksmodel.h"
#include "navigation/mapnavigator.h"
#include "ui/filelostprompt.h"
#include "ui/mainwindow.h"
#include "ui/routechecksdock.h"
#include "view/mousestatemachine.h"
#include "view/onewayarrowlayer.h"
#include "view/pathprobelayer.h"
#include "view/routecheckslayer.h"
#include "view/worldwidget.h"
#include "world/routehistory.h"
#include "world/viewport.h"
#include "world/worldmap.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace {

constexpr int BotRefusalTimeoutMs = 15000;
constexpr int ProbeMessageTimeoutMs = 15000;
// How far the right button may move between press and release for a click
// that opens a point's menu, and how near the point must be, in view pixels.
constexpr int MenuClickSlack = 3;
constexpr double MenuPickRadius = 8.0;

// Rows measured for the columns' widths: those in view and the nearest
// others up to this many. The toolkit's default, a thousand, made each
// rebuild of a table with a large selection measure some 11,000 cells
// (about 160 ms).
constexpr int TableWidthRows = 100;

void resizeColumnsToContents(QTableView* view)
{
    view->horizontalHeader()->setResizeContentsPrecision(TableWidthRows);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

// Sets model on view and schedules the selection models it replaces for
// deletion: QAbstractItemView makes a new one per model and never frees the
// old one, and each header makes one of its own that it then swaps for the
// view's and keeps as a child. Thousands of rebuilds must not pile them up.
void replaceModel(QTableView* view, QAbstractItemModel* model)
{
    QItemSelectionModel* oldSelection = view->selectionModel();
    view->setModel(model);
    if (oldSelection)
        oldSelection->deleteLater();
    for (QHeaderView* header : {view->horizontalHeader(), view->verticalHeader()}) {
        const auto leftovers =
            header->findChildren<QItemSelectionModel*>(QString(), Qt::FindDirectChildrenOnly);
        for (QItemSelectionModel* selection : leftovers) {
            if (selection != header->selectionModel())
                selection->deleteLater();
        }
    }
}

// Adds the point's links in the point's own order.
void appendLinks(QVector<GpsLink*>* links, const GpsPoint& point)
{
    for (GpsLink* link : point.linkList())
        links->append(link);
}

} // namespace

Core::Core(std::shared_ptr<CmdParser> parser, QObject* parent)
    : QObject(parent)
{
    // 1. The main window with its form, toolbar and dock tables.
    m_mainWindow = new MainWindow();
    // 2. The world map.
    m_worldMap = new WorldMap();
    // 3. The bot server; it does not listen yet.
    m_socketServer = new ZelvarSocketServer();
    if (const int maxBots = Settings::maxBotConnections())
        m_socketServer->setMaxConnections(maxBots);
    // 4. The interaction state machine over the world map.
    m_mouseStateMachine = new MouseStateMachine(m_worldMap);
    // 5. The map view, placed in the main window.
    m_worldWidget = m_mainWindow->createWorldWidget(m_worldMap);
    // The point search and the moves of Find, Go to and Fit all.
    m_navigator = new MapNavigator(m_worldMap, this);
    m_mainWindow->setNavigator(m_navigator);
    // 6. Menus and every text; the route checks dock and the path probe.
    m_mainWindow->createMenus();
    m_mainWindow->retranslate();
    m_analyzer = new RouteAnalyzer(this);
    m_analyzer->setOptions(Settings::routeCheckOptions());
    m_checksModel = new RouteChecksModel(m_analyzer, this);
    m_checksDock = new RouteChecksDock(m_checksModel, m_mainWindow);
    m_mainWindow->addRouteChecksDock(m_checksDock);
    // The map's overlays: one-way arrowheads, the findings, the path.
    auto oneWayArrows = std::make_unique<OneWayArrowLayer>(m_worldMap);
    OneWayArrowLayer* arrows = oneWayArrows.get();
    connect(m_worldMap, &WorldMap::graphChanged, m_worldWidget,
            [arrows](const GraphChange& change) { arrows->applyGraphChange(change); });
    m_worldWidget->addOverlay(std::move(oneWayArrows));
    m_worldWidget->addOverlay(std::make_unique<RouteChecksLayer>(m_analyzer));
    auto pathLayer = std::make_unique<PathProbeLayer>(m_analyzer);
    PathProbeLayer* pathBand = pathLayer.get();
    connect(m_analyzer, &RouteAnalyzer::probeChanged, m_worldWidget, [this, pathBand] {
        pathBand->invalidate();
        m_worldWidget->requestFrame();
    });
    m_worldWidget->addOverlay(std::move(pathLayer));

    // 7. Window geometry from --winpos; without it, the frame and the dock
    // layout the window had when it was last closed.
    if (const auto geometry = parser->windowGeometry()) {
        m_mainWindow->move(geometry->topLeft());
        m_mainWindow->resize(geometry->size());
    } else if (!parser->isSet(parser->winposOption)) {
        m_mainWindow->restoreWindowLayout();
    }

    // 8 and 9. Connections 1 to 27, with the account list's model given
    // before connection 24.
    makeConnections();
    makeRouteConnections();

    // 10. Start listening for bots, and say where: on standard output for
    // scripts and the user who started the editor by hand (the port chosen
    // for --port 0 included), and in the status bar.
    m_socketServer->startListening(parser->port(), parser->listenAddress());
    reportBotServer();

    // 11. Connections 28 and 29.
    // 28: the tables follow the database's own notifications, so no edit
    // has to remember to refresh them.
    // A change that touches no row shown leaves them, and a cell editor in
    // them, as they are.
    connect(
        m_worldMap, &WorldMap::graphChanged, m_worldMap,
        [this](const GraphChange& change) {
            if (changeReachesTables(change))
                rebuildTables();
        },
        Qt::DirectConnection);
    connect(
        m_worldMap, &WorldMap::selectionChanged, m_worldMap, [this] { rebuildTables(); },
        Qt::DirectConnection);
    // The tables show their column titles from the start, before the first
    // change of the world map.
    rebuildTables();
    // 29
    connect(
        m_mainWindow, &MainWindow::localeChanged, m_mainWindow,
        [this](const QString& locale) {
            emit setLocale(locale);
            // The steps made so far are named in the new language too.
            m_worldMap->history()->retranslate();
            m_mainWindow->setUndoStack(m_worldMap->history()->stack());
        },
        Qt::DirectConnection);

    // 12. Unload-tiles start state, set before its connection so it is not
    // written back; then connection 30.
    m_mainWindow->unloadTilesAction()->setChecked(Settings::unloadTiles());
    m_worldMap->setUnloadTiles(Settings::unloadTiles());
    // 30
    connect(
        m_mainWindow->unloadTilesAction(), &QAction::toggled, m_mainWindow->unloadTilesAction(),
        [this](bool on) {
            m_worldMap->setUnloadTiles(on);
            Settings::setUnloadTiles(on);
        },
        Qt::DirectConnection);

    // The trails switch, stored like the unloading one.
    m_mainWindow->showTrailsAction()->setChecked(Settings::showTrails());
    m_worldWidget->setShowTrails(Settings::showTrails());
    connect(
        m_mainWindow->showTrailsAction(), &QAction::toggled, m_mainWindow->showTrailsAction(),
        [this](bool on) {
            m_worldWidget->setShowTrails(on);
            Settings::setShowTrails(on);
        },
        Qt::DirectConnection);

    // 13 to 15. Start values for the world map, applied by the map view once
    // its OpenGL context exists.
    if (const auto path = parser->databasePath())
        m_worldMap->setStartDatabasePath(*path);
    if (const auto position = parser->mapPosition())
        m_worldMap->setStartPosition(*position);
    if (const auto level = parser->mapLevel()) {
        m_worldMap->setStartMapLevel(*level);
        // The level list shows the level the map starts on, so that choosing
        // "0" there later switches back. It is set quietly: the map view
        // switches the map once it is ready.
        // A level beyond the list's is added to it for this run.
        QComboBox* levels = m_mainWindow->mapLevelComboBox();
        if (*level > 0) {
            const QSignalBlocker quiet(levels);
            int index = levels->findText(QString::number(*level));
            if (index < 0) {
                levels->addItem(QString::number(*level));
                index = levels->count() - 1;
            }
            levels->setCurrentIndex(index);
        }
    }

    // 16. The tray icon; it has no menu and reacts to nothing.
    m_trayIcon = new QSystemTrayIcon(m_mainWindow);
    m_trayIcon->setIcon(m_mainWindow->style()->standardIcon(QStyle::SP_DockWidgetCloseButton));
    m_trayIcon->setToolTip(QStringLiteral("Marlwick"));
    m_trayIcon->setVisible(true);
}

Core::~Core()
{
    // The map comes back where it was left, also after following or a
    // table's centring, which do not save on their own.
    m_worldMap->saveViewport();
    m_mainWindow->saveWindowLayout();

    // The table models point into the database: take them off the tables
    // before the world map (and with it the database) goes, so that the
    // tables cannot read freed points and links while the window closes.
    m_mainWindow->pointsTableView()->setModel(nullptr);
    m_mainWindow->linksTableView()->setModel(nullptr);
    // The analyzer and the dock's model read the database as well.
    m_analyzer->setDatabase(nullptr);
    delete m_pointsModel;
    delete m_linksModel;

    // The world map goes first, while the map view still exists; the view
    // does not touch the world map in its destructor.
    delete m_worldMap;
    delete m_worldWidget;
    delete m_mouseStateMachine;
    delete m_socketServer;
    delete m_mainWindow;
}

void Core::showMainWindow()
{
    m_mainWindow->show();
    // Without a window manager (a virtual display) nothing else gives the new
    // window the keyboard, and its shortcuts would not work.
    m_mainWindow->activateWindow();
}

void Core::reportBotServer()
{
    QStringList failures;
    for (const ZelvarSocketServer::ListenFailure& failure : m_socketServer->listenFailures()) {
        const QString where = ZelvarSocketServer::endpoint(failure.address, failure.port);
        qWarning().noquote()
            << QStringLiteral("Bot server: cannot listen on %1: %2").arg(where, failure.reason);
        failures << where + QStringLiteral(" (") + failure.reason + QLatin1Char(')');
    }
    const QStringList endpoints = m_socketServer->listeningEndpoints();
    QTextStream out(stdout);
    for (const QString& endpoint : endpoints)
        out << "Bot server listening on " << endpoint << '\n';
    out.flush();
    m_mainWindow->showBotServerStatus(endpoints, failures, m_socketServer->listensOnLoopback());
}

void Core::updateDatabasePath(const QString& path)
{
    m_worldMap->setDatabasePath(path);
}

void Core::updateMapPath(const QString& path)
{
    m_worldMap->setMapPath(path);
}

void Core::makeConnections()
{
    MainWindow* window = m_mainWindow;
    WorldMap* map = m_worldMap;
    WorldWidget* view = m_worldWidget;
    MouseStateMachine* machine = m_mouseStateMachine;

    // 1
    connect(window, &MainWindow::databasePathSelected, map, &WorldMap::setDatabasePath);
    // 2
    connect(window, &MainWindow::mapPathSelected, map, &WorldMap::setMapPath);
    // 3
    connect(view, &WorldWidget::mouseMove, machine, &MouseStateMachine::mouseMove);
    // 4
    connect(view, &WorldWidget::mousePress, machine, &MouseStateMachine::mousePress);
    // 5
    connect(view, &WorldWidget::mouseRelease, machine, &MouseStateMachine::mouseRelease);
    // 6
    connect(view, &WorldWidget::mouseDoubleClick, machine, &MouseStateMachine::mouseDoubleClick);
    // 7
    connect(view, &WorldWidget::keyPress, machine, &MouseStateMachine::keyPress);
    // 8
    connect(view, &WorldWidget::keyRelease, machine, &MouseStateMachine::keyRelease);
    // 9
    connect(machine, &MouseStateMachine::worldMoved, view, &WorldWidget::moveWorld);
    // 10
    // A dragged point moves in memory only: the map's grids follow it and
    // the view redraws just it and its links. Only route points are ever
    // picked.
    connect(
        machine, &MouseStateMachine::objectMoved, machine,
        [map, view](const std::shared_ptr<WorldObject>& object) {
            auto& point = static_cast<GpsPoint&>(*object);
            map->pointMovedInMemory(&point);
            view->pointUpdated(point);
        },
        Qt::DirectConnection);
    // 13
    connect(machine, &MouseStateMachine::selectionChanged, view, &WorldWidget::changeSelectionRect);
    // A drag whose release will not come (focus or window lost) ends at once.
    connect(view, &WorldWidget::interactionInterrupted, machine,
            &MouseStateMachine::cancelInteraction);
    // 14
    connect(window, &MainWindow::selectedObjectsRemoved, map, &WorldMap::removeSelectedObjects);
    // 15
    connect(window, &MainWindow::selectedObjectsLinkRemoved, map,
            &WorldMap::removeSelectedObjectsLink);
    // 16
    connect(window, &MainWindow::selectedObjectsLinked, map, &WorldMap::linkAllSelectedObjects);
    // 17
    connect(window, &MainWindow::addLinkOptionsEdited, machine,
            &MouseStateMachine::setAddLinkOption);
    // 18
    connect(window, &MainWindow::addUnidirectionalLinkOptionsEdited, machine,
            &MouseStateMachine::setAddUnidirectionalLinkOption);
    // 19
    connect(window, &MainWindow::removeLinkOptionEdited, machine,
            &MouseStateMachine::setRemoveLinkOption);
    // 20
    connect(window, &MainWindow::followOptionEdited, map, &WorldMap::setFollowToObjectLocation);
    // 21
    connect(window, &MainWindow::addPointOnFollowEdited, map,
            &WorldMap::setAddPointOnFollowedObject);
    // 22
    connect(map, &WorldMap::pointAdded, machine, &MouseStateMachine::addPointSimple);
    // A recorded step that reaches an existing point goes on from there.
    connect(map, &WorldMap::pointReached, machine, &MouseStateMachine::continueAtPoint);
    // 23
    connect(window, &MainWindow::addPointFromSelectedChar, map,
            &WorldMap::addSimplePointOnSelectedObject);

    // Construction step 9: the account list shows the reported characters.
    window->accountComboBox()->setModel(map->playersModel());
    // 24
    connect(window->accountComboBox(), qOverload<int>(&QComboBox::currentIndexChanged), map,
            &WorldMap::setObjectToRecord);
    // 25
    QComboBox* levels = window->mapLevelComboBox();
    connect(
        levels, qOverload<int>(&QComboBox::currentIndexChanged), levels,
        [map, levels](int index) {
            // The level list's text read as an unsigned 16-bit number; the
            // empty text of a cleared list gives 0.
            map->setMapLevel(static_cast<qint16>(levels->itemText(index).toUShort()));
        },
        Qt::DirectConnection);
    // 26 and 27: the bots' reports, one batch per turn of the event loop.
    connect(m_socketServer, &ZelvarSocketServer::reportsReceived, map, &WorldMap::applyReports);
    // A bot turned away for the connection limit learns nothing; the user
    // sees it in the status bar.
    connect(
        m_socketServer, &ZelvarSocketServer::connectionRefused, window,
        [window](int limit) {
            window->statusBar()->showMessage(
                tr("Подключение бота отклонено: достигнут предел в %1 подключённых ботов")
                    .arg(limit),
                BotRefusalTimeoutMs);
        },
        Qt::DirectConnection);
    connect(
        m_socketServer, &ZelvarSocketServer::connectionStalled, window,
        [window](int seconds) {
            window->statusBar()->showMessage(
                tr("Подключение бота закрыто: начатый отчёт не дописан за %1 с").arg(seconds),
                BotRefusalTimeoutMs);
        },
        Qt::DirectConnection);
    // The characters of a closed connection are marked, then removed.
    connect(m_socketServer, &ZelvarSocketServer::connectionsClosed, map,
            &WorldMap::markDisconnected);
    // Taking the chosen character off the list stops its recording, which
    // must not go on with the character the list chooses next.
    connect(window, &MainWindow::characterRemovalRequested, map, [map, window] {
        const int row = window->accountComboBox()->currentIndex();
        if (row < 0)
            return;
        window->stopRecording();
        map->removeCharacter(map->playersModel()->objIdAt(row));
    });

    // A pan or zoom of the user pauses following; F or the follow button
    // resumes it.
    connect(machine, &MouseStateMachine::worldMoved, map, &WorldMap::pauseFollowing);
    connect(window, &MainWindow::mapZoomedByUser, map, &WorldMap::pauseFollowing);
    connect(window, &MainWindow::followResumed, map, &WorldMap::resumeFollowing);
    connect(map, &WorldMap::followPausedChanged, window, &MainWindow::showFollowPaused);

    // The recording options as stored, now and whenever the dialog stores
    // them anew.
    const auto applyRecordingOptions = [map] {
        RecordingPolicy::Options options;
        options.minSpacing = Settings::recordMinSpacing();
        options.skipRepeats = Settings::recordSkipRepeats();
        options.snapDistance = Settings::recordSnapDistance();
        options.jumpLimit = Settings::recordJumpLimit();
        map->setRecordingOptions(options);
    };
    applyRecordingOptions();
    connect(window, &MainWindow::recordingOptionsChanged, map, applyRecordingOptions);

    // Problems with the database file reach the user: an unusable file as a
    // warning, a failed edit in the status bar.
    connect(map, &WorldMap::databaseOpenFailed, window, &MainWindow::showDatabaseWarning);
    // The title names the database once it is open, whoever opened it (a
    // dialog or --dbpath).
    connect(map, &WorldMap::openDatabaseChanged, window, &MainWindow::showOpenDatabase);
    connect(map, &WorldMap::databaseEditFailed, window, &MainWindow::showEditFailure);
    // While the file is locked by another program the window says so.
    connect(map, &WorldMap::databaseLockWaitStarted, window,
            [window] { window->showFileLocked(true); });
    connect(map, &WorldMap::databaseLockWaitEnded, window,
            [window] { window->showFileLocked(false); });
    // Linking very many points, or deleting many at once, first asks the
    // user.
    map->setLinkAllConfirmation([window](qint64 links) { return window->confirmLinkAll(links); });
    map->setDeleteConfirmation(
        [window](int points) { return window->confirmDeletePoints(points); });
    // Notes about the open database, such as a skipped safety copy.
    connect(map, &WorldMap::databaseNotice, window, &MainWindow::showEditFailure);
    // The Edit menu and the history dock show the open database's history.
    window->setUndoStack(map->history()->stack());
    connect(window, &MainWindow::undoRequested, map->history(), &RouteHistory::undo);
    connect(window, &MainWindow::redoRequested, map->history(), &RouteHistory::redo);
    // Other programs' changes to the file are read in once no drag or cell
    // edit is in progress; a file removed or replaced is offered to be
    // opened again or closed.
    map->setInteractionBusy(
        [this] { return m_mouseStateMachine->isInteracting() || m_mainWindow->isEditingCell(); });
    m_fileLostPrompt = new FileLostPrompt(window);
    connect(map, &WorldMap::databaseFileLost, m_fileLostPrompt, &FileLostPrompt::show);
    connect(map, &WorldMap::openDatabaseChanged, m_fileLostPrompt, &FileLostPrompt::dismiss);
    connect(m_fileLostPrompt, &FileLostPrompt::reopenRequested, map, &WorldMap::setDatabasePath);
    connect(m_fileLostPrompt, &FileLostPrompt::closeRequested, map,
            [map] { map->setDatabasePath(QString()); });
}

void Core::rebuildTables()
{
    // 1. A new points model whose edits are saved at once.
    auto* pointsModel = new SelectedGpsPointsModel();
    connect(
        pointsModel, &SelectedGpsPointsModel::coordinateEdited, pointsModel,
        [this](const std::shared_ptr<GpsPoint>& point, GpsDatabase::Axis axis, double value) {
            if (GpsDatabase* database = m_worldMap->database())
                database->setPointCoordinate(point, axis, value);
        },
        Qt::DirectConnection);
    connect(
        pointsModel, &SelectedGpsPointsModel::nameEdited, pointsModel,
        [this](const std::shared_ptr<GpsPoint>& point, const QString& name) {
            if (GpsDatabase* database = m_worldMap->database())
                database->renamePoint(point, name);
        },
        Qt::DirectConnection);
    connect(pointsModel, &SelectedGpsPointsModel::inputRefused, m_mainWindow,
            &MainWindow::showEditFailure);

    // 2. The copy buttons act on the current model only.
    QPushButton* commaButton = m_mainWindow->copyCommaButton();
    QPushButton* spaceButton = m_mainWindow->copySpaceButton();
    if (m_pointsModel) {
        disconnect(commaButton, nullptr, m_pointsModel, nullptr);
        disconnect(spaceButton, nullptr, m_pointsModel, nullptr);
    }
    connect(commaButton, &QPushButton::clicked, pointsModel,
            &SelectedGpsPointsModel::pointsToBuffer);
    connect(spaceButton, &QPushButton::clicked, pointsModel,
            &SelectedGpsPointsModel::pointsToBufferSpace);

    // 3. The selected points, in ascending id order.
    QVector<std::shared_ptr<GpsPoint>> selected;
    if (GpsDatabase* database = m_worldMap->database()) {
        std::vector<std::shared_ptr<GpsPoint>> points = database->selectedPoints();
        selected.reserve(int(points.size()));
        std::move(points.begin(), points.end(), std::back_inserter(selected));
    }
    pointsModel->setPoints(selected);
    QTableView* pointsView = m_mainWindow->pointsTableView();
    replaceModel(pointsView, pointsModel);
    if (m_pointsModel)
        m_pointsModel->deleteLater();
    m_pointsModel = pointsModel;

    // 4. The links of every selected point, point by point in each point's
    // own order; a link between two selected points is listed twice.
    QVector<GpsLink*> links;
    for (const auto& point : selected)
        appendLinks(&links, *point);
    // What the tables show, by id in ascending order, for the changes that
    // reach them.
    m_tablePoints.clear();
    m_tableLinks.clear();
    for (const auto& point : selected)
        m_tablePoints.push_back(point->id());
    for (const GpsLink* link : links)
        m_tableLinks.push_back(link->id());
    std::sort(m_tableLinks.begin(), m_tableLinks.end());
    m_tableLinks.erase(std::unique(m_tableLinks.begin(), m_tableLinks.end()), m_tableLinks.end());
    // 5 to 7 for the links table (sizing, current-cell tracking, centring).
    showLinks(links);

    // 6 and 7 for the points table.
    connect(pointsView->selectionModel(), &QItemSelectionModel::currentChanged, pointsModel,
            &SelectedGpsPointsModel::rowChanged);
    // The copy buttons are usable only while there is a point to copy.
    const auto updateCopyButtons = [commaButton, spaceButton, pointsModel] {
        commaButton->setEnabled(pointsModel->canCopy());
        spaceButton->setEnabled(pointsModel->canCopy());
    };
    updateCopyButtons();
    connect(pointsView->selectionModel(), &QItemSelectionModel::currentChanged, pointsModel,
            updateCopyButtons);
    connect(
        pointsModel, &SelectedGpsPointsModel::pointChanged, pointsModel,
        [this](const std::shared_ptr<GpsPoint>& point) { showLinksOfPoint(point); },
        Qt::DirectConnection);
    // 8
    resizeColumnsToContents(pointsView);
}

bool Core::changeReachesTables(const GraphChange& change) const
{
    if (change.isEverything())
        return true;
    const auto holds = [](const std::vector<qint64>& ascending, qint64 id) {
        return std::binary_search(ascending.begin(), ascending.end(), id);
    };
    const auto anyOf = [](const std::vector<qint64>& ids, const auto& test) {
        return std::any_of(ids.begin(), ids.end(), test);
    };
    const auto isShownPoint = [&](PointId id) { return holds(m_tablePoints, id); };
    // Names are in the points table only. A point removed with links of a
    // selected point takes those links with it, which are checked below.
    if (anyOf(change.pointsRenamed(), isShownPoint) || anyOf(change.pointsRemoved(), isShownPoint))
        return true;
    const auto& removed = change.linksRemoved();
    if (anyOf(removed, [&](LinkId id) { return holds(m_tableLinks, id); }))
        return true;
    const GpsDatabase* database = m_worldMap->database();
    if (!database)
        return false;
    // A point moved changes the distances of its links: it counts when it
    // is selected or linked to a selected point.
    const auto linksShown = [&](const GpsLink* link) {
        return isShownPoint(link->start()->id()) || isShownPoint(link->end()->id());
    };
    if (anyOf(change.pointsMoved(), [&](PointId id) {
            const auto it = database->points().find(id);
            if (it == database->points().end())
                return false;
            const auto& links = it->second->linkList();
            return isShownPoint(id) || std::any_of(links.begin(), links.end(), linksShown);
        }))
        return true;
    // A new link of a selected point joins the links table.
    for (LinkId id : change.linksAdded()) {
        const auto it = database->links().find(id);
        if (it != database->links().end()
            && (holds(m_tablePoints, it->second->start()->id())
                || holds(m_tablePoints, it->second->end()->id())))
            return true;
    }
    return false;
}

void Core::showLinks(const QVector<GpsLink*>& links)
{
    auto* model = new SelectedPointLinksModel();
    model->setLinks(links);
    QTableView* linksView = m_mainWindow->linksTableView();
    replaceModel(linksView, model);
    if (m_linksModel)
        m_linksModel->deleteLater();
    m_linksModel = model;
    resizeColumnsToContents(linksView);
    connect(linksView->selectionModel(), &QItemSelectionModel::currentChanged, model,
            &SelectedPointLinksModel::rowChanged);
    connect(
        model, &SelectedPointLinksModel::pointSelected, model,
        [this](GpsPoint* point) { centerOnPoint(point); }, Qt::DirectConnection);
}

void Core::showLinksOfPoint(const std::shared_ptr<GpsPoint>& point)
{
    centerOnPoint(point.get());
    QVector<GpsLink*> links;
    appendLinks(&links, *point);
    showLinks(links);
}

void Core::makeRouteConnections()
{
    RouteAnalyzer* analyzer = m_analyzer;
    WorldMap* map = m_worldMap;
    MainWindow* window = m_mainWindow;
    RouteChecksDock* dock = m_checksDock;

    connect(map, &WorldMap::databaseReplaced, analyzer, [this] {
        m_selectionOrder.clear();
        m_hasMenuFrom = m_hasMenuTo = false;
        m_analyzer->setDatabase(m_worldMap->database());
    });
    connect(map, &WorldMap::graphChanged, analyzer, [this, dock] {
        m_analyzer->graphChanged();
        dock->showBusy(m_analyzer->checksEnabled() && m_analyzer->isBusy());
    });
    connect(map, &WorldMap::selectionChanged, analyzer,
            [this] { m_selectionOrder.update(m_worldMap->database()); });
    connect(dock, &QDockWidget::visibilityChanged, analyzer, [this, dock](bool) {
        // Hidden behind another tab still counts as open.
        const bool open = !dock->isHidden();
        m_analyzer->setChecksEnabled(open);
        dock->showBusy(open && m_analyzer->isBusy());
        m_worldWidget->requestFrame();
    });
    connect(analyzer, &RouteAnalyzer::findingsChanged, dock, [this, dock] {
        dock->showBusy(m_analyzer->checksEnabled() && m_analyzer->isBusy());
        m_worldWidget->requestFrame();
    });
    connect(dock, &RouteChecksDock::findingChosen, this,
            [this](RouteChecks::Check, const RouteFinding& finding) { showFinding(finding); });
    connect(dock, &RouteChecksDock::selectAllRequested, this, [this](RouteChecks::Check check) {
        std::vector<PointId> ids;
        for (const RouteFinding& finding : m_checksModel->findings(check))
            ids.insert(ids.end(), finding.pointIds.begin(), finding.pointIds.end());
        selectPoints(ids);
    });
    connect(dock, &RouteChecksDock::fixRequested, this,
            [this](RouteChecks::Check check) { fixFindings(check); });

    connect(analyzer, &RouteAnalyzer::probeChanged, this, [this] { showProbe(); });
    connect(window, &MainWindow::pathRequested, this, [this] {
        const std::vector<PointId>& order = m_selectionOrder.order();
        if (order.size() != 2) {
            m_mainWindow->statusBar()->showMessage(
                tr("Для пути выделите ровно две точки: начало, затем конец"),
                ProbeMessageTimeoutMs);
            return;
        }
        startPath(order[0], order[1]);
    });
    connect(window, &MainWindow::pathFromCharacterRequested, this,
            [this] { startPathFromCharacter(); });
    connect(window, &MainWindow::pathFromPointRequested, this, [this](qint64 id) {
        m_menuFrom = id;
        m_hasMenuFrom = true;
        // The other end: one chosen with the menu before, else the shown
        // probe's.
        if (!m_hasMenuTo && m_analyzer->hasProbe()) {
            m_menuTo = m_analyzer->probeTo();
            m_hasMenuTo = true;
        }
        if (m_hasMenuTo && m_menuTo != id) {
            startPath(m_menuFrom, m_menuTo);
            return;
        }
        m_hasMenuTo = false;
        m_mainWindow->statusBar()->showMessage(
            tr("Путь от точки %1: выберите «Путь сюда» на конечной точке").arg(id),
            ProbeMessageTimeoutMs);
    });
    connect(window, &MainWindow::pathToPointRequested, this, [this](qint64 id) {
        m_menuTo = id;
        m_hasMenuTo = true;
        if (!m_hasMenuFrom && m_analyzer->hasProbe()) {
            m_menuFrom = m_analyzer->probeFrom();
            m_hasMenuFrom = true;
        }
        if (m_hasMenuFrom && m_menuFrom != id) {
            startPath(m_menuFrom, m_menuTo);
            return;
        }
        m_hasMenuFrom = false;
        m_mainWindow->statusBar()->showMessage(
            tr("Путь к точке %1: выберите «Путь отсюда» на начальной точке").arg(id),
            ProbeMessageTimeoutMs);
    });
    // Esc on the map clears the probe (and, as before, the selection).
    connect(m_worldWidget, &WorldWidget::keyPress, this, [this](QKeyEvent* event) {
        if (event->key() == Qt::Key_Escape)
            m_analyzer->clearProbe();
    });
    // A right click that does not drag the map opens the menu of the point
    // under the cursor.
    connect(m_worldWidget, &WorldWidget::mousePress, this, [this](QMouseEvent* event) {
        if (event->button() == Qt::RightButton)
            m_rightPress = event->pos();
    });
    connect(m_worldWidget, &WorldWidget::mouseRelease, this, [this](QMouseEvent* event) {
        if (event->button() == Qt::RightButton
            && (event->pos() - m_rightPress).manhattanLength() <= MenuClickSlack)
            openPointMenu(event->pos());
    });
}

void Core::showFinding(const RouteFinding& finding)
{
    if (finding.hasPosition)
        m_worldMap->centerOn(Viewport::roundToInt(finding.x), Viewport::roundToInt(finding.y));
    selectPoints(finding.pointIds);
}

void Core::selectPoints(const std::vector<PointId>& ids)
{
    // One replacement of the whole selection, however many points a
    // finding names.
    if (GpsDatabase* database = m_worldMap->database())
        database->setSelectionByIds(ids);
}

void Core::fixFindings(RouteChecks::Check check)
{
    GpsDatabase* database = m_worldMap->database();
    if (!database)
        return;
    // Findings of an older graph could name points that have gained links
    // or moved since: fixes only act on findings of the graph as it is.
    if (m_analyzer->isBusy()) {
        m_mainWindow->statusBar()->showMessage(
            tr("Проверки ещё обновляются; исправьте, когда они закончатся"), ProbeMessageTimeoutMs);
        return;
    }
    const RouteChecks::Findings& findings = m_checksModel->findings(check);
    if (check == RouteChecks::Isolated) {
        std::vector<PointId> ids;
        for (const RouteFinding& finding : findings)
            ids.push_back(finding.pointIds.front());
        RouteFixes::removePoints(*database, ids);
    } else if (check == RouteChecks::Duplicate) {
        std::vector<std::pair<PointId, PointId>> pairs;
        for (const RouteFinding& finding : findings)
            pairs.emplace_back(finding.pointIds.at(0), finding.pointIds.at(1));
        RouteFixes::mergePairs(*database, pairs);
    } else if (check == RouteChecks::ZeroLength) {
        std::vector<LinkId> ids;
        for (const RouteFinding& finding : findings)
            ids.push_back(finding.linkIds.front());
        RouteFixes::removeLinks(*database, ids);
    }
}

void Core::startPath(PointId from, PointId to)
{
    m_hasMenuFrom = m_hasMenuTo = false;
    m_analyzer->setProbe(from, to);
    m_mainWindow->showPathStatus(tr("Поиск пути %1 → %2…").arg(from).arg(to));
}

void Core::startPathFromCharacter()
{
    GpsDatabase* database = m_worldMap->database();
    const auto objId = m_worldMap->recordedObjId();
    const auto player = objId ? m_worldMap->playersModel()->findPlayer(*objId) : nullptr;
    if (!database || !player) {
        m_mainWindow->statusBar()->showMessage(tr("Выберите персонажа в списке аккаунтов"),
                                               ProbeMessageTimeoutMs);
        return;
    }
    // The end: the last point selected, else the end of the probe shown.
    PointId to = 0;
    if (!m_selectionOrder.order().empty())
        to = m_selectionOrder.order().back();
    else if (m_analyzer->hasProbe())
        to = m_analyzer->probeTo();
    const QVector3D at = player->position();
    const auto from = m_worldMap->nearestPoint({double(at.x()), double(at.y()), double(at.z())});
    if (!from || (m_selectionOrder.order().empty() && !m_analyzer->hasProbe())) {
        m_mainWindow->statusBar()->showMessage(tr("Для пути от персонажа выделите конечную точку"),
                                               ProbeMessageTimeoutMs);
        return;
    }
    startPath(from->id, to);
}

void Core::showProbe()
{
    const RouteProbeResult& result = m_analyzer->probe();
    m_worldWidget->requestFrame();
    if (result.status == RouteProbeResult::EndGone) {
        const QString message = RouteAnalyzer::describe(result);
        m_analyzer->clearProbe();
        m_mainWindow->statusBar()->showMessage(message, ProbeMessageTimeoutMs);
        return;
    }
    if (result.status == RouteProbeResult::None && m_analyzer->hasProbe())
        return;
    m_mainWindow->showPathStatus(RouteAnalyzer::describe(result));
}

void Core::openPointMenu(const QPoint& pixel)
{
    if (const GpsPoint* hit = m_worldMap->markerAt(pixel, MenuPickRadius))
        m_mainWindow->showPointMenu(m_worldWidget->mapToGlobal(pixel), hit->id());
}

void Core::centerOnPoint(const GpsPoint* point)
{
    const QVector3D position = point->position();
    m_worldMap->centerOn(Viewport::roundToInt(position.x()), Viewport::roundToInt(position.y()));
}

#include "moc_core.cpp"
