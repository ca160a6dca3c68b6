// Mouse input goes through the window system interface, the way the platform
// delivers it. Must come before the test library's headers.
#define QTEST_QPA_MOUSE_HANDLING

#include "app/core.h"
#include "app/settings.h"
#include "app/translations.h"
#include "database/gpsdatabase.h"
#include "navigation/mapnavigator.h"
#include "support/editorlaunch.h"
#include "support/testenvironment.h"
#include "ui/finddock.h"
#include "ui/gotodialog.h"
#include "ui/mainwindow.h"
#include "ui/mapstatus.h"
#include "view/scalebar.h"
#include "view/worldwidget.h"
#include "world/routehistory.h"
#include "world/viewport.h"
#include "world/worldmap.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Upper limit in milliseconds for the slow waits: opening a database, the window's first layout,
// the search for the modal dialog. The waits end as soon as their condition holds.
constexpr int WaitMs = 10000;

// Runs during static initialisation, so the default surface format is in place before main creates
// the application object. Setting it from initTestCase would be too late for that. The bool exists
// just to have an initialiser that runs, and initTestCase reads it.
const bool defaultFormatSet = [] {
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());
    return true;
}();

// A point to put into a test database. The coordinates are whole world units; makeDatabase gives
// each point a z of 0.
struct Fixture
{
    int x;
    int y;
    QString name;
};

// Spread far beyond one screen at the default zoom.
const QVector<Fixture> Spread = {{-30000, 5000, QStringLiteral("Северные ворота")},
                                 {120000, 90000, QStringLiteral("Harbour")},
                                 {4000, -70000, QStringLiteral("Рынок")},
                                 {100, 200, QStringLiteral("Mill")}};

// Types text into the widget with the keyboard, one key per character;
// unlike QTest::keyClicks it also takes letters outside ASCII.
void typeText(QWidget* widget, const QString& text)
{
    // Goes by UTF-16 unit, so a character outside the basic plane would arrive as two keys. The
    // names used here need one unit per letter.
    for (const QChar c : text) {
        // The key code is 0 and the letter travels in the event's text, which is what a line edit
        // inserts. sendEvent delivers at once and straight to the widget, so the caller must pick
        // the widget that has the focus.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace

// The ways of finding one's way in the real window, as main builds it, driven
// by real mouse and keyboard input on the test's display.
class tst_Wayfinding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusBarAfterAMouseMove();
    void zoomInEnglish_data();
    void zoomInEnglish();
    void undoneDeleteIsCountedAndFound();
    void openedAwayFromThePoints();
    void homeAndShiftHome();
    void findByKeyboard_data();
    void findByKeyboard();
    void findCountsBeyondTheList();
    void goToDialog();
    void scaleBarCorner();
    void recentFiles();
    void layoutRestoredAfterARestart();
    void winposWinsOverTheStoredLayout();
    void plainFileArgument();

private:
    bool start(const QStringList& options);
    // Writes the points to a new file, starts the application on it and returns true once the
    // database is open.
    bool startWith(const QVector<Fixture>& points, const QStringList& options);
    QString makeDatabase(const QString& name, const QVector<Fixture>& points);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool everyPointInView() const;
    QList<PointId> selectedIds() const;
    MapStatus* status() const { return m_core->mainWindow()->mapStatus(); }

    // Declared before m_core, so that the application is also destroyed before the directory if
    // cleanup does not get to run.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Core> m_core;
};

void tst_Wayfinding::initTestCase()
{
    TestEnvironment::prepare();
    QVERIFY(defaultFormatSet);
}

void tst_Wayfinding::init()
{
    // init runs before each test function and each data row. Clearing the store keeps a
    // multiplier, viewport, layout or recent file saved by one run from deciding the outcome of
    // the next.
    QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick")).clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_Wayfinding::cleanup()
{
    // The application goes first because its database file lies in the temporary directory, and
    // some platforms refuse to delete a file that is still open.
    m_core.reset();
    m_dir.reset();
}

bool tst_Wayfinding::start(const QStringList& options)
{
    // A failed start leaves m_core null and gives false. Callers wrap the call in QVERIFY, which
    // ends the test before m_core is dereferenced.
    m_core = EditorLaunch::startActive(options);
    return m_core != nullptr;
}

bool tst_Wayfinding::startWith(const QVector<Fixture>& points, const QStringList& options)
{
    const QString path = makeDatabase(QStringLiteral("routes.db3"), points);
    // The caller's options follow --dbpath. The database may open after start has returned, so the
    // event loop is run until the pointer is set; && keeps the lambda from touching a null m_core.
    return start(QStringList{QStringLiteral("--dbpath"), path} + options)
           && QTest::qWaitFor([this] { return m_core->worldMap()->database() != nullptr; }, WaitMs);
}

// Points get the ids 1, 2, ... in the order given, each linked to the next.
QString tst_Wayfinding::makeDatabase(const QString& name, const QVector<Fixture>& points)
{
    const QString path = m_dir->filePath(name);
    // A local object, gone when the function returns, so the test's own connection does not
    // outlive the writing of the file that the application then opens.
    GpsDatabase database(path);
    std::shared_ptr<GpsPoint> previous;
    for (const Fixture& point : points) {
        auto made = database.addPoint(point.x, point.y, 0, point.name);
        // The first point has no predecessor, so n points get n - 1 links: the four of Spread give
        // the three links that the status bar tests count.
        if (previous)
            database.addLink(previous.get(), made.get(), false);
        previous = made;
    }
    return path;
}

// A key as the window system delivers it: to whichever widget has the focus.
void tst_Wayfinding::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The click goes to the QWindow and not to a chosen widget, so a test that uses it also checks
    // that the focus is where it should be.
    QTest::keyClick(m_core->mainWindow()->windowHandle(), key, modifiers);
}

bool tst_Wayfinding::everyPointInView() const
{
    // Projects each point with the current view and asks whether it falls inside the widget's
    // pixels. One point outside is enough for false, and a database without points gives true.
    const Viewport view = m_core->worldMap()->view();
    const QRect pixels = m_core->worldWidget()->rect();
    for (const auto& entry : m_core->worldMap()->database()->points()) {
        if (!pixels.contains(view.worldToScreen(entry.second->position().toPointF())))
            return false;
    }
    return true;
}

QList<PointId> tst_Wayfinding::selectedIds() const
{
    // Keeps the order in which the database lists its selection. Comparing the whole list also
    // catches points that are selected but should not be.
    QList<PointId> ids;
    for (const auto& point : m_core->worldMap()->database()->selectedPoints())
        ids << point->id();
    return ids;
}

void tst_Wayfinding::statusBarAfterAMouseMove()
{
    // Stored before the start, since the new window takes its first multiplier from the settings.
    Settings::setMapMultiplier(2.5);
    QVERIFY(startWith(Spread, {QStringLiteral("--mappos"), QStringLiteral("1000,1000")}));
    WorldWidget* view = m_core->worldWidget();
    // Centred on the start position at the view's first size; a later
    // widening by the window's layout keeps the left and top edges.
    QTRY_VERIFY_WITH_TIMEOUT(m_core->worldMap()->view().rect().contains(QPoint(1000, 1000)),
                             WaitMs);

    // Odd numbers on purpose: at 2.5 units per pixel they end in a half, 252.5 and 207.5, which
    // qRound takes up to 253 and 208. An implementation that truncates would be one unit off.
    const QPoint pixel(101, 83);
    QTest::mouseMove(view, pixel);
    // Read after the wait above, so the expected position is worked out from the view that is
    // really shown and not from the start position.
    const Viewport shown = m_core->worldMap()->view();
    // The world point under the centre of the pixel, whole units.
    const qint64 x = shown.left() + qRound(101 * 2.5);
    const qint64 y = shown.top() + qRound(83 * 2.5);
    // Mouse input through the window system reaches the widget later than the call, hence a wait
    // instead of a plain comparison.
    QTRY_COMPARE(status()->cursorText(), QStringLiteral("x, y: %1, %2").arg(x).arg(y));
    QCOMPARE(status()->viewText(), QStringLiteral("2.5 ед./пиксель · уровень 0"));
    QCOMPARE(status()->countsText(), QStringLiteral("Точек: 4 · связей: 3 · выделено: 0"));

    // A wheel step at the same cursor changes what lies under it and the
    // multiplier; the status follows the next frame without a move.
    QWheelEvent wheel(QPointF(pixel), QPointF(view->mapToGlobal(pixel)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle delta of 120 is one notch of an ordinary wheel. The event is sent straight to the
    // view with the same pixel, so no mouse move takes place that could refresh the status by
    // itself.
    QApplication::sendEvent(view, &wheel);
    // One notch divides the multiplier by ZoomStep. The text shows four significant digits, so the
    // expected number is formatted the same way.
    QTRY_COMPARE(status()->viewText(), QStringLiteral("%1 ед./пиксель · уровень 0")
                                           .arg(QString::number(2.5 / Viewport::ZoomStep, 'g', 4)));
    // The zoom has changed the view, so the point under the unmoved cursor is worked out afresh.
    // The wait for the new multiplier is over by now, and the cursor text must have changed along
    // with it.
    const QPoint under = m_core->worldMap()->view().screenToWorld(pixel);
    QCOMPARE(status()->cursorText(), QStringLiteral("x, y: %1, %2").arg(under.x()).arg(under.y()));

    GpsDatabase* database = m_core->worldMap()->database();
    // The database is edited directly, past the map. The counts must follow within the call, as
    // the plain comparison after it does not run the event loop.
    database->setPointSelected(database->points().at(2).get(), true);
    QCOMPARE(status()->countsText(), QStringLiteral("Точек: 4 · связей: 3 · выделено: 1"));
    // Point 4 is the end of the chain, so exactly one link goes with it and three become two.
    // Point 2 stays selected.
    database->removePoint(database->points().at(4));
    QCOMPARE(status()->countsText(), QStringLiteral("Точек: 3 · связей: 2 · выделено: 1"));

    // The bot server's address is in the same status bar, once.
    const auto botStatus =
        m_core->mainWindow()->statusBar()->findChildren<QLabel*>(QStringLiteral("botServerStatus"));
    // Looks for all labels of that name, so a second copy in the status bar would fail the test
    // too.
    QCOMPARE(botStatus.size(), 1);
    QVERIFY(botStatus.first()->text().contains(QStringLiteral("127.0.0.1:")));

    // The pointer leaves the map for the status bar, and the cursor field must then show a dash
    // and not the last position.
    QTest::mouseMove(m_core->mainWindow()->statusBar(), QPoint(5, 5));
    QTRY_COMPARE(status()->cursorText(), QStringLiteral("x, y: —"));
}

void tst_Wayfinding::zoomInEnglish_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QString>("text");
    QTest::newRow("one unit") << 1.0 << QStringLiteral("1 unit/pixel · level 0");
    QTest::newRow("more") << 2.5 << QStringLiteral("2.5 units/pixel · level 0");
    // Below one is plural as well: the singular belongs to exactly 1, not to everything up to 1.
    QTest::newRow("less") << 0.8 << QStringLiteral("0.8 units/pixel · level 0");
}

// The zoom in the status bar takes the singular for one unit per pixel.
void tst_Wayfinding::zoomInEnglish()
{
    QFETCH(double, multiplier);
    QFETCH(QString, text);
    Settings::setMapMultiplier(multiplier);
    QVERIFY(startWith(Spread, {}));
    // Installed when the window is already up, so the status text has to be translated again in
    // place, without a restart.
    Translations english;
    english.install(QStringLiteral("en"));
    QTRY_COMPARE(status()->viewText(), text);
}

void tst_Wayfinding::undoneDeleteIsCountedAndFound()
{
    // Points that come back by undo, with their old ids in the middle of the
    // id range, are counted in the status bar and found again.
    QVERIFY(startWith(Spread, {}));
    WorldMap* map = m_core->worldMap();
    GpsDatabase* database = map->database();
    // Both selections are made in one transaction, and the commit is checked because the delete
    // below works on what is selected.
    database->beginTransaction();
    database->setPointSelected(database->points().at(2).get(), true);
    database->setPointSelected(database->points().at(3).get(), true);
    QVERIFY(database->commitTransaction());
    // Points 2 and 3 are the middle of the chain 1-2-3-4. Each of its three links touches one of
    // them, so two points remain and no link.
    map->removeSelectedObjects();
    QCOMPARE(database->points().size(), std::size_t(2));
    QCOMPARE(status()->countsText(), QStringLiteral("Точек: 2 · связей: 0 · выделено: 0"));
    // The search text is in lower case while the stored name begins with a capital, so the zero
    // counts only because the same search finds the point again after the undo.
    QCOMPARE(m_core->navigator()->search(QStringLiteral("рынок"), 10).total, qint64(0));

    map->history()->undo();
    QCOMPARE(database->points().size(), std::size_t(4));
    // Whether undo brings the selection back is left open here: the expected number is read from
    // the database, and the status bar just has to agree with it.
    QCOMPARE(status()->countsText(), QStringLiteral("Точек: 4 · связей: 3 · выделено: %1")
                                         .arg(database->selectedPoints().size()));
    const PointSearch::Result found = m_core->navigator()->search(QStringLiteral("рынок"), 10);
    // The point must return under its old id 3. A new id would leave the links and the earlier
    // history steps pointing at nothing.
    QCOMPARE(found.points, std::vector<PointId>{3});
    QCOMPARE(m_core->navigator()->search(QStringLiteral("#2"), 10).total, qint64(1));
}

void tst_Wayfinding::openedAwayFromThePoints()
{
    // The stored viewport is honoured; the status bar says that no point is
    // in view and offers to show them all.
    const QRect away(500000, 500000, 800, 600);
    // The farthest point of Spread is at 120000, 90000, so a view that begins at 500000, 500000
    // holds none of them. It has to be stored before the start.
    Settings::setViewportWorldLocation(away);
    QVERIFY(startWith(Spread, {}));
    QTRY_VERIFY(status()->isNoPointsNoticeShown());
    // Only the corner is compared, because the size of the view depends on the size the window
    // gives the map.
    QCOMPARE(m_core->worldMap()->viewport().topLeft(), away.topLeft());
    auto* button = status()->findChild<QPushButton*>(QStringLiteral("fitAllButton"));
    QVERIFY(button && button->isVisible());
    // Screen readers announce the accessible name, so it must not be empty.
    QVERIFY(!button->accessibleName().isEmpty());

    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(everyPointInView());
    QTRY_VERIFY(!status()->isNoPointsNoticeShown());
}

void tst_Wayfinding::homeAndShiftHome()
{
    // Begins far from all points, so that Home has something to do; the check that not every point
    // is in view proves it.
    QVERIFY(startWith(Spread, {QStringLiteral("--mappos"), QStringLiteral("900000,900000")}));
    QTRY_VERIFY(status()->isNoPointsNoticeShown());
    QVERIFY(!everyPointInView());

    key(Qt::Key_Home);
    QTRY_VERIFY(everyPointInView());
    // Fitting computes a multiplier from the extent of the points, and the result must still lie
    // in the range the viewport accepts.
    QVERIFY(Viewport::isValidMultiplier(m_core->worldMap()->mapMultiplier()));
    // Kept as the yardstick for Shift+Home: a smaller multiplier means fewer units per pixel, that
    // is, a closer view.
    const double fitted = m_core->worldMap()->mapMultiplier();

    GpsDatabase* database = m_core->worldMap()->database();
    database->beginTransaction();
    // Points 3 and 4 span 3900 by 70200 units, against 150000 by 160000 for all four, so fitting
    // them needs a clearly smaller multiplier. Point 2 then falls outside, which tells this apart
    // from a plain Home.
    database->setPointSelected(database->points().at(3).get(), true);
    database->setPointSelected(database->points().at(4).get(), true);
    QVERIFY(database->commitTransaction());
    key(Qt::Key_Home, Qt::ShiftModifier);
    QTRY_VERIFY(m_core->worldMap()->mapMultiplier() < fitted);
    const QRect view = m_core->worldMap()->viewport();
    QVERIFY(view.contains(QPoint(4000, -70000)));
    QVERIFY(view.contains(QPoint(100, 200)));
    QVERIFY(!view.contains(QPoint(120000, 90000)));

    // Nothing selected: the map stays and the status bar says why.
    database->clearSelection();
    // With an empty selection there is no extent to fit, so the viewport must be exactly the one
    // from before.
    key(Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(m_core->worldMap()->viewport(), view);
    QCOMPARE(m_core->mainWindow()->statusBar()->currentMessage(),
             QStringLiteral("Нет выделенных точек"));
}

// Each row gives the typed text, the summary expected while typing, the points selected by Enter
// and the centre the map goes to. If moves is false the centre is not used and the map has to stay
// put.
void tst_Wayfinding::findByKeyboard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QList<PointId>>("selected");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<bool>("moves");

    QTest::newRow("name in Cyrillic, other case")
        << QStringLiteral("РЫН") << QStringLiteral("Найдено: 1") << QList<PointId>{3}
        << QPoint(4000, -70000) << true;
    QTest::newRow("name in Latin letters") << QStringLiteral("harb") << QStringLiteral("Найдено: 1")
                                           << QList<PointId>{2} << QPoint(120000, 90000) << true;
    QTest::newRow("#id") << QStringLiteral("#4") << QStringLiteral("Найдено: 1")
                         << QList<PointId>{4} << QPoint(100, 200) << true;
    // A number alone is taken as an id, not as the start of a coordinate pair.
    QTest::newRow("bare id") << QStringLiteral("1") << QStringLiteral("Найдено: 1")
                             << QList<PointId>{1} << QPoint(-30000, 5000) << true;
    // A coordinate pair moves the map but selects nothing, as there need not be a point at that
    // place.
    QTest::newRow("x, y") << QStringLiteral("7000, -8000") << QStringLiteral("Координаты")
                          << QList<PointId>{} << QPoint(7000, -8000) << true;
    // Three numbers parted by spaces are accepted too. The third is z and has no part in the
    // centre: -123 456 9 leads to -123, 456.
    QTest::newRow("copy button x y z")
        << QStringLiteral("-123 456 9") << QStringLiteral("Координаты") << QList<PointId>{}
        << QPoint(-123, 456) << true;
    QTest::newRow("nothing matches") << QStringLiteral("zzz") << QStringLiteral("Ничего не найдено")
                                     << QList<PointId>{} << QPoint() << false;
}

void tst_Wayfinding::findByKeyboard()
{
    QFETCH(QString, text);
    QFETCH(QString, summary);
    QFETCH(QList<PointId>, selected);
    QFETCH(QPoint, centre);
    QFETCH(bool, moves);

    QVERIFY(startWith(Spread, {QStringLiteral("--mappos"), QStringLiteral("1000,1000")}));
    WorldMap* map = m_core->worldMap();
    // The view is centred on the start position at its first size; the
    // window's layout may still widen it afterwards, keeping its left edge.
    QTRY_VERIFY_WITH_TIMEOUT(map->view().rect().contains(QPoint(1000, 1000)), WaitMs);
    // Makes sure the map is not on the target already; otherwise the wait after Enter would pass
    // without any move.
    if (moves)
        QVERIFY(map->view() != map->view().centeredOn(centre.x(), centre.y()));
    FindDock* dock = m_core->mainWindow()->findDock();
    QVERIFY(!dock->isVisible());

    key(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(dock->isVisible());
    // The focus must have arrived before anything is typed, since the text goes to whichever
    // widget holds it at that moment.
    QTRY_COMPARE(QApplication::focusWidget(), dock->field());
    typeText(QApplication::focusWidget(), text);
    // The summary is compared before Enter is pressed, so it has to follow the typing itself.
    QCOMPARE(dock->summary(), summary);
    // Taken just before Enter, for the row in which nothing matches and the view must not change.
    const Viewport before = map->view();
    key(Qt::Key_Return);
    QCOMPARE(selectedIds(), selected);
    // The expected view is the present one centred on the target. Size and multiplier therefore
    // agree by themselves, and the comparison comes down to the centre.
    if (moves)
        QTRY_COMPARE(map->view(), map->view().centeredOn(centre.x(), centre.y()));
    else
        QCOMPARE(map->view(), before);

    // Esc closes the panel and gives the keyboard back to the map.
    key(Qt::Key_Escape);
    QTRY_VERIFY(!dock->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), m_core->worldWidget());
}

void tst_Wayfinding::findCountsBeyondTheList()
{
    QVector<Fixture> many;
    // Ids start at 1, so Camp i has the id i + 1. Fifty more than the list shows are enough to
    // tell the number found from the number listed.
    for (int i = 0; i < FindDock::MaxShown + 50; ++i)
        many.append({i * 10, 0, QStringLiteral("Camp %1").arg(i)});
    // Added last, so its id equals the number of points; the end of the test relies on that.
    many.append({5, 5, QStringLiteral("Gate")});
    QVERIFY(startWith(many, {}));
    FindDock* dock = m_core->mainWindow()->findDock();
    key(Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), dock->field());
    QTest::keyClicks(dock->field(), QStringLiteral("camp"));
    // The list stops at MaxShown, while the summary below still counts every match.
    QCOMPARE(dock->results()->count(), FindDock::MaxShown);
    QCOMPARE(dock->summary(), QStringLiteral("Найдено: %1, показаны первые %2")
                                  .arg(FindDock::MaxShown + 50)
                                  .arg(FindDock::MaxShown));

    // The list follows an edit: a renamed point is found under its new name.
    GpsDatabase* database = m_core->worldMap()->database();
    // Selects the old text, so that the first letter typed next replaces it.
    QTest::keyClick(dock->field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dock->field(), QStringLiteral("gate"));
    QCOMPARE(dock->results()->count(), 1);
    // Id 3 is Camp 2. Under its new name it matches the text that is still in the field, so the
    // count goes from 1 to 2 without another key.
    database->renamePoint(database->points().at(3), QStringLiteral("Old gate"));
    QCOMPARE(dock->summary(), QStringLiteral("Найдено: 2"));

    // Down walks into the list; Enter there chooses the current entry.
    QTest::keyClick(dock->field(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), dock->results());
    // Sent through the window, so it reaches the list only because the focus has moved there.
    // Enter then has to choose Gate, not the renamed point.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    QCOMPARE(selectedIds(), QList<PointId>{PointId(many.size())});
}

void tst_Wayfinding::goToDialog()
{
    QVERIFY(startWith(Spread, {QStringLiteral("--mappos"), QStringLiteral("1000,1000")}));
    WorldMap* map = m_core->worldMap();
    // Centred on the start position at the view's first size; a later
    // widening by the window's layout keeps the left and top edges.
    QTRY_VERIFY_WITH_TIMEOUT(map->view().rect().contains(QPoint(1000, 1000)), WaitMs);

    // The lambda below only records what it sees, and the checks come after the dialog has closed:
    // a failing QVERIFY inside the lambda would return from the lambda and not from the test.
    QString startText;
    QPoint centre;
    bool wordRefused = false;
    // The shortcut reaches the window a moment after the key; the dialog is
    // looked for until it is there, for at most WaitMs.
    QTimer poll;
    poll.setInterval(10);
    int polls = 0;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<GoToDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // Polls every 10 ms and gives up after 1001 of them, as 10010 is the first value above
            // WaitMs. The wait for the view then fails the test.
            if (++polls * poll.interval() > WaitMs)
                poll.stop();
            return;
        }
        // Stopped before the typing, so that the steps below run once.
        poll.stop();
        QLineEdit* field = dialog->field();
        // Read before anything is typed, as it should hold the centre of the map.
        startText = field->text();
        centre = map->view().screenToWorld(
            QPoint(m_core->worldWidget()->width() / 2, m_core->worldWidget()->height() / 2));
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::keyClicks(field, QStringLiteral("north"));
        // A word must neither give a position nor leave the OK button enabled. Both are recorded
        // while the word is still in the field.
        wordRefused = !dialog->position() && !ok->isEnabled();
        // Without this the coordinates would be appended to the word and refused with it.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("5000 -6000 7"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    // Started before the shortcut is sent: a modal dialog may keep control until it closes, and
    // then only a timer already running can reach it.
    poll.start();
    key(Qt::Key_G, Qt::ControlModifier);
    QTRY_COMPARE(map->view(), map->view().centeredOn(5000, -6000));
    // Enter must have closed the dialog as well as moved the map.
    QVERIFY(!QApplication::activeModalWidget());
    // It started on the centre of the map, and refused a word.
    QCOMPARE(startText, QStringLiteral("%1, %2").arg(centre.x()).arg(centre.y()));
    QVERIFY(wordRefused);
}

void tst_Wayfinding::scaleBarCorner()
{
    // At 2.5 units per pixel the expected 200 units are 80 pixels long; at 50, further down, 5000
    // units are 100 pixels.
    Settings::setMapMultiplier(2.5);
    // No database is given, so the scale bar has to be there without one.
    QVERIFY(start({}));
    WorldWidget* view = m_core->worldWidget();
    ScaleBar* bar = m_core->mainWindow()->scaleBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->parentWidget(), view);
    QCOMPARE(bar->length().worldUnits, qint64(200));
    QCOMPARE(bar->text(), QStringLiteral("200 ед."));
    // Bottom left: clear of the recording mark at the top left and of the
    // zoom buttons on the right.
    const QRect corner = bar->geometry();
    // Within the left quarter of the map, and below its upper three quarters.
    QVERIFY(corner.left() < view->width() / 4);
    QVERIFY(corner.bottom() > view->height() * 3 / 4);
    QVERIFY(!corner.intersects(QRect(0, 0, 200, 60)));
    for (QPushButton* button : view->findChildren<QPushButton*>())
        QVERIFY(!corner.intersects(button->geometry()));

    m_core->worldMap()->setMapMultiplier(50);
    // Asks for a new frame; the bar's length is then waited for and not expected at once.
    view->update();
    QTRY_COMPARE(bar->length().worldUnits, qint64(5000));
}

void tst_Wayfinding::recentFiles()
{
    QVERIFY(start({}));
    MainWindow* window = m_core->mainWindow();
    QStringList paths;
    for (const char* name : {"a.db3", "b.db3", "c.db3"}) {
        paths << makeDatabase(QString::fromLatin1(name), {{1, 1, QStringLiteral("P")}});
        // Emits the window's signal directly, which stands for choosing a path without opening a
        // file dialog. Waiting for the title before the next file fixes the order of the list.
        emit window->databasePathSelected(paths.last());
        QTRY_COMPARE(window->windowTitle(), paths.last());
    }
    // Removes b.db3, which is neither the open file nor the oldest entry, so its place in the
    // middle can be checked.
    QVERIFY(QFile::remove(paths.at(1)));

    QMenu* menu = window->recentFilesMenu();
    // File entries carry their path as data and other actions of the menu carry none, which is how
    // the two are told apart. It reads the menu anew on each call, so it can be used again after
    // the menu has changed.
    const auto entries = [menu] {
        QList<QAction*> files;
        for (QAction* action : menu->actions()) {
            if (action->data().isValid())
                files << action;
        }
        return files;
    };
    // The menu brings its entries up to date when it is about to show. Emitting the signal does
    // that without a popup on the screen.
    emit menu->aboutToShow();
    QList<QAction*> files = entries();
    // Newest first: c, b, a. The missing file keeps its place but is disabled and marked in its
    // text.
    QCOMPARE(files.size(), 3);
    QCOMPARE(files.at(0)->data().toString(), paths.at(2));
    QCOMPARE(files.at(1)->data().toString(), paths.at(1));
    QCOMPARE(files.at(2)->data().toString(), paths.at(0));
    QVERIFY(files.at(0)->isEnabled());
    QVERIFY(!files.at(1)->isEnabled());
    QVERIFY(files.at(1)->text().contains(QStringLiteral("(нет файла)")));

    // Opening an older one puts it first.
    files.at(2)->trigger();
    QTRY_COMPARE(window->windowTitle(), paths.at(0));
    QCOMPARE(Settings::recentFiles(), (QStringList{paths.at(0), paths.at(2), paths.at(1)}));

    QAction* removeMissing = nullptr;
    // The order has changed since the menu was last prepared, so the actions are fetched anew and
    // the older pointers are not used any more.
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Убрать отсутствующие файлы"))
            removeMissing = action;
    }
    QVERIFY(removeMissing && removeMissing->isEnabled());
    // Only b.db3 may go, both from the menu and from the settings; a and c keep their order.
    removeMissing->trigger();
    emit menu->aboutToShow();
    QCOMPARE(entries().size(), 2);
    QCOMPARE(Settings::recentFiles(), (QStringList{paths.at(0), paths.at(2)}));
    // The missing file was never created again.
    QVERIFY(!QFile::exists(paths.at(1)));
}

void tst_Wayfinding::layoutRestoredAfterARestart()
{
    QVERIFY(start({}));
    MainWindow* window = m_core->mainWindow();
    // Values the window would hardly have by itself, so finding them after the restart shows that
    // they were stored.
    window->move(60, 70);
    window->resize(930, 640);
    key(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(window->findDock()->isVisible());
    auto* links = window->findChild<QDockWidget*>(QStringLiteral("dockWidget_3"));
    links->hide();
    // The window system may apply a move or resize later. Without these waits the application
    // could close with the old geometry and store that.
    QTRY_COMPARE(window->size(), QSize(930, 640));
    QTRY_COMPARE(window->frameGeometry().topLeft(), QPoint(60, 70));
    // Destroying the application is the shutdown of this test; the layout has to be stored by the
    // time it is done.
    m_core.reset();

    QVERIFY(start({}));
    window = m_core->mainWindow();
    QTRY_COMPARE(window->size(), QSize(930, 640));
    QTRY_COMPARE(window->frameGeometry().topLeft(), QPoint(60, 70));
    // The find panel is hidden on a first start, so seeing it here means its state was restored.
    // The dock hidden above must stay hidden, and one left alone must stay visible.
    QVERIFY(window->findDock()->isVisible());
    QVERIFY(!window->findChild<QDockWidget*>(QStringLiteral("dockWidget_3"))->isVisible());
    QVERIFY(window->findChild<QDockWidget*>(QStringLiteral("dockWidget_2"))->isVisible());
}

void tst_Wayfinding::winposWinsOverTheStoredLayout()
{
    QVERIFY(start({}));
    // Puts a size into the stored layout that differs from both sizes expected later, so a
    // restored layout cannot pass for either.
    m_core->mainWindow()->resize(930, 640);
    QTRY_COMPARE(m_core->mainWindow()->size(), QSize(930, 640));
    m_core.reset();

    QVERIFY(start({QStringLiteral("--winpos"), QStringLiteral("10,20,800,600")}));
    // The last two of the four numbers are width and height.
    QTRY_COMPARE(m_core->mainWindow()->size(), QSize(800, 600));
    m_core.reset();
    // A --winpos of the wrong shape still keeps the stored layout away.
    QVERIFY(start({QStringLiteral("--winpos"), QStringLiteral("10,20")}));
    // Neither the stored 930 by 640 nor the 800 by 600 of the previous run, but the size the
    // window has when no geometry is applied.
    QCOMPARE(m_core->mainWindow()->size(), QSize(1067, 718));
}

void tst_Wayfinding::plainFileArgument()
{
    // The space in the name checks that the path is taken whole.
    const QString path = makeDatabase(QStringLiteral("open with.db3"), Spread);
    // The path stands alone, without --dbpath, as a desktop passes a file to open.
    QVERIFY(start({path}));
    QTRY_VERIFY_WITH_TIMEOUT(m_core->worldMap()->database(), WaitMs);
    QCOMPARE(m_core->worldMap()->database()->points().size(), std::size_t(4));
    QCOMPARE(m_core->mainWindow()->windowTitle(), path);
    QCOMPARE(Settings::recentFiles(), QStringList{path});
}

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(tst_Wayfinding)
#include "tst_wayfinding.moc"
