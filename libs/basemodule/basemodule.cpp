/*
 * Carries the portal's login and company steps over to the declaration client and fills the user
 * and company records. An export runs its work inside Guarded: ReadText copies the caller's buffer
 * into a string, the work changes that copy, and PutModuleText or Fail writes it back. The login
 * first starts the sub-application, then looks up Ashlow's export, calls it under the
 * sub-application's code and finally adds the current company. That order matters, because
 * AshlowExport only finds a library that is already loaded and does not load it.
 */
#include "basemodule.h"

#include <cstring>
#include <exception>
#include <stdexcept>

#include "brantle/datavo.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/moduleabi.h"
#include "brantle/paramstr.h"
#include "brantle/portalaccounts.h"
#include "brantle/records.h"
#include "veyra/veyra.h"
#include "win/library.h"
#include "win/paths.h"

namespace basemodule {
namespace {

using TBootstrapProc = void (*)(std::intptr_t, std::intptr_t, char**);
using TShowCompMgr = void (*)(std::intptr_t, std::intptr_t, std::intptr_t);

// Set only after InitSubApp has succeeded, so a failed start is tried again at the next login.
bool g_subAppStarted = false;

std::string ReadText(char** text) {
  if (!text || !*text) return {};
  // The block's size bounds the search for the terminating NUL, so a full block without one is not
  // read past its end. A size of 0 gives no bound, and the text must then be terminated.
  const std::size_t capacity = VuskMemSize(*text);
  return std::string(*text, capacity ? strnlen(*text, capacity) : std::strlen(*text));
}

// An empty reason writes the parameters back without touching "ResultMsgStr"; callers use that for
// a plain refusal such as a cancelled login. The result is false in both cases, so callers can
// return it directly.
bool Fail(char** text, std::string params, std::string_view reason) {
  if (!reason.empty()) params = brantle::SetParamValue(params, "ResultMsgStr", reason);
  brantle::PutModuleText(text, params);
  return false;
}

// Runs the export's work; an exception is logged and answers false with its message.
template <class F>
bool Guarded(const char* name, char** text, F work) noexcept {
  try {
    brantle::WriteDebugLog(std::string("[BaseModule.") + name + "]" + ReadText(text));
    return work();
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("[BaseModule.") + name + "]" + e.what());
    // Building the answer can throw as well, and nothing may leave a noexcept function, hence the
    // inner try. The text is read again because the work's own copy is gone.
    try {
      return Fail(text, ReadText(text), e.what());
    } catch (...) {
    }
  } catch (...) {
    brantle::WriteDebugLog(std::string("[BaseModule.") + name + "]unknown exception");
  }
  return false;
}

// Ashlow's export, once the declaration client is loaded (its handle holds a reference).
template <class T>
T AshlowExport(const char* name, win::HMODULE& handle) {
  // The handle is stored before the export is looked up, so the caller has to release it even when
  // the result is null because the name was not found.
  handle = win::GetModuleHandle(win::InstallDir() + "/" + kAshlowFile);
  if (!handle) return nullptr;
  return reinterpret_cast<T>(win::GetProcAddress(handle, name));
}

// Loads the declaration client's sub-application once: its first enabled module (the
// bridge) and the bridge's start, which starts the service library and its modules.
bool StartSubApp(std::string& message) {
  if (g_subAppStarted) return true;
  const brantle::TSubAppInfo* app = brantle::GetpSubAppInfo(kSubAppCode);
  const brantle::ModuleRec* first = nullptr;
  if (app)
    for (const auto& module : app->Modules)
      if (module && module->Enabled) {
        first = module.get();
        break;
      }
  // One message covers both an unknown sub-application and one without an enabled module.
  if (!first) {
    message = "未找到子应用[" + std::string(kSubAppCode) + "]的模块";
    return false;
  }
  brantle::ModuleRec* rec = brantle::LoadAppMoudle(kSubAppCode, first->ModuleCode.str());
  if (!rec || !rec->Handle) {
    message = "子应用[" + std::string(kSubAppCode) + "]的模块加载失败";
    return false;
  }
  std::string msg;
  if (!brantle::LoadInitView(rec->Handle, msg, "InitSubApp")) {
    // The bridge may answer with a parameter text or with a bare message; without a "ResultMsgStr"
    // the whole text is shown.
    message = brantle::ReadParamValue(msg, "ResultMsgStr");
    if (message.empty()) message = msg;
    return false;
  }
  g_subAppStarted = true;
  return true;
}

// The declaration client's calls run as its sub-application: its data access picks its
// connection by the current sub-application code, which the portal sets only when it
// opens that sub-application (after start-up). The previous code comes back afterwards.
class TAsSubApp {
 public:
  // The old code is saved before the new one is set, and the destructor brings it back even when
  // the client's call throws. A copy would restore it twice, so copying is deleted.
  TAsSubApp() : previous_(veyra::GetCurSubAppCode()) { veyra::SetCurSubAppCode(kSubAppCode); }
  ~TAsSubApp() { veyra::SetCurSubAppCode(previous_); }
  TAsSubApp(const TAsSubApp&) = delete;
  TAsSubApp& operator=(const TAsSubApp&) = delete;

 private:
  std::string previous_;
};

}  // namespace

bool PutCurrentCompany(std::string& text) {
  brantle::TPortalAccounts& accounts = brantle::TPortalAccounts::Default();
  const std::string current = accounts.CurrentCompany();
  // Without this check an empty current id could match a listed company whose id is empty. The
  // text is changed only after a match.
  if (current.empty()) return false;
  for (const brantle::TPortalCompany& company : accounts.Companies())
    if (company.qyid == current) {
      text = brantle::SetParamValue(text, "QYID", company.qyid);
      text = brantle::SetParamValue(text, "QYSBH", company.nsrsbh);
      text = brantle::SetParamValue(text, "QYMC", company.qymc);
      return true;
    }
  return false;
}

}  // namespace basemodule

using namespace basemodule;

extern "C" __attribute__((visibility("default"))) bool LoadLoginForm(std::intptr_t appHandle, char** text) {
  return Guarded("LoadLoginForm", text, [&] {
    std::string params = ReadText(text);
    std::string message;
    if (!StartSubApp(message)) return Fail(text, params, message);
    win::HMODULE ashlow = nullptr;
    auto bootstrap = AshlowExport<TBootstrapProc>("BootstrapProc", ashlow);
    struct TRelease {
      win::HMODULE& h;
      ~TRelease() {
        if (h) win::FreeLibrary(h);
      }
    } release{ashlow};
    // The release object already exists here, so a library that lacks the export is released on
    // this return too.
    if (!bootstrap) return Fail(text, params, std::string("登录组件未加载：") + kAshlowFile);
    // The client works on a buffer of its own. Its answer is only checked for "ExecuteRet", and
    // the caller gets its own parameters back, with the company keys added on success.
    char* buffer = VuskGetMem(brantle::kModuleTextBufferSize);
    if (!buffer) throw std::bad_alloc();
    struct TFree {
      char*& b;
      ~TFree() { VuskFreeMem(b); }
    } freeBuffer{buffer};
    brantle::PutModuleText(&buffer, params);
    {
      // The scope ends right after the call, so the previous sub-application code is back before
      // the answer is judged.
      TAsSubApp asSubApp;
      bootstrap(appHandle, 0, &buffer);
    }
    const std::string answer = ReadText(&buffer);
    // Any answer but exactly "True" counts as not logged in, and the caller gets false without a
    // reason.
    if (brantle::ReadParamValue(answer, "ExecuteRet") != "True") return Fail(text, params, "");
    // Looked up after the client has returned, so a current company set during the login is the
    // one reported.
    if (!PutCurrentCompany(params)) return Fail(text, params, "未找到当前企业");
    brantle::PutModuleText(text, params);
    return true;
  });
}

namespace {
// Shared by both company exports, which differ only in the name logged. "ChangeCompanyMenu=1"
// opens the client's company window first; if the client is not loaded, that step is skipped and
// the current company is answered all the same.
bool SelectCompanyForm(const char* name, char** text) {
  return Guarded(name, text, [&] {
    std::string params = ReadText(text);
    if (brantle::ReadParamValue(params, "ChangeCompanyMenu") == "1") {
      win::HMODULE ashlow = nullptr;
      if (auto show = AshlowExport<TShowCompMgr>("showCompMgr", ashlow)) {
        TAsSubApp asSubApp;
        show(0, 0, 0);
      }
      // Tested apart from the export, since the handle can be set while the export is missing.
      if (ashlow) win::FreeLibrary(ashlow);
    }
    if (!PutCurrentCompany(params)) return Fail(text, params, "");
    brantle::PutModuleText(text, params);
    return true;
  });
}
}  // namespace

extern "C" __attribute__((visibility("default"))) bool LoadSelectCompanyForm(std::intptr_t, char** text) {
  return SelectCompanyForm("LoadSelectCompanyForm", text);
}

extern "C" __attribute__((visibility("default"))) bool LoadAdvSwitchCompanyForm(std::intptr_t, char** text) {
  return SelectCompanyForm("LoadAdvSwitchCompanyForm", text);
}

extern "C" __attribute__((visibility("default"))) bool InitGlobalUserInfo(std::intptr_t, char** text) {
  return Guarded("InitGlobalUserInfo", text, [&] {
    const std::vector<brantle::TPortalUser> users = brantle::TPortalAccounts::Default().Users();
    brantle::TDataVO& user = brantle::GetUserInfoVO();
    // The first user of the list is taken. An empty list gives empty values, which replace those
    // of an earlier call, and still answers true.
    user.setStringParameter("CZY_DM", users.empty() ? std::string() : users.front().account);
    user.setStringParameter("CZY_MC", users.empty() ? std::string() : users.front().name);
    user.setStringParameter("CZY_LB", "");
    return true;
  });
}

extern "C" __attribute__((visibility("default"))) bool InitGlobalCompanyInfo(std::intptr_t, char** text) {
  return Guarded("InitGlobalCompanyInfo", text, [&] {
    const std::string params = ReadText(text);
    const std::string qyid = brantle::ReadParamValue(params, "QYID");
    brantle::TDataVO& company = brantle::GetCompanyInfoVO();
    // Cleared before the search, so an unknown or empty "QYID" leaves an empty record and not the
    // previous company's data.
    company.clear();
    for (const brantle::TPortalCompany& c : brantle::TPortalAccounts::Default().Companies())
      if (!qyid.empty() && c.qyid == qyid) {
        company.setStringParameter("QYID", c.qyid);
        company.setStringParameter("QYSBH", c.nsrsbh);
        company.setStringParameter("QYMC", c.qymc);
        return true;
      }
    return Fail(text, params, "未找到企业[" + qyid + "]");
  });
}

extern "C" __attribute__((visibility("default"))) bool FilterCompanyAuthrz(std::intptr_t, char** text) {
  // Answers true and leaves the text as it came; the call is still logged by Guarded.
  return Guarded("FilterCompanyAuthrz", text, [] { return true; });
}

extern "C" __attribute__((visibility("default"))) bool FilterUserAuthrz(std::intptr_t, char** text) {
  return Guarded("FilterUserAuthrz", text, [] { return true; });
}
