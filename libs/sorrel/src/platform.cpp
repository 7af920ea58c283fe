// The platform manager and the common functions, as the library registers them in its
// class list under their interface identifiers.
#include <openssl/evp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "brantle/copydata.h"
#include "brantle/params.h"
#include "brantle/paramstr.h"
#include "sorrel/codec.h"
#include "sorrel_impl.h"
#include "uiservice.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/window.h"
#include "win/values.h"

namespace sorrel::impl {
namespace {

// A fixed copy of the proxy settings. A later SetProxyParams does not change an object already
// handed out; the caller has to ask for a new one.
class TProxyParams final : public TInterfacedObject<IProxyParams> {
 public:
  explicit TProxyParams(TProxySettings settings) : s_(std::move(settings)) {}
  bool UseProxy() override { return s_.useProxy; }
  int32_t ProxyKind() override { return s_.kind; }
  std::string ProxyPassword() override { return s_.password; }
  int32_t ProxyPort() override { return s_.port; }
  std::string ProxyServer() override { return s_.server; }
  std::string ProxyUser() override { return s_.user; }

 private:
  const TProxySettings s_;
};

std::string ConfigValue(std::string_view name) {
  return win::GetPrivateProfileString("Config", name, "", ConfigFileName());
}

// The host's values object (null when none is installed).
Ref<IPlatformHost> PlatformHost() {
  TServiceFactory* factory = Factory();
  if (!factory) return {};
  THostState& host = factory->Host();
  // The reference is copied under the lock and the host is called after it is left. The host's
  // methods may thus call back into the factory, and replacing the host meanwhile does not destroy
  // the one in use.
  std::lock_guard<std::mutex> lock(host.mutex);
  return host.platformHost;
}

// A value the host set for the code, else the setting "<prefix><code>".
std::string HostOrConfig(std::map<std::string, std::string> THostState::*map, std::string_view prefix,
                         std::string_view code) {
  if (TServiceFactory* factory = Factory()) {
    THostState& host = factory->Host();
    std::lock_guard<std::mutex> lock(host.mutex);
    // The map is searched with the upper-case code, as the setters store it, while the setting's
    // name keeps the code as given: "ab" looks for "AB" here, then for "SubAppPath_ab". The lock
    // ends with this block, so the ini file is read without it.
    auto it = (host.*map).find(win::AsciiUpper(code));
    if (it != (host.*map).end()) return it->second;
  }
  return ConfigValue(std::string(prefix) + std::string(code));
}

// A folder as the platform manager answers it: native, ending in "/" ("" stays "").
std::string AsFolder(std::string folder) {
  // Returns early because back() below needs a non-empty string. Otherwise "/opt/app" becomes
  // "/opt/app/", and a folder that already ends in "/" stays as it is.
  if (folder.empty()) return folder;
  folder = win::NativePath(folder);  // a setting may be written the Windows way
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Main-window messages of the portal.
constexpr int kSetMenuVisibleMessage = 1314;
constexpr int kRunFunctionMessage = 1360;
constexpr const char* kMainFrameClass = "Tfrm_MainFrame";

std::string LowerHex(const unsigned char* bytes, unsigned int count) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (unsigned int i = 0; i < count; ++i) {
    // The high half comes first: 0xA7 gives 'a' and then '7'. The bytes must be unsigned, as a
    // negative value would shift to an index outside the table.
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0xF]);
  }
  return out;
}

// Answers from the installed host object first, then, where one exists, from the values stored in
// the factory or the ini file. It has no fields of its own, so separately created instances give
// the same answers, and a changed host setting shows at the next call.
class TPlatformManager final : public TInterfacedObject<IPlatformManager> {
 public:
  bool GetConnection(std::string_view name, Ref<IDBObject>& connection) override {
    std::string error;
    // ThreadConnection explains a failure through error, which goes to the log; the caller sees
    // only false.
    if (ThreadConnection(name, connection, error)) return true;
    ReportError("GetConnection", error);
    return false;
  }

  std::string GetAreaCode() override {
    std::string value;
    // The host's return value says whether it answered at all. If it returns true with an empty
    // text, that is final and the fallbacks are skipped.
    if (Ref<IPlatformHost> host = PlatformHost(); host && host->GetAreaCode(value)) return value;
    if (TServiceFactory* factory = Factory()) {
      THostState& host = factory->Host();
      std::lock_guard<std::mutex> lock(host.mutex);
      // Here an empty code counts as not set, and the AreaCode setting is read instead.
      if (!host.areaCode.empty()) return host.areaCode;
    }
    return ConfigValue("AreaCode");
  }

  void GetProxyParams(std::string_view name, int32_t kind, Ref<IProxyParams>& params) override {
    (void)name;
    (void)kind;
    TProxySettings settings;
    Ref<IPlatformHost> host = PlatformHost();
    if (!host || !host->GetProxyParams(settings)) {
      // A host that declined may have filled in part of the settings. They are reset so that
      // nothing of that remains, even when there is no factory to copy from.
      settings = TProxySettings{};
      if (TServiceFactory* factory = Factory()) {
        THostState& state = factory->Host();
        std::lock_guard<std::mutex> lock(state.mutex);
        settings = state.proxy;
      }
    }
    // params receives an object in each case; without any source it holds the default settings.
    params = MakeRef<TProxyParams>(std::move(settings));
  }

  std::string GetSubAppPath(std::string_view code) override {
    const std::string subAppCode = CodeOrCurrent(code);
    std::string value;
    // An empty folder from a host that returned true stays empty and does not lead to the setting.
    // GetPlatformPath differs: there an empty answer falls back to the installation folder.
    if (Ref<IPlatformHost> host = PlatformHost(); host && host->GetSubAppPath(subAppCode, value))
      return AsFolder(std::move(value));
    return AsFolder(HostOrConfig(&THostState::subAppPaths, "SubAppPath_", subAppCode));
  }

  std::string GetSubAppVersion(std::string_view code) override {
    const std::string subAppCode = CodeOrCurrent(code);
    std::string value;
    if (Ref<IPlatformHost> host = PlatformHost(); host && host->GetSubAppVersion(subAppCode, value)) return value;
    return HostOrConfig(&THostState::subAppVersions, "SubAppVersion_", subAppCode);
  }

  // The code is the one last given to InitServiceFactory or SwitchSubApp. Without a factory the
  // answer is empty.
  std::string GetSubAppCode() override {
    TServiceFactory* factory = Factory();
    if (!factory) return {};
    THostState& host = factory->Host();
    std::lock_guard<std::mutex> lock(host.mutex);
    return host.subAppCode;
  }

  // These three have no stored value or setting behind them: without an answer from the host they
  // are empty.
  std::string GetRunEnvCode() override { return HostValue(&IPlatformHost::GetRunEnvCode); }
  std::string GetCompanyNsrsbh() override { return HostValue(&IPlatformHost::GetCompanyNsrsbh); }
  std::string GetCompanyName() override { return HostValue(&IPlatformHost::GetCompanyName); }

  std::string GetPlatformPath() override {
    std::string value;
    if (Ref<IPlatformHost> host = PlatformHost(); host && host->GetPlatformPath(value) && !value.empty())
      return AsFolder(std::move(value));
    return win::InstallDir();
  }

  std::string GetSubAppUserConfigFile(std::string_view code) override {
    const std::string subAppCode = CodeOrCurrent(code);
    std::string value;
    if (Ref<IPlatformHost> host = PlatformHost(); host && host->GetSubAppUserConfigFile(subAppCode, value))
      return value.empty() ? value : win::NativePath(value);
    // GetSubAppPath ends a non-empty folder in "/", so the name can be appended directly:
    // "/opt/app/" gives "/opt/app/UserConfig.ini". An unknown folder gives an empty text, not a
    // bare file name that would resolve against the working directory.
    const std::string folder = GetSubAppPath(subAppCode);
    return folder.empty() ? std::string() : folder + "UserConfig.ini";
  }

  void HidePortalMenus(std::string_view menuCodes, int32_t flag) override {
    (void)flag;
    std::string text;
    // "A01, B02" becomes "A01=2;B02=2". A list with no codes sends nothing.
    for (const std::string& code : SplitCodes(menuCodes)) {
      if (!text.empty()) text += ';';
      text += code + "=2";
    }
    if (text.empty()) return;
    if (const win::HWND window = MainWindow()) brantle::SendCopyDataMsgStr(window, kSetMenuVisibleMessage, text);
  }

  // Puts the function code into the parameter text under FunCode and sends both as one message. -1
  // means that no window was found; otherwise the result is whatever the send returns.
  int64_t RunPortalFunction(int32_t flag, std::string_view funcCode, std::string_view params) override {
    (void)flag;
    const win::HWND window = MainWindow();
    if (!window) return -1;
    const std::string text = brantle::SetFuncParamsValue(params, "FunCode", funcCode);
    return brantle::SendCopyDataMsgStr(window, kRunFunctionMessage, text);
  }

  int32_t GetPortalCompanyId(std::string_view key) override {
    int32_t id = -1;
    if (Ref<IPlatformHost> host = PlatformHost(); host && host->GetPortalCompanyId(key, id)) return id;
    NoPortalEntry(0, "GetPortalCompanyId");
    return -1;
  }
  // Two booleans are at work in the portal calls: the host method's return value says whether it
  // handled the request, and done carries the outcome. A handled request that failed returns false
  // without a log entry; only an unhandled one is logged.
  bool SetPortalCurCompany(int32_t id, int32_t flag) override {
    bool done = false;
    if (Ref<IPlatformHost> host = PlatformHost(); host && host->SetPortalCurCompany(id, flag, done)) return done;
    NoPortalEntry(1, "SetPortalCurCompany");
    return false;
  }
  bool FindPortalUser(std::string_view params, int32_t& id) override {
    bool found = false;
    id = -1;
    if (Ref<IPlatformHost> host = PlatformHost(); host && host->FindPortalUser(params, found, id)) {
      // The host may have written id although it found nobody or declined. It is set back to -1 so
      // that id never looks valid beside a false result.
      if (!found) id = -1;
      return found;
    }
    id = -1;
    NoPortalEntry(2, "FindPortalUser");
    return false;
  }
  int32_t AddPortalUser(std::string_view params) override {
    return PortalResult(3, "AddPortalUser", &IPlatformHost::AddPortalUser, params);
  }
  int32_t RegisterPortalCompany(std::string_view params) override {
    return PortalResult(4, "RegisterPortalCompany", &IPlatformHost::RegisterPortalCompany, params);
  }
  int32_t RemovePortalCompany(std::string_view params) override {
    return PortalResult(5, "RemovePortalCompany", &IPlatformHost::RemovePortalCompany, params);
  }
  bool ShowNetSetting() override {
    bool shown = false;
    if (Ref<IPlatformHost> host = PlatformHost(); host && host->ShowNetSetting(shown)) return shown;
    NoPortalEntry(6, "ShowNetSetting");
    return false;
  }
  void ShowWaitBox(std::string_view text) override { impl::ShowWaitBox(text); }
  void CloseWaitBox() override { impl::CloseWaitBox(); }
  bool DecryptStoredText(std::string_view text, std::string& plain) override {
    bool done = false;
    plain.clear();
    if (Ref<IPlatformHost> host = PlatformHost(); host && host->DecryptStoredText(text, done, plain)) {
      // Any text the host wrote before giving up is dropped, so plain is filled only when the
      // method returns true.
      if (!done) plain.clear();
      return done;
    }
    plain.clear();
    NoPortalEntry(7, "DecryptStoredText");
    return false;
  }

  // Hashes the GBK bytes of the text, not its UTF-8 bytes. The two differ for Chinese characters,
  // so skipping the conversion would change their digests; plain ASCII is the same in both. The
  // result is 64 lower-case hex digits. Unlike the TBaseFuncs methods, this one throws on failure.
  std::string PasswordDigest(std::string_view text) override {
    win::ConvError convError;
    std::optional<std::string> gbk = win::Utf8ToGbk(text, &convError);
    if (!gbk)
      throw std::invalid_argument("PasswordDigest: the text has no GBK form at byte " +
                                  std::to_string(convError.offset));
    // The smart pointer frees the context on the throwing path too. Its null test comes first in
    // the condition, so a failed allocation never reaches the digest calls.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), gbk->data(), gbk->size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
      throw std::runtime_error("PasswordDigest: SHA-256 failed");
    return LowerHex(digest, length);
  }

 private:
  // Logs, once per process and operation, that the portal gave no answer.
  static void NoPortalEntry(size_t operation, std::string_view name) {
    // The operation number indexes this array, so it must stay within 0 to 7 and be unique to its
    // method; a further operation needs a larger array. exchange returns the old value, so only
    // one of several racing threads logs.
    static std::atomic<bool> logged[8];
    if (!logged[operation].exchange(true)) ReportError(name, "门户未提供此功能");
  }
  static int32_t PortalResult(size_t operation, std::string_view name,
                              bool (IPlatformHost::*call)(std::string_view, int32_t&), std::string_view params) {
    // Starts at -1, the answer callers get when no host handles the call. result is returned only
    // after the host reports that it did.
    int32_t result = -1;
    if (Ref<IPlatformHost> host = PlatformHost(); host && ((*host).*call)(params, result)) return result;
    NoPortalEntry(operation, name);
    return -1;
  }

  // The code given, else the current sub-application's.
  std::string CodeOrCurrent(std::string_view code) {
    // Returns a copy, so the result does not depend on the caller's view or on a later switch of
    // sub-application.
    return code.empty() ? GetSubAppCode() : std::string(code);
  }

  static std::string HostValue(bool (IPlatformHost::*get)(std::string&)) {
    std::string value;
    if (Ref<IPlatformHost> host = PlatformHost(); host && ((*host).*get)(value)) return value;
    return {};
  }

  // The host's main window, else the portal's window found by its class.
  static win::HWND MainWindow() {
    // A host that returns 0 has no window to offer, and the search by class name follows, just as
    // it does without a host.
    if (Ref<IPlatformHost> host = PlatformHost())
      if (const uint64_t window = host->GetMainWindow()) return window;
    return win::FindWindow(kMainFrameClass, nullptr);
  }

  // The codes of a comma-separated list, trimmed, empty ones left out.
  static std::vector<std::string> SplitCodes(std::string_view list) {
    std::vector<std::string> codes;
    size_t start = 0;
    // The test is <= so that the text after the last comma is still taken; then start becomes size
    // + 1 and the loop ends. "A,,B ," gives A and B.
    while (start <= list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string_view::npos) end = list.size();
      // The trimming below compares as unsigned char: with a signed char, the bytes of a
      // multi-byte character would be negative, count as blanks and be cut off.
      std::string_view code = list.substr(start, end - start);
      while (!code.empty() && static_cast<unsigned char>(code.front()) <= ' ') code.remove_prefix(1);
      while (!code.empty() && static_cast<unsigned char>(code.back()) <= ' ') code.remove_suffix(1);
      if (!code.empty()) codes.emplace_back(code);
      start = end + 1;
    }
    return codes;
  }

  // Does nothing without a factory and swallows failures, so logging cannot change a method's
  // result.
  static void ReportError(std::string_view method, std::string_view text) noexcept {
    try {
      TServiceFactory* factory = Factory();
      if (!factory) return;
      Ref<IDebugger> debugger;
      factory->GetDebugger(debugger);
      if (debugger) debugger->Error("[TPlatformManager." + std::string(method) + "]异常：" + std::string(text), {}, 0);
    } catch (...) {
    }
  }
};

// Indexed by the digit's value. The entries are strings because each character takes several bytes
// in UTF-8.
constexpr const char* kCapitalDigits[10] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};

// The whole yuan in capitals: digits with 拾佰仟 inside groups of four, 万 and 亿 after
// their groups (万亿 above), one 零 for each run of zeros followed by a non-zero digit.
std::string YuanInCapitals(uint64_t yuan) {
  static constexpr const char* kPlace[4] = {"", "拾", "佰", "仟"};
  const std::string digits = std::to_string(yuan);
  std::string out;
  bool pendingZero = false;
  bool groupHasDigit = false;   // the current group of four
  bool aboveYiHasDigit = false;  // anything at 亿 or higher
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t position = digits.size() - 1 - i;  // from the right, 0 = units
    const int digit = digits[i] - '0';
    if (digit == 0) {
      // Zeros are only remembered here. The 零 is written when a non-zero digit follows, so
      // trailing zeros leave no trace: 100 is 壹佰.
      if (!out.empty()) pendingZero = true;
    } else {
      if (pendingZero) out += kCapitalDigits[0];
      pendingZero = false;
      out += kCapitalDigits[digit];
      out += kPlace[position % 4];
      groupHasDigit = true;
      if (position >= 8) aboveYiHasDigit = true;
    }
    if (position % 4 == 0) {
      if (position == 4 || position == 12) {
        if (groupHasDigit) out += "万";
      } else if (position == 8) {
        // This flag, unlike groupHasDigit, is not reset at 万亿, so 1000000000000 becomes 壹万亿
        // although the group just before 亿 holds only zeros.
        if (aboveYiHasDigit) out += "亿";
      }
      groupHasDigit = false;
    }
  }
  return out;
}

std::string AmountInCapitals(double amount) {
  const std::optional<win::Currency> value = win::Currency::FromDouble(amount);
  // An amount that cannot be converted to Currency gives an empty text.
  if (!value) return {};
  const int64_t raw = value->RoundTo2().Raw();  // ten-thousandths, a multiple of 100
  // Negating in unsigned arithmetic is defined even for the lowest int64_t, where -raw would
  // overflow. For -1203.05 raw is -12030500 and cents is 120305, which leads to 负壹仟贰佰零叁元零伍分.
  const uint64_t cents = (raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw)) / 100;
  const uint64_t yuan = cents / 100;
  const int jiao = static_cast<int>(cents / 10 % 10);
  const int fen = static_cast<int>(cents % 10);
  // Tested before the sign is written, so -0.004, which rounds to zero, reads 零元整 without 负.
  if (cents == 0) return "零元整";
  std::string out = raw < 0 ? "负" : "";
  if (yuan > 0) out += YuanInCapitals(yuan) + "元";
  if (jiao == 0 && fen == 0) return out + "整";
  if (jiao > 0) {
    out += kCapitalDigits[jiao];
    out += "角";
  } else if (yuan > 0) {
    // The 零 stands for the missing 角 between 元 and 分. Without whole yuan it is left out: 0.05 is
    // just 伍分.
    out += kCapitalDigits[0];
  }
  if (fen > 0) {
    out += kCapitalDigits[fen];
    out += "分";
  }
  return out;
}

// Thin wrappers over the codec, brantle and win helpers, with no state of their own. Where a
// helper's exception is caught, it becomes an empty text or false, so callers must test the
// result.
class TBaseFuncs final : public TInterfacedObject<IBaseFuncs> {
 public:
  // Serial, file tag, digest and the BASIC file cipher (modes 0 and 1) are those of
  // sorrel/codec.h. A failure answers an empty text or false.
  std::string NewSerial() override {
    try {
      return codec::NewSerial();
    } catch (...) {
      return {};
    }
  }
  std::string ReadIniValue(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view defaultValue) override {
    return win::GetPrivateProfileString(section, key, defaultValue, file);
  }
  // Only the exact text "1" is true; "true", " 1" and an empty text are false.
  bool TextToBool(std::string_view text) override { return text == "1"; }
  int32_t BoolToInt(bool value) override { return value ? 1 : 0; }
  std::string NewFileTag() override {
    try {
      return codec::NewFileTag();
    } catch (...) {
      return {};
    }
  }
  bool EncryptFile(std::string_view source, std::string_view target, std::string_view key,
                   int32_t mode) override {
    try {
      // The last argument picks the direction: true encrypts, and DecryptFile passes false with
      // the same key and mode.
      return codec::TransformFile(source, target, key, mode, true);
    } catch (...) {
      return false;
    }
  }
  bool DecryptFile(std::string_view source, std::string_view target, std::string_view key,
                   int32_t mode) override {
    try {
      return codec::TransformFile(source, target, key, mode, false);
    } catch (...) {
      return false;
    }
  }
  std::string Digest(std::string_view text) override {
    try {
      return codec::Digest(text);
    } catch (...) {
      return {};
    }
  }
  void SetParamValue(std::string& params, std::string_view key, std::string_view value) override {
    // params is both input and output: the changed list replaces the caller's text.
    params = brantle::SetParamValue(params, key, value);
  }
  std::string GetParamValue(std::string_view params, std::string_view key) override {
    return brantle::ReadParamValue(params, key);
  }
  // Makes the Temp folder if needed but creates no file; the caller does that. The extension is
  // appended as given, so it must bring its own dot, as in ".pdf".
  std::string NewTempFileName(std::string_view extension) override {
    try {
      const std::string folder = win::NativePath("Temp/");
      if (!win::ForceDirectories(folder)) return {};
      const std::string serial = codec::NewSerial();
      return folder + serial + std::string(extension);
    } catch (...) {
      return {};
    }
  }
  bool WriteIniValue(std::string_view file, std::string_view section, std::string_view key,
                     std::string_view value) override {
    try {
      return win::WritePrivateProfileString(section, key, value, file);
    } catch (...) {
      return false;
    }
  }
  std::string AmountToCapital(double amount) override {
    try {
      return AmountInCapitals(amount);
    } catch (...) {
      return {};
    }
  }
};

// The create function that TServiceFactory::Create calls through the class record. Detach gives up
// the reference without releasing it, and Create adopts it. Null stands for a failure, which
// Create then logs with the class name.
IInterface* NewPlatformManager() noexcept {
  try {
    Ref<IPlatformManager> object = MakeRef<TPlatformManager>();
    return object.Detach();
  } catch (...) {
    return nullptr;
  }
}

IInterface* NewBaseFuncs() noexcept {
  try {
    Ref<IBaseFuncs> object = MakeRef<TBaseFuncs>();
    return object.Detach();
  } catch (...) {
    return nullptr;
  }
}

constexpr TGUID kPlatformManagerIids[] = {IPlatformManager::IID};
constexpr TGUID kBaseFuncsIids[] = {IBaseFuncs::IID};

}  // namespace

// The factory's constructor puts the address of this record into the class list, which stores only
// the pointer, so the record needs static lifetime. Its name appears in the error texts of Create.
const ServiceClass PlatformManagerClass{"TPlatformManager", &NewPlatformManager, kPlatformManagerIids};
const ServiceClass BaseFuncsClass{"TBaseFuncs", &NewBaseFuncs, kBaseFuncsIids};

}  // namespace sorrel::impl
