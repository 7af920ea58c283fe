#pragma once
// What the module windows' base forms take from the portal when they are created: the
// current function, sub-application and parent forms of the container, besides the core
// library's handles, folders and value objects.
#include "baseforms/baseforms.h"
#include "veyra/veyra.h"

namespace corvell {

// The values at this moment (main thread).
TFormContext MainFrameFormContext();
// The module helper's provider answering from the same state (main thread).
veyra::TVeyraProvider MainFrameVeyraProvider();
// Makes MainFrameFormContext the base forms' provider and MainFrameVeyraProvider the module
// helper's (the program does it when it creates the main window).
void InstallFormContextProvider();

}  // namespace corvell
