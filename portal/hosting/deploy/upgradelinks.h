#pragma once
// What the manual upgrade download dialog shows after a failed automatic upgrade: one or
// two links to a manual upgrade package from the upgrade URL rules (or the service page
// when no rule matches), their captions and the tip text. The dialog only applies it.
#include <string>
#include <string_view>

namespace corvell {

inline constexpr std::string_view kDefaultUpgradeServiceURL = "https://service.invalid/service.php?3";

// Everything the decision depends on, as read from the rules and the settings.
struct TUpgradeLinkFacts {
  std::string NoticeType;  // "2": no upgrade information; anything else: the download failed
  std::string Address;     // the matched rule's address text ("" for none)
  std::string Dx;
  std::string Wt;
  std::string ServiceURL;              // opened when no rule matched
  std::string DxWtTips;                // the micro portal's "upgradDxWtTips"
  std::string NormalTips;              // the micro portal's "upgradNormalTips"
  std::string ShowDownloadUpgradPack = "1";
};

struct TUpgradeLinkView {
  bool BothLinks = false;
  std::string UrlDownloadCaption;  // lblUrlDownload
  std::string WtCaption;           // lblwtURL
  bool Img1Visible = true;
  bool UrlDownloadVisible = true;
  bool Img2Visible = false;
  bool WtVisible = false;
  std::string Tips;
  std::string Address;             // the rule's address text, or the service page
  std::string UrlDownloadTarget;   // what a click on lblUrlDownload opens (trimmed)
  std::string WtTarget;            // what a click on lblwtURL opens (trimmed)
};

// The dialog's state. With both links the first opens dx and the second wt; with one link
// it opens the dx link when there is one, else the wt link, else the address text.
TUpgradeLinkView DecideUpgradeLinks(const TUpgradeLinkFacts& facts);

// A tip value of the settings: "#13#10" becomes a line break and "#32" a full-width space.
std::string ExpandUpgradeTips(std::string_view value);
// The tip shown when the settings give none, by notice kind.
std::string DefaultUpgradeTips(std::string_view noticeType);

// The service page: [SysCofig] "UpgradeServiceURL" of the system configuration.
std::string UpgradeServiceURL();

// Reads the area code, frame code and GD version, matches the rules for the product
// versions (code "=" version items separated by ";") and reads the micro portal's tip and
// visibility settings (their defaults without a micro-portal record).
TUpgradeLinkFacts ReadUpgradeLinkFacts(std::string_view productVers, std::string_view noticeType);

// Whether a link target may be handed to the desktop: an http or https address with a host.
bool IsOpenableDownloadAddress(std::string_view target);

}  // namespace corvell
