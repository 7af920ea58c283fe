/*
 * Turns settings and parameter texts into typed values, and a start configuration into JSON text.
 * The functions keep no state, and malformed input gives an empty optional, a default or a reason
 * text instead of an exception. For a page's call, ParseFunctionList makes the allow-list and
 * RefusalOf checks the called name against it, using IsUnsafeName and ParseFuncSpec first.
 */
#include "browser/webcs/webcsconfig.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "startup/paramstr.h"
#include "win/text.h"

namespace corvell::webcs {
namespace {

// The key is a separate argument so that the real text and the logged one share this code and
// differ in nothing but the key. Members are written in insertion order, so moving a line changes
// the text.
std::string ConfigText(const TStartConfig& c, const std::string& key) {
  nlohmann::ordered_json j;
  j["IndexPage"] = "about:blank;";
  j["TaskBarIcoMode"] = "2";
  j["AppICON"] = "$(AppDir)\\image\\logo.ico";
  j["AppTitle"] = c.appTitle;
  j["ProductKey"] = key;
  j["Core"] = "CEF";
  j["form"] = {{"form_width", 1010}, {"form_height", 720}, {"OpenMode", "3"}};
  nlohmann::ordered_json browser;
  browser["locale"] = "zh-CN";
  if (c.remoteDebuggingPort) browser["remote_debugging_port"] = *c.remoteDebuggingPort;
  browser["switchhttps"] = false;
  browser["autoClearBuffer"] = 0;
  j["browser"] = browser;
  // Texts that are not UTF-8 (a window title from a skin file) are replaced, not thrown on.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The whole trimmed text has to be a number: " 640 " gives 640, while "64x", an empty text and a
// value too large for int give none.
std::optional<int> ParseInt(std::string_view text) {
  const std::string t = win::Trim(text);
  int v = 0;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  if (t.empty()) return std::nullopt;
  const auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return v;
}

}  // namespace

std::string BuildStartConfig(const TStartConfig& config) { return ConfigText(config, config.productKey); }

std::string StartConfigLogText(const TStartConfig& config) { return ConfigText(config, "***"); }

std::optional<int> ParseRemoteDebuggingPort(std::string_view text) {
  const auto v = ParseInt(text);
  if (!v || *v < 1 || *v > 65535) return std::nullopt;
  return v;
}

std::optional<TFuncSpec> ParseFuncSpec(std::string_view spec) {
  const size_t dot = spec.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  TFuncSpec f{std::string(spec.substr(0, dot)), std::string(spec.substr(dot + 1))};
  if (f.library.empty() || f.exportName.empty() || f.exportName.size() > kMaxExportName) return std::nullopt;
  return f;
}

bool IsUnsafeName(std::string_view name) {
  return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
         name.find("..") != std::string_view::npos;
}

std::vector<std::string> ParseFunctionList(std::string_view text) {
  std::vector<std::string> items;
  size_t i = 0;
  // The bound includes text.size(), so the empty piece after a trailing comma is visited and
  // dropped. For "a.b," the pieces start at 0 and 4, and i = 5 ends the loop.
  while (i <= text.size()) {
    size_t end = text.find(',', i);
    if (end == std::string_view::npos) end = text.size();
    std::string item = win::Trim(text.substr(i, end - i));
    if (!item.empty()) items.push_back(std::move(item));
    i = end + 1;
  }
  return items;
}

std::string RefusalOf(std::string_view spec, const std::vector<std::string>& allowed) {
  // The unsafe check comes before the list, so listing such a name does not allow it. The list
  // comparison is exact, including case.
  if (IsUnsafeName(spec)) return "the name may not hold \"/\", \"\\\" or \"..\"";
  if (!ParseFuncSpec(spec)) return "not of the form library.function";
  for (const std::string& a : allowed)
    if (a == spec) return {};
  return "not in [Browser] WebCSFunctions";
}

TWebCSDlgStyle ReadDlgStyle(std::string_view params) {
  TWebCSDlgStyle s;
  const auto value = [&](std::string_view key) { return ReadParamValue(params, key); };
  s.width = ParseInt(value("width"));
  s.height = ParseInt(value("height"));
  // Zero and negative sizes count as not given, so the dialog keeps its designed size.
  if (s.width && *s.width <= 0) s.width.reset();
  if (s.height && *s.height <= 0) s.height.reset();
  s.showMax = value("showmax") != "0";
  s.showClose = value("showclose") != "0";
  s.title = value("title");
  s.hideBottomBar = value("hidebottombar") != "0";
  s.logo = value("logo");
  s.baseDir = value("BaseDir");
  s.hideTitleBar = value("hidetitlebar") == "1";
  s.fullScreen = value("fullscreen") == "1";
  return s;
}

}  // namespace corvell::webcs
