#pragma once
// The navigation-bar and menu-bar views the tax-view module builds from a sub-application's
// configuration files. The module owns the objects; the portal keeps the pointers while the
// banner, the navigation dispatcher and the menu-bar presenter use them.
#include "viewmodel/navmodel.h"
