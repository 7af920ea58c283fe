// The simulated authority's state (see state.h).
#include "state.h"

#include <pugixml.hpp>

#include "win/text.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace sim::authority {
namespace {

using nlohmann::json;

// A request the state refuses: answered type "ERROR" with the peer's own code.
struct TRefusal {
  // Does not derive from std::exception, so Answer needs its own catch clause for it, and a catch
  // of std::exception inside a handler lets a refusal pass through unchanged. Seal relies on this.
  std::string code, message;
};

// The peer's own error codes.
constexpr const char* kNotJson = "S0001";      // 请求报文不是有效的JSON
// Also answers a member that is present but malformed (maxid, jsnf), an empty new password in
// "0025" and a code that Process has no branch for.
constexpr const char* kMissingKey = "S0002";   // 请求报文缺少节点
// "0021" also uses this for a tax office that is not the unit's own.
constexpr const char* kOtherUnit = "S0003";    // 请求的单位不存在
// For a poll, this also covers a serial that exists but was sent under a different code.
constexpr const char* kUnknownSerial = "S0004";
// The submitted document could not be decoded or parsed, or one of its fields failed a check. The
// message carries the reason.
constexpr const char* kBadDocument = "S0005";
constexpr const char* kDuplicate = "S0006";
// The request was well formed, but the employee, assessed item, declaration, agreement or arrears
// line it names is not in the state.
constexpr const char* kUnknownRecord = "S0007";
// Raised by Void when a line of the declaration has already been paid.
constexpr const char* kNotAllowed = "S0009";
constexpr const char* kWrongPassword = "S0010";
// An exception other than a refusal came out of a handler, for example a JSON member of an
// unexpected type. Answer turns it into this code so that the caller still gets an envelope.
constexpr const char* kFault = "S0011";

// How a code carries its data, for business codes put into it by a script.
enum class TCoding { Json, Xml, XmlGz, XmlResult /* Base64 XML whose code is cljgcode */ };

// What Answer has to know about a code before any handler runs: whether its result is collected by
// polling, and how scripted data must be encoded.
struct TCodeRow {
  const char* code;
  // When true, a successful request is answered "not ready", and the real answer is kept under the
  // request's yblsh until polls collect it.
  bool polled;
  // Read for scripted answers only. The handlers choose their own encoding, so a handler whose
  // format changes needs this column changed with it, or scripts will answer in the old format.
  TCoding coding;
};

// A new code needs a row here and a branch in Process. Without the row IsServed reports false for
// it, and without the branch Process refuses it. "0003" and "0006" are Json because their data is
// an object, even though one member of that object holds compressed XML.
const TCodeRow kCodes[] = {
    {"0001", true, TCoding::Xml},     {"0002", false, TCoding::Json},    {"0003", true, TCoding::Json},
    {"0004-01", false, TCoding::Json}, {"0004-02", false, TCoding::Json}, {"0005", false, TCoding::XmlGz},
    {"0006", true, TCoding::Json},     {"0007", true, TCoding::Xml},      {"0008", false, TCoding::Json},
    {"0009", false, TCoding::Json},    {"0010", true, TCoding::XmlGz},    {"0011", true, TCoding::Json},
    {"0012", true, TCoding::Json},     {"0013", false, TCoding::Json},    {"0014", true, TCoding::Json},
    {"0015", true, TCoding::Json},     {"0016", true, TCoding::Json},     {"0017", true, TCoding::Json},
    {"0018", false, TCoding::Json},    {"0019", false, TCoding::Json},    {"0020", true, TCoding::Xml},
    {"0021", true, TCoding::Xml},      {"0022", true, TCoding::XmlResult}, {"0023", false, TCoding::Json},
    {"0024", true, TCoding::Json},     {"0025", true, TCoding::Json},     {"0026", true, TCoding::Json},
    {"0027", false, TCoding::Json},    {"0028", false, TCoding::Json},    {"0029", false, TCoding::Json},
    {"0030", true, TCoding::Xml},
    {"0031", false, TCoding::Json},    {"0032", true, TCoding::Json},
};

// Returns null for a code outside the table. BusinessData and ScriptedData treat null like Json,
// while IsPolled treats it as not polled.
const TCodeRow* RowOf(const std::string& code) {
  for (const TCodeRow& row : kCodes)
    if (code == row.code) return &row;
  return nullptr;
}

// The five members are present in each answer, with JSON null for those that do not apply, so a
// success has a null errorCode and a refusal has null data.
std::string Envelope(const std::string& type, const json& data, const json& errorCode, const json& errorMessage) {
  json e = json::object();
  e["type"] = type;
  e["data"] = data;
  e["errorCode"] = errorCode;
  e["errorMessage"] = errorMessage;
  e["reason"] = nullptr;
  // Texts taken from a request may hold bytes that are not UTF-8: they are replaced.
  return e.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The data may be a string, as for Base64 text, or an object or array that is embedded as JSON
// without a second encoding.
std::string Ready(const json& data) { return Envelope("SUCCESS", data, nullptr, nullptr); }
std::string Refused(const std::string& code, const std::string& message) {
  return Envelope("ERROR", nullptr, code, message);
}

// Works byte by byte. The four replaced characters are ASCII, so multi-byte UTF-8 sequences pass
// through intact.
std::string Esc(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The text of a member: strings as they are, numbers as JSON writes them, else empty.
std::string Text(const json& object, const char* key) {
  // A value that is not an object gives "" instead of throwing, so callers can compare members
  // without testing for them first. The consequence is that an absent member and an empty one look
  // the same.
  if (!object.is_object()) return "";
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  // A number 12 becomes "12" and true becomes "true", so a seed may write identifiers as numbers
  // and still match the text of a request.
  return it->dump();
}

// An empty value still produces the element, as in <xm></xm>, so the client finds the same set of
// elements whatever the seed leaves out. The name is written unescaped and must be a valid element
// name.
std::string Leaf(const char* name, const std::string& value) {
  return std::string("<") + name + ">" + Esc(value) + "</" + name + ">";
}

// Leaves for the members of an object, in the order given.
std::string Leaves(const json& object, std::initializer_list<const char*> names) {
  std::string out;
  for (const char* name : names) out += Leaf(name, Text(object, name));
  return out;
}

std::string Document(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML>" + inner + "</taxML>";
}

// Compression comes before Base64, and only for XmlGz. Any other value, XmlResult included, gives
// plain Base64 of the XML.
std::string Coded(const std::string& xml, TCoding coding) {
  return coding == TCoding::XmlGz ? TAuthorityPeer::Base64Encode(TAuthorityPeer::GzipBytes(xml))
                                  : TAuthorityPeer::Base64Encode(xml);
}

// Returns a reference into the body, valid as long as the body is. An empty string counts as
// present, so a caller that needs a value must test for that itself, as "0025" and "0029" do. Many
// handlers call it just for the check and drop the result.
const std::string& Need(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) throw TRefusal{kMissingKey, std::string("请求报文缺少节点：") + key};
  return it->get_ref<const std::string&>();
}

// An empty array passes; the handlers then loop zero times.
const json& NeedArray(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_array()) throw TRefusal{kMissingKey, std::string("请求报文缺少节点：") + key};
  return *it;
}

// Local time with fixed-width fields, so these texts sort in time order and the first ten
// characters are the date. Declared depends on both.
std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  return buffer;
}

// The length test comes first and guards the indexing after it. "2025-09" and "2025-12" pass;
// "2025-00" fails on the zero month and "2025-13" because the last digit is above 2.
bool IsMonth(const std::string& s) {
  return s.size() == 7 && std::isdigit(static_cast<unsigned char>(s[0])) && s[4] == '-' &&
         std::all_of(s.begin(), s.begin() + 4, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
         std::isdigit(static_cast<unsigned char>(s[5])) && std::isdigit(static_cast<unsigned char>(s[6])) &&
         (s[5] == '0' ? s[6] != '0' : (s[5] == '1' && s[6] <= '2'));
}

// Strict, for values a client submits: the number must reach the end of the text and must not be
// negative. "12.50" passes; "12.50x", "-1" and "" do not.
bool IsAmount(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && v >= 0;
}

// The element children of a node.
std::vector<pugi::xml_node> Elements(pugi::xml_node node) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element) out.push_back(c);
  return out;
}

// pugixml returns an empty node for a missing child, and its text is "". A missing element is
// therefore caught by the later check of its value, not here.
std::string ChildText(pugi::xml_node node, const char* name) { return node.child(name).text().as_string(); }

// Lenient counterpart of IsAmount, for values already stored: it takes the leading number and
// gives 0 when there is none, so "" is 0 and "12x" is 12.
double Amount(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  return end && end != s.c_str() ? v : 0;
}

std::string Money(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

// A copy without the state's own members (those starting with "_").
json Public(const json& object) {
  // Keeps bookkeeping such as "_paid" out of answers. Handlers that return seed objects whole as
  // JSON pass them through here, whereas those that list their members by name do not need it.
  json out = json::object();
  for (const auto& [key, value] : object.items())
    if (key.empty() || key[0] != '_') out[key] = value;
  return out;
}

// Ignores ASCII case. The size comparison must come first, because std::equal here has no end for
// the second range.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const std::vector<std::pair<std::string, bool>>& TAuthorityState::Codes() {
  // Built once, on the first call. The reference stays valid for the rest of the program, so
  // callers may hold on to it.
  static const std::vector<std::pair<std::string, bool>> codes = [] {
    std::vector<std::pair<std::string, bool>> out;
    for (const TCodeRow& row : kCodes) out.emplace_back(row.code, row.polled);
    return out;
  }();
  return codes;
}

bool TAuthorityState::IsServed(const std::string& code) { return RowOf(code) != nullptr; }

bool TAuthorityState::IsPolled(const std::string& code) {
  const TCodeRow* row = RowOf(code);
  return row && row->polled;
}

TAuthorityState::TAuthorityState(const std::string& seedJson) {
  // Parsing with exceptions turned off gives a discarded value for bad text. That value is not an
  // object, so the next test rejects malformed JSON and a wrong top-level type together.
  seed_ = json::parse(seedJson, nullptr, false);
  if (!seed_.is_object() || !seed_.contains("unit") || !seed_["unit"].is_object() ||
      !seed_["unit"].contains("djxh"))
    throw std::runtime_error("authority seed: not a JSON object with a unit");
  // Replaces a missing or mistyped list with an empty one. Handlers can then loop over these
  // members without checking, and the const lookups in them find the key present.
  for (const char* list : {"registrations", "employees", "assessed", "arrears", "agreements"})
    if (!seed_.contains(list) || !seed_[list].is_array()) seed_[list] = json::array();
  if (!seed_.contains("rules") || !seed_["rules"].is_object()) seed_["rules"] = json::object();
  // Versions rise in seed order, so the first paging run delivers employees in the order the seed
  // lists them.
  for (json& employee : seed_["employees"]) Touch(employee);
  // Overwrites a "_paid" the seed may carry, so each arrears line starts unpaid.
  for (json& line : seed_["arrears"]) line["_paid"] = false;
}

// The version is the cursor that EmployeePage pages by. Code that changes an employee must call
// this afterwards, or a client whose cursor is already past that employee will not be sent the
// change.
void TAuthorityState::Touch(json& employee) {
  employee["_version"] = ++version_;
  employee["_gxsj"] = NowText();
}

// The pointer leads into the seed and is meant for use within the current request. Adding or
// removing employees would invalidate it.
json* TAuthorityState::FindEmployee(const std::string& rydjxh) {
  for (json& e : seed_["employees"])
    if (Text(e, "djxh") == rydjxh) return &e;
  return nullptr;
}

// Searches across the employee's registrations, so the first item with the cbxzId is found
// whichever registration holds it.
json* TAuthorityState::FindItem(json& employee, const std::string& cbxzId) {
  for (json& r : employee["registrations"])
    for (json& item : r["items"])
      if (Text(item, "cbxzId") == cbxzId) return &item;
  return nullptr;
}

// The key is a parameter because the codes name the same number differently: kjywrdjxh, djxh,
// zzdjxh or dwdjxh. A missing key is refused by Need as S0002, a different unit here as S0003.
void TAuthorityState::CheckUnit(const json& body, const char* key) const {
  const std::string& djxh = Need(body, key);
  if (djxh != Text(seed_["unit"], "djxh")) throw TRefusal{kOtherUnit, "请求的单位不存在：" + djxh};
}

// Replaces the whole rule of that name. A client is sent the new one from "0002" only if its "md5"
// differs from the one the client reports, so a changed rule needs a changed "md5".
bool TAuthorityState::SetRule(const std::string& name, const std::string& ruleJson) {
  json rule = json::parse(ruleJson, nullptr, false);
  if (name.empty() || !rule.is_object()) return false;
  seed_["rules"][name] = std::move(rule);
  return true;
}

// Sets the wage on each item of the employee and stores the text as given, without the check that
// declared wages go through.
bool TAuthorityState::SetEmployeeWage(const std::string& rydjxh, const std::string& wage) {
  json* employee = FindEmployee(rydjxh);
  if (!employee) return false;
  for (json& r : (*employee)["registrations"])
    for (json& item : r["items"]) {
      item["jfgz"] = wage;
      // The contribution base follows the wage, so "0006" and the amounts in EmployeeLines change
      // too. An item without a base object is left without one.
      if (item.contains("jfjs") && item["jfjs"].is_object()) item["jfjs"]["jfjs"] = wage;
    }
  // Moves the employee behind all others in paging order, so the next "0003" or "0006" request
  // with an older cursor returns it again.
  Touch(*employee);
  return true;
}

// Lists the serials of accepted wage declarations ("0004-01", "0004-02"). Daily declarations are
// kept elsewhere and do not appear.
std::vector<std::string> TAuthorityState::Submissions() const {
  std::vector<std::string> out;
  for (const auto& [yblsh, submission] : submissions_) out.push_back(yblsh);
  return out;
}

// Steps queue up per code and are used in the order added, one for each request. Polls do not use
// them up.
void TAuthorityState::AddScript(const std::string& code, TCodeScript step) {
  scripts_[code].push_back(std::move(step));
}

// Drops the steps still waiting. Answers already kept for polling stay as they are, including
// those a script shaped.
void TAuthorityState::ClearScripts() { scripts_.clear(); }

// A business failure travels inside a SUCCESS envelope, so the code has to sit where the client
// looks for it: in a JSON object, in cljgcode for "0022", or in the code element of the other XML
// answers.
std::string TAuthorityState::BusinessData(const std::string& code, const TCodeScript& step) const {
  const TCodeRow* row = RowOf(code);
  const std::string message = step.message.empty() ? "业务处理失败" : step.message;
  if (!row || row->coding == TCoding::Json) return Ready(json{{"code", step.code}, {"message", message}});
  if (row->coding == TCoding::XmlResult)
    return Ready(Coded(Document(Leaf("cljgcode", step.code) + Leaf("message", message)), TCoding::Xml));
  return Ready(Coded(Document(Leaf("code", step.code) + Leaf("message", message)), row->coding));
}

std::string TAuthorityState::ScriptedData(const std::string& code, const TCodeScript& step) const {
  // RawData passes the text on untouched, which lets a script send data that is not properly
  // encoded. Data, below, applies the code's usual encoding to the text.
  if (step.kind == TScriptKind::RawData) return Ready(json(step.message));
  const TCodeRow* row = RowOf(code);
  if (!row || row->coding == TCoding::Json) return Ready(json(step.message));
  return Ready(Coded(step.message, row->coding == TCoding::XmlResult ? TCoding::Xml : row->coding));
}

// Handles both a first request and a poll. A request goes through the next script step, then the
// handler, then, for a polled code, into the kept answers. A poll just reads those kept answers
// and runs no handler.
std::string TAuthorityState::Answer(const std::string& code, bool isPoll, const std::string& body,
                                    TAnswerAction& action) {
  // Set before anything else, so that each path that does not choose another action sends the
  // returned text.
  action = TAnswerAction::Send;
  if (isPoll) {
    const json poll = json::parse(body, nullptr, false);
    if (!poll.is_object()) return Refused(kNotJson, "请求报文不是有效的JSON");
    auto it = poll.find("yblsh");
    if (it == poll.end() || !it->is_string()) return Refused(kMissingKey, "请求报文缺少节点：yblsh");
    auto p = polled_.find(it->get<std::string>());
    // A serial kept under another code is reported as unknown, so a poll cannot collect a
    // different service's answer.
    if (p == polled_.end() || p->second.code != code)
      return Refused(kUnknownSerial, "业务流水号不存在：" + it->get<std::string>());
    // With a count of 2, the first two polls get "not ready" and the third gets the answer. The
    // entry is not removed, so later polls get the same answer again.
    if (p->second.notReady > 0) {
      --p->second.notReady;
      return TAuthorityPeer::NotReadyAnswer();
    }
    return p->second.final;
  }

  // A script of the code comes before the state.
  TCodeScript step;
  bool scripted = false;
  auto s = scripts_.find(code);
  if (s != scripts_.end() && !s->second.empty()) {
    // The step is copied before pop_front destroys the element. It is used up here even if the
    // request later turns out to be invalid.
    step = s->second.front();
    s->second.pop_front();
    scripted = true;
  }
  const bool polled = IsPolled(code);
  if (scripted) {
    // Most of these steps answer before the body is parsed, so they apply to any request and leave
    // the authority's data unchanged. Steps that break go on to the part below, which needs a
    // valid request.
    switch (step.kind) {
      case TScriptKind::Unauthorized: action = TAnswerAction::Unauthorized; return "";
      case TScriptKind::Close: action = TAnswerAction::Close; return "";
      case TScriptKind::Stall: action = TAnswerAction::Stall; return "";
      case TScriptKind::NotJson: return "<html><body>服务暂不可用</body></html>";
      case TScriptKind::NotJsonData: return Ready(json("<html><body>服务暂不可用</body></html>"));
      case TScriptKind::Error: return Envelope(step.type, nullptr, step.code, step.message);
      case TScriptKind::NotReady:
        // A code without polling has no kept answer to count down, so the remaining count goes
        // back to the front of the queue. With polls 3, this request puts back 2, the next puts
        // back 1 and the third puts back nothing: three "not ready" answers before the following
        // step or normal handling.
        if (!polled) {
          if (step.polls > 1) {
            TCodeScript rest = step;
            --rest.polls;
            scripts_[code].push_front(rest);
          }
          return TAuthorityPeer::NotReadyAnswer();
        }
        // For a polled code the request is processed normally; the step's count is applied further
        // down, when the answer is kept.
        break;
      case TScriptKind::BusinessCode:
      case TScriptKind::Data:
      case TScriptKind::RawData: break;
    }
  }

  const json request = json::parse(body, nullptr, false);
  if (!request.is_object()) return Refused(kNotJson, "请求报文不是有效的JSON");
  std::string final;
  std::string yblsh;
  try {
    // Checked before scripted answers as well, because the serial is the key under which the
    // answer is kept.
    if (polled) yblsh = Need(request, "yblsh");
    if (scripted && step.kind == TScriptKind::BusinessCode) final = BusinessData(code, step);
    else if (scripted && (step.kind == TScriptKind::Data || step.kind == TScriptKind::RawData))
      final = ScriptedData(code, step);
    else final = Process(code, request);
  } catch (const TRefusal& r) {
    return Refused(r.code, r.message);
  } catch (const std::exception& e) {
    // A seed or request the state cannot work with (a member of another type, …).
    return Refused(kFault, std::string("模拟局端处理异常：") + e.what());
  }
  // Codes without polling are finished here, whether they succeeded or not.
  if (!polled) return final;
  // A refusal of the state answers the request itself.
  const json parsed = json::parse(final, nullptr, false);
  // Anything but SUCCESS goes back at once and nothing is kept, so a later poll with that serial
  // finds no entry from this request.
  if (!parsed.is_object() || parsed.value("type", "") != "SUCCESS") return final;
  // A repeated serial overwrites the earlier entry and restarts its count. By now the handler has
  // already changed the state: "0012", for instance, has marked lines paid before the client polls
  // for the outcome.
  TPolled& kept = polled_[yblsh];
  kept.code = code;
  kept.body = body;
  kept.final = final;
  kept.notReady = pollsBeforeReady_;
  // The step's own count replaces the configured one. If the step also has a code, the final
  // answer becomes that error, although the handler has run and its changes to the state remain.
  if (scripted && step.kind == TScriptKind::NotReady) {
    kept.notReady = step.polls;
    if (!step.code.empty()) kept.final = Envelope(step.type, nullptr, step.code, step.message);
  }
  return TAuthorityPeer::NotReadyAnswer();
}

// Throws TRefusal for refusals, which Answer turns into an envelope. Codes that share a handler
// pass the code along so that the handler can tell them apart.
std::string TAuthorityState::Process(const std::string& code, const json& body) {
  if (code == "0001") return Registration(body);
  if (code == "0002") return Rules(body);
  if (code == "0003" || code == "0006") return EmployeePage(code, body);
  if (code == "0004-01" || code == "0004-02") return WageDeclaration(code, body);
  if (code == "0005") return WageResult(body);
  if (code == "0007") return Assessed(body);
  if (code == "0008") return DailyDeclaration(body);
  if (code == "0009") return DailyResult(body);
  if (code == "0010" || code == "0022") return EmployeeLines(code, body);
  if (code == "0011") return Agreements(body);
  if (code == "0012") return Pay(body);
  if (code == "0013" || code == "0031") return BatchResult(code, body);
  if (code == "0014") return Arrears(body);
  if (code == "0015") return VoidVoucher(body);
  if (code == "0016") return IssueVouchers(body);
  if (code == "0017") return Deduction(body);
  if (code == "0018") return Void(body);
  if (code == "0019") return VoidResult(body);
  if (code == "0020") return Declared(body);
  if (code == "0021") return Calculated(body);
  if (code == "0030") return Certificates(body);
  if (code == "0032") return Seal(body);
  // Compares text, which works because the codes here have four digits. "0030" sorts after "0029"
  // and so stays outside the range.
  if (code >= "0023" && code <= "0029") return Payer(code, body);
  throw TRefusal{kMissingKey, "服务代码不存在：" + code};
}

// ---- Employer registration ("0001") and rules ("0002") ----

std::string TAuthorityState::Registration(const json& body) {
  Need(body, "yblsh");
  CheckUnit(body, "kjywrdjxh");
  const json& unit = seed_["unit"];
  // One office element per tax office, in the order the registrations first name them: the
  // unit's own for a registration that names none.
  std::vector<std::pair<std::string, std::string>> offices;  // office code, its agencies
  for (const json& r : seed_["registrations"]) {
    // The unit's office is the fallback only when the member is missing. A registration that has
    // the member with an empty value forms a group under the empty code.
    const std::string code = r.contains("zgswjgDm") ? Text(r, "zgswjgDm") : Text(unit, "zgswjgDm");
    // A linear search in a vector instead of a map, since a map would sort the offices by code and
    // lose the order of first appearance.
    auto office = std::find_if(offices.begin(), offices.end(), [&](const auto& o) { return o.first == code; });
    if (office == offices.end()) office = offices.insert(offices.end(), {code, std::string()});
    // This reference is good for the current registration only, because inserting another office
    // may move the vector's elements.
    std::string& agencies = office->second;
    std::string items;
    for (const json& item : r["items"])
      items += "<dwCbxz>" +
               Leaves(item, {"zsxmDm", "zspmDm", "zszmDm", "tcqBm", "tcqMc", "dwcbjfztDm", "dwcbjfztMc",
                             "dwcbtslbDm", "dwcbtslbMc", "jsbzDm", "ksjfyf", "tzjfyf"}) +
               "</dwCbxz>";
    agencies += "<dwCbxx>" +
                Leaves(r, {"yxbz", "sbjbjgDm", "sbjbjgMc", "dwsbbm", "xzqhDm", "xzqhMc", "lxrxm", "lxdh", "lxdz",
                           "yzbm", "dwcbztDm", "dwcbztMc", "tsdwlbDm", "tsdwlbMc", "djzclxDm", "sshyDm"}) +
                "<dwCbxzlist>" + items + "</dwCbxzlist></dwCbxx>";
  }
  std::string list;
  for (const auto& [code, agencies] : offices) {
    // Another office's name and branch come from its first registration ("" when absent).
    const json* named = &unit;
    if (code != Text(unit, "zgswjgDm"))
      for (const json& r : seed_["registrations"])
        if (r.contains("zgswjgDm") && Text(r, "zgswjgDm") == code) {
          named = &r;
          break;
        }
    // Name and branch may come from another office's registration, but jfrztDm is the unit's for
    // each office.
    list += "<dwDjxx>" + Leaf("zgswjgDm", code) + Leaf("zgswjgMc", Text(*named, "zgswjgMc")) +
            Leaf("jfrztDm", Text(unit, "jfrztDm")) + Leaf("zgswksDm", Text(*named, "zgswksDm")) +
            Leaf("zgswksMc", Text(*named, "zgswksMc")) + "<dwCbxxList>" + agencies + "</dwCbxxList></dwDjxx>";
  }
  const std::string xml = Document(Leaf("code", "00000") + Leaf("message", "成功") + "<dwDjxxList>" + list +
                                   "</dwDjxxList>");
  return Ready(Coded(xml, TCoding::Xml));
}

// Returns the rules whose "md5" differs from the client's. If the client sends "a1" and the stored
// rule has "a1", the name is left out; if the stored rule has "b2", the full rule is sent. Names
// without a stored rule are left out as well, so an empty object means there is nothing to update.
std::string TAuthorityState::Rules(const json& body) {
  Need(body, "swjgdm");
  const json& asked = NeedArray(body, "gzwjLb");
  json out = json::object();
  const json& rules = seed_["rules"];
  for (const json& entry : asked) {
    const std::string name = Text(entry, "name");
    auto rule = rules.find(name);
    if (rule != rules.end() && Text(*rule, "md5") != Text(entry, "md5")) out[name] = *rule;
  }
  return Ready(out);
}

// ---- Employees ("0003") and contribution bases ("0006"), paged by a cursor ----

std::string TAuthorityState::EmployeePage(const std::string& code, const json& body) {
  // Example with a page size of 2 and versions 1 to 5: an empty maxid returns versions 1 and 2
  // with code 88888 and maxid 2; maxid 2 returns 3 and 4; maxid 4 returns 5 with code 00000; maxid
  // 5 returns the "nothing to update" code.
  CheckUnit(body, "kjywrdjxh");
  const std::string gxsj = Need(body, "gxsj");
  const std::string maxid = Need(body, "maxid");
  long after = 0;
  if (!maxid.empty()) {
    char* end = nullptr;
    after = std::strtol(maxid.c_str(), &end, 10);
    // The whole text must be a non-negative number. An empty maxid skips this block and starts
    // from the beginning.
    if (!end || *end != '\0' || after < 0) throw TRefusal{kMissingKey, "请求报文节点格式不正确：maxid"};
  }
  std::vector<const json*> rows;
  for (const json& e : seed_["employees"])
    if (e["_version"].get<long>() > after) rows.push_back(&e);
  // Seed order is not version order once SetEmployeeWage has touched an employee. Without the
  // sort, the last row of a page might not hold its highest version, and the next page would skip
  // or repeat employees.
  std::sort(rows.begin(), rows.end(),
            [](const json* a, const json* b) { return (*a)["_version"].get<long>() < (*b)["_version"].get<long>(); });
  if (rows.empty()) {
    const bool staff = code == "0003";
    // Echoes the client's own cursor, so a client that stores what it receives keeps its position.
    return Ready(json{{"code", staff ? "20003" : "20001"},
                      {"message", staff ? "没有需要更新的职工参保信息" : "没有需要更新的职工缴费基数"},
                      {"data", nullptr},
                      {"maxid", maxid},
                      {"gxsj", gxsj}});
  }
  // Must be worked out before the resize below cuts the rows down to one page.
  const bool more = rows.size() > static_cast<size_t>(pageSize_);
  rows.resize(std::min(rows.size(), static_cast<size_t>(pageSize_)));
  // The cursor is the version of the last row sent, so the page size must be at least 1 for there
  // to be a last row.
  const std::string pageMaxid = std::to_string((*rows.back())["_version"].get<long>());
  const std::string pageGxsj = Text(*rows.back(), "_gxsj");
  std::string list;
  if (code == "0003") {
    for (const json* e : rows) {
      std::string registrations;
      for (const json& r : (*e)["registrations"]) {
        std::string items;
        for (const json& item : r["items"])
          items += "<ygCbxz>" +
                   Leaves(item, {"cbxzId", "zsxmDm", "zspmDm", "zszmDm", "jfgz", "ksjfyf", "tzjfyf", "yxbz", "tcqBm",
                                 "tcqMc", "rycbztDm", "rycbztMc", "rycbtslbDm", "rycbtslbMc"}) +
                   "</ygCbxz>";
        registrations += "<ygCbxx>" +
                         Leaves(r, {"sbjbjgDm", "dwsbbm", "ygsbbm", "hjlxMc", "hjlxDm", "sbhm", "yddh", "txdz"}) +
                         "<ygCbxzList>" + items + "</ygCbxzList></ygCbxx>";
      }
      list += "<ygDjxx>" + Leaves(*e, {"djxh", "jfrsbh", "xm", "sfzjlx", "sfzjhm", "gjDm", "csrq", "sex"}) +
              "<ygCbxxList>" + registrations + "</ygCbxxList></ygDjxx>";
    }
    list = "<ygDjxxList>" + list + "</ygDjxxList>";
  } else {
    for (const json* e : rows)
      for (const json& r : (*e)["registrations"])
        for (const json& item : r["items"]) {
          // An item without a base still gets an entry, with yxqq, yxqz and jfjs empty.
          const json base = item.value("jfjs", json::object());
          list += "<sbfYgJfjsCxYg>" + Leaf("cbxzid", Text(item, "cbxzId")) + Leaves(base, {"yxqq", "yxqz", "jfjs"}) +
                  "</sbfYgJfjsCxYg>";
        }
    list = "<sbfYgJfjsCxYgList>" + list + "</sbfYgJfjsCxYgList>";
  }
  // The cursor is given twice, inside the compressed document and as plain members of the
  // surrounding JSON object, with the same values in both.
  const std::string xml = Document(Leaf("gxsj", pageGxsj) + Leaf("maxid", pageMaxid) + list);
  return Ready(json{{"code", more ? "88888" : "00000"},
                    {"message", more ? "还有后续数据" : "成功"},
                    {"data", Coded(xml, TCoding::XmlGz)},
                    {"maxid", pageMaxid},
                    {"gxsj", pageGxsj}});
}

// ---- Contribution-wage declarations ("0004-01", "0004-02") and their results ("0005") ----

std::string TAuthorityState::WageDeclaration(const std::string& code, const json& body) {
  // The complete document is checked before anything is stored, so a refused declaration leaves no
  // trace and its yblsh can be used again. An accepted one is kept for "0005"; it does not change
  // the wages in the employee records.
  const std::string yblsh = Need(body, "yblsh");
  const std::string& data = Need(body, "data");
  if (submissions_.count(yblsh)) throw TRefusal{kDuplicate, "业务流水号重复：" + yblsh};
  // Builds the refusal without throwing it, so the throw stays visible at each check.
  auto bad = [](const std::string& why) { return TRefusal{kBadDocument, "申报报文校验不通过：" + why}; };
  std::string xml;
  try {
    xml = TAuthorityPeer::GunzipBytes(TAuthorityPeer::Base64Decode(data));
  } catch (const std::exception&) {
    throw bad("data不是压缩后的Base64文本");
  }
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) throw bad("XML格式不正确");
  const bool annual = code == "0004-01";
  pugi::xml_node root = doc.document_element();
  if (std::string(root.name()) != "taxML") throw bad("根节点不是taxML");
  const std::string type = annual ? "SbfDwNdjfgzSbBcRequest" : "SbfDwjfgzSbBcRequest";
  if (root.attribute("xsi:type").as_string() != type) throw bad("xsi:type不是" + type);
  pugi::xml_node head = root.child(annual ? "sbfDwNdjfgzSbBcHead" : "sbfDwjfgzSbBcHead");
  if (!head) throw bad("缺少申报表头");
  const json& unit = seed_["unit"];
  if (ChildText(head, "djxh") != Text(unit, "djxh")) throw bad("登记序号不是本单位的：" + ChildText(head, "djxh"));
  const std::string office = ChildText(head, "zgswjgDm");
  // The office may be the unit's own or that of one of its registrations. The test for an empty
  // value keeps a registration without an office from matching a document without one.
  bool knownOffice = office == Text(unit, "zgswjgDm");
  for (const json& r : seed_.value("registrations", json::array()))
    knownOffice = knownOffice || (!office.empty() && Text(r, "zgswjgDm") == office);
  if (!knownOffice) throw bad("主管税务机关代码不正确：" + office);
  pugi::xml_node list = root.child(annual ? "sbfDwNdygDetailList" : "sbfDwRcjfgzYgDetailList");
  if (!list) throw bad("缺少职工明细");
  json employees = json::array();
  for (pugi::xml_node detail : Elements(list)) {
    const std::string ygdjxh = ChildText(detail, "ygdjxh");
    json* employee = FindEmployee(ygdjxh);
    if (!employee) throw bad("职工不存在：" + ygdjxh);
    json items = json::array();
    for (pugi::xml_node item :
         Elements(detail.child(annual ? "sbfDwNdygCbxxDetailList" : "sbfDwRcygCbxxDetailList"))) {
      const std::string cbxzId = ChildText(item, "cbxzId");
      if (!FindItem(*employee, cbxzId)) throw bad("职工" + ygdjxh + "的参保险种不存在：" + cbxzId);
      const std::string xjfgz = ChildText(item, "xjfgz");
      if (!IsAmount(xjfgz)) throw bad("缴费工资格式不正确：" + xjfgz);
      const std::string sxny = ChildText(item, "sxny");
      // The annual form must not contain the element at all, so even an empty sxny is refused. The
      // other form requires a valid month.
      if (annual && item.child("sxny")) throw bad("年度申报不填写生效月份：" + cbxzId);
      if (!annual && !IsMonth(sxny)) throw bad("生效月份格式不正确：" + sxny);
      items.push_back(json{{"cbxzId", cbxzId}, {"xjfgz", xjfgz}, {"sxny", sxny}});
    }
    employees.push_back(json{{"ygdjxh", ygdjxh}, {"items", items}});
  }
  TSubmission& kept = submissions_[yblsh];
  kept.code = code;
  kept.employees = std::move(employees);
  return Ready(json{{"code", "00000"}, {"message", "申报已受理"}});
}

std::string TAuthorityState::WageResult(const json& body) {
  const std::string yblsh = Need(body, "yblsh");
  auto it = submissions_.find(yblsh);
  if (it == submissions_.end()) throw TRefusal{kUnknownSerial, "业务流水号不存在：" + yblsh};
  TSubmission& s = it->second;
  // The first processingQueries_ queries for a declaration are answered "not ready": with 2, the
  // third gets the result. The count belongs to the declaration, so each one waits separately.
  if (s.queries < processingQueries_) {
    ++s.queries;
    return TAuthorityPeer::NotReadyAnswer();
  }
  std::string list;
  for (const json& e : s.employees) {
    json* employee = FindEmployee(Text(e, "ygdjxh"));
    std::string items;
    for (const json& item : e["items"]) {
      // The outcome is set by the seed, not by the declared wage: an item whose seed entry has a
      // text in "sbyy" is reported with cljg "2" and that text, any other with "1" and an empty
      // sbyy.
      const json* seeded = employee ? FindItem(*employee, Text(item, "cbxzId")) : nullptr;
      const std::string sbyy = seeded ? Text(*seeded, "sbyy") : "";
      items += "<sbfYgCbxzsbjgCx>" + Leaf("cbxzId", Text(item, "cbxzId")) + Leaf("cljg", sbyy.empty() ? "1" : "2") +
               Leaf("sbyy", sbyy) + "</sbfYgCbxzsbjgCx>";
    }
    list += "<sbfYgsbjgCx>" + Leaf("ygdjxh", Text(e, "ygdjxh")) + "<sbfYgCbxzsbjgCxList>" + items +
            "</sbfYgCbxzsbjgCxList></sbfYgsbjgCx>";
  }
  const std::string xml =
      Document(Leaf("code", "00000") + Leaf("message", "处理完成") + "<sbfYgsbjgCxList>" + list + "</sbfYgsbjgCxList>");
  return Ready(Coded(xml, TCoding::XmlGz));
}

// ---- Assessed items ("0007"), the daily declaration ("0008", "0009") and its employee lines ----

// The assessed items that a kept declaration (not voided) does not hold; with the seed's
// "relistDeclared" true, every assessed item, declared or not (as an authority that leaves
// the filtering to the client).
std::string TAuthorityState::Assessed(const json& body) {
  Need(body, "yblsh");
  CheckUnit(body, "kjywrdjxh");
  const bool relist = seed_.value("relistDeclared", false);
  std::string list;
  for (const json& item : seed_["assessed"]) {
    // The mark is set by DailyDeclaration and cleared again by Void, so an item comes back into
    // this list once its declaration is voided.
    if (item.value("_declared", false) && !relist) continue;
    list += "<sbfDwhzHdxx>" +
            Leaves(item, {"dwhdid", "sblsh", "xxh", "zgswjgDm", "sbjbjgDm", "dwsbbm", "hdscrq", "fkssqq", "fkssqz",
                          "zsxmDm", "zspmDm", "zszmDm", "jfrs", "jfjs", "jfbl", "yjfe", "sfczmx", "jhsx", "sjly", "zzgzze",
                          "xzSbfsDm", "zjtzlsh"}) +
            "</sbfDwhzHdxx>";
  }
  // An empty result has its own code, 30001, and no list element, but still comes in a SUCCESS
  // envelope.
  const std::string xml = list.empty() ? Document(Leaf("code", "30001") + Leaf("message", "没有核定信息"))
                                       : Document(Leaf("code", "00000") + Leaf("message", "成功") +
                                                  "<sbfDwhzHdxxList>" + list + "</sbfDwhzHdxxList>");
  return Ready(Coded(xml, TCoding::Xml));
}

// Fills with zeros up to 20 characters: prefix "3201" and serial 7 give "3201", fifteen zeros and
// "7". The counter is shared by the different kinds of number. The length test keeps the unsigned
// subtraction from wrapping when prefix and digits already reach 20.
std::string TAuthorityState::NewNumber(const std::string& prefix) {
  std::string digits = std::to_string(++serial_);
  return prefix + std::string(prefix.size() + digits.size() < 20 ? 20 - prefix.size() - digits.size() : 0, '0') +
         digits;
}

json* TAuthorityState::FindAssessed(const std::string& dwhdid) {
  for (json& item : seed_["assessed"])
    if (Text(item, "dwhdid") == dwhdid) return &item;
  return nullptr;
}

// Works in two phases. Each line is checked first, with no change to the state; then the items are
// marked, the arrears created and the declaration stored. A document with one bad line therefore
// declares nothing.
std::string TAuthorityState::DailyDeclaration(const json& body) {
  const std::string yblsh = Need(body, "yblsh");
  const std::string& data = Need(body, "data");
  if (dailyByYblsh_.count(yblsh)) throw TRefusal{kDuplicate, "业务流水号重复：" + yblsh};
  auto bad = [](const std::string& why) { return TRefusal{kBadDocument, "申报报文校验不通过：" + why}; };
  std::string xml;
  try {
    xml = TAuthorityPeer::Base64Decode(data);
  } catch (const std::exception&) {
    throw bad("data不是Base64文本");
  }
  // The document comes in the client's code page (GBK).
  const auto utf8 = win::GbkToUtf8(xml);
  if (!utf8) throw bad("报文不是GBK文本");
  pugi::xml_document doc;
  if (!doc.load_buffer(utf8->data(), utf8->size(), pugi::parse_default, pugi::encoding_utf8)) throw bad("XML格式不正确");
  pugi::xml_node root = doc.document_element();
  if (std::string(root.name()) != "taxML" ||
      std::string(root.attribute("xsi:type").as_string()) != "SbfDwRcsbYzxxBcRequest")
    throw bad("xsi:type不是SbfDwRcsbYzxxBcRequest");
  pugi::xml_node head = root.child("sbfDwrcsbHead");
  const json& unit = seed_["unit"];
  if (ChildText(head, "djxh") != Text(unit, "djxh")) throw bad("登记序号不是本单位的：" + ChildText(head, "djxh"));
  const std::string office = ChildText(head, "zgswjgDm");
  bool knownOffice = office == Text(unit, "zgswjgDm");
  for (const json& r : seed_.value("registrations", json::array()))
    knownOffice = knownOffice || (!office.empty() && Text(r, "zgswjgDm") == office);
  if (!knownOffice) throw bad("主管税务机关代码不正确：" + office);
  json lines = json::array();
  // Pointers into the seed's assessed list. They stay valid because nothing in this method adds to
  // or removes from that list.
  std::vector<json*> items;
  for (pugi::xml_node line : Elements(root.child("sbfDwrcsbMxList"))) {
    json entry = json::object();
    // Keeps the client's fields under their element names, so later answers such as "0020" can
    // repeat what was declared. If an element occurs twice in a line, the last one counts.
    for (pugi::xml_node field : Elements(line)) entry[field.name()] = field.text().as_string();
    json* assessed = FindAssessed(Text(entry, "dwhdid"));
    if (!assessed) throw bad("核定信息不存在：" + Text(entry, "dwhdid"));
    // The mark is set only after the loop, so it cannot reveal an item named twice in the same
    // document. The search through the items collected so far does that.
    if (assessed->value("_declared", false) ||
        std::find(items.begin(), items.end(), assessed) != items.end())
      throw bad("核定信息已申报：" + Text(entry, "dwhdid"));
    if (!IsAmount(Text(entry, "yjfe"))) throw bad("应缴费额格式不正确：" + Text(entry, "yjfe"));
    items.push_back(assessed);
    lines.push_back(std::move(entry));
  }
  if (lines.empty()) throw bad("缺少申报明细");
  TDeclaration declaration;
  declaration.yblsh = yblsh;
  declaration.yzpzxh = NewNumber("10013201");
  declaration.sbrq = NowText();
  declaration.lines = lines;
  for (json* item : items) (*item)["_declared"] = true;
  // What the declaration owes: one unpaid line per declared item.
  int n = 0;
  for (const json& line : lines) {
    // These lines are what "0014" lists and "0012" pays. The amount is normalised to two decimals,
    // so a declared "120.5" is owed as "120.50". The line numbers start at 1 for each declaration.
    json arrear = {{"yzpzxh", declaration.yzpzxh},
                   {"yzpzmxxh", std::to_string(++n)},
                   {"zsuuid", NewNumber("Q")},
                   {"qfje", Money(Amount(Text(line, "yjfe")))},
                   {"jkqx", Text(line, "fkssqz")},
                   {"hsjg", Text(line, "sbjbjgDm")},
                   {"sbbm", Text(line, "sblsh")},
                   {"sbjbjgDm", Text(line, "sbjbjgDm")},
                   {"skssqq", Text(line, "fkssqq")},
                   {"skssqz", Text(line, "fkssqz")},
                   {"zsxmDm", Text(line, "zsxmDm")},
                   {"zspmDm", Text(line, "zspmDm")},
                   {"zszmDm", Text(line, "zszmDm")},
                   {"yskmDm", ""},
                   {"ysfpblDm", ""},
                   {"yjjcDm", ""},
                   {"skgkDm", ""},
                   {"zsjgDm", Text(unit, "zgswksDm")},
                   {"_paid", false}};
    seed_["arrears"].push_back(std::move(arrear));
  }
  // Must come before the next statement, which moves the declaration and its number away.
  dailyByYblsh_[yblsh] = declaration.yzpzxh;
  declarations_[declaration.yzpzxh] = std::move(declaration);
  return Ready(json{{"code", "00000"}, {"message", "申报已受理"}});
}

std::string TAuthorityState::DailyResult(const json& body) {
  const std::string yblsh = Need(body, "yblsh");
  auto it = dailyByYblsh_.find(yblsh);
  if (it == dailyByYblsh_.end()) throw TRefusal{kUnknownSerial, "业务流水号不存在：" + yblsh};
  // Ready on the first query; the waiting count used for wage and batch results does not apply
  // here.
  return Ready(json{{"sfcg", "Y"}, {"yzpzxh", it->second}, {"yzpzzldm", "BDA0610222"}, {"sbyy", ""}});
}

// The employees whose item of the assessed levy item and sub-item covers the period's first month.
std::string TAuthorityState::EmployeeLines(const std::string& code, const json& body) {
  Need(body, "yblsh");
  const json* assessed = nullptr;
  // "0010" names the assessed item directly. "0022" names a declared line, which is traced back to
  // its assessed item through dwhdid. Both then compute the employee lines from the current seed,
  // not from amounts in the declaration.
  if (code == "0010") {
    assessed = FindAssessed(Need(body, "hdid"));
    if (!assessed) throw TRefusal{kUnknownRecord, "核定信息不存在：" + Need(body, "hdid")};
  } else {
    const std::string yzpzxh = Need(body, "yzpzxh");
    const std::string sblsh = Need(body, "sblsh");
    const std::string xxh = Need(body, "xxh");
    auto d = declarations_.find(yzpzxh);
    if (d == declarations_.end()) throw TRefusal{kUnknownRecord, "申报记录不存在：" + yzpzxh};
    for (const json& line : d->second.lines)
      if (Text(line, "sblsh") == sblsh && Text(line, "xxh") == xxh) assessed = FindAssessed(Text(line, "dwhdid"));
    if (!assessed) throw TRefusal{kUnknownRecord, "申报明细不存在：" + sblsh + "/" + xxh};
  }
  // The first seven characters of the start date, so "2025-03-01" gives "2025-03".
  const std::string month = Text(*assessed, "fkssqq").substr(0, 7);
  const double rate = Amount(Text(*assessed, "jfbl"));
  std::string list;
  for (const json& e : seed_["employees"])
    for (const json& r : e["registrations"])
      for (const json& item : r["items"]) {
        // Months are compared as text, so the seed must write them as year-month. For "2025-03",
        // an item from "2025-01" to "2025-12" is kept and one starting "2025-04" is skipped. An
        // item with an empty tzjfyf is skipped too, since "" sorts before any month.
        if (Text(item, "zsxmDm") != Text(*assessed, "zsxmDm") || Text(item, "zspmDm") != Text(*assessed, "zspmDm") ||
            Text(item, "ksjfyf") > month || Text(item, "tzjfyf") < month)
          continue;
        const double base = Amount(Text(item.value("jfjs", json::object()), "jfjs"));
        // Both forms carry the same base, rate and amount under different element names. A base of
        // 5000 at a rate of 0.08 gives 400.00.
        if (code == "0010") {
          list += "<sbfYghdmx>" + Leaf("yghdid", Text(e, "djxh")) + Leaf("xm", Text(e, "xm")) +
                  Leaf("sfzjlxDm", Text(e, "sfzjlx")) + Leaf("sfzjhm", Text(e, "sfzjhm")) +
                  Leaf("ygsbbm", Text(r, "ygsbbm")) + Leaves(item, {"zsxmDm", "zspmDm", "zszmDm"}) +
                  Leaf("jfjs", Money(base)) + Leaf("jfbl", Text(*assessed, "jfbl")) +
                  Leaf("yjfe", Money(base * rate)) + Leaf("zzgz", Text(item, "jfgz")) + "</sbfYghdmx>";
        } else {
          list += "<sbfRysbMx>" + Leaf("sbbm", Text(r, "ygsbbm")) + Leaves(item, {"zsxmDm", "zspmDm", "zszmDm"}) +
                  Leaf("jfjs", Money(base)) + Leaf("fl", Text(*assessed, "jfbl")) + Leaf("yjfe", Money(base * rate)) +
                  Leaf("zggz", Text(item, "jfgz")) + "</sbfRysbMx>";
        }
      }
  // The two answers also differ in where the result code sits and in compression, matching the
  // rows of these codes in kCodes.
  if (code == "0010")
    return Ready(Coded(Document(Leaf("code", "00000") + Leaf("message", "成功") + "<sbfYghdmxList>" + list +
                                "</sbfYghdmxList>"),
                       TCoding::XmlGz));
  return Ready(Coded(Document(Leaf("cljgcode", "00000") + Leaf("message", "成功") + "<sbfRysbMxList>" + list +
                              "</sbfRysbMxList>"),
                     TCoding::Xml));
}

// ---- Voids ("0018", "0019"), declared records ("0020") and the calculated declaration ("0021") ----

std::string TAuthorityState::Void(const json& body) {
  const std::string yblsh = Need(body, "yblsh");
  const std::string yzpzxh = Need(body, "yzpzxh");
  auto d = declarations_.find(yzpzxh);
  // A declaration already voided is treated as unknown, so a second void is refused and cannot
  // release items that have since been declared again.
  if (d == declarations_.end() || d->second.voided) throw TRefusal{kUnknownRecord, "申报记录不存在：" + yzpzxh};
  json& arrears = seed_["arrears"];
  // Checked before any change: one paid line blocks the void of the whole declaration.
  for (const json& line : arrears)
    if (Text(line, "yzpzxh") == yzpzxh && line.value("_paid", false))
      throw TRefusal{kNotAllowed, "已缴款的申报不能作废：" + yzpzxh};
  // The record stays in the map with this flag. Declared skips it, and its number remains known.
  d->second.voided = true;
  // Releases the items, so "0007" lists them again and a new declaration may include them.
  for (const json& line : d->second.lines)
    if (json* assessed = FindAssessed(Text(line, "dwhdid"))) (*assessed)["_declared"] = false;
  // Rebuilds the list without this declaration's lines, since erasing while looping would
  // invalidate the loop. Pointers obtained from FindArrear earlier do not survive this.
  json kept = json::array();
  for (json& line : arrears)
    if (Text(line, "yzpzxh") != yzpzxh) kept.push_back(std::move(line));
  arrears = std::move(kept);
  voids_[yblsh] = yzpzxh;
  return Ready(json{{"code", "00000"}, {"message", "作废已受理"}});
}

// The result is known as soon as the void is accepted, so the first query already gets it.
std::string TAuthorityState::VoidResult(const json& body) {
  const std::string yblsh = Need(body, "yblsh");
  if (!voids_.count(yblsh)) throw TRefusal{kUnknownSerial, "业务流水号不存在：" + yblsh};
  return Ready(json{{"code", "00000"}, {"message", ""}});
}

std::string TAuthorityState::Declared(const json& body) {
  Need(body, "yblsh");
  CheckUnit(body, "djxh");
  const std::string from = Need(body, "sbrqq"), to = Need(body, "sbrqz");
  std::string list;
  for (const auto& [yzpzxh, d] : declarations_) {
    const std::string day = d.sbrq.substr(0, 10);
    // An empty bound leaves that side open. Both ends are inclusive for plain dates: with
    // 2025-03-01 to 2025-03-31, a declaration made on the 31st is listed.
    if (d.voided || (!from.empty() && day < from) || (!to.empty() && day > to.substr(0, 10))) continue;
    // The total is summed from the declared lines, so it stays the declared amount whether or not
    // it has been paid.
    double total = 0;
    std::string details;
    for (const json& line : d.lines) {
      total += Amount(Text(line, "yjfe"));
      details += "<sbDetail>" + Leaf("zgswjgDm", Text(seed_["unit"], "zgswjgDm")) +
                 Leaf("sbjbjgDm", Text(line, "sbjbjgDm")) + Leaf("sbbm", Text(line, "dwsbbm")) +
                 Leaves(line, {"sjly", "jhsx", "sblsh", "xxh", "fkssqq", "fkssqz", "zsxmDm", "zspmDm", "zszmDm", "jfjs",
                               "jfbl", "yjfe", "jfrs"}) +
                 "</sbDetail>";
    }
    list += "<sbqkxx>" + Leaf("yzpzxh", yzpzxh) + Leaf("yzpzzlDm", "BDA0610222") + Leaf("sbrq", d.sbrq) +
            Leaf("yjfehj", Money(total)) + "<sbDetailList>" + details + "</sbDetailList></sbqkxx>";
  }
  return Ready(Coded(Document(Leaf("code", "00000") + Leaf("message", "成功") + "<sbqkxxList>" + list +
                              "</sbqkxxList>"),
                     TCoding::Xml));
}

std::string TAuthorityState::Calculated(const json& body) {
  Need(body, "yblsh");
  CheckUnit(body, "dwdjxh");
  Need(body, "dwnsrsbh");
  const std::string office = Need(body, "zgswjgdm");
  const std::string year = Need(body, "jsnf");
  if (year.size() != 4 || !std::all_of(year.begin(), year.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    throw TRefusal{kMissingKey, "请求报文节点格式不正确：jsnf"};
  // An empty office is accepted and means no restriction. Unlike the declarations, this code does
  // not accept the office of a registration.
  if (!office.empty() && office != Text(seed_["unit"], "zgswjgDm"))
    throw TRefusal{kOtherUnit, "主管税务机关代码不正确：" + office};
  // Without "settlement" in the seed both lists come out empty, and the answer is still a success.
  const json settlement = seed_.value("settlement", json::object());
  std::string items, lines;
  for (const json& item : settlement.value("tzXmLb", json::array()))
    items += "<tzXmLb>" + Leaves(item, {"tzxmDm", "tzxmMc", "tzfs"}) + "</tzXmLb>";
  // The period is the full calendar year asked for, whatever the seed says: jsnf "2025" gives
  // 2025-01-01 to 2025-12-31. The other values come from the seed unchanged.
  for (const json& line : settlement.value("lines", json::array()))
    lines += "<cshSjLb>" + Leaves(line, {"sbjbjgDm", "dwsbbm", "zsxmDm", "zspmDm", "zszmDm"}) +
             Leaf("jsssqq", year + "-01-01") + Leaf("jsssqz", year + "-12-31") + Leaves(line, {"jsssqynfe", "fl"}) +
             "</cshSjLb>";
  return Ready(Coded(Document(Leaf("code", "00000") + Leaf("message", "成功") + "<tzXmLbList>" + items +
                              "</tzXmLbList><cshSjLbList>" + lines + "</cshSjLbList>"),
                     TCoding::Xml));
}

// ---- Payments ("0011" to "0017", "0031") ----

json* TAuthorityState::FindArrear(const std::string& yzpzxh, const std::string& yzpzmxxh, const std::string& zsuuid) {
  // All three keys must match, ignoring case. The caller gets a pointer into the seed, so Pay can
  // mark the line directly.
  for (json& line : seed_["arrears"])
    if (SameText(Text(line, "yzpzxh"), yzpzxh) && SameText(Text(line, "yzpzmxxh"), yzpzmxxh) &&
        SameText(Text(line, "zsuuid"), zsuuid))
      return &line;
  return nullptr;
}

std::string TAuthorityState::Agreements(const json& body) {
  Need(body, "yblsh");
  CheckUnit(body, "kjywrdjxh");
  json out = json::array();
  for (const json& a : seed_["agreements"]) out.push_back(Public(a));
  return Ready(out);
}

std::string TAuthorityState::Arrears(const json& body) {
  Need(body, "yblsh");
  CheckUnit(body, "djxh");
  const json& offices = NeedArray(body, "zgswskfjdmList");
  json list = json::array();
  for (const json& office : offices) {
    // An office code written as a number is accepted through its JSON text.
    const std::string code = office.is_string() ? office.get<std::string>() : office.dump();
    // A wrong office gets an error entry of its own in the list, so the other offices in the same
    // request are still answered.
    if (code != Text(seed_["unit"], "zgswksDm")) {
      list.push_back(json{{"zgswskfjdm", code}, {"code", "ERROR"}, {"message", "税务机关代码不正确"},
                          {"qfxxMxList", json::array()}});
      continue;
    }
    json lines = json::array();
    for (const json& line : seed_["arrears"])
      if (!line.value("_paid", false)) lines.push_back(Public(line));
    list.push_back(json{{"zgswskfjdm", code}, {"code", "SUCCESS"}, {"message", ""}, {"qfxxMxList", lines}});
  }
  return Ready(json{{"qfxxList", list}});
}

std::string TAuthorityState::Pay(const json& body) {
  const std::string yblsh = Need(body, "yblsh");
  CheckUnit(body, "zzdjxh");
  const std::string sfxyh = Need(body, "sfxyh");
  bool known = false;
  // The agreement only has to exist. Which agreement was used is not recorded.
  for (const json& a : seed_["agreements"]) known = known || Text(a, "sfxyh") == sfxyh;
  if (!known) throw TRefusal{kUnknownRecord, "三方协议不存在：" + sfxyh};
  // Pay and IssueVouchers keep their batches in the same map, so a serial used for one is refused
  // for the other as well.
  if (batches_.count(yblsh)) throw TRefusal{kDuplicate, "业务流水号重复：" + yblsh};
  json results = json::array();
  const json& unit = seed_["unit"];
  for (const json& group : NeedArray(body, "yzpzxhGridlb")) {
    const std::string yzpzxh = Text(group, "yzpzxh");
    for (const json& detail : group.value("yzpzmxxhGridlb", json::array())) {
      json* line = FindArrear(yzpzxh, Text(detail, "yzpzmxxh"), Text(detail, "zsuuid"));
      // A line is paid in full or not at all. The tolerance of 0.005 absorbs floating-point noise
      // but is smaller than one unit of the second decimal: "100" matches "100.00", "100.01" does
      // not.
      const bool payable = line && !line->value("_paid", false) &&
                           std::abs(Amount(Text(detail, "kkje")) - Amount(Text(*line, "qfje"))) < 0.005;
      json szmx = {{"yzpzxh", yzpzxh}, {"yzpzmxxh", Text(detail, "yzpzmxxh")}, {"skgkMc", "示范市金库"},
                   {"zsswjgMc", Text(unit, "zgswksMc")}};
      if (payable) {
        (*line)["_paid"] = true;
        results.push_back(json{{"kkfhdm", "000"}, {"kkfhmc", ""}, {"dzsphm", NewNumber("3201")},
                               {"szmxLb", json::array({szmx})}});
      } else {
        results.push_back(json{{"kkfhdm", "001"}, {"kkfhmc", line ? "扣款金额与欠费金额不符或已缴款" : "欠费信息不存在"},
                               {"dzsphm", ""}, {"szmxLb", json::array({szmx})}});
      }
    }
  }
  const json data = {{"kkfkLb", results}};
  // Kept so that "0013" can return the same result by serial, in addition to the polling of "0012"
  // itself.
  batches_[yblsh] = TBatch{"0012", data, 0};
  return Ready(data);
}

std::string TAuthorityState::BatchResult(const std::string& code, const json& body) {
  const std::string yblsh = Need(body, "yblsh");
  auto it = batches_.find(yblsh);
  // "0013" reads payment batches and "0031" voucher batches. A serial of the other kind is refused
  // as unknown.
  if (it == batches_.end() || it->second.code != (code == "0013" ? "0012" : "0016"))
    throw TRefusal{kUnknownSerial, "业务流水号不存在：" + yblsh};
  if (it->second.queries < processingQueries_) {
    ++it->second.queries;
    return TAuthorityPeer::NotReadyAnswer();
  }
  return Ready(it->second.answer);
}

// Issues one voucher per group of the request. It does not mark the lines paid, so the same lines
// can be put on another voucher later.
std::string TAuthorityState::IssueVouchers(const json& body) {
  const std::string yblsh = Need(body, "yblsh");
  CheckUnit(body, "zzdjxh");
  Need(body, "swjgdm");
  if (batches_.count(yblsh)) throw TRefusal{kDuplicate, "业务流水号重复：" + yblsh};
  json out = json::array();
  for (const json& group : NeedArray(body, "mxlb")) {
    const std::string yzpzxh = Text(group, "yzpzxh");
    json details = json::array();
    std::string jkqx;
    for (const json& detail : group.value("yzpzmxxhlb", json::array())) {
      json* line = FindArrear(yzpzxh, Text(detail, "yzpzmxxh"), Text(detail, "zsuuid"));
      // Unknown or paid lines are left out without a message, and a group with no line left gets
      // no voucher. The client has to compare the result with what it asked for.
      if (!line || line->value("_paid", false)) continue;
      details.push_back(json{{"zsuuid", Text(*line, "zsuuid")}, {"sjje", Text(*line, "qfje")}});
      // The voucher carries the jkqx of the last line accepted into it.
      jkqx = Text(*line, "jkqx");
    }
    if (details.empty()) continue;
    json voucher = {{"dzsphm", NewNumber("3201")}, {"swjgDm", Text(seed_["unit"], "zgswksDm")}, {"jkqx", jkqx},
                    {"szxxlb", details}};
    // Just the fields VoidVoucher needs to find the voucher and to void it once.
    vouchers_.push_back(json{{"dzsphm", voucher["dzsphm"]}, {"swjgDm", voucher["swjgDm"]}, {"voided", false}});
    out.push_back(std::move(voucher));
  }
  batches_[yblsh] = TBatch{"0016", out, 0};
  return Ready(out);
}

std::string TAuthorityState::VoidVoucher(const json& body) {
  Need(body, "yblsh");
  const std::string office = Need(body, "swjg");
  const std::string number = Need(body, "dzsphm");
  for (json& v : vouchers_)
    if (Text(v, "dzsphm") == number && Text(v, "swjgDm") == office && !v.value("voided", false)) {
      v["voided"] = true;
      return Ready(json::array({json{{"kkfhDm", "000"}, {"kkfhmc", ""}}}));
    }
  // An unknown or already voided voucher is reported as 001 within a SUCCESS envelope, not as a
  // refusal.
  return Ready(json::array({json{{"kkfhDm", "001"}, {"kkfhmc", "缴款凭证不存在或已作废"}}}));
}

std::string TAuthorityState::Deduction(const json& body) {
  Need(body, "yblsh");
  CheckUnit(body, "djxh");
  const std::string yzpzxh = Need(body, "yzpzxh");
  // Each matching line adds its amount to one of these two sums, depending on its "_paid" mark. A
  // declaration with 100.00 paid and 50.00 open gives yjkje 100 and wjkje 50.
  double unpaid = 0, paid = 0;
  bool known = false;
  for (const json& line : seed_["arrears"])
    if (SameText(Text(line, "yzpzxh"), yzpzxh)) {
      known = true;
      (line.value("_paid", false) ? paid : unpaid) += Amount(Text(line, "qfje"));
    }
  if (!known) throw TRefusal{kUnknownRecord, "应征凭证不存在：" + yzpzxh};
  // Sent as numbers, not as text. Rounding to two decimals removes the small errors that adding
  // doubles leaves behind.
  return Ready(json{{"wjkje", std::round(unpaid * 100) / 100}, {"yjkje", std::round(paid * 100) / 100}});
}

// ---- Certificates ("0030") and the voucher seal ("0032") ----

std::string TAuthorityState::Certificates(const json& body) {
  Need(body, "yblsh");
  CheckUnit(body, "dwdjxh");
  Need(body, "jfrlx");
  const std::string rydjxh = Need(body, "rydjxh");
  const std::string from = Need(body, "fkssqq"), to = Need(body, "fkssqz");
  json* employee = FindEmployee(rydjxh);
  if (!employee) throw TRefusal{kUnknownRecord, "职工不存在：" + rydjxh};
  const json& unit = seed_["unit"];
  // The rate must be a string in the seed. A number there makes value() throw a type error, which
  // Answer reports as S0011.
  const double rate = Amount(seed_.value("certificateRate", std::string("0.08")));
  std::string list;
  // One entry per insurance item over the whole period asked for, not one per month. The amount is
  // the wage times the rate: 5000 at 0.08 gives 400.00. The payment date is the end of the period.
  for (const json& r : (*employee)["registrations"])
    for (const json& item : r["items"])
      list += "<grsbfjfqd>" + Leaf("yzpzxh", "1001320100" + Text(item, "cbxzId")) +
              Leaf("zsswjgDm", Text(unit, "zgswksDm")) + Leaf("zsswjgMc", Text(unit, "zgswksMc")) +
              Leaf("zgswsDm", Text(unit, "zgswjgDm")) + Leaf("zgswsMc", Text(unit, "zgswjgMc")) +
              Leaf("sbjbjgDm", Text(r, "sbjbjgDm")) + Leaf("sbjbjgMc", "") + Leaf("grsbbm", Text(r, "ygsbbm")) +
              Leaves(item, {"zsxmDm", "zspmDm", "zszmDm"}) + Leaf("fkssqq", from) + Leaf("fkssqz", to) +
              Leaf("rtkrq", to) + Leaf("sjtfe", Money(Amount(Text(item, "jfgz")) * rate)) +
              Leaf("dwsbbm", Text(r, "dwsbbm")) + "</grsbfjfqd>";
  return Ready(Coded(Document(Leaf("code", "00000") + Leaf("message", "成功") + "<grsbfjfqdList>" + list +
                              "</grsbfjfqdList>"),
                     TCoding::Xml));
}

std::string TAuthorityState::Seal(const json& body) {
  const std::string yblsh = Need(body, "yblsh");
  std::string pdf;
  try {
    // A missing member keeps its own refusal, S0002, because TRefusal is not a std::exception and
    // passes the catch below. Only decoding errors become S0005.
    pdf = TAuthorityPeer::Base64Decode(Need(body, "base64Pdf"));
  } catch (const std::exception&) {
    throw TRefusal{kBadDocument, "base64Pdf不是Base64文本"};
  }
  // The seal goes on a line of its own at the end, starting with the PDF comment sign, and carries
  // the yblsh so a test can tell which request sealed the file. The bytes before it are unchanged.
  if (!pdf.empty() && pdf.back() != '\n') pdf += '\n';
  pdf += "%simulated seal " + yblsh + "\n";
  return Ready(TAuthorityPeer::Base64Encode(pdf));
}

// ---- The payer codes ("0023" to "0027", "0029") and the notices ("0028") ----

std::string TAuthorityState::Payer(const std::string& code, const json& body) {
  json& unit = seed_["unit"];
  if (code == "0028") {
    // Two notices; a client that holds the newest ("maxid" 2 or more) gets none.
    const std::string maxid = Need(body, "maxid");
    int held = 0;
    // Takes the digits and ignores other characters, so an empty maxid counts as 0 and gets both
    // notices, while "1" gets just the second. The value stops growing once it reaches 1000, so a
    // long input cannot overflow the int.
    for (char c : maxid) held = (c >= '0' && c <= '9' && held < 1000) ? held * 10 + (c - '0') : held;
    json list = json::array();
    const json notices[] = {
        {{"id", "1"}, {"bt", "系统升级通知"}, {"lx", "1"}, {"nr", "本周六晚系统升级，暂停服务两小时。"},
         {"yxqq", "2026-01-01"}, {"yxqz", "2099-12-31"}, {"fbgxsj", "2026-01-01 08:00:00"}, {"djs", 0}, {"sftc", 0}},
        {{"id", "2"}, {"bt", "缴费提醒"}, {"lx", "1"}, {"nr", "请在每月15日前完成社保费申报缴纳。"},
         {"yxqq", "2026-01-01"}, {"yxqz", "2099-12-31"}, {"fbgxsj", "2026-01-02 08:00:00"}, {"djs", 5}, {"sftc", 1}},
    };
    for (const json& notice : notices)
      if (std::stoi(notice["id"].get<std::string>()) > held) list.push_back(notice);
    return Ready(json{{"tzggxxList", list}});
  }
  if (code == "0023") {
    const std::string nsrsbh = Need(body, "nsrsbh");
    const std::string djxh = Need(body, "djxh");
    json list = json::array();
    // Either number is enough to find the unit. Empty inputs are ruled out first, so they cannot
    // match a seed that lacks the member. No match gives an empty list, not a refusal.
    if ((!djxh.empty() && djxh == Text(unit, "djxh")) || (!nsrsbh.empty() && SameText(nsrsbh, Text(unit, "nsrsbh")))) {
      const json jcxx = {{"djxh", Text(unit, "djxh")},          {"shxydm", Text(unit, "nsrsbh")},
                         {"nsrsbh", Text(unit, "nsrsbh")},      {"nsrmc", Text(unit, "name")},
                         {"zgswj_dm", Text(unit, "zgswjgDm")},  {"zgswj_mc", Text(unit, "zgswjgMc")},
                         {"zgswskfj_dm", Text(unit, "zgswksDm")}, {"zgswskfj_mc", Text(unit, "zgswksMc")},
                         {"zcdz", Text(unit, "address")},       {"zcdlxdh", Text(unit, "phone")},
                         {"scjydyzbm", Text(unit, "postcode")}, {"cwfzrxm", Text(unit, "cwfzrxm")},
                         {"fddbrxm", Text(unit, "fddbrxm")},    {"hy_dm", Text(unit, "hyDm")},
                         {"hy_mc", Text(unit, "hyMc")},         {"djzclx_dm", Text(unit, "djzclxDm")},
                         {"djzclx_mc", Text(unit, "djzclxMc")}, {"djrq", Text(unit, "djrq")},
                         {"nsrzt_dm", "03"},                    {"nsrzt_mc", "正常"},
                         {"kzztdjlx_dm", "1110"},               {"kzztdjlx_mc", "单位纳税人税务登记"}};
      // glqr is "0" until "0027" has been called, and "1" afterwards.
      list.push_back(json{{"jcxx", jcxx}, {"kzxx", {{"glqr", unit.value("_glqr", std::string("0"))}}}});
    }
    return Ready(json{{"qylist", list}});
  }
  CheckUnit(body, "djxh");
  const std::string digest = Text(seed_, "passwordDigest");
  if (code == "0024" || code == "0026") {
    Need(body, "yblsh");
    // The value is compared as received with the stored one, exactly and including case; no digest
    // is computed here.
    if (Need(body, "sbmm") != digest) throw TRefusal{kWrongPassword, "申报密码不正确"};
    // "0" (an initial password) until the password was changed.
    if (code == "0024")
      return Ready(json{{"sflsmm", seed_.value("_passwordChanged", false) ? "1" : "0"},
                        {"token", "T" + Need(body, "yblsh")}});
    return Ready(json{{"code", "00000"}, {"message", "验证成功"}});
  }
  if (code == "0025") {
    Need(body, "yblsh");
    if (Need(body, "oldsbmm") != digest) throw TRefusal{kWrongPassword, "原申报密码不正确"};
    const std::string next = Need(body, "newsbmm");
    if (next.empty()) throw TRefusal{kMissingKey, "新申报密码不能为空"};
    // Takes effect at once: the next "0024", "0025" or "0026" must send the new value. The flag
    // set below makes "0024" report sflsmm "1" from then on.
    seed_["passwordDigest"] = next;
    seed_["_passwordChanged"] = true;
    return Ready(json{{"code", "00000"}, {"message", "修改成功"}});
  }
  if (code == "0027") {
    unit["_glqr"] = "1";
    return Ready(json{{"code", "00000"}, {"message", "确认成功"}});
  }
  // "0029": the entrusted password is checked only for being given.
  if (Need(body, "password").empty()) throw TRefusal{kWrongPassword, "委托密码不能为空"};
  return Ready(json{{"code", "00000"}, {"message", "登录成功"}});
}

}  // namespace sim::authority
