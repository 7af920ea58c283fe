#pragma once
// The company operations of a running portal (log-out and in, company change, switch,
// drop and resume, a sub-application's company and view, the restart) reach the modules,
// the splash and the process through these hooks. The defaults call the component manager,
// the core library and the platform; tests put recorders in.
#include <functional>
#include <string>
#include <vector>

#include "win/errors.h"

namespace corvell {

struct TCompanyOpsHooks {
  // Base-module calls (component manager): true on success, msg the error text.
  using TModuleCall = std::function<bool(std::string& params, std::string& msg)>;
  TModuleCall loadLoginForm;
  TModuleCall frameLoadSelectCompany;  // with the return to the login form
  TModuleCall loadSelectCompanyForm;
  TModuleCall initGlobalCompanyInfo;
  TModuleCall filterCompanyAuthrz;
  TModuleCall filterUserAuthrz;

  // Numbered question (fields joined by the character 1): 6 yes, 3 no.
  std::function<int(int number, const std::string& fields)> question;
  // Numbered information box.
  std::function<void(int number, const std::string& fields)> inforMsg;
  // Shows an error text.
  std::function<void(const std::string& text)> showError;
  std::function<void(const std::string& text)> splash;
  std::function<void()> closeSplash;
  // The splash window's handle (decimal text for the main-frame bag).
  std::function<std::string()> splashHandle;
  // Message to the modules (the core library's DLLSendMsgStr).
  std::function<void(int number, const std::string& text)> sendModules;
  std::function<void(const std::string& qyid, const std::string& qysbh)> doExecOtherProc;
  std::function<void()> initCurCompanyCryptType;
  std::function<bool(const std::string& params)> reDiffer;
  std::function<void()> showCompanyStatus;
  std::function<void()> closeMainFrame;
  // Ends the application's message loop (the process then ends through its clean-up).
  std::function<void()> terminateApplication;
  std::function<void()> writeCurMapParam;
  std::function<bool(bool firstStart, std::string& msg)> initMainFrame;
  std::function<bool(std::string& msg)> resetMainFrameData;
  // Queues the company-file update.
  std::function<void()> syncCompanyFile;
  std::function<void(int flag)> moduleWebReLoadProc;
  std::function<void()> processMessages;
  // The lookup of a company's identifier from its taxpayer number.
  std::function<std::string(const std::string& nsrsbh)> companyQyid;

  // The restart: the own program, the command line the new process inherits, the start
  // (CreateProcess), the own end, the database close, and the sender of the command.
  std::function<std::string()> programFile;
  std::function<std::string()> buildInheritedCmdLine;
  std::function<win::DWORD(const std::string& program, const std::vector<std::string>& args,
                           const std::string& folder)>
      startProcess;
  std::function<void()> exitOwnProcess;
  std::function<void()> closeAllDBConn;
  std::function<win::DWORD()> messageSenderProcessId;
  std::function<void()> releaseInstanceMutex;
  // Takes the single-instance mutex again; true when it was free.
  std::function<bool()> retakeInstanceMutex;

  // Reload of newly installed sub-applications.
  std::function<bool(std::vector<std::string>& codes, std::string& msg)> dynLoadSubAppInfo;
  std::function<void(const std::vector<std::string>& codes)> changeDBC;
  std::function<bool(const std::vector<std::string>& codes, std::string& msg)> loadMessages;
  std::function<void(const std::string& codesByLine)> checkIndivSubAppUpgrade;

  // A function of the function controller: true on success, msg its "ExecuteMsg".
  std::function<bool(const std::string& funcCode, std::string& msg)> executeFunc;
};

TCompanyOpsHooks& CompanyOpsHooks();
void ResetCompanyOpsHooks();

// Forgets the current sub-application and function, frees the function controller's caches
// and deletes every main-frame bag value that a new login sets again (the rest is kept).
// msg holds the failure text; true.
bool ResetMainFrameData(std::string& msg);

}  // namespace corvell
