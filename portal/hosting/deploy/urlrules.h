#pragma once
// The upgrade URL rules "UpdateUrlRule.cfg": which manual upgrade package fits the caller's
// region, installation kind, frame code, product versions and today's date. One rule a
// line (GBK text), fields separated by "|":
//
//   area|GD version|frame code|product versions|from_to|address text
//
// With five fields the fifth is the address text and there is no date window; with fewer
// than five the rule never matches; fields between the fifth and the last are ignored.
// The first rule that matches wins. Its address text names the two mirror links "dx" and
// "wt" (items name=value separated by ";", "&eq%" and "&lim%" standing for "=" and ";"),
// or is one plain address.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

inline constexpr std::string_view kUpdateUrlRuleFile = "UpdateUrlRule.cfg";

// Orders two version texts by their normalised forms (NormalizeVersion): part by part as
// numbers, so 1.10.0 is above 1.9.0. A text without a normalised form (not three parts, or
// a part of 1000 or more) is below every valid version and equal to another such text.
// Answers -1, 0 or 1.
int CompareProductVersions(std::string_view a, std::string_view b);

// One product-version condition, code "=" min "_" max. Without "=" the code is empty and
// the item takes part in nothing; max is present only when a "_" follows min and is not
// the last character.
class TProductVer {
 public:
  explicit TProductVer(std::string_view item);

  // Whether the caller's item fits this (a rule's) range: each bound is tested only where
  // both texts are not empty.
  bool Fits(const TProductVer& caller) const;

  std::string Code;
  std::string Min;
  std::string Max;
};

// Items separated by ";"; empty items are skipped.
class TProductVerLst {
 public:
  explicit TProductVerLst(std::string_view text);

  // The first item of that code (ASCII case ignored); nullptr for none or an empty code.
  const TProductVer* Find(std::string_view code) const;
  const std::vector<TProductVer>& Items() const { return items_; }

 private:
  std::vector<TProductVer> items_;
};

// What a rule is matched against.
struct TURLCaller {
  std::string AreaCode;
  std::string FrameCode;
  std::string GDVer;
  const TProductVerLst* ProductVers = nullptr;  // none when the caller gave no versions
  std::string Today;                            // local date "yyyymmdd"
};

// One line of the rule file, trimmed.
class TURLRule {
 public:
  explicit TURLRule(std::string_view line);

  bool Matches(const TURLCaller& caller) const;

  std::string Line;
  int FieldCount = 0;
  std::string AreaCode;
  std::string GDVer;
  std::string FrameCode;
  std::optional<TProductVerLst> ProductVers;  // present from five fields on
  std::string DateWindow;                     // the fifth field of a six-field rule
  std::string DateFrom;                       // before the first "_" (the whole field without one)
  std::string DateTo;                         // after the first "_"
  std::string Address;                        // the last field
};

// "&eq%" -> "=" and "&lim%" -> ";", in any letter case.
std::string UnescapeRuleValue(std::string_view value);
// The first items named exactly "dx" and "wt" of an address text, unescaped; empty when
// there is none.
void SplitAddressLinks(std::string_view address, std::string& dx, std::string& wt);

// Today's local date as "yyyymmdd".
std::string LocalDateText();

class TURLMap {
 public:
  TURLMap(std::string_view areaCode, std::string_view frameCode, std::string_view gdVer,
          std::string_view productVers);

  // Loads the rules when the path differs from the last one. A missing file (or an empty
  // path) gives no rules. Throws std::runtime_error when the file exists but cannot be read
  // or is not GBK text; the rules are then empty.
  void SetRuleFile(std::string_view path);
  // The address text of the first matching rule ("" for none); fills Dx() and Wt().
  std::string Match();

  // The date the windows are tested against; empty (the default) takes LocalDateText().
  void SetToday(std::string_view yyyymmdd) { today_ = yyyymmdd; }

  const std::vector<TURLRule>& Rules() const { return rules_; }
  const TURLRule* MatchedRule() const { return matched_; }
  const std::string& Dx() const { return dx_; }
  const std::string& Wt() const { return wt_; }
  const std::string& RuleFile() const { return ruleFile_; }

 private:
  std::string areaCode_;
  std::string frameCode_;
  std::string gdVer_;
  std::string productVersText_;
  std::optional<TProductVerLst> productVers_;
  std::string ruleFile_;
  bool loaded_ = false;
  std::vector<TURLRule> rules_;
  const TURLRule* matched_ = nullptr;
  std::string dx_;
  std::string wt_;
  std::string today_;
};

// The rule file in force: "UpdateUrlRule.cfg" in the folder of the first sub-application
// of [SysCofig] "PriorityRuleRulSubApp" (codes separated by "|") that has one, else the
// one in the installation folder (which need not exist).
std::string LocateUpdateUrlRuleFile();

// The address text of the first rule that matches, with its dx and wt links; all three
// empty when none matches or the file is missing. A failure is written to the debug log
// and gives empty results.
std::string GetMatchedURL(std::string_view areaCode, std::string_view frameCode, std::string_view gdVer,
                          std::string_view productVers, std::string& dx, std::string& wt);

}  // namespace corvell
