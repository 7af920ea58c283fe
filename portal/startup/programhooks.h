#pragma once
// The desktop's part of the start-up programs and the application icon: documents open
// with the desktop's handler, the chosen icon file goes on the main window and the
// application.
namespace corvell {

// Installs the hooks of startup/startupprogs.h (SetStartupProgramHooks).
void InstallStartupProgramHooks();

}  // namespace corvell
