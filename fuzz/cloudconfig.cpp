// The cloud backup's rule file ("CloudConfig.xml"): LoadConfig on any text either gives a
// rule model that keeps its promises or raises one of the engine's errors.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/clouddatamgnt.h"
#include "installation.h"
#include "split.h"

// Rules are loaded into a fresh engine on each run, then tables, rules, sub-tables and union
// entries are walked by index and compared with what lookups and back references give.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Installation();
  const std::string text(reinterpret_cast<const char*>(data), size);
  corvell::cloud::TCloudDataMgnt mgnt;
  bool loaded = false;
  // Only ECloudDataError counts as a proper refusal; an exception of another type leaves the
  // function and ends the fuzz run.
  try {
    loaded = mgnt.LoadConfig(text);
  } catch (const corvell::cloud::ECloudDataError&) {
    return 0;
  }
  FUZZ_CHECK(loaded);
  FUZZ_CHECK(!mgnt.PackFileName.empty());
  FUZZ_CHECK(mgnt.MonthAmount >= 1);
  for (int i = 0; i < mgnt.TableCount(); ++i) {
    corvell::cloud::TTableItem* t = mgnt.GetTableByIdx(i);
    FUZZ_CHECK(!t->TableName.empty());
    // Pointers are compared, so two tables sharing one name cannot both pass: the lookup returns
    // just one of them.
    FUZZ_CHECK(mgnt.FindTable(t->TableName) == t);
    for (int r = 0; r < t->RuleCount(); ++r) {
      const corvell::cloud::TDataExpRule& rule = t->GetExpRuleItem(r);
      // The key is rebuilt from the rule's own fields, which catches a rule filed under a key that
      // no longer matches it.
      FUZZ_CHECK(corvell::cloud::ExpRuleKey(rule.PackName, rule.SubGroupName, rule.BusinessMonth) ==
                 t->Rules.Items(r)->Key);
    }
    for (int s = 0; s < t->SubTableCount(); ++s) {
      FUZZ_CHECK(t->GetSubTableItem(s)->Parent == t);
      FUZZ_CHECK(t->GetSubTableItem(s)->ParentTable == t->TableName);
    }
    (void)t->KeyFieldList();
    (void)t->LinkFieldList();
  }
  for (int i = 0; i < mgnt.UnionSubSys.Count(); ++i) {
    FUZZ_CHECK(!mgnt.UnionSubSys.Items(i)->Data.PackFileName.empty());
  }
  return 0;
}
