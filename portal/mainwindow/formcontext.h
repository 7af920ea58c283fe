#pragma once
// What the module windows' base forms take from the portal when they are created: the
// current function, sub-application and parent forms of the container, besides the core
// library's handles, folders and value objects.
#include "baseforms/baseforms.h"

namespace corvell {

// The values at this moment (main thread).
TFormContext MainFrameFormContext();
// Makes MainFrameFormContext the base forms' provider (the program does it when it creates
// the main window).
void InstallFormContextProvider();

}  // namespace corvell
