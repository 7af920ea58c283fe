/*
 * Compares dotted version texts part by part and returns -1, 0 or 1. Numeric parts compare as
 * numbers, others as text.
 */
#include "brantle/versioncmp.h"

#include <string>
#include <vector>

namespace brantle {
namespace {

// Splits at the dots after dropping one leading "V" or "v". Empty parts are kept, so "1..2" gives
// "1", "" and "2". The views point into the caller's text, which must outlive them.
std::vector<std::string_view> Parts(std::string_view v) {
  if (!v.empty() && (v.front() == 'V' || v.front() == 'v')) v.remove_prefix(1);
  std::vector<std::string_view> out;
  if (v.empty()) return out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = v.find('.', start);
    out.push_back(v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

bool AllDigits(std::string_view s) {
  // An empty part is not a number, so it is compared as text.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Integer comparison of digit texts of any length: leading zeros dropped, then by length.
int CompareDigits(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  // Without leading zeros the longer number is the larger: "10" beats "9". At equal length, text
  // order is numeric order, and no conversion can overflow.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  const auto pa = Parts(a);
  const auto pb = Parts(b);
  const std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The shorter version is padded with zeros, so "1.2" equals "1.2.0" and an empty text equals
    // "0".
    const std::string_view x = i < pa.size() ? pa[i] : std::string_view("0");
    const std::string_view y = i < pb.size() ? pb[i] : std::string_view("0");
    int c;
    if (AllDigits(x) && AllDigits(y)) {
      c = CompareDigits(x, y);
    } else {
      const int r = x.compare(y);
      c = r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (c != 0) return c;
  }
  return 0;
}

}  // namespace brantle
