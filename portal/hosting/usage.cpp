// Usage events of the container: menu tracking, channel switches and descriptor decipher
// failures, handed to the environment updater.
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

#include <nlohmann/json.hpp>

#include "brantle/absmutex.h"
#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/wendlow.h"
#include "hosting/appcontainer.h"
#include "hosting/containercfg.h"
#include "hosting/usagereports.h"
#include "startup/commonfuncs2.h"
#include "startup/paramstr.h"
#include "win/files.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace corvell {
namespace {

using ojson = nlohmann::ordered_json;

constexpr std::string_view kFailureFolder = "TempDecrpty/";
constexpr std::string_view kFailureFile = "DecrptyAppError.ini";
constexpr std::string_view kFailureSection = "DecrptyAppError";
// RecordDecryptFailure keeps the file at this size by dropping the oldest entries once the limit
// is reached.
constexpr std::size_t kMaxRecordedFailures = 1000;  // the newest kept until they are sent

// Gives the local time as 14 digits, so 5 March 2024, 14:07:09 becomes "20240305140709".
std::string NowStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return buf;
}

// A new GUID's text without braces: 8-4-4-4-12 upper-case hexadecimal digits.
std::string NewGuidText() {
  std::random_device rd;
  unsigned char b[16];
  for (auto& x : b) x = static_cast<unsigned char>(rd());
  // The masks set the version and variant bits of a random (version 4) GUID and keep the other
  // bits random: 0xAB becomes 0x4B in byte 6, and 0xFF becomes 0xBF in byte 8.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  // The text takes 36 characters and a terminating zero, which fits in 40 bytes.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return buf;
}

// Copies the members of a JSON object text into the target, replacing members of the same name.
// Text that does not parse or is not an object is ignored, so an information block that cannot be
// read does not stop the report.
void MergeInto(ojson& target, const std::string& objectText) {
  try {
    const ojson extra = ojson::parse(objectText);
    if (!extra.is_object()) return;
    for (auto it = extra.begin(); it != extra.end(); ++it) target[it.key()] = it.value();
  } catch (...) {
  }
}

// Every report leaves through this call, which adds the taxpayer and the base product code.
// Exceptions are not caught here: the callers do that.
void Send(const std::string& envelope, const std::string& eventKey) {
  brantle::GetWendlowObject()->Report(GetReportTaxpayer(), brantle::FrameTables().gsBaseAppProductCode, envelope,
                                      eventKey);
}

std::string FailureFolder() { return brantle::GetAppPath() + std::string(kFailureFolder); }

}  // namespace

// These three return an empty object, so merging them adds no members to a report.
std::string GetRdcjYhxx() { return "{}"; }
std::string GetRdcjRjxx(std::string_view) { return "{}"; }
std::string GetRdcjNetxx() { return "{}"; }

// Lists the hardware addresses of the network interfaces as "00-1A-2B-3C-4D-5E", joined by commas.
// It returns an empty text when the interfaces cannot be read or none qualifies.
std::string GetPhysicalMacAddressListStr() {
  std::vector<std::string> list;
  ifaddrs* addrs = nullptr;
  if (getifaddrs(&addrs) != 0) return {};
  for (ifaddrs* a = addrs; a; a = a->ifa_next) {
    // An interface can come without an address, so the pointer is tested before the family is
    // read. Only AF_PACKET entries carry the hardware address; the same interface may appear again
    // for its IP addresses.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
    if (a->ifa_flags & IFF_LOOPBACK) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    if (ll->sll_halen == 0) continue;
    std::string text;
    bool allZero = true;
    for (int i = 0; i < ll->sll_halen; ++i) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02X", ll->sll_addr[i]);
      if (i) text += '-';
      text += buf;
      if (ll->sll_addr[i]) allZero = false;
    }
    // An address made up of zeros identifies no device and is left out.
    if (allZero) continue;
    // Interfaces can share one hardware address, for example a bridge and its member, so each text
    // is listed once, in the order first met.
    bool seen = false;
    for (const auto& s : list) seen = seen || s == text;
    if (!seen) list.push_back(text);
  }
  // getifaddrs allocated the list. The loop only uses continue, so this one call releases it on
  // every normal path.
  freeifaddrs(addrs);
  std::string out;
  for (const auto& s : list) out += (out.empty() ? "" : ",") + s;
  return out;
}

std::string GetProductVersionList() {
  const auto& t = brantle::FrameTables();
  // The base application comes first, then the sub-applications. Codes without a record are
  // skipped, and each pair ends in a semicolon, the last one too: "P1=1.0;P2=2.1;".
  std::vector<std::string> codes{t.Const_BaseAppCode};
  for (const auto& c : brantle::GetALLSubAppCodeList()) codes.push_back(c);
  std::string out;
  for (const auto& code : codes) {
    const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
    if (!rec) continue;
    out += rec->ProductCode.str() + "=" + rec->Version.str() + ";";
  }
  return out;
}

// Names the taxpayer a report belongs to. Before a company is known, the area code stands in for
// it, filled up with zeros on the right to 16 characters: "4403" is followed by twelve zeros. A
// longer area code is not cut.
std::string GetReportTaxpayer() {
  std::string taxpayer = win::Trim(brantle::GetCompanyInfoVO().getStringParameter("qysbh"));
  if (!taxpayer.empty()) return taxpayer;
  taxpayer = win::Trim(brantle::GetZevoStaticParam("areaCode"));
  if (taxpayer.size() < 16) taxpayer.append(16 - taxpayer.size(), '0');
  return taxpayer;
}

// Builds the text that Send passes on: a parameter text with the version, the content title and,
// under "gatherData", a JSON body holding the items. The JSON type keeps insertion order, so
// valueFirst really decides whether "value" or "key" is written first in each item.
std::string BuildReportEnvelope(std::string_view content, const std::vector<TReportItem>& items, bool valueFirst) {
  ojson param = ojson::array();
  for (const auto& item : items) {
    ojson o = ojson::object();
    if (!valueFirst) o["key"] = item.key;
    // An object value is parsed so that it is nested as JSON and not as a quoted string. If it
    // does not parse, the raw text is sent as a string and the item is not lost.
    if (item.valueIsObject) {
      try {
        o["value"] = ojson::parse(item.value);
      } catch (...) {
        o["value"] = item.value;
      }
    } else {
      o["value"] = item.value;
    }
    if (valueFirst) o["key"] = item.key;
    param.push_back(std::move(o));
  }
  ojson body = ojson::object();
  // Indexing a missing member creates it, so the nested objects need no separate set-up.
  // "customField" is sent as an empty array.
  body["body"]["params"]["param"] = std::move(param);
  body["body"]["files"]["customField"] = ojson::array();
  std::string text = SetParamValue("", "AppVer", "V1.0.0.0");
  text = SetParamValue(text, "content", content);
  return SetParamValue(text, "gatherData", body.dump());
}

// Reports a menu click. The fields come from the text inside "trackeventParams", and the theme id
// serves both as the item key and as the event key. Errors end in the log, so tracking cannot
// disturb the menu action.
void TAppContainer::TrackMenuEvent(std::string_view params) {
  try {
    // The inner text separates its fields with commas. They become semicolons before the fields
    // are read, so "themeId=5,appcode=02" is read as "themeId=5;appcode=02", and the changed text
    // is also what goes out under "kzxx".
    std::string aParam = ReadParamValue(params, "trackeventParams");
    for (char& c : aParam)
      if (c == ',') c = ';';
    const std::string themeId = win::Trim(ReadParamValue(aParam, "themeId"));
    // Without a theme id there is no key to report under, so the event is dropped without a log
    // entry.
    if (themeId.empty()) return;
    const std::string appCode = ReadParamValue(aParam, "appcode");
    ojson fields = ojson::object();
    fields["vsn"] = "1.0.000";
    fields["zxtdm"] = appCode;
    fields["cdmc"] = ReadParamValue(aParam, "appname");
    fields["yhlx"] = ReadParamValue(aParam, "yhlx");
    fields["kzxx"] = aParam;
    fields["gnd"] = ReadParamValue(aParam, "funccode");
    fields["cjsj"] = NowStamp();
    ojson tracking = ojson::object();
    tracking["gxcj-tycz"] = std::move(fields);
    MergeInto(tracking, GetRdcjYhxx());
    // A code without a sub-application record falls back to "01".
    MergeInto(tracking, GetRdcjRjxx(brantle::GetpSubAppInfo(appCode) ? std::string_view(appCode) : "01"));
    MergeInto(tracking, GetRdcjNetxx());
    // The tracking object is passed as text with the object flag off, so it arrives as a string
    // that itself contains JSON.
    Send(BuildReportEnvelope("热点采集", {{themeId, tracking.dump(), false}}), themeId);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TrackMenuEvent Err ") + e.what());
  }
}

// Reports a switch between channels. Here the object flag is on, so the details are nested as JSON
// and both switch times stay numbers.
void TAppContainer::TrackChannelSelect(std::string_view channelId, std::string_view channelName,
                                       std::int64_t oldSwitchTime, std::int64_t switchTime) {
  try {
    ojson ch = ojson::object();
    ch["ChannelId"] = std::string(channelId);
    ch["ChannelName"] = std::string(channelName);
    ch["FrameCode"] = brantle::GetRealFrameCode();
    ch["Areacode"] = brantle::GetZevoStaticParam("Areacode");
    ch["OnQelvar"] = brantle::ISRunAtQelvar() ? "-1" : "0";
    ch["Mac"] = GetPhysicalMacAddressListStr();
    ch["SwitchTime"] = switchTime;
    ch["OLDSwitchTime"] = oldSwitchTime;
    ch["CPList"] = GetProductVersionList();
    // The company switch report uses the same event key with type "A"; this letter is what tells
    // the two apart.
    ch["type"] = "B";
    const std::string key = "Rdcj_LQMH_ACTION_XL";
    Send(BuildReportEnvelope("热点采集", {{key, ch.dump(), true}}), key);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("ChannelSelectRDCJ Err ") + e.what());
  }
}

// Stores one failure in an INI file for TrackDecryptAppCfg to send later. It throws when the
// folder cannot be created or the file cannot be written, so the caller has to be ready for that.
void TAppContainer::RecordDecryptFailure(int kind, std::string_view file, std::string_view reason) {
  const std::string folder = FailureFolder();
  if (!win::DirectoryExists(folder) && !win::ForceDirectories(folder))
    throw std::runtime_error("cannot create " + folder);
  // Kinds other than 0 and -1 leave the code empty; the reason and the file path are still
  // recorded.
  std::string code;
  if (kind == 0) code = "0-解密失败";
  else if (kind == -1) code = "-1-校验码不一致";
  std::string envelope = BuildReportEnvelope(
      "解密App失败热点采集",
      {{"iErrorCode", code, false}, {"ErrorInfo", std::string(reason), false}, {"FilePath", std::string(file), false}});
  // An INI entry ends at the line break, so line breaks are removed. Otherwise the rest of the
  // envelope would be read back as separate entries.
  std::string oneLine;
  for (char c : envelope)
    if (c != '\r' && c != '\n') oneLine += c;
  // The lock is held until the function returns, so counting the entries and writing the new one
  // form one step for other holders of this lock.
  brantle::TAbsCriticalSection lock;
  const std::string ini = folder + std::string(kFailureFile);
  const std::vector<std::string> kept = win::GetPrivateProfileSection(kFailureSection, ini);
  bool written = false;
  if (kept.size() < kMaxRecordedFailures) {
    // A new GUID as the key gives each failure its own entry. A fixed key would overwrite the one
    // before.
    written = win::WritePrivateProfileString(kFailureSection, NewGuidText(), oneLine, ini);
  } else {
    // The newest entries only: the oldest give way to the new one.
    std::string text = "[" + std::string(kFailureSection) + "]\r\n";
    // Leaves room for one more entry: with 1000 kept, the loop starts at index 1 and copies 999,
    // and the new one makes 1000 again. With 1500 it would start at 501.
    for (std::size_t i = kept.size() - (kMaxRecordedFailures - 1); i < kept.size(); ++i) text += kept[i] + "\r\n";
    text += NewGuidText() + "=" + oneLine + "\r\n";
    // The whole file is replaced in this branch, so it ends up holding just this section.
    written = win::WriteFileAtomic(ini, text, true);
  }
  if (!written) throw std::runtime_error("cannot write " + ini);
}

// Sends the failures stored by RecordDecryptFailure, one report per entry, and then removes the
// folder. A missing folder means there is nothing to send.
void TrackDecryptAppCfg() {
  try {
    const std::string folder = FailureFolder();
    if (!win::DirectoryExists(folder)) return;
    const auto lines = win::GetPrivateProfileSection(kFailureSection, folder + std::string(kFailureFile));
    for (const std::string& line : lines) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      Send(line.substr(eq + 1), "Rdcj_DecryptAppCfg");
    }
    // The folder is removed only after the loop has finished. If a send throws, the entries stay
    // on disk for a later call.
    RemoveDirTree(folder);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TrackDecryptAppCfg Err ") + e.what());
  }
}

// ---- the portal's usage reports ----

namespace {

std::string U32(std::uint32_t v) { return std::to_string(v); }

std::string FrameCode() { return brantle::GetRealFrameCode(); }
std::string AreaCode() { return brantle::GetZevoStaticParam("Areacode"); }

// The common block: the report's own fields under "gxcj-tycz", merged with the three
// information objects.
std::string CommonBlock(ojson fields) {
  // The report's own fields go in first, so they lead the text, and the information objects are
  // added beside them on the same level.
  ojson block = ojson::object();
  block["gxcj-tycz"] = std::move(fields);
  MergeInto(block, GetRdcjYhxx());
  MergeInto(block, GetRdcjRjxx("01"));
  MergeInto(block, GetRdcjNetxx());
  return block.dump();
}

std::string GatherStamp() { return win::FormatDateTime("yyyy-mm-dd HH:nn:ss zzz", win::Now()); }

void SendReport(std::string_view content, const std::vector<TReportItem>& items, const std::string& eventKey) {
  Send(BuildReportEnvelope(content, items, /*valueFirst=*/true), eventKey);
}

}  // namespace

// Turns tick values into durations. With start 1000, login tick 5000 and 300 for the start-up
// programs, the old login time is 4000 and the new one 3700. With begin 6000, after 9000, company
// selection 500 and login 700, the old main-frame time is 1800; a modal time of 200 makes the new
// one 1600.
bool ComputeRunTimeFigures(const TStartupTimings& t, std::uint32_t loginTick, std::uint32_t begin, std::uint32_t after,
                           std::uint32_t doFirstDiff, TRunTimeFigures& f) {
  // Without a login tick, the start of the main frame ends the login phase. The unsigned
  // subtraction stays right when the tick counter wraps: from 4294967000 to 704 gives 1000.
  const std::uint32_t toLogin = loginTick != 0 ? loginTick - t.startTick : begin - t.startTick;
  if (begin == 0) return false;
  const std::uint32_t mainWindow = after - begin - t.companySelectTime - t.loginTime;
  // The output is written only from here on, so a false result leaves the caller's figures as they
  // were.
  f = {};
  f.loginTime = toLogin - t.startupProgramsTime;
  f.mainFrameTime = mainWindow - t.modalTime;
  f.oldLoginTime = toLogin;
  f.oldMainFrameTime = mainWindow;
  f.doFirstDiffTime = doFirstDiff;
  f.getUserAppPathTime = 0;  // the user folders lie in the installation: nothing is looked up
  f.updateScriptTime = t.updateDataTime;
  f.authCompanyTime = t.companyAuthTime;
  return true;
}

void GatherZevoPortalRuningTime() {
  try {
    brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
    // The bag holds signed integers. The cast brings back the 32-bit tick, so a tick in the upper
    // half of the range still gives right differences.
    const auto tick = [&](const char* name) { return static_cast<std::uint32_t>(bag.getIntegerParameter(name)); };
    TRunTimeFigures f;
    if (!ComputeRunTimeFigures(GetStartupTimings(), tick("LoginTime"), tick("BeginMainFrameTime"),
                               tick("AfterMainFrameTime"), DoFirstDiffTime(), f))
      return;
    const std::string key = "Rdcj_LQMH_Run_XL";
    ojson fields = ojson::object();
    fields["vsn"] = "1.0.000";
    fields["LoginTime"] = U32(f.loginTime);
    fields["MainFrame"] = U32(f.mainFrameTime);
    fields["cjsj"] = NowStamp();
    fields["FrameCode"] = FrameCode();
    fields["AreaCode"] = AreaCode();
    // The times travel twice: inside the common block, and as items of their own next to the older
    // way of counting them.
    std::vector<TReportItem> items{{key, CommonBlock(std::move(fields)), false},
                                   {"loginTime", U32(f.loginTime), false},
                                   {"MainFrameTime", U32(f.mainFrameTime), false},
                                   {"OldloginTime", U32(f.oldLoginTime), false},
                                   {"OldMainFrameTime", U32(f.oldMainFrameTime), false},
                                   {"DoFirstDiffTime", U32(f.doFirstDiffTime), false},
                                   {"GetUserAppPathTime", U32(f.getUserAppPathTime), false},
                                   {"UdateScriptTime", U32(f.updateScriptTime), false},
                                   {"AuthCompanyTime", U32(f.authCompanyTime), false},
                                   {"FrameCode", FrameCode(), false},
                                   {"AreaCode", AreaCode(), false},
                                   {"CPList", GetProductVersionList(), false}};
    // The device usage file belongs to the USB key, which this platform never runs on.
    SendReport("门户性能采集", items, key);
    // The ticks are removed after sending, so a second call finds no start of the main frame and
    // reports nothing. An exception before this point leaves them in place.
    bag.deleteParameter("LoginTime");
    bag.deleteParameter("AfterMainFrameTime");
    bag.deleteParameter("BeginMainFrameTime");
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string(" TrackZevoPortalRuningTime 出现异常[") + e.what() + "],请检查.");
  }
}

void GatherZevoPortalInstallInfo() {
  try {
    brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
    const std::string key = "Rdcj_LQMH_INSTALL";
    ojson fields = ojson::object();
    fields["vsn"] = "1.0.000";
    fields["cjsj"] = NowStamp();
    fields["FrameCode"] = FrameCode();
    fields["AreaCode"] = AreaCode();
    // The product list arrives separated by commas and is sent with "|" between the products.
    std::string products = bag.getStringParameter("DLCS_UpdateProduct");
    for (char& c : products)
      if (c == ',') c = '|';
    // The channel id set for the usage reports takes precedence; the general one is used only when
    // that is empty.
    std::string channel = bag.getStringParameter("DLCS_RDCJ_ChannelId");
    if (channel.empty()) channel = bag.getStringParameter("DLCS_ChannelId");
    const brantle::TSubAppInfo* base = brantle::GetpSubAppInfo(brantle::FrameTables().Const_BaseAppCode);
    std::vector<TReportItem> items{{key, CommonBlock(std::move(fields)), false},
                                   {"ProductList", products, false},
                                   {"Mac", GetPhysicalMacAddressListStr(), false},
                                   {"FrameCode", FrameCode(), false},
                                   {"AreaCode", AreaCode(), false},
                                   {"IsQelvar", brantle::ISRunAtQelvar() ? "-1" : "0", false},
                                   {"LocalSWJGDM", brantle::GetCompanyInfoVO().getStringParameter("LOCALSWJGDM"), false},
                                   {"DLCS_ChannelId", channel, false},
                                   {"LQMH_INSTALL_VER", base ? base->Version.str() : std::string(), false},
                                   {"GatherTime", GatherStamp(), false}};
    SendReport("门户安装采集", items, key);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string(" GatherZevoPortalInstallInfo 出现异常[") + e.what() + "],请检查.");
  }
}

void GatherZevoPortalDorrit(const std::string& funcCode, const std::string& menuName, const std::string& extra,
                            const std::string& userType) {
  brantle::WriteLog("begin TAppInitFrame.GatherZevoPortalDorrit ");
  try {
    // The inner handler logs standard exceptions with their text, and the outer one catches
    // whatever else is thrown. After either, control goes on to the closing log line.
    try {
      const std::string key = "Rdcj_TyczCj";
      ojson fields = ojson::object();
      fields["vsn"] = "1.0.000";
      fields["cjsj"] = NowStamp();
      fields["yhlx"] = userType;
      fields["zxtdm"] = ReadParamValue(extra, "EnterType");
      fields["kzxx"] = extra;
      fields["cdmc"] = menuName;
      fields["gnd"] = funcCode;
      SendReport("门户小鹪鹩采集", {{key, CommonBlock(std::move(fields)), false}}, key);
    } catch (const std::exception& e) {
      brantle::WriteLog(std::string(" GatherZevoPortalInstallInfo 出现异常[") + e.what() + "],请检查.");
    }
  } catch (...) {
    brantle::WriteLog("TAppInitFrame.GatherZevoPortalDorrit err :unknown exception");
  }
  brantle::WriteLog("end TAppInitFrame.GatherZevoPortalDorrit");
}

// Shares its event key with TrackChannelSelect; type "A" marks the company switch. The time is
// passed through as a JSON number because the object flag is on.
void GatherZevoPortalSwtichCompany(std::int64_t switchTimeMs) {
  try {
    const std::string key = "Rdcj_LQMH_ACTION_XL";
    ojson v = ojson::object();
    v["SwitchTime"] = switchTimeMs;
    v["FrameCode"] = FrameCode();
    v["Areacode"] = AreaCode();
    v["OnQelvar"] = brantle::ISRunAtQelvar() ? "-1" : "0";
    v["Mac"] = GetPhysicalMacAddressListStr();
    v["CPList"] = GetProductVersionList();
    v["type"] = "A";
    SendReport("热点采集", {{key, v.dump(), true}}, key);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("GatherZevoPortalSwtichCompany Err") + e.what());
  }
}

}  // namespace corvell
