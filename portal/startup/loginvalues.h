#pragma once
// The automatic login values: before the login form is loaded, start-up decides whether
// the operator is logged in without typing, and with which operator code, password and
// company. In this order of preference the values come from the running partner portal
// (the shared block's partner entry), a login token handed over by another program, the
// micro portal's configuration, or plain command-line keys ("DLCS_…" in the main-frame
// data bag). The result is the login parameter text of the base module's login calls.
//
// Every value goes into the login parameter text through EscapeParamText, so a value
// holding "=" or ";" reads back whole with ReadParamValue and cannot add items of its own;
// values without them give the same bytes as plain concatenation.
#include <functional>
#include <string>
#include <string_view>

#include "win/values.h"

namespace corvell {

// The working values of one start-up (all texts, empty at first).
struct TLoginValues {
  std::string operatorCode;
  std::string password;
  std::string companyNsrsbh;
  std::string traceFlag;
  std::string pwdCryptedFlag;
  std::string ignoreLoginFlag;
};
// The process's working values, filled by BuildLoginParams and read by the later groups.
TLoginValues& GetLoginValues();

// What the login values read besides the data bag and the settings. Null members take the
// defaults: the local clock (win::Now()), the micro portal's individuation values
// (brantle::GetSubAppIndividuationParam of the micro-portal record; defaults while there is
// none), and the core library's debug log plus the process log.
struct TLoginHooks {
  std::function<win::TDateTime()> now;
  // The micro portal's individuation value of key, or the default.
  std::function<std::string(std::string_view key, std::string_view defaultValue)> microPortalIndividuation;
  std::function<void(const std::string&)> log;
};
void SetLoginHooks(TLoginHooks hooks);

// Group 15: fills the working values (reset first) and returns the first form of the
// login parameter text.
std::string BuildLoginParams(TLoginValues& values);
std::string BuildLoginParams();
// "pamCZY_DM=…;CanAutoLogin=1;pamPWD=…;pamPwdCrypted=…;pamIgnorelogin=…".
std::string LoginParamsText(const TLoginValues& values);

// True when the token is valid: it deciphers with the key setting "TokenKey" (selector 0,
// mode 0) to a parameter string whose "user" is not empty and whose "Time" (seconds since
// 1970-01-01 UTC, read in UTC+8) lies less than one hour from now. The out values are
// "user", "nsrsbh" and "pwd" as far as the token could be read.
bool ParseLoginToken(std::string_view token, std::string& operatorCode, std::string& nsrsbh,
                     std::string& password);
// True when the micro portal's individuation value "LoginIgnore" is "1": then the out
// values are "LoginUser", "LoginPwd" and "Loginnsrsbh". Otherwise nothing changes.
bool ReadConfiguredLogin(std::string& operatorCode, std::string& password, std::string& nsrsbh);

// Group 15.3: the e-tax account of the command line ("DLCS_etaxUsername",
// "DLCS_etaxPassword": Base64 of a text for Aes::DecryptString with the key setting
// "EtaxPasswordKey", selector 1, mode 0) into "SMXXAccount", "SMXXPWD" and
// "CMD_SMXXLogin" = "1" of the main-frame data bag. Nothing is stored when the password is
// empty or cannot be deciphered. The password is never logged.
void ParserEtaxLoginParams();

// Group 18: "CZY_DM" := the operator code of the core library's user record.
std::string SetLoginOperatorCode(std::string_view loginParams, std::string_view operatorCode);
// Group 18: a non-empty "RealNsrsbh" of LoadInitProc's result text becomes the company
// taxpayer number.
void ApplyRealNsrsbh(TLoginValues& values, std::string_view loadInitResult);
// Group 19: when the company taxpayer number is still empty it becomes "DLCS_SvrQysbh" and
// the trace flag "DLCS_SvrTraceNsrsbh"; then
// ";pamQysbh=…;pamtraceNsrsbh=…;pamIgnorelogin=…;pamIsFirst=1" is appended.
std::string AppendCompanyValues(std::string_view loginParams, TLoginValues& values);
// Group 21: "occasion" := "InitSystem".
std::string SetLoginOccasion(std::string_view loginParams);

}  // namespace corvell
