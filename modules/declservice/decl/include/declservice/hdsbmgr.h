#pragma once
// THdsbMgr: the assessed declaration manager, the one declaration manager the module
// registers (IHdsbMgr). It downloads what the authority assessed for the unit ("0007"),
// leaves out what is already declared, sorts and groups the items for the declaration view
// with the lists of tax offices and periods, and stores a sent declaration with its lines,
// taking them out of the assessed items. Every other operation is the daily manager's
// (declservice/rcsbmgr.h); the head list, count, open heads and last period come from the
// declaration tables.
#include <cstdint>
#include <string>
#include <string_view>

#include "declservice/rcsbmgr.h"

namespace declservice {

class THdsbMgrBase : public TRcsbMgrBase {
 public:
  THdsbMgrBase();

  bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override;
  int32_t GetCount(std::string_view filter) override;
  bool GetAllWjkjl(std::string& list) override;
  bool GetAllSbdfkjl(std::string& list) override;
  bool GetLastSsq(std::string& period) override;

  // "0007": the number of assessed items kept, 0 when the authority has none, -1 on failure.
  int32_t HdsbxxXz(int32_t sbtype, std::string_view zsms, int32_t share, sorrel::ICustomProgress* progress);
  // A new list of the same item objects, sorted by period and gathered into groups.
  bool BuildHdsbList(int32_t sbtype, std::string_view zsms, sorrel::Ref<IItems>& lines);
  bool GetHdSwjglb(std::string& list);
  bool GetSsqzlb(std::string_view swjgdm, std::string& list);
  void GetHdSsqList(std::string& list);

 protected:
  bool ParseHdxx(baseservice::IRequest& request, int32_t sbtype, std::string_view zsms);
  bool SaveSbxx(IItems* lines, dao::Json& record) override;
  // Takes each line object out of the assessed items, searching from the end.
  void RemoveAssessed(IItems* lines);

  sorrel::Ref<IItems> assessed_;  // IRcsbMx
};

class THdsbMgr : public TManagerOf<THdsbMgrBase, IHdsbMgr> {
 public:
  int32_t HdsbxxXz(int32_t sbtype, std::string_view zsms, int32_t share, sorrel::ICustomProgress* progress) override {
    return THdsbMgrBase::HdsbxxXz(sbtype, zsms, share, progress);
  }
  bool BuildHdsbList(int32_t sbtype, std::string_view zsms, sorrel::Ref<IItems>& lines) override {
    return THdsbMgrBase::BuildHdsbList(sbtype, zsms, lines);
  }
  bool GetHdSwjglb(std::string& list) override { return THdsbMgrBase::GetHdSwjglb(list); }
  bool GetSsqzlb(std::string_view swjgdm, std::string& list) override { return THdsbMgrBase::GetSsqzlb(swjgdm, list); }
  void GetHdSsqList(std::string& list) override { THdsbMgrBase::GetHdSsqList(list); }
  void SetYsbSelected(std::string_view yzpzxh, bool selected) override {
    THdsbMgrBase::SetYsbSelected(yzpzxh, selected);
  }
};

// The class record of the module's registration table (IHdsbMgr).
extern const sorrel::ServiceClass HdsbMgrServiceClass;

}  // namespace declservice
