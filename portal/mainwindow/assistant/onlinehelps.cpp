// The assistant's online helps without any window.
#include "mainwindow/assistant/onlinehelps.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <sstream>

#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/xmldoc.h"
#include "win/text.h"

namespace corvell {
namespace {

// Only text is folded to upper case, so prefix must already be upper case: "[COLOR" matches
// "[color", while a lower-case prefix would never match a letter. pos must not exceed text.size(),
// because the unsigned subtraction would wrap.
bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view prefix) {
  if (text.size() - pos < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[pos + i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != prefix[i]) return false;
  }
  return true;
}

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\r' && c != '\n' && c != '\t') out += c;
  return out;
}

// The search resumes behind each inserted text, so a replacement that contains the searched text
// is not replaced again. from must not be empty, since an empty match is found at every position
// and the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

// Reads decimal text, or hexadecimal after a leading "$": "$FF" gives 255. A missing attribute, an
// empty value, a number out of int range or trailing characters all give def.
int IntAttr(const pugi::xml_node& node, const char* name, int def) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return def;
  const std::string v = a.value();
  try {
    std::size_t used = 0;
    const int n = v.size() > 1 && v[0] == '$' ? std::stoi(v.substr(1), &used, 16) : std::stoi(v, &used, 10);
    // stoi stops quietly at the first foreign character, so the consumed length is compared with
    // the whole text. "12px" consumes 2 of 4 characters and gives def; "$FF" consumes 2, which
    // equals 3 less the "$".
    return used == v.size() - (v[0] == '$' ? 1 : 0) ? n : def;
  } catch (...) {
    return def;
  }
}

// The default stands in for a missing attribute only; one that is present but empty gives "".
// ParseOnlineHelpGroups relies on this to tell an empty id from an absent one.
std::string TextAttr(const pugi::xml_node& node, const char* name, const char* def) {
  const pugi::xml_attribute a = node.attribute(name);
  return a ? std::string(a.value()) : std::string(def);
}

// A missing or null member gives "". Values that are not strings come back as their JSON text, so
// the number 12 becomes "12".
std::string MemberText(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

// One pass copies the caption into plain_ and keeps the open tags on a stack, each with the offset
// in plain_ where its text begins. "a[COLOR=255]b[/COLOR]c" gives the plain text "abc" and one
// span with color "255" and text "b".
void TStrParse::Parse(std::string_view caption) {
  plain_.clear();
  spans_.clear();
  std::vector<std::pair<std::size_t, TSpan>> open;  // plain-text start and the span's attributes
  std::size_t i = 0;
  while (i < caption.size()) {
    // A closing tag counts only while a span is open; a stray one falls through and is copied as
    // plain text.
    if (!open.empty() && StartsWithNoCase(caption, i, "[/COLOR]")) {
      TSpan span = std::move(open.back().second);
      // The text is cut from plain_, so an outer span also holds the text of the spans inside it,
      // without their tags. Spans are stored when they close, so inner ones come before outer
      // ones.
      span.text = plain_.substr(open.back().first);
      open.pop_back();
      spans_.push_back(std::move(span));
      i += 8;
      continue;
    }
    if (StartsWithNoCase(caption, i, "[COLOR")) {
      const std::size_t close = caption.find(']', i + 6);
      if (close != std::string_view::npos) {
        const std::string attrs = RemoveBlanks(caption.substr(i + 6, close - i - 6));
        TSpan span;
        if (!attrs.empty() && attrs[0] == '=') {
          const std::string rest = attrs.substr(1);
          const std::size_t url = rest.find(';');
          // Without a ";" url is npos, and substr then takes the whole rest as the color.
          span.color = rest.substr(0, url);
          if (url != std::string::npos) {
            const std::string after = rest.substr(url + 1);
            if (StartsWithNoCase(after, 0, "URL=")) {
              const std::string params = after.substr(4);
              span.url = brantle::GetFuncParamsValue(params, "url");
              const std::string def = brantle::GetFuncParamsValue(params, "UseDefaultBrowser");
              span.useDefaultBrowser = !def.empty() && def != "0";
              const std::string type = brantle::GetFuncParamsValue(params, "TVBrowserType");
              // An absent or empty type keeps the default set in TSpan.
              if (!type.empty()) span.tvBrowserType = type;
            }
          }
        }
        open.emplace_back(plain_.size(), std::move(span));
        i = close + 1;
        continue;
      }
    }
    plain_ += caption[i];
    ++i;
  }
  // Spans without "[/COLOR]" run to the end.
  while (!open.empty()) {
    TSpan span = std::move(open.back().second);
    span.text = plain_.substr(open.back().first);
    open.pop_back();
    spans_.push_back(std::move(span));
  }
}

// A document without "ShowByID" yields a null node, so the loop simply does not run. Groups are
// appended, and whatever the caller already holds in groups stays.
void ParseOnlineHelpGroups(std::string_view xml, std::vector<std::unique_ptr<THelpGroup>>& groups,
                           std::string& firstHelpParams) {
  try {
    const auto doc = brantle::LoadXmlDocumentFromXML(xml);
    const pugi::xml_node showById = doc->document_element().child("ShowByID");
    for (pugi::xml_node g = showById.first_child(); g; g = g.next_sibling()) {
      if (g.type() != pugi::node_element) continue;
      const pugi::xml_node list = g.child("List");
      // Only an id written as empty drops the group; a missing one reads as "None" and passes. A
      // group without a "List" is dropped too.
      if (TextAttr(g, "id", "None").empty() || !list) continue;
      auto group = std::make_unique<THelpGroup>();
      group->Mode = IntAttr(g, "Mode", 1);
      group->id = TextAttr(g, "id", "None");
      group->WaitTime = IntAttr(g, "WaitTime", 4000);
      group->BoxWidth = IntAttr(g, "BoxWidth", 118);
      group->comment = TextAttr(g, "comment", "");
      group->FontSize = IntAttr(g, "FontSize", 14);
      group->FontName = TextAttr(g, "FontName", "微软雅黑");
      group->FontColor = IntAttr(g, "FontColor", 255);
      group->read = 1;
      bool first = true;
      for (pugi::xml_node it = list.first_child(); it; it = it.next_sibling()) {
        if (it.type() != pugi::node_element) continue;
        const bool isFirst = first;
        // Cleared before the id check, so a first element with an empty id uses up the first place
        // and this list then leaves firstHelpParams alone.
        first = false;
        if (TextAttr(it, "id", "None").empty()) continue;
        auto item = std::make_unique<THelpItem>();
        item->id = TextAttr(it, "id", "None");
        item->Title = TextAttr(it, "Title", "");
        item->caption.Parse(TextAttr(it, "caption", ""));
        // The document separates parameters with "|", which needs no escaping in XML; the rest of
        // the code gets them with "&".
        item->funParams = ReplaceAll(TextAttr(it, "funParams", ""), "|", "&");
        item->funccode = TextAttr(it, "funccode", "");
        // Each list overwrites the value, so with several groups the last list whose first item is
        // kept wins.
        if (isFirst) firstHelpParams = item->funParams;
        group->Items.push_back(std::move(item));
      }
      if (!group->Items.empty()) groups.push_back(std::move(group));
    }
  } catch (...) {
    // An unreadable document keeps the groups read before the error.
  }
}

// Title packs two fields into one text, each ended by a comma. Commas inside them become "#44" to
// keep the fields apart: title "A,B" with caption "C" gives "A#44B,C,".
std::string BuildFixedOptionsJson(const THelpGroup& group) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& item : group.Items) {
    nlohmann::ordered_json o;
    o["Code"] = item->funccode;
    o["Title"] = ReplaceAll(item->Title, ",", "#44") + "," + ReplaceAll(item->caption.PlainText(), ",", "#44") + ",";
    o["ActType"] = "4";
    o["Params"] = item->funParams;
    list.push_back(std::move(o));
  }
  nlohmann::ordered_json root;
  root["RegInfo"] = std::move(list);
  // With the replace handler, bytes that are not valid UTF-8 become the replacement character; the
  // default handler would throw.
  return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Each input character is looked at once, so the "&" of an entity just written is not escaped
// again. Apostrophes pass unchanged, so attribute values must stand in double quotes.
std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string BuildOnlineHelpsXml(std::string_view json, std::string_view groupId, std::string& keptList) {
  brantle::WriteLog("返回数据大小:" + std::to_string(json.size()) + " 数据：" + std::string(json));
  if (json.size() < 11) return {};
  nlohmann::json array;
  try {
    array = nlohmann::json::parse(json);
  } catch (...) {
    return {};
  }
  if (!array.is_array()) return {};
  // Stored before the elements are looked at, so an array without a single object still replaces
  // keptList although the result is "".
  keptList = std::string(json);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("OnlineHelps");
  pugi::xml_node group = root.append_child("ShowByID").append_child("Group");
  group.append_attribute("id") = std::string(groupId).c_str();
  group.append_attribute("Mode") = "2";
  group.append_attribute("BoxWidth") = "158";
  group.append_attribute("FontSize") = "10";
  group.append_attribute("FontName") = "微软雅黑";
  // The leading "$" makes IntAttr read this value as hexadecimal when the document is parsed
  // again.
  group.append_attribute("FontColor") = "$000000";
  group.append_attribute("WaitTime") = "3000";
  pugi::xml_node list = group.append_child("List");
  int index = 0;
  for (const auto& element : array) {
    if (!element.is_object()) continue;
    std::string params = MemberText(element, "Params");
    // The code and caption travel inside the parameters too, since funParams is what an item hands
    // on when it is used.
    params = brantle::SetFuncParamsValue(params, "DorritCode", MemberText(element, "Code"));
    params = brantle::SetFuncParamsValue(params, "DorritTitle", MemberText(element, "Caption"));
    pugi::xml_node item = list.append_child("Item");
    // index counts only the objects, so the ids run from "0" without gaps even when other elements
    // are skipped.
    item.append_attribute("id") = std::to_string(index++).c_str();
    item.append_attribute("Title") = MemberText(element, "Caption").c_str();
    item.append_attribute("caption") = MemberText(element, "Hint").c_str();
    item.append_attribute("funccode") = MemberText(element, "ID").c_str();
    item.append_attribute("funParams") = params.c_str();
  }
  if (index == 0) return {};
  std::ostringstream body;
  doc.save(body, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  // pugixml writes UTF-8 without a declaration here. The GBK declaration is put in front and the
  // whole text converted, so that the declared encoding and the bytes agree.
  const auto gbk = win::Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GBK\"?>" + body.str());
  if (!gbk) {
    brantle::WriteLog("BuildOnlineHelpsXml: the list holds text outside GBK");
    return {};
  }
  return *gbk;
}

// The XML is put together as text, so every value must go through XmlEscape. Elements that are not
// objects, or whose "GuideInfo" is not an object, are skipped.
std::string BuildDorritGuideSteps(std::string_view regListJson, std::string_view agentParams) {
  nlohmann::json array;
  try {
    array = nlohmann::json::parse(regListJson);
  } catch (...) {
    return {};
  }
  if (!array.is_array()) return {};
  std::string steps;
  for (const auto& element : array) {
    if (!element.is_object()) continue;
    const auto info = element.find("GuideInfo");
    if (info == element.end() || !info->is_object()) continue;
    const auto value = [&](const char* name) { return XmlEscape(MemberText(*info, name)); };
    steps += "\r\n<Step ID=\"" + value("ID") + "\" ShowFlag=\"" + value("ShowFlag") + "\" FindPath=\"" +
             value("FindPath") + "\" MenuPath=\"" + value("MenuPath") + "\" ShowParams=\"" +
             XmlEscape(MemberText(*info, "ShowParams") + ";" + std::string(agentParams)) + "\" FormID=\"" +
             value("FormID") + "\"><Content  Title=\"" + value("ContentTitle") + "\">" + value("Content") +
             "</Content></Step>";
  }
  return steps;
}

// Copies the template byte by byte and swaps each empty element for a filled one. The steps go
// straight to the output and are not searched again. Blanks between the two tags prevent a match.
std::string FillGuideTemplate(std::string_view tmpl, std::string_view steps) {
  static constexpr std::string_view kEmpty = "<GuideSteps></GuideSteps>";
  std::string out;
  std::size_t i = 0;
  while (i < tmpl.size()) {
    bool match = tmpl.size() - i >= kEmpty.size();
    for (std::size_t k = 0; match && k < kEmpty.size(); ++k) {
      char a = tmpl[i + k], b = kEmpty[k];
      if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
      // kEmpty is written in mixed case, so both sides are folded. The output has the spelling
      // "<GuideSteps>" whatever the template used.
      if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
      match = a == b;
    }
    if (match) {
      out += "<GuideSteps>";
      out += steps;
      out += "</GuideSteps>";
      i += kEmpty.size();
    } else {
      out += tmpl[i++];
    }
  }
  return out;
}

// "ShowHelpFloat" enables the assistant only when it is exactly "1". The special case below can
// still enable it when that setting is "0".
THelpAgentState DecideHelpAgent(const THelpAgentSettings& s) {
  THelpAgentState state;
  state.enabled = s.showHelpFloat == "1";
  state.styleCode = s.styleCode;
  std::string lower = s.styleCode;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The style is compared in lower case, so "SG" and "sg" both rule this case out. When it does
  // not apply, styleCode goes out with its original spelling.
  if (s.frameCode == "A01" && s.frameInnerVer == 1 && lower != "sg" && s.otherAssistantInstalled) {
    state.styleCode = "zs";
    state.enabled = true;
    state.setAgentStylecode = true;
  }
  return state;
}

bool ApplySkinShowHelpFloat(bool kept, std::string_view skinValue) {
  if (skinValue == "1") return true;
  if (skinValue == "0") return false;
  return kept;
}

}  // namespace corvell
