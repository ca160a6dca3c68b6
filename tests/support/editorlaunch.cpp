#include "support/editorlaunch.h"

#include "app/cmdparser.h"
#include "app/core.h"
#include "ui/mainwindow.h"

// Only the waits: the test library's mouse functions are inline, and the
// tests that drive the real window build them for the platform's own mouse
// handling.
#include <QtTest/qtestsystem.h>

namespace EditorLaunch {

std::unique_ptr<Core> start(const QStringList& options)
{
    auto parser = std::make_shared<CmdParser>();
    if (!parser->parse(
            QStringList{QStringLiteral("marlwick"), QStringLiteral("--port"), QStringLiteral("0")}
            + options))
        return nullptr;
    auto core = std::make_unique<Core>(parser);
    core->showMainWindow();
    return core;
}

std::unique_ptr<Core> startActive(const QStringList& options)
{
    std::unique_ptr<Core> core = start(options);
    if (!core)
        return nullptr;
    MainWindow* window = core->mainWindow();
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    return core;
}

} // namespace EditorLaunch
