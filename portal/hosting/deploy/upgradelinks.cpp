/*
 * Works out what the manual upgrade dialog shows, in two separate steps. ReadUpgradeLinkFacts
 * gathers everything from the static parameters, the URL rules, the system configuration and the
 * micro portal's settings. DecideUpgradeLinks then derives captions, targets, visibility and tip
 * text from those facts alone, without reading anything itself. IsOpenableDownloadAddress is a
 * separate check on a target; the decision does not call it.
 */
#include "deploy/upgradelinks.h"

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/records.h"
#include "deploy/urlrules.h"
#include "win/text.h"

namespace corvell {

namespace {

constexpr std::string_view kOneLinkCaption = "点击下载手工升级包";
constexpr std::string_view kDxCaption = "电信下载";
constexpr std::string_view kWtCaption = "网通下载";

// Positions found in the upper-case copy are used on the original text, so both must have the same
// length. An empty `from` is not allowed: pos would never advance. Replaced text is not searched
// again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  const std::string upperText = win::AsciiUpper(text);
  const std::string upperFrom = win::AsciiUpper(from);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = upperText.find(upperFrom, pos);
    if (at == std::string::npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(to);
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string MicroPortalValue(std::string_view key, std::string_view def) {
  const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo();
  if (!micro) return std::string(def);
  return brantle::GetSubAppIndividuationParam(micro->SubAppCode.str(), key, def);
}

}  // namespace

std::string ExpandUpgradeTips(std::string_view value) {
  // The pair "#13#10" is replaced as one unit, so a lone "#13" stays as it is. "a#13#10b#32c"
  // gives two lines, the second with a full-width space before "c".
  return ReplaceAll(ReplaceAll(value, "#13#10", "\n"), "#32", "　");
}

std::string DefaultUpgradeTips(std::string_view noticeType) {
  if (noticeType == "2")
    return "获取升级信息失败，如您的软件不是最新版本，您可以通过点击\n"
           "如下手工升级包链接进行下载。下载完成后请执行手工升级包程序。";
  return "检测到您的软件需升级，但升级包下载失败。您可以通过点击如下\n"
         "手工升级包链接进行下载。下载完成后请执行手工升级包程序。";
}

TUpgradeLinkView DecideUpgradeLinks(const TUpgradeLinkFacts& f) {
  TUpgradeLinkView v;
  v.Address = f.Address;
  v.UrlDownloadCaption = std::string(kOneLinkCaption);
  v.WtCaption = std::string(kOneLinkCaption);
  if (!f.Address.empty()) {
    // One link alone keeps the single-link caption and leaves the second label and image hidden.
    v.BothLinks = !f.Dx.empty() && !f.Wt.empty();
    if (v.BothLinks) {
      v.UrlDownloadCaption = std::string(kDxCaption);
      v.WtCaption = std::string(kWtCaption);
      v.Img2Visible = v.WtVisible = true;
    }
  } else {
    // GetMatchedURL leaves both links empty when no rule matches, so the target below then comes
    // from this service page.
    v.Address = f.ServiceURL;
  }
  // The one link opens the link the rule names, and the address text only when it names none.
  if (!f.Dx.empty())
    v.UrlDownloadTarget = win::Trim(f.Dx);
  else if (!f.Wt.empty())
    v.UrlDownloadTarget = win::Trim(f.Wt);
  else
    v.UrlDownloadTarget = win::Trim(v.Address);
  v.WtTarget = win::Trim(f.Wt);

  const std::string& value = v.BothLinks ? f.DxWtTips : f.NormalTips;
  v.Tips = value.empty() ? DefaultUpgradeTips(f.NoticeType) : ExpandUpgradeTips(value);

  // Comes last so that it also overrides the second link made visible above. Only the exact value
  // "0" hides the controls; targets and tips are kept.
  if (f.ShowDownloadUpgradPack == "0") v.Img1Visible = v.UrlDownloadVisible = v.Img2Visible = v.WtVisible = false;
  return v;
}

std::string UpgradeServiceURL() {
  return brantle::GetSysConfigParam("SysCofig", "UpgradeServiceURL", kDefaultUpgradeServiceURL);
}

TUpgradeLinkFacts ReadUpgradeLinkFacts(std::string_view productVers, std::string_view noticeType) {
  TUpgradeLinkFacts f;
  f.NoticeType = noticeType;
  const std::string area = brantle::GetZevoStaticParam("AreaCode", "");
  const std::string frame = brantle::GetRealFrameCode();
  const std::string gdVer = brantle::GetZevoStaticParam("InnerVerType", "");
  // Fills Dx and Wt along with the address; a rule file that cannot be read gives the same empty
  // values as no match.
  f.Address = GetMatchedURL(area, frame, gdVer, productVers, f.Dx, f.Wt);
  f.ServiceURL = UpgradeServiceURL();
  f.DxWtTips = MicroPortalValue("upgradDxWtTips", "");
  f.NormalTips = MicroPortalValue("upgradNormalTips", "");
  f.ShowDownloadUpgradPack = MicroPortalValue("ShowDownloadUpgradPack", "1");
  return f;
}

bool IsOpenableDownloadAddress(std::string_view target) {
  const std::string lower = win::AsciiLower(target);
  std::size_t hostAt = 0;
  if (lower.rfind("https://", 0) == 0)
    hostAt = 8;
  else if (lower.rfind("http://", 0) == 0)
    hostAt = 7;
  else
    return false;
  if (hostAt >= target.size() || target[hostAt] == '/' || target[hostAt] == '?' || target[hostAt] == '#')
    return false;
  for (unsigned char c : target)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace corvell
