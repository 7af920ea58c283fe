// The objects the dictionary manager hands out: the code-name dictionaries, the
// insurance-item tree and the declaration-period rules. Each holds a copy of the entries it
// was made from, so one a caller keeps answers the same after the manager dropped it.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/runtime.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/sbbase.h"
#include "dictobjects.h"
#include "win/text.h"

namespace declservice {
namespace dict {

std::string TextMember(const TJson& object, std::string_view name) {
  if (!object.is_object()) return {};
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

namespace {

const TJson& EmptyArray() {
  static const TJson empty = TJson::array();
  return empty;
}

// The array itself, or an empty one for anything else (a missing or null list has no
// entries).
const TJson& ArrayOr(const TJson& value) { return value.is_array() ? value : EmptyArray(); }

const TJson& ListMember(const TJson& object, std::string_view name) {
  if (!object.is_object()) return EmptyArray();
  auto it = object.find(name);
  return it == object.end() ? EmptyArray() : ArrayOr(*it);
}

// Name-value lines looked up by name without regard to ASCII case; the first line of a
// name is the one found.
class TLookup {
 public:
  void Add(std::string_view name, std::string value) {
    index_.try_emplace(win::AsciiLower(name), values_.size());
    values_.push_back(std::move(value));
  }
  const std::string* Find(std::string_view name) const {
    auto it = index_.find(win::AsciiLower(name));
    return it == index_.end() ? nullptr : &values_[it->second];
  }

 private:
  std::unordered_map<std::string, size_t> index_;
  std::vector<std::string> values_;
};

// ---- Dictionaries ----

// Codes and names as two parallel lists (the i-th name is the i-th code's), looked up by
// either without regard to ASCII case, and the entries the dictionary was loaded from.
class TDictionary : public baseservice::TImplements<baseservice::TBusinessObject, IDictionary> {
 public:
  void GetMc(std::string_view code, std::string& name) override {
    auto it = codeIndex_.find(win::AsciiLower(code));
    name = it == codeIndex_.end() ? std::string() : names_[it->second];
  }

  void GetDm(std::string_view name, std::string& code) override {
    auto it = nameIndex_.find(win::AsciiLower(name));
    code = it == nameIndex_.end() ? std::string() : codes_[it->second];
  }

  void GetDmList(std::string& text) override { text = Lines(codes_); }
  void GetMcList(std::string& text) override { text = Lines(names_); }

  bool AddItem(std::string_view code, std::string_view name) override {
    if (!codeIndex_.try_emplace(win::AsciiLower(code), codes_.size()).second) return false;
    nameIndex_.try_emplace(win::AsciiLower(name), codes_.size());
    codes_.emplace_back(code);
    names_.emplace_back(name);
    return true;
  }

  void GetYxbz(std::string_view code, std::string& text) override {
    const TJson* entry = Entry(code);
    text = entry ? TextMember(*entry, "yxbz") : std::string();
  }

  void GetItem(std::string_view code, std::string& jsonObject) override {
    const TJson* entry = Entry(code);
    jsonObject = entry ? entry->dump(-1, ' ', false, TJson::error_handler_t::replace) : std::string();
  }

  virtual void Load() = 0;

 protected:
  // Empties the two lists; the entries stay.
  void Clear() {
    codes_.clear();
    names_.clear();
    codeIndex_.clear();
    nameIndex_.clear();
  }

  // The entries the dictionary is loaded from; the first entry of a code answers for it.
  void SetEntries(const TJson& entries) {
    entries_ = ArrayOr(entries);
    entryIndex_.clear();
    for (size_t i = 0; i < entries_.size(); ++i)
      entryIndex_.try_emplace(win::AsciiLower(TextMember(entries_[i], "dm")), i);
  }
  const TJson& Entries() const { return entries_; }

 private:
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  const TJson* Entry(std::string_view code) const {
    auto it = entryIndex_.find(win::AsciiLower(code));
    return it == entryIndex_.end() ? nullptr : &entries_[it->second];
  }

  std::vector<std::string> codes_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, size_t> codeIndex_;
  std::unordered_map<std::string, size_t> nameIndex_;
  TJson entries_ = TJson::array();
  std::unordered_map<std::string, size_t> entryIndex_;
};

// A dictionary over a rule's "gzLb": its entries' "dm" and "mc" in order, a repeated code
// keeping its first name.
class TJSONDictionary final : public TDictionary {
 public:
  explicit TJSONDictionary(const TJson& gzLb) {
    SetEntries(gzLb);
    Load();
  }

  void Load() override {
    baseservice::DebugEnter("TJSONDictionary.Load");
    Clear();
    try {
      for (const TJson& entry : Entries()) AddItem(TextMember(entry, "dm"), TextMember(entry, "mc"));
    } catch (const std::exception& e) {
      baseservice::DebugError(std::string("[TJSONDictionary.Load]异常：") + e.what());
    }
    baseservice::DebugLeave("TJSONDictionary.Load");
  }
};

// ---- Insurance items ----

// The items of "xzGz" with their sub-items ("zspmLb") and sub-sub-items ("zszmLb"): the
// path lines item, item#sub-item and item#sub-item#sub-sub-item, and the sub-item lines.
class TCbxmImpl final : public baseservice::TImplements<baseservice::TBusinessObject, ICbxmIntf> {
 public:
  explicit TCbxmImpl(const TJson& gzLb) : items_(ArrayOr(gzLb)) { Load(); }

  void GetCbxmMc(const std::vector<std::string>& codes, std::string& name) override {
    std::string path;
    bool first = true;
    for (size_t i = 0; i < codes.size(); ++i) {
      if (i == 0 && codes[0].empty()) continue;  // the next code starts the path
      if (!first) path += '#';
      path += codes[i];
      first = false;
    }
    const std::string* found = paths_.Find(path);
    name = found ? *found : std::string();
  }

  void GetCbxmList(const std::vector<std::string>& codes, int32_t level, std::string& jsonArray) override {
    try {
      jsonArray = List(codes, level).dump(-1, ' ', false, TJson::error_handler_t::replace);
    } catch (const std::exception& e) {
      jsonArray = "[]";
      baseservice::DebugError(std::string("[TCbxmImpl.GetCbxmList]异常：") + e.what());
    }
  }

  void GetZspmMc(std::string_view zspmdm, std::string& name) override {
    const std::string* found = subItems_.Find(zspmdm);
    name = found ? *found : std::string();
  }

 private:
  void Load() {
    try {
      for (const TJson& item : items_) {
        const std::string dm = TextMember(item, "dm");
        paths_.Add(dm, TextMember(item, "mc"));
        for (const TJson& sub : ListMember(item, "zspmLb")) {
          const std::string subDm = TextMember(sub, "dm");
          paths_.Add(dm + "#" + subDm, TextMember(sub, "mc"));
          subItems_.Add(subDm, TextMember(sub, "mc"));
          for (const TJson& detail : ListMember(sub, "zszmLb"))
            paths_.Add(dm + "#" + subDm + "#" + TextMember(detail, "dm"), TextMember(detail, "mc"));
        }
      }
    } catch (const std::exception& e) {
      baseservice::DebugError(std::string("[TCbxmImpl.Load]异常：") + e.what());
    }
  }

  static const TJson* FindByDm(const TJson& list, std::string_view code) {
    for (const TJson& entry : list)
      if (win::SameTextAscii(TextMember(entry, "dm"), code)) return &entry;
    return nullptr;
  }

  TJson List(const std::vector<std::string>& codes, int32_t level) const {
    if (level == -1) return items_;
    if (level != 0 && level != 1) return TJson::array();
    if (codes.empty()) return TJson::array();
    const TJson* item = FindByDm(items_, codes[0]);
    if (!item) return TJson::array();
    const TJson& subs = ListMember(*item, "zspmLb");
    if (level == 0) return subs;
    if (codes.size() < 2) return TJson::array();
    const TJson* sub = FindByDm(subs, codes[1]);
    return sub ? ListMember(*sub, "zszmLb") : TJson::array();
  }

  const TJson items_;
  TLookup paths_;
  TLookup subItems_;
};

// ---- Declaration periods ----

int32_t NumberOr(const std::string& text, int32_t otherwise) {
  const std::string trimmed = win::Trim(text);
  int32_t value = 0;
  auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  return !trimmed.empty() && error == std::errc() && end == trimmed.data() + trimmed.size() ? value : otherwise;
}

std::string TwoDigits(int64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2lld", static_cast<long long>(n));
  return text;
}

// The period rules of "jfjsfwGz": {"swjgdm", "kssbyf" (first month, two digits), "sbsc"
// (months)}. An office without a rule takes its nearest superior's, as long as each office
// on the way is marked "xybz" "Y" in the tax-office dictionary.
class TJfjsqrsjImpl final : public baseservice::TImplements<baseservice::TBusinessObject, IJfjsqrsjIntf> {
 public:
  TJfjsqrsjImpl(const TJson& gzLb, sorrel::Ref<IDictionary> swjg) : rules_(ArrayOr(gzLb)), swjg_(std::move(swjg)) {
    for (const TJson& rule : rules_) offices_.push_back(TextMember(rule, "swjgdm"));
  }

  void GetRule(std::string_view swjgdm, std::string& jsonObject) override {
    const TJson* rule = Find(swjgdm);
    jsonObject = rule ? rule->dump(-1, ' ', false, TJson::error_handler_t::replace) : std::string();
  }

  bool IsInPeriod(std::string_view swjgdm, std::string& firstMonth, std::string& lastMonth) override {
    firstMonth.clear();
    lastMonth.clear();
    int year = 0, month = 0, day = 0;
    win::DecodeDate(DictNow(), year, month, day);
    const std::string now = std::to_string(year) + TwoDigits(month);

    const TJson* rule = Inherited(swjgdm);
    if (!rule) return true;

    const std::string kssbyf = TextMember(*rule, "kssbyf");
    // The last month counted from January of the first year; past December it lies in a
    // following year (in 64 bits: the rule's numbers come from the server).
    const int64_t months = int64_t{NumberOr(TextMember(*rule, "sbsc"), 0)} + NumberOr(kssbyf, 1) - 1;
    const auto period = [&](int64_t startYear) {
      int64_t endYear = startYear;
      int64_t n = months;
      if (n > 12) {
        endYear += (n - 1) / 12;
        n = (n - 1) % 12 + 1;
      }
      return std::pair{std::to_string(startYear) + kssbyf, std::to_string(endYear) + TwoDigits(n)};
    };
    const auto holds = [&](const std::pair<std::string, std::string>& p) { return p.first <= now && now <= p.second; };

    // A period that began last year may still be open in the months before this year's.
    auto current = period(year);
    if (now < current.first) {
      auto previous = period(year - 1);
      if (holds(previous)) current = std::move(previous);
    }
    firstMonth = current.first;
    lastMonth = current.second;
    return holds(current);
  }

 private:
  const TJson* Find(std::string_view swjgdm) const {
    for (size_t i = 0; i < offices_.size(); ++i)
      if (win::SameTextAscii(offices_[i], swjgdm)) return &rules_[i];
    return nullptr;
  }

  // The office's rule, else the nearest superior's while each office on the way is marked
  // "Y"; a walk that comes back to an office it passed stops there.
  const TJson* Inherited(std::string_view swjgdm) const {
    std::string code(swjgdm);
    std::set<std::string> visited;
    while (true) {
      if (const TJson* rule = Find(code)) return rule;
      if (!swjg_ || !visited.insert(win::AsciiLower(code)).second) return nullptr;
      std::string entryText;
      swjg_->GetItem(code, entryText);
      if (entryText.empty()) return nullptr;
      const TJson entry = TJson::parse(entryText, nullptr, false);
      if (TextMember(entry, "xybz") != "Y") return nullptr;
      code = TextMember(entry, "sjdm");
      if (visited.count(win::AsciiLower(code))) return nullptr;
    }
  }

  const TJson rules_;
  std::vector<std::string> offices_;
  const sorrel::Ref<IDictionary> swjg_;
};

template <class I, class T>
sorrel::Ref<I> Share(T* object) {
  return sorrel::Ref<I>(static_cast<I*>(object));
}

}  // namespace

sorrel::Ref<IDictionary> NewJSONDictionary(const TJson& gzLb) { return Share<IDictionary>(new TJSONDictionary(gzLb)); }
sorrel::Ref<ICbxmIntf> NewCbxm(const TJson& gzLb) { return Share<ICbxmIntf>(new TCbxmImpl(gzLb)); }
sorrel::Ref<IJfjsqrsjIntf> NewJfjsqrsj(const TJson& gzLb, sorrel::Ref<IDictionary> swjg) {
  return Share<IJfjsqrsjIntf>(new TJfjsqrsjImpl(gzLb, std::move(swjg)));
}

}  // namespace dict

namespace {
dict::TJson ParsedOrEmpty(std::string_view text) { return dict::TJson::parse(text, nullptr, false); }
}  // namespace

sorrel::Ref<IDictionary> NewJSONDictionary(std::string_view gzLbJson) {
  return dict::NewJSONDictionary(ParsedOrEmpty(gzLbJson));
}
sorrel::Ref<ICbxmIntf> NewCbxm(std::string_view gzLbJson) { return dict::NewCbxm(ParsedOrEmpty(gzLbJson)); }
sorrel::Ref<IJfjsqrsjIntf> NewJfjsqrsj(std::string_view gzLbJson, sorrel::Ref<IDictionary> swjg) {
  return dict::NewJfjsqrsj(ParsedOrEmpty(gzLbJson), std::move(swjg));
}

}  // namespace declservice
