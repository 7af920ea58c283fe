// Container configuration steps: micro portal and display order.
#include "hosting/containercfg.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "brantle/config.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "startup/microportalhooks.h"
#include "win/ini.h"
#include "win/text.h"

namespace corvell {
namespace {

// These sort keys rank the special places around the configured AppIndex values. kFirst lies below
// kSecond, and kNoIndex lies one below kBaseLast, so an application without a usable index still
// comes before a base application that is placed last. The ranking holds only for configured
// values between kSecond and kBaseLast.
constexpr std::int64_t kBaseLast = 2146483649;
constexpr std::int64_t kNoIndex = 2146483648;
constexpr std::int64_t kFirst = -999999;
constexpr std::int64_t kSecond = -99998;

bool SameCode(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
         });
}

// The whole trimmed text must be a number: " 12 " gives 12, while "", "12a" and a value too large
// for 64 bits give kNoIndex.
std::int64_t ToIndex(std::string_view text) {
  const std::string t = win::Trim(text);
  std::int64_t v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return kNoIndex;
  return v;
}

}  // namespace

bool SetMicroPortal(std::string_view code) {
  auto& t = brantle::FrameTables();
  const std::string d = win::Trim(brantle::GetSysConfigParam("MircoPortal", "DefaultApp"));
  if (!d.empty()) {
    t.gsDefaultMicroPortalInfo = brantle::GetpSubAppInfo(d);
    if (t.gsDefaultMicroPortalInfo) GetAppContainer()->GetAppMainViewEntity(d, true);
  }
  // An empty code leaves before the loop, so the flags already set on the records stay as they
  // are.
  if (code.empty()) return false;
  bool found = false;
  for (auto& rec : t.gsSubAppInfoList) {
    // Once found is set, a second record with the same code loses its flag too. A code without
    // record clears the flags but leaves gsMicroPortalInfo unchanged.
    rec->MicroPortal = !found && rec->SubAppCode.str() == code;
    if (rec->MicroPortal) {
      t.gsMicroPortalInfo = rec.get();
      found = true;
    }
  }
  return found;
}

void SortSubApps() {
  auto& t = brantle::FrameTables();
  const bool nameLast = IsTrueText(brantle::GetSysConfigParam("SysCofig", "SysNameLast"), false) ||
                        win::Trim(brantle::GetSysConfigParam("SysCofig", "SysNameLast")) == "1";
  const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo();
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  for (std::size_t i = 0; i < t.gsSubAppInfoList.size(); ++i) {
    auto& rec = *t.gsSubAppInfoList[i];
    std::int64_t index;
    // The base application is tested first, so it keeps its own place even if it is the micro
    // portal as well.
    if (SameCode(rec.SubAppCode.str(), t.Const_BaseAppCode))
      index = nameLast ? kBaseLast : kFirst;
    else if (&rec == micro)
      index = nameLast ? kFirst : kSecond;
    else
      index = ToIndex(brantle::GetSubAppIndividuationParam(rec.SubAppCode.str(), "AppIndex"));
    rec.TagVO.setStringParameter("displayindex", std::to_string(index));
    order.emplace_back(index, i);
  }
  // Records with equal keys, such as several without an AppIndex, must keep their present order,
  // hence the stable sort.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::unique_ptr<brantle::TSubAppInfo>> list;
  std::vector<std::string> codes;
  for (const auto& [index, i] : order) {
    // The code list is rebuilt in step with the records because both are matched by position. The
    // code has to be read before the next line moves the record out and leaves a null pointer
    // behind.
    codes.push_back(i < t.gsSubInfoIndexs.size() ? t.gsSubInfoIndexs[i] : t.gsSubAppInfoList[i]->SubAppCode.str());
    list.push_back(std::move(t.gsSubAppInfoList[i]));
  }
  t.gsSubAppInfoList = std::move(list);
  t.gsSubInfoIndexs = std::move(codes);
}

bool IsCloseQueryOnSwitch() {
  const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo();
  const std::string code = micro ? micro->SubAppCode.str() : std::string();
  const std::string v = code.empty() ? "1" : brantle::GetSubAppIndividuationParam(code, "ShowCloseQueryWhenSwitch", "1");
  return v == "1";
}

void InstallMicroPortalHooks() {
  TMicroPortalHooks hooks;
  hooks.sysConfigParam = [](std::string_view section, std::string_view key, std::string_view def) {
    // The micro portal is looked up at each call, not once at installation, so the hooks may be
    // installed before it is chosen and they follow a later change.
    const brantle::TSubAppInfo* mp = brantle::GetMicroPortalInfo();
    return mp ? brantle::GetSubAppSysConfigParam(mp->SubAppCode.str(), section, key, def) : std::string(def);
  };
  hooks.hasSysConfigKey = [](std::string_view section, std::string_view key) {
    const brantle::TSubAppInfo* mp = brantle::GetMicroPortalInfo();
    return mp && win::TIniFile(brantle::GetSubAppSysConfigFile(mp->SubAppCode.str())).ValueExists(section, key);
  };
  hooks.appCode = [] {
    const brantle::TSubAppInfo* mp = brantle::GetMicroPortalInfo();
    return mp ? mp->SubAppCode.str() : std::string();
  };
  hooks.currentSubAppCode = [] { return HostState().gsCurSubAppCode; };
  SetMicroPortalHooks(std::move(hooks));
}

}  // namespace corvell
