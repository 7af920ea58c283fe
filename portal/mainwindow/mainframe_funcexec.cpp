// Function execution from the main window: requests of modules, other processes, the command
// line, web pages and the window's own controls. Each route checks the operator's right to
// the function it runs, hands it to the sub-application container and lets the banner and
// the left menu follow.
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "browser/webshow.h"
#include "hosting/appcontainer.h"
#include "hosting/menucommand.h"
#include "hosting/subappview.h"
#include "listmenu/ListMenuItems.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframehooks.h"
#include "menubar/TvMenus.h"
#include "startup/commonfuncs2.h"
#include "startup/framework.h"
#include "viewmodel/execprop.h"
#include "win/text.h"
#include "win/widgets.h"

namespace corvell {
namespace {

std::string Param(std::string_view text, std::string_view key) { return brantle::GetFuncParamsValue(text, key); }

std::uint8_t ByteParam(std::string_view text, std::string_view key) {
  return static_cast<std::uint8_t>(IntValueOf(Param(text, key), 0));
}

// The function an execution model runs: its own code, else "funccode" of its parameters.
std::string ModelFuncCode(const TExecPropModel& model) {
  return model.FuncCode.empty() ? Param(model.Params, "funccode") : model.FuncCode;
}

// Stores a route's text under the sender's key so that the sender can fetch the answer.
void StoreAnswer(const std::string& uuid, const std::string& text) {
  if (!uuid.empty()) brantle::GetUserInfoVO().setStringParameter(uuid, text);
}

// The menu-path run remembers the whole request in the sub-application's parameters.
void RememberMenuParams(const std::string& appCode, const std::string& request) {
  if (brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(appCode)) rec->ParamVO.setStringParameter("MenuParams", request);
}

// Passes the events of the watched controls to a handler; never consumes them.
class TEventRelay : public QObject {
 public:
  TEventRelay(QObject* parent, std::function<void(QObject*, QEvent*)> handler)
      : QObject(parent), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    handler_(watched, event);
    return false;
  }

 private:
  std::function<void(QObject*, QEvent*)> handler_;
};

}  // namespace
}  // namespace corvell

using namespace corvell;

int Tfrm_MainFrame::DoExecuteFuncEx(const std::string& request) {
  TFuncExecHooks& hooks = FuncExecHooks();
  int result = -1;
  std::string working = request;
  try {
    const std::string uuid = Param(request, "innnerMsgParamUUID");
    const std::string appCode = Param(request, "AppCode");
    const std::string funCode = Param(request, "FunCode");
    const std::string lookForPath = Param(request, "lookForPath");
    const std::string menuPath = Param(request, "menuPath");
    if (Param(request, "emView") == "1") {
      result = hooks.switchChannelView(appCode, working);
    } else if (lookForPath.empty() || menuPath.empty()) {
      if (CheckFuncRight(funCode)) {
        result = hooks.executeDiffAppsFunc(appCode, funCode, working, false, false);
        if (result == 0) {
          if (Param(working, "NeedSelNavbar") == "1")
            hooks.selectChannelItem(appCode, funCode);
          else if (Param(working, "MenuSelect") == "1")
            hooks.selectLeftMenuByFuncCode(funCode);
        }
      }
    } else if (lookForPath == "1") {
      if (CheckFuncRight(funCode)) {
        RememberMenuParams(appCode, request);
        result = hooks.runDiffAppFuncByMenuPath(menuPath, working);
        if (result == 0 && Param(request, "NeedSelNavbar") != "0") hooks.selectChannelItem(appCode, funCode);
      }
    }
    StoreAnswer(uuid, working);
  } catch (...) {
    brantle::WriteLog(
        FormatText("DoExecuteFuncEx Param:%s, Err :%s :", {request, ExceptionText(std::current_exception())}));
  }
  UpdateClientBorder();
  return result;
}

void Tfrm_MainFrame::DoExecuteCmdLineFunc(const std::string& requestText) {
  TFuncExecHooks& hooks = FuncExecHooks();
  std::string request = requestText;
  std::string appCode, funcCode, lookForPath, menuPath;
  bool modelRoute = false;
  const std::string zevoMode = Param(request, "OpenInZevoMode");
  if (!zevoMode.empty()) {
    modelRoute = zevoMode == "2";
    appCode = Param(request, "AppCode");
    funcCode = Param(request, "FuncCode");
    lookForPath = Param(request, "lookForPath");
    if (lookForPath == "1") {
      modelRoute = false;
      menuPath = Param(request, "menuPath");
    }
    request = brantle::SetFuncParamsValue(request, "treefunccode", funcCode);
  } else {
    // The command line as start-up loaded it into the main-frame bag.
    const brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
    appCode = bag.getStringParameter("DLCS_Appcode");
    funcCode = bag.getStringParameter("DLCS_funcode");
    if (funcCode.empty()) funcCode = bag.getStringParameter("DLCS_funccode");
    lookForPath = bag.getStringParameter("DLCS_lookForPath");
    menuPath = bag.getStringParameter("DLCS_menuPath");
  }
  if (funcCode.empty() && appCode.empty() && !modelRoute) return;

  if (modelRoute) {
    // A bare execution model, freed after the container ran it.
    auto model = std::make_unique<TExecPropModel>();
    model->AppCode = Param(request, "appcode");
    model->EventType = ByteParam(request, "EventType");
    model->AppType = ByteParam(request, "AppType");
    model->ExecMode = ByteParam(request, "ExecMode");
    model->Params = request;
    if (!CheckFuncRight(ModelFuncCode(*model))) return;
    bool canSelect = true;
    hooks.subAppMenuSelect(model.get(), canSelect);
  } else if (lookForPath.empty() || menuPath.empty()) {
    if (CheckFuncRight(funcCode)) hooks.executeDiffAppsFunc(appCode, funcCode, request, false, false);
  } else if (lookForPath == "1") {
    RememberMenuParams(appCode, request);
    if (CheckFuncRight(funcCode)) hooks.runDiffAppFuncByMenuPath(menuPath, request);
  }
}

void Tfrm_MainFrame::DoLocateOperation(const std::string& request) {
  TFuncExecHooks& hooks = FuncExecHooks();
  const std::string appCode = Param(request, "Appcode");
  std::string funcCode = Param(request, "funcode");
  if (funcCode.empty()) funcCode = Param(request, "funccode");
  const std::string lookForPath = Param(request, "lookForPath");
  const std::string menuPath = Param(request, "menuPath");
  if (appCode.empty() && funcCode.empty()) return;

  // The portal comes to the front. The host program's window lies in another program,
  // which this platform's windows cannot reach: it is not told.
  if (brantle::IsSilenceMode() && fields.hostAppWindow != 0)
    brantle::WriteLog("DoLocateOperation: the host window " + std::to_string(fields.hostAppWindow) +
                      " of another program is not reached; message 3328 is not posted");
  MainFrameHooks().forceForegroundWindow(AppHandle());
  raise();
  activateWindow();
  MainFrameHooks().forceForegroundWindow(Handle());

  std::string working = request;
  if (lookForPath.empty() || menuPath.empty()) {
    if (!CheckFuncRight(funcCode)) return;
    if (hooks.executeDiffAppsFunc(appCode, funcCode, working, false, false) == 0 &&
        Param(working, "MenuSelect") == "1")
      hooks.selectLeftMenuByFuncCode(funcCode);
  } else if (lookForPath == "1") {
    RememberMenuParams(appCode, request);
    if (!CheckFuncRight(funcCode)) return;
    if (GetColCount(menuPath, "|") == 0) formTabs->CloseFormsExcept("");
    hooks.runDiffAppFuncByMenuPath(menuPath, working);
  }
}

int Tfrm_MainFrame::DoExecuteURLFunc(const std::string& request) {
  brantle::WriteLog("begin Tfrm_MainFrame.DoExecuteURLFunc ");
  try {
    const std::string uuid = Param(request, "innnerMsgParamUUID");
    const auto window = static_cast<win::HWND>(IntValueOf(Param(request, "WinCtrl"), 0));
    ModuleWebShowProcWebCS(window, Param(request, "FuncURL"), request);
    StoreAnswer(uuid, request);
  } catch (...) {
    brantle::WriteLog("Tfrm_MainFrame.DoExecuteURLFunc err :" + ExceptionText(std::current_exception()));
  }
  brantle::WriteLog("end Tfrm_MainFrame.DoExecuteURLFunc");
  return 0;
}

void Tfrm_MainFrame::ShowWebPageRecord(const std::string& text) {
  const TWebPageRecord* rec = WebPageRecordAt(text);
  if (!rec) {
    brantle::WriteLog("Tfrm_MainFrame.ShowWebPageRecord: no page record at [" + text + "]");
    return;
  }
  const std::string params = rec->Params ? rec->Params : "";
  QWidget* parent = Param(params, "ctrType") == "1" ? pnlBroswer : HostState().gsCurSubAppParentForm;
  ModuleWebShowProc(win::HandleOf(parent), rec->Url, rec->PageText, rec->Module, rec->Params);
}

void Tfrm_MainFrame::ExecuteSettingFunc(corvell::TObject* sender) {
  TExecPropModel* model = nullptr;
  if (auto* channel = dynamic_cast<TTvMenuItem*>(sender))
    model = dynamic_cast<TExecPropModel*>(channel->Data());
  else if (auto* entry = dynamic_cast<TTavrinMenuItem*>(sender))
    model = dynamic_cast<TExecPropModel*>(entry->Data());
  else
    model = dynamic_cast<TExecPropModel*>(sender);
  if (!model) return;

  const brantle::TWorkFormTab* tab = formTabs ? formTabs->Record(formTabs->ActiveIndex()) : nullptr;
  const THostState& state = HostState();
  const std::string target = SettingsTargetApp(state.gsCurFuncCode, state.gsCurSubAppCode, lastSettingsSubApp,
                                               tab ? brantle::TabText(tab->AppCode) : std::string_view());
  if (!CheckFuncRight(kSettingsFuncCode)) return;
  std::string buffer = brantle::SetFuncParamsValue(model->Params, "curSubApp", target);
  if (MainFrameHooks().executeFunc(0, kSettingsFuncCode, buffer)) {
    if (!win::SameTextAscii(target, brantle::FrameTables().Const_BaseAppCode)) lastSettingsSubApp = target;
  } else {
    brantle::WriteLog(FormatText("执行功能点失败：[%s]", {kSettingsFuncCode}));
  }
}

void Tfrm_MainFrame::lblNavFuncMenuClick(QLabel* label) {
  if (!label || label->toolTip().isEmpty()) return;
  QWidget* panel = label->parentWidget();
  if (!panel) return;
  // The panel's labels in their order on the bar.
  std::vector<QLabel*> labels;
  if (QLayout* layout = panel->layout()) {
    for (int i = 0; i < layout->count(); ++i)
      if (auto* l = qobject_cast<QLabel*>(layout->itemAt(i)->widget())) labels.push_back(l);
  } else {
    for (QLabel* l : panel->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) labels.push_back(l);
  }
  std::vector<TCrumb> crumbs;
  std::size_t clicked = labels.size();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    crumbs.push_back({labels[i]->toolTip().toStdString(), labels[i]->text().toStdString()});
    if (labels[i] == label) {
      clicked = i;
      break;
    }
  }
  if (clicked == labels.size()) return;
  // The label may go with the work form that closes below: everything is read first.
  const std::string code = crumbs[clicked].hint;
  if (!CheckFuncRight(code)) return;
  if (pngbtnPageClose->isEnabled()) pngbtnPageClose->click();
  std::string buffer = brantle::SetFuncParamsValue("", "PrevFuncCode", PreviousCrumb(crumbs, clicked));
  FuncExecHooks().executeFuncEx("", code, buffer);
}

void Tfrm_MainFrame::imgERWMClick() {
  const std::string code = fields.ewmFuncCode;
  if (code.empty() || !CheckFuncRight(code)) return;
  std::string buffer = "EnterType=dtEWM;";
  try {
    if (FuncExecHooks().executeFuncEx("", code, buffer) != 0)
      brantle::WriteLog(FormatText("执行功能点出错%s,err:%s", {code, buffer}));
  } catch (...) {
    brantle::WriteLog(
        FormatText("执行功能点出现异常%s,param:%s, err:%s", {code, buffer, ExceptionText(std::current_exception())}));
  }
}

void Tfrm_MainFrame::imgERWMMouseMove() {
  if (!fields.ewmFuncCode.empty()) imgERWM->setCursor(Qt::PointingHandCursor);
}

void Tfrm_MainFrame::lblRegClick() {
  if (!CheckFuncRight(kRealNameFuncCode)) return;
  std::string params;
  FuncExecHooks().executeDiffAppsFunc(kRealNameAppCode, kRealNameFuncCode, params, false, false);
}

bool Tfrm_MainFrame::CheckCooperativeDBAccess() {
  TFuncExecHooks& hooks = FuncExecHooks();
  if (!hooks.isCooperative() || brantle::CheckFunctionCanUse(kCooperativeDbFuncCode)) return true;
  ShowInfoOrLog(kCooperativeDbMsg);
  hooks.terminateApplication();
  return false;
}

void Tfrm_MainFrame::UpdateClientBorder() {
  int width = 0;
  if (pnl_ListBox->isVisibleTo(this) && pnlNavBar->frameShape() != QFrame::NoFrame) width = pnlNavBar->lineWidth();
  pnl_Client->setContentsMargins(width, width, width, width);
}

void Tfrm_MainFrame::BindFuncExecControls() {
  imgERWM->setMouseTracking(true);
  // The relay keeps its own copies of the two controls: it also sees the events sent while
  // the window is being destroyed, when the window's members are no longer there to read.
  QObject* const ewm = imgERWM;
  QObject* const reg = lblReg;
  auto* relay = new TEventRelay(this, [this, ewm, reg](QObject* watched, QEvent* event) {
    if (watched != ewm && watched != reg) return;
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseMove && t != QEvent::MouseButtonRelease) return;
    const bool leftUp =
        t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (watched == ewm && t == QEvent::MouseMove)
      RunHandler("imgERWMMouseMove", [this] { imgERWMMouseMove(); });
    else if (watched == ewm && leftUp)
      RunHandler("imgERWMClick", [this] { imgERWMClick(); });
    else if (watched == reg && leftUp)
      RunHandler("lblRegClick", [this] { lblRegClick(); });
  });
  imgERWM->installEventFilter(relay);
  lblReg->installEventFilter(relay);
  // A breadcrumb click runs after the label's own event: the work form it closes may take
  // the label with it.
  FormTabHooks().navLabelClick = [](QWidget* widget) {
    auto* frame = widget ? qobject_cast<Tfrm_MainFrame*>(widget->window()) : nullptr;
    if (!frame) return;
    QPointer<QLabel> label = qobject_cast<QLabel*>(widget);
    QMetaObject::invokeMethod(
        frame,
        [frame, label] {
          if (label) frame->RunHandler("lblNavFuncMenuClick", [&] { frame->lblNavFuncMenuClick(label); });
        },
        Qt::QueuedConnection);
  };
}
