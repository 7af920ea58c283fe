#pragma once
// The multi-process web windows' process side: the library "Halvane.so" of the program
// folder and its one browser child, web controls placed in portal panels, and the library
// functions their pages call (only those of the allow-list [Browser] "WebCSFunctions").
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "browser/webcs/mutiprocinf.h"
#include "sorrel/intf.h"
#include "win/library.h"

namespace corvell::webcs {

// The library's interface: "Halvane.so" of the program folder (the installation folder),
// loaded and asked once; kept until the process ends. Null when the file or its export is
// missing.
sorrel::Ref<IMutiProcCefInf> GetMutiProcCefInf();

// One asynchronous call of a page.
struct TCallFuncParams {
  std::string funcSpec;
  sorrel::Ref<IAppContext> context;
};

class TWebCSMutilProc {
 public:
  // The one instance, made on first use.
  static TWebCSMutilProc& Instance();

  // Starts the browser child (once more for each new window); false and the last error
  // without the library.
  bool initWebCS();
  // A web control in parent with the page events going to event, opened on url.
  bool OpenMutilWebCS(QWidget* parent, const std::string& url, const std::string& params, TWebEvent event);
  // Calls "<lib>.<export>" of the allow-list with the context: true and the context's
  // result text when the export answers true. Any thread.
  bool CallDllFun(const std::string& funcSpec, IAppContext* context, std::string& result);
  // The pool thread's part of an asynchronous call: CallDllFun, then the result back to the
  // page. 0 when sent, -1 otherwise. Takes the record.
  int AsyncCallDllFunEvent(TCallFuncParams* params);
  // Queues the call on the asynchronous-call pool (kept in its waiting list).
  void QueueAsyncCall(std::string funcSpec, sorrel::Ref<IAppContext> context);

  std::string LastError() const;
  bool HasInterface() const;

 private:
  TWebCSMutilProc() = default;
  void SetLastError(std::string text);
  sorrel::Ref<IMutiProcCefInf> Interface() const;

  mutable std::mutex mutex_;
  sorrel::Ref<IMutiProcCefInf> inf_;
  std::string lastError_;
  std::map<std::string, win::HMODULE> libraries_;  // loaded by CallDllFun; never freed
};

// A web window's page events: title, close request, loaded; function calls go to the
// process object. One per window; GUI thread.
class TWebCSShowMgr {
 public:
  TWebCSShowMgr();  // starts the child (initWebCS)
  ~TWebCSShowMgr();
  TWebCSShowMgr(const TWebCSShowMgr&) = delete;
  TWebCSShowMgr& operator=(const TWebCSShowMgr&) = delete;

  std::function<void(const std::string&)> onTitleChanged;
  std::function<void()> onCloseRequested;
  std::function<void()> onLoaded;

  bool OpenWebCS(QWidget* parent, const std::string& url, const std::string& params);
  // The event the library calls.
  void OnWebEvent(IAppContext* context, const std::string& data, int eventType);

 private:
  static void EventProc(void* data, IAppContext* context, const char* dataText, int eventType) noexcept;
  int id_;
};

}  // namespace corvell::webcs
