#pragma once

#include "database/routeids.h"
#include "graph/routechecks.h"
#include "models/selectionorder.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QVector>

#include <memory>
#include <vector>

class CmdParser;
class FileLostPrompt;
class GpsLink;
class GraphChange;
class GpsPoint;
class MainWindow;
class MapNavigator;
class MouseStateMachine;
class QSystemTrayIcon;
class RouteAnalyzer;
class RouteChecksDock;
class RouteChecksModel;
struct RouteFinding;
class SelectedGpsPointsModel;
class SelectedPointLinksModel;
class WorldMap;
class WorldWidget;
class ZelvarSocketServer;

// The composition root: creates every long-lived component in a fixed order,
// applies the command line, makes the numbered connections between the
// components and tears them down again in a fixed order. It owns the
// components; it has no window of its own. GUI thread only.
class Core : public QObject
{
    Q_OBJECT

public:
    explicit Core(std::shared_ptr<CmdParser> parser, QObject* parent = nullptr);
    ~Core() override;

    void showMainWindow();

    MainWindow* mainWindow() const { return m_mainWindow; }
    WorldMap* worldMap() const { return m_worldMap; }
    WorldWidget* worldWidget() const { return m_worldWidget; }
    MouseStateMachine* mouseStateMachine() const { return m_mouseStateMachine; }
    ZelvarSocketServer* socketServer() const { return m_socketServer; }
    FileLostPrompt* fileLostPrompt() const { return m_fileLostPrompt; }
    RouteAnalyzer* routeAnalyzer() const { return m_analyzer; }
    RouteChecksDock* routeChecksDock() const { return m_checksDock; }
    MapNavigator* navigator() const { return m_navigator; }

public slots:
    void updateDatabasePath(const QString& path);
    void updateMapPath(const QString& path);

signals:
    void setLocale(const QString& locale);

private:
    void makeConnections();
    // Prints where the bot server listens and which addresses failed, and
    // shows the same in the main window's status bar.
    void reportBotServer();
    void rebuildTables();
    // Whether the change touches a row the tables show or would show.
    bool changeReachesTables(const GraphChange& change) const;
    void showLinksOfPoint(const std::shared_ptr<GpsPoint>& point);
    void centerOnPoint(const GpsPoint* point);
    // Sets a new links model with these rows on the links table.
    void showLinks(const QVector<GpsLink*>& links);
    // The route checks and the path probe: the analyzer, the dock and their
    // connections.
    void makeRouteConnections();
    void showFinding(const RouteFinding& finding);
    void selectPoints(const std::vector<PointId>& ids);
    void fixFindings(RouteChecks::Check check);
    void startPath(PointId from, PointId to);
    void startPathFromCharacter();
    void showProbe();
    void openPointMenu(const QPoint& pixel);

    MainWindow* m_mainWindow = nullptr;
    WorldMap* m_worldMap = nullptr;
    ZelvarSocketServer* m_socketServer = nullptr;
    MouseStateMachine* m_mouseStateMachine = nullptr;
    // Owned here although it sits in the main window's layout.
    WorldWidget* m_worldWidget = nullptr;
    // Child of the main window.
    QSystemTrayIcon* m_trayIcon = nullptr;
    // Child of the main window.
    FileLostPrompt* m_fileLostPrompt = nullptr;
    // A child of this object: it outlives the main window, which asks it.
    MapNavigator* m_navigator = nullptr;

    // The models currently set on the two dock tables; replaced ones are
    // deleted once control is back in the event loop.
    QPointer<SelectedGpsPointsModel> m_pointsModel;
    QPointer<SelectedPointLinksModel> m_linksModel;

    RouteAnalyzer* m_analyzer = nullptr;
    RouteChecksModel* m_checksModel = nullptr;
    // Child of the main window.
    RouteChecksDock* m_checksDock = nullptr;
    SelectionOrder m_selectionOrder;
    // Ends chosen with the point menu before the other end is known.
    PointId m_menuFrom = 0;
    PointId m_menuTo = 0;
    bool m_hasMenuFrom = false;
    bool m_hasMenuTo = false;
    // Where the right button went down on the map, in view pixels.
    QPoint m_rightPress;
    // What the last rebuild showed, each by id in ascending order: the
    // selected points and the links of theirs.
    std::vector<PointId> m_tablePoints;
    std::vector<LinkId> m_tableLinks;
};
