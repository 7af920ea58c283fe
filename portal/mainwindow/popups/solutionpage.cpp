/*
 * Turns a JSON message detail into HTML text and chooses a file path for it; nothing is written to
 * disk here. BuildSolutionPage checks the type and the content array, then appends one numbered
 * block per entry, with its texts read by TextOf and passed through HtmlEscape. Text that is no
 * JSON object gives nullopt and an error, but an object of another type, or one without the array,
 * gives a page with empty html, so a caller has to check both.
 */
#include "mainwindow/popups/solutionpage.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace corvell {
namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A missing key, a null or a j that is no object gives empty text; other values are dumped, so the
// number 5 becomes "5". The replace handler keeps dump from throwing on invalid UTF-8.
std::string TextOf(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<TSolutionPage> BuildSolutionPage(std::string_view detail, std::string& error) {
  // The false turns exceptions off; bad input comes back as a discarded value instead.
  nlohmann::json j = nlohmann::json::parse(detail.begin(), detail.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "the detail is no JSON object";
    return std::nullopt;
  }
  TSolutionPage page;
  page.solution = Lower(TextOf(j, "type")) == "solution";
  if (!page.solution) return page;
  auto content = j.find("content");
  if (content == j.end() || !content->is_array()) return page;
  std::string& h = page.html;
  h += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n";
  h += "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n";
  h += "<head>\n";
  h += "<title></title>\n";
  h += "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EDGE\" />\n";
  h += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n";
  h += "<meta name=\"description\" content=\"\" />\n";
  h += "<meta name=\"keywords\" content=\"\" />\n";
  h += "<link href=\"style_info.css\" rel=\"stylesheet\" type=\"text/css\" />\n";
  h += "</head>\n";
  h += "<body>\n";
  h += "  <div class=\"info\">\n";
  h += "    <div class=\"info_list\">\n";
  h += "      <dl>\n";
  h += "        <dt>问题产生的可能原因：</dt>\n";
  int n = 0;
  for (const nlohmann::json& e : *content) {
    // Counts every entry, even one that is no object, which yields a block with empty texts.
    ++n;
    h += "        <dd>\n";
    h += "          <div>" + std::to_string(n) + "、" + HtmlEscape(TextOf(e, "key")) + "</div>\n";
    h += "          <div style=\" height:10px;\"></div>\n";
    h += "          <div class=\"info_title\"> 解决方法：</div>\n";
    h += "          <span>" + HtmlEscape(TextOf(e, "value")) + "</span>\n";
    h += "          <div class=\"line_1\">&nbsp;</div>\n";
    h += "        </dd>\n";
  }
  h += "      </dl>\n";
  h += "    </div>\n";
  h += "  </div>\n";
  h += "</body>\n";
  h += "</html>\n";
  return page;
}

std::string SolutionPageFile(std::string_view configuredPath, std::string_view programDir, int hour, int minute,
                             int second, int millisecond) {
  if (!configuredPath.empty()) return std::string(configuredPath);
  char stamp[16];
  // For 9:05:07 and 42 ms the stamp is "090507042". The remainders keep it to nine digits for
  // non-negative input, well within the buffer.
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%03d", hour % 100, minute % 100, second % 100, millisecond % 1000);
  std::string dir(programDir);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "Image/MsgBox/MsgBox_" + stamp + ".html";
}

}  // namespace corvell
