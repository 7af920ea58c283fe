// The data pack reader: any bytes end as a loaded pack or with a reader text; what loads
// saves as plain ASCII, reloads equal and saves again byte for byte the same.
// Input: the pack file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/exportdbdata.h"
#include "installation.h"
#include "split.h"
#include "win/text.h"

namespace {

bool SameTables(const corvell::cloud::TBaseDataPackInf& a, const corvell::cloud::TBaseDataPackInf& b) {
  if (a.TableCount() != b.TableCount()) return false;
  for (int i = 0; i < a.TableCount(); ++i) {
    const auto& x = a.Table(i);
    const auto& y = b.Table(i);
    if (x.TName != y.TName || x.FldCnt != y.FldCnt || x.Fields.Names != y.Fields.Names ||
        x.Fields.Types != y.Fields.Types || x.Fields.IptTypes != y.Fields.IptTypes || x.Rows.size() != y.Rows.size())
      return false;
    for (size_t r = 0; r < x.Rows.size(); ++r)
      if (x.Rows[r].Values != y.Rows[r].Values) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Installation();  // the cloud log of a private installation (without a Log folder)
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto pack = corvell::cloud::NewDataPack();
  try {
    pack->UnPackDatas(text);
  } catch (const corvell::cloud::EDataPackError& e) {
    FUZZ_CHECK(std::strlen(e.what()) > 0);
    return 0;
  }
  std::string saved;
  pack->PackDatas(saved);
  for (const char c : saved) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
  auto again = corvell::cloud::NewDataPack();
  again->UnPackDatas(saved);
  FUZZ_CHECK(SameTables(*pack, *again));
  for (int i = 0; i < pack->PackInfo.Count(); ++i) {
    const auto& [name, value] = pack->PackInfo.Item(i);
    if (!win::SameTextAscii(name, "PackVer") && name != "Tables") FUZZ_CHECK(again->GetInfo(name) == value);
  }
  std::string resaved;
  again->PackDatas(resaved);
  FUZZ_CHECK(resaved == saved);
  return 0;
}
