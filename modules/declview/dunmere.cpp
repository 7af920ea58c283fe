// The declaration view module's entry: the table of its views, registered in the class
// repository when the module is loaded (declview::InstallViewTable), one row per view code.
// The rows stand here, in one table, because the module's units have no reliable order of
// static initialisation; each view adds its row.
#include <array>

#include "declview/frame.h"
#include "views/homepage/ViewHomepage.h"

namespace {

constexpr declview::ViewClass kHomepage{"TfrmHomepage", &declview::CreateView<TfrmHomepage>};

constexpr std::array kViews{
    declview::TViewRow{"01-01-01-00", &kHomepage},
};

const bool g_installed = (declview::InstallViewTable(kViews), true);

}  // namespace
