#pragma once

#include <QString>

// Shared set-up for the test executables.
namespace TestEnvironment {

// Points every QSettings store of this process, and the application data
// folder (XDG_DATA_HOME), at a fresh temporary folder and loads the
// program's compiled-in resources. Call first in initTestCase.
void prepare();

// The folder that prepare() made for the settings.
QString settingsDir();

} // namespace TestEnvironment
