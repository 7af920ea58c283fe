/*
 * Keeps the one menu maker of the process, null until set and not owned.
 */
#include "brantle/simplemenu.h"

namespace brantle {

namespace {
TAbstractSimpleMenuMaker* g_maker = nullptr;
}

TAbstractSimpleMenuMaker* SimpleMenuMaker() { return g_maker; }
void SetSimpleMenuMaker(TAbstractSimpleMenuMaker* maker) { g_maker = maker; }

}  // namespace brantle
