/*
 * Drives a real main window through its menus, toolbar, docks, dialogs and shortcuts, and checks
 * what it shows and which signals it sends. init() builds a map, window and view in Russian for
 * every test, and cleanup() deletes them. The helpers find menus, entries and controls by
 * position, so their order is part of what is tested. Modal dialogs block the call that opens
 * them, so a timer set beforehand answers them from inside their event loop. Style, palette,
 * stored settings, translations and environment variables outlive a window, so tests that depend
 * on them set or restore them.
 */
#include "ui/mainwindow.h"

#include "app/translations.h"
#include "support/questionanswerer.h"
#include "support/testenvironment.h"
#include "view/worldwidget.h"
#include "world/worldmap.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

// Shared by entryTexts() and the expected lists, so both mark a separator in the same way.
const QString separator = QStringLiteral("---");

// Text of every entry of a menu, separators as "---", submenus by title.
QStringList entryTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? separator : action->text());
    return texts;
}

// The portable form does not vary with language or platform. Separators and entries without a
// shortcut give an empty string, so an index here is also the index of the action. Only an
// action's first shortcut is listed.
QStringList entryShortcuts(const QMenu* menu)
{
    QStringList shortcuts;
    for (const QAction* action : menu->actions())
        shortcuts << action->shortcut().toString(QKeySequence::PortableText);
    return shortcuts;
}

// In menu bar order: 0 file, 1 edit, 2 view, 3 settings, 4 language, 5 help. The tests use these
// numbers, so a menu added in between shifts them all.
QList<QMenu*> menus(const MainWindow* window)
{
    QList<QMenu*> result;
    for (const QAction* action : window->menuBar()->actions())
        result << action->menu();
    return result;
}

// The theme entry is the fourth in the view menu. The position of an entry in this submenu, 0 to
// 3, is also the number stored for that theme.
QMenu* themeMenu(const MainWindow* window)
{
    return menus(window).at(2)->actions().at(3)->menu();
}

// The eleven toolbar controls, left to right, without the separators.
QList<QWidget*> toolbarControls(const MainWindow* window)
{
    // Positions the tests rely on: 0 to 2 are the edit buttons, 3 to 5 the link modes, 6 the
    // account list, 7 follow, 8 record, 9 add a point at the character, 10 remove the character
    // from the list and 11 the map level.
    auto* toolBar = window->findChild<QToolBar*>(QStringLiteral("toolBar"));
    QList<QWidget*> controls;
    for (QAction* action : toolBar->actions()) {
        if (!action->isSeparator())
            controls << toolBar->widgetForAction(action);
    }
    return controls;
}

// Gives null for a control that is not a push button, such as the map level list at 11, so callers
// must pass the position of a button.
QPushButton* toolbarButton(const MainWindow* window, int index)
{
    return qobject_cast<QPushButton*>(toolbarControls(window).at(index));
}

// Finds a box by object name even while it is hidden. The help and about boxes exist from the
// start, so texts() can read them without opening them.
QMessageBox* messageBox(const MainWindow* window, const char* name)
{
    return window->findChild<QMessageBox*>(QString::fromLatin1(name));
}

// The help text names every gesture and key the map and the window take,
// and every command-line option.
QString helpText(bool russian)
{
    // texts() compares the whole string, down to the last line break, so any change to the help in
    // the program or its translation has to be repeated here.
    if (russian) {
        return QStringLiteral(
            "Правая кнопка + перемещение: перемещение карты (с Ctrl втрое быстрее)\n"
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
            "  marlwick routes.db3: сразу открыть указанную базу, как --dbpath\n");
    }
    return QStringLiteral(
        "Right button + move: moves the map (three times as fast with Ctrl)\n"
        "Mouse wheel, or the + and − buttons on the map: zoom about the cursor\n"
        "Left button on a point: select it alone; with Ctrl at the release: add it to the "
        "selection or remove it\n"
        "Left button on a point + move: move the point\n"
        "Left button on empty map + move: select points with a rubber band\n"
        "Double click on empty map: a new point (with a link mode on, linked from the selected "
        "points)\n"
        "Shift + click on a point (no link mode on): add or remove a two-way link with the "
        "selected points\n"
        "Del (map focused): delete the selected points and their links\n"
        "Esc (map focused): clear the selection\n"
        "Ctrl+1, Ctrl+2, Ctrl+3: two-way link, one-way link and remove-link modes; in a mode a "
        "click on a point changes its links with the selected points, pressing again switches "
        "the mode off\n"
        "Ctrl+A: a point at the selected character's position\n"
        "Ctrl+X: show or hide the point names\n"
        "Ctrl+F: find a point by name, id or coordinates; Ctrl+G: go to coordinates\n"
        "Home: fit all points; Shift+Home: zoom to the selection\n"
        "Ctrl+P: the path from the first selected point to the second; right button on a point: "
        "path from or to here; Esc on the map clears the path\n"
        "F8: route checks\n"
        "Changes are saved to the database immediately.\n"
        "\n"
        "Moving through the tables centres the map on the point chosen in the table.\n"
        "The points table lets you edit coordinates and names.\n"
        "\n"
        "Start the script on a character that is already in the game: it then appears in the "
        "account list of the toolbar, where you can follow it or record its path.\n"
        "\n"
        "Command line options:\n"
        "  --winpos 0,0,1000,1000: position and size of the window at start\n"
        "  --dbpath \"routes/city.db3\": open (or create) this database at once\n"
        "  --mappos 40000,40000: centre the map on this point\n"
        "  --maplevel 1: switch to this map level\n"
        "  --port 6661: port of the server for the bot scripts (0: the system chooses)\n"
        "  --listen 0.0.0.0: address of the server for the bot scripts (default: only "
        "127.0.0.1 and ::1)\n"
        "  --help, --version: list of options and the program's version\n"
        "  marlwick routes.db3: open this database at once, as --dbpath does\n");
}

// What a file dialog showed and how the test answered it.
struct FileDialogAnswer
{
    // Stays false if no file dialog came up. Check it first, because the other fields then hold
    // only their defaults.
    bool seen = false;
    QString title;
    QStringList nameFilters;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    bool showDirsOnly = false;
    // Kept only for comparison with the window; it is not owned.
    QWidget* parent = nullptr;
};

// Waits for the next modal file dialog and accepts it with path, or rejects
// it when path is empty.
std::shared_ptr<FileDialogAnswer> answerNextFileDialog(QObject* context, const QString& path)
{
    // The function returns before the dialog exists, and the timer fills in the answer later.
    // Sharing it keeps it alive for whichever of the two needs it longer.
    auto answer = std::make_shared<FileDialogAnswer>();
    // Call this before triggering the action. The dialog blocks the trigger in an event loop of
    // its own, but timers still fire there, and this one looks for the dialog every 10 ms.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // No modal widget yet, or one of another kind: wait for the next tick.
        if (!dialog)
            return;
        // One dialog gets one answer, so the timer stops before the dialog is closed. It is
        // running its own slot at this moment, hence deleteLater() instead of a plain delete.
        timer->stop();
        timer->deleteLater();
        answer->seen = true;
        // Everything is copied while the dialog is still open, because its owner may destroy it as
        // soon as it closes.
        answer->title = dialog->windowTitle();
        answer->nameFilters = dialog->nameFilters();
        answer->fileMode = dialog->fileMode();
        answer->acceptMode = dialog->acceptMode();
        answer->showDirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        answer->parent = dialog->parentWidget();
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            // QFileDialog makes accept() protected while QDialog has it public. The call through
            // the base is virtual, so the file dialog's own checks and suffix handling still run.
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    timer->start(10);
    return answer;
}

// Counts the wheel events a widget receives and keeps the last one's data.
class WheelRecorder : public QObject
{
public:
    // Tells one wheel event from several, which the data of the last event alone could not.
    int count = 0;
    QPoint angleDelta;
    QPointF position;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        const auto* wheel = static_cast<QWheelEvent*>(event);
        ++count;
        // The event lives only while it is being delivered, so its values are copied.
        angleDelta = wheel->angleDelta();
        position = wheel->position();
        buttons = wheel->buttons();
        modifiers = wheel->modifiers();
        // Returning true ends the delivery: the map never sees the wheel event and does not zoom
        // during the test. Other events take the normal path above.
        return true;
    }
};

// Puts a theme number where a new MainWindow looks for it. The settings object is gone when the
// function returns, so a window created afterwards reads the new value.
void writeStoredTheme(const QVariant& value)
{
    QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
    settings.beginGroup(QStringLiteral("Settings"));
    settings.setValue(QStringLiteral("theme"), value);
}

// Reads the setting through a new object each time. A missing key gives an invalid QVariant, which
// toInt() turns into 0, the number of the first theme.
QVariant storedTheme()
{
    QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
    settings.beginGroup(QStringLiteral("Settings"));
    return settings.value(QStringLiteral("theme"));
}

} // namespace

// Holds the window under test and what it needs. QtTest calls init() and cleanup() around every
// data row, so rows never share a window, while m_translations and m_openedUrls last for the whole
// run.
class TestMainWindow : public QObject
{
    Q_OBJECT

public:
    // Stands in for the browser. QDesktopServices calls it by name through the meta-object system,
    // so it must stay invokable and take a single QUrl.
    Q_INVOKABLE void openUrl(const QUrl& url) { m_openedUrls << url; }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuStructure();
    void texts_data();
    void texts();
    void languageChangeKeepsLevelAndTitle();
    void languageEntries();
    void toolbarIcons();
    void iconsReadInEveryTheme_data();
    void iconsReadInEveryTheme();
    void accessibleNames_data();
    void accessibleNames();
    void toolbarButtonSignals();
    void linkModeClicks();
    void linkModeShortcuts();
    void recordButtonColour();
    void themes_data();
    void themes();
    void darkPalette_data();
    void darkPalette();
    void fileDialogs_data();
    void fileDialogs();
    void dialogsStartInTheWorkingFolders();
    void closeDatabase();
    void dockEntriesShowClosedDocks();
    void helpThenAbout();
    void helpLinks();
    void helpLinkWithoutBrowser();
    void zoomButtons_data();
    void zoomButtons();
    void showNames();
    void databaseWarningAndEditFailure();
    void lockedFileAndLinkAllQuestion();
    void questionsCount_data();
    void questionsCount();

private:
    void installLanguage(const QString& language);

    Translations m_translations;
    // init() creates these three for each test, and cleanup() deletes them and sets them back to
    // null.
    WorldMap* m_map = nullptr;
    WorldWidget* m_view = nullptr;
    MainWindow* m_window = nullptr;
    // Addresses in the order they were opened. Nothing clears the list, and helpLinks() expects to
    // find it empty.
    QList<QUrl> m_openedUrls;
};

void TestMainWindow::initTestCase()
{
    TestEnvironment::prepare();
    // A native dialog would not be a widget of this process that the timers could find, inspect
    // and answer. Qt's own dialogs can be reached through activeModalWidget().
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

// Switches the language and has the windows take it up at once. Qt posts the language change to
// top-level widgets, so without the second step the old texts would remain until the event loop
// ran. The null receiver means every object, and other posted events stay queued.
void TestMainWindow::installLanguage(const QString& language)
{
    m_translations.install(language);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

void TestMainWindow::init()
{
    // Comes before the window is built, so that every test starts in Russian whichever language
    // the previous one left installed.
    installLanguage(QStringLiteral("ru"));
    m_map = new WorldMap;
    m_window = new MainWindow;
    // The window makes the view for the given map; then the menus are created, and retranslate()
    // runs when both exist, so it can reach all the texts.
    m_view = m_window->createWorldWidget(m_map);
    m_window->createMenus();
    m_window->retranslate();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // There is no window manager on the test display to activate the window.
    m_window->activateWindow();
    // Shortcuts are matched only in the active window, so the tests that send keys depend on this
    // wait.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

// The view goes before the window. A deleted widget takes itself out of its parent, so it is not
// deleted a second time, whereas a window deleted first would take its child widgets along and
// leave the pointer dangling.
void TestMainWindow::cleanup()
{
    delete m_map;
    m_map = nullptr;
    delete m_view;
    m_view = nullptr;
    delete m_window;
    m_window = nullptr;
}

// Checks everything about the menus and toolbar that does not depend on the language: order,
// shortcuts, check marks and groups. Here the positions used by the helpers are tied to known
// entries, so look at this test first when another one picks the wrong entry.
void TestMainWindow::menuStructure()
{
    const QList<QMenu*> all = menus(m_window);
    QCOMPARE(all.size(), 6);
    // The two empty strings are the recent files submenu and the separator before the last entry.
    QCOMPARE(
        entryShortcuts(all.at(0)),
        QStringList({QStringLiteral("Ctrl+O"), QStringLiteral("Ctrl+N"), QStringLiteral("Ctrl+W"),
                     QString(), QString(), QStringLiteral("Ctrl+Q")}));
    QCOMPARE(entryShortcuts(all.at(1)),
             QStringList({QStringLiteral("Ctrl+Z"), QStringLiteral("Ctrl+Shift+Z")}));
    // Redo has two shortcuts. shortcut() returns only the first, so the second needs the full
    // list.
    QCOMPARE(all.at(1)->actions().at(1)->shortcuts(),
             QList<QKeySequence>({QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                  QKeySequence(QStringLiteral("Ctrl+Y"))}));
    // Thirteen entries, of which numbers 4 and 10 are separators. Other tests count on this order,
    // for example on the theme submenu at 3.
    QCOMPARE(entryShortcuts(all.at(2)),
             QStringList({QString(), QString(), QString(), QString(), QString(), QString(),
                          QStringLiteral("Ctrl+F"), QStringLiteral("Ctrl+G"),
                          QStringLiteral("Home"), QStringLiteral("Shift+Home"), QString(),
                          QStringLiteral("Ctrl+P"), QString()}));
    QCOMPARE(entryShortcuts(all.at(3)),
             QStringList({QString(), QStringLiteral("Ctrl+X"), QString(), QString(), QString()}));
    QCOMPARE(entryShortcuts(all.at(5)), QStringList({QString(), QString(), QString(), QString(),
                                                     QString(), QStringLiteral("F1")}));
    for (QMenu* menu : all) {
        for (const QAction* action : menu->actions()) {
            // Styles may leave shortcuts out of context menus. The flag keeps them visible if the
            // entries are shown in one.
            if (!action->shortcut().isEmpty())
                QVERIFY2(action->isShortcutVisibleInContextMenu(), qPrintable(action->text()));
        }
    }

    const QList<QAction*> view = all.at(2)->actions();
    // The entries for the two tables are checked because their docks are open at the start.
    QVERIFY(view.at(0)->isCheckable() && view.at(0)->isChecked());
    QVERIFY(view.at(1)->isCheckable() && view.at(1)->isChecked());
    // The history dock starts hidden.
    QVERIFY(view.at(2)->isCheckable() && !view.at(2)->isChecked());
    QVERIFY(m_window->historyDock()->isHidden());
    const QList<QAction*> settings = all.at(3)->actions();
    QVERIFY(!settings.at(0)->isCheckable());
    QVERIFY(settings.at(1)->isCheckable() && settings.at(1)->isChecked());
    QVERIFY(settings.at(2)->isCheckable());
    QCOMPARE(settings.at(2), m_window->unloadTilesAction());

    const QList<QAction*> themes = themeMenu(m_window)->actions();
    QCOMPARE(themes.size(), 4);
    // An exclusive group clears the old check mark when another theme is chosen. The pointer is
    // tested first, so a missing group fails the test and does not crash it.
    QVERIFY(themes.at(0)->actionGroup() && themes.at(0)->actionGroup()->isExclusive());
    for (QAction* theme : themes)
        QCOMPARE(theme->actionGroup(), themes.at(0)->actionGroup());
    const QList<QAction*> languages = all.at(4)->actions();
    QVERIFY(languages.at(0)->actionGroup() && languages.at(0)->actionGroup()->isExclusive());
    // Both languages must be in one group; two exclusive groups of one entry each would let both
    // stay checked.
    QCOMPARE(languages.at(1)->actionGroup(), languages.at(0)->actionGroup());

    QCOMPARE(toolbarControls(m_window).size(), 12);
    // Three separators after the edit buttons, the link modes and the
    // character controls.
    QString layout;
    // Writes the toolbar as a string, w for a control and a bar for a separator. A failure then
    // shows at a glance where the order differs: 3, 3, 5 and 1 controls add up to the 12 counted
    // above.
    for (const QAction* action :
         m_window->findChild<QToolBar*>(QStringLiteral("toolBar"))->actions())
        layout += action->isSeparator() ? QLatin1Char('|') : QLatin1Char('w');
    QCOMPARE(layout, QStringLiteral("www|||www|||wwwww|||w"));
    const QList<QWidget*> controls = toolbarControls(m_window);
    QCOMPARE(controls.at(6), m_window->accountComboBox());
    QCOMPARE(controls.at(11), m_window->mapLevelComboBox());
    QVERIFY(m_window->accountComboBox()->minimumWidth() >= 130);
    QCOMPARE(toolbarButton(m_window, 3)->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_1));
    QCOMPARE(toolbarButton(m_window, 4)->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_2));
    QCOMPARE(toolbarButton(m_window, 5)->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_3));
    QCOMPARE(toolbarButton(m_window, 9)->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_A));
    QCOMPARE(m_window->copyCommaButton()->text(), QStringLiteral(">, <"));
    QCOMPARE(m_window->copySpaceButton()->text(), QStringLiteral("> <"));
    // Each table has to sit in its own dock. The numbers in these names match dockWidget_2 and
    // dockWidget_3, which other tests look up.
    QCOMPARE(m_window->pointsTableView()->parentWidget()->objectName(),
             QStringLiteral("dockWidgetContents_2"));
    QCOMPARE(m_window->linksTableView()->parentWidget()->objectName(),
             QStringLiteral("dockWidgetContents_3"));
}

void TestMainWindow::texts_data()
{
    // Languages to install in turn after the Russian from init(). The other columns hold what must
    // be shown after the last of them.
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QStringList>("menuTitles");
    // Seven lists: one for each menu in bar order, then the theme submenu at index 6.
    QTest::addColumn<QList<QStringList>>("entries");
    QTest::addColumn<QStringList>("frame");
    // Sixteen texts in the order texts() collects them: twelve toolbar controls, the two copy
    // buttons, then zoom in and zoom out.
    QTest::addColumn<QStringList>("toolTips");
    QTest::addColumn<bool>("russian");

    // Theme and language names are the same in both languages, so the two sets of expected entries
    // share these lists.
    const QStringList themes = {QStringLiteral("fusion"), QStringLiteral("fusion dark"),
                                QStringLiteral("windows"), QStringLiteral("windows vista")};
    const QStringList languageEntries = {QStringLiteral("Русский"), QStringLiteral("English")};

    const QStringList russianTitles = {QStringLiteral("Файл"), QStringLiteral("Правка"),
                                       QStringLiteral("Вид"),  QStringLiteral("Настройки"),
                                       QStringLiteral("Язык"), QStringLiteral("Помощь")};
    const QList<QStringList> russianEntries = {
        {QStringLiteral("Открыть бд"), QStringLiteral("Создать бд"), QStringLiteral("Закрыть бд"),
         QStringLiteral("Недавние файлы"), separator, QStringLiteral("Выход")},
        {QStringLiteral("Отменить"), QStringLiteral("Повторить")},
        {QStringLiteral("Таблица выделенных точек"), QStringLiteral("Таблица выделенных связей"),
         QStringLiteral("История правок"), QStringLiteral("Тема"), separator,
         QStringLiteral("Поиск"), QStringLiteral("Найти точку…"),
         QStringLiteral("Перейти к координатам…"), QStringLiteral("Показать все точки"),
         QStringLiteral("Приблизить к выделенным"), separator, QStringLiteral("Путь"),
         QStringLiteral("Путь от персонажа")},
        {QStringLiteral("Задать папку с картами"), QStringLiteral("Отображать названия точек"),
         QStringLiteral("Выгружать лишние тайлы"), QStringLiteral("Показывать следы персонажей"),
         QStringLiteral("Запись пути...")},
        languageEntries,
        {QStringLiteral("О программе"), separator, QStringLiteral("Руководство пользователя"),
         QStringLiteral("Для авторов скриптов бота"), separator, QStringLiteral("Справка")},
        themes};
    const QStringList russianFrame = {
        QStringLiteral("Marlwick"), QStringLiteral("Панель управления"),
        QStringLiteral("Выделенные точки"), QStringLiteral("Связи выделенной точки")};
    const QStringList russianTips = {
        QStringLiteral("Удалить выбранные точки  (Del)"),
        QStringLiteral("Удалить все связи у выбранных точек"),
        QStringLiteral("Связать все выбранные точки"),
        QStringLiteral("Добавлять двухстороннюю связь (CTRL+1)"),
        QStringLiteral("Добавлять одностороннюю связь (CTRL+2)"),
        QStringLiteral("Удалять связь (CTRL+3)"),
        QStringLiteral("Аккаунт, за которым следить"),
        QStringLiteral("Следить за выбранным персом"),
        QStringLiteral("Добавлять точку при перемещении выбранного перса"),
        QStringLiteral("Добавить точку в координатах персонажа (CTRL+A)"),
        QStringLiteral("Убрать выбранного персонажа из списка"),
        QStringLiteral("Уровень карты (SCROLL)"),
        QStringLiteral("Копировать выделенную в таблице точку (координаты через запятую)"),
        QStringLiteral("Копировать выделенную в таблице точку (координаты через пробел)"),
        QStringLiteral("Приблизить"),
        QStringLiteral("Отдалить")};

    const QStringList englishTitles = {QStringLiteral("File"),     QStringLiteral("Edit"),
                                       QStringLiteral("View"),     QStringLiteral("Settings"),
                                       QStringLiteral("Language"), QStringLiteral("Help")};
    const QList<QStringList> englishEntries = {
        {QStringLiteral("Open db"), QStringLiteral("Create db"), QStringLiteral("Close db"),
         QStringLiteral("Recent files"), separator, QStringLiteral("Quit")},
        {QStringLiteral("Undo"), QStringLiteral("Redo")},
        {QStringLiteral("Highlighted points table"),
         QStringLiteral("Edges of highlighted point table"), QStringLiteral("Edit history"),
         QStringLiteral("Theme"), separator, QStringLiteral("Find"), QStringLiteral("Find point…"),
         QStringLiteral("Go to coordinates…"), QStringLiteral("Fit all points"),
         QStringLiteral("Zoom to selection"), separator, QStringLiteral("Path"),
         QStringLiteral("Path from character")},
        {QStringLiteral("Set maps folder"), QStringLiteral("Show point names"),
         QStringLiteral("Unload tiles"), QStringLiteral("Show character trails"),
         QStringLiteral("Recording...")},
        languageEntries,
        {QStringLiteral("About"), separator, QStringLiteral("User guide"),
         QStringLiteral("For bot script authors"), separator, QStringLiteral("Help")},
        themes};
    const QStringList englishFrame = {QStringLiteral("Marlwick"), QStringLiteral("Control panel"),
                                      QStringLiteral("Highlighted points"),
                                      QStringLiteral("Edges of selected point")};
    const QStringList englishTips = {
        QStringLiteral("Remove selected points  (Del)"),
        QStringLiteral("Delete all edges from selected points"),
        QStringLiteral("Link all selected points"),
        QStringLiteral("Add undirected edge (CTRL+1)"),
        QStringLiteral("Add directed edge (CTRL+2)"),
        QStringLiteral("Remove edge (CTRL+3)"),
        QStringLiteral("Account to follow"),
        QStringLiteral("Follow the selected account"),
        QStringLiteral("Add a point when selected character moves"),
        QStringLiteral("Add a point with the character coordinates (CTRL+A)"),
        QStringLiteral("Remove the chosen character from the list"),
        QStringLiteral("Map level (SCROLL)"),
        QStringLiteral("Copy the selected point in the table (coordinates separated by commas)"),
        QStringLiteral("Copy the selected point in the table (space separated coordinates)"),
        QStringLiteral("Zoom in"),
        QStringLiteral("Zoom out")};

    const QString ru = QStringLiteral("ru");
    const QString en = QStringLiteral("en");
    // With no language to install, this row checks the texts that init() produced.
    QTest::newRow("russian at start")
        << QStringList() << russianTitles << russianEntries << russianFrame << russianTips << true;
    QTest::newRow("english") << QStringList({en}) << englishTitles << englishEntries << englishFrame
                             << englishTips << false;
    // Going back must leave no English behind. Any text set only once, when the window is built,
    // would show up in these last two rows.
    QTest::newRow("english and back to russian")
        << QStringList({en, ru}) << russianTitles << russianEntries << russianFrame << russianTips
        << true;
    QTest::newRow("russian, english, russian, english")
        << QStringList({en, ru, en}) << englishTitles << englishEntries << englishFrame
        << englishTips << false;
}

// Gathers every visible text of the window after the language changes and compares it list by
// list. Comparing whole lists also catches entries that are missing, added or out of order.
void TestMainWindow::texts()
{
    QFETCH(QStringList, languages);
    QFETCH(QStringList, menuTitles);
    QFETCH(QList<QStringList>, entries);
    QFETCH(QStringList, frame);
    QFETCH(QStringList, toolTips);
    QFETCH(bool, russian);

    for (const QString& language : languages)
        installLanguage(language);

    const QList<QMenu*> all = menus(m_window);
    QStringList titles;
    for (const QMenu* menu : all)
        titles << menu->title();
    QCOMPARE(titles, menuTitles);
    // The first six lists belong to the menus; the seventh is the submenu checked below.
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(entryTexts(all.at(i)), entries.at(i));
    QCOMPARE(entryTexts(themeMenu(m_window)), entries.at(6));

    QCOMPARE(
        QStringList(
            {m_window->windowTitle(),
             m_window->findChild<QToolBar*>(QStringLiteral("toolBar"))->windowTitle(),
             m_window->findChild<QDockWidget*>(QStringLiteral("dockWidget_2"))->windowTitle(),
             m_window->findChild<QDockWidget*>(QStringLiteral("dockWidget_3"))->windowTitle()}),
        frame);

    QStringList tips;
    for (const QWidget* control : toolbarControls(m_window))
        tips << control->toolTip();
    tips << m_window->copyCommaButton()->toolTip() << m_window->copySpaceButton()->toolTip();
    const QList<QPushButton*> zoom = m_view->findChildren<QPushButton*>();
    // Also guards the two lookups that follow. The buttons come in the order they were created,
    // zoom in first.
    QCOMPARE(zoom.size(), 2);
    tips << zoom.at(0)->toolTip() << zoom.at(1)->toolTip();
    QCOMPARE(tips, toolTips);

    QCOMPARE(messageBox(m_window, "helpBox")->informativeText(), helpText(russian));
    QVERIFY(messageBox(m_window, "helpBox")->text().isEmpty());
    const QString about = messageBox(m_window, "aboutBox")->informativeText();
    // Qt would show the tags as plain text if it did not recognise the page as rich text.
    QVERIFY(Qt::mightBeRichText(about));
    QVERIFY(about.contains(QStringLiteral("Marlwick")));
    // The heading about contacting the author belongs to the Russian page only, so the English one
    // must not contain it.
    QCOMPARE(about.contains(QStringLiteral("Связь с автором")), russian);
    // The version of the build, in its heading.
    QVERIFY2(about.contains(QStringLiteral("Marlwick " MARLWICK_VERSION "</h3>")),
             qPrintable(about));
}

void TestMainWindow::languageChangeKeepsLevelAndTitle()
{
    QComboBox* levels = m_window->mapLevelComboBox();
    QCOMPARE(levels->count(), 8);
    installLanguage(QStringLiteral("en"));
    // Chosen before the spy is attached, so that the spy records only what the language change
    // causes.
    levels->setCurrentIndex(3);
    m_window->showOpenDatabase(QStringLiteral("routes/city.db3"));
    // The signal has more than one overload in Qt 5, so the one with the index must be named.
    QSignalSpy levelChanges(levels, QOverload<int>::of(&QComboBox::currentIndexChanged));

    installLanguage(QStringLiteral("ru"));

    QStringList items;
    for (int i = 0; i < levels->count(); ++i)
        items << levels->itemText(i);
    QCOMPARE(items, QStringList({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                 QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                 QStringLiteral("6"), QStringLiteral("7")}));
    // Refilled quietly with the same choice, and the title still names the file.
    QCOMPARE(levels->currentText(), QStringLiteral("3"));
    QVERIFY(levelChanges.isEmpty());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("routes/city.db3"));
    // An empty path means that no database is open and brings back the program's name.
    m_window->showOpenDatabase(QString());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Marlwick"));
}

// The check mark at the start comes from the system's locale, not from the language init()
// installed, so the expected entry is worked out on the machine running the test.
void TestMainWindow::languageEntries()
{
    const QList<QAction*> languages = menus(m_window).at(4)->actions();
    const QString system = QLocale::system().name();
    // Both of these locales start the program in Russian; any other starts it in English.
    const bool russian = system == QLatin1String("ru_RU") || system == QLatin1String("uk_UA");
    QCOMPARE(languages.at(0)->isChecked(), russian);
    QCOMPARE(languages.at(1)->isChecked(), !russian);

    QSignalSpy locales(m_window, &MainWindow::localeChanged);
    languages.at(0)->trigger();
    languages.at(1)->trigger();
    // One of the two entries was already checked, yet triggering it still sends its signal, so
    // there are two on every machine.
    QCOMPARE(locales.size(), 2);
    QCOMPARE(locales.at(0).at(0).toString(), QStringLiteral("ru_RU"));
    QCOMPARE(locales.at(1).at(0).toString(), QStringLiteral("en_EN"));
    QVERIFY(languages.at(1)->isChecked() && !languages.at(0)->isChecked());
}

void TestMainWindow::toolbarIcons()
{
    // Positions 6, 10 and 11 are left out; 6 and 11 are the account and map level lists, which
    // have no icon of their own.
    for (int index : {0, 1, 2, 3, 4, 5, 7, 8, 9}) {
        QPushButton* button = toolbarButton(m_window, index);
        QVERIFY(button);
        // The button has no text to fall back on, so without an icon it would be blank.
        QVERIFY(button->text().isEmpty());
        // An icon whose image could not be loaded gives a null pixmap, although the icon object
        // itself exists.
        QVERIFY2(!button->icon().pixmap(32, 32).isNull(), qPrintable(QString::number(index)));
    }
    for (QPushButton* zoom : m_view->findChildren<QPushButton*>())
        QVERIFY(!zoom->icon().pixmap(32, 32).isNull());
    QVERIFY(!m_window->windowIcon().isNull());
}

void TestMainWindow::iconsReadInEveryTheme_data()
{
    // Position in the theme submenu.
    QTest::addColumn<int>("theme");
    QTest::newRow("fusion") << 0;
    QTest::newRow("fusion dark") << 1;
    QTest::newRow("windows") << 2;
    QTest::newRow("windows vista") << 3;
}

void TestMainWindow::iconsReadInEveryTheme()
{
    // Every solid pixel of each toolbar and zoom icon, as the button paints
    // it, stands out from the theme's button colour by a contrast of at least
    // 3 (relative luminances), except where the icon shows that colour itself
    // (the zoom buttons' discs).
    QFETCH(int, theme);
    // The theme is switched first, because it sets the button colour that the icons are measured
    // against.
    themeMenu(m_window)->actions().at(theme)->trigger();
    // Relative luminance as the web accessibility guidelines define it: each channel is made
    // linear, then weighted by how bright the eye sees it. White gives 1 and black 0. The dark
    // theme's button colour, 53 in each channel, gives about 0.036.
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](qreal c) {
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
               + 0.0722 * channel(colour.blueF());
    };
    QList<QPushButton*> buttons;
    for (int index : {0, 1, 2, 3, 4, 5, 7, 8, 9})
        buttons << toolbarButton(m_window, index);
    buttons << m_view->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        const QColor buttonColour = button->palette().color(QPalette::Button);
        const qreal background = luminance(buttonColour);
        const QImage image = button->icon().pixmap(128, 128).toImage();
        int solid = 0;
        int readable = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // The look of a translucent pixel depends on what lies under it, so only almost
                // opaque ones count. Pixels in exactly the button colour are the exception named
                // above.
                if (pixel.alpha() < 250 || pixel.rgb() == buttonColour.rgb())
                    continue;
                ++solid;
                const qreal l = luminance(pixel);
                // The lighter value always goes on top, so the test suits dark icons on light
                // buttons and the reverse. White on the dark button gives 1.05 / 0.086, about 12;
                // a pixel needs a luminance of about 0.21 there to reach 3.
                const qreal contrast = (qMax(l, background) + 0.05) / (qMin(l, background) + 0.05);
                readable += contrast >= 3.0 ? 1 : 0;
            }
        }
        // An empty or nearly transparent icon would otherwise pass the next check with next to
        // nothing to read.
        QVERIFY(solid > 800);
        // Blended pixels where a stroke meets a differently coloured fill
        // account for the rest.
        QVERIFY2(readable >= solid * 93 / 100,
                 qPrintable(QStringLiteral("%1: %2 of %3 solid pixels readable")
                                .arg(button->accessibleName())
                                .arg(readable)
                                .arg(solid)));
    }
    // Style and palette belong to the application, so the first theme is restored for the tests
    // that follow.
    themeMenu(m_window)->actions().at(0)->trigger();
}

void TestMainWindow::accessibleNames_data()
{
    QTest::addColumn<QString>("language");
    // Only the first toolbar button and the map have their exact names checked; for the other
    // controls it is enough that a name exists and is unique.
    QTest::addColumn<QString>("firstButton");
    QTest::addColumn<QString>("map");

    QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("Удалить выбранные точки")
                        << QStringLiteral("Карта");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Delete the selected points")
                        << QStringLiteral("Map");
}

void TestMainWindow::accessibleNames()
{
    // Read through the toolkit's accessibility interfaces, as a screen reader
    // does: every toolbar control, the zoom and copy buttons, the map and the
    // tables have a name and a description, in the interface language.
    QFETCH(QString, language);
    QFETCH(QString, firstButton);
    QFETCH(QString, map);
    installLanguage(language);

    QList<QWidget*> controls = toolbarControls(m_window);
    QCOMPARE(controls.size(), 12);
    for (QPushButton* zoom : m_view->findChildren<QPushButton*>())
        controls << zoom;
    // With these, 19 widgets are checked: 12 toolbar controls, 2 zoom buttons, 2 copy buttons, the
    // map and 2 tables.
    controls << m_window->copyCommaButton() << m_window->copySpaceButton() << m_view
             << m_window->pointsTableView() << m_window->linksTableView();
    QSet<QString> names;
    for (QWidget* control : controls) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        const QString name = accessible->text(QAccessible::Name);
        // No name can identify the widget when the name is what is missing, so the failure prints
        // its class.
        QVERIFY2(!name.isEmpty(), control->metaObject()->className());
        QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(), qPrintable(name));
        names.insert(name);
    }
    // The set drops duplicates, so equal sizes mean that no two controls share a name and a
    // listener can tell them apart.
    QCOMPARE(names.size(), controls.size());
    QCOMPARE(QAccessible::queryAccessibleInterface(controls.first())->text(QAccessible::Name),
             firstButton);
    QCOMPARE(QAccessible::queryAccessibleInterface(m_view)->text(QAccessible::Name), map);
    installLanguage(QStringLiteral("ru"));
}

// Checks the buttons that act at once and the follow button, which stays down. Each spy has to see
// exactly one signal per click, so a button connected twice would fail as well.
void TestMainWindow::toolbarButtonSignals()
{
    QSignalSpy removed(m_window, &MainWindow::selectedObjectsRemoved);
    QSignalSpy unlinked(m_window, &MainWindow::selectedObjectsLinkRemoved);
    QSignalSpy linked(m_window, &MainWindow::selectedObjectsLinked);
    QSignalSpy follow(m_window, &MainWindow::followOptionEdited);
    QSignalSpy fromChar(m_window, &MainWindow::addPointFromSelectedChar);

    QTest::mouseClick(toolbarButton(m_window, 0), Qt::LeftButton);
    QTest::mouseClick(toolbarButton(m_window, 1), Qt::LeftButton);
    QTest::mouseClick(toolbarButton(m_window, 2), Qt::LeftButton);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(unlinked.size(), 1);
    QCOMPARE(linked.size(), 1);
    QVERIFY(!toolbarButton(m_window, 0)->isCheckable());

    QPushButton* followButton = toolbarButton(m_window, 7);
    QVERIFY(followButton->isCheckable());
    QTest::mouseClick(followButton, Qt::LeftButton);
    QTest::mouseClick(followButton, Qt::LeftButton);
    // One signal for switching on and one for switching off, each carrying the new state.
    QCOMPARE(follow.size(), 2);
    QCOMPARE(follow.at(0).at(0).toBool(), true);
    QCOMPARE(follow.at(1).at(0).toBool(), false);

    QVERIFY(!toolbarButton(m_window, 9)->isCheckable());
    QTest::mouseClick(toolbarButton(m_window, 9), Qt::LeftButton);
    QCOMPARE(fromChar.size(), 1);
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    // A shortcut holds the button down for a moment and the signal comes with the release, so this
    // waits where the mouse click above needs no wait.
    QTRY_COMPARE(fromChar.size(), 2);
}

// At most one link mode may be on, and a second click on the active one must leave none on, which
// an ordinary exclusive button group does not allow. The signal counts show that a mode pushed out
// by another also reports that it is off.
void TestMainWindow::linkModeClicks()
{
    QPushButton* twoWay = toolbarButton(m_window, 3);
    QPushButton* oneWay = toolbarButton(m_window, 4);
    QPushButton* remove = toolbarButton(m_window, 5);
    QSignalSpy twoWaySpy(m_window, &MainWindow::addLinkOptionsEdited);
    QSignalSpy oneWaySpy(m_window, &MainWindow::addUnidirectionalLinkOptionsEdited);
    QSignalSpy removeSpy(m_window, &MainWindow::removeLinkOptionEdited);
    const auto noneChecked = [&] {
        return !twoWay->isChecked() && !oneWay->isChecked() && !remove->isChecked();
    };

    QTest::mouseClick(twoWay, Qt::LeftButton);
    QVERIFY(twoWay->isChecked());
    QCOMPARE(twoWaySpy.size(), 1);
    QCOMPARE(twoWaySpy.at(0).at(0).toBool(), true);
    QTest::mouseClick(twoWay, Qt::LeftButton);
    QVERIFY(noneChecked());
    QCOMPARE(twoWaySpy.size(), 2);
    QCOMPARE(twoWaySpy.at(1).at(0).toBool(), false);

    // The third signal of this mode reports it on. The click on the other mode then causes a
    // fourth, false, because it was pushed out.
    QTest::mouseClick(twoWay, Qt::LeftButton);
    QTest::mouseClick(oneWay, Qt::LeftButton);
    QVERIFY(!twoWay->isChecked() && oneWay->isChecked());
    QCOMPARE(twoWaySpy.size(), 4);
    QCOMPARE(twoWaySpy.at(3).at(0).toBool(), false);
    QCOMPARE(oneWaySpy.size(), 1);
    QCOMPARE(oneWaySpy.at(0).at(0).toBool(), true);
    QTest::mouseClick(oneWay, Qt::LeftButton);
    QVERIFY(noneChecked());
    QCOMPARE(oneWaySpy.size(), 2);
    QCOMPARE(oneWaySpy.at(1).at(0).toBool(), false);

    QTest::mouseClick(remove, Qt::LeftButton);
    QTest::mouseClick(twoWay, Qt::LeftButton);
    QTest::mouseClick(remove, Qt::LeftButton);
    QVERIFY(remove->isChecked() && !twoWay->isChecked());
    // On by its own click, off when the other mode took over, and on again: three signals.
    QCOMPARE(removeSpy.size(), 3);
}

// The same rules as in linkModeClicks(), reached from the keyboard and by mixing keys with the
// mouse.
void TestMainWindow::linkModeShortcuts()
{
    QPushButton* twoWay = toolbarButton(m_window, 3);
    QPushButton* oneWay = toolbarButton(m_window, 4);
    QPushButton* remove = toolbarButton(m_window, 5);
    QSignalSpy oneWaySpy(m_window, &MainWindow::addUnidirectionalLinkOptionsEdited);

    // A shortcut presses the button and releases it a moment later.
    QTest::keyClick(m_window, Qt::Key_2, Qt::ControlModifier);
    // Waiting until the button is up again, not just checked, makes sure the first key press is
    // finished before the next one is sent.
    QTRY_VERIFY(oneWay->isChecked() && !oneWay->isDown());
    QTest::keyClick(m_window, Qt::Key_2, Qt::ControlModifier);
    QTRY_VERIFY(!oneWay->isChecked() && !oneWay->isDown());
    QCOMPARE(oneWaySpy.size(), 2);

    QTest::keyClick(m_window, Qt::Key_2, Qt::ControlModifier);
    QTRY_VERIFY(oneWay->isChecked() && !oneWay->isDown());
    // A mode switched on by its shortcut has to be switched off by a click, so both must work on
    // the same state.
    QTest::mouseClick(oneWay, Qt::LeftButton);
    QVERIFY(!oneWay->isChecked());

    QTest::keyClick(m_window, Qt::Key_1, Qt::ControlModifier);
    QTRY_VERIFY(twoWay->isChecked() && !twoWay->isDown());
    // Changing straight from one mode to another by key must release the first, in both
    // directions.
    QTest::keyClick(m_window, Qt::Key_3, Qt::ControlModifier);
    QTRY_VERIFY(remove->isChecked() && !remove->isDown());
    QVERIFY(!twoWay->isChecked());
    QTest::keyClick(m_window, Qt::Key_1, Qt::ControlModifier);
    QTRY_VERIFY(twoWay->isChecked() && !twoWay->isDown());
    QVERIFY(!remove->isChecked());
}

void TestMainWindow::recordButtonColour()
{
    QPushButton* record = toolbarButton(m_window, 8);
    QSignalSpy recording(m_window, &MainWindow::addPointOnFollowEdited);
    QVERIFY(record->isCheckable());

    QTest::mouseClick(record, Qt::LeftButton);
    QCOMPARE(recording.size(), 1);
    QCOMPARE(recording.at(0).at(0).toBool(), true);
    // All three groups are checked, so the warning colour stays when the window loses the focus or
    // the button is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(record->palette().color(group, QPalette::Button), QColor(Qt::red));
    // Without this flag Qt need not paint the widget's background in the palette colour.
    QVERIFY(record->autoFillBackground());

    QTest::mouseClick(record, Qt::LeftButton);
    QCOMPARE(recording.size(), 2);
    QCOMPARE(recording.at(1).at(0).toBool(), false);
    // Switched off, the button returns to the colour that the current theme gives to push buttons,
    // not to a fixed one.
    QCOMPARE(record->palette().color(QPalette::Button),
             QApplication::palette(record).color(QPalette::Button));
    // Makes the comparison above meaningful: it would prove nothing if the theme's own button
    // colour were red.
    QVERIFY(record->palette().color(QPalette::Button) != QColor(Qt::red));
}

void TestMainWindow::themes_data()
{
    // An invalid value means that nothing is written to the settings.
    QTest::addColumn<QVariant>("stored");
    // The entry that must be checked, and also the number that must be in the settings once the
    // window has been built.
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("dark");

    // This platform has no "windowsvista" style, so that theme keeps fusion.
    QTest::newRow("nothing stored") << QVariant() << 0 << QStringLiteral("fusion") << false;
    QTest::newRow("fusion") << QVariant(0) << 0 << QStringLiteral("fusion") << false;
    QTest::newRow("fusion dark") << QVariant(1) << 1 << QStringLiteral("fusion") << true;
    QTest::newRow("windows") << QVariant(2) << 2 << QStringLiteral("windows") << false;
    QTest::newRow("windows vista") << QVariant(3) << 3 << QStringLiteral("fusion") << false;
    // Numbers outside 0 to 3 count as the first theme. The stored value must then read 0, so the
    // unusable number does not stay in the settings.
    QTest::newRow("unknown value") << QVariant(7) << 0 << QStringLiteral("fusion") << false;
    QTest::newRow("negative value") << QVariant(-1) << 0 << QStringLiteral("fusion") << false;
}

void TestMainWindow::themes()
{
    QFETCH(QVariant, stored);
    QFETCH(int, entry);
    QFETCH(QString, style);
    QFETCH(bool, dark);

    // The style is shared by the whole application. Starting from fusion lets the row for the
    // missing style show that it stays in place, whatever the previous test left.
    QApplication::setStyle(QStringLiteral("fusion"));
    {
        QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Marlwick"));
        // An empty key removes everything in the current group, here all the settings. The block
        // ends the object before the window reads them.
        settings.remove(QString());
    }
    if (stored.isValid())
        writeStoredTheme(stored);

    // The window from init() was built before the setting was written, so a second one is needed
    // to see how a stored theme is taken up at the start.
    MainWindow window;
    window.createMenus();
    const QList<QAction*> entries = themeMenu(&window)->actions();
    QVERIFY(entries.at(entry)->isChecked());
    QCOMPARE(QApplication::style()->objectName(), style);
    QCOMPARE(storedTheme().toInt(), entry);
    const QColor window53(53, 53, 53);
    // This grey marks the dark theme. Comparing against the flag also makes the light themes fail
    // if they show it.
    QCOMPARE(QApplication::palette().color(QPalette::Window) == window53, dark);
    if (!dark) {
        const QPalette standard = QApplication::style()->standardPalette();
        // A light theme must use the colours of its style, with nothing left over from a dark
        // palette set earlier.
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Text})
            QCOMPARE(QApplication::palette().color(role), standard.color(role));
    }

    // Choosing another entry afterwards replaces the theme and the setting.
    const int other = entry == 1 ? 2 : 1;
    entries.at(other)->trigger();
    QVERIFY(entries.at(other)->isChecked() && !entries.at(entry)->isChecked());
    QCOMPARE(storedTheme().toInt(), other);
    QCOMPARE(QApplication::palette().color(QPalette::Window) == window53, other == 1);
}

void TestMainWindow::darkPalette_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("colour");

    const QColor white(Qt::white);
    const QColor grey(127, 127, 127);
    const QColor blue(42, 130, 218);
    // The two enums are passed as plain numbers, and darkPalette() casts them back.
    const auto add = [](const char* name, QPalette::ColorGroup group, QPalette::ColorRole role,
                        const QColor& colour) {
        QTest::newRow(name) << int(group) << int(role) << colour;
    };
    add("window", QPalette::Active, QPalette::Window, QColor(53, 53, 53));
    // The window colour has to be the same when disabled. The texts, by contrast, turn grey in
    // that group.
    add("window, disabled", QPalette::Disabled, QPalette::Window, QColor(53, 53, 53));
    add("window text", QPalette::Active, QPalette::WindowText, white);
    add("window text, inactive", QPalette::Inactive, QPalette::WindowText, white);
    add("window text, disabled", QPalette::Disabled, QPalette::WindowText, grey);
    add("base", QPalette::Active, QPalette::Base, QColor(42, 42, 42));
    add("alternate base", QPalette::Active, QPalette::AlternateBase, QColor(66, 66, 66));
    add("tool tip base", QPalette::Active, QPalette::ToolTipBase, QColor(53, 53, 53));
    add("tool tip text", QPalette::Active, QPalette::ToolTipText, white);
    add("text", QPalette::Active, QPalette::Text, white);
    add("text, disabled", QPalette::Disabled, QPalette::Text, grey);
    add("dark", QPalette::Active, QPalette::Dark, QColor(35, 35, 35));
    add("shadow", QPalette::Active, QPalette::Shadow, QColor(20, 20, 20));
    add("button", QPalette::Active, QPalette::Button, QColor(53, 53, 53));
    add("button text", QPalette::Active, QPalette::ButtonText, white);
    add("button text, disabled", QPalette::Disabled, QPalette::ButtonText, grey);
    add("bright text", QPalette::Active, QPalette::BrightText, QColor(Qt::red));
    add("link", QPalette::Active, QPalette::Link, blue);
    add("highlight", QPalette::Active, QPalette::Highlight, blue);
    add("highlight, inactive", QPalette::Inactive, QPalette::Highlight, blue);
    // Unlike the inactive highlight, which stays blue, the disabled one loses its colour.
    add("highlight, disabled", QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    add("highlighted text", QPalette::Active, QPalette::HighlightedText, white);
    add("highlighted text, disabled", QPalette::Disabled, QPalette::HighlightedText, grey);
}

void TestMainWindow::darkPalette()
{
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QColor, colour);

    // Chosen through the menu, so this covers a switch in a running window; themes() covers the
    // stored setting at the start.
    themeMenu(m_window)->actions().at(1)->trigger();
    QCOMPARE(QApplication::style()->objectName(), QStringLiteral("fusion"));
    QCOMPARE(storedTheme().toInt(), 1);
    QCOMPARE(QApplication::palette().color(QPalette::ColorGroup(group), QPalette::ColorRole(role)),
             colour);
    // The palette is application-wide, so the light theme is put back for later tests.
    themeMenu(m_window)->actions().at(0)->trigger();
}

void TestMainWindow::fileDialogs_data()
{
    // 0 opens and 1 creates a database, both from the file menu; 2 is the maps folder in the
    // settings menu.
    QTest::addColumn<int>("entry");
    // Relative to a temporary folder. An empty name makes the test cancel the dialog.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("title");
    // What the window must report, relative to the same folder. It differs from the chosen name
    // where the suffix .db3 is added, as for newroutes below.
    QTest::addColumn<QString>("selected");

    const QString open = QStringLiteral("Открыть gps базу");
    const QString create = QStringLiteral("Создать или открыть gps базу");
    QTest::newRow("open") << 0 << QStringLiteral("existing.db3") << false << open
                          << QStringLiteral("existing.db3");
    QTest::newRow("open cancelled") << 0 << QString() << false << open << QString();
    QTest::newRow("create") << 1 << QStringLiteral("new.db3") << false << create
                            << QStringLiteral("new.db3");
    QTest::newRow("create without suffix")
        << 1 << QStringLiteral("newroutes") << false << create << QStringLiteral("newroutes.db3");
    // An overwrite question would have nobody to answer it, since the timer stops after the file
    // dialog, and the test would stand still.
    QTest::newRow("create over an existing file: opened, no question")
        << 1 << QStringLiteral("existing.db3") << false << create << QStringLiteral("existing.db3");
    QTest::newRow("create cancelled") << 1 << QString() << false << create << QString();
    QTest::newRow("maps folder") << 2 << QStringLiteral("maps/level") << true
                                 << QStringLiteral("Папка с картами")
                                 << QStringLiteral("maps/level");
    QTest::newRow("maps folder cancelled")
        << 2 << QString() << true << QStringLiteral("Папка с картами") << QString();
}

void TestMainWindow::fileDialogs()
{
    QFETCH(int, entry);
    QFETCH(QString, chosen);
    QFETCH(bool, folder);
    QFETCH(QString, title);
    QFETCH(QString, selected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("maps/level")));
    QFile existing(dir.filePath(QStringLiteral("existing.db3")));
    // The file has no contents. It only needs to exist, because a dialog for opening does not
    // accept a name that is not there.
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString path = chosen.isEmpty() ? QString() : dir.filePath(chosen);

    // Turns the row's number into a menu entry; the folder dialog lives in another menu than the
    // two for databases.
    QAction* action = entry == 2 ? menus(m_window).at(3)->actions().at(0)
                                 : menus(m_window).at(0)->actions().at(entry);
    QSignalSpy databases(m_window, &MainWindow::databasePathSelected);
    QSignalSpy maps(m_window, &MainWindow::mapPathSelected);
    // Must come before the trigger, which returns only after the dialog has been closed.
    const auto answer = answerNextFileDialog(this, path);
    action->trigger();

    QVERIFY(answer->seen);
    QCOMPARE(answer->title, title);
    QCOMPARE(answer->parent, m_window);
    if (folder) {
        QVERIFY(answer->showDirsOnly);
        // Qt has more than one mode for choosing folders, so the test rules out the two for files
        // and does not insist on one of the others.
        QVERIFY(answer->fileMode != QFileDialog::AnyFile
                && answer->fileMode != QFileDialog::ExistingFile);
    } else {
        QCOMPARE(answer->nameFilters, QStringList({QStringLiteral("Файл gps (*.db3)")}));
        QCOMPARE(answer->acceptMode,
                 entry == 0 ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    }

    // The dialog reports through one of two signals, and the other must stay silent; this picks
    // which is which.
    QSignalSpy& expected = folder ? maps : databases;
    QCOMPARE((folder ? databases : maps).size(), 0);
    // A cancelled dialog changes nothing: no signal and the same title.
    if (path.isEmpty()) {
        QCOMPARE(expected.size(), 0);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Marlwick"));
        return;
    }
    QCOMPARE(expected.size(), 1);
    // The window reports paths with the separators of the platform, so the expected path is
    // converted in the same way.
    QCOMPARE(expected.at(0).at(0).toString(), QDir::toNativeSeparators(dir.filePath(selected)));
    // The title waits until the database is open.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Marlwick"));
    if (!folder) {
        m_window->showOpenDatabase(dir.filePath(selected));
        QCOMPARE(m_window->windowTitle(), dir.filePath(selected));
    }
}

void TestMainWindow::dialogsStartInTheWorkingFolders()
{
    // The database dialogs start beside the open database, else in the maps
    // folder; the maps dialog in the maps folder.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString routes = dir.filePath(QStringLiteral("routes"));
    const QString maps = dir.filePath(QStringLiteral("maps"));
    QVERIFY(QDir().mkpath(routes) && QDir().mkpath(maps));
    m_map->setMapPath(maps);

    // Opens a dialog through its menu entry, notes the folder it starts in and cancels it. It has
    // its own timer because answerNextFileDialog() does not record the folder. The timer may write
    // to the local variable, since trigger() does not return until the dialog is closed.
    const auto startFolder = [this](QAction* action) {
        QString folder;
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, timer, [timer, &folder] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->stop();
            timer->deleteLater();
            // Read before the rejection, while the dialog is certain to exist.
            folder = dialog->directory().absolutePath();
            dialog->reject();
        });
        timer->start(10);
        action->trigger();
        return folder;
    };
    QAction* open = menus(m_window).at(0)->actions().at(0);
    QAction* create = menus(m_window).at(0)->actions().at(1);
    QAction* mapsFolder = menus(m_window).at(3)->actions().at(0);
    // No database is open yet, so all three start in the maps folder, which the window learns from
    // the map.
    QCOMPARE(startFolder(open), maps);
    QCOMPARE(startFolder(create), maps);
    QCOMPARE(startFolder(mapsFolder), maps);

    // The file itself does not exist; only the folder part of the path matters here. The maps
    // dialog must not follow it.
    m_window->showOpenDatabase(routes + QStringLiteral("/city.db3"));
    QCOMPARE(startFolder(open), routes);
    QCOMPARE(startFolder(create), routes);
    QCOMPARE(startFolder(mapsFolder), maps);
}

void TestMainWindow::closeDatabase()
{
    m_window->showOpenDatabase(QStringLiteral("routes/city.db3"));
    QSignalSpy databases(m_window, &MainWindow::databasePathSelected);
    QTest::keyClick(m_window, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(databases.size(), 1);
    // Closing is reported by the same signal as opening, with an empty path, so whoever listens
    // has to treat that as no database.
    QCOMPARE(databases.at(0).at(0).toString(), QString());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Marlwick"));
}

// The menu entry and the dock must agree however the dock is closed, by its title bar or from the
// menu. Entries 0 and 1 of the view menu belong to dockWidget_2 and dockWidget_3, in that order.
void TestMainWindow::dockEntriesShowClosedDocks()
{
    const QList<QAction*> entries = menus(m_window).at(2)->actions();
    for (int i = 0; i < 2; ++i) {
        auto* dock = m_window->findChild<QDockWidget*>(i == 0 ? QStringLiteral("dockWidget_2")
                                                              : QStringLiteral("dockWidget_3"));
        QVERIFY(dock->features().testFlag(QDockWidget::DockWidgetClosable));
        QVERIFY(dock->features().testFlag(QDockWidget::DockWidgetMovable));
        QVERIFY(dock->features().testFlag(QDockWidget::DockWidgetFloatable));
        QCOMPARE(m_window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
        QVERIFY(dock->isVisible());

        // This is the name Qt itself gives to the button in a dock's title bar.
        auto* closeButton =
            dock->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"));
        QVERIFY(closeButton);
        closeButton->click();
        QVERIFY(!dock->isVisible());
        // The dock was closed behind the menu's back, and its entry still has to lose the check
        // mark.
        QVERIFY(!entries.at(i)->isChecked());

        entries.at(i)->trigger();
        QVERIFY(dock->isVisible());
        QVERIFY(entries.at(i)->isChecked());

        entries.at(i)->trigger();
        QVERIFY(!dock->isVisible());
        QVERIFY(!entries.at(i)->isChecked());
        // Leaves the dock open, and shows that the entry can go through the cycle more than once.
        entries.at(i)->trigger();
        QVERIFY(dock->isVisible());
    }
}

void TestMainWindow::helpThenAbout()
{
    QMessageBox* help = messageBox(m_window, "helpBox");
    QMessageBox* about = messageBox(m_window, "aboutBox");
    QVERIFY(help && about);
    // Both boxes are plain pages with a single button and no icon, and they belong to the window.
    for (QMessageBox* box : {help, about}) {
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->parentWidget(), m_window);
    }

    QTest::keyClick(m_window, Qt::Key_F1);
    QVERIFY(help->isVisible());
    QVERIFY(!about->isVisible());
    // QMessageBox gives this name to the label holding its informative text, where the help is
    // shown.
    auto* label = help->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    QVERIFY(label);
    QVERIFY(label->wordWrap());
    QVERIFY(label->openExternalLinks());
    QCOMPARE(label->alignment(), Qt::AlignTop | Qt::AlignLeft);

    // Confirming the help brings up the about page. Confirming that one ends the chain, and opened
    // from the menu it comes alone, as checked below.
    help->button(QMessageBox::Ok)->click();
    QVERIFY(!help->isVisible());
    QVERIFY(about->isVisible());
    about->button(QMessageBox::Ok)->click();
    QVERIFY(!about->isVisible());

    menus(m_window).at(5)->actions().at(0)->trigger();
    QVERIFY(about->isVisible());
    QVERIFY(!help->isVisible());
}

void TestMainWindow::helpLinks()
{
    // The two documentation entries open their README sections: from the
    // installed documentation, else from the page beside the program (the
    // build folder); without either, the about page stands in.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    const QList<QAction*> entries = menus(m_window).at(5)->actions();
    QMessageBox* about = messageBox(m_window, "aboutBox");
    const QString appDir = QCoreApplication::applicationDirPath();
    // The path is cleaned so that it compares equal without the dots: from /x/bin it becomes
    // /x/share/doc/marlwick.
    const QString docDir = QDir::cleanPath(appDir + QStringLiteral("/../share/doc/marlwick"));
    const QString besideProgram = appDir + QStringLiteral("/README.html");
    const QString installed = docDir + QStringLiteral("/README.html");
    // The first step needs both pages to be absent. It also means that the files removed at the
    // end are the ones made here.
    QVERIFY(!QFile::exists(installed) && !QFile::exists(besideProgram));
    const auto expectedUrl = [](const QString& page, const char* section) {
        QUrl url = QUrl::fromLocalFile(page);
        // The section is set separately, because a hash sign inside a local path would be taken as
        // part of the file name.
        url.setFragment(QString::fromLatin1(section));
        return url;
    };

    // Neither page exists, so nothing may be opened and the about box has to appear.
    entries.at(2)->trigger();
    QVERIFY(about->isVisible());
    QVERIFY(m_openedUrls.isEmpty());
    about->hide();

    // An empty file will do, since the program only passes its address on.
    QFile beside(besideProgram);
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.close();
    entries.at(2)->trigger();
    QVERIFY(QDir().mkpath(docDir));
    QFile readme(installed);
    QVERIFY(readme.open(QIODevice::WriteOnly));
    readme.close();
    // Both pages exist now, so this shows that the installed one is preferred.
    entries.at(2)->trigger();
    entries.at(3)->trigger();
    QVERIFY(readme.remove());
    QVERIFY(beside.remove());
    QDir(appDir + QStringLiteral("/../share")).removeRecursively();
    // Files and handler are cleared away before the comparison, so a mismatch does not leave them
    // to the next test, which needs to run without a handler.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    // One address for each of the three later triggers, in order: beside the program, then twice
    // in the installed documentation, with the second section last.
    QCOMPARE(m_openedUrls, (QList<QUrl>{expectedUrl(besideProgram, "using-the-editor"),
                                        expectedUrl(installed, "using-the-editor"),
                                        expectedUrl(installed, "for-bot-script-authors")}));
    QVERIFY(!about->isVisible());
}

void TestMainWindow::helpLinkWithoutBrowser()
{
    // No handler, no browser on the PATH: the user is told, with the page
    // to open by hand.
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    const QByteArray defaultBrowser = qgetenv("DEFAULT_BROWSER");
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // With an empty folder as the only place to search, Qt finds none of the programs it would
    // try. The two variables below could name a browser as well, so they are taken away.
    qputenv("PATH", QFile::encodeName(empty.path()));
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    const QString page = QCoreApplication::applicationDirPath() + QStringLiteral("/README.html");
    // The page must exist. Without it the about box would appear, and no attempt to open an
    // address would be made.
    QFile beside(page);
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.close();

    // Qt itself warns when it finds no browser. The pattern matches any warning that is not empty,
    // and QtTest fails the test if none arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
    menus(m_window).at(5)->actions().at(3)->trigger();
    // Restored before the checks, so a failure cannot leave the process without its search path.
    qputenv("PATH", path);
    // A null value means the variable was not set, and then it stays unset instead of becoming
    // empty.
    if (!browser.isNull())
        qputenv("BROWSER", browser);
    if (!defaultBrowser.isNull())
        qputenv("DEFAULT_BROWSER", defaultBrowser);
    QVERIFY(beside.remove());

    // The box has no fixed name to look up, so it is found by being visible and having the warning
    // icon, which the help and about boxes lack.
    QMessageBox* warning = nullptr;
    for (QMessageBox* box : m_window->findChildren<QMessageBox*>()) {
        if (box->isVisible() && box->icon() == QMessageBox::Warning)
            warning = box;
    }
    QVERIFY(warning);
    QVERIFY2(warning->text().contains(QStringLiteral("браузер")), qPrintable(warning->text()));
    QVERIFY2(warning->text().contains(page), qPrintable(warning->text()));
    warning->close();
}

void TestMainWindow::zoomButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("delta");

    QTest::newRow("zoom in") << 0 << 10;
    QTest::newRow("zoom out") << 1 << -10;
}

// A zoom button works by sending the map one wheel event aimed at its centre. The test catches
// that event and compares each part of it, so the buttons and the wheel share one way of zooming.
void TestMainWindow::zoomButtons()
{
    QFETCH(int, button);
    QFETCH(int, delta);

    QVERIFY(m_view->minimumWidth() >= 300 && m_view->minimumHeight() >= 300);
    const QList<QPushButton*> zoom = m_view->findChildren<QPushButton*>();
    QCOMPARE(zoom.size(), 2);
    QVERIFY(zoom.at(button)->text().isEmpty());
    QCOMPARE(zoom.at(button)->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(zoom.at(button)->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // The buttons sit at the right edge of the map, zoom-in above zoom-out.
    QVERIFY(zoom.at(0)->geometry().right() > m_view->width() * 3 / 4);
    QVERIFY(zoom.at(0)->y() < zoom.at(1)->y());

    WheelRecorder recorder;
    // The filter sees the event before the map does and keeps it. It is taken off right after the
    // click, so only that click is recorded.
    m_view->installEventFilter(&recorder);
    QTest::mouseClick(zoom.at(button), Qt::LeftButton);
    m_view->removeEventFilter(&recorder);

    QCOMPARE(recorder.count, 1);
    // The sign gives the direction, positive for zooming in.
    QCOMPARE(recorder.angleDelta, QPoint(0, delta));
    // The centre is taken with whole-number division, so a width of 301 gives 150. A click on the
    // button thus zooms about the middle of the map and not about the cursor, which is over the
    // button.
    QCOMPARE(recorder.position, QPointF(m_view->width() / 2, m_view->height() / 2));
    QCOMPARE(recorder.buttons, Qt::MouseButtons(Qt::NoButton));
    // A modifier left in the event could change what the map does with it.
    QCOMPARE(recorder.modifiers, Qt::KeyboardModifiers(Qt::NoModifier));
}

void TestMainWindow::showNames()
{
    QAction* entry = menus(m_window).at(3)->actions().at(1);
    const bool before = m_view->showNames();
    QTest::keyClick(m_window, Qt::Key_X, Qt::ControlModifier);
    // The shortcut belongs to a menu entry, which acts at once; unlike the toolbar buttons, it
    // needs no waiting.
    QCOMPARE(m_view->showNames(), !before);
    // The entry starts checked, so after one change it must be clear. The trigger below brings the
    // entry and the map back together.
    QVERIFY(!entry->isChecked());
    entry->trigger();
    QCOMPARE(m_view->showNames(), before);
    QVERIFY(entry->isChecked());
}

// Two kinds of trouble are shown in two ways: a database that cannot be opened gets a modal box,
// while a failed edit is only a line in the status bar that does not interrupt the work.
void TestMainWindow::databaseWarningAndEditFailure()
{
    const QString warning = QStringLiteral("Не удалось открыть базу данных routes/x.db3");
    m_window->showDatabaseWarning(warning);
    QMessageBox* shown = nullptr;
    for (QMessageBox* box : m_window->findChildren<QMessageBox*>()) {
        if (box->isVisible() && box->text() == warning)
            shown = box;
    }
    QVERIFY(shown);
    QCOMPARE(shown->icon(), QMessageBox::Warning);
    QCOMPARE(shown->windowTitle(), QStringLiteral("Marlwick"));
    QVERIFY(shown->isModal());
    // Becomes null when the box is deleted. The box must not pile up among the window's children
    // after it is confirmed, and since the deletion may happen a little later, the test waits for
    // it.
    QPointer<QMessageBox> guard(shown);
    shown->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(guard.isNull());

    const QString failure = QStringLiteral("Новая точка не сохранена");
    m_window->showEditFailure(failure);
    QCOMPARE(m_window->statusBar()->currentMessage(), failure);
    // The help and about boxes are always among the children, so the check is that none is
    // visible, not that none exists.
    for (QMessageBox* box : m_window->findChildren<QMessageBox*>())
        QVERIFY(!box->isVisible());
}

// While a lock of another program is waited for, the cursor and the status
// bar say so; linking very many points asks first, with the number of links.
void TestMainWindow::lockedFileAndLinkAllQuestion()
{
    QVERIFY(!QApplication::overrideCursor());
    // Override cursors form a stack. The repeated call must not add a second one, because the
    // single call with false below has to bring back the normal cursor.
    m_window->showFileLocked(true);
    m_window->showFileLocked(true);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QVERIFY(m_window->statusBar()->currentMessage().contains(QStringLiteral("заблокирован")));
    m_window->showFileLocked(false);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(m_window->statusBar()->currentMessage().isEmpty());

    for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
        QString text;
        // Runs as soon as the question's own event loop starts. The references stay valid because
        // confirmLinkAll() returns only after the click.
        QTimer::singleShot(0, this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                // The help and about boxes are top-level widgets too but hidden, so visibility
                // singles out the question.
                if (box && box->isVisible()) {
                    text = box->text();
                    box->button(answer)->click();
                }
            }
        });
        // Only yes may count as consent; the text must carry the number so the user knows the size
        // of the edit.
        QCOMPARE(m_window->confirmLinkAll(1275), answer == QMessageBox::Yes);
        QVERIFY2(text.contains(QStringLiteral("1275")), qPrintable(text));
    }
}

void TestMainWindow::questionsCount_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("linkAll");
    // A 64-bit number, since every pair of selected points may add a link and the total can exceed
    // an int.
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("en, one link") << "en" << true << qint64(1) << "1 link will be added. Continue?";
    // This is 2 to the power of 32, plus 1. Cut down to an int it would become 1, and both the
    // number and the singular would be wrong.
    QTest::newRow("en, links beyond an int")
        << "en" << true << qint64(4294967297) << "4294967297 links will be added. Continue?";
    // Russian chooses the form by the last digits: 21 takes the singular, 22 the form for two to
    // four, and 1275 the form for many. The verb changes along with the noun.
    QTest::newRow("ru, 21 links") << "ru" << true << qint64(21)
                                  << "Будет добавлена 21 связь. Продолжить?";
    // Ends in 2 and takes the form for two to four. Cut down to an int it would be 6, which takes
    // the form for many, so a wrong choice shows even if the number is printed in full.
    QTest::newRow("ru, links beyond an int")
        << "ru" << true << qint64(4294967302) << "Будут добавлены 4294967302 связи. Продолжить?";
    QTest::newRow("ru, 1275 links")
        << "ru" << true << qint64(1275) << "Будет добавлено 1275 связей. Продолжить?";
    QTest::newRow("en, one point")
        << "en" << false << qint64(1) << "1 point will be deleted, with its links. Continue?";
    QTest::newRow("en, 25 points")
        << "en" << false << qint64(25) << "25 points will be deleted, with their links. Continue?";
    QTest::newRow("ru, 22 points") << "ru" << false << qint64(22)
                                   << "Будут удалены 22 точки (вместе с их связями). Продолжить?";
}

// The questions before large edits name the count in the form it takes.
void TestMainWindow::questionsCount()
{
    QFETCH(QString, language);
    QFETCH(bool, linkAll);
    QFETCH(qint64, count);
    QFETCH(QString, text);
    installLanguage(language);
    // Has to exist before the question is asked, because the call that asks it blocks until it is
    // answered.
    QuestionAnswerer answerer(QMessageBox::No);
    // Either question must return false after a no. The conversion to int loses nothing, as the
    // rows about points hold small numbers only.
    QVERIFY(linkAll ? !m_window->confirmLinkAll(count)
                    : !m_window->confirmDeletePoints(int(count)));
    // Exactly one question per edit, so that the user does not have to confirm twice.
    QCOMPARE(answerer.asked, 1);
    QCOMPARE(answerer.text, text);
}

// Widgets need a full QApplication, which this macro creates, unlike the variant without a user
// interface.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
