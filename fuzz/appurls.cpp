// The application URL list "AppComs\YYZX\AppUrls.json" on arbitrary bytes (UTF-8, else
// read as GBK): the loader, both lookups with a key taken from the input, and the entry
// and list bindings over whatever the file holds. Input: lookup key NUL file bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "brantle/records.h"
#include "deploy/jsonappurls.h"
#include "installation.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool made = std::filesystem::create_directories(fuzz::Installation() + "AppComs/YYZX");
  (void)made;
  brantle::FrameTables().gsMicroPortalInfo = nullptr;
  const auto parts = fuzz::SplitInput(data, size, 2);
  const std::string& key = parts[0];
  fuzz::WriteInstallationFile("AppComs/YYZX/AppUrls.json", parts[1]);

  corvell::TAppUrlsHelper helper;
  std::string id = "unset";
  auto byCode = helper.FindByAppCode(key, id);
  FUZZ_CHECK(byCode || id.empty());
  if (byCode) FUZZ_CHECK(id == byCode->Get_id());
  auto byId = helper.FindById(key);
  if (!helper.HasList()) {
    FUZZ_CHECK(!byCode && !byId);
    return 0;
  }
  auto list = helper.Root()->AppUrlsList();
  const int count = list->Count();
  FUZZ_CHECK(count >= 0);
  for (int i = 0; i < count && i < 64; ++i) {
    auto entry = list->Entry(i);
    FUZZ_CHECK(entry);
    (void)entry->Get_desc();
    (void)entry->Get_AppCenterID();
    auto userData = entry->Get_userData();
    for (int j = 0; j < userData->Count() && j < 8; ++j) (void)userData->Item(j)->ToJsonText();
    entry->Set_url("https://example.invalid/p.zip");
    FUZZ_CHECK(entry->Get_url() == "https://example.invalid/p.zip");
  }
  (void)helper.Root()->Get_Version();
  (void)helper.Root()->ToJsonText();
  return 0;
}
