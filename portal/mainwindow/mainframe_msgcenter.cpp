// The message button and the core package's message centre: the login values and the
// window handed over, the first unread count read on a thread of its own, and the centre's
// callbacks for new and read messages.
#include <optional>
#include <string>
#include <vector>

#include "brantle/datavo.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/msgcenter.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "brantle/zevothread.h"
#include "browser/webshow.h"
#include "mainwindow/mainframe.h"
#include "menubar/TvMenus.h"
#include "startup/commonfuncs2.h"
#include "win/text.h"

using namespace corvell;

namespace {

// The first count and the later recounts use this one filter, so the badge number keeps its
// meaning between them.
constexpr const char16_t* kUnreadQuery = u"readState=0;needRemind=1";

// The message item's own hint while a message title is shown.
std::optional<std::string> gSavedHint;

TTvMenuItem* MessageItem(Tfrm_MainFrame& f) { return f.MessageMenuItem(); }

// Does nothing until a title has replaced the hint. The saved text is kept after restoring, so it
// can be restored again after the next title.
void RestoreHint(TTvMenuItem* item) {
  if (item && gSavedHint) item->SetHint(*gSavedHint);
}

// Runs fn on the GUI thread (directly when called there).
void OnGuiThread(const std::function<void()>& fn) {
  // The lambda holds its own copy of fn, so the call does not depend on the caller's local
  // variables.
  brantle::DLLRunMainThreadProc(
      [fn](const std::vector<std::string>&, int) -> std::intptr_t {
        fn();
        return 0;
      },
      {});
}

int UnreadCount(brantle::IMessageCenter* center) { return center ? center->Op21UnreadCount(kUnreadQuery) : 0; }

// The count is queried on the calling thread and only the changes to the window are handed to the
// GUI thread. The main window is looked up again there because it may have gone in between.
int OnNewMessages(const std::string&, const std::string&, int, const std::vector<brantle::TCenterMessage>& messages) {
  if (!MainFrame()) return 0;
  brantle::IMessageCenter* center = brantle::GetMessageCenter();
  const int count = brantle::IsOnlyDsSystem() ? 0 : UnreadCount(center);
  OnGuiThread([count, messages] {
    Tfrm_MainFrame* f = MainFrame();
    if (!f) return;
    TTvMenuItem* item = MessageItem(*f);
    if (brantle::IsOnlyDsSystem()) {
      if (item) {
        item->SetFlashNum(0);
        RestoreHint(item);
      }
    } else if (item) {
      item->SetFlashNum(count);
      // Just the first message supplies the hint and the remembered id. An empty list or the id
      // "-1" means there is no title to show, and the item's own hint returns.
      if (!messages.empty() && messages.front().id != "-1") {
        // Saved once, before the first title. If title A is followed by title B, the saved text is
        // still the item's own hint and not A.
        if (!gSavedHint) gSavedHint = item->Hint();
        item->SetHint(messages.front().title);
        f->fields.badgeMessageId = messages.front().id;
      } else if (gSavedHint) {
        RestoreHint(item);
        f->fields.badgeMessageId.clear();
      }
    }
    // Runs even when there is no message item to change.
    ModuleWebReLoadProc(0);
  });
  return 0;
}

// Sets the badge to a fresh count, but gives the item its own hint back only if the message just
// read is the one whose title is shown: id 42 matches a badgeMessageId of "42".
void OnMessageRead(std::int64_t id, int, int, const std::string&) {
  if (!MainFrame()) return;
  brantle::IMessageCenter* center = brantle::GetMessageCenter();
  const int count = brantle::IsOnlyDsSystem() ? 0 : UnreadCount(center);
  OnGuiThread([count, id] {
    Tfrm_MainFrame* f = MainFrame();
    if (!f) return;
    TTvMenuItem* item = MessageItem(*f);
    if (!item) return;
    if (brantle::IsOnlyDsSystem()) {
      item->SetFlashNum(0);
      RestoreHint(item);
      return;
    }
    item->SetFlashNum(count);
    if (win::SameTextAscii(std::to_string(id), f->fields.badgeMessageId)) RestoreHint(item);
  });
}

// Registers the callbacks and reads the first unread count; the badge changes on the GUI
// thread. Frees itself when it ends.
class TMyThread : public brantle::TZevoThread {
 protected:
  void Execute() override {
    brantle::IMessageCenter* center = brantle::GetMessageCenter();
    if (!center) return;
    // Both callbacks are registered before the count is read. A message that arrives in between
    // then triggers its own recount instead of being missed until the next event.
    center->Op17RegisterNewMessages(OnNewMessages);
    center->Op19RegisterMessageRead(OnMessageRead);
    const int count = UnreadCount(center);
    OnGuiThread([count] {
      Tfrm_MainFrame* f = MainFrame();
      if (!f) return;
      if (TTvMenuItem* item = MessageItem(*f)) {
        if (brantle::IsOnlyDsSystem()) {
          item->SetFlashNum(0);
          RestoreHint(item);
        } else {
          item->SetFlashNum(count);
        }
      }
      ModuleWebReLoadProc(0);
    });
  }
};

}  // namespace

// Hands the login values to the centre first and the window parameters second. It can be called
// again whenever the company or the rights change, and does nothing without a message centre.
void Tfrm_MainFrame::RefreshMessageCenter(const std::string& params) {
  brantle::IMessageCenter* center = brantle::GetMessageCenter();
  if (!center) return;
  brantle::WriteDebugLog("GetMessageCenter");
  const std::string edition = brantle::FrameTables().gsAppVerTypeCode;
  const std::string qysbh = brantle::GetCompanyInfoVO().getStringParameter("QYSBH");
  std::string taxpayer;
  // Edition "50" passes the current company's QYSBH even when it is empty. Edition "100" falls
  // back to the main company if QYSBH is empty, and other editions use the main company directly.
  if (edition == "50")
    taxpayer = qysbh;
  else if (edition == "100")
    taxpayer = qysbh.empty() ? brantle::GetCurMainCompany() : qysbh;
  else
    taxpayer = brantle::GetCurMainCompany();
  brantle::TDataVO& user = brantle::GetUserInfoVO();
  std::string area;
  GetAreaCode(area);
  std::string login = brantle::SetParamValue("", "taxpayerNo", taxpayer);
  login = brantle::SetParamValue(login, "user", user.getStringParameter("CZY_DM"));
  // The centre's contract asks for the operator's password; it is never logged.
  login = brantle::SetParamValue(login, "Password", user.getStringParameter("PWD"));
  login = brantle::SetParamValue(login, "areaCode", area);
  center->Op8SetLogin(login);
  // The window handle is added to the caller's own parameters as a decimal number, so a value such
  // as ShowMsgCenterPopMsg=1 reaches the centre with it.
  center->Op9SetParams(brantle::SetParamValue(params, "mainWnd", std::to_string(Handle())));
}

void Tfrm_MainFrame::StartMessageThread() {
  if (!brantle::GetMessageCenter()) return;
  auto* thread = new TMyThread;
  // Must be set before Start(): the thread can finish before Start() returns, and the pointer must
  // not be used here once it runs. If Start() throws, the object is still owned here and is
  // deleted in the catch block.
  thread->SetFreeOnTerminate(true);
  try {
    thread->Start();
  } catch (const std::exception& e) {
    delete thread;
    brantle::WriteLog(std::string("Tfrm_MainFrame.StartMessageThread err :") + e.what());
  }
}

// Counterpart of the two registrations in TMyThread::Execute.
void Tfrm_MainFrame::UnregisterMessageCenter() {
  if (brantle::IMessageCenter* center = brantle::GetMessageCenter()) {
    center->Op18UnregisterNewMessages();
    center->Op20UnregisterMessageRead();
  }
}

// The result is "" both when no hint has been saved and when the saved hint is itself empty.
std::string corvell::SavedMessageHint() { return gSavedHint.value_or(std::string()); }
// After this the next message title saves the item's current hint anew.
void corvell::ResetSavedMessageHint() { gSavedHint.reset(); }
