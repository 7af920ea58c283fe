#pragma once
// The assistant's online helps without any window: the caption markup (TStrParse), the
// online-help XML documents read into groups and written from the assistant's list of
// registered functions, the fixed-option list handed to the assistant, and the decision
// whether the assistant is enabled.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

// A caption with "[COLOR=<n>;URL=<params>]text[/COLOR]" spans (tags in any case, spans may
// nest). The plain text is the caption with the tags removed; an opening tag without its
// "]" is plain text, a span without "[/COLOR]" runs to the end.
class TStrParse {
 public:
  struct TSpan {
    std::string color;
    std::string url;
    bool useDefaultBrowser = false;
    std::string tvBrowserType = "webkit";
    std::string text;
  };
  TStrParse() = default;
  explicit TStrParse(std::string_view caption) { Parse(caption); }
  void Parse(std::string_view caption);
  const std::string& PlainText() const { return plain_; }
  const std::vector<TSpan>& Spans() const { return spans_; }

 private:
  std::string plain_;
  std::vector<TSpan> spans_;
};

struct THelpItem {
  std::string id;
  std::string Title;
  TStrParse caption;
  std::string funccode;
  std::string funParams;
};

struct THelpGroup {
  int Mode = 1;
  std::string id = "None";
  std::string comment;
  std::string FontName = "微软雅黑";
  int WaitTime = 4000;
  int BoxWidth = 118;
  int FontSize = 14;
  int FontColor = 255;
  std::vector<std::unique_ptr<THelpItem>> Items;
  int read = 0;
};

// Reads the groups of an online-help document and appends those with items to groups;
// firstHelpParams gets the funParams of the first item of each list read. Errors are
// swallowed: the groups read before the error stay.
void ParseOnlineHelpGroups(std::string_view xml, std::vector<std::unique_ptr<THelpGroup>>& groups,
                           std::string& firstHelpParams);

// The fixed-option list of a group: {"RegInfo":[{"Code":..,"Title":..,"ActType":"4","Params":..}]}.
std::string BuildFixedOptionsJson(const THelpGroup& group);

// The online-help document (GBK bytes, GBK declaration) of the assistant's registered
// functions, a JSON array; "" when the text is shorter than 11 characters, is no array or
// gives no item. keptList receives the array whenever it is one (and is left alone otherwise).
std::string BuildOnlineHelpsXml(std::string_view json, std::string_view groupId, std::string& keptList);

// XML escaping of an attribute value: & < > and ".
std::string XmlEscape(std::string_view text);

// The steps of the assistant's guide from its registered-function list: one
// "\r\n<Step ID=.. ShowFlag=.. FindPath=.. MenuPath=.. ShowParams=.. FormID=..><Content  Title=..>
// content</Content></Step>" per element whose "GuideInfo" is an object; ShowParams gets ";" and
// agentParams appended. Every value is XML-escaped. "" when the text is no array.
std::string BuildDorritGuideSteps(std::string_view regListJson, std::string_view agentParams);
// The template with every "<GuideSteps></GuideSteps>" (ASCII case ignored) holding the steps.
std::string FillGuideTemplate(std::string_view tmpl, std::string_view steps);

// The inputs of the decision whether the assistant is enabled.
struct THelpAgentSettings {
  std::string showHelpFloat = "0";  // the micro portal's or the portal's [MainView] "ShowHelpFloat"
  std::string styleCode;            // the same for "Stylecode"
  std::string frameCode;            // the real frame code
  int frameInnerVer = 0;
  bool otherAssistantInstalled = false;
};
struct THelpAgentState {
  bool enabled = false;
  std::string styleCode;
  bool setAgentStylecode = false;  // the main-frame bag gets "AgentStylecode" = "zs"
};
// The once-per-process part of the decision.
THelpAgentState DecideHelpAgent(const THelpAgentSettings& settings);
// The skin's "ShowHelpFloat" decides last: "1" true, "0" false, else the kept flag.
bool ApplySkinShowHelpFloat(bool kept, std::string_view skinValue);

}  // namespace corvell
