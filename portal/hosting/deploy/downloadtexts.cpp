// The download engine's texts and formats (see deploy/downloadtexts.h).
#include "deploy/downloadtexts.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

#include "win/text.h"

namespace corvell {
namespace {

struct TBuiltInText {
  int id;
  const char* text;
};

// Searched by id, so the order of rows does not matter. The pairs from 450/451 to 456/457 serve a
// count of one and other counts, and 461 is a switch that FormatTime reads.
constexpr TBuiltInText kBuiltInTexts[] = {
    {100, "获取文件信息..."},
    {101, "开始下载..."},
    {102, "下载中..."},
    {105, "正在下载 (%s)..."},
    {103, "下载完成！"},
    {104, "下载失败"},
    {200, "正在下载附加文件"},
    {201, "安装程序正在下载附加文件，请稍候..."},
    {250, "抱歉，文件无法下载。请检查你的链接。"},
    {251, "抱歉，文件无法下载。请检查你的链接。"},
    {300, "文件:"},
    {301, "速度:"},
    {302, "状态:"},
    {303, "已用时间:"},
    {304, "剩余时间:"},
    {305, "当前文件:"},
    {306, "总进度:"},
    {400, "未知"},
    {450, "秒"},
    {451, "秒"},
    {452, "分"},
    {453, "分"},
    {454, "时"},
    {455, "时"},
    {456, "天"},
    {457, "天"},
    {458, "%1 %2/s"},
    {459, "%1 %2 of %3 %4"},
    {460, "%1 %2 of 未知"},
    {461, "No"},
    {470, "B"},
    {471, "KB"},
    {472, "MB"},
    {473, "GB"},
    {500, "细节"},
    {501, "隐藏"},
    {502, "重试"},
    {600, "升级安装程序"},
    {601, "正在检查更新..."},
    {602, "正在检查更新..."},
    {603, "安装程序有新版 %2，当前版本为 %1。是否立即下载？"},
    {604, "安装程序已经是最新版本。"},
    {605, "你希望安装程序检查是否有新版本吗？（需联网）"},
    {606, "检查更新失败，将会继续安装当前（%1）"},
    {607, "安装程序已更新，正在打开。"},
    {608, "安装程序已下载至\"%1\"，正在打开。"},
};

// A text set to this marker counts as not set, and GetString falls back to the built-in one.
constexpr const char* kDefaultMarker = "<default>";

// The search goes on behind the inserted text, so a replacement containing the searched text
// cannot make the loop endless. An empty search text would match everywhere.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

std::string FixedTwo(double value, const std::string& separator) {
  char buf[64];
  // std::to_chars ignores the locale and writes a dot, which is then swapped for the separator:
  // 1.5 becomes 1.50, or 1,50 with a comma.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0.00");
  const std::size_t dot = s.find('.');
  if (dot != std::string::npos) s.replace(dot, 1, separator);
  return s;
}

// The time of day of a date-time value in the user's time format.
std::string SystemTimeText(double days) {
  // Whole days are dropped: 1.25 leaves 0.25, which is 21600000 ms or 06:00:00. A fraction just
  // below 1 can round up to a full day and is then shown as midnight.
  const double fraction = days - std::floor(days);
  long long ms = std::llround(fraction * 86400000.0);
  if (ms >= 86400000LL) ms = 0;
  std::tm tm{};
  tm.tm_hour = static_cast<int>(ms / 3600000);
  tm.tm_min = static_cast<int>(ms / 60000 % 60);
  tm.tm_sec = static_cast<int>(ms / 1000 % 60);
  // Completes a valid date, 1 January 2000, although just the time is printed.
  tm.tm_mday = 1;
  tm.tm_year = 100;
  char buf[128];
  std::size_t n = 0;
  // A separate locale object leaves the process-wide locale alone. If the environment's locale
  // cannot be loaded, the 24-hour form is used.
  if (locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {
    n = strftime_l(buf, sizeof buf, "%X", &tm, loc);
    freelocale(loc);
  } else {
    n = std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  }
  return std::string(buf, n);
}

}  // namespace

std::string ReplacePlaceholders(std::string_view text, const std::vector<std::string>& values) {
  std::string out(text);
  // Counting down replaces %10 before %1; otherwise %10 would become the first value followed by a
  // 0.
  for (std::size_t k = values.size(); k >= 1; --k) ReplaceAll(out, "%" + std::to_string(k), values[k - 1]);
  return out;
}

std::string SystemDecimalSeparator() {
  std::string separator = ".";
  if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // Copied before freelocale, because the text belongs to the locale object.
    if (radix && *radix) separator = radix;
    freelocale(loc);
  }
  return separator;
}

TITDStrings::TITDStrings() : decimalSeparator_(SystemDecimalSeparator()) {
  strings_.clear();
  for (const TBuiltInText& t : kBuiltInTexts) strings_[std::to_string(t.id)] = t.text;
}

std::string TITDStrings::BuiltInString(int id) {
  for (const TBuiltInText& t : kBuiltInTexts)
    if (t.id == id) return t.text;
  return {};
}

std::vector<int> TITDStrings::BuiltInIds() {
  std::vector<int> ids;
  for (const TBuiltInText& t : kBuiltInTexts) ids.push_back(t.id);
  return ids;
}

// A text set to empty is returned as such; an id that is neither set nor built in gives an empty
// text too.
std::string TITDStrings::GetString(int id) const {
  auto it = strings_.find(std::to_string(id));
  if (it != strings_.end() && it->second != kDefaultMarker) return it->second;
  return BuiltInString(id);
}

void TITDStrings::SetString(int id, std::string_view text) { strings_[std::to_string(id)] = std::string(text); }

// Bytes and KB are whole numbers, with KB rounded down: 1536 gives 1 KB. MB and GB get two rounded
// decimals, so 1048576 gives 1.00 MB, and 1073741823, one byte short of a GB, gives 1024.00 MB.
void TITDStrings::FormatSize(std::uint32_t b, std::string& number, std::string& unit) const {
  if (b < 1024) {
    number = std::to_string(b);
    unit = GetString(470);
  } else if (b > 1073741823u) {
    number = FixedTwo(static_cast<double>(b) / 1073741824.0, decimalSeparator_);
    unit = GetString(473);
  } else if (b > 1048575u) {
    number = FixedTwo(static_cast<double>(b) / 1048576.0, decimalSeparator_);
    unit = GetString(472);
  } else {
    number = std::to_string(b >> 10);
    unit = GetString(471);
  }
}

std::string TITDStrings::FormatProgress(std::uint32_t done, std::uint32_t total, bool totalMissing) const {
  std::string doneNumber, doneUnit;
  FormatSize(done, doneNumber, doneUnit);
  // The total is ignored here, so callers pass 0.
  if (totalMissing) return ReplacePlaceholders(GetString(460), {doneNumber, doneUnit});
  std::string totalNumber, totalUnit;
  FormatSize(total, totalNumber, totalUnit);
  return ReplacePlaceholders(GetString(459), {doneNumber, doneUnit, totalNumber, totalUnit});
}

std::string TITDStrings::FormatSpeed(std::uint32_t bytesPerSecond) const {
  std::string number, unit;
  FormatSize(bytesPerSecond, number, unit);
  return ReplacePlaceholders(GetString(458), {number, unit});
}

std::string TITDStrings::Amount(std::uint32_t n, int one, int other) const {
  return std::to_string(n) + " " + GetString(n == 1 ? one : other);
}

// With text 461 set to Yes the value is printed as a time of day; the built-in No selects amounts
// with units.
std::string TITDStrings::FormatTime(double days) const {
  if (win::SameTextAscii(GetString(461), "Yes")) {
    if (!std::isfinite(days)) return GetString(400);
    return SystemTimeText(days);
  }
  // A duration that is no whole number of seconds between 0 and 2^32 - 1 cannot be shown.
  const double seconds = std::nearbyint(days * 86400.0);
  if (!std::isfinite(seconds) || seconds < 0.0 ||
      seconds > static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return GetString(400);
  const auto s = static_cast<std::uint32_t>(seconds);
  const std::uint32_t d = s / 86400, h = (s / 3600) % 24, m = (s / 60) % 60, x = s % 60;
  // Shows the largest unit and the one right below it, which is left out when zero: 90061 seconds
  // give 1 day and 1 hour, while 86460 give just 1 day, as the minute is not looked at.
  if (d > 0) return Amount(d, 456, 457) + (h != 0 ? ", " + Amount(h, 454, 455) : std::string());
  if (h > 0) return Amount(h, 454, 455) + (m != 0 ? ", " + Amount(m, 452, 453) : std::string());
  if (m > 0) return Amount(m, 452, 453) + (x != 0 ? ", " + Amount(x, 450, 451) : std::string());
  return Amount(x, 450, 451);
}

}  // namespace corvell
