// The portal's user and company list as read from its file: the queries and a change,
// which writes the list back; what was written reads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "brantle/portalaccounts.h"
#include "split.h"

namespace {
const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/fuzz_portallist_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = Folder() + "/PortalAccounts.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  brantle::TPortalAccounts accounts(file);
  int32_t id = 0;
  (void)accounts.FindUser("", id);
  (void)accounts.CompanyId("91A");
  (void)accounts.CurrentCompany();
  const auto users = accounts.Users();
  const auto companies = accounts.Companies();
  if (accounts.AddUser("SyncType=2;Mobile=0;Account=fuzz;Name=f") == 0) {
    brantle::TPortalAccounts again(file);
    FUZZ_CHECK(again.Companies().size() == companies.size());
    FUZZ_CHECK(again.Users().size() >= users.size());
  }
  std::remove(file.c_str());
  return 0;
}
