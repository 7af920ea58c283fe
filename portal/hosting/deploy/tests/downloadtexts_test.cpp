// The download texts: the string table and its fallback, placeholders, sizes, rates,
// progress and durations, and the HTTP layer's status and error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "brantle/httpclient.h"
#include "deploy/downloadtexts.h"
#include "deploy/httptexts.h"
#include "webpeer/peer.h"

namespace corvell {
namespace {

// Pins the exact texts users see, from the string table through formatted sizes, rates and
// durations to HTTP status and network errors, mostly with tables of input and expected output.
// The size and progress tests set the decimal separator themselves, and the locale tests change
// LC_ALL for the process and put it back at the end. The last test runs a real failed request
// through the whole chain, from the curl code to the final text.
TEST(DownloadStrings, BuiltInTableStoredAndUnknownTexts) {
  const auto ids = TITDStrings::BuiltInIds();
  EXPECT_EQ(ids.size(), 46u);
  // Collecting the ids in a set drops duplicates, so an equal count proves that each id occurs
  // once. A new built-in text changes both numbers.
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 46u);
  TITDStrings s;
  EXPECT_EQ(s.GetString(105), "正在下载 (%s)...");
  EXPECT_EQ(s.GetString(461), "No");
  // GetString returns the raw text and leaves placeholders such as %1 for a later step to fill.
  EXPECT_EQ(s.GetString(608), "安装程序已下载至\"%1\"，正在打开。");
  s.SetString(103, "完成");
  EXPECT_EQ(s.GetString(103), "完成");  // a stored text wins
  s.SetString(103, "<default>");
  EXPECT_EQ(s.GetString(103), "下载完成！");  // the marker falls back to the built-in text
  EXPECT_EQ(s.GetString(999), "");
  s.SetString(999, "own");
  EXPECT_EQ(s.GetString(999), "own");
}

TEST(DownloadStrings, ReplacePlaceholdersCountsDown) {
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("v" + std::to_string(i));
  EXPECT_EQ(ReplacePlaceholders("%10|%1|%2", ten), "v10|v1|v2");
  // A placeholder without a value stays as it is, so a missing argument is visible and not an
  // error.
  EXPECT_EQ(ReplacePlaceholders("%1 %2 %3", {"a", "b"}), "a b %3");
  EXPECT_EQ(ReplacePlaceholders("%1", {"%2", "x"}), "%2");  // a value is not filled again
  EXPECT_EQ(ReplacePlaceholders("none", {}), "none");
}

TEST(DownloadStrings, FormatSize) {
  TITDStrings s;
  s.SetDecimalSeparator(".");
  // The unit follows from the byte count before rounding: 1073741823 is still below 1 GB, so it
  // shows as 1024.00 MB. KB values are cut and not rounded, 2047 giving 1, while MB and GB are
  // rounded to two decimals.
  struct {
    std::uint32_t bytes;
    const char* number;
    const char* unit;
  } const cases[] = {
      {0, "0", "B"},           {1023, "1023", "B"},           {1024, "1", "KB"},
      {2047, "1", "KB"},       {1048575, "1023", "KB"},        {1048576, "1.00", "MB"},
      {1572864, "1.50", "MB"}, {1073741823, "1024.00", "MB"}, {1073741824, "1.00", "GB"},
      {4294967295u, "4.00", "GB"},
  };
  for (const auto& c : cases) {
    std::string number, unit;
    s.FormatSize(c.bytes, number, unit);
    EXPECT_EQ(number, c.number) << c.bytes;
    EXPECT_EQ(unit, c.unit) << c.bytes;
  }
  s.SetDecimalSeparator(",");
  std::string number, unit;
  s.FormatSize(1572864, number, unit);
  EXPECT_EQ(number, "1,50");
}

TEST(DownloadStrings, ZhCnSeparatorIsAPoint) {
  const char* old = std::getenv("LC_ALL");
  // The text is copied because a later setenv may invalidate the pointer from getenv. The old
  // pointer then serves only to tell whether the variable was set, so an unset one is removed
  // again and not left empty.
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  EXPECT_EQ(SystemDecimalSeparator(), ".");  // also when the locale is not installed
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(SystemDecimalSeparator(), ".");
  if (old) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST(DownloadStrings, ProgressAndSpeed) {
  TITDStrings s;
  s.SetDecimalSeparator(".");
  EXPECT_EQ(s.FormatProgress(1024, 1048576, false), "1 KB of 1.00 MB");
  // The last argument marks the total as unknown, and the text then replaces the number.
  EXPECT_EQ(s.FormatProgress(500, 0, true), "500 B of 未知");
  EXPECT_EQ(s.FormatSpeed(2048), "2 KB/s");
}

TEST(DownloadStrings, FormatTime) {
  TITDStrings s;
  struct {
    double seconds;
    const char* text;
  } const cases[] = {
      {0, "0 秒"},
      {1, "1 秒"},
      {59, "59 秒"},
      {60, "1 分"},
      {61, "1 分, 1 秒"},
      {3600, "1 时"},
      {3660, "1 时, 1 分"},
      {3661, "1 时, 1 分"},
      {86400, "1 天"},
      {86460, "1 天"},  // minutes are never shown with days
      {90000, "1 天, 1 时"},
      {2 * 86400 + 5 * 3600, "2 天, 5 时"},
  };
  // FormatTime takes days, so the seconds are divided by 86400. At most two neighbouring units
  // appear: 3661 seconds drop the last second, and 86460 drop the minute because no hour stands
  // between it and the day.
  for (const auto& c : cases) EXPECT_EQ(s.FormatTime(c.seconds / 86400.0), c.text) << c.seconds;
  EXPECT_EQ(s.FormatTime(-1.0), "未知");
  EXPECT_EQ(s.FormatTime(1e12), "未知");
  EXPECT_EQ(s.FormatTime(std::nan("")), "未知");
  s.SetString(454, "hour");
  s.SetString(455, "hours");
  // 7200 seconds are two hours and take the plural text 455, while one hour takes the singular
  // 454.
  EXPECT_EQ(s.FormatTime(7200 / 86400.0), "2 hours");
  EXPECT_EQ(s.FormatTime(3600 / 86400.0), "1 hour");
}

TEST(DownloadStrings, FormatTimeWithSystemTimeText) {
  const char* old = std::getenv("LC_ALL");
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  TITDStrings s;
  // Any change of text 461 from "No" to "yes" switches to the clock format of the locale: half a
  // day is 12 hours, and 61 seconds add one minute and one second.
  s.SetString(461, "yes");
  EXPECT_EQ(s.FormatTime(0.5 + 61.0 / 86400.0), "12:01:01");
  if (old) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST(HttpLayerTexts, StatusTexts) {
  // Codes without a text of their own, such as 206 and 502, fall back to a general text with the
  // number. 0 stands for a request that got no status.
  struct {
    int status;
    const char* text;
  } const cases[] = {
      {0, "请求异常"},     {100, "继续"},           {200, "成功"},           {201, "已创建"},
      {202, "已接受"},     {203, "非授权信息"},     {204, "无内容"},         {207, "多状态"},
      {300, "多种选择"},   {301, "永久移动"},       {302, "临时移动"},       {303, "查看其他位置"},
      {304, "未修改"},     {307, "临时重定向"},     {400, "错误请求"},       {401, "访问被拒绝"},
      {403, "访问被拒绝"}, {404, "未找到文件"},     {405, "请求方法被禁用"}, {406, "不接受本次请求"},
      {407, "需要验证代理"}, {500, "服务器内部错误"}, {503, "服务不可用"},     {206, "HTTP错误[206]"},
      {502, "HTTP错误[502]"},
  };
  for (const auto& c : cases) EXPECT_EQ(HttpStatusText(c.status), c.text) << c.status;
}

TEST(HttpLayerTexts, ErrorTexts) {
  EXPECT_EQ(WinHttpErrorText(0), "");
  EXPECT_EQ(WinHttpErrorText(12029), "无法连接");
  EXPECT_EQ(WinHttpErrorText(12002), "连接超时");
  EXPECT_EQ(WinHttpErrorText(12152), "无效的服务器响应");
  EXPECT_EQ(WinHttpErrorText(12007), "无法解析服务器名称");
  // A code without a description is shown as eight hexadecimal digits: 12345 is 0x3039. A negative
  // one is read as unsigned, so -1 gives FFFFFFFF.
  EXPECT_EQ(WinHttpErrorText(12345), "00003039");
  EXPECT_EQ(WinHttpErrorText(-1), "FFFFFFFF");
  EXPECT_EQ(WinHttpErrorText(35), "SSL connect error");  // libcurl's own description
  EXPECT_EQ(WinHttpFailureText(12002), "连接超时[12002]");
  EXPECT_EQ(WinHttpFailureText(0), "未知错误[winhttp.dll]");
  EXPECT_EQ(EWinHttp(12152).what(), std::string("无效的服务器响应[12152]"));
  struct {
    int curl;
    // Several curl codes share one result, such as 5 and 6 for name lookup. A code without a
    // counterpart passes through unchanged, as 35 does, so that its curl description can still be
    // found.
    int code;
  } const map[] = {{0, 0}, {7, 12029}, {28, 12002}, {52, 12152}, {8, 12152}, {6, 12007}, {5, 12007}, {35, 35}};
  for (const auto& m : map) EXPECT_EQ(WinHttpErrorOfCurl(m.curl), m.code) << m.curl;
}

TEST(HttpLayerTexts, RefusedLoopbackPort) {
  std::string url;
  {
    sim::webpeer::TWebPeer peer;
    // The address is taken while the server runs and used after it has closed, so the connection
    // is refused.
    url = peer.BaseUrl() + "/";
  }
  brantle::THttpRequest req;
  req.url = url;
  const brantle::THttpResult r = brantle::HttpPerform(req);
  ASSERT_FALSE(r.Completed());
  EXPECT_EQ(WinHttpFailureText(WinHttpErrorOfCurl(r.curlCode)), "无法连接[12029]");
}

}  // namespace
}  // namespace corvell
