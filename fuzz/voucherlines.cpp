// The views' readers of the payment service's line lists on arbitrary text: the
// certificate lines of the employee payment certificate and the paid lines of the
// electronic vouchers, grouped into vouchers with every block ticked.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "views/dzjfpz/DzjfpzPresenter.h"
#include "views/zgjfzm/ZgjfzmPresenter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto lines = dunmere::zgjfzm::ParseCertificateLines(text);
    for (const auto& line : lines) (void)dunmere::zgjfzm::LineAmount(line, "sjtfe");
  } catch (const std::runtime_error&) {
  }
  try {
    const auto lines = dunmere::dzjfpz::ParseLines(text);
    const std::vector<bool> ticked(lines.size(), true);
    const auto vouchers = dunmere::dzjfpz::BuildVouchers(lines, ticked, 1, "20260101");
    for (const auto& v : vouchers) (void)dunmere::dzjfpz::SignText(v, "20260101000000000");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
