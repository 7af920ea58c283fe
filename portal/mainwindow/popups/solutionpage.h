#pragma once
// The solution page of an HTML message box: a JSON detail {"type":"solution","content":
// [{"key":...,"value":...},...]} becomes a local HTML page listing each possible cause with
// its remedy. Qt-free.
#include <optional>
#include <string>
#include <string_view>

namespace corvell {

// HTML text with & < > " ' escaped; other bytes stay as they are.
std::string HtmlEscape(std::string_view text);

struct TSolutionPage {
  bool solution = false;  // "type" is "solution" in any case
  std::string html;       // the page (only for a solution with a "content" array)
};
// The page of a detail text; nullopt with the reason when the text is no JSON object.
// Keys and values are escaped, so markup of a message never runs in the local page.
std::optional<TSolutionPage> BuildSolutionPage(std::string_view detail, std::string& error);

// The page's file: [individuation] "MsgBoxDetailsPath" when set, else "Image/MsgBox/
// MsgBox_" + the time as HHNNSSZZZ + ".html" under the program folder.
std::string SolutionPageFile(std::string_view configuredPath, std::string_view programDir, int hour, int minute,
                             int second, int millisecond);

}  // namespace corvell
