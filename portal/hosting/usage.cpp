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
#include "startup/commonfuncs2.h"
#include "startup/paramstr.h"
#include "win/files.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

using ojson = nlohmann::ordered_json;

constexpr std::string_view kFailureFolder = "TempDecrpty/";
constexpr std::string_view kFailureFile = "DecrptyAppError.ini";
constexpr std::string_view kFailureSection = "DecrptyAppError";
constexpr std::size_t kMaxRecordedFailures = 1000;  // the newest kept until they are sent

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
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return buf;
}

void MergeInto(ojson& target, const std::string& objectText) {
  try {
    const ojson extra = ojson::parse(objectText);
    if (!extra.is_object()) return;
    for (auto it = extra.begin(); it != extra.end(); ++it) target[it.key()] = it.value();
  } catch (...) {
  }
}

void Send(const std::string& envelope, const std::string& eventKey) {
  brantle::GetWendlowObject()->Report(GetReportTaxpayer(), brantle::FrameTables().gsBaseAppProductCode, envelope,
                                      eventKey);
}

std::string FailureFolder() { return brantle::GetAppPath() + std::string(kFailureFolder); }

}  // namespace

std::string GetRdcjYhxx() { return "{}"; }
std::string GetRdcjRjxx(std::string_view) { return "{}"; }
std::string GetRdcjNetxx() { return "{}"; }

std::string GetPhysicalMacAddressListStr() {
  std::vector<std::string> list;
  ifaddrs* addrs = nullptr;
  if (getifaddrs(&addrs) != 0) return {};
  for (ifaddrs* a = addrs; a; a = a->ifa_next) {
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
    if (allZero) continue;
    bool seen = false;
    for (const auto& s : list) seen = seen || s == text;
    if (!seen) list.push_back(text);
  }
  freeifaddrs(addrs);
  std::string out;
  for (const auto& s : list) out += (out.empty() ? "" : ",") + s;
  return out;
}

std::string GetProductVersionList() {
  const auto& t = brantle::FrameTables();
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

std::string GetReportTaxpayer() {
  std::string taxpayer = win::Trim(brantle::GetCompanyInfoVO().getStringParameter("qysbh"));
  if (!taxpayer.empty()) return taxpayer;
  taxpayer = win::Trim(brantle::GetZevoStaticParam("areaCode"));
  if (taxpayer.size() < 16) taxpayer.append(16 - taxpayer.size(), '0');
  return taxpayer;
}

std::string BuildReportEnvelope(std::string_view content, const std::vector<TReportItem>& items) {
  ojson param = ojson::array();
  for (const auto& item : items) {
    ojson o = ojson::object();
    o["key"] = item.key;
    if (item.valueIsObject) {
      try {
        o["value"] = ojson::parse(item.value);
      } catch (...) {
        o["value"] = item.value;
      }
    } else {
      o["value"] = item.value;
    }
    param.push_back(std::move(o));
  }
  ojson body = ojson::object();
  body["body"]["params"]["param"] = std::move(param);
  body["body"]["files"]["customField"] = ojson::array();
  std::string text = SetParamValue("", "content", content);
  return SetParamValue(text, "gatherData", body.dump());
}

void TAppContainer::TrackMenuEvent(std::string_view params) {
  try {
    std::string aParam = ReadParamValue(params, "trackeventParams");
    for (char& c : aParam)
      if (c == ',') c = ';';
    const std::string themeId = win::Trim(ReadParamValue(aParam, "themeId"));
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
    MergeInto(tracking, GetRdcjRjxx(brantle::GetpSubAppInfo(appCode) ? std::string_view(appCode) : "01"));
    MergeInto(tracking, GetRdcjNetxx());
    Send(BuildReportEnvelope("热点采集", {{themeId, tracking.dump(), false}}), themeId);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TrackMenuEvent Err ") + e.what());
  }
}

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
    ch["type"] = "B";
    const std::string key = "Rdcj_LQMH_ACTION_XL";
    Send(BuildReportEnvelope("热点采集", {{key, ch.dump(), true}}), key);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("ChannelSelectRDCJ Err ") + e.what());
  }
}

void TAppContainer::RecordDecryptFailure(int kind, std::string_view file, std::string_view reason) {
  const std::string folder = FailureFolder();
  if (!win::DirectoryExists(folder) && !win::ForceDirectories(folder))
    throw std::runtime_error("cannot create " + folder);
  std::string code;
  if (kind == 0) code = "0-解密失败";
  else if (kind == -1) code = "-1-校验码不一致";
  std::string envelope = BuildReportEnvelope(
      "解密App失败热点采集",
      {{"iErrorCode", code, false}, {"ErrorInfo", std::string(reason), false}, {"FilePath", std::string(file), false}});
  std::string oneLine;
  for (char c : envelope)
    if (c != '\r' && c != '\n') oneLine += c;
  brantle::TAbsCriticalSection lock;
  const std::string ini = folder + std::string(kFailureFile);
  const std::vector<std::string> kept = win::GetPrivateProfileSection(kFailureSection, ini);
  bool written = false;
  if (kept.size() < kMaxRecordedFailures) {
    written = win::WritePrivateProfileString(kFailureSection, NewGuidText(), oneLine, ini);
  } else {
    // The newest entries only: the oldest give way to the new one.
    std::string text = "[" + std::string(kFailureSection) + "]\r\n";
    for (std::size_t i = kept.size() - (kMaxRecordedFailures - 1); i < kept.size(); ++i) text += kept[i] + "\r\n";
    text += NewGuidText() + "=" + oneLine + "\r\n";
    written = win::WriteFileAtomic(ini, text, true);
  }
  if (!written) throw std::runtime_error("cannot write " + ini);
}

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
    RemoveDirTree(folder);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TrackDecryptAppCfg Err ") + e.what());
  }
}

}  // namespace corvell
