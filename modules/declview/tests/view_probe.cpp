// A view module for the tests: the entry pattern of Dunmere with sample views.
#include <array>
#include <stdexcept>

#include "declview/viewbase.h"

namespace {

class Tfrm_ProbeView : public Tfrm_ViewBase {
  Q_OBJECT

 public:
  using Tfrm_ViewBase::Tfrm_ViewBase;
};

class Tfrm_OtherView : public Tfrm_ViewBase {
  Q_OBJECT

 public:
  using Tfrm_ViewBase::Tfrm_ViewBase;
};

class Tfrm_BrokenView : public Tfrm_ViewBase {
  Q_OBJECT

 public:
  // The base part is already built when the body throws, so unwinding destroys it again and
  // whoever constructs this view gets the exception instead of an object.
  Tfrm_BrokenView(QWidget* owner, std::string params) : Tfrm_ViewBase(owner, std::move(params)) {
    throw std::runtime_error("界面初始化失败");
  }
};

// The rows below store the addresses of these constants, which is allowed in a constexpr table
// because namespace-scope objects have static storage.
constexpr declview::ViewClass kProbeView{"Tfrm_ProbeView", &declview::CreateView<Tfrm_ProbeView>};
constexpr declview::ViewClass kOtherView{"Tfrm_OtherView", &declview::CreateView<Tfrm_OtherView>};
constexpr declview::ViewClass kBrokenView{"Tfrm_BrokenView", &declview::CreateView<Tfrm_BrokenView>};

constexpr std::array kViews{
    declview::TViewRow{"01-01-01-00", &kProbeView},
    declview::TViewRow{"01-01-01-00", &kOtherView},  // the first class of a key stays
    declview::TViewRow{"02-01-00-00", &kOtherView},
    declview::TViewRow{"02-02-00-00", &kOtherView},
    declview::TViewRow{"09-00-00-01", &kBrokenView},
};

// Installs the table as a side effect of initializing this variable; the comma expression only
// supplies a value to store. The constexpr table is ready before this runs.
const bool g_installed = (declview::InstallViewTable(kViews), true);

}  // namespace

#include "view_probe.moc"
