/*
 * Keeps each company's cloud settings in an ini file and reads them back. Every TCloudSettings
 * access resolves the path through FileName() and opens the ini anew, so an object carries nothing
 * between calls but an optional fixed file name. Writers run EnsurePrivateFile before they open
 * the ini; readers do not create the file. Passwords go through Encipher on the way in and
 * Decipher on the way out, with one key for the registration data and another for the remembered
 * password.
 */
#include "access/cloudsettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "brantle/aes.h"
#include "brantle/keys.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "win/ini.h"
#include "win/paths.h"

namespace corvell::cloud {

namespace {

// Counts characters, with "Act_" included, so 30 are left for the number; two longer numbers that
// agree in their first 30 characters share a section.
constexpr std::size_t kRememberedSectionMax = 34;

// Creates a missing settings file empty with mode 0600 (and its folder), so that the ini
// layer's atomic writes, which keep the mode of the file they replace, keep it private.
void EnsurePrivateFile(const std::string& file) {
  // A file that already exists keeps its mode; only a new one gets 0600.
  if (file.empty() || win::FileExists(file)) return;
  const std::size_t slash = file.rfind('/');
  if (slash != std::string::npos) win::ForceDirectories(file.substr(0, slash + 1));
  // O_EXCL makes this fail when another process created the file after the check above, so that
  // file is neither opened nor changed. A failure is not reported here; the callers return the
  // result of their ini writes.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

std::string Encipher(std::string_view plain, const std::string& key) {
  // An empty password stays empty in the file, and Decipher returns it as empty without calling
  // the cipher.
  if (plain.empty()) return {};
  return brantle::Aes::EncryptString(plain, key, 0, 0);
}

// "" for an empty or undecipherable text.
std::string Decipher(std::string_view text, const std::string& key) {
  if (text.empty()) return {};
  try {
    return brantle::Aes::DecryptString(text, key, 0, 0);
  } catch (const std::exception&) {
    // Callers see the same "" for a missing password and for one whose decryption throws.
    return {};
  }
}

// The first n characters (UTF-8 sequences; a stray byte counts as one).
std::string CutChars(std::string_view text, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xE4 >> 4 is 0xE, so 3 bytes. A continuation byte or an
    // invalid lead counts as 1.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is taken byte by byte, which keeps i within the
    // text: of a final E4 B8, both bytes count as one character each.
    if (i + len > text.size()) len = 1;
    for (std::size_t k = 1; k < len; ++k) {
      // Continuation bytes have the form 10xxxxxx. On any other byte only the lead is consumed, so
      // that the byte which broke the sequence is judged on its own in a later round.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    i += len;
    ++count;
  }
  return std::string(text.substr(0, i));
}

}  // namespace

std::string CloudUserConfigFile() {
  const std::string& code = HostState().gsCurSubAppCode;
  if (!code.empty()) {
    const std::string subAppFile = brantle::GetSubAppUserConfigFile(code);
    const std::size_t slash = subAppFile.rfind('/');
    // Only the folder of the sub-application's file is used, its own file name is dropped. A path
    // without '/' falls through to the installation's file.
    if (slash != std::string::npos) return win::NativePath("UserConfig.ini", subAppFile.substr(0, slash + 1));
  }
  return win::NativePath("AppComs\\Main\\UserConfig.ini", win::InstallDir());
}

std::string RegisterDataSection(std::string_view nsrsbh) { return "C_" + std::string(nsrsbh); }
std::string AnswerMonthSection(std::string_view nsrsbh) { return "DT_" + std::string(nsrsbh); }
std::string RememberedSection(std::string_view nsrsbh) {
  // The cut is applied after the prefix is added. Loading and saving both take the name from here,
  // otherwise a long number would be saved in one section and looked up in another.
  return CutChars("Act_" + std::string(nsrsbh), kRememberedSectionMax);
}

std::string TCloudSettings::FileName() const { return fileName_.empty() ? CloudUserConfigFile() : fileName_; }

TCloudRegState TCloudSettings::ReadCloudRegState(std::string_view nsrsbh) const {
  const win::TIniFile ini(FileName());
  TCloudRegState s;
  s.state = static_cast<int>(ini.ReadInteger(kRegisterStateSection, nsrsbh, kRegisterStateNone));
  const std::string section = RegisterDataSection(nsrsbh);
  s.mobile = ini.ReadString(section, "Mobile", "");
  s.account = ini.ReadString(section, "Account", "");
  // After a settled state the section has been erased, so mobile, account and password all come
  // back empty.
  s.password = Decipher(ini.ReadString(section, "Pwd", ""), brantle::CloudRegisterKey());
  return s;
}

bool TCloudSettings::StoreCloudRegState(std::string_view nsrsbh, int state, std::string_view mobile,
                                        std::string_view account, std::string_view password) {
  // The path is taken once: the default one follows the current sub-application, and the file made
  // private must be the one written below.
  const std::string file = FileName();
  EnsurePrivateFile(file);
  win::TIniFile ini(file);
  // The state goes first and the writes stop at the first failure, so false can also mean that the
  // state was stored but not all of the values.
  if (!ini.WriteInteger(kRegisterStateSection, nsrsbh, state)) return false;
  const std::string section = RegisterDataSection(nsrsbh);
  // Settling drops the typed values, the password included; the mobile, account and password
  // arguments are ignored.
  if (state == kRegisterStateSettled) return ini.EraseSection(section);
  return ini.WriteString(section, "Mobile", mobile) && ini.WriteString(section, "Account", account) &&
         ini.WriteString(section, "Pwd", Encipher(password, brantle::CloudRegisterKey()));
}

int TCloudSettings::ReadCloudSwitch(std::string_view nsrsbh) const {
  const win::TIniFile ini(FileName());
  // ReadBool with its default would give false both for a missing value and for a stored false, so
  // absence is tested first to keep 0 apart from 2.
  if (!ini.ValueExists(kCloudSwitchSection, nsrsbh)) return 0;
  return ini.ReadBool(kCloudSwitchSection, nsrsbh, false) ? 1 : 2;
}

std::string TCloudSettings::ReadLastAnswerMonth(std::string_view nsrsbh) const {
  const win::TIniFile ini(FileName());
  return ini.ReadString(AnswerMonthSection(nsrsbh), "date", "");
}

bool TCloudSettings::WriteLastAnswerMonth(std::string_view nsrsbh, std::string_view yyyymm) {
  const std::string file = FileName();
  EnsurePrivateFile(file);
  win::TIniFile ini(file);
  return ini.WriteString(AnswerMonthSection(nsrsbh), "date", yyyymm);
}

bool TCloudSettings::LoadRememberedPassword(std::string_view nsrsbh, std::string& account,
                                            std::string& password) const {
  // Both outputs are set before the file is opened, so the caller's old values do not survive a
  // false return.
  account = kDefaultCloudAccount;
  password.clear();
  const win::TIniFile ini(FileName());
  const std::string section = RememberedSection(nsrsbh);
  // While the flag is off a stored "act" is ignored, and the account stays "001".
  if (!ini.ReadBool(section, "Reb", false)) return false;
  account = ini.ReadString(section, "act", kDefaultCloudAccount);
  password = Decipher(ini.ReadString(section, "pwd", ""), brantle::CloudRememberKey());
  return true;
}

bool TCloudSettings::SaveRememberedPassword(std::string_view nsrsbh, std::string_view account,
                                            std::string_view password, bool remember) {
  const std::string file = FileName();
  EnsurePrivateFile(file);
  win::TIniFile ini(file);
  const std::string section = RememberedSection(nsrsbh);
  if (!ini.WriteBool(section, "Reb", remember)) return false;
  // Overwrites the stored cipher text, while "act" keeps its earlier value. The account and
  // password arguments are not used here.
  if (!remember) return ini.WriteString(section, "pwd", "");
  return ini.WriteString(section, "act", account) &&
         ini.WriteString(section, "pwd", Encipher(password, brantle::CloudRememberKey()));
}

// The temporary has no file name, so the path is chosen during the call and a change of
// sub-application takes effect on the next one. The functions below work the same way.
TCloudRegState ReadCloudRegState(std::string_view nsrsbh) { return TCloudSettings().ReadCloudRegState(nsrsbh); }

bool StoreCloudRegState(std::string_view nsrsbh, int state, std::string_view mobile, std::string_view account,
                        std::string_view password) {
  return TCloudSettings().StoreCloudRegState(nsrsbh, state, mobile, account, password);
}

int ReadCloudSwitch(std::string_view nsrsbh) { return TCloudSettings().ReadCloudSwitch(nsrsbh); }

std::string ReadLastAnswerMonth(std::string_view nsrsbh) { return TCloudSettings().ReadLastAnswerMonth(nsrsbh); }

bool WriteLastAnswerMonth(std::string_view nsrsbh, std::string_view yyyymm) {
  return TCloudSettings().WriteLastAnswerMonth(nsrsbh, yyyymm);
}

bool LoadRememberedPassword(std::string_view nsrsbh, std::string& account, std::string& password) {
  return TCloudSettings().LoadRememberedPassword(nsrsbh, account, password);
}

bool SaveRememberedPassword(std::string_view nsrsbh, std::string_view account, std::string_view password,
                            bool remember) {
  return TCloudSettings().SaveRememberedPassword(nsrsbh, account, password, remember);
}

}  // namespace corvell::cloud
