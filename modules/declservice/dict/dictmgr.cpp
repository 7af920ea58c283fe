// The dictionary manager: the rule file of one tax office, its update from the authority
// (service "0002") and the dictionaries and rule objects over it.
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/runtime.h"
#include "baseservice/sbbaseobj.h"
#include "baseservice/services.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/getters.h"
#include "declservice/sbbase.h"
#include "dictobjects.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace declservice {
namespace {

using dict::TextMember;
using dict::TJson;

// Null stands for win::Now. DictNow reads the pointer on each call, so a clock set later also
// reaches managers that already exist.
std::atomic<TDictClock> g_clock{nullptr};

// The dictionary kinds and their rules, in the order the request names them.
constexpr std::pair<const char*, const char*> kKinds[] = {
    {"swjg", "swjgGz"}, {"sbjbjg", "sbjbjgGz"}, {"zjlx", "bzzzlxGz"},   {"gjdq", "gjhdqGz"}, {"hjlx", "hjlxGz"},
    {"cblx", "cblxGz"}, {"djzclx", "djzclxGz"}, {"dwlsgx", "dwlsgxGz"}, {"sshy", "hyGz"},
};
// These two rules feed objects of their own, not dictionaries, so RuleNames appends them to the
// nine kinds: eleven names.
constexpr const char* kXzGz = "xzGz";
constexpr const char* kJfjsfwGz = "jfjsfwGz";

constexpr const char* kClass = "TDictMgr";
// Callers get this fixed text and the next one through GetErrorMsg; the exception's own text goes
// to the operation log.
constexpr const char* kCreateFailed = "生成报文异常";
constexpr const char* kAnswerFailed = "反馈报文异常";
constexpr const char* kLoadFailed = "加载规则文件异常：";

int32_t Rounded(double value) { return static_cast<int32_t>(std::lround(value)); }

// The declaration client's data folder (ending in "/"); "" when unknown.
std::string DataFolder() {
  sorrel::Ref<sorrel::IPlatformManager> platform;
  baseservice::GetPlatformManager(platform);
  return platform ? platform->GetSubAppPath("M7") : std::string();
}

// The file's JSON: read as UTF-8, or converted from GBK when it is not UTF-8. Throws when
// the file cannot be read or is no JSON.
TJson ReadJsonFile(const std::string& fileName) {
  std::string bytes = baseservice::LoadStringFromFile(fileName);
  // UTF-8 is tested first because GBK would accept many UTF-8 byte sequences and turn them into
  // wrong characters.
  if (!win::IsValidUtf8(bytes)) {
    win::ConvError error;
    std::optional<std::string> utf8 = win::GbkToUtf8(bytes, &error);
    if (!utf8)
      throw std::runtime_error(fileName + " is neither UTF-8 nor GBK text (byte " + std::to_string(error.offset) + ")");
    bytes = std::move(*utf8);
  }
  return TJson::parse(bytes);
}

// Returns a reference into rules, or to one shared null value when the rule or its list is
// missing. A change of rules can end that reference, so callers hand it straight to a factory.
const TJson& RuleList(const std::optional<TJson>& rules, std::string_view name) {
  static const TJson none;
  if (!rules || !rules->is_object()) return none;
  auto rule = rules->find(name);
  if (rule == rules->end() || !rule->is_object()) return none;
  auto list = rule->find("gzLb");
  return list == rule->end() ? none : *list;
}

// LoadGzwj comes first: it sets the office, its file name and the rules, and fills the kind table.
// The getters then build their objects from the rules at the first request and keep them. Update
// sends the versions held, merges the answer into the rules and the file, and drops the kept
// objects, so the next getter call builds from the new rules.
class TDictMgr final : public baseservice::TImplements<baseservice::TSBBaseObj, IDictMgr> {
 public:
  std::string GetErrorMsg() override { return ErrorText(); }
  void SetErrorMsg(std::string_view text) override { SetErrorText(text); }

  void LoadGzwj(std::string_view swjgdm) override {
    // Cleared first, so that a refused code leaves no earlier office behind: with an empty code_
    // CreateBW builds no request.
    code_.clear();
    fileName_.clear();
    try {
      // The code becomes part of a file name, so it is checked before a path is built; "../x"
      // would point outside the Dictionary folder.
      if (!IsRuleFileOfficeCode(swjgdm)) throw std::invalid_argument("税务机关代码不合法：" + std::string(swjgdm));
      const std::string folder = DataFolder();
      if (folder.empty()) throw std::runtime_error("the data folder of the declaration client is unknown");
      code_ = swjgdm;
      fileName_ = win::NativePath("Dictionary\\" + code_ + "_规则文件.dat", folder);
      if (win::FileExists(fileName_)) {
        // Parsed into a local first: an exception here leaves the rules in memory untouched.
        TJson parsed = ReadJsonFile(fileName_);
        if (!parsed.is_object()) throw std::runtime_error(fileName_ + " holds no JSON object");
        rules_ = std::move(parsed);
      } else {
        // No file is a normal start for an office. With an empty object, Update sends "" as the
        // version of each rule.
        rules_ = TJson::object();
      }
    } catch (const std::exception& e) {
      baseservice::DebugError(std::string(kLoadFailed) + e.what());
      // code_ is still empty when the code was refused or the folder is unknown; then, or at a
      // first load, the rules become an empty object.
      if (!rules_ || code_.empty()) rules_ = TJson::object();
    }
    // The table is filled here and nowhere else, so GetDictionary answers null until the first
    // load.
    kinds_.assign(std::begin(kKinds), std::end(kKinds));
    dbKinds_.clear();
    DropRuleObjects();
  }

  // Returns 1 when rules changed, 0 when none did or today was already asked, and -1 on failure
  // with the error text set. The progress steps add up to share: for 100 they are 10 here, then
  // 70, 10 and 10 in Exchange.
  int32_t Update(sorrel::ICustomProgress* progress, int32_t share, bool force) override {
    baseservice::DebugEnter("TDictMgr.Update");
    int32_t result = -1;
    try {
      StepProgress(progress, Rounded(share / 10.0));
      // One reading serves both texts, so they cannot name different days around midnight.
      const win::TDateTime now = DictNow();
      const std::string today = win::FormatDateTime("yyyymmdd", now);
      const std::string stamp = win::FormatDateTime("yyyy-mm-dd hh:nn:ss", now);
      sorrel::Ref<ISysParamIntf> params;
      GetSysParamIntf(params);
      std::string updated;
      params->GetValue("gzwj_gxsj", updated);
      if (updated == today && !force) {
        result = 0;
        StepProgress(progress, share * 9 / 10);
      } else {
        result = Exchange(progress, share, *params, today, stamp);
      }
    } catch (const std::exception& e) {
      SetErrorText(SystemErrorText);
      LogOperationException(kClass, "Update", e.what());
      result = -1;
    }
    baseservice::DebugLeave("TDictMgr.Update");
    return result;
  }

  void GetDictionary(std::string_view kind, sorrel::Ref<IDictionary>& dictionary) override {
    dictionary.Reset();
    for (const auto& [name, rule] : kinds_) {
      if (!win::SameTextAscii(name, kind)) continue;
      // Keyed by the table's spelling, so "SSHY" and "sshy" share one object.
      auto& cached = dictionaries_[name];
      if (!cached) cached = dict::NewJSONDictionary(RuleList(rules_, rule));
      dictionary = cached;
      return;
    }
    // The kinds served from the database: none are configured.
  }

  void GetXzGz(sorrel::Ref<ICbxmIntf>& tree) override {
    if (!tree_) tree_ = dict::NewCbxm(RuleList(rules_, kXzGz));
    tree = tree_;
  }

  void GetJfjsfwGz(sorrel::Ref<IJfjsqrsjIntf>& rules) override {
    if (!periods_) {
      sorrel::Ref<IDictionary> swjg;
      GetDictionary("swjg", swjg);
      periods_ = dict::NewJfjsqrsj(RuleList(rules_, kJfjsfwGz), swjg);
    }
    rules = periods_;
  }

  void GetDqdmmc(sorrel::Ref<IDictionary>& dictionary) override {
    if (!areas_) {
      TJson list;
      try {
        const std::string folder = DataFolder();
        const std::string fileName = folder.empty() ? std::string() : win::NativePath("Dictionary\\dqdmmc.dat", folder);
        if (!fileName.empty() && win::FileExists(fileName)) {
          const TJson file = ReadJsonFile(fileName);
          if (file.is_object() && file.contains("gzLb")) list = file["gzLb"];
        }
      } catch (const std::exception& e) {
        LogOperationException(kClass, "GetDqdmmc", e.what());
      }
      // Also stored when the file is missing or damaged, so this manager does not try it again.
      areas_ = dict::NewJSONDictionary(list);
    }
    dictionary = areas_;
  }

 private:
  // The request of "0002", posted, and its answer taken in.
  int32_t Exchange(sorrel::ICustomProgress* progress, int32_t share, ISysParamIntf& params, const std::string& today,
                   const std::string& stamp) {
    TServiceExchange exchange("0002");
    if (!CreateBW(exchange.Body())) return -1;
    if (!exchange.Post(progress, Rounded(share * 7 / 10.0))) {
      SetErrorText(exchange.ErrorText());
      return -1;
    }
    StepProgress(progress, Rounded(share / 10.0));
    bool changed = false;
    // The parameters below are written after the answer is taken in, so a failed run does not
    // count as today's and the next call asks again.
    if (!ParseGzwj(exchange.Request(), changed)) return -1;
    StepProgress(progress, Rounded(share / 10.0));
    // The last stamp moves to gzwj_scxxgxsj before it is overwritten, after an answer without
    // changes too.
    std::string previous;
    params.GetValue("gzwj_xxgxsj", previous);
    params.SetValue("gzwj_scxxgxsj", previous);
    params.SetValue("gzwj_gxsj", today);
    params.SetValue("gzwj_xxgxsj", stamp);
    return changed ? 1 : 0;
  }

  // The rule names in the order the request and the answer are read.
  std::vector<std::string> RuleNames() const {
    std::vector<std::string> names;
    for (const auto& [kind, rule] : kinds_) names.emplace_back(rule);
    names.emplace_back(kXzGz);
    names.emplace_back(kJfjsfwGz);
    return names;
  }

  // {"swjgdm": the loaded office, "gzwjLb": [{"name", "md5"}, ...]} with the version of
  // each rule the file holds ("" for a rule it lacks).
  bool CreateBW(nlohmann::ordered_json& body) {
    try {
      if (!rules_ || code_.empty()) throw std::runtime_error("no tax office's rules are loaded");
      body["swjgdm"] = code_;
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (const std::string& name : RuleNames()) {
        std::string md5;
        if (auto rule = rules_->find(name); rule != rules_->end()) md5 = TextMember(*rule, "md5");
        list.push_back({{"name", name}, {"md5", md5}});
      }
      body["gzwjLb"] = std::move(list);
      return true;
    } catch (const std::exception& e) {
      SetErrorText(kCreateFailed);
      LogOperationException(kClass, "CreateBW", e.what());
      return false;
    }
  }

  // Takes in the rules the answer holds; the file is rewritten when any changed. The rules
  // in memory change only once the file holds them, so a failed write leaves both as they
  // were.
  bool ParseGzwj(baseservice::IRequest& request, bool& changed) {
    baseservice::DebugEnter("TDictMgr.ParseGzwj");
    changed = false;
    bool ok = false;
    try {
      if (!win::SameTextAscii(request.GetResponseType(), "SUCCESS")) {
        SetErrorText(BracketedCodeText(request.GetErrorCode(), request.GetErrorMessage()));
      } else {
        const TJson answer = TJson::parse(request.GetResponseData());
        if (!answer.is_object()) throw std::runtime_error("the answer is no JSON object");
        // The copy takes the changes. rules_ has a value here because CreateBW stops the exchange
        // without one.
        TJson rules = *rules_;
        // Members with other names are ignored, and a rule the answer lacks counts as unchanged.
        for (const std::string& name : RuleNames()) {
          auto rule = answer.find(name);
          if (rule == answer.end()) continue;
          rules[name] = *rule;
          changed = true;
        }
        if (changed) {
          if (fileName_.empty()) throw std::runtime_error("the rule file is unknown");
          const std::string folder = fileName_.substr(0, fileName_.rfind('/') + 1);
          if (!win::ForceDirectories(folder)) throw std::runtime_error("cannot create " + folder);
          // dump runs before the file is touched and throws on a text that is not valid UTF-8, so
          // such a rule reaches neither the file nor rules_.
          baseservice::SaveStringToFile(rules.dump(-1, ' ', false, TJson::error_handler_t::strict), fileName_);
          rules_ = std::move(rules);
          DropRuleObjects();
        }
        ok = true;
      }
    } catch (const std::exception& e) {
      // It may already be true when a later step, such as the save, throws.
      changed = false;
      SetErrorText(kAnswerFailed);
      LogOperationException(kClass, "ParseGzwj", e.what());
    }
    baseservice::DebugLeave("TDictMgr.ParseGzwj");
    return ok;
  }

  // The dictionaries and rule objects handed out stay with their callers; the area names
  // come from a file of their own and stay.
  void DropRuleObjects() {
    dictionaries_.clear();
    tree_.Reset();
    // It was built with the old swjg dictionary, so it has to go together with that one.
    periods_.Reset();
  }

  std::string code_;      // the office whose rules are loaded ("" before, or refused)
  std::string fileName_;  // its rule file
  std::optional<TJson> rules_;
  std::vector<std::pair<const char*, const char*>> kinds_;    // kind, rule name
  std::vector<std::pair<const char*, const char*>> dbKinds_;  // kinds served from the database
  std::map<std::string, sorrel::Ref<IDictionary>> dictionaries_;
  sorrel::Ref<ICbxmIntf> tree_;
  sorrel::Ref<IJfjsqrsjIntf> periods_;
  sorrel::Ref<IDictionary> areas_;
};

constexpr sorrel::TGUID kIids[] = {IDictMgr::IID, baseservice::IBusinessObject::IID};

}  // namespace

void SetDictClock(TDictClock clock) { g_clock.store(clock); }

win::TDateTime DictNow() {
  // Loaded once, so the null test and the call use the same pointer.
  const TDictClock clock = g_clock.load();
  return clock ? clock() : win::Now();
}

bool IsRuleFileOfficeCode(std::string_view code) {
  if (code.empty()) return false;
  // Plain ranges do not depend on the locale, and bytes of non-ASCII characters fail them.
  for (const char c : code)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

const sorrel::ServiceClass DictMgrServiceClass{"TDictMgr", &baseservice::CreateBusinessObject<TDictMgr>, kIids};

}  // namespace declservice
