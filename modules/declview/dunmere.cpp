// The declaration view module's entry: the table of its views, registered in the class
// repository when the module is loaded (declview::InstallViewTable), one row per view code.
// The rows stand here, in one table, because the module's units have no reliable order of
// static initialisation; each view adds its row.
#include <array>

#include "declview/frame.h"

namespace {

constexpr std::array<declview::TViewRow, 0> kViews{};

const bool g_installed = (declview::InstallViewTable(kViews), true);

}  // namespace
