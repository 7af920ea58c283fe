// A view module for the portal flow: the sub-application's home view and the contribution
// view, each showing the parameter text it was made with as its "params" property.
#include <array>

#include <QString>

#include "declview/viewbase.h"

namespace {

class Tfrm_E2eHomeView : public Tfrm_ViewBase {
  Q_OBJECT

 public:
  Tfrm_E2eHomeView(QWidget* owner, std::string params) : Tfrm_ViewBase(owner, std::move(params)) {
    setProperty("params", QString::fromStdString(Params));
  }
};

class Tfrm_E2eContributionView : public Tfrm_ViewBase {
  Q_OBJECT

 public:
  Tfrm_E2eContributionView(QWidget* owner, std::string params) : Tfrm_ViewBase(owner, std::move(params)) {
    setProperty("params", QString::fromStdString(Params));
  }
};

constexpr declview::ViewClass kHomeView{"Tfrm_E2eHomeView", &declview::CreateView<Tfrm_E2eHomeView>};
constexpr declview::ViewClass kContributionView{"Tfrm_E2eContributionView",
                                                &declview::CreateView<Tfrm_E2eContributionView>};

constexpr std::array kViews{
    declview::TViewRow{"01-01-01-00", &kHomeView},
    declview::TViewRow{"01-03-01-01", &kContributionView},
};

const bool g_installed = (declview::InstallViewTable(kViews), true);

}  // namespace

#include "view_module.moc"
