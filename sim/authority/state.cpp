// The simulated authority's state (see state.h).
#include "state.h"

#include <pugixml.hpp>

#include <algorithm>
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
  std::string code, message;
};

// The peer's own error codes.
constexpr const char* kNotJson = "S0001";      // 请求报文不是有效的JSON
constexpr const char* kMissingKey = "S0002";   // 请求报文缺少节点
constexpr const char* kOtherUnit = "S0003";    // 请求的单位不存在
constexpr const char* kUnknownSerial = "S0004";
constexpr const char* kBadDocument = "S0005";
constexpr const char* kDuplicate = "S0006";
constexpr const char* kUnknownRecord = "S0007";

// How a code carries its data, for business codes put into it by a script.
enum class TCoding { Json, Xml, XmlGz };

struct TCodeRow {
  const char* code;
  bool polled;
  TCoding coding;
};

const TCodeRow kCodes[] = {
    {"0001", true, TCoding::Xml},     {"0002", false, TCoding::Json},    {"0003", true, TCoding::Json},
    {"0004-01", false, TCoding::Json}, {"0004-02", false, TCoding::Json}, {"0005", false, TCoding::XmlGz},
    {"0006", true, TCoding::Json},
};

const TCodeRow* RowOf(const std::string& code) {
  for (const TCodeRow& row : kCodes)
    if (code == row.code) return &row;
  return nullptr;
}

std::string Envelope(const std::string& type, const json& data, const json& errorCode, const json& errorMessage) {
  json e = json::object();
  e["type"] = type;
  e["data"] = data;
  e["errorCode"] = errorCode;
  e["errorMessage"] = errorMessage;
  e["reason"] = nullptr;
  return e.dump();
}

std::string Ready(const json& data) { return Envelope("SUCCESS", data, nullptr, nullptr); }
std::string Refused(const std::string& code, const std::string& message) {
  return Envelope("ERROR", nullptr, code, message);
}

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
  if (!object.is_object()) return "";
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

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

std::string Coded(const std::string& xml, TCoding coding) {
  return coding == TCoding::XmlGz ? TAuthorityPeer::Base64Encode(TAuthorityPeer::GzipBytes(xml))
                                  : TAuthorityPeer::Base64Encode(xml);
}

const std::string& Need(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) throw TRefusal{kMissingKey, std::string("请求报文缺少节点：") + key};
  return it->get_ref<const std::string&>();
}

const json& NeedArray(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_array()) throw TRefusal{kMissingKey, std::string("请求报文缺少节点：") + key};
  return *it;
}

std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  return buffer;
}

bool IsMonth(const std::string& s) {
  return s.size() == 7 && std::isdigit(static_cast<unsigned char>(s[0])) && s[4] == '-' &&
         std::all_of(s.begin(), s.begin() + 4, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
         std::isdigit(static_cast<unsigned char>(s[5])) && std::isdigit(static_cast<unsigned char>(s[6])) &&
         (s[5] == '0' ? s[6] != '0' : (s[5] == '1' && s[6] <= '2'));
}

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

std::string ChildText(pugi::xml_node node, const char* name) { return node.child(name).text().as_string(); }

}  // namespace

const std::vector<std::pair<std::string, bool>>& TAuthorityState::Codes() {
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
  seed_ = json::parse(seedJson, nullptr, false);
  if (!seed_.is_object() || !seed_.contains("unit") || !seed_["unit"].is_object() ||
      !seed_["unit"].contains("djxh"))
    throw std::runtime_error("authority seed: not a JSON object with a unit");
  for (const char* list : {"registrations", "employees", "assessed", "arrears", "agreements"})
    if (!seed_.contains(list) || !seed_[list].is_array()) seed_[list] = json::array();
  if (!seed_.contains("rules") || !seed_["rules"].is_object()) seed_["rules"] = json::object();
  for (json& employee : seed_["employees"]) Touch(employee);
  for (json& line : seed_["arrears"]) line["_paid"] = false;
}

void TAuthorityState::Touch(json& employee) {
  employee["_version"] = ++version_;
  employee["_gxsj"] = NowText();
}

json* TAuthorityState::FindEmployee(const std::string& rydjxh) {
  for (json& e : seed_["employees"])
    if (Text(e, "djxh") == rydjxh) return &e;
  return nullptr;
}

json* TAuthorityState::FindItem(json& employee, const std::string& cbxzId) {
  for (json& r : employee["registrations"])
    for (json& item : r["items"])
      if (Text(item, "cbxzId") == cbxzId) return &item;
  return nullptr;
}

void TAuthorityState::CheckUnit(const json& body, const char* key) const {
  const std::string& djxh = Need(body, key);
  if (djxh != Text(seed_["unit"], "djxh")) throw TRefusal{kOtherUnit, "请求的单位不存在：" + djxh};
}

bool TAuthorityState::SetEmployeeWage(const std::string& rydjxh, const std::string& wage) {
  json* employee = FindEmployee(rydjxh);
  if (!employee) return false;
  for (json& r : (*employee)["registrations"])
    for (json& item : r["items"]) {
      item["jfgz"] = wage;
      if (item.contains("jfjs") && item["jfjs"].is_object()) item["jfjs"]["jfjs"] = wage;
    }
  Touch(*employee);
  return true;
}

std::vector<std::string> TAuthorityState::Submissions() const {
  std::vector<std::string> out;
  for (const auto& [yblsh, submission] : submissions_) out.push_back(yblsh);
  return out;
}

void TAuthorityState::AddScript(const std::string& code, TCodeScript step) {
  scripts_[code].push_back(std::move(step));
}

void TAuthorityState::ClearScripts() { scripts_.clear(); }

std::string TAuthorityState::BusinessData(const std::string& code, const TCodeScript& step) const {
  const TCodeRow* row = RowOf(code);
  const std::string message = step.message.empty() ? "业务处理失败" : step.message;
  if (!row || row->coding == TCoding::Json) return Ready(json{{"code", step.code}, {"message", message}});
  return Ready(Coded(Document(Leaf("code", step.code) + Leaf("message", message)), row->coding));
}

std::string TAuthorityState::Answer(const std::string& code, bool isPoll, const std::string& body,
                                    TAnswerAction& action) {
  action = TAnswerAction::Send;
  if (isPoll) {
    const json poll = json::parse(body, nullptr, false);
    if (!poll.is_object()) return Refused(kNotJson, "请求报文不是有效的JSON");
    auto it = poll.find("yblsh");
    if (it == poll.end() || !it->is_string()) return Refused(kMissingKey, "请求报文缺少节点：yblsh");
    auto p = polled_.find(it->get<std::string>());
    if (p == polled_.end() || p->second.code != code)
      return Refused(kUnknownSerial, "业务流水号不存在：" + it->get<std::string>());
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
    step = s->second.front();
    s->second.pop_front();
    scripted = true;
  }
  const bool polled = IsPolled(code);
  if (scripted) {
    switch (step.kind) {
      case TScriptKind::Unauthorized: action = TAnswerAction::Unauthorized; return "";
      case TScriptKind::Close: action = TAnswerAction::Close; return "";
      case TScriptKind::Stall: action = TAnswerAction::Stall; return "";
      case TScriptKind::NotJson: return "<html><body>服务暂不可用</body></html>";
      case TScriptKind::Error: return Envelope(step.type, nullptr, step.code, step.message);
      case TScriptKind::NotReady:
        if (!polled) {
          if (step.polls > 1) {
            TCodeScript rest = step;
            --rest.polls;
            scripts_[code].push_front(rest);
          }
          return TAuthorityPeer::NotReadyAnswer();
        }
        break;
      case TScriptKind::BusinessCode: break;
    }
  }

  const json request = json::parse(body, nullptr, false);
  if (!request.is_object()) return Refused(kNotJson, "请求报文不是有效的JSON");
  std::string final;
  std::string yblsh;
  try {
    if (polled) yblsh = Need(request, "yblsh");
    final = scripted && step.kind == TScriptKind::BusinessCode ? BusinessData(code, step) : Process(code, request);
  } catch (const TRefusal& r) {
    return Refused(r.code, r.message);
  }
  if (!polled) return final;
  // A refusal of the state answers the request itself.
  const json parsed = json::parse(final, nullptr, false);
  if (!parsed.is_object() || parsed.value("type", "") != "SUCCESS") return final;
  TPolled& kept = polled_[yblsh];
  kept.code = code;
  kept.body = body;
  kept.final = final;
  kept.notReady = pollsBeforeReady_;
  if (scripted && step.kind == TScriptKind::NotReady) {
    kept.notReady = step.polls;
    if (!step.code.empty()) kept.final = Envelope(step.type, nullptr, step.code, step.message);
  }
  return TAuthorityPeer::NotReadyAnswer();
}

std::string TAuthorityState::Process(const std::string& code, const json& body) {
  if (code == "0001") return Registration(body);
  if (code == "0002") return Rules(body);
  if (code == "0003" || code == "0006") return EmployeePage(code, body);
  if (code == "0004-01" || code == "0004-02") return WageDeclaration(code, body);
  if (code == "0005") return WageResult(body);
  throw TRefusal{kMissingKey, "服务代码不存在：" + code};
}

// ---- Employer registration ("0001") and rules ("0002") ----

std::string TAuthorityState::Registration(const json& body) {
  Need(body, "yblsh");
  CheckUnit(body, "kjywrdjxh");
  const json& unit = seed_["unit"];
  std::string agencies;
  for (const json& r : seed_["registrations"]) {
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
  const std::string office = "<dwDjxx>" + Leaves(unit, {"zgswjgDm", "zgswjgMc", "jfrztDm", "zgswksDm", "zgswksMc"}) +
                             "<dwCbxxList>" + agencies + "</dwCbxxList></dwDjxx>";
  const std::string xml = Document(Leaf("code", "00000") + Leaf("message", "成功") + "<dwDjxxList>" + office +
                                   "</dwDjxxList>");
  return Ready(Coded(xml, TCoding::Xml));
}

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
  CheckUnit(body, "kjywrdjxh");
  const std::string gxsj = Need(body, "gxsj");
  const std::string maxid = Need(body, "maxid");
  long after = 0;
  if (!maxid.empty()) {
    char* end = nullptr;
    after = std::strtol(maxid.c_str(), &end, 10);
    if (!end || *end != '\0' || after < 0) throw TRefusal{kMissingKey, "请求报文节点格式不正确：maxid"};
  }
  std::vector<const json*> rows;
  for (const json& e : seed_["employees"])
    if (e["_version"].get<long>() > after) rows.push_back(&e);
  std::sort(rows.begin(), rows.end(),
            [](const json* a, const json* b) { return (*a)["_version"].get<long>() < (*b)["_version"].get<long>(); });
  if (rows.empty()) {
    const bool staff = code == "0003";
    return Ready(json{{"code", staff ? "20003" : "20001"},
                      {"message", staff ? "没有需要更新的职工参保信息" : "没有需要更新的职工缴费基数"},
                      {"data", nullptr},
                      {"maxid", maxid},
                      {"gxsj", gxsj}});
  }
  const bool more = rows.size() > static_cast<size_t>(pageSize_);
  rows.resize(std::min(rows.size(), static_cast<size_t>(pageSize_)));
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
          const json base = item.value("jfjs", json::object());
          list += "<sbfYgJfjsCxYg>" + Leaf("cbxzid", Text(item, "cbxzId")) + Leaves(base, {"yxqq", "yxqz", "jfjs"}) +
                  "</sbfYgJfjsCxYg>";
        }
    list = "<sbfYgJfjsCxYgList>" + list + "</sbfYgJfjsCxYgList>";
  }
  const std::string xml = Document(Leaf("gxsj", pageGxsj) + Leaf("maxid", pageMaxid) + list);
  return Ready(json{{"code", more ? "88888" : "00000"},
                    {"message", more ? "还有后续数据" : "成功"},
                    {"data", Coded(xml, TCoding::XmlGz)},
                    {"maxid", pageMaxid},
                    {"gxsj", pageGxsj}});
}

// ---- Contribution-wage declarations ("0004-01", "0004-02") and their results ("0005") ----

std::string TAuthorityState::WageDeclaration(const std::string& code, const json& body) {
  const std::string yblsh = Need(body, "yblsh");
  const std::string& data = Need(body, "data");
  if (submissions_.count(yblsh)) throw TRefusal{kDuplicate, "业务流水号重复：" + yblsh};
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
  if (ChildText(head, "zgswjgDm") != Text(unit, "zgswjgDm"))
    throw bad("主管税务机关代码不正确：" + ChildText(head, "zgswjgDm"));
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
  if (s.queries < processingQueries_) {
    ++s.queries;
    return TAuthorityPeer::NotReadyAnswer();
  }
  std::string list;
  for (const json& e : s.employees) {
    json* employee = FindEmployee(Text(e, "ygdjxh"));
    std::string items;
    for (const json& item : e["items"]) {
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

}  // namespace sim::authority
