/*
 * Stores typed program settings as key and value pairs in QSettings and turns what is read back
 * into values the callers can use. A getter fetches a QVariant through value(), and a setter hands
 * one to setValue(); these two add the group prefix and pick the store. Numbers are checked in
 * both directions, because the stored text can be missing or edited by hand. Small helpers hold
 * the rules that several keys share: tolerances, distances, flags and whole numbers. The only
 * state kept between calls is the store pointer inside sharedStore(), which belongs to the
 * application's thread.
 */
#include "app/settings.h"

#include "world/viewport.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>
#include <QVariant>

#include <cmath>

namespace {

// These strings are the names on disk, below the group prefix. Changing one makes existing users
// fall back to that key's default, since the old entry is no longer read.
const QString ThemeKey = QStringLiteral("theme");
const QString UnloadTilesKey = QStringLiteral("unloadTiles");
const QString MapDirKey = QStringLiteral("mapDir");
const QString MapMultiplierKey = QStringLiteral("mapMultiplier");
const QString ViewportKey = QStringLiteral("viewportWorldLocation");
const QString MaxBotConnectionsKey = QStringLiteral("maxBotConnections");
const QString ShowTrailsKey = QStringLiteral("showTrails");
const QString RecordMinSpacingKey = QStringLiteral("recordMinSpacing");
const QString RecordSkipRepeatsKey = QStringLiteral("recordSkipRepeats");
const QString RecordSnapDistanceKey = QStringLiteral("recordSnapDistance");
const QString RecordJumpLimitKey = QStringLiteral("recordJumpLimit");
const QString RecentFilesKey = QStringLiteral("recentFiles");
const QString WindowGeometryKey = QStringLiteral("windowGeometry");
const QString WindowStateKey = QStringLiteral("windowState");
const QString DeleteQuestionKey = QStringLiteral("deleteQuestionPoints");
const QString LinkAllQuestionKey = QStringLiteral("linkAllQuestionPoints");
const QString SafetyCopyLimitKey = QStringLiteral("safetyCopyLimitMB");

constexpr int DeleteQuestionDefault = 20;
constexpr int LinkAllQuestionDefault = 50;
constexpr int SafetyCopyLimitDefault = 200;

const QString DuplicateToleranceKey = QStringLiteral("checkDuplicateTolerance");
const QString LongLinkLengthKey = QStringLiteral("checkLongLinkLength");
const QString SteepLinkHeightKey = QStringLiteral("checkSteepLinkHeight");

// Themes run from 0 to ThemeCount - 1, so a stored 3 is kept and a stored 4 reads as 0.
constexpr int ThemeCount = 4;

// The finite test turns away NaN and infinity. The upper limit itself passes: 1e9 is valid, 0 is
// not.
bool isValidTolerance(double value)
{
    return std::isfinite(value) && value > 0 && value <= Settings::CheckToleranceLimit;
}

} // namespace

int Settings::theme()
{
    bool ok = false;
    const int theme = value(ThemeKey).toInt(&ok);
    return ok && theme >= 0 && theme < ThemeCount ? theme : 0;
}

void Settings::setTheme(int theme)
{
    setValue(ThemeKey, theme >= 0 && theme < ThemeCount ? theme : 0);
}

bool Settings::unloadTiles()
{
    const QVariant stored = value(UnloadTilesKey);
    // A missing key gives an invalid QVariant, whose toBool() is false; without the isValid() test
    // the default would flip from true to false.
    return stored.isValid() ? stored.toBool() : true;
}

void Settings::setUnloadTiles(bool unloadTiles)
{
    setValue(UnloadTilesKey, unloadTiles);
}

QString Settings::mapDir()
{
    return value(MapDirKey).toString();
}

void Settings::setMapDir(const QString& dir)
{
    setValue(MapDirKey, dir);
}

double Settings::mapMultiplier()
{
    bool ok = false;
    const double multiplier = value(MapMultiplierKey).toDouble(&ok);
    // A missing or unreadable entry leaves ok false. An out-of-range multiplier is replaced by the
    // default here, whereas the setter moves it to a valid one.
    return ok && Viewport::isValidMultiplier(multiplier) ? multiplier : Viewport::DefaultMultiplier;
}

void Settings::setMapMultiplier(double multiplier)
{
    setValue(MapMultiplierKey, Viewport::clampMultiplier(multiplier));
}

QRect Settings::viewportWorldLocation()
{
    const QVariant stored = value(ViewportKey);
    if (!stored.canConvert<QRect>()) {
        return QRect();
    }
    const QRect viewport = stored.toRect();
    return Viewport::isValidRect(viewport) ? viewport : QRect();
}

void Settings::setViewportWorldLocation(const QRect& viewport)
{
    // An invalid rectangle isn't ignored: it overwrites the stored viewport with the empty one,
    // which the getter also returns when nothing usable is stored.
    setValue(ViewportKey, Viewport::isValidRect(viewport) ? viewport : QRect());
}

int Settings::maxBotConnections()
{
    bool ok = false;
    const int limit = value(MaxBotConnectionsKey).toInt(&ok);
    return ok && limit > 0 ? limit : 0;
}

RouteCheckOptions Settings::routeCheckOptions()
{
    // The defaults come from a freshly constructed RouteCheckOptions. Each field is passed as its
    // own fallback, so one bad entry resets that tolerance alone: a stored -3 for the long link
    // length gives its default and leaves the other two as read.
    RouteCheckOptions options;
    const auto read = [](const QString& key, double fallback) {
        bool ok = false;
        const double stored = value(key).toDouble(&ok);
        return ok && isValidTolerance(stored) ? stored : fallback;
    };
    options.duplicateTolerance = read(DuplicateToleranceKey, options.duplicateTolerance);
    options.longLinkLength = read(LongLinkLengthKey, options.longLinkLength);
    options.steepLinkHeight = read(SteepLinkHeightKey, options.steepLinkHeight);
    return options;
}

void Settings::setRouteCheckOptions(const RouteCheckOptions& options)
{
    const RouteCheckOptions defaults;
    const auto write = [](const QString& key, double tolerance, double fallback) {
        setValue(key, isValidTolerance(tolerance) ? tolerance : fallback);
    };
    write(DuplicateToleranceKey, options.duplicateTolerance, defaults.duplicateTolerance);
    write(LongLinkLengthKey, options.longLinkLength, defaults.longLinkLength);
    write(SteepLinkHeightKey, options.steepLinkHeight, defaults.steepLinkHeight);
}

bool Settings::showTrails()
{
    return flag(ShowTrailsKey, true);
}

void Settings::setShowTrails(bool showTrails)
{
    setValue(ShowTrailsKey, showTrails);
}

double Settings::recordMinSpacing()
{
    return distance(RecordMinSpacingKey);
}

void Settings::setRecordMinSpacing(double units)
{
    setDistance(RecordMinSpacingKey, units);
}

bool Settings::recordSkipRepeats()
{
    return flag(RecordSkipRepeatsKey, true);
}

void Settings::setRecordSkipRepeats(bool skip)
{
    setValue(RecordSkipRepeatsKey, skip);
}

double Settings::recordSnapDistance()
{
    return distance(RecordSnapDistanceKey);
}

void Settings::setRecordSnapDistance(double units)
{
    setDistance(RecordSnapDistanceKey, units);
}

double Settings::recordJumpLimit()
{
    return distance(RecordJumpLimitKey);
}

void Settings::setRecordJumpLimit(double units)
{
    setDistance(RecordJumpLimitKey, units);
}

double Settings::distance(const QString& key)
{
    bool ok = false;
    const double units = value(key).toDouble(&ok);
    // Qt converts the text "inf" successfully, so ok alone isn't enough and the finite test is
    // needed. A stored -5 gives 0.0, the same as a missing key.
    return ok && std::isfinite(units) && units > 0 ? units : 0.0;
}

void Settings::setDistance(const QString& key, double units)
{
    setValue(key, std::isfinite(units) && units > 0 ? units : 0.0);
}

bool Settings::flag(const QString& key, bool byDefault)
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toBool() : byDefault;
}

QStringList Settings::recentFiles()
{
    QStringList files;
    // One entry written by hand reads as plain text; entries that are no
    // text read as empty ones.
    for (const QString& file : value(RecentFilesKey).toStringList()) {
        // Keeps the first occurrence, so the order survives: a, empty, b, a becomes a, b. The size
        // is tested after adding, and the limit counts accepted entries only, so dropped ones take
        // no place.
        if (!file.isEmpty() && !files.contains(file))
            files << file;
        if (files.size() == MaxRecentFiles)
            break;
    }
    return files;
}

void Settings::setRecentFiles(const QStringList& files)
{
    // Only the length is limited here, by cutting from the end; empty and repeated entries are
    // dropped on reading.
    setValue(RecentFilesKey, QVariant(files.mid(0, MaxRecentFiles)));
}

QByteArray Settings::windowGeometry()
{
    return value(WindowGeometryKey).toByteArray();
}

void Settings::setWindowGeometry(const QByteArray& geometry)
{
    setValue(WindowGeometryKey, geometry);
}

QByteArray Settings::windowState()
{
    return value(WindowStateKey).toByteArray();
}

void Settings::setWindowState(const QByteArray& state)
{
    setValue(WindowStateKey, state);
}

namespace {

// A whole number of 0 or more, else the default.
int count(const QVariant& stored, int fallback)
{
    // ok separates a stored 0, which is valid and returned, from a missing or unreadable entry,
    // which also converts to 0 but must give the fallback. With a fallback of 20, "0" gives 0 and
    // "-1" gives 20.
    bool ok = false;
    const int value = stored.toInt(&ok);
    return ok && value >= 0 ? value : fallback;
}

} // namespace

int Settings::deleteQuestionPoints()
{
    return count(value(DeleteQuestionKey), DeleteQuestionDefault);
}

void Settings::setDeleteQuestionPoints(int points)
{
    setValue(DeleteQuestionKey, points >= 0 ? points : DeleteQuestionDefault);
}

int Settings::linkAllQuestionPoints()
{
    return count(value(LinkAllQuestionKey), LinkAllQuestionDefault);
}

void Settings::setLinkAllQuestionPoints(int points)
{
    setValue(LinkAllQuestionKey, points >= 0 ? points : LinkAllQuestionDefault);
}

int Settings::safetyCopyLimitMB()
{
    return count(value(SafetyCopyLimitKey), SafetyCopyLimitDefault);
}

void Settings::setSafetyCopyLimitMB(int megabytes)
{
    setValue(SafetyCopyLimitKey, megabytes >= 0 ? megabytes : SafetyCopyLimitDefault);
}

namespace {

// QSettings treats the slash as a group separator, so "theme" is stored as key theme in group
// Settings.
const QString GroupPrefix = QStringLiteral("Settings/");

// Returns null when there is no application object or the caller is on another thread; callers
// must then use a store of their own. The thread test also keeps the unlocked static pointer to a
// single thread.
QSettings* sharedStore()
{
    static QSettings* store = nullptr;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return nullptr;
    if (!store) {
        store = new QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
        // Written back as the application ends.
        qAddPostRoutine([] {
            // Deleting the QSettings writes pending changes. The pointer must then be cleared,
            // because a later application object in the same process, such as the second one
            // main() creates, would otherwise be given the deleted store; with null, the next call
            // opens a new one and registers this routine again.
            delete store;
            store = nullptr;
        });
    }
    return store;
}

} // namespace

// The GUI thread keeps one store, which the event loop writes back once per
// turn that changed it: a zoom step's three keys cost one write of the file,
// not three writes each synced to disk before the next. Other threads, and
// code running before the application exists, read and write through a
// store of their own per call, written back at once.
QVariant Settings::value(const QString& key)
{
    // A key that isn't stored comes back as an invalid QVariant, which the getters rely on to
    // choose their defaults.
    if (QSettings* store = sharedStore())
        return store->value(GroupPrefix + key);
    return QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"))
        .value(GroupPrefix + key);
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    if (QSettings* store = sharedStore()) {
        store->setValue(GroupPrefix + key, value);
        return;
    }
    // The temporary store is destroyed at the end of this statement, and its destructor does the
    // writing.
    QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"))
        .setValue(GroupPrefix + key, value);
}
