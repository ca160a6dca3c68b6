/*
 * Checks that Settings hands out usable values whatever the store holds, and that its setters keep
 * values under fixed keys. Two helpers go around Settings: store() plants a raw value and stored()
 * looks at the raw result, in the same group that Settings uses. The store is shared by the whole
 * process, so init() empties it before each test function and each data row. Several data-driven
 * tests plant a value, compare the getter's answer, then call the setter and look at both the raw
 * value and the getter.
 */
#include "app/settings.h"

#include "support/testenvironment.h"
#include "world/viewport.h"
#include "world/worldmap.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <limits>

namespace {

// QSettings cannot be copied, so returning it by value relies on C++17 building the object
// straight in the caller. The two names must match the ones Settings uses, or the helpers would
// work on a different store.
QSettings programSettings()
{
    return QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
}

// QSettings objects in one process that name the same location share their contents, so Settings
// sees the value at once although this temporary object is gone after the statement.
void store(const QString& key, const QVariant& value)
{
    programSettings().setValue(QStringLiteral("Settings/") + key, value);
}

// The raw value, before Settings has brought it into range; an invalid QVariant when the key is
// absent.
QVariant stored(const QString& key)
{
    return programSettings().value(QStringLiteral("Settings/") + key);
}

// QRect keeps its corners as int, so this is the last right or bottom edge a rectangle can have.
constexpr int Max = std::numeric_limits<int>::max();

} // namespace

// What the settings store holds may come from an older version, another
// platform or a hand edit: every value read is brought into its range.
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::prepare(); }
    // QTest calls this before each data row too, not once per function, so a row that stores
    // nothing really meets a missing key.
    void init() { programSettings().clear(); }

    void defaults();
    void writtenAndReadBack();
    void writtenWhenTheTurnEnds();
    void hostileMultiplier_data();
    void hostileMultiplier();
    void hostileViewport_data();
    void hostileViewport();
    void hostileTheme_data();
    void hostileTheme();
    void thresholds_data();
    void thresholds();
    void checkTolerances_data();
    void checkTolerances();
    void worldMapStartsFromSaneValues();
    void recordingDistances_data();
    void recordingDistances();
    void recordingSwitches();
    void hostileRecentFiles_data();
    void hostileRecentFiles();
};

// Depends on the empty store init() leaves: the getters must fall back to their defaults, and the
// key list afterwards shows that none of them stored its default on the way.
void tst_Settings::defaults()
{
    QCOMPARE(Settings::theme(), 0);
    QCOMPARE(Settings::unloadTiles(), true);
    QCOMPARE(Settings::mapDir(), QString());
    QCOMPARE(Settings::mapMultiplier(), 1.0);
    QCOMPARE(Settings::viewportWorldLocation(), QRect());
    // Reading writes nothing.
    QVERIFY(programSettings().allKeys().isEmpty());
}

// Compares each value twice, through the getter and raw under its key. A setter and getter that
// agreed on a wrong key would pass the first comparison but not the second.
void tst_Settings::writtenAndReadBack()
{
    Settings::setTheme(2);
    Settings::setUnloadTiles(false);
    Settings::setMapDir(QStringLiteral("maps/level"));
    Settings::setMapMultiplier(2.5);
    Settings::setViewportWorldLocation(QRect(-100, 200, 800, 600));
    QCOMPARE(Settings::theme(), 2);
    QCOMPARE(Settings::unloadTiles(), false);
    QCOMPARE(Settings::mapDir(), QStringLiteral("maps/level"));
    QCOMPARE(Settings::mapMultiplier(), 2.5);
    QCOMPARE(Settings::viewportWorldLocation(), QRect(-100, 200, 800, 600));
    // The keys keep their names, in the group "Settings".
    QCOMPARE(stored(QStringLiteral("theme")).toInt(), 2);
    QCOMPARE(stored(QStringLiteral("unloadTiles")).toBool(), false);
    QCOMPARE(stored(QStringLiteral("mapDir")).toString(), QStringLiteral("maps/level"));
    QCOMPARE(stored(QStringLiteral("mapMultiplier")).toDouble(), 2.5);
    QCOMPARE(stored(QStringLiteral("viewportWorldLocation")).toRect(), QRect(-100, 200, 800, 600));

    // Out-of-range values are never stored as they are.
    Settings::setMapMultiplier(-1.0);
    // Writing and reading treat a bad multiplier differently: the setter moves -1.0 up to the
    // smallest allowed value, while a stored -1 is read as 1.0 (see hostileMultiplier_data).
    QCOMPARE(stored(QStringLiteral("mapMultiplier")).toDouble(), Viewport::MinMultiplier);
    Settings::setTheme(9);
    // A theme has no nearest sensible neighbour: 9 becomes the default 0, not the highest theme.
    QCOMPARE(stored(QStringLiteral("theme")).toInt(), 0);
}

// The keys a turn of the event loop writes (a zoom step: the multiplier and
// the viewport) reach the file together as the turn ends, in one write,
// not one file write and sync to disk each.
void tst_Settings::writtenWhenTheTurnEnds()
{
    // Lets writes still pending from init() reach the file first; otherwise they could change it
    // between the two readings below.
    QCoreApplication::processEvents();
    const QString path = programSettings().fileName();
    // Reads the file itself, since a QSettings object would answer from memory and show the new
    // values before they are written. A file that is missing or cannot be opened counts as empty
    // text.
    const auto onDisk = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString before = onDisk();
    Settings::setMapMultiplier(3.5);
    Settings::setViewportWorldLocation(QRect(10, 20, 300, 400));
    // Both setters have run but the event loop has not turned, so the file must be unchanged,
    // while the getter below already returns the new 3.5 from memory.
    QCOMPARE(onDisk(), before);
    QCOMPARE(Settings::mapMultiplier(), 3.5);
    // Stands for the end of the turn: one pass has to bring both keys to the file.
    QCoreApplication::processEvents();
    const QString after = onDisk();
    QVERIFY2(after.contains(QStringLiteral("mapMultiplier=3.5")), qPrintable(after));
    // The store writes a rectangle as x, y, width and height, not as two corners.
    QVERIFY2(after.contains(QStringLiteral("viewportWorldLocation=@Rect(10 20 300 400)")),
             qPrintable(after));
}

// A bad multiplier is replaced by 1.0, not moved to the nearest limit: 1e300 and 30000 do not
// become the maximum. Both limits themselves are accepted.
void tst_Settings::hostileMultiplier_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("expected");

    // Stored as text, the way the store keeps them in its file.
    QTest::newRow("nan") << QVariant(QStringLiteral("nan")) << 1.0;
    QTest::newRow("inf") << QVariant(QStringLiteral("inf")) << 1.0;
    QTest::newRow("-inf") << QVariant(QStringLiteral("-inf")) << 1.0;
    QTest::newRow("1e300") << QVariant(1e300) << 1.0;
    QTest::newRow("30000") << QVariant(30000.0) << 1.0;
    QTest::newRow("1e-300") << QVariant(1e-300) << 1.0;
    QTest::newRow("-1") << QVariant(-1.0) << 1.0;
    QTest::newRow("0") << QVariant(0.0) << 1.0;
    QTest::newRow("text") << QVariant(QStringLiteral("wide")) << 1.0;
    // A type that has no conversion to a number falls back like unreadable text.
    QTest::newRow("a rectangle") << QVariant(QRect(1, 2, 3, 4)) << 1.0;
    QTest::newRow("2.5 as text") << QVariant(QStringLiteral("2.5")) << 2.5;
    QTest::newRow("smallest") << QVariant(Viewport::MinMultiplier) << Viewport::MinMultiplier;
    QTest::newRow("largest") << QVariant(Viewport::MaxMultiplier) << Viewport::MaxMultiplier;
}

void tst_Settings::hostileMultiplier()
{
    QFETCH(QVariant, value);
    QFETCH(double, expected);
    store(QStringLiteral("mapMultiplier"), value);
    QCOMPARE(Settings::mapMultiplier(), expected);
    // Reading does not write the value back.
    QCOMPARE(stored(QStringLiteral("mapMultiplier")), value);
}

// A viewport is taken whole or not at all: a bad one gives the null rectangle, with no attempt to
// trim it into range.
void tst_Settings::hostileViewport_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("ordinary") << QVariant(QRect(10, 20, 800, 600)) << QRect(10, 20, 800, 600);
    // The right edge is Max - 799 + 800 - 1 = Max, the furthest an 800 wide rectangle can reach,
    // so it must come back unchanged.
    QTest::newRow("up to the int maximum")
        << QVariant(QRect(QPoint(Max - 799, Max - 599), QPoint(Max, Max)))
        << QRect(QPoint(Max - 799, Max - 599), QPoint(Max, Max));
    // The right edge would be 2147483600 + 800 - 1 = 2147484399, which is 752 more than an int can
    // hold.
    QTest::newRow("wrapping past the int maximum")
        << QVariant(QStringLiteral("@Rect(2147483600 2147483600 800 600)")) << QRect();
    QTest::newRow("negative size") << QVariant(QStringLiteral("@Rect(0 0 -800 -600)")) << QRect();
    // Both edges fit an int here, as -2000000000 + 2100000000 - 1 = 99999999; what is out of range
    // is the width.
    QTest::newRow("huge size") << QVariant(QStringLiteral("@Rect(-2000000000 0 2100000000 600)"))
                               << QRect();
    // Nothing wraps in this one either: the right edge would be -2147482849. The left edge lies on
    // the int minimum itself.
    QTest::newRow("at the int minimum")
        << QVariant(QStringLiteral("@Rect(-2147483648 0 800 600)")) << QRect();
    QTest::newRow("text") << QVariant(QStringLiteral("somewhere")) << QRect();
    QTest::newRow("a number") << QVariant(12) << QRect();
}

void tst_Settings::hostileViewport()
{
    QFETCH(QVariant, value);
    QFETCH(QRect, expected);
    store(QStringLiteral("viewportWorldLocation"), value);
    QCOMPARE(Settings::viewportWorldLocation(), expected);
}

// The rows 3 and 4 stand on either side of the limit: 3 is the last theme accepted, 4 the first to
// become 0.
void tst_Settings::hostileTheme_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");

    QTest::newRow("3") << QVariant(3) << 3;
    QTest::newRow("4") << QVariant(4) << 0;
    QTest::newRow("-1") << QVariant(-1) << 0;
    QTest::newRow("int maximum") << QVariant(Max) << 0;
    QTest::newRow("text") << QVariant(QStringLiteral("dark")) << 0;
}

void tst_Settings::hostileTheme()
{
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    store(QStringLiteral("theme"), value);
    QCOMPARE(Settings::theme(), expected);
}

// Three whole-number settings share one test; the key column says which getter and setter a row
// uses. An invalid QVariant in the value column means that nothing is stored.
void tst_Settings::thresholds_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");

    const QString remove = QStringLiteral("deleteQuestionPoints");
    const QString link = QStringLiteral("linkAllQuestionPoints");
    const QString copy = QStringLiteral("safetyCopyLimitMB");
    QTest::newRow("delete: missing") << remove << QVariant() << 20;
    // Zero is a valid choice and stays 0, while a negative number or text gives the default 20.
    QTest::newRow("delete: 0 asks always") << remove << QVariant(0) << 0;
    QTest::newRow("delete: -5") << remove << QVariant(-5) << 20;
    QTest::newRow("delete: text") << remove << QVariant(QStringLiteral("many")) << 20;
    QTest::newRow("link all: missing") << link << QVariant() << 50;
    QTest::newRow("link all: 300") << link << QVariant(300) << 300;
    QTest::newRow("copy limit: missing") << copy << QVariant() << 200;
    QTest::newRow("copy limit: 1024") << copy << QVariant(QStringLiteral("1024")) << 1024;
    QTest::newRow("copy limit: -1") << copy << QVariant(-1) << 200;
}

void tst_Settings::thresholds()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    // Storing an invalid QVariant is not the same as having no key, so the "missing" rows skip the
    // call.
    if (value.isValid())
        store(key, value);
    // Keys not named here fall through to the last getter. A new key in the data needs its own
    // branch both here and in the setter chain below.
    const auto read = [&key] {
        return key == QLatin1String("deleteQuestionPoints")    ? Settings::deleteQuestionPoints()
               : key == QLatin1String("linkAllQuestionPoints") ? Settings::linkAllQuestionPoints()
                                                               : Settings::safetyCopyLimitMB();
    };
    QCOMPARE(read(), expected);
    // Setters store under the same key.
    if (key == QLatin1String("deleteQuestionPoints"))
        Settings::setDeleteQuestionPoints(7);
    else if (key == QLatin1String("linkAllQuestionPoints"))
        Settings::setLinkAllQuestionPoints(7);
    else
        Settings::setSafetyCopyLimitMB(7);
    // 7 is neither a default nor an expected value of any row, so a setter that did nothing would
    // show.
    QCOMPARE(stored(key).toInt(), 7);
    QCOMPARE(read(), 7);
}

// Each of the three keys gets the same seven rows, 21 in all. Zero means off and is also the
// default, so a missing value and an unusable one end the same way.
void tst_Settings::recordingDistances_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("expected");

    for (const char* key : {"recordMinSpacing", "recordSnapDistance", "recordJumpLimit"}) {
        const QString name = QString::fromLatin1(key);
        QTest::addRow("%s: missing is off", key) << name << QVariant() << 0.0;
        QTest::addRow("%s: 150", key) << name << QVariant(150.0) << 150.0;
        QTest::addRow("%s: 2.5 as text", key) << name << QVariant(QStringLiteral("2.5")) << 2.5;
        // An int, not a double: the getter has to convert the number before it can judge its sign.
        QTest::addRow("%s: negative is off", key) << name << QVariant(-10) << 0.0;
        QTest::addRow("%s: nan is off", key) << name << QVariant(QStringLiteral("nan")) << 0.0;
        QTest::addRow("%s: inf is off", key) << name << QVariant(QStringLiteral("inf")) << 0.0;
        QTest::addRow("%s: text is off", key) << name << QVariant(QStringLiteral("far")) << 0.0;
    }
}

void tst_Settings::recordingDistances()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(double, expected);
    if (value.isValid())
        store(key, value);
    // As in thresholds(), a key without a branch of its own goes to the last getter.
    const auto read = [&key] {
        return key == QLatin1String("recordMinSpacing")     ? Settings::recordMinSpacing()
               : key == QLatin1String("recordSnapDistance") ? Settings::recordSnapDistance()
                                                            : Settings::recordJumpLimit();
    };
    QCOMPARE(read(), expected);
    if (key == QLatin1String("recordMinSpacing"))
        Settings::setRecordMinSpacing(75);
    else if (key == QLatin1String("recordSnapDistance"))
        Settings::setRecordSnapDistance(75);
    else
        Settings::setRecordJumpLimit(75);
    QCOMPARE(stored(key).toDouble(), 75.0);
    QCOMPARE(read(), 75.0);
}

// The defaults are on, so the getters can return false at the end only because of what the setters
// stored.
void tst_Settings::recordingSwitches()
{
    // Both on when nothing is stored.
    QVERIFY(Settings::recordSkipRepeats());
    QVERIFY(Settings::showTrails());
    Settings::setRecordSkipRepeats(false);
    Settings::setShowTrails(false);
    QCOMPARE(stored(QStringLiteral("recordSkipRepeats")), QVariant(false));
    QCOMPARE(stored(QStringLiteral("showTrails")), QVariant(false));
    QVERIFY(!Settings::recordSkipRepeats());
    QVERIFY(!Settings::showTrails());
}

// Unlike the recording distances, these have no "off": 0 is refused like a negative number, and
// the setting's own default (1, 5000 or 1000) takes its place. 1e300 is finite but still too
// large.
void tst_Settings::checkTolerances_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("expected");

    const QString duplicate = QStringLiteral("checkDuplicateTolerance");
    const QString length = QStringLiteral("checkLongLinkLength");
    const QString height = QStringLiteral("checkSteepLinkHeight");
    QTest::newRow("duplicate: missing") << duplicate << QVariant() << 1.0;
    QTest::newRow("duplicate: 0.5") << duplicate << QVariant(0.5) << 0.5;
    QTest::newRow("duplicate: 0") << duplicate << QVariant(0.0) << 1.0;
    QTest::newRow("duplicate: nan") << duplicate << QVariant(QStringLiteral("nan")) << 1.0;
    QTest::newRow("long: missing") << length << QVariant() << 5000.0;
    QTest::newRow("long: 12000 as text") << length << QVariant(QStringLiteral("12000")) << 12000.0;
    QTest::newRow("long: -3") << length << QVariant(-3.0) << 5000.0;
    QTest::newRow("long: 1e300") << length << QVariant(1e300) << 5000.0;
    QTest::newRow("steep: missing") << height << QVariant() << 1000.0;
    QTest::newRow("steep: inf") << height << QVariant(QStringLiteral("inf")) << 1000.0;
    QTest::newRow("steep: text") << height << QVariant(QStringLiteral("high")) << 1000.0;
    QTest::newRow("steep: 250") << height << QVariant(250) << 250.0;
}

void tst_Settings::checkTolerances()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(double, expected);
    if (value.isValid())
        store(key, value);
    const RouteCheckOptions options = Settings::routeCheckOptions();
    // Picks the field by the ending of the key; a key with neither ending is taken for the steep
    // link height.
    const double read = key.endsWith(QLatin1String("Tolerance")) ? options.duplicateTolerance
                        : key.endsWith(QLatin1String("Length"))  ? options.longLinkLength
                                                                 : options.steepLinkHeight;
    QCOMPARE(read, expected);

    // Written back as given when valid, as the default otherwise.
    RouteCheckOptions written;
    written.duplicateTolerance = 2.5;
    // The setter checks as well: -1 is stored as 5000, also in the row that planted 12000 before,
    // so the old value is not simply left in place.
    written.longLinkLength = -1;
    Settings::setRouteCheckOptions(written);
    QCOMPARE(Settings::routeCheckOptions().duplicateTolerance, 2.5);
    QCOMPARE(Settings::routeCheckOptions().longLinkLength, 5000.0);
    QCOMPARE(stored(QStringLiteral("checkLongLinkLength")).toDouble(), 5000.0);
}

void tst_Settings::worldMapStartsFromSaneValues()
{
    // Stored before the map is made, so that it starts from bad values: its multiplier must be 1.0
    // and its viewport null.
    store(QStringLiteral("mapMultiplier"), QStringLiteral("nan"));
    store(QStringLiteral("viewportWorldLocation"),
          QStringLiteral("@Rect(2147483600 2147483600 800 600)"));
    WorldMap map;
    QCOMPARE(map.mapMultiplier(), 1.0);
    QCOMPARE(map.viewport(), QRect());
    // Centring at the very end keeps the viewport in range.
    map.setViewport(QRect(0, 0, 800, 600));
    // Centred on Max, a viewport 800 wide would end some 400 past the int range. It is moved back
    // instead and keeps its size: left edge 2147482848, right edge 2147483647.
    map.centerOn(Max, Max);
    QCOMPARE(map.viewport(), QRect(QPoint(Max - 799, Max - 599), QPoint(Max, Max)));
    // Closes the circle: the rectangle the map saves at the limit must pass the range check when
    // Settings reads it again.
    map.saveViewport();
    QCOMPARE(Settings::viewportWorldLocation(),
             QRect(QPoint(Max - 799, Max - 599), QPoint(Max, Max)));
    QCOMPARE(Settings::mapMultiplier(), 1.0);
}

void tst_Settings::hostileRecentFiles_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("expected");

    const QString a = QStringLiteral("routes/a.db3");
    const QString b = QStringLiteral("routes/b.db3");
    // A single string instead of a list counts as a list of one.
    QTest::newRow("one entry written by hand") << QVariant(a) << QStringList{a};
    // The first of the repeated entries keeps its place: a, empty, a, b becomes a, b.
    QTest::newRow("repeated and empty entries")
        << QVariant(QStringList{a, QString(), a, b}) << QStringList{a, b};
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("r%1.db3").arg(i);
    // The front of the list survives, so the entries dropped are those at the end, r9.db3 among
    // them.
    QTest::newRow("more than eight")
        << QVariant(ten) << QStringList(ten.mid(0, Settings::MaxRecentFiles));
    // The number must not turn into a file named "12".
    QTest::newRow("a number") << QVariant(12) << QStringList();
    QTest::newRow("a rectangle") << QVariant(QRect(1, 2, 3, 4)) << QStringList();
}

void tst_Settings::hostileRecentFiles()
{
    QFETCH(QVariant, value);
    QFETCH(QStringList, expected);
    store(QStringLiteral("recentFiles"), value);
    QCOMPARE(Settings::recentFiles(), expected);
}

QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
