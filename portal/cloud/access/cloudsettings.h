#pragma once
// The cloud workflow's settings of the current user: "UserConfig.ini" in the folder of the
// current sub-application's user configuration file (the container's current sub-application
// code), else in the installation's user configuration folder "AppComs/Main/". The file is
// opened anew on every access, created with mode 0600 and written atomically.
//
// Per company (taxpayer number nsrsbh):
// - [TavrinCloudTemp] <nsrsbh>: the registration state (0 never decided, 1 enabling pending,
//   2 disabling pending, 1003 settled);
// - [C_<nsrsbh>] "Mobile", "Account", "Pwd": the values typed at registration while the
//   state is pending; "Pwd" AES-ciphered under the key setting "CloudRegisterKey";
// - [Nimbra] <nsrsbh>: the company's cloud switch (read only here);
// - [DT_<nsrsbh>] "date": the month ("YYYYMM") of the user's last answer to the enable question;
// - [Act_<nsrsbh>] (section name cut to 34 characters) "Reb", "act", "pwd": the remembered
//   password; "pwd" AES-ciphered under the key setting "CloudRememberKey".
// Nothing here logs a value.
#include <string>
#include <string_view>
#include <utility>

namespace corvell::cloud {

inline constexpr int kRegisterStateNone = 0;
inline constexpr int kRegisterStateEnablePending = 1;
inline constexpr int kRegisterStateDisablePending = 2;
inline constexpr int kRegisterStateSettled = 1003;

// The file of the running installation, chosen now: the current sub-application's user
// configuration folder + "UserConfig.ini", else the installation's "AppComs/Main/UserConfig.ini".
std::string CloudUserConfigFile();

struct TCloudRegState {
  int state = kRegisterStateNone;
  std::string mobile;
  std::string account;
  std::string password;  // deciphered; empty when absent or not decipherable
};

// The account the remembered pair and the workflow use when none was given.
inline constexpr std::string_view kDefaultCloudAccount = "001";

// One settings file. The default object follows CloudUserConfigFile() at every access; one
// made with a file name keeps that file (tests, fuzzing).
class TCloudSettings {
 public:
  TCloudSettings() = default;
  explicit TCloudSettings(std::string fileName) : fileName_(std::move(fileName)) {}

  // The file the next access opens.
  std::string FileName() const;

  // ---- registration state store
  // The stored state (0 when absent) with its mobile, account and password.
  TCloudRegState ReadCloudRegState(std::string_view nsrsbh) const;
  // Writes the state; 1003 erases [C_<nsrsbh>], any other writes the three values (an empty
  // password is written empty). False when the file cannot be written.
  bool StoreCloudRegState(std::string_view nsrsbh, int state, std::string_view mobile = {},
                          std::string_view account = {}, std::string_view password = {});

  // ---- the company's cloud switch [Nimbra]: absent 0, true 1, false 2
  int ReadCloudSwitch(std::string_view nsrsbh) const;

  // ---- the month of the last answer to the enable question ("" when absent)
  std::string ReadLastAnswerMonth(std::string_view nsrsbh) const;
  bool WriteLastAnswerMonth(std::string_view nsrsbh, std::string_view yyyymm);

  // ---- the remembered password
  // The remember flag; account "001" and password "" unless it is set, then "act" (default
  // "001") and the deciphered "pwd" ("" when it cannot be deciphered).
  bool LoadRememberedPassword(std::string_view nsrsbh, std::string& account, std::string& password) const;
  // Writes "Reb"; remember false writes an empty "pwd" and nothing more; else "act" and the
  // ciphered "pwd". False when the file cannot be written.
  bool SaveRememberedPassword(std::string_view nsrsbh, std::string_view account, std::string_view password,
                              bool remember);

 private:
  std::string fileName_;
};

// Section names.
std::string RegisterDataSection(std::string_view nsrsbh);    // "C_" + nsrsbh
std::string AnswerMonthSection(std::string_view nsrsbh);     // "DT_" + nsrsbh
std::string RememberedSection(std::string_view nsrsbh);      // "Act_" + nsrsbh, at most 34 characters
inline constexpr std::string_view kRegisterStateSection = "TavrinCloudTemp";
inline constexpr std::string_view kCloudSwitchSection = "Nimbra";

// The same on the running installation's file (TCloudSettings()).
TCloudRegState ReadCloudRegState(std::string_view nsrsbh);
bool StoreCloudRegState(std::string_view nsrsbh, int state, std::string_view mobile = {},
                        std::string_view account = {}, std::string_view password = {});
int ReadCloudSwitch(std::string_view nsrsbh);
std::string ReadLastAnswerMonth(std::string_view nsrsbh);
bool WriteLastAnswerMonth(std::string_view nsrsbh, std::string_view yyyymm);
bool LoadRememberedPassword(std::string_view nsrsbh, std::string& account, std::string& password);
bool SaveRememberedPassword(std::string_view nsrsbh, std::string_view account, std::string_view password,
                            bool remember);

}  // namespace corvell::cloud
