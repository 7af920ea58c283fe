/*
 * Replaces the host with objects that live in memory, so a test can seed what the host would
 * answer and later inspect what it was told. Tests fill the public fields; the methods read those
 * fields at each call, so a value may still be changed after the object has been registered. The
 * path built by the platform manager becomes the first part of the key under which INI values are
 * stored, and the two together act as a user configuration. Methods the dialogs' tests don't need
 * answer neutrally: an empty text, false, -1 or a null reference.
 */
#pragma once
// Recording stand-ins of the host's services for the payment dialogs' tests: the platform
// manager (the user configuration file), INI values in memory, the UI service's errors and
// the insurance-item names.
#include <map>
#include <string>
#include <vector>

#include "declservice/dictmgr.h"
#include "fakes.h"
#include "sorrel/interfaces.h"

namespace payment_test {

// Callers get real information only from the area and the two folder fields. Both folders start
// empty, so a test that needs a path must set one.
class FakePlatformManager final : public runtime_test::TObject<sorrel::IPlatformManager> {
 public:
  std::string area = "4403";
  std::string platformFolder;  // ends in "/"
  std::string subAppFolder;    // ends in "/"

  bool GetConnection(std::string_view, sorrel::Ref<sorrel::IDBObject>&) override { return false; }
  std::string GetAreaCode() override { return area; }
  void GetProxyParams(std::string_view, int32_t, sorrel::Ref<sorrel::IProxyParams>& p) override { p.Reset(); }
  // Only "M7" has a folder. Another code gets an empty text, which turns a path built on it into a
  // relative one.
  std::string GetSubAppPath(std::string_view code) override { return code == "M7" ? subAppFolder : ""; }
  std::string GetSubAppVersion(std::string_view) override { return ""; }
  std::string GetSubAppCode() override { return "M7"; }
  std::string PasswordDigest(std::string_view) override { return ""; }
  std::string GetRunEnvCode() override { return ""; }
  std::string GetCompanyNsrsbh() override { return ""; }
  std::string GetCompanyName() override { return ""; }
  std::string GetPlatformPath() override { return platformFolder; }
  std::string GetSubAppUserConfigFile(std::string_view) override {
    // Plain concatenation, hence the rule that the folder ends in a slash: "/tmp/x/" gives
    // "/tmp/x/UserConfig.ini", but "/tmp/x" would give "/tmp/xUserConfig.ini". The code passed in
    // is ignored.
    return subAppFolder + "UserConfig.ini";
  }
  void HidePortalMenus(std::string_view, int32_t) override {}
  int64_t RunPortalFunction(int32_t, std::string_view, std::string_view) override { return 0; }
  int32_t GetPortalCompanyId(std::string_view) override { return -1; }
  bool SetPortalCurCompany(int32_t, int32_t) override { return false; }
  bool FindPortalUser(std::string_view, int32_t& id) override {
    // Set even though the lookup fails, so a caller that looks at the id alone finds -1 and not a
    // leftover.
    id = -1;
    return false;
  }
  int32_t AddPortalUser(std::string_view) override { return -1; }
  int32_t RegisterPortalCompany(std::string_view) override { return -1; }
  int32_t RemovePortalCompany(std::string_view) override { return -1; }
  bool ShowNetSetting() override { return false; }
  void ShowWaitBox(std::string_view) override {}
  void CloseWaitBox() override {}
  bool DecryptStoredText(std::string_view, std::string& plain) override {
    // Cleared before failing, so no text from an earlier call remains in the caller's variable.
    plain.clear();
    return false;
  }
};

// INI values in memory, keyed "file|section|key".
class FakeBaseFuncs final : public runtime_test::TObject<sorrel::IBaseFuncs> {
 public:
  std::map<std::string, std::string> ini;
  std::vector<std::string> writes;  // "file|section|key=value"

  // Joins the parts without escaping, so they must not contain a bar themselves. Being static, it
  // also lets a test build the key for an entry it wants to seed.
  static std::string Key(std::string_view f, std::string_view s, std::string_view k) {
    return std::string(f) + "|" + std::string(s) + "|" + std::string(k);
  }
  std::string NewSerial() override { return "1"; }
  std::string ReadIniValue(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view defaultValue) override {
    // Looks up with find, because operator[] would add an entry for a mere read. An entry stored
    // as empty is returned as empty; the default stands in only for a missing one.
    auto it = ini.find(Key(file, section, key));
    return it == ini.end() ? std::string(defaultValue) : it->second;
  }
  // Accepts exactly "1", the counterpart of the 1 that BoolToInt gives for true; "true" reads as
  // false.
  bool TextToBool(std::string_view t) override { return t == "1"; }
  int32_t BoolToInt(bool v) override { return v ? 1 : 0; }
  std::string NewFileTag() override { return "1"; }
  bool EncryptFile(std::string_view, std::string_view, std::string_view, int32_t) override { return false; }
  bool DecryptFile(std::string_view, std::string_view, std::string_view, int32_t) override { return false; }
  std::string Digest(std::string_view) override { return ""; }
  void SetParamValue(std::string&, std::string_view, std::string_view) override {}
  std::string GetParamValue(std::string_view, std::string_view) override { return ""; }
  std::string NewTempFileName(std::string_view) override { return ""; }
  bool WriteIniValue(std::string_view file, std::string_view section, std::string_view key,
                     std::string_view value) override {
    // The map keeps just the latest value, while the list below keeps each write in order. Writing
    // the same value twice therefore shows only in the list.
    ini[Key(file, section, key)] = std::string(value);
    writes.push_back(Key(file, section, key) + "=" + std::string(value));
    return true;
  }
  std::string AmountToCapital(double) override { return ""; }
};

// Keeps the texts of errors only; information and message boxes vanish without a trace. Questions
// are answered at once, so no test blocks on them.
class FakeUIService final : public runtime_test::TObject<sorrel::IUIService> {
 public:
  std::vector<std::string> errors;
  void ShowInformation(std::string_view, int32_t) override {}
  void ShowError(std::string_view text, int32_t) override { errors.emplace_back(text); }
  bool AskQuestion(std::string_view, int32_t) override { return false; }
  int32_t AskYesNoCancel(std::string_view) override { return 3; }
  void ShowMessageBox(std::string_view, std::string_view, std::string_view) override {}
  // Hands out no progress window, so code under test has to cope with a null one.
  void GetProgress(sorrel::Ref<sorrel::ICustomProgress>& p) override { p.Reset(); }
};

// Item names by path ("01" and "01|0101").
class FakeCbxm final : public runtime_test::TObject<declservice::ICbxmIntf> {
 public:
  std::map<std::string, std::string> names;
  void GetCbxmMc(const std::vector<std::string>& codes, std::string& name) override {
    std::string key;
    // The bar goes in only once the key has content: {"01", "0101"} becomes "01|0101", and {"01"}
    // stays "01".
    for (const std::string& c : codes) key += (key.empty() ? "" : "|") + c;
    auto it = names.find(key);
    // An unknown path overwrites the caller's text with an empty one.
    name = it == names.end() ? "" : it->second;
  }
  void GetCbxmList(const std::vector<std::string>&, int32_t, std::string& json) override { json = "[]"; }
  void GetZspmMc(std::string_view, std::string& name) override { name.clear(); }
};

// Provides the item names and nothing else: each dictionary it is asked for comes back as a null
// reference.
class FakeDictMgr final : public runtime_test::TObject<declservice::IDictMgr> {
 public:
  // Held as the concrete type so that a test can fill its names; GetXzGz passes the same object on
  // through its interface.
  sorrel::Ref<FakeCbxm> items{new FakeCbxm()};
  std::string GetErrorMsg() override { return ""; }
  void SetErrorMsg(std::string_view) override {}
  void LoadGzwj(std::string_view) override {}
  int32_t Update(sorrel::ICustomProgress*, int32_t, bool) override { return 0; }
  void GetDictionary(std::string_view, sorrel::Ref<declservice::IDictionary>& d) override { d.Reset(); }
  void GetXzGz(sorrel::Ref<declservice::ICbxmIntf>& t) override { t = items; }
  void GetJfjsfwGz(sorrel::Ref<declservice::IJfjsqrsjIntf>& r) override { r.Reset(); }
  void GetDqdmmc(sorrel::Ref<declservice::IDictionary>& d) override { d.Reset(); }
};

}  // namespace payment_test
