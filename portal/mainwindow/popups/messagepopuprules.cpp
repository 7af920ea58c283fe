#include "mainwindow/popups/messagepopuprules.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

namespace corvell {
namespace {

// The UTF-8 characters of a text (a malformed byte counts as one character).
std::vector<std::string_view> Characters(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > s.size()) n = s.size() - i;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        n = 1;
        break;
      }
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

int MessagePageCount(int total) { return total <= 0 ? 0 : (total + kMessagesPerPage - 1) / kMessagesPerPage; }

std::array<int, kMessagesPerPage> RenumberPageTags(const std::array<int, kMessagesPerPage>& tags, int p) {
  std::array<int, kMessagesPerPage> out = tags;
  if (tags.back() < p || p == 1) {
    for (int i = 0; i < kMessagesPerPage; ++i) out[i] = p + i;
  } else if (p < tags.front() && p > 0) {
    for (int i = 0; i < kMessagesPerPage; ++i) out[i] = p - (kMessagesPerPage - 1) + i;
  }
  return out;
}

std::u16string PageQueryParams(int pageNo) {
  const std::string n = std::to_string(pageNo);
  std::u16string s = u"readState=0;pageNo=";
  s.append(n.begin(), n.end());
  s += u";needRemind=1;pageSize=5;";
  return s;
}

std::string CutTitle(std::string_view title, int maxWidth, const std::function<int(std::string_view ch)>& width) {
  std::vector<std::string_view> chars = Characters(title);
  const auto total = [&] {
    long long w = 0;
    for (std::string_view c : chars) w += width(c);
    return w;
  };
  bool cut = false;
  while (!chars.empty() && total() > maxWidth) {
    chars.pop_back();
    cut = true;
  }
  std::string out;
  for (std::string_view c : chars) out += c;
  if (cut) out += "...";
  return out;
}

std::string TypeTextLines(std::string_view type) {
  std::string out;
  int n = 0;
  for (std::string_view c : Characters(type)) {
    out += c;
    if (++n % 2 == 0) out += '\n';
  }
  return out;
}

std::string MessageDateText(double time) {
  if (time == 0 || !std::isfinite(time) || std::fabs(time) > 3e6) return {};
  // Days since 1899-12-30 to a civil date.
  const long long days = static_cast<long long>(std::floor(time)) - 25569;  // to 1970-01-01
  const std::time_t t = static_cast<std::time_t>(days * 86400);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d.%02d", tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

int MessagePopupLeft(int x, int popupWidth, int arrowHeight, int mainWidth) {
  if (x + popupWidth - arrowHeight + 20 < mainWidth) return x - arrowHeight - 10;
  return mainWidth - popupWidth - 30;
}

std::string MarkReadJson(std::string_view id, std::string_view bizCode) {
  std::int64_t n = 0;
  auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  if (ec != std::errc() || p != id.data() + id.size()) return {};
  nlohmann::ordered_json o;
  o["ID"] = n;
  o["BizCode"] = std::string(bizCode);
  o["State"] = 1;
  o["StateType"] = 0;
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  a.push_back(std::move(o));
  return a.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace corvell
