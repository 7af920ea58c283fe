#include "hosting/initmainframe.h"

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "hosting/appcontainer.h"
#include "hosting/mainframeservices.h"
#include "startup/framework.h"

namespace corvell {

bool InitMainFrame(bool /*firstStart*/, std::string& msg) {
  msg.clear();
  TAppContainer* c = GetAppContainer();
  IMainFrameServices& mf = MainFrameServices();
  c->LoadAppNavBarView();
  mf.ApplyMessageBadgeStyle();
  c->LoadAppMenuBarView();

  // Only a window that exists names itself (the services without a window answer 0).
  if (const win::HWND window = mf.WindowHandle()) {
    brantle::SetMainFrameHandle(window);
    HostState().gsMainFrameParentForm = mf.ClientPanel();
    // Functions that modules run place their forms on the client panel.
    brantle::SetFuncExecuteParent(mf.ClientPanelHandle());
    c->MainMenu = mf.MainMenu();
  }

  GetAppFrameWork().ShowCompanyStatus();
  if (!brantle::IsSilenceMode()) mf.ShowWindow();
  return true;
}

}  // namespace corvell
