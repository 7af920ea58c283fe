#pragma once
// The operations of other parts that the main window's company switch, the second
// instance's command line, the asynchronous company check and the clock check call, each
// behind a replaceable function. The defaults call the portal's own operation (or, where
// there is none yet, log a stand-in line); tests put recording fakes in their place.
// Free of Qt.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "win/values.h"
#include "win/window.h"

namespace corvell {

struct TCompanyHooks {
  // ---- the company switch (DoChangeCompAction) ----
  // The container's busy state: false when another menu command or switch runs (the
  // container shows its own splash text).
  std::function<bool()> tryEnterBusy;
  std::function<void()> leaveBusy;
  // The start-up sequencer's re-initialisation with the company selection (not the login);
  // force: even when the company does not change. params receives "LogOutSystemTime".
  std::function<bool(std::string& params, bool force)> reInitCompany;
  // The URL opener's two refreshes after a switch.
  std::function<void()> refreshBrowseControl;
  // The usage event of a company switch with its time in milliseconds.
  std::function<void(std::int64_t ms)> gatherSwitchCompany;

  // ---- the second instance's command line (LocateOperatorAction) ----
  // When a form of the application is shown modally, the first one is cancelled: true.
  std::function<bool()> cancelFirstModalForm;
  // The command line into the main-frame bag as "DLCS_" + key.
  std::function<void(const std::string& commandLine)> loadCmdParams;
  // One value of this instance's entry of the shared-memory block.
  std::function<void(std::string_view name, std::string_view value)> setShareMapParam;
  // The login token reader (its result is not used) and the e-tax login values.
  std::function<void(const std::string& token)> parseLoginToken;
  std::function<void()> parserEtaxLoginParams;
  // The account service's company id of a taxpayer number ("" unknown).
  std::function<std::string(const std::string& nsrsbh)> companyQyid;
  // The company-management component's "LoadInitProc": true on success; msg is its answer
  // (a parameter text) or the message to show.
  std::function<bool(std::string_view input, std::string& msg)> loadInitProc;
  // A message to the main window through the core library (DLLSendMsgStr).
  std::function<win::LRESULT(int number, std::string_view text)> sendMsgStr;

  // ---- the asynchronous company check (tmrAsyncTimer) ----
  std::function<void(std::string_view qyid, std::string_view qysbh, std::string& params, std::string_view qymc)>
      recheckOnAsyncResponse;

  // ---- the clock check (tmrcheckSvrTimeTimer) ----
  // The local time and the tick counter the real-time clock runs with.
  std::function<win::TDateTime()> localNow;
  std::function<std::uint32_t()> ticks;
};

// The hooks in force (created with the defaults on first use).
TCompanyHooks& CompanyHooks();
// Puts every hook back to its default.
void ResetCompanyHooks();

}  // namespace corvell
