#include "ui/mainwindow.h"

#include "app/translations.h"
#include "ui_mainwindow.h"
#include "view/worldwidget.h"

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
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QUndoStack>
#include <QUndoView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const int editFailureTimeoutMs = 15000;

QIcon resourceIcon(const char* name)
{
    return QIcon(QStringLiteral(":/new/icons/Map/icon/") + QString::fromLatin1(name));
}

QString settingsOrganisation()
{
    return QStringLiteral("Kestrova");
}

QString settingsApplication()
{
    return QStringLiteral("Marlwick");
}

// The style each theme entry asks the style factory for, by stored theme value.
QString themeStyleName(int theme)
{
    switch (theme) {
    case 2:
        return QStringLiteral("windows");
    case 3:
        return QStringLiteral("windowsvista");
    default:
        return QStringLiteral("fusion");
    }
}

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

} // namespace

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

MainWindow::~MainWindow() = default;

void MainWindow::createToolBar()
{
    const auto makeButton = [this](const char* icon) {
        auto* button = new QPushButton(resourceIcon(icon), QString(), this);
        m_ui->toolBar->addWidget(button);
        return button;
    };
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
    connect(m_followButton, &QPushButton::clicked, this, &MainWindow::followOptionEdited);
    m_recordButton = makeButton("addPathOnFollow.ico");
    m_recordButton->setCheckable(true);
    connect(m_recordButton, &QPushButton::clicked, this, &MainWindow::recordButtonClicked);
    m_addFromCharButton = makeButton("addFromChar.ico");
    m_addFromCharButton->setShortcut(QKeySequence(tr("CTRL+A")));
    connect(m_addFromCharButton, &QPushButton::clicked, this,
            &MainWindow::addPointFromSelectedChar);
    addSeparators();

    m_ui->toolBar->addWidget(m_mapLevelComboBox);
}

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

    // The undo history, hidden until asked for in the View menu.
    m_historyDock = new QDockWidget(this);
    m_historyDock->setObjectName(QStringLiteral("historyDock"));
    m_historyView = new QUndoView(m_historyDock);
    m_historyView->setObjectName(QStringLiteral("historyView"));
    m_historyDock->setWidget(m_historyView);
    addDockWidget(Qt::RightDockWidgetArea, m_historyDock);
    m_historyDock->hide();
}

WorldWidget* MainWindow::createWorldWidget(WorldMap* map)
{
    m_worldWidget = new WorldWidget(map, this);
    m_worldWidget->setMinimumSize(300, 300);

    auto* overlayLayout = new QHBoxLayout(m_worldWidget);
    auto* zoomLayout = new QVBoxLayout;
    zoomLayout->setAlignment(Qt::AlignRight);

    const auto makeZoomButton = [this](const char* icon, int delta) {
        auto* button = new QPushButton(resourceIcon(icon), QString(), m_worldWidget);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
    overlayLayout->addStretch();
    overlayLayout->addLayout(zoomLayout);

    m_ui->horizontalLayout->addWidget(m_worldWidget, 5);
    return m_worldWidget;
}

void MainWindow::sendZoomStep(int delta)
{
    const QPoint centre(m_worldWidget->width() / 2, m_worldWidget->height() / 2);
    QWheelEvent wheel(centre, m_worldWidget->mapToGlobal(centre), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_worldWidget, &wheel);
}

void MainWindow::createMenus()
{
    createFileMenu();
    createEditMenu();
    createViewMenu();
    createThemeMenu();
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
    connect(m_closeAction, &QAction::triggered, this, [this] {
        setWindowTitle(QStringLiteral("Marlwick"));
        emit databasePathSelected(QString());
    });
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
    m_redoAction->setShortcuts(
        {QKeySequence(QStringLiteral("CTRL+SHIFT+Z")), QKeySequence(QStringLiteral("CTRL+Y"))});
    m_redoAction->setShortcutVisibleInContextMenu(true);
    connect(m_redoAction, &QAction::triggered, this, &MainWindow::redoRequested);
    updateUndoActions();
}

void MainWindow::setUndoStack(QUndoStack* stack)
{
    if (m_undoStack)
        disconnect(m_undoStack, nullptr, this, nullptr);
    m_undoStack = stack;
    m_historyView->setStack(stack);
    if (stack) {
        connect(stack, &QUndoStack::indexChanged, this, &MainWindow::updateUndoActions);
        connect(stack, &QUndoStack::canUndoChanged, this, &MainWindow::updateUndoActions);
        connect(stack, &QUndoStack::canRedoChanged, this, &MainWindow::updateUndoActions);
        connect(stack, &QObject::destroyed, this, [this] { setUndoStack(nullptr); });
    }
    updateUndoActions();
}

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
    m_historyAction->setChecked(false);
}

QAction* MainWindow::addDockSwitch(QDockWidget* dock)
{
    auto* action = m_viewMenu->addAction(QString());
    action->setCheckable(true);
    action->setChecked(true);
    // A dock closed with its own close button is hidden while its entry
    // stays checked, so the entry follows the dock rather than its own state.
    connect(action, &QAction::triggered, dock, [dock, action] {
        dock->setVisible(dock->isHidden());
        action->setChecked(!dock->isHidden());
    });
    return action;
}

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

    QSettings settings(settingsOrganisation(), settingsApplication());
    settings.beginGroup(QStringLiteral("Settings"));
    const int stored = settings.value(QStringLiteral("theme"), 0).toInt();
    settings.endGroup();
    const int theme = stored >= 1 && stored <= 3 ? stored : 0;
    m_themeGroup->actions().at(theme)->trigger();
}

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

    QSettings settings(settingsOrganisation(), settingsApplication());
    settings.beginGroup(QStringLiteral("Settings"));
    settings.setValue(QStringLiteral("theme"), theme);
}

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
        m_worldWidget->setShowNames(!m_worldWidget->showNames());
        m_worldWidget->update();
    });

    m_unloadTilesAction = m_settingsMenu->addAction(QString());
    m_unloadTilesAction->setCheckable(true);
}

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

void MainWindow::createHelpMenu()
{
    m_helpMenu = menuBar()->addMenu(QString());
    m_aboutAction = m_helpMenu->addAction(QString());
    m_helpMenu->addSeparator();
    QAction* botLink = m_helpMenu->addAction(QStringLiteral("Zelvar bot"));
    connect(botLink, &QAction::triggered, this,
            [this] { openHelpLink(QStringLiteral("zelvarBot")); });
    QAction* communityLink = m_helpMenu->addAction(QStringLiteral("Discord"));
    connect(communityLink, &QAction::triggered, this,
            [this] { openHelpLink(QStringLiteral("discord")); });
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
    connect(m_helpBox, &QMessageBox::finished, m_aboutBox, &QMessageBox::show);
}

void MainWindow::openHelpLink(const QString& key)
{
    // The addresses live in a resource so they can change without touching
    // code. A value with a scheme is opened as it stands; a bare file name is
    // a page of the documentation installed beside the program
    // (<prefix>/share/doc/marlwick). Without that documentation the about
    // page, which says how to reach the author, is shown instead.
    const QSettings links(QStringLiteral(":/new/help/links.ini"), QSettings::IniFormat);
    const QString target = links.value(QStringLiteral("Links/") + key).toString();
    const QUrl url(target);
    if (!target.isEmpty() && !url.isRelative()) {
        QDesktopServices::openUrl(url);
        return;
    }
    const QString page = QDir::cleanPath(QCoreApplication::applicationDirPath()
                                         + QStringLiteral("/../share/doc/marlwick/") + target);
    if (!target.isEmpty() && QFileInfo(page).isFile()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(page));
        return;
    }
    m_aboutBox->show();
}

void MainWindow::openDatabase()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Открыть базу"), QString(),
                                                      tr("Файлы базы жпс (*.db3)"));
    if (path.isEmpty())
        return;
    setWindowTitle(path);
    emit databasePathSelected(path);
}

void MainWindow::createDatabase()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Создать базу"), QString(),
                                                      tr("Файлы базы жпс (*.db3)"));
    if (path.isEmpty())
        return;
    setWindowTitle(path);
    qDebug() << path;
    emit databasePathSelected(path);
}

void MainWindow::chooseMapsFolder()
{
    const QString path = QFileDialog::getExistingDirectory(this, tr("Папка с картами"), QString(),
                                                           QFileDialog::ShowDirsOnly);
    if (path.isEmpty())
        return;
    // Tile file names are built with the platform's separator.
    emit mapPathSelected(QDir::toNativeSeparators(path));
}

void MainWindow::retranslate()
{
    m_removePointsButton->setToolTip(tr("Удалить выбранные точки"));
    m_removeLinksButton->setToolTip(tr("Удалить все связи у выбранных точек"));
    m_linkAllButton->setToolTip(tr("Связать все выбранные точки"));
    m_addLinkButton->setToolTip(tr("Добавлять двухстороннюю связь (CTRL+1)"));
    m_addUnidirectionalLinkButton->setToolTip(tr("Добавлять одностороннюю связь (CTRL+2)"));
    m_removeLinkButton->setToolTip(tr("Удалять связь (CTRL+3)"));
    m_accountComboBox->setToolTip(tr("Аккаунт, за которым следить"));
    m_followButton->setToolTip(tr("Следить за выбранным персом"));
    m_recordButton->setToolTip(tr("Добавлять точку при перемещении выбранного перса"));
    m_addFromCharButton->setToolTip(tr("Добавить точку в координатах персонажа (CTRL+A)"));
    m_mapLevelComboBox->setToolTip(tr("Уровень карты (SCROLL)"));
    m_mapLevelComboBox->clear();
    for (int level = 0; level <= 7; ++level)
        m_mapLevelComboBox->addItem(QString::number(level));

    m_copyCommaButton->setToolTip(
        tr("Копировать выделенную в таблице точку (координаты через запятую)"));
    m_copySpaceButton->setToolTip(
        tr("Копировать выделенную в таблице точку (координаты через пробел)"));

    if (m_zoomInButton) {
        m_zoomOutButton->setToolTip(tr("Отдалить"));
        m_zoomInButton->setToolTip(tr("Приблизить"));
    }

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
    m_exitAction->setText(tr("Выход"));
    m_mapsFolderAction->setText(tr("Задать папку с картами"));
    m_showNamesAction->setText(tr("Отображать названия"));
    m_pointsTableAction->setText(tr("Таблица выделенных точек"));
    m_linksTableAction->setText(tr("Таблица выделенных связей"));
    m_aboutBox->setInformativeText(
        tr("<h3>Marlwick</h3>"
           "<p>Редактор gps баз (графов маршрутов) для скриптов бота Zelvar: точки и связи "
           "поверх карты мира, слежение за персонажем и запись его пути.</p>"
           "<p><b>Связь с автором.</b> Вопросы, ошибки и предложения оставляйте в трекере "
           "задач проекта; документация к программе устанавливается вместе с ней "
           "(share/doc/marlwick).</p>"
           "<p><b>Поблагодарить автора</b> можно, сообщив о найденной ошибке, предложив "
           "улучшение или перевод, или рассказав о программе тем, кому она пригодится.</p>"));
    m_languageMenu->setTitle(tr("Язык"));
    m_helpMenu->setTitle(tr("Помощь"));
    m_aboutAction->setText(tr("О программе"));
    m_helpBox->setInformativeText(
        tr("RMouse + перемещение: перемещение карты\n"
           "Ctrl + RMouse + перемещение: ускоренное перемещение карты\n"
           "LMouse + перемещение: выделение нескольких точек\n"
           "LMouse на точке: выделить её\n"
           "LMouse на точке + перемещение: перещение точки\n"
           "Кнопки с хоткеями Ctrl+1..2..3 позволяют редактировать связи на карте\n"
           "  Просто ставим нужный режим и тыкаем по точкам\n"
           "  Можно связывать точки просто зажав шифт\n"
           "Изменения сохраняются в базу сразу.\n"
           "\n"
           "Навигация по таблицам центрирует карту на выделенной в таблице точке\n"
           "Таблица с точками дает возможность их редактировать (имя, коры, т.п.)\n"
           "\n"
           "Скрипт запускать на уже заведенном в игру персе, после этого он появится в меню "
           "выбора чара в редакторе, где за ним можно начать следить или записывать его путь.\n"
           "\n"
           "Параметры командной строки позволяют задавать следующие вещи:\n"
           "  --winpos 0,0,1000,1000: задать расположение и размеры окна при запуске\n"
           "  --dbpath \"D: \\path.db3\": сразу открыть указанную базу\n"
           "  --mappos 40000,40000: центрировать карту на заданной точке\n"
           "  --maplevel 1: переключиться на уровень карты\n"
           "  --port 6661: задать порт сервера (для подключения к редактору по сокету)\n"));
    m_unloadTilesAction->setText(tr("Выгружать лишние тайлы"));
    m_helpAction->setText(tr("Справка"));
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        retranslate();
        return;
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::linkModeButtonClicked(QAbstractButton* button)
{
    // An exclusive group never lets its checked button be unchecked by a
    // click; a second click on the same button switches every mode off.
    if (button != m_lastClickedLinkButton) {
        m_lastClickedLinkButton = button;
        return;
    }
    m_linkModeGroup->setExclusive(false);
    button->setChecked(false);
    m_linkModeGroup->setExclusive(true);
    m_lastClickedLinkButton = nullptr;
}

void MainWindow::recordButtonClicked(bool checked)
{
    if (checked) {
        QPalette palette = m_recordButton->palette();
        palette.setColor(QPalette::Button, Qt::red);
        m_recordButton->setAutoFillBackground(true);
        m_recordButton->setPalette(palette);
    } else {
        m_recordButton->setPalette(QPalette());
    }
    m_recordButton->update();
    emit addPointOnFollowEdited(checked);
}

void MainWindow::showDatabaseWarning(const QString& message)
{
    auto* box =
        new QMessageBox(QMessageBox::Warning, tr("Marlwick"), message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

void MainWindow::showEditFailure(const QString& message)
{
    statusBar()->showMessage(message, editFailureTimeoutMs);
}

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

bool MainWindow::confirmLinkAll(qint64 links)
{
    const auto answer =
        QMessageBox::question(this, tr("Связать все выделенные точки"),
                              tr("Будет добавлено связей: %1. Продолжить?").arg(links),
                              QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes;
}

bool MainWindow::confirmDeletePoints(int points)
{
    const auto answer = QMessageBox::question(
        this, tr("Удалить выбранные точки"),
        tr("Будет удалено точек: %1 (вместе с их связями). Продолжить?").arg(points),
        QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes;
}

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
