#pragma once
// The rules of the page lists' pages that do not need a window: the tab text of a caption,
// the script a page's parameters inject, the loading line.
#include <string>
#include <string_view>

namespace corvell {

// Tab texts are cut at this many GBK bytes.
inline constexpr std::size_t kTabCaptionBytes = 20;

// The caption whole when it has at most 20 GBK bytes, else the characters that fit into 20
// bytes followed by "..." (no half character). A character outside GBK counts as two bytes;
// "about:blank" shows as "空白页".
std::string TabCaptionText(std::string_view caption);

// The caption of a new page: the given one, else the address ("空白页" for none or
// "about:blank").
std::string NewTabText(std::string_view caption, std::string_view url);

// The parameter "Script" with the two-character sequences "\r" and "\n" turned into a
// carriage return and a line feed.
std::string PageScriptOfParams(std::string_view params);
// The parameter "language", "JavaScript" when empty.
std::string PageScriptLanguageOfParams(std::string_view params);
// Pages run only JavaScript ("JavaScript" or "JScript", any ASCII case).
// (Header-only: the page control's library uses it without the platform layer.)
inline bool IsJavaScriptLanguage(std::string_view language) {
  const auto same = [&](std::string_view name) {
    if (language.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = language[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      char n = name[i];
      if (n >= 'A' && n <= 'Z') n = static_cast<char>(n - 'A' + 'a');
      if (c != n) return false;
    }
    return true;
  };
  return same("JavaScript") || same("JScript");
}

// The status line while a page loads: "正在加载页面[<percent>%]，请稍候......".
std::string LoadingStatusText(int percent);

}  // namespace corvell
