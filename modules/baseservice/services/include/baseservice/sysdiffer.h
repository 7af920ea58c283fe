#pragma once
// The regional switches: "AppComs\Difference\Differ.json" of the module's sub-application,
// read once when the object is made.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/hashtable.h"
#include "baseservice/services.h"

namespace baseservice {

struct TDifferArea {
  std::vector<std::string> areas;  // the entry's "area" split at ","
  std::string value;
};

struct TDifferItem {
  int32_t type = 0;
  std::string code;
  std::string defaultValue;
  std::vector<TDifferArea> areas;  // in file order
};

// Construction throws std::runtime_error for a file that cannot be read or parsed, or that
// lacks "topAreaCode", "differs" or an element's "areas".
//
// GetValue(code, area): the top-level length is that of the first top-level code the area
// begins with (0 when none); the search starts with the whole area code and drops two
// characters at a time, stopping at the top-level length or at two characters (or fewer).
// At each level the entries are tried in file order, each entry's list item by item, whole;
// the first level that matches gives the value (the most specific level wins). Without a
// match: the switch's default.
class TSysDiffer : public TImplements<TBusinessObject, ISysDiffer> {
 public:
  // The file of the module's sub-application (platform manager).
  TSysDiffer();
  explicit TSysDiffer(const std::string& fileName);
  ~TSysDiffer() override;

  std::string GetValue(std::string_view code, std::string_view area) override;

  const std::vector<std::string>& TopAreaCodes() const { return topAreaCodes_; }
  const TDifferItem* FindItem(std::string_view code) const;

  static std::string DefaultFileName();

 private:
  void Load(const std::string& fileName);

  std::vector<std::string> topAreaCodes_;
  std::vector<std::unique_ptr<TDifferItem>> items_;
  THashTable table_;  // code -> TDifferItem*
};

extern const sorrel::ServiceClass SysDifferServiceClass;

}  // namespace baseservice
