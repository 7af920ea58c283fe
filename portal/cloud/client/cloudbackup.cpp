/*
 * Carries out file, account and log calls to the cloud service for a company's account. A session
 * object holds the credentials and logs in when a call needs it; each numeric answer is then
 * sorted into a class that decides between going on, logging in again and giving up. Changing a
 * credential drops the login, so credentials are set first and the login follows. Error texts go
 * back to the caller as one entry of a parameter string. The store at the end keeps sessions by
 * company number and gives a stored session new credentials only after they have passed a trial
 * login.
 */
#include "cloud/client/cloudbackup.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "cloud/client/tavrincloud.h"
#include "cloud/data/cloudlog.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell::cloud {
namespace {

using json = nlohmann::ordered_json;

// TPubDataStore::NoteFailure recognises a network failure by finding "网络不通" in the message. A
// changed wording here would stop the store from noticing it.
constexpr const char* kNetworkDown = "网络不通。";

// Replaces the one message entry and leaves the caller's other parameters in place. The message
// argument of TPubDataStore::GetSession is such a parameter string too, not bare text.
void PutMessage(std::string& params, const std::string& message) {
  params = brantle::SetParamValue(params, kResultMsgKey, message);
}

std::string MessageOf(const std::string& params) { return brantle::ReadParamValue(params, kResultMsgKey); }

// A JSON value read as an integer: a number, or a text that is one whole number.
std::int64_t IntegerOf(const json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX));
  if (v.is_number_float()) {
    // Converting a double outside the 64-bit range is undefined, so the value is checked first;
    // NaN fails both comparisons and gives 0 as well. Fractions are cut off: 12.9 becomes 12.
    const double d = v.get<double>();
    return d > -9.2e18 && d < 9.2e18 ? static_cast<std::int64_t>(d) : 0;
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    try {
      // stoll stops at the first character that does not fit, so the length used is compared with
      // the whole text: "12" gives 12 and "12x" gives 0. An empty text or one out of range throws
      // and also ends as 0.
      size_t used = 0;
      const long long n = std::stoll(s, &used);
      return used == s.size() ? n : 0;
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

// The text is wrapped as a JSON string, not parsed as JSON, so it takes the string branch above:
// "7" gives 7, and an empty text gives 0.
std::int64_t IntegerOfText(const std::string& text) { return IntegerOf(json(text)); }

// Limits instead of wrapping: 3000000000 becomes 2147483647 and not a negative number.
std::int32_t Int32Of(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Strings come without quotes and null becomes empty. Anything else is written as JSON, so the
// number 12 gives "12" and a nested object gives text that can be parsed again.
std::string TextOf(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

}  // namespace

std::string UserStatusName(TUserStatus status) {
  switch (status) {
    case TUserStatus::usUnknow: return "usUnknow";
    case TUserStatus::usClosed: return "usClosed";
    case TUserStatus::usDisabled: return "usDisabled";
    case TUserStatus::usEnabled: return "usEnabled";
  }
  // Reached only by a value that is none of the enumerators, which a cast can produce.
  return "usUnknow";
}

// p.back() relies on ServerPathOf returning at least "/". "a\b" becomes "/a/b/", and the root
// stays a single slash.
std::string ServerDirOf(std::string_view directory) {
  std::string p = ServerPathOf(directory);
  if (p.back() != '/') p += '/';
  return p;
}

// Gives one leading slash and none at the end: "\docs\2026\" becomes "/docs/2026". Repeated
// slashes inside the path are kept. An empty path, or one made of slashes alone, is the root "/".
std::string ServerPathOf(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  const size_t first = p.find_first_not_of('/');
  if (first == std::string::npos) return "/";
  const size_t last = p.find_last_not_of('/');
  return "/" + p.substr(first, last - first + 1);
}

// An empty body is a valid empty list. On false, digests may already hold the entries read before
// the bad one, so the caller has to discard them.
bool ParseFileDigests(std::string_view body, std::vector<TFileDigestInfo>& digests) {
  digests.clear();
  if (win::Trim(body).empty()) return true;
  // With exceptions turned off, invalid JSON comes back as a discarded value, which the next line
  // has to test for.
  const json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return false;
  for (const json& e : doc) {
    if (!e.is_object()) return false;
    // Indexing a const object with a name it lacks is undefined, hence the contains test in both
    // helpers. A missing entry gives an empty text or 0.
    auto text = [&](const char* name) { return e.contains(name) ? TextOf(e[name]) : std::string(); };
    auto number = [&](const char* name) { return e.contains(name) ? Int32Of(IntegerOf(e[name])) : 0; };
    // Entries of type "D" are left out of the result without counting as an error.
    if (text("type") == "D") continue;
    TFileDigestInfo d;
    d.fileSize = number("fileSize");
    d.fileUrl = text("fileUrl");
    d.id = text("id");
    d.modifyTime = text("modifyTime");
    d.name = text("name");
    d.type = text("type");
    d.customFileId = text("customFileId");
    // The folder keeps its closing slash: "/a/b/c.txt" gives "/a/b/". Without any slash the
    // directory stays as it was initialised.
    const size_t slash = d.customFileId.rfind('/');
    if (slash != std::string::npos) d.directory = d.customFileId.substr(0, slash + 1);
    d.md5 = text("md5");
    d.version = number("version");
    d.bz = text("bz");
    digests.push_back(std::move(d));
  }
  return true;
}

// A missing or blank text returns the result as initialised, with no status decided here. Any
// other text decides one: a nonzero "Enabled" means enabled, and a zero, a missing entry or text
// that is not a JSON object means disabled. The "-1" that SetUserExtStatus writes therefore reads
// as enabled.
TExtStatus ReadUserExtInfo(const std::optional<std::string>& userExtInfo) {
  TExtStatus result;
  if (!userExtInfo || win::Trim(*userExtInfo).empty()) return result;
  const json doc = json::parse(*userExtInfo, nullptr, false);
  std::int64_t enabled = 0;
  if (doc.is_object()) {
    if (doc.contains("Enabled")) enabled = IntegerOf(doc["Enabled"]);
    if (doc.contains("djxh")) result.djxh = TextOf(doc["djxh"]);
  }
  result.status = enabled != 0 ? TUserStatus::usEnabled : TUserStatus::usDisabled;
  return result;
}

// The entry may be a text holding JSON or a nested object. TextOf turns both into text that
// ReadUserExtInfo can parse, while null and a missing entry count as absent.
std::optional<std::string> UserExtInfoOfBody(std::string_view body) {
  const json doc = json::parse(body, nullptr, false);
  if (!doc.is_object() || !doc.contains("userExtInfo") || doc["userExtInfo"].is_null()) return std::nullopt;
  return TextOf(doc["userExtInfo"]);
}

// Looks for the code in the brackets that FormatCloudError puts around it, or for the wording
// itself. The first match wins: 3 for an unknown user, 4 for a wrong password or user name, 5 for
// a wrong SMS code, and 2 for everything else.
int ClassifyCloudError(std::string_view text) {
  auto has = [&](std::string_view what) { return text.find(what) != std::string_view::npos; };
  if (has("[88880006]") || has("用户不存在") || has("[88000006]") || has("纳税人识别号对应的用户ID不存在")) return 3;
  if (has("[88880041]") || has("密码或用户名错误")) return 4;
  if (has("[88880042]") || has("短信验证码错误")) return 5;
  return 2;
}

// ---- TTavrinCloudBackupCommon ----

std::string TTavrinCloudBackupCommon::MakeAccountId(const std::string& nsrsbh, const std::string& djxh,
                                                    const std::string& account,
                                                    const std::string& areaCode) const {
  // Login and AccountCall both build the user id here, so they address the same account. An empty
  // part keeps its place: without djxh the id simply ends in "$".
  return "znbf2$" + areaCode + "$" + account + "$" + nsrsbh + "$" + djxh;
}

// The brackets are part of the contract: ClassifyCloudError searches for "[88880006]" and the
// like.
std::string TTavrinCloudBackupCommon::FormatCloudError(std::int32_t code, const std::string& text) const {
  return "[" + std::to_string(code) + "]" + text;
}

// Class 0 is success. Class 1 makes CheckResult drop the login, so that a repeated call logs in
// first. Class 3 ends the attempts of Transfer at once, and class 2 is any other failure.
std::uint8_t TTavrinCloudBackupCommon::ClassifyResult(std::int32_t code) const {
  switch (code) {
    case 0: return 0;
    case 88880011:
    case 88880035:
    case 88880037: return 1;
    case 88880004:
    case 88880019: return 3;
    default: return 2;
  }
}

// Joins the hardware addresses as "00-1A-2B-3C-4D-5E|...". The set sorts them and removes
// duplicates, so the text does not depend on the order in which the system lists its interfaces. A
// failing getifaddrs throws, which Login turns into an ordinary failure.
std::string TTavrinCloudBackupCommon::MacList() const {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) throw std::system_error(errno, std::system_category(), "getifaddrs");
  std::set<std::string> addresses;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface may have no address at all, so the pointer is tested before its family is read.
    // AF_PACKET entries are the ones that carry the hardware address.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    // The length comes from the system and bounds the loops below, so it must not exceed the
    // address array.
    if (ll->sll_halen == 0 || ll->sll_halen > sizeof ll->sll_addr) continue;
    if (std::all_of(ll->sll_addr, ll->sll_addr + ll->sll_halen, [](unsigned char c) { return c == 0; })) continue;
    std::string text;
    static const char* digits = "0123456789ABCDEF";
    for (int i = 0; i < ll->sll_halen; ++i) {
      if (i) text += '-';
      // High half first, then low: the byte 0x1A gives "1A".
      text += digits[ll->sll_addr[i] >> 4];
      text += digits[ll->sll_addr[i] & 15];
    }
    addresses.insert(text);
  }
  ::freeifaddrs(list);
  std::string joined;
  for (const auto& a : addresses) {
    if (!joined.empty()) joined += '|';
    joined += a;
  }
  return joined;
}

std::string TTavrinCloudBackupCommon::MakeEnvInfo(const TUserInfo& user, const std::string& extra) const {
  json env = json::object();
  env["Nsrsbh"] = user.nsrsbh;
  env["Djxh"] = user.djxh;
  // Without an area code the first four characters of nsrsbh stand in for it, or all of them if it
  // is shorter.
  env["AreaCode"] = user.areaCode.empty() ? user.nsrsbh.substr(0, std::min<size_t>(4, user.nsrsbh.size()))
                                          : user.areaCode;
  env["Maclist"] = MacList();
  // The extra parameters are added last, so one that shares a name with an entry above replaces
  // its value. Nameless ones are skipped.
  const int count = brantle::GetParamCount(extra);
  for (int i = 0; i < count; ++i) {
    const std::string name = brantle::GetParamNameByIndex(extra, i);
    if (name.empty()) continue;
    env[name] = brantle::ReadParamValue(extra, name);
  }
  // Texts that are not UTF-8 are written with replacement characters rather than throwing.
  return env.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The three folders below are appended directly, so this path has to keep its closing separator.
std::string TTavrinCloudBackupCommon::LocalFolder() const { return win::NativePath("C:\\Tavrin\\Cloud\\"); }
std::string TTavrinCloudBackupCommon::LogFolder() const { return LocalFolder() + "Log/"; }
std::string TTavrinCloudBackupCommon::UploadFolder() const { return LocalFolder() + "Upload/"; }
std::string TTavrinCloudBackupCommon::DownloadFolder() const { return LocalFolder() + "Download/"; }

// The name contains year and month, so a new file begins each month, for example log_202612.log.
std::string TTavrinCloudBackupCommon::ClientLogFile() const {
  return LogFolder() + "log_" + win::FormatDateTime("yyyymm", win::Now()) + ".log";
}

// Logging must not disturb the transfer being logged: a missing folder, a failed open or an
// exception ends it silently, and the caller is not told.
void TTavrinCloudBackupCommon::WriteClientLog(std::string_view text) const {
  try {
    if (!win::ForceDirectories(LogFolder())) return;
    // In this date format "nn" stands for the minutes, because "mm" is the month.
    std::string line = "【" + win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now()) + "】";
    // The text passes through MaskSecrets before it is joined to the line, so the unmasked form
    // does not reach the file.
    line += brantle::MaskSecrets(text);
    line += "\r\n";
    // O_APPEND together with a single write puts the whole line at the current end of the file,
    // even if another process logs at the same time. The mode 0600 takes effect only when the file
    // is created.
    const int fd = ::open(ClientLogFile().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const ssize_t n = ::write(fd, line.data(), line.size());
    (void)n;
    ::close(fd);
  } catch (...) {
  }
}

// Network tests and the failure window of the store both take their time from here, so a test that
// replaces the clock moves them together.
std::uint64_t TTavrinCloudBackupCommon::Ticks() const { return ticks_ ? ticks_() : win::GetTickCount64(); }

void TTavrinCloudBackupCommon::SetTicksForTests(std::function<std::uint64_t()> ticks) { ticks_ = std::move(ticks); }

// Built on first use and shared by all sessions and the store, so a clock set for tests applies to
// every one of them.
TTavrinCloudBackupCommon& CloudBackupCommon() {
  static TTavrinCloudBackupCommon common;
  return common;
}

// ---- TTavrinCloudBackup ----

TTavrinCloudBackup::TTavrinCloudBackup(std::string machineId, std::string extraInfo)
    : machineId_(std::move(machineId)),
      extraInfo_(std::move(extraInfo)),
      clientFolder_(win::InstallDir() + "CloudBackup\\"),
      networkMode_(brantle::GetRealFrameCode() == "A03" ? 2 : 1) {}

TTavrinCloudBackup::~TTavrinCloudBackup() = default;

// The comparison is made after trimming, so setting the same value again keeps the login. A real
// change names another user: it drops the login and forgets the status, which belonged to the
// previous one. SetDjxh and SetAccount follow the same rule.
void TTavrinCloudBackup::SetNsrsbh(std::string_view v) {
  std::string t = win::Trim(v);
  if (t == nsrsbh_) return;
  nsrsbh_ = std::move(t);
  passwordReady_ = loggedIn_ = false;
  status_ = TUserStatus::usUnknow;
}

void TTavrinCloudBackup::SetDjxh(std::string_view v) {
  std::string t = win::Trim(v);
  if (t == djxh_) return;
  djxh_ = std::move(t);
  passwordReady_ = loggedIn_ = false;
  status_ = TUserStatus::usUnknow;
}

void TTavrinCloudBackup::SetAccount(std::string_view v) {
  std::string t = win::Trim(v);
  if (t == account_) return;
  account_ = std::move(t);
  passwordReady_ = loggedIn_ = false;
  status_ = TUserStatus::usUnknow;
}

// Compared and stored without trimming, as blanks may belong to a password. The known status
// stays, since the user is still the same one.
void TTavrinCloudBackup::SetPassword(std::string_view v) {
  if (v == password_) return;
  password_ = std::string(v);
  passwordReady_ = loggedIn_ = false;
}

// Drops loggedIn_ alone, which is enough to make EnsureLogin log in again.
void TTavrinCloudBackup::SetCustomAccount(bool on) {
  if (on == customAccount_) return;
  customAccount_ = on;
  loggedIn_ = false;
}

TTavrinCloud& TTavrinCloudBackup::Client() { return GetCloudClient(clientFolder_); }

std::int32_t TTavrinCloudBackup::Call(const std::string& userId, const std::string& token,
                                      const std::string& service, const TItemList& items,
                                      win::TStringList& reply) {
  win::TStringList params;
  // The items are sent in the order given, each as one "name=value" line.
  for (const auto& [name, value] : items) params.Add(name + "=" + value);
  return Client().CallService(userId, token, service, params, reply);
}

std::string TTavrinCloudBackup::ErrorMessage(std::int32_t code) {
  return CloudBackupCommon().FormatCloudError(code, Client().GetErrorText(code));
}

// The last test is reused while it is younger than the given number of seconds, whether it
// succeeded or failed. With 5 seconds, a test at tick 10000 holds up to 14999 and is repeated from
// 15000 on. Network mode 2, which the constructor sets for frame code "A03", skips the test
// altogether. The message is plain text here; CheckNetwork puts it into a parameter string.
bool TTavrinCloudBackup::NetworkOk(std::string& message, int seconds) {
  if (networkMode_ == 2) return true;
  const std::uint64_t now = CloudBackupCommon().Ticks();
  // networkTested_ is needed for the first call, when there is no earlier result and the stored
  // tick count means nothing.
  if (!networkTested_ || now - networkTestTicks_ >= static_cast<std::uint64_t>(seconds) * 1000) {
    networkReachable_ = Client().TestConnection() == 0;
    networkTestTicks_ = now;
    networkTested_ = true;
  }
  if (!networkReachable_) message = kNetworkDown;
  return networkReachable_;
}

bool TTavrinCloudBackup::CheckNetwork(std::string& params, int seconds) {
  std::string message;
  if (NetworkOk(message, seconds)) return true;
  PutMessage(params, message);
  return false;
}

// Puts the error text into params on failure but does not touch params on success, so a message
// from an earlier attempt can remain there. Callers have to go by the return value.
bool TTavrinCloudBackup::CheckResult(std::int32_t code, std::uint8_t& resultClass, std::string& params) {
  resultClass = CloudBackupCommon().ClassifyResult(code);
  if (resultClass == 0) return true;
  PutMessage(params, ErrorMessage(code));
  // Clearing both flags is what makes the next EnsureLogin ask the server again; a repetition
  // without it would send the rejected token once more.
  if (resultClass == 1) passwordReady_ = loggedIn_ = false;
  return false;
}

// Returns at once if a login already exists. Otherwise it sends the credentials, and on success it
// takes over the token, storage key, stamp, user id and status that the later calls use. The
// message is plain text and not a parameter string, so EnsureLogin and LoginWith wrap it.
bool TTavrinCloudBackup::Login(std::string& message) {
  if (!NetworkOk(message, 5)) return false;
  passwordReady_ = true;
  if (!loggedIn_) {
    const TTavrinCloudBackupCommon& common = CloudBackupCommon();
    const TUserInfo user{machineId_, nsrsbh_, djxh_, password_, areaCode_, account_};
    std::int32_t code = 0;
    std::string accountId, exception;
    win::TStringList reply;
    // MakeEnvInfo can throw through MacList, so it stands inside the try with the call itself.
    try {
      accountId = common.MakeAccountId(nsrsbh_, djxh_, account_, areaCode_);
      const std::string env = common.MakeEnvInfo(user, "");
      code = Call(accountId, "", "sfs/login", {{"userId", accountId}, {"password", password_}, {"envInfo", env}},
                  reply);
    } catch (const std::exception& e) {
      // 902 marks a failure raised on this side. Its message is formatted from the exception's own
      // text, because the client's error table is asked only when no exception was caught.
      code = 902;
      exception = e.what();
    } catch (...) {
      code = 902;
      exception = "登录异常";
    }
    loggedIn_ = code == 0;
    if (!loggedIn_) {
      // ClassifyCloudError treats this code as an unknown user, so the status becomes closed
      // instead of staying unknown.
      if (code == 88880006) status_ = TUserStatus::usClosed;
      message = exception.empty() ? ErrorMessage(code) : common.FormatCloudError(code, exception);
    } else {
      token_ = reply.Values("token");
      storageKey_ = reply.Values("storageKey");
      // A missing or non-numeric modifyFlag gives the stamp 0.
      modifyStamp_ = IntegerOfText(reply.Values("modifyFlag"));
      userId_ = accountId;
      const TExtStatus ext = ReadUserExtInfo(UserExtInfoOfBody(reply.Values("_tavrin_cloud_response_body_content")));
      status_ = ext.status;
      // A djxh set by the caller has priority, then the one in the extension data, then the one in
      // the reply. The member is assigned directly because SetDjxh would drop the login that has
      // just succeeded.
      if (djxh_.empty()) djxh_ = ext.djxh;
      if (djxh_.empty()) djxh_ = reply.Values("djxh");
      mobile_ = reply.Values("mobile");
    }
  }
  return passwordReady_ && loggedIn_;
}

// Costs no network traffic while both flags are set, so the calls below can begin with it each
// time.
bool TTavrinCloudBackup::EnsureLogin(std::string& params) {
  if (passwordReady_ && loggedIn_) return true;
  std::string message;
  if (Login(message)) return true;
  PutMessage(params, message);
  return false;
}

bool TTavrinCloudBackup::SetUserExtStatus(bool enable, std::string& params) {
  // A log-in-again answer is repeated once, after a new login.
  for (int round = 0; round < 2; ++round) {
    // After a class 1 answer the flags have been cleared, so the second round really logs in here
    // and sends a new token.
    if (!EnsureLogin(params) || !CheckNetwork(params)) return false;
    json ext = json::object();
    // Written as text, "-1" for on and "0" for off; ReadUserExtInfo takes any nonzero number as
    // on.
    ext["Enabled"] = enable ? "-1" : "0";
    ext["nsrsbh"] = nsrsbh_;
    ext["djxh"] = djxh_;
    ext["OperTime"] = win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now());
    win::TStringList reply;
    const std::int32_t code =
        Call(userId_, token_, "sfs/updateUserExtInfo",
             {{"userExtInfo", ext.dump(-1, ' ', false, json::error_handler_t::replace)}}, reply);
    std::uint8_t resultClass = 0;
    if (CheckResult(code, resultClass, params)) {
      // The status changes only after the server has accepted it; after a failure the old one
      // remains valid.
      status_ = enable ? TUserStatus::usEnabled : TUserStatus::usDisabled;
      return true;
    }
    // Any class other than 1 would not be helped by a new login, so it ends the loop at once.
    if (resultClass != 1) return false;
  }
  return false;
}

// Returns 1 when the lock is taken, 2 when another device holds it and 0 for any other failure.
// machineId and extinfo work in both directions: a nonempty value replaces the session's own, and
// afterwards they hold what the reply says, if it says anything.
std::uint8_t TTavrinCloudBackup::LockTarget(const std::string& path, bool force, std::string& machineId,
                                            std::string& extinfo, std::string& params) {
  if (!EnsureLogin(params) || !CheckNetwork(params)) return 0;
  if (!machineId.empty()) machineId_ = machineId;
  if (!extinfo.empty()) extraInfo_ = extinfo;
  win::TStringList reply;
  const std::int32_t code = Call(userId_, token_, "sfs/lock",
                                 {{"machineId", machineId_},
                                  {"path", ServerDirOf(path)},
                                  {"objectId", ""},
                                  {"force", force ? "True" : "False"},
                                  {"type", "D"},
                                  {"extinfo", extraInfo_}},
                                 reply);
  std::uint8_t resultClass = 0;
  // The result is ignored because the code itself is examined below. The call is still needed for
  // the message in params and for dropping a login the server no longer accepts.
  CheckResult(code, resultClass, params);
  if (reply.IndexOfName("machineId") >= 0) machineId = reply.Values("machineId");
  if (reply.IndexOfName("extinfo") >= 0) extinfo = reply.Values("extinfo");
  if (code == 0) return 1;
  if (code == 88000001) {
    // The holder is named by its extra text, or by its machine id when that is empty. The message
    // then replaces the general one from CheckResult.
    std::string holder = reply.Values("extinfo");
    if (holder.empty()) holder = reply.Values("machineId");
    PutMessage(params, "目标已被其他设备[" + holder + "]锁定，无法锁定");
    return 2;
  }
  return 0;
}

bool TTavrinCloudBackup::ListFiles(const std::vector<std::string>& directories,
                                   std::vector<TFileDigestInfo>& digests, std::string& params) {
  digests.clear();
  if (!EnsureLogin(params) || !CheckNetwork(params)) return false;
  std::string joined;
  for (const auto& d : directories) {
    // All folders travel in one comma-separated field, each brought into the "/a/b/" form first.
    // An empty list of folders sends an empty field.
    if (!joined.empty()) joined += ',';
    joined += ServerDirOf(d);
  }
  win::TStringList reply;
  const std::int32_t code = Call(userId_, token_, "sfs/listSubDirtAndFile",
                                 {{"directoryId", ""},
                                  {"dirFullPath", joined},
                                  {"startNum", "0"},
                                  {"fetchNum", "99999"},
                                  {"directoryNum", ""},
                                  {"includeDir", "false"},
                                  {"recursive", "true"}},
                                 reply);
  // This answer counts as an empty list and a success. It has to be tested before CheckResult,
  // which would put it into class 3 and report an error.
  if (code == 88880004) return true;
  std::uint8_t resultClass = 0;
  if (!CheckResult(code, resultClass, params)) return false;
  if (!ParseFileDigests(reply.Values("_tavrin_cloud_response_body_content"), digests)) {
    // A parse failure in the middle of the list leaves earlier entries behind; the caller must get
    // a complete list or none.
    digests.clear();
    PutMessage(params, "转化信息串出错");
    return false;
  }
  return true;
}

// Repeats the given attempt up to the limit for its direction. Class 3 ends the loop at once,
// class 1 logs in again before the next attempt, and class 2 simply tries again. The result keeps
// the number and code of the last attempt, also when all of them failed.
bool TTavrinCloudBackup::Transfer(bool upload, const std::string& what, const std::string& localFile,
                                  const std::function<std::int32_t(TUploadFileResult&)>& attempt,
                                  TUploadFileResult& result, std::string& params) {
  const int attempts = upload ? uploadAttempts_ : downloadAttempts_;
  for (int i = 1; i <= attempts; ++i) {
    result.attempts = i;
    const std::int32_t code = attempt(result);
    result.resultCode = code;
    std::uint8_t resultClass = 0;
    if (CheckResult(code, resultClass, params)) return true;
    CloudBackupCommon().WriteClientLog(
        "第" + std::to_string(i) + (upload ? "次上传文件[Serverdir:" : "次下载文件[fileId:") + what +
        ";filename:" + localFile + "]失败：[" + std::to_string(code) + "]" + Client().GetErrorText(code));
    if (resultClass == 3) break;
    // After the last attempt a new login would serve no further try, so it is left out.
    if (resultClass == 1 && i < attempts) {
      std::string again;
      // If the new login fails, its message replaces the one of the failed transfer, and the
      // remaining attempts are dropped.
      if (!EnsureLogin(again)) {
        PutMessage(params, MessageOf(again));
        break;
      }
    }
  }
  return false;
}

bool TTavrinCloudBackup::UploadFile(const std::string& serverPathArg, const std::string& localFileArg,
                                    TUploadFileResult& result, std::string& params) {
  const std::string serverPath = serverPathArg, localFile = localFileArg;  // may be members of result
  result = TUploadFileResult{};
  if (!EnsureLogin(params) || !CheckNetwork(params)) return false;
  const std::string path = ServerPathOf(serverPath);
  const size_t slash = path.rfind('/');
  // "/a/b.txt" splits into the folder "/a" and the name "b.txt". A file directly in the root would
  // leave an empty folder, so "/" is used for it.
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  result.serverDir = dir;
  std::string lastFlag;
  const bool ok = Transfer(
      true, dir, localFile,
      [&](TUploadFileResult& r) {
        std::string id, version, created, flag;
        // Token, user id and storage key are members read at each attempt and not copied
        // beforehand, so an attempt after a new login uses the new values.
        const std::int32_t code = Client().CallUpload(userId_, token_, localFile, name, dir, path, storageKey_, id,
                                                      version, created, flag);
        r.fileId = id;
        r.version = Int32Of(IntegerOfText(version));
        r.createTime = created;
        r.modifyFlag = Int32Of(IntegerOfText(flag));
        lastFlag = flag;
        return code;
      },
      result, params);
  // The stamp can only grow. A missing flag counts as 0 and changes nothing. The full 64-bit value
  // is used here, whereas the flag in the result is limited to 32 bits.
  modifyStamp_ = std::max(modifyStamp_, IntegerOfText(lastFlag));
  return ok;
}

bool TTavrinCloudBackup::DownloadFile(const std::string& idOrPathArg, std::string localFile, bool byId,
                                      TUploadFileResult& result, std::string& params) {
  const std::string idOrPath = idOrPathArg;  // may be a member of result
  result = TUploadFileResult{};
  if (!EnsureLogin(params) || !CheckNetwork(params)) return false;
  // Exactly one of the two is filled, depending on byId; the other is sent empty.
  std::string id, path;
  if (byId)
    id = idOrPath;
  else
    path = ServerPathOf(idOrPath);
  if (localFile.empty()) {
    // The file name comes from the server's side: it may name no folder.
    const std::string name = byId ? id + ".dat" : path.substr(path.rfind('/') + 1);
    // ".dat" is what an empty id turns into. Backslashes are tested as well because an id, unlike
    // a path, has not passed through ServerPathOf. Without these tests a name such as "..\x" could
    // lead out of the download folder.
    if (name.empty() || name == "." || name == ".." || name == ".dat" || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos) {
      PutMessage(params, "文件名无效：" + idOrPath);
      return false;
    }
    localFile = CloudBackupCommon().DownloadFolder() + name;
  }
  const std::string native = win::NativePath(localFile);
  const size_t slash = native.rfind('/');
  // The folder has to exist before the client writes into it. A bare file name has no folder part
  // and is left to the current directory.
  if (slash != std::string::npos) win::ForceDirectories(native.substr(0, slash + 1));
  return Transfer(
      false, id, localFile,
      [&](TUploadFileResult& r) {
        r.fileId = id;
        return Client().CallDownload(userId_, token_, id, path, native, storageKey_);
      },
      result, params);
}

// Serves the account calls that work without a login: the token is empty and the user id is built
// from the arguments, not from the session's members. A class 1 answer still clears this object's
// login flags through CheckResult.
bool TTavrinCloudBackup::AccountCall(const std::string& nsrsbh, const std::string& djxh,
                                     const std::string& areaCode, const std::string& account,
                                     const std::string& service, TItemList items, std::string& params,
                                     win::TStringList& reply) {
  if (!CheckNetwork(params)) return false;
  const std::string id = CloudBackupCommon().MakeAccountId(nsrsbh, djxh, account, areaCode);
  // userId goes in front of the service's own items. The list is a copy, so the caller's is not
  // changed.
  items.insert(items.begin(), {"userId", id});
  const std::int32_t code = Call(id, "", service, items, reply);
  std::uint8_t resultClass = 0;
  return CheckResult(code, resultClass, params);
}

bool TTavrinCloudBackup::Register(const std::string& nsrsbh, const std::string& djxh, const std::string& areaCode,
                                  const std::string& account, const std::string& password,
                                  const std::string& mobile, std::string& params) {
  // The mobile number is not an item of its own in this call but part of a JSON text sent as
  // "reginfo".
  json reg = json::object();
  reg["mobile"] = mobile;
  win::TStringList reply;
  return AccountCall(nsrsbh, djxh, areaCode, account, "sfs/reginfo",
                     {{"password", password}, {"reginfo", reg.dump(-1, ' ', false, json::error_handler_t::replace)}},
                     params, reply);
}

bool TTavrinCloudBackup::GetValidCode(const std::string& nsrsbh, const std::string& djxh,
                                      const std::string& areaCode, const std::string& account,
                                      std::string& params) {
  // The empty mobile is still sent as an item, so the service receives the same fields as from
  // GetValidCodeTo.
  return GetValidCodeTo(nsrsbh, djxh, areaCode, account, "", params);
}

bool TTavrinCloudBackup::GetValidCodeTo(const std::string& nsrsbh, const std::string& djxh,
                                        const std::string& areaCode, const std::string& account,
                                        const std::string& mobile, std::string& params) {
  win::TStringList reply;
  return AccountCall(nsrsbh, djxh, areaCode, account, "sfs/getValidCode", {{"mobile", mobile}}, params, reply);
}

// The validation code takes the place of the old password that UpdatePwd asks for. The session's
// own password_ is not changed by either of them.
bool TTavrinCloudBackup::ResetPwd(const std::string& nsrsbh, const std::string& djxh, const std::string& areaCode,
                                  const std::string& account, const std::string& validCode,
                                  const std::string& newPassword, std::string& params) {
  win::TStringList reply;
  return AccountCall(nsrsbh, djxh, areaCode, account, "sfs/resetPwd",
                     {{"validCode", validCode}, {"password", newPassword}}, params, reply);
}

bool TTavrinCloudBackup::UpdatePwd(const std::string& nsrsbh, const std::string& djxh, const std::string& areaCode,
                                   const std::string& account, const std::string& oldPassword,
                                   const std::string& newPassword, std::string& params) {
  win::TStringList reply;
  return AccountCall(nsrsbh, djxh, areaCode, account, "sfs/updatePwd",
                     {{"oldPwd", oldPassword}, {"password", newPassword}}, params, reply);
}

bool TTavrinCloudBackup::UpdateMobile(const std::string& nsrsbh, const std::string& djxh,
                                      const std::string& areaCode, const std::string& account,
                                      const std::string& password, const std::string& mobile,
                                      const std::string& validCode, std::string& params) {
  win::TStringList reply;
  return AccountCall(nsrsbh, djxh, areaCode, account, "sfs/updateMobile",
                     {{"password", password}, {"mobile", mobile}, {"validCode", validCode}}, params, reply);
}

bool TTavrinCloudBackup::ObtainMobile(const std::string& nsrsbh, const std::string& djxh,
                                      const std::string& areaCode, const std::string& account, std::string& mobile,
                                      std::string& params) {
  win::TStringList reply;
  // On failure mobile keeps the value the caller passed in.
  if (!AccountCall(nsrsbh, djxh, areaCode, account, "sfs/obtainMobile", {}, params, reply)) return false;
  mobile = reply.Values("mobile");
  return true;
}

bool TTavrinCloudBackup::ObtainUserStatus(const std::string& nsrsbh, const std::string& areaCode,
                                          const std::string& account, std::string& djxh, TUserStatus& status,
                                          std::string& mobile, std::string& params) {
  win::TStringList reply;
  if (!AccountCall(nsrsbh, djxh, areaCode, account, "sfs/obtainUserStatus", {}, params, reply)) return false;
  std::optional<std::string> ext;
  const int at = reply.IndexOfName("userExtInfo");
  // The extension text is an item of the reply here, whereas Login has to take it from the
  // response body.
  if (at >= 0) ext = reply.ValueFromIndex(at);
  const TExtStatus read = ReadUserExtInfo(ext);
  status = read.status;
  // The same priority as in Login: the caller's djxh, then the extension data, then the reply.
  if (djxh.empty()) djxh = read.djxh;
  if (djxh.empty()) djxh = reply.Values("djxh");
  mobile = reply.Values("mobile");
  return true;
}

// Unlike SetUserExtStatus this is not repeated after a class 1 answer; the flags are cleared, so
// the next call logs in.
bool TTavrinCloudBackup::SendLog(int logType, const std::string& text, std::string& params) {
  if (!EnsureLogin(params) || !CheckNetwork(params)) return false;
  win::TStringList reply;
  const std::int32_t code =
      Call(userId_, token_, "sfs/log", {{"logType", std::to_string(logType)}, {"log", text}}, reply);
  std::uint8_t resultClass = 0;
  return CheckResult(code, resultClass, params);
}

// Moves a successful login into an object that callers already hold, so their pointers remain
// valid. Credentials, session data and the last network test are taken over, while machineId_,
// extraInfo_ and customAccount_ stay as they are. A new member that belongs to the login has to be
// added here too.
void TTavrinCloudBackup::TakeSessionOf(const TTavrinCloudBackup& other) {
  nsrsbh_ = other.nsrsbh_;
  djxh_ = other.djxh_;
  password_ = other.password_;
  account_ = other.account_;
  areaCode_ = other.areaCode_;
  storageKey_ = other.storageKey_;
  modifyStamp_ = other.modifyStamp_;
  token_ = other.token_;
  passwordReady_ = other.passwordReady_;
  loggedIn_ = other.loggedIn_;
  status_ = other.status_;
  userId_ = other.userId_;
  mobile_ = other.mobile_;
  networkReachable_ = other.networkReachable_;
  networkTestTicks_ = other.networkTestTicks_;
  networkTested_ = other.networkTested_;
}

// ---- TPubDataStore ----

namespace {
// For this long after a network failure, calls that would need a new login are refused without
// trying.
constexpr std::uint64_t kNetworkFailureWindowMs = 800;
}

// Starts 900 ms in the past, beyond the 800 ms window, so a new store does not refuse its first
// login. If the clock stands below 900 the unsigned value wraps, and the later subtraction still
// gives the right distance.
TPubDataStore::TPubDataStore() : lastNetworkFailure_(CloudBackupCommon().Ticks() - 900) {}

TPubDataStore::~TPubDataStore() = default;

// The elapsed time is also handed out, for the log line that the callers write.
bool TPubDataStore::WithinNetworkFailure(std::uint64_t& elapsed) const {
  elapsed = CloudBackupCommon().Ticks() - lastNetworkFailure_;
  return elapsed < kNetworkFailureWindowMs;
}

// Only a message with this wording opens the window; a wrong password, for example, can be
// corrected and tried again at once.
void TPubDataStore::NoteFailure(const std::string& message) {
  if (message.find("网络不通") != std::string::npos) lastNetworkFailure_ = CloudBackupCommon().Ticks();
}

bool TPubDataStore::LoginWith(TTavrinCloudBackup& session, const std::string& areaCode,
                              const std::string& password, const std::string& account, const std::string& djxh,
                              const std::string& nsrsbh, std::string& message, std::int64_t& stamp) {
  session.SetNsrsbh(nsrsbh);
  session.SetDjxh(djxh);
  session.SetPassword(password);
  session.SetAreaCode(areaCode);
  session.SetAccount(account);
  // The setters leave the login alone when nothing has changed. Clearing the flags makes Login
  // really ask the server in that case too.
  session.ClearLoginFlags();
  std::string loginMessage;
  if (session.Login(loginMessage)) {
    stamp = session.ModifyStamp();
    return true;
  }
  PutMessage(message, loginMessage);
  return false;
}

// Returns a session owned by the store, or nullptr with a message and the stamp -100. A stored
// session with the same account and password is returned without any network traffic; otherwise a
// login is needed, unless a network failure has just been seen.
TTavrinCloudBackup* TPubDataStore::GetSession(const std::string& areaCode, const std::string& machineId,
                                              const std::string& password, const std::string& account,
                                              const std::string& djxh, const std::string& nsrsbh,
                                              const std::string& computerName, std::string& message,
                                              std::int64_t& stamp) {
  stamp = -100;
  message.clear();
  std::uint64_t elapsed = 0;
  auto found = sessions_.find(nsrsbh);
  if (found != sessions_.end()) {
    TTavrinCloudBackup& session = *found->second;
    // The account is trimmed for the comparison because SetAccount stored it trimmed, while the
    // password must match exactly. Without the trim an account given with blanks would log in anew
    // on every call.
    if (session.Account() == win::Trim(account) && session.Password() == password) {
      stamp = lastLoginStamp_;
      return &session;
    }
    if (WithinNetworkFailure(elapsed)) {
      WriteCloudLog("直接判网络不通:%d ", {elapsed});
      PutMessage(message, "网络不通");
      return nullptr;
    }
    // The new credentials are tried on a client of their own: the stored session keeps its
    // login for the callers that give the old ones.
    TTavrinCloudBackup trial(session.MachineId(), session.ExtraInfo());
    // The trial has to log in under the same account mode as the session that will take over its
    // result.
    trial.SetCustomAccount(session.CustomAccount());
    std::int64_t newStamp = -100;
    if (LoginWith(trial, areaCode, password, account, djxh, nsrsbh, message, newStamp)) {
      // The stored object is filled, not replaced, so pointers returned earlier for this company
      // go on working and now use the new credentials.
      session.TakeSessionOf(trial);
      lastLoginStamp_ = newStamp;
      stamp = newStamp;
      return &session;
    }
    // Opens the failure window if the network was the cause, so calls that follow closely do not
    // each wait for the same test.
    NoteFailure(MessageOf(message));
    WriteCloudLog("初始化失败!:%s %s %s", {MessageOf(message), nsrsbh, djxh});
    // Makes sure that a nullptr comes with some text, even where the login gave none.
    if (MessageOf(message).empty()) PutMessage(message, "初始化失败!");
    return nullptr;
  }
  // The new session enters the map only after its login. On each failure path below the unique_ptr
  // destroys it, so no half-finished session can be found later.
  auto session = std::make_unique<TTavrinCloudBackup>(machineId, computerName);
  session->SetCustomAccount(true);
  if (WithinNetworkFailure(elapsed)) {
    WriteCloudLog("直接判网络不通:%d ", {elapsed});
    PutMessage(message, "网络不通");
    return nullptr;
  }
  std::int64_t newStamp = -100;
  if (!LoginWith(*session, areaCode, password, account, djxh, nsrsbh, message, newStamp)) {
    NoteFailure(MessageOf(message));
    WriteCloudLog("初始化失败:%s %s %s", {MessageOf(message), nsrsbh, djxh});
    if (MessageOf(message).empty()) PutMessage(message, "初始化失败!");
    return nullptr;
  }
  lastLoginStamp_ = newStamp;
  stamp = newStamp;
  // The pointer is taken before the move, which leaves the local unique_ptr empty.
  TTavrinCloudBackup* result = session.get();
  sessions_[nsrsbh] = std::move(session);
  return result;
}

TTavrinCloudBackup& TPubDataStore::GetAccountClient(const std::string& machineId,
                                                    const std::string& computerName) {
  // One client serves the calls that name their account in the arguments. Emptying nsrsbh and djxh
  // on reuse also drops, through the setters, any login or status that belonged to the previous
  // company.
  if (!accountClient_) {
    accountClient_ = std::make_unique<TTavrinCloudBackup>(machineId, computerName);
    accountClient_->SetCustomAccount(true);
  } else {
    accountClient_->SetMachineId(machineId);
    accountClient_->SetExtraInfo(computerName);
    accountClient_->SetNsrsbh("");
    accountClient_->SetDjxh("");
  }
  return *accountClient_;
}

// A company that has not been recorded gives usUnknow, and the lookup adds no entry for it.
TUserStatus TPubDataStore::GetCachedStatus(const std::string& nsrsbh) const {
  auto it = statuses_.find(nsrsbh);
  return it == statuses_.end() ? TUserStatus::usUnknow : it->second.status;
}

void TPubDataStore::SetCachedStatus(const std::string& nsrsbh, TUserStatus status, const std::string& djxh) {
  // operator[] creates the entry on first use. Both fields are replaced together, so an empty djxh
  // erases one stored earlier.
  TUserShDjxh& entry = statuses_[nsrsbh];
  entry.status = status;
  entry.djxh = djxh;
}

std::string TPubDataStore::GetCachedDjxh(const std::string& nsrsbh) const {
  auto it = statuses_.find(nsrsbh);
  return it == statuses_.end() ? std::string() : it->second.djxh;
}

// Destroys the sessions and the account client, so pointers and references handed out before must
// not be used afterwards. The failure time is set back as in the constructor, using the clock that
// is in force now.
void TPubDataStore::ResetForTests() {
  sessions_.clear();
  statuses_.clear();
  lastLoginStamp_ = -100;
  accountClient_.reset();
  lastNetworkFailure_ = CloudBackupCommon().Ticks() - 900;
}

TPubDataStore& PubDataStore() {
  static TPubDataStore store;
  return store;
}

}  // namespace corvell::cloud
