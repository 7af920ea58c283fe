#pragma once
// The dictionary manager (registered under iid::IDictMgr) and the objects it hands out:
// the code-name dictionaries (IDictionary), the insurance-item tree (ICbxmIntf) and the
// declaration-period rules (IJfjsqrsjIntf). The last two have no identifier of their own
// and are reached only through the manager. JSON objects and arrays cross as their text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/sbbaseobj.h"
#include "declservice/iids.h"
#include "sorrel/interfaces.h"

namespace declservice {

class IDictionary : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IDictionary;
  virtual void GetMc(std::string_view code, std::string& name) = 0;  // "" when unknown
  virtual void GetDm(std::string_view name, std::string& code) = 0;  // "" when unknown
  virtual void GetDmList(std::string& text) = 0;  // every code, one per line
  virtual void GetMcList(std::string& text) = 0;  // every name, one per line, in code order
  // True when the code was new and the pair was added.
  virtual bool AddItem(std::string_view code, std::string_view name) = 0;
  virtual void GetYxbz(std::string_view code, std::string& text) = 0;  // the entry's "yxbz"
  // The code's entry as a JSON object ("" when unknown).
  virtual void GetItem(std::string_view code, std::string& jsonObject) = 0;

 protected:
  ~IDictionary() = default;
};

// The insurance items, their sub-items and sub-sub-items.
class ICbxmIntf : public sorrel::IInterface {
 public:
  // The name of the path of one to three codes (item, sub-item, sub-sub-item); "" when
  // unknown.
  virtual void GetCbxmMc(const std::vector<std::string>& codes, std::string& name) = 0;
  // Level -1: every item; 0: the sub-items of the item codes[0]; 1: the sub-sub-items of
  // the sub-item codes[1] of the item codes[0]; other levels: an empty array.
  virtual void GetCbxmList(const std::vector<std::string>& codes, int32_t level, std::string& jsonArray) = 0;
  // The name of the first sub-item with that code in any item.
  virtual void GetZspmMc(std::string_view zspmdm, std::string& name) = 0;

 protected:
  ~ICbxmIntf() = default;
};

// The annual contribution-wage declaration periods of the tax offices.
class IJfjsqrsjIntf : public sorrel::IInterface {
 public:
  // The office's period rule as a JSON object ("" when none).
  virtual void GetRule(std::string_view swjgdm, std::string& jsonObject) = 0;
  // True when the office's period includes today; the period's first and last month.
  virtual bool IsInPeriod(std::string_view swjgdm, std::string& firstMonth, std::string& lastMonth) = 0;

 protected:
  ~IJfjsqrsjIntf() = default;
};

class IDictMgr : public baseservice::IBaseIntf {
 public:
  static constexpr sorrel::TGUID IID = iid::IDictMgr;
  // Loads the tax office's rule file.
  virtual void LoadGzwj(std::string_view swjgdm) = 0;
  // Updates the rule files: 1 rules changed, 0 nothing to do or nothing changed, -1
  // failed. The progress (may be null) advances by the share.
  virtual int32_t Update(sorrel::ICustomProgress* progress, int32_t share, bool force) = 0;
  // The dictionary of the kind ("swjg", "sbjbjg", "zjlx", "gjdq", "djzclx", "sshy");
  // nothing for an unknown kind.
  virtual void GetDictionary(std::string_view kind, sorrel::Ref<IDictionary>& dictionary) = 0;
  virtual void GetXzGz(sorrel::Ref<ICbxmIntf>& tree) = 0;
  virtual void GetJfjsfwGz(sorrel::Ref<IJfjsqrsjIntf>& rules) = 0;
  // The area names by area code.
  virtual void GetDqdmmc(sorrel::Ref<IDictionary>& dictionary) = 0;

 protected:
  ~IDictMgr() = default;
};

}  // namespace declservice
