/*
 * Works out the automatic login and turns it into the parameter text for the login calls.
 * BuildLoginParams resets the working values, tries its sources in order and returns at the first
 * that answers. The later steps edit that text and the same values, so they must run after it, and
 * ApplyRealNsrsbh must come before AppendCompanyValues, which writes the company number out. The
 * hooks replace the clock, the micro portal's settings and the log.
 */
#include "startup/loginvalues.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "brantle/aes.h"
#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/keys.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "brantle/strcipher.h"
#include "startup/paramstr.h"
#include "startup/processlog.h"
#include "startup/sharemem.h"
#include "startup/wholefile.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

std::mutex gHooksMutex;
TLoginHooks gHooks;

// Returns a copy, so the callers run a hook after the lock is released and a hook may itself call
// SetLoginHooks without a deadlock.
TLoginHooks Hooks() {
  std::lock_guard lock(gHooksMutex);
  return gHooks;
}

// Masks the text before choosing the destination, so an installed log hook also receives the
// masked form. With a hook, neither the debug log nor the process log is written.
void Log(const std::string& text) {
  const TLoginHooks h = Hooks();
  const std::string masked = brantle::MaskSecrets(text);
  if (h.log) {
    h.log(masked);
    return;
  }
  brantle::WriteDebugLog(masked);
  WriteProcessLog(masked);
}

win::TDateTime Now() {
  const TLoginHooks h = Hooks();
  return h.now ? h.now() : win::Now();
}

std::string MicroPortalIndividuation(std::string_view key, std::string_view def) {
  const TLoginHooks h = Hooks();
  if (h.microPortalIndividuation) return h.microPortalIndividuation(key, def);
  const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo();
  if (!micro) return std::string(def);
  return brantle::GetSubAppIndividuationParam(micro->SubAppCode.str(), key, def);
}

std::string Bag(std::string_view name, std::string_view def = {}) {
  return brantle::GetMainFrameDataVO().getStringParameter(name, def);
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // Stepping over the inserted text keeps a replacement that contains the search text from being
  // matched again. The search text must not be empty, or the loop would not end.
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

// The whole text must be a number: "12a", "+5", an empty text and an overflowing value all give 0.
// For a token's "Time" that means 1970, which fails the one-hour test.
long long IntOrZero(std::string_view text) {
  long long v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return 0;
  return v;
}

std::string Esc(std::string_view v) { return EscapeParamText(v); }

}  // namespace

TLoginValues& GetLoginValues() {
  // Allocated once and not freed, so the reference stays valid even while static objects are being
  // destroyed at exit.
  static TLoginValues* values = new TLoginValues();
  return *values;
}

void SetLoginHooks(TLoginHooks hooks) {
  std::lock_guard lock(gHooksMutex);
  gHooks = std::move(hooks);
}

std::string LoginParamsText(const TLoginValues& v) {
  return "pamCZY_DM=" + Esc(v.operatorCode) + ";CanAutoLogin=1" + ";pamPWD=" + Esc(v.password) +
         ";pamPwdCrypted=" + Esc(v.pwdCryptedFlag) + ";pamIgnorelogin=" + Esc(v.ignoreLoginFlag);
}

bool ParseLoginToken(std::string_view token, std::string& operatorCode, std::string& nsrsbh,
                     std::string& password) {
  if (token.empty()) return false;
  try {
    const std::string plain = brantle::Aes::DecryptString(token, brantle::TokenKey(), 0, 0);
    // The out values are assigned before the checks below, so a token that is refused for its age
    // has already changed them. Callers must go by the result.
    operatorCode = ReadParamValue(plain, "user");
    password = ReadParamValue(plain, "pwd");
    nsrsbh = ReadParamValue(plain, "nsrsbh");
    const long long seconds = IntOrZero(win::Trim(ReadParamValue(plain, "Time")));
    // The creation instant read in UTC+8, on the platform's date-time scale.
    const win::TDateTime created = (static_cast<double>(seconds) + 28800.0) / 86400.0 + win::UnixDateDelta;
    // The difference counts in both directions, in days: a token stamped 59 minutes ago or 59
    // minutes ahead passes, one 61 minutes off does not.
    return !operatorCode.empty() && std::fabs(created - Now()) < 1.0 / 24.0;
  } catch (...) {
    return false;
  }
}

// The out parameters run code, password, company, while ParseLoginToken has company before
// password. All are strings, so the compiler would not notice a swap. An empty "LoginUser" still
// gives true.
bool ReadConfiguredLogin(std::string& operatorCode, std::string& password, std::string& nsrsbh) {
  if (MicroPortalIndividuation("LoginIgnore", "") != "1") return false;
  operatorCode = MicroPortalIndividuation("LoginUser", "");
  password = MicroPortalIndividuation("LoginPwd", "");
  nsrsbh = MicroPortalIndividuation("Loginnsrsbh", "");
  return true;
}

std::string BuildLoginParams(TLoginValues& v) {
  v = TLoginValues{};
  brantle::TDataVO& bag = brantle::GetMainFrameDataVO();

  // 1. The partner portal of the same installation.
  if (brantle::GetSysConfigParam("SysCofig", "AutoLoginFromOtherProcess", "1") == "1") {
    std::string entry;
    GetZevoShareMemory().GetPartnerEntry(entry);
    if (!entry.empty()) {
      v.operatorCode = ReadParamValue(entry, "user");
      v.password = ReadParamValue(entry, "password");
      const std::string qysbh = Bag("DLCS_Qysbh");
      // A company number from the command line wins over the partner's own. The ignore-login flag
      // stays empty on this path.
      v.companyNsrsbh = !qysbh.empty() ? qysbh : ReadParamValue(entry, "nsrsbh");
      v.traceFlag = ReadParamValue(entry, "traceNsrsbh");
      v.pwdCryptedFlag = "1";
      return LoginParamsText(v);
    }
  }

  // 2. A login token (a file that is consumed at once, or the text itself), or the micro
  // portal's fixed login.
  const std::string tokenPath = ReplaceAll(Bag("DLCS_TokenPath"), "%20", " ");
  std::string token;
  if (!tokenPath.empty() && win::FileExists(tokenPath)) {
    // An existing file takes precedence over "DLCS_Token", even when it holds nothing. It is
    // removed before the token is checked, so a refused token is used up too; a failed removal is
    // ignored.
    ReadWholeFile(tokenPath, token);
    std::error_code ec;
    std::filesystem::remove(win::NativePath(tokenPath), ec);
  } else {
    token = Bag("DLCS_Token");
  }
  // The configured login is read only when the token is missing or refused, and it then overwrites
  // whatever the token left in the values.
  if ((!token.empty() && ParseLoginToken(token, v.operatorCode, v.companyNsrsbh, v.password)) ||
      ReadConfiguredLogin(v.operatorCode, v.password, v.companyNsrsbh)) {
    v.ignoreLoginFlag = "1";
    v.traceFlag = "1";
    // The chosen login also goes into the data bag, under keys other than the "DLCS_CZY_DM" and
    // "DLCS_PWD" that the third step reads.
    bag.setStringParameter("DLCS_User", v.operatorCode);
    bag.setStringParameter("DLCS_password", v.password);
    if (Bag("DLCS_NeedSelect", "1") == "0") v.traceFlag = "0";
    return LoginParamsText(v);
  }

  // 3. The command line's keys.
  v.operatorCode = Bag("DLCS_CZY_DM");
  v.password = Bag("DLCS_PWD");
  v.companyNsrsbh = Bag("DLCS_Qysbh");
  v.pwdCryptedFlag = Bag("DLCS_PwdCrypted");
  if (v.pwdCryptedFlag.empty()) v.pwdCryptedFlag = "0";
  v.traceFlag = Bag("DLCS_traceNsrsbh");
  return LoginParamsText(v);
}

std::string BuildLoginParams() { return BuildLoginParams(GetLoginValues()); }

void ParserEtaxLoginParams() {
  Log("begin TAppInitFrame.ParserEtaxLoginParams  ");
  try {
    const std::string cipher = Bag("DLCS_etaxPassword");
    if (!cipher.empty()) {
      std::string password;
      // Set only after deciphering succeeds, so an empty deciphered password is still stored while
      // a failure stores nothing.
      bool ok = false;
      try {
        password = brantle::Aes::DecryptString(brantle::Base64DecryptStr(cipher), brantle::EtaxPasswordKey(), 1, 0);
        ok = true;
      } catch (const std::exception& e) {
        Log(std::string("TAppInitFrame.ParserEtaxLoginParams  AES.DecryptString Err :") + e.what());
      }
      if (ok) {
        const std::string user = Bag("DLCS_etaxUsername");
        brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
        bag.setStringParameter("SMXXAccount", user);
        bag.setStringParameter("SMXXPWD", password);
        bag.setStringParameter("CMD_SMXXLogin", "1");
        Log("TAppInitFrame.ParserEtaxLoginParams etaxUsername:" + user);
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("TAppInitFrame.ParserEtaxLoginParams err :") + e.what());
  } catch (...) {
    Log("TAppInitFrame.ParserEtaxLoginParams err :");
  }
  Log("end TAppInitFrame.ParserEtaxLoginParams");
}

std::string SetLoginOperatorCode(std::string_view loginParams, std::string_view operatorCode) {
  return SetParamValue(loginParams, "CZY_DM", operatorCode);
}

void ApplyRealNsrsbh(TLoginValues& values, std::string_view loadInitResult) {
  const std::string real = ReadParamValue(loadInitResult, "RealNsrsbh");
  if (!real.empty()) values.companyNsrsbh = real;
}

std::string AppendCompanyValues(std::string_view loginParams, TLoginValues& v) {
  // The trace flag is replaced together with the number, never alone. Both go into the values as
  // well as the text, so later readers of the values see the same company.
  if (v.companyNsrsbh.empty()) {
    v.companyNsrsbh = Bag("DLCS_SvrQysbh");
    v.traceFlag = Bag("DLCS_SvrTraceNsrsbh");
  }
  return std::string(loginParams) + ";pamQysbh=" + Esc(v.companyNsrsbh) + ";pamtraceNsrsbh=" + Esc(v.traceFlag) +
         ";pamIgnorelogin=" + Esc(v.ignoreLoginFlag) + ";pamIsFirst=1";
}

std::string SetLoginOccasion(std::string_view loginParams) {
  return SetParamValue(loginParams, "occasion", "InitSystem");
}

}  // namespace corvell
