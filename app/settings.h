#pragma once

#include "graph/routechecks.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

class QVariant;

// Every value the program keeps between runs, in the per-user store of
// organisation "Kestrova" and application "Marlwick", group "Settings". Each
// call opens the store, reads or writes one key and closes it again. Every
// getter brings what it reads into the key's valid range: a value that is
// missing, unreadable or out of range gives the key's default, and nothing is
// written back on reading.
class Settings
{
public:
    // "theme": 0 to 3; default 0.
    static int theme();
    static void setTheme(int theme);

    // "unloadTiles"; default true.
    static bool unloadTiles();
    static void setUnloadTiles(bool unloadTiles);

    // "mapDir": the maps folder; default empty.
    static QString mapDir();
    static void setMapDir(const QString& dir);

    // "mapMultiplier": world units per screen pixel, within the zoom limits;
    // default 1.0. The setter stores the nearest valid multiplier.
    static double mapMultiplier();
    static void setMapMultiplier(double multiplier);

    // "viewportWorldLocation": world units, inclusive edges, with both
    // corners within the coordinates the map can show; default the empty
    // rectangle at (0, 0).
    static QRect viewportWorldLocation();
    static void setViewportWorldLocation(const QRect& viewport);

    // "maxBotConnections": how many bots may be connected at once, a whole
    // number above 0; default 0, which keeps the bot server's own limit.
    static int maxBotConnections();

    // "checkDuplicateTolerance", "checkLongLinkLength",
    // "checkSteepLinkHeight": the route checks' tolerances in world units,
    // each above 0 and at most CheckToleranceLimit; defaults 1, 5,000 and
    // 1,000.
    static constexpr double CheckToleranceLimit = 1e9;
    static RouteCheckOptions routeCheckOptions();
    static void setRouteCheckOptions(const RouteCheckOptions& options);

    // "showTrails": draw the characters' trails; default true.
    static bool showTrails();
    static void setShowTrails(bool showTrails);

    // Recording options, in world units (3D distances), each 0 or more
    // (0 is off): "recordMinSpacing" (default 0), "recordSnapDistance"
    // (default 0) and "recordJumpLimit" (default 0); "recordSkipRepeats"
    // (default true).
    static double recordMinSpacing();
    static void setRecordMinSpacing(double units);
    static bool recordSkipRepeats();
    static void setRecordSkipRepeats(bool skip);
    static double recordSnapDistance();
    static void setRecordSnapDistance(double units);
    static double recordJumpLimit();
    static void setRecordJumpLimit(double units);

    // "recentFiles": the databases opened last, newest first, at most
    // eight; default none. Empty and repeated entries are dropped.
    static QStringList recentFiles();
    static void setRecentFiles(const QStringList& files);

    // "windowGeometry" and "windowState": the main window's frame and its
    // toolbar and dock layout, as the window saved them; default empty.
    static QByteArray windowGeometry();
    static void setWindowGeometry(const QByteArray& geometry);
    static QByteArray windowState();
    static void setWindowState(const QByteArray& state);

    static constexpr int MaxRecentFiles = 8;

    // "deleteQuestionPoints": deleting more selected points than this at
    // once asks first; 0 or more, default 20.
    static int deleteQuestionPoints();
    static void setDeleteQuestionPoints(int points);

    // "linkAllQuestionPoints": linking all of more selected points than this
    // asks first; 0 or more, default 50.
    static int linkAllQuestionPoints();
    static void setLinkAllQuestionPoints(int points);

    // "safetyCopyLimitMB": files larger than this many megabytes get no
    // safety copy when opened; 0 or more, default 200.
    static int safetyCopyLimitMB();
    static void setSafetyCopyLimitMB(int megabytes);

private:
    static double distance(const QString& key);
    static void setDistance(const QString& key, double units);
    static bool flag(const QString& key, bool byDefault);

    static QVariant value(const QString& key);
    static void setValue(const QString& key, const QVariant& value);
};
