// Mouse input goes through the window system interface, the way the platform
// delivers it: the toolkit does the hit testing, the grabs and the double-click
// detection itself. Must come before the test library's headers.
#define QTEST_QPA_MOUSE_HANDLING

#include "app/core.h"
#include "app/translations.h"
#include "botlink/playersmodel.h"
#include "botlink/zelvarsocketserver.h"
#include "botsim/frameencoder.h"
#include "database/gpsdatabase.h"
#include "database/gpslink.h"
#include "database/gpspoint.h"
#include "models/routeanalyzer.h"
#include "models/routechecksmodel.h"
#include "support/editorlaunch.h"
#include "support/testenvironment.h"
#include "ui/mainwindow.h"
#include "ui/routechecksdock.h"
#include "view/worldwidget.h"
#include "world/routehistory.h"
#include "world/worldmap.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QSurfaceFormat>
#include <QTableView>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

namespace {

// Bounded waits for things that happen in the event loop.
constexpr int WaitMs = 10000;

struct Fixture
{
    int x;
    int y;
    int z;
    QString name;
};

// "id:x,y,z:name", the way both the file and memory are compared below.
QString pointText(int id, double x, double y, double z, const QString& name)
{
    return QStringLiteral("%1:%2,%3,%4:%5")
        .arg(id)
        .arg(QString::number(x), QString::number(y), QString::number(z), name);
}

// "start-end" for a two-way link, "start>end" for a one-way link.
QString linkText(int start, int end, bool oneWay)
{
    return QStringLiteral("%1%2%3")
        .arg(start)
        .arg(oneWay ? QLatin1Char('>') : QLatin1Char('-'))
        .arg(end);
}

// The rows of a query on the database file, through a connection of its own
// that only reads, each row turned into text by format.
template <typename Format>
QStringList readFile(const QString& path, const char* sql, Format format)
{
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("cannot open %1").arg(path)};
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        rows << QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows << format(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

QStringList filePoints(const QString& path)
{
    return readFile(
        path, "SELECT id, x, y, z, name FROM point ORDER BY id;", [](sqlite3_stmt* row) {
            return pointText(
                sqlite3_column_int(row, 0), sqlite3_column_double(row, 1),
                sqlite3_column_double(row, 2), sqlite3_column_double(row, 3),
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 4))));
        });
}

QStringList fileLinks(const QString& path)
{
    return readFile(path, "SELECT start_point_id, end_point_id, one_way FROM link ORDER BY id;",
                    [](sqlite3_stmt* row) {
                        return linkText(sqlite3_column_int(row, 0), sqlite3_column_int(row, 1),
                                        sqlite3_column_int(row, 2) != 0);
                    });
}

} // namespace

// The editor as a whole, as main builds it, on the test's display with real
// OpenGL, a real database file and real sockets, driven through its widgets
// with mouse and keyboard events.
class tst_Editor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startOptionsAreApplied();
    void doubleClicksDrawALinkedPath_data();
    void doubleClicksDrawALinkedPath();
    void dragOnAPoint_data();
    void dragOnAPoint();
    void escapeClearsAndDeleteRemovesTheSelection();
    void undoAndRedoWithKeysAndMenu();
    void rubberBandSelects_data();
    void rubberBandSelects();
    void botCharacterIsFollowedAndRecorded();
    void simulatorWalkIsRecorded();
    void panPausesFollowingAndFResumes();
    void silentAndClosedCharacters();
    void levelAndLanguageSwitch();
    void closingTheDatabase();
    void databaseSwitchWhileAPointIsHeld();
    void dialogDuringAMapDrag();
    void keysReachTheMapAfterToolbarClicks();
    void mapDragAtAFractionalMultiplier_data();
    void mapDragAtAFractionalMultiplier();
    void wheelZoomKeepsThePointUnderTheCursor();
    void routeChecksDock();
    void pathProbe();

private:
    bool startEditor(const QStringList& options);
    bool startWithDatabase(const QVector<Fixture>& points,
                           const QVector<QPair<int, int>>& twoWayLinks, QPoint centre);
    QString makeDatabase(const QVector<Fixture>& points,
                         const QVector<QPair<int, int>>& twoWayLinks);
    bool waitForCentre(QPoint centre) const;

    QPoint screenOf(int x, int y) const;
    bool isFreeMapSpot(QPoint position) const;
    bool clickAt(QPoint position, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool doubleClickAt(QPoint position);
    bool dragOnMap(QPoint from, QPoint to);
    void pressCtrl(Qt::Key key);
    QPushButton* toolButton(const QString& toolTip) const;
    bool chooseMenuEntry(const QString& menuTitle, const QString& entry);
    void moveOnMap(QPoint position, Qt::MouseButtons buttons);
    void keyToWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    QPoint viewportCentre() const;
    QStringList memoryPoints() const;
    QStringList memoryLinks() const;
    QList<int> selectedIds() const;
    QList<int> tableIds() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<Translations> m_translations;
    std::unique_ptr<Core> m_core;
};

void tst_Editor::initTestCase()
{
    TestEnvironment::prepare();
}

void tst_Editor::init()
{
    QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick")).clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("routes.db3"));
}

void tst_Editor::cleanup()
{
    m_core.reset();
    m_translations.reset();
    m_dir.reset();
}

bool tst_Editor::startEditor(const QStringList& options)
{
    m_core = EditorLaunch::startActive(options);
    return m_core != nullptr;
}

bool tst_Editor::startWithDatabase(const QVector<Fixture>& points,
                                   const QVector<QPair<int, int>>& twoWayLinks, QPoint centre)
{
    m_path = makeDatabase(points, twoWayLinks);
    const QString position = QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y());
    return startEditor({QStringLiteral("--dbpath"), m_path, QStringLiteral("--mappos"), position})
           && QTest::qWaitFor([this] { return m_core->worldMap()->database() != nullptr; }, WaitMs)
           && waitForCentre(centre);
}

// Points get the ids 1, 2, ... in the order given; links name them by id.
QString tst_Editor::makeDatabase(const QVector<Fixture>& points,
                                 const QVector<QPair<int, int>>& twoWayLinks)
{
    GpsDatabase database(m_path);
    QVector<std::shared_ptr<GpsPoint>> made;
    for (const Fixture& point : points)
        made.append(database.addPoint(point.x, point.y, point.z, point.name));
    for (const auto& link : twoWayLinks)
        database.addLink(made.at(link.first - 1).get(), made.at(link.second - 1).get(), false);
    return m_path;
}

bool tst_Editor::waitForCentre(QPoint centre) const
{
    return QTest::qWaitFor([&] { return viewportCentre() == centre; }, WaitMs);
}

QPoint tst_Editor::screenOf(int x, int y) const
{
    const QRect viewport = m_core->worldMap()->viewport();
    const double s = m_core->worldMap()->mapMultiplier();
    return QPoint(qRound((x - viewport.left()) / s), qRound((y - viewport.top()) / s));
}

// Inside the map view and not on one of the zoom buttons floating over it.
bool tst_Editor::isFreeMapSpot(QPoint position) const
{
    WorldWidget* view = m_core->worldWidget();
    return view->rect().contains(position) && !view->childAt(position);
}

bool tst_Editor::clickAt(QPoint position, Qt::KeyboardModifiers modifiers)
{
    if (!isFreeMapSpot(position))
        return false;
    QTest::mouseClick(m_core->worldWidget(), Qt::LeftButton, modifiers, position);
    return true;
}

bool tst_Editor::doubleClickAt(QPoint position)
{
    if (!isFreeMapSpot(position))
        return false;
    QTest::mouseDClick(m_core->worldWidget(), Qt::LeftButton, Qt::NoModifier, position);
    return true;
}

// A left drag with a stop half way, as a hand moves.
bool tst_Editor::dragOnMap(QPoint from, QPoint to)
{
    if (!isFreeMapSpot(from) || !isFreeMapSpot(to))
        return false;
    WorldWidget* view = m_core->worldWidget();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view, (from + to) / 2);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    return true;
}

// A mouse move over the map with the buttons the toolkit would report held.
void tst_Editor::moveOnMap(QPoint position, Qt::MouseButtons buttons)
{
    WorldWidget* view = m_core->worldWidget();
    QMouseEvent event(QEvent::MouseMove, QPointF(position), QPointF(view->mapToGlobal(position)),
                      Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// A key as the window system delivers it: to whichever widget has the focus.
void tst_Editor::keyToWindow(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_core->mainWindow()->windowHandle(), key, modifiers);
}

// A button's shortcut clicks it a moment later, the way the toolkit animates
// the press; callers wait for the effect.
void tst_Editor::pressCtrl(Qt::Key key)
{
    QTest::keyClick(m_core->mainWindow(), key, Qt::ControlModifier);
}

QPushButton* tst_Editor::toolButton(const QString& toolTip) const
{
    const auto buttons = m_core->mainWindow()->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->toolTip() == toolTip)
            return button;
    }
    return nullptr;
}

// Opens the menu by a click on its title in the menu bar and clicks the entry.
bool tst_Editor::chooseMenuEntry(const QString& menuTitle, const QString& entry)
{
    QMenuBar* bar = m_core->mainWindow()->menuBar();
    QMenu* menu = nullptr;
    const auto titles = bar->actions();
    for (QAction* title : titles) {
        if (title->text() == menuTitle)
            menu = title->menu();
    }
    if (!menu)
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitForWindowExposed(menu))
        return false;
    const auto entries = menu->actions();
    for (QAction* action : entries) {
        if (action->text() == entry) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(action).center());
            return QTest::qWaitFor([menu] { return !menu->isVisible(); }, WaitMs);
        }
    }
    return false;
}

QPoint tst_Editor::viewportCentre() const
{
    const QRect viewport = m_core->worldMap()->viewport();
    return QPoint(viewport.left() + (viewport.right() - viewport.left()) / 2,
                  viewport.top() + (viewport.bottom() - viewport.top()) / 2);
}

QStringList tst_Editor::memoryPoints() const
{
    QStringList points;
    if (GpsDatabase* database = m_core->worldMap()->database()) {
        for (const auto& entry : database->points()) {
            const QVector3D position = entry.second->position();
            points << pointText(entry.first, double(position.x()), double(position.y()),
                                double(position.z()), entry.second->name());
        }
    }
    return points;
}

QStringList tst_Editor::memoryLinks() const
{
    QStringList links;
    if (GpsDatabase* database = m_core->worldMap()->database()) {
        for (const auto& entry : database->links()) {
            const GpsLink& link = *entry.second;
            links << linkText(link.start()->id(), link.end()->id(), link.isOneWay());
        }
    }
    return links;
}

QList<int> tst_Editor::selectedIds() const
{
    QList<int> ids;
    if (GpsDatabase* database = m_core->worldMap()->database()) {
        for (const auto& entry : database->points()) {
            if (entry.second->isSelected())
                ids << entry.first;
        }
    }
    return ids;
}

// The key column of the selected points table.
QList<int> tst_Editor::tableIds() const
{
    QList<int> ids;
    const QAbstractItemModel* model = m_core->mainWindow()->pointsTableView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        ids << model->index(row, 0).data().toInt();
    return ids;
}

void tst_Editor::startOptionsAreApplied()
{
    m_path = makeDatabase(
        {{5980, 3990, 0, QStringLiteral("Mill")}, {6030, 4020, 0, QStringLiteral("Ford")}},
        {{1, 2}});
    // Some shells hand the quotes of a quoted path through.
    QVERIFY(startEditor({QStringLiteral("--winpos"), QStringLiteral("40,50,1000,700"),
                         QStringLiteral("--dbpath"), QLatin1Char('"') + m_path + QLatin1Char('"'),
                         QStringLiteral("--mappos"), QStringLiteral("6000,4000"),
                         QStringLiteral("--maplevel"), QStringLiteral("3")}));
    MainWindow* window = m_core->mainWindow();
    WorldMap* map = m_core->worldMap();

    QTRY_COMPARE(window->frameGeometry().topLeft(), QPoint(40, 50));
    QCOMPARE(window->size(), QSize(1000, 700));

    QTRY_VERIFY_WITH_TIMEOUT(map->database(), WaitMs);
    QCOMPARE(memoryPoints(), (QStringList{QStringLiteral("1:5980,3990,0:Mill"),
                                          QStringLiteral("2:6030,4020,0:Ford")}));
    QCOMPARE(memoryLinks(), QStringList{QStringLiteral("1-2")});
    // The title names the database --dbpath opened, without the quotes.
    QCOMPARE(window->windowTitle(), m_path);

    QTRY_COMPARE_WITH_TIMEOUT(viewportCentre(), QPoint(6000, 4000), WaitMs);
    const QRect viewport = map->viewport();
    QCOMPARE(viewport.width(), m_core->worldWidget()->width());
    QCOMPARE(viewport.height(), m_core->worldWidget()->height());
    QCOMPARE(map->mapLevel(), qint16(3));

    // The markers are drawn where the points are: the picture differs from
    // the empty background there.
    const QPoint mill = screenOf(5980, 3990);
    const QPoint empty = mill + QPoint(0, -60);
    QVERIFY(isFreeMapSpot(mill));
    QVERIFY(isFreeMapSpot(empty));
    const QImage frame = m_core->worldWidget()->grabFramebuffer();
    QVERIFY(frame.pixel(mill) != frame.pixel(empty));
}

void tst_Editor::doubleClicksDrawALinkedPath_data()
{
    QTest::addColumn<QString>("modeToolTip");
    QTest::addColumn<int>("shortcutKey");
    QTest::addColumn<bool>("oneWay");

    QTest::newRow("two-way mode from its button")
        << QStringLiteral("Добавлять двухстороннюю связь (CTRL+1)") << 0 << false;
    QTest::newRow("one-way mode from Ctrl+2")
        << QStringLiteral("Добавлять одностороннюю связь (CTRL+2)") << int(Qt::Key_2) << true;
}

void tst_Editor::doubleClicksDrawALinkedPath()
{
    QFETCH(QString, modeToolTip);
    QFETCH(int, shortcutKey);
    QFETCH(bool, oneWay);

    QVERIFY(startWithDatabase(
        {{4900, 3000, 3, QStringLiteral("A")}, {5100, 3000, 9, QStringLiteral("B")}}, {},
        QPoint(5000, 3000)));
    QPushButton* mode = toolButton(modeToolTip);
    QVERIFY(mode);
    if (shortcutKey)
        pressCtrl(Qt::Key(shortcutKey));
    else
        QTest::mouseClick(mode, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(mode->isChecked(), WaitMs);

    // Each new point takes the z of the point nearest to it; nothing is
    // selected before the first one, so it starts the path unlinked.
    QVERIFY(doubleClickAt(screenOf(4930, 2960)));
    QVERIFY(doubleClickAt(screenOf(5060, 2970)));
    QVERIFY(doubleClickAt(screenOf(5000, 3060)));
    // Too close to the last point: nothing is added. Eight pixels away is
    // far enough.
    QVERIFY(doubleClickAt(screenOf(5000, 3060) + QPoint(5, 4)));
    QVERIFY(doubleClickAt(screenOf(5000, 3060) + QPoint(8, 0)));

    const QStringList points{QStringLiteral("1:4900,3000,3:A"), QStringLiteral("2:5100,3000,9:B"),
                             QStringLiteral("3:4930,2960,3:"),  QStringLiteral("4:5060,2970,9:"),
                             QStringLiteral("5:5000,3060,9:"),  QStringLiteral("6:5008,3060,9:")};
    const QStringList links{linkText(3, 4, oneWay), linkText(4, 5, oneWay), linkText(5, 6, oneWay)};
    QCOMPARE(memoryPoints(), points);
    QCOMPARE(memoryLinks(), links);
    QCOMPARE(filePoints(m_path), points);
    QCOMPARE(fileLinks(m_path), links);
    QCOMPARE(selectedIds(), QList<int>{6});
}

void tst_Editor::dragOnAPoint_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("moves");

    QTest::newRow("40 by 30 pixels moves the point") << QPoint(40, 30) << true;
    QTest::newRow("10 pixels moves the point") << QPoint(6, 8) << true;
    QTest::newRow("under 10 pixels is a click") << QPoint(6, 7) << false;
}

void tst_Editor::dragOnAPoint()
{
    QFETCH(QPoint, offset);
    QFETCH(bool, moves);

    QVERIFY(startWithDatabase(
        {{4950, 2980, 1, QStringLiteral("A")}, {5050, 3020, 2, QStringLiteral("B")}}, {{1, 2}},
        QPoint(5000, 3000)));
    const QPoint from = screenOf(4950, 2980);
    QVERIFY(dragOnMap(from, from + offset));

    const QString moved =
        pointText(1, 4950 + offset.x(), 2980 + offset.y(), 1, QStringLiteral("A"));
    const QStringList points{moves ? moved : QStringLiteral("1:4950,2980,1:A"),
                             QStringLiteral("2:5050,3020,2:B")};
    QCOMPARE(memoryPoints(), points);
    QCOMPARE(filePoints(m_path), points);
    QCOMPARE(fileLinks(m_path), QStringList{QStringLiteral("1-2")});
    // A move leaves the selection alone; a click selects the point.
    QCOMPARE(selectedIds(), moves ? QList<int>() : QList<int>{1});
}

void tst_Editor::escapeClearsAndDeleteRemovesTheSelection()
{
    QVERIFY(startWithDatabase({{4900, 2950, 0, QStringLiteral("A")},
                               {5000, 2950, 0, QStringLiteral("B")},
                               {5100, 2950, 0, QStringLiteral("C")},
                               {5000, 3080, 0, QStringLiteral("D")}},
                              {{1, 2}, {2, 3}, {3, 4}}, QPoint(5000, 3000)));
    WorldWidget* view = m_core->worldWidget();

    // Ctrl at the release adds the clicked point to the selection.
    QVERIFY(clickAt(screenOf(5000, 2950)));
    QVERIFY(clickAt(screenOf(5000, 3080), Qt::ControlModifier));
    QCOMPARE(selectedIds(), (QList<int>{2, 4}));
    QCOMPARE(tableIds(), (QList<int>{2, 4}));

    QTest::keyClick(view, Qt::Key_Escape);
    QCOMPARE(selectedIds(), QList<int>());

    QVERIFY(clickAt(screenOf(5000, 2950)));
    QVERIFY(clickAt(screenOf(5100, 2950), Qt::ControlModifier));
    QCOMPARE(selectedIds(), (QList<int>{2, 3}));
    QTest::keyClick(view, Qt::Key_Delete);

    const QStringList points{QStringLiteral("1:4900,2950,0:A"), QStringLiteral("4:5000,3080,0:D")};
    QCOMPARE(memoryPoints(), points);
    QCOMPARE(memoryLinks(), QStringList());
    QCOMPARE(filePoints(m_path), points);
    QCOMPARE(fileLinks(m_path), QStringList());
    QCOMPARE(tableIds(), QList<int>());
}

void tst_Editor::undoAndRedoWithKeysAndMenu()
{
    QVERIFY(startWithDatabase({{4900, 2950, 0, QStringLiteral("A")},
                               {5000, 2950, 0, QStringLiteral("B")},
                               {5100, 2950, 0, QStringLiteral("C")},
                               {5000, 3080, 0, QStringLiteral("D")}},
                              {{1, 2}, {2, 3}, {3, 4}}, QPoint(5000, 3000)));
    WorldWidget* view = m_core->worldWidget();
    MainWindow* window = m_core->mainWindow();
    const QStringList points = filePoints(m_path);
    const QStringList links = fileLinks(m_path);
    QVERIFY(!window->undoAction()->isEnabled());

    QVERIFY(clickAt(screenOf(5000, 2950)));
    QVERIFY(clickAt(screenOf(5100, 2950), Qt::ControlModifier));
    QTest::keyClick(view, Qt::Key_Delete);
    const QStringList deletedPoints = filePoints(m_path);
    QCOMPARE(deletedPoints.size(), 2);
    QCOMPARE(window->undoAction()->text(), QStringLiteral("Отменить: удалить 2 точек"));

    pressCtrl(Qt::Key_Z);
    QCOMPARE(filePoints(m_path), points);
    QCOMPARE(fileLinks(m_path), links);
    QCOMPARE(memoryPoints(), points);
    QCOMPARE(window->redoAction()->text(), QStringLiteral("Повторить: удалить 2 точек"));
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(filePoints(m_path), deletedPoints);
    QCOMPARE(fileLinks(m_path), QStringList());
    QVERIFY(chooseMenuEntry(QStringLiteral("Правка"), QStringLiteral("Отменить: удалить 2 точек")));
    QCOMPARE(filePoints(m_path), points);
    pressCtrl(Qt::Key_Y);
    QCOMPARE(filePoints(m_path), deletedPoints);
    QCOMPARE(memoryPoints(), deletedPoints);
    QVERIFY(chooseMenuEntry(QStringLiteral("Правка"), QStringLiteral("Отменить: удалить 2 точек")));
    QCOMPARE(fileLinks(m_path), links);
    QCOMPARE(memoryLinks(), links);
}

void tst_Editor::rubberBandSelects_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QList<int>>("selected");

    QTest::newRow("down and right over the first two")
        << QPoint(4880, 2880) << QPoint(4970, 2970) << QList<int>{1, 2};
    QTest::newRow("up and left over the last two")
        << QPoint(5120, 3070) << QPoint(5030, 2880) << QList<int>{3, 4};
}

void tst_Editor::rubberBandSelects()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QList<int>, selected);

    QVERIFY(startWithDatabase({{4900, 2900, 0, QStringLiteral("A")},
                               {4950, 2950, 0, QStringLiteral("B")},
                               {5050, 3050, 0, QStringLiteral("C")},
                               {5100, 2900, 0, QStringLiteral("D")}},
                              {}, QPoint(5000, 3000)));
    // The band replaces what was selected before.
    QVERIFY(clickAt(screenOf(4950, 2950)));
    QVERIFY(clickAt(screenOf(5100, 2900), Qt::ControlModifier));
    QCOMPARE(selectedIds(), (QList<int>{2, 4}));

    QVERIFY(dragOnMap(screenOf(from.x(), from.y()), screenOf(to.x(), to.y())));
    QCOMPARE(selectedIds(), selected);
    QCOMPARE(tableIds(), selected);
}

void tst_Editor::botCharacterIsFollowedAndRecorded()
{
    QVERIFY(startEditor({QStringLiteral("--dbpath"), m_path}));
    QTRY_VERIFY_WITH_TIMEOUT(m_core->worldMap()->database(), WaitMs);
    QComboBox* accounts = m_core->mainWindow()->accountComboBox();
    PlayersModel* players = m_core->worldMap()->playersModel();

    QTcpSocket bot;
    bot.connectToHost(QHostAddress::LocalHost, m_core->socketServer()->serverPort());
    QVERIFY(bot.waitForConnected(WaitMs));
    const auto send = [&bot](const QByteArray& frame) {
        bot.write(frame);
        bot.flush();
    };

    send(FrameEncoder::infoFrame(7, QStringLiteral("Alda"), 1000, 2000, 5));
    send(FrameEncoder::infoFrame(9, QStringLiteral("Borin"), 3000, 4000, 6));
    QTRY_COMPARE_WITH_TIMEOUT(accounts->count(), 2, WaitMs);
    QCOMPARE(accounts->itemText(0), QStringLiteral("Alda"));
    QCOMPARE(accounts->itemText(1), QStringLiteral("Borin"));
    QCOMPARE(accounts->currentIndex(), 0);

    // Pick Borin with the keyboard and follow him.
    accounts->setFocus();
    QTest::keyClick(accounts, Qt::Key_Down);
    QCOMPARE(accounts->currentText(), QStringLiteral("Borin"));
    QPushButton* follow = toolButton(QStringLiteral("Следить за выбранным персом"));
    QVERIFY(follow);
    QTest::mouseClick(follow, Qt::LeftButton);
    QVERIFY(follow->isChecked());

    // Alda's report moves only Alda; Borin's next report moves the map.
    const QPoint before = viewportCentre();
    send(FrameEncoder::infoFrame(7, QStringLiteral("Alda"), 1100, 2100, 5));
    QTRY_COMPARE_WITH_TIMEOUT(players->findPlayer(7)->position(), QVector3D(1100, 2100, 5), WaitMs);
    QCOMPARE(viewportCentre(), before);
    send(FrameEncoder::infoFrame(9, QStringLiteral("Borin"), 3500, 4200, 6));
    QVERIFY(waitForCentre(QPoint(3500, 4200)));

    // Recording with the two-way mode on: every movement of Borin becomes a
    // point linked from the one before; Alda's movements are not recorded.
    QPushButton* twoWay = toolButton(QStringLiteral("Добавлять двухстороннюю связь (CTRL+1)"));
    QVERIFY(twoWay);
    pressCtrl(Qt::Key_1);
    QTRY_VERIFY_WITH_TIMEOUT(twoWay->isChecked(), WaitMs);
    QPushButton* record =
        toolButton(QStringLiteral("Добавлять точку при перемещении выбранного перса"));
    QVERIFY(record);
    QTest::mouseClick(record, Qt::LeftButton);
    QVERIFY(record->isChecked());
    QVERIFY(m_core->worldMap()->isAddPointOnFollowedObject());
    send(FrameEncoder::movingFrame(7, 1200, 2200, 5));
    send(FrameEncoder::movingFrame(9, 3500, 4200, 6));
    send(FrameEncoder::movingFrame(9, 3600, 4250, 6));
    send(FrameEncoder::movingFrame(9, 3700, 4300, 7));
    QTRY_COMPARE_WITH_TIMEOUT(memoryPoints().size(), 3, WaitMs);

    // Ctrl+A adds a point where Borin was last reported.
    send(FrameEncoder::infoFrame(9, QStringLiteral("Borin"), 3750, 4320, 8));
    QVERIFY(waitForCentre(QPoint(3750, 4320)));
    pressCtrl(Qt::Key_A);
    QTRY_COMPARE_WITH_TIMEOUT(memoryPoints().size(), 4, WaitMs);

    // Recording off: movements add nothing. A new character's report, sent
    // after them on the same connection, shows they have been handled.
    QTest::mouseClick(record, Qt::LeftButton);
    QVERIFY(!record->isChecked());
    send(FrameEncoder::movingFrame(9, 3900, 4400, 8));
    send(FrameEncoder::infoFrame(11, QStringLiteral("Cedda"), 0, 0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(accounts->count(), 3, WaitMs);

    const QStringList points{QStringLiteral("1:3500,4200,6:"), QStringLiteral("2:3600,4250,6:"),
                             QStringLiteral("3:3700,4300,7:"), QStringLiteral("4:3750,4320,8:")};
    const QStringList links{QStringLiteral("1-2"), QStringLiteral("2-3"), QStringLiteral("3-4")};
    QCOMPARE(memoryPoints(), points);
    QCOMPARE(memoryLinks(), links);
    QCOMPARE(filePoints(m_path), points);
    QCOMPARE(fileLinks(m_path), links);
    QCOMPARE(selectedIds(), QList<int>{4});
}

// A drag of the map while following pauses it, recording goes on, and F
// brings the map back to the character.
void tst_Editor::panPausesFollowingAndFResumes()
{
    QVERIFY(startEditor({QStringLiteral("--dbpath"), m_path}));
    QTRY_VERIFY_WITH_TIMEOUT(m_core->worldMap()->database(), WaitMs);
    QTcpSocket bot;
    bot.connectToHost(QHostAddress::LocalHost, m_core->socketServer()->serverPort());
    QVERIFY(bot.waitForConnected(WaitMs));
    const auto send = [&bot](const QByteArray& frame) {
        bot.write(frame);
        bot.flush();
    };
    send(FrameEncoder::infoFrame(9, QStringLiteral("Borin"), 3000, 4000, 6));
    QComboBox* accounts = m_core->mainWindow()->accountComboBox();
    QTRY_COMPARE_WITH_TIMEOUT(accounts->count(), 1, WaitMs);
    QPushButton* follow = m_core->mainWindow()->followButton();
    QTest::mouseClick(follow, Qt::LeftButton);
    QPushButton* record =
        toolButton(QStringLiteral("Добавлять точку при перемещении выбранного перса"));
    QVERIFY(record);
    QTest::mouseClick(record, Qt::LeftButton);
    send(FrameEncoder::infoFrame(9, QStringLiteral("Borin"), 3500, 4200, 6));
    QVERIFY(waitForCentre(QPoint(3500, 4200)));

    // A right-button drag pans the map: following pauses.
    WorldWidget* view = m_core->worldWidget();
    const QPoint start(view->width() / 2, view->height() / 2);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, start);
    moveOnMap(start + QPoint(40, 30), Qt::RightButton);
    moveOnMap(start + QPoint(80, 60), Qt::RightButton);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, start + QPoint(80, 60));
    QVERIFY(m_core->worldMap()->isFollowPaused());
    QVERIFY(follow->isChecked());
    QCOMPARE(follow->text(), QStringLiteral("Пауза"));
    QVERIFY(m_core->mainWindow()->statusBar()->currentMessage().contains(QLatin1Char('F')));
    const QPoint panned = viewportCentre();
    QVERIFY(panned != QPoint(3500, 4200));

    // Reports neither move the map nor stop the recording.
    send(FrameEncoder::infoFrame(9, QStringLiteral("Borin"), 3600, 4300, 6));
    send(FrameEncoder::movingFrame(9, 3600, 4300, 6));
    QTRY_COMPARE_WITH_TIMEOUT(memoryPoints().size(), 1, WaitMs);
    QCOMPARE(viewportCentre(), panned);

    // F resumes: the map is back on the character.
    keyToWindow(Qt::Key_F, Qt::NoModifier);
    QVERIFY(waitForCentre(QPoint(3600, 4300)));
    QVERIFY(!m_core->worldMap()->isFollowPaused());
    QVERIFY(follow->isChecked());
    QVERIFY(follow->text().isEmpty());
    QVERIFY(m_core->mainWindow()->statusBar()->currentMessage().isEmpty());

    // A wheel step pauses too; the button resumes.
    QTest::mouseMove(view, start);
    QWheelEvent wheel(QPointF(start), QPointF(view->mapToGlobal(start)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    QVERIFY(m_core->worldMap()->isFollowPaused());
    QTest::mouseClick(follow, Qt::LeftButton);
    QVERIFY(!m_core->worldMap()->isFollowPaused());
    QVERIFY(follow->isChecked());
    QVERIFY(m_core->worldMap()->isFollowing());
}

// Bots over loopback, the ages by a clock the test sets: a silent character
// is greyed, a closed connection's characters are marked and, but for the
// chosen one, removed a minute later; a character reporting again after a
// restart has its colour of before.
void tst_Editor::silentAndClosedCharacters()
{
    QColor colourBefore;
    // Outlives both runs' editors, which read it.
    qint64 now = 0;
    for (int run = 0; run < 2; ++run) {
        QVERIFY(startEditor({}));
        WorldMap* map = m_core->worldMap();
        now = 0;
        map->setClock([&now] { return now; });
        QComboBox* accounts = m_core->mainWindow()->accountComboBox();
        PlayersModel* players = map->playersModel();

        QTcpSocket bot;
        bot.connectToHost(QHostAddress::LocalHost, m_core->socketServer()->serverPort());
        QVERIFY(bot.waitForConnected(WaitMs));
        bot.write(FrameEncoder::infoFrame(7, QStringLiteral("Alda"), 1000, 2000, 5));
        bot.write(FrameEncoder::infoFrame(8, QStringLiteral("Borin"), 3000, 4000, 6));
        bot.flush();
        QTRY_COMPARE_WITH_TIMEOUT(accounts->count(), 2, WaitMs);
        const QColor colour = accounts->itemData(0, Qt::DecorationRole).value<QColor>();
        QVERIFY(colour.isValid());
        QVERIFY(colour != accounts->itemData(1, Qt::DecorationRole).value<QColor>());
        if (run == 1) {
            QCOMPARE(colour, colourBefore);
            m_core.reset();
            return;
        }
        colourBefore = colour;

        // Only Borin goes on reporting.
        now = WorldMap::StaleAfterMs;
        bot.write(FrameEncoder::infoFrame(8, QStringLiteral("Borin"), 3100, 4000, 6));
        bot.flush();
        QTRY_COMPARE_WITH_TIMEOUT(players->findPlayer(8)->position().x(), 3100.0f, WaitMs);
        map->checkCharacterAges();
        QCOMPARE(accounts->itemData(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
        QVERIFY(!accounts->itemData(1, Qt::ForegroundRole).isValid());

        // The bot closes: both marked; a minute later only the chosen Alda
        // is left.
        bot.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(accounts->itemText(1), QStringLiteral("Borin (отключён)"),
                                  WaitMs);
        QCOMPARE(accounts->itemText(0), QStringLiteral("Alda (отключён)"));
        QCOMPARE(accounts->currentIndex(), 0);
        now += WorldMap::RemoveDisconnectedAfterMs;
        map->checkCharacterAges();
        QCOMPARE(accounts->count(), 1);
        QCOMPARE(accounts->itemText(0), QStringLiteral("Alda (отключён)"));

        // Back on a new connection: alive, and in the colour it had.
        QTcpSocket again;
        again.connectToHost(QHostAddress::LocalHost, m_core->socketServer()->serverPort());
        QVERIFY(again.waitForConnected(WaitMs));
        again.write(FrameEncoder::infoFrame(7, QStringLiteral("Alda"), 1000, 2000, 5));
        again.flush();
        QTRY_COMPARE_WITH_TIMEOUT(accounts->itemText(0), QStringLiteral("Alda"), WaitMs);
        QCOMPARE(accounts->itemData(0, Qt::DecorationRole).value<QColor>(), colour);
        m_core.reset();
    }
}

void tst_Editor::simulatorWalkIsRecorded()
{
    QVERIFY(startEditor({QStringLiteral("--dbpath"), m_path}));
    QTRY_VERIFY_WITH_TIMEOUT(m_core->worldMap()->database(), WaitMs);
    QPushButton* twoWay = toolButton(QStringLiteral("Добавлять двухстороннюю связь (CTRL+1)"));
    QVERIFY(twoWay);
    pressCtrl(Qt::Key_1);
    QTRY_VERIFY_WITH_TIMEOUT(twoWay->isChecked(), WaitMs);
    QPushButton* record =
        toolButton(QStringLiteral("Добавлять точку при перемещении выбранного перса"));
    QVERIFY(record);
    QTest::mouseClick(record, Qt::LeftButton);
    QVERIFY(record->isChecked());

    // A straight route walked in steps of its own point spacing, so every
    // step lands on a route point: 2100, 2200, 2300, 2400.
    QFile route(m_dir->filePath(QStringLiteral("route.txt")));
    QVERIFY(route.open(QIODevice::WriteOnly));
    route.write("2000 1000 4\n2400 1000 4\n");
    route.close();

    QProcess simulator;
    simulator.start(QStringLiteral(MARLWICK_BOTSIM),
                    {QStringLiteral("--port"),
                     QString::number(m_core->socketServer()->serverPort()),
                     QStringLiteral("--steps"), QStringLiteral("4"), QStringLiteral("--rate"),
                     QStringLiteral("20"), QStringLiteral("--route"), route.fileName(),
                     QStringLiteral("--step-size"), QStringLiteral("100"), QStringLiteral("--name"),
                     QStringLiteral("Rover")});
    QVERIFY(simulator.waitForStarted(WaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(simulator.state(), QProcess::NotRunning, WaitMs);
    QCOMPARE(simulator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(simulator.exitCode(), 0);

    QComboBox* accounts = m_core->mainWindow()->accountComboBox();
    QTRY_COMPARE_WITH_TIMEOUT(memoryPoints().size(), 4, WaitMs);
    QCOMPARE(accounts->count(), 1);
    // The simulator has closed its connection: the character stays listed,
    // marked.
    QTRY_COMPARE_WITH_TIMEOUT(accounts->currentText(), QStringLiteral("Rover (отключён)"), WaitMs);

    const QStringList points{QStringLiteral("1:2100,1000,4:"), QStringLiteral("2:2200,1000,4:"),
                             QStringLiteral("3:2300,1000,4:"), QStringLiteral("4:2400,1000,4:")};
    const QStringList links{QStringLiteral("1-2"), QStringLiteral("2-3"), QStringLiteral("3-4")};
    QCOMPARE(memoryPoints(), points);
    QCOMPARE(filePoints(m_path), points);
    QCOMPARE(fileLinks(m_path), links);
}

void tst_Editor::levelAndLanguageSwitch()
{
    QVERIFY(startEditor({}));
    m_translations = std::make_unique<Translations>();
    connect(
        m_core.get(), &Core::setLocale, m_core.get(),
        [this](const QString& locale) {
            m_translations->install(Translations::languageForLocale(locale));
        },
        Qt::DirectConnection);
    MainWindow* window = m_core->mainWindow();
    QComboBox* levels = window->mapLevelComboBox();
    // As an opened database leaves it.
    const QString title = QStringLiteral("routes/city.db3");
    window->showOpenDatabase(title);

    levels->setFocus();
    QTest::keyClick(levels, Qt::Key_Down);
    QTest::keyClick(levels, Qt::Key_Down);
    QCOMPARE(levels->currentText(), QStringLiteral("2"));
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(2));

    QVERIFY(chooseMenuEntry(QStringLiteral("Язык"), QStringLiteral("English")));
    QVERIFY(toolButton(QStringLiteral("Follow the selected account")));
    QVERIFY(toolButton(QStringLiteral("Add undirected edge (CTRL+1)")));
    QCOMPARE(levels->toolTip(), QStringLiteral("Map level (SCROLL)"));
    // The level list is filled again with the same choice; the map stays on
    // its level and the title keeps the open file's name.
    QCOMPARE(levels->count(), 8);
    QCOMPARE(levels->currentText(), QStringLiteral("2"));
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(2));
    QCOMPARE(window->windowTitle(), title);

    QVERIFY(chooseMenuEntry(QStringLiteral("Language"), QStringLiteral("Русский")));
    QVERIFY(toolButton(QStringLiteral("Следить за выбранным персом")));
    QVERIFY(toolButton(QStringLiteral("Добавлять двухстороннюю связь (CTRL+1)")));
    QCOMPARE(levels->toolTip(), QStringLiteral("Уровень карты (SCROLL)"));
    QCOMPARE(m_core->worldMap()->mapLevel(), qint16(2));
    QCOMPARE(window->windowTitle(), title);
}

void tst_Editor::closingTheDatabase()
{
    QVERIFY(startWithDatabase(
        {{4950, 2980, 0, QStringLiteral("A")}, {5050, 3020, 0, QStringLiteral("B")}}, {{1, 2}},
        QPoint(5000, 3000)));
    QVERIFY(clickAt(screenOf(4950, 2980)));
    QCOMPARE(tableIds(), QList<int>{1});
    QCOMPARE(m_core->mainWindow()->linksTableView()->model()->rowCount(), 1);

    pressCtrl(Qt::Key_W);
    QVERIFY(!m_core->worldMap()->database());
    QCOMPARE(m_core->mainWindow()->windowTitle(), QStringLiteral("Marlwick"));
    QCOMPARE(tableIds(), QList<int>());
    QCOMPARE(m_core->mainWindow()->linksTableView()->model()->rowCount(), 0);

    // Closing leaves the file as it was, and the map edits nothing any more.
    QVERIFY(doubleClickAt(screenOf(5000, 3050)));
    QCOMPARE(filePoints(m_path),
             (QStringList{QStringLiteral("1:4950,2980,0:A"), QStringLiteral("2:5050,3020,0:B")}));
    QCOMPARE(fileLinks(m_path), QStringList{QStringLiteral("1-2")});
}

void tst_Editor::wheelZoomKeepsThePointUnderTheCursor()
{
    QVERIFY(startWithDatabase({{5000, 3000, 4, QStringLiteral("A")}}, {}, QPoint(5000, 3000)));
    WorldWidget* view = m_core->worldWidget();
    WorldMap* map = m_core->worldMap();
    const QPoint cursor(120, 90);
    QVERIFY(isFreeMapSpot(cursor));
    const auto worldUnder = [map](QPoint position) {
        const double s = map->mapMultiplier();
        return map->viewport().topLeft()
               + QPoint(qRound(position.x() * s), qRound(position.y() * s));
    };
    const QPoint target = worldUnder(cursor);

    // Three steps towards the user zoom out, one away zooms back in. The
    // test library has no wheel, so the events are made here.
    double expected = 1.0;
    for (int delta : {-120, -120, -120, 120}) {
        QWheelEvent wheel(cursor, view->mapToGlobal(cursor), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        expected = delta < 0 ? expected * 1.3 : expected / 1.3;
        QCOMPARE(map->mapMultiplier(), expected);
        QCOMPARE(worldUnder(cursor), target);
        QCOMPARE(map->viewport().width(), int(expected * view->width()));
    }

    // A double click there now adds the point at that world position.
    QVERIFY(doubleClickAt(cursor));
    QCOMPARE(filePoints(m_path), (QStringList{QStringLiteral("1:5000,3000,4:A"),
                                              pointText(2, target.x(), target.y(), 4, QString())}));

    // The zoom-in button zooms at the centre of the view.
    const QPoint centre(view->width() / 2, view->height() / 2);
    const QPoint centreWorld = worldUnder(centre);
    QPushButton* zoomIn = toolButton(QStringLiteral("Приблизить"));
    QVERIFY(zoomIn);
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    QCOMPARE(map->mapMultiplier(), expected / 1.3);
    QCOMPARE(worldUnder(centre), centreWorld);
}

// Answers the next file dialog from the event loop: chooses path, or cancels
// when path is empty. Whether the application's cursor was overridden while
// the dialog showed is kept.
class FileDialogAnswer : public QObject
{
public:
    explicit FileDialogAnswer(const QString& path)
        : m_path(path)
    {
        connect(&m_timer, &QTimer::timeout, this, &FileDialogAnswer::answer);
        m_timer.start(20);
    }

    bool answered = false;
    bool cursorOverridden = false;

private:
    void answer()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        m_timer.stop();
        answered = true;
        cursorOverridden = QApplication::overrideCursor() != nullptr;
        if (m_path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(m_path);
            // The file name box keeps its text while it has the focus, which
            // it may already have: then the name goes in there.
            auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (nameEdit && !dialog->selectedFiles().contains(m_path))
                nameEdit->setText(m_path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }

    QString m_path;
    QTimer m_timer;
};

void tst_Editor::databaseSwitchWhileAPointIsHeld()
{
    QVERIFY(startWithDatabase(
        {{4950, 2980, 0, QStringLiteral("A")}, {5050, 3020, 0, QStringLiteral("B")}}, {},
        QPoint(5000, 3000)));
    const QString first = m_path;
    const QString second = m_dir->filePath(QStringLiteral("second.db3"));
    {
        GpsDatabase database(second);
        database.addPoint(100, 100, 0, QStringLiteral("other"));
    }
    WorldWidget* view = m_core->worldWidget();

    // Point A held down; Ctrl+O opens the second file meanwhile.
    const QPoint held = screenOf(4950, 2980);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, held);
    FileDialogAnswer answer(second);
    keyToWindow(Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(answer.answered);
    QTRY_VERIFY(m_core->worldMap()->database()
                && m_core->worldMap()->database()->points().size() == 1);

    // The release, a move and a click afterwards touch nothing of either file.
    const QPoint elsewhere = held + QPoint(60, 40);
    moveOnMap(elsewhere, Qt::LeftButton);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, elsewhere);
    moveOnMap(elsewhere + QPoint(5, 5), Qt::NoButton);
    QVERIFY(clickAt(elsewhere + QPoint(5, 5)));
    QCOMPARE(filePoints(second), QStringList{QStringLiteral("1:100,100,0:other")});
    QCOMPARE(filePoints(first),
             (QStringList{QStringLiteral("1:4950,2980,0:A"), QStringLiteral("2:5050,3020,0:B")}));
    QCOMPARE(memoryPoints(), QStringList{QStringLiteral("1:100,100,0:other")});
}

void tst_Editor::dialogDuringAMapDrag()
{
    QVERIFY(startWithDatabase({{5000, 3000, 0, QStringLiteral("A")}}, {}, QPoint(5000, 3000)));
    WorldWidget* view = m_core->worldWidget();
    const QPoint start = screenOf(5000, 3000) + QPoint(30, 30);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, start);
    moveOnMap(start + QPoint(20, 10), Qt::RightButton);
    QVERIFY(QApplication::overrideCursor());
    const QRect dragged = m_core->worldMap()->viewport();

    // A dialog takes the mouse and the keyboard: the drag ends there, and
    // the cursor shows over the dialog.
    FileDialogAnswer answer{QString()};
    keyToWindow(Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(answer.answered);
    QVERIFY(!answer.cursorOverridden);
    QVERIFY(!QApplication::overrideCursor());

    // Back on the map, moves do not drag any more.
    moveOnMap(start + QPoint(80, 60), Qt::NoButton);
    moveOnMap(start + QPoint(90, 70), Qt::RightButton);
    QCOMPARE(m_core->worldMap()->viewport(), dragged);
    QCOMPARE(QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"))
                 .value(QStringLiteral("Settings/viewportWorldLocation"))
                 .toRect(),
             dragged);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, start + QPoint(90, 70));
}

void tst_Editor::keysReachTheMapAfterToolbarClicks()
{
    QVERIFY(startWithDatabase({{4900, 2950, 0, QStringLiteral("A")},
                               {5000, 2950, 0, QStringLiteral("B")},
                               {5100, 2950, 0, QStringLiteral("C")}},
                              {}, QPoint(5000, 3000)));
    QVERIFY(clickAt(screenOf(5000, 2950)));
    QCOMPARE(QApplication::focusWidget(), m_core->worldWidget());

    // A toolbar button and a zoom button clicked: the keyboard stays on the map.
    QPushButton* linkAll = toolButton(QStringLiteral("Связать все выбранные точки"));
    QVERIFY(linkAll);
    QTest::mouseClick(linkAll, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), m_core->worldWidget());
    keyToWindow(Qt::Key_Delete);
    QCOMPARE(memoryPoints(),
             (QStringList{QStringLiteral("1:4900,2950,0:A"), QStringLiteral("3:5100,2950,0:C")}));

    QVERIFY(clickAt(screenOf(5100, 2950)));
    QCOMPARE(selectedIds(), QList<int>{3});
    QPushButton* zoomIn = toolButton(QStringLiteral("Приблизить"));
    QVERIFY(zoomIn);
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    keyToWindow(Qt::Key_Escape);
    QCOMPARE(selectedIds(), QList<int>());
}

void tst_Editor::mapDragAtAFractionalMultiplier_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QPoint>("step");

    QTest::newRow("0.47 to the right") << 0.47 << QPoint(1, 0);
    QTest::newRow("0.6 up and left") << 0.6 << QPoint(-1, -1);
    QTest::newRow("2.5 down") << 2.5 << QPoint(0, 1);
}

void tst_Editor::mapDragAtAFractionalMultiplier()
{
    // The zoom the last session left, then a hundred one-pixel moves of a
    // right drag through the window system.
    QFETCH(double, multiplier);
    QFETCH(QPoint, step);
    QSettings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"))
        .setValue(QStringLiteral("Settings/mapMultiplier"), multiplier);
    QVERIFY(startWithDatabase({{5000, 3000, 0, QStringLiteral("A")}}, {}, QPoint(5000, 3000)));
    WorldWidget* view = m_core->worldWidget();
    WorldMap* map = m_core->worldMap();
    QCOMPARE(map->mapMultiplier(), multiplier);

    const QPoint start(150, 150);
    const QPoint topLeft = map->viewport().topLeft();
    const QPoint grabbed = map->view().screenToWorld(start);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, start);
    QPoint cursor = start;
    for (int i = 0; i < 100; ++i) {
        cursor += step;
        QTest::mouseMove(view, cursor);
    }
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, cursor);

    // Exactly the world offset of the whole drag, and the grabbed spot is
    // under the cursor to the world unit.
    const QPoint offset = cursor - start;
    QCOMPARE(map->viewport().topLeft(),
             topLeft - QPoint(qRound(offset.x() * multiplier), qRound(offset.y() * multiplier)));
    const QPoint under = map->view().screenToWorld(cursor);
    QVERIFY(std::abs(under.x() - grabbed.x()) <= 1 && std::abs(under.y() - grabbed.y()) <= 1);
}

int main(int argc, char* argv[])
{
    // The map view's context format, set as the program sets it before the
    // application exists.
    QSurfaceFormat::setDefaultFormat(WorldWidget::surfaceFormat());

    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_Editor test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

// F8 opens the checks dock; choosing a finding centres the map on it and
// selects its points; the fix is saved at once and is one step of undo.
void tst_Editor::routeChecksDock()
{
    QVERIFY(startWithDatabase({{4900, 3000, 0, QStringLiteral("A")},
                               {5000, 3000, 0, QStringLiteral("B")},
                               {5100, 3000, 0, QString()},
                               {4950, 3100, 0, QString()}},
                              {{1, 2}, {2, 3}}, QPoint(5000, 3000)));
    RouteChecksDock* dock = m_core->routeChecksDock();
    RouteAnalyzer* analyzer = m_core->routeAnalyzer();
    QVERIFY(dock->isHidden());
    keyToWindow(Qt::Key_F8);
    QVERIFY(QTest::qWaitFor([&] { return dock->isVisible(); }, WaitMs));
    QVERIFY(
        QTest::qWaitFor([&] { return analyzer->hasFindings() && !analyzer->isBusy(); }, WaitMs));
    QAbstractItemModel* model = dock->treeView()->model();
    const QModelIndex isolated = model->index(RouteChecks::Isolated, 0);
    QVERIFY2(model->data(isolated).toString().endsWith(QStringLiteral(": 1")),
             qPrintable(model->data(isolated).toString()));
    QCOMPARE(model->rowCount(isolated), 1);
    // A narrow dock scrolls its rows sideways rather than cutting off a
    // count.
    m_core->mainWindow()->resizeDocks({dock}, {120}, Qt::Horizontal);
    QTreeView* tree = dock->treeView();
    QVERIFY(QTest::qWaitFor([&] { return tree->viewport()->width() < 200; }, WaitMs));
    for (int row = 0; row < RouteChecks::CheckCount; ++row) {
        const QModelIndex check = model->index(row, 0);
        QVERIFY(tree->visualRect(check).width()
                > tree->fontMetrics().horizontalAdvance(model->data(check).toString()));
    }

    dock->treeView()->setCurrentIndex(model->index(0, 0, isolated));
    QCOMPARE(selectedIds(), QList<int>({4}));
    QVERIFY(waitForCentre(QPoint(4950, 3100)));
    QVERIFY(dock->fixButton()->isEnabled());

    QTest::mouseClick(dock->fixButton(), Qt::LeftButton);
    QVERIFY(!m_core->worldMap()->database()->points().count(4));
    QCOMPARE(memoryPoints().size(), 3);
    QVERIFY(QTest::qWaitFor([&] { return !analyzer->isBusy(); }, WaitMs));
    QVERIFY(model->data(model->index(RouteChecks::Isolated, 0))
                .toString()
                .endsWith(QStringLiteral(": 0")));
    m_core->worldMap()->history()->undo();
    QVERIFY(m_core->worldMap()->database()->points().count(4));
    QVERIFY(QTest::qWaitFor([&] { return !analyzer->isBusy(); }, WaitMs));
    QCOMPARE(model->rowCount(model->index(RouteChecks::Isolated, 0)), 1);

    keyToWindow(Qt::Key_F8);
    QVERIFY(QTest::qWaitFor([&] { return dock->isHidden(); }, WaitMs));
    QVERIFY(!analyzer->checksEnabled());
}

// Ctrl+P runs from the first selected point to the second; the status bar
// tells length, links and ends; a removed link gives the detour; Esc clears
// it; the point menu starts one too, and so does "Path from character".
void tst_Editor::pathProbe()
{
    QVERIFY(startWithDatabase({{4900, 3000, 0, QStringLiteral("A")},
                               {5000, 3000, 0, QStringLiteral("B")},
                               {5100, 3000, 0, QString()},
                               {5000, 3100, 0, QString()}},
                              {{1, 2}, {2, 3}, {1, 4}, {4, 3}}, QPoint(5000, 3000)));
    RouteAnalyzer* analyzer = m_core->routeAnalyzer();
    auto* status = m_core->mainWindow()->findChild<QLabel*>(QStringLiteral("pathStatus"));
    QVERIFY(clickAt(screenOf(5100, 3000)));
    QVERIFY(clickAt(screenOf(4900, 3000), Qt::ControlModifier));
    QCOMPARE(selectedIds(), QList<int>({1, 3}));
    keyToWindow(Qt::Key_P, Qt::ControlModifier);
    QVERIFY(QTest::qWaitFor([&] { return analyzer->probe().status == RouteProbeResult::Found; },
                            WaitMs));
    QCOMPARE(analyzer->probe().points, (std::vector<PointId>{3, 2, 1}));
    status = m_core->mainWindow()->findChild<QLabel*>(QStringLiteral("pathStatus"));
    QVERIFY(status && status->isVisible());
    QCOMPARE(status->text(), RouteAnalyzer::describe(analyzer->probe()));
    QVERIFY(status->text().contains(QStringLiteral("200.0")));

    GpsDatabase* database = m_core->worldMap()->database();
    database->removeLink(database->links().begin()->second);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !analyzer->isBusy() && analyzer->probe().points == std::vector<PointId>{3, 4, 1};
        },
        WaitMs));

    m_core->worldWidget()->setFocus();
    QTest::keyClick(m_core->worldWidget(), Qt::Key_Escape);
    QVERIFY(!analyzer->hasProbe());
    QVERIFY(status->isHidden());

    // Right clicks on points: "Path from here" on 2, "Path to here" on 4.
    const auto chooseFromPointMenu = [&](QPoint at, int entry) {
        QTest::mouseClick(m_core->worldWidget(), Qt::RightButton, Qt::NoModifier, at);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu
            && !QTest::qWaitFor(
                [&] {
                    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return menu != nullptr;
                },
                WaitMs))
            return false;
        QAction* action = menu->actions().at(entry);
        menu->hide();
        action->trigger();
        return true;
    };
    QVERIFY(chooseFromPointMenu(screenOf(5000, 3000), 0));
    QVERIFY(!analyzer->hasProbe());
    QVERIFY(chooseFromPointMenu(screenOf(5000, 3100), 1));
    QVERIFY(QTest::qWaitFor([&] { return analyzer->probe().status != RouteProbeResult::None; },
                            WaitMs));
    QCOMPARE(analyzer->probe().from, PointId(2));
    QCOMPARE(analyzer->probe().to, PointId(4));
    // With a probe shown, one menu entry moves one end and keeps the other.
    QVERIFY(chooseFromPointMenu(screenOf(4900, 3000), 0));
    QCOMPARE(analyzer->probeFrom(), PointId(1));
    QCOMPARE(analyzer->probeTo(), PointId(4));

    // "Path from character": without a character it asks for one; with one
    // chosen in the account list it runs from the point nearest to the
    // character to the end of the probe shown.
    const QString fromCharacter = QStringLiteral("Путь от персонажа");
    database->clearSelection();
    QVERIFY(chooseMenuEntry(QStringLiteral("Вид"), fromCharacter));
    QCOMPARE(m_core->mainWindow()->statusBar()->currentMessage(),
             QStringLiteral("Выберите персонажа в списке аккаунтов"));
    QTcpSocket bot;
    bot.connectToHost(QHostAddress::LocalHost, m_core->socketServer()->serverPort());
    QVERIFY(bot.waitForConnected(WaitMs));
    bot.write(FrameEncoder::infoFrame(7, QStringLiteral("Alda"), 5090, 2990, 40));
    bot.flush();
    QTRY_VERIFY_WITH_TIMEOUT(m_core->worldMap()->recordedObjId(), WaitMs);
    QVERIFY(chooseMenuEntry(QStringLiteral("Вид"), fromCharacter));
    QVERIFY(QTest::qWaitFor(
        [&] { return !analyzer->isBusy() && analyzer->probe().from == PointId(3); }, WaitMs));
    QCOMPARE(analyzer->probe().to, PointId(4));
    QCOMPARE(analyzer->probe().points, (std::vector<PointId>{3, 4}));
}

#include "tst_editor.moc"
