#pragma once

#include <QStringList>

#include <memory>

class Core;

// The editor as main builds it, for the tests that drive the real window.
namespace EditorLaunch {

// A Core for the command line "marlwick --port 0" followed by options, its
// main window shown; null when the options cannot be parsed. Port 0 keeps
// the bot server clear of an editor running on this machine; a --port among
// the options comes later and wins. The values are not checked beyond
// parsing, so that a test can hand the editor what a user might.
std::unique_ptr<Core> start(const QStringList& options);

// start(), then the main window exposed and made active, as a user's click
// would; null when it does not get there.
std::unique_ptr<Core> startActive(const QStringList& options);

} // namespace EditorLaunch
