// The upgrade URL rules "UpdateUrlRule.cfg" on arbitrary bytes (GBK text): the loader, the
// matching against caller values taken from the input, the address links and the dialog's
// decision over the result. Input: area NUL frame NUL GD version NUL product versions NUL
// today NUL file bytes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "brantle/records.h"
#include "deploy/upgradelinks.h"
#include "deploy/urlrules.h"
#include "installation.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brantle::FrameTables().gsMicroPortalInfo = nullptr;
  const auto parts = fuzz::SplitInput(data, size, 6);
  const std::string path = fuzz::WriteInstallationFile("UpdateUrlRule.cfg", parts[5]);

  corvell::TURLMap map(parts[0], parts[1], parts[2], parts[3]);
  map.SetToday(parts[4]);
  bool loaded = true;
  try {
    map.SetRuleFile(path);
  } catch (const std::runtime_error&) {
    loaded = false;
  }
  if (!loaded) FUZZ_CHECK(map.Rules().empty());
  const std::string address = map.Match();
  if (map.MatchedRule()) {
    FUZZ_CHECK(address == map.MatchedRule()->Address);
  } else {
    FUZZ_CHECK(address.empty() && map.Dx().empty() && map.Wt().empty());
  }

  std::string dx, wt;
  const std::string viaEntry = corvell::GetMatchedURL(parts[0], parts[1], parts[2], parts[3], dx, wt);
  if (viaEntry.empty()) FUZZ_CHECK(dx.empty() && wt.empty());

  corvell::TUpgradeLinkFacts facts;
  facts.Address = address;
  facts.Dx = map.Dx();
  facts.Wt = map.Wt();
  facts.ServiceURL = std::string(corvell::kDefaultUpgradeServiceURL);
  facts.NormalTips = parts[0];
  const corvell::TUpgradeLinkView view = corvell::DecideUpgradeLinks(facts);
  if (address.empty()) FUZZ_CHECK(view.UrlDownloadTarget == corvell::kDefaultUpgradeServiceURL && !view.BothLinks);
  (void)corvell::IsOpenableDownloadAddress(view.UrlDownloadTarget);
  (void)corvell::IsOpenableDownloadAddress(view.WtTarget);
  return 0;
}
