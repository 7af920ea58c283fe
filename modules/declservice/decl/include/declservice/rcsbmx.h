#pragma once
// TRcsbMx: one line of a daily declaration (IRcsbMx), created directly (not registered).
// The line data-access object fills it from a stored line; the managers fill it from the
// authority's assessed items. The employee lines it holds are a JSON array: downloaded
// from the authority ("0010" for an assessed item, "0022" for a declared line), kept in
// memory or stored under the line's head, searched and paged from memory (no head) or from
// the person-line table (a stored head), and exported to a workbook.
#include <cstdint>
#include <string>
#include <string_view>

#include "baseservice/netcomm.h"

#include "baseservice/sbbaseobj.h"
#include "declservice/declaration.h"
#include "declservice/daosupport.h"

namespace declservice {

class TRcsbMx : public baseservice::TImplements<baseservice::TSBBaseObj, IRcsbMx> {
 public:
  // Error text and the last search texts empty, both arrays empty, sfyxzrymx false, the
  // head key -1, everything else empty or 0.
  TRcsbMx();

  std::string GetErrorMsg() override { return TSBBaseObj::GetErrorMsg(); }
  void SetErrorMsg(std::string_view text) override { TSBBaseObj::SetErrorMsg(text); }

  bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override;
  int32_t GetCount(std::string_view filter) override;

  int32_t GetZbID() override { return zbID_; }
  void SetZbID(int32_t value) override { zbID_ = value; }
  std::string GetDwhdid() override { return dwhdid_; }
  void SetDwhdid(std::string_view value) override { dwhdid_ = value; }
  std::string GetSblsh() override { return sblsh_; }
  void SetSblsh(std::string_view value) override { sblsh_ = value; }
  std::string GetXxh() override { return xxh_; }
  void SetXxh(std::string_view value) override { xxh_ = value; }
  std::string GetZgswjgDm() override { return zgswjgDm_; }
  void SetZgswjgDm(std::string_view value) override { zgswjgDm_ = value; }
  std::string GetSbjbjgDm() override { return sbjbjgDm_; }
  void SetSbjbjgDm(std::string_view value) override { sbjbjgDm_ = value; }
  std::string GetDwsbbm() override { return dwsbbm_; }
  void SetDwsbbm(std::string_view value) override { dwsbbm_ = value; }
  std::string GetHdscrq() override { return hdscrq_; }
  void SetHdscrq(std::string_view value) override { hdscrq_ = value; }
  std::string GetFkssqq() override { return fkssqq_; }
  void SetFkssqq(std::string_view value) override { fkssqq_ = value; }
  std::string GetFkssqz() override { return fkssqz_; }
  void SetFkssqz(std::string_view value) override { fkssqz_ = value; }
  std::string GetZsxmDm() override { return zsxmDm_; }
  void SetZsxmDm(std::string_view value) override { zsxmDm_ = value; }
  std::string GetZspmDm() override { return zspmDm_; }
  void SetZspmDm(std::string_view value) override { zspmDm_ = value; }
  std::string GetZszmDm() override { return zszmDm_; }
  void SetZszmDm(std::string_view value) override { zszmDm_ = value; }
  int32_t GetJfrs() override { return jfrs_; }
  void SetJfrs(int32_t value) override { jfrs_ = value; }
  double GetJfjs() override { return jfjs_; }
  void SetJfjs(double value) override { jfjs_ = value; }
  double GetJfbl() override { return jfbl_; }
  void SetJfbl(double value) override { jfbl_ = value; }
  double GetYjfe() override { return yjfe_; }
  void SetYjfe(double value) override { yjfe_ = value; }
  bool GetSfyrymx() override { return sfyrymx_; }
  void SetSfyrymx(bool value) override { sfyrymx_ = value; }
  std::string GetJhsx() override { return jhsx_; }
  void SetJhsx(std::string_view value) override { jhsx_ = value; }
  bool YgmxhdxxXz(bool save, sorrel::ICustomProgress* progress, int32_t share) override;
  void GetMxJson(std::string& jsonArray) override { jsonArray = dao::Dump(employees_); }
  bool GetSfyxzrymx() override { return sfyxzrymx_; }
  void SetSfyxzrymx(bool value) override { sfyxzrymx_ = value; }
  std::string GetSjly() override { return sjly_; }
  void SetSjly(std::string_view value) override { sjly_ = value; }
  int32_t GetGroupIndex() override { return groupIndex_; }
  void SetGroupIndex(int32_t value) override { groupIndex_ = value; }
  bool GetSelected() override { return selected_; }
  void SetSelected(bool value) override { selected_ = value; }
  double GetZzgzze() override { return zzgzze_; }
  void SetZzgzze(double value) override { zzgzze_ = value; }
  std::string GetXzsbfsdm() override { return xzsbfsdm_; }
  void SetXzsbfsdm(std::string_view value) override { xzsbfsdm_ = value; }
  bool SbmxjlXz(std::string_view yzpzxh, sorrel::ICustomProgress* progress, int32_t share) override;
  std::string GetZjtzlsh() override { return zjtzlsh_; }
  void SetZjtzlsh(std::string_view value) override { zjtzlsh_ = value; }
  bool ExportToXLS(std::string_view fileName, std::string_view filter, int32_t share,
                   sorrel::ICustomProgress* progress) override;

 protected:
  // The reply of "0010": the employee lines of the assessment (duplicates of one name,
  // document type and number dropped). False with the error text on any refusal.
  bool ParseYgmxhd(baseservice::IRequest& request);
  // The reply of "0022": the declared employee lines, each matched to the local employee
  // by its person number at the line's agency (those not held locally are left out).
  bool ParseSbmxjlCxFk(baseservice::IRequest& request);
  // Stores the employee lines under the line's head through the person-line table.
  bool StoreEmployees();
  bool GetDataFromMemory(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize);
  // Fills the search results from the employee lines by the filter's "xm", "zjlx" and
  // "zjhm"; the previous results stand while the filter texts repeat.
  bool MemorySearch(std::string_view filter);

  // In the fields' order.
  std::string dwhdid_;
  int32_t zbID_ = -1;
  std::string sblsh_, xxh_;
  std::string zgswjgDm_, sbjbjgDm_, dwsbbm_;
  std::string hdscrq_, fkssqq_, fkssqz_;
  std::string zsxmDm_, zspmDm_, zszmDm_;
  int32_t jfrs_ = 0;
  double jfjs_ = 0, jfbl_ = 0, yjfe_ = 0;
  bool sfyrymx_ = false;
  std::string jhsx_;
  dao::Json employees_ = dao::Json::array();  // the employee lines
  dao::Json searchResults_ = dao::Json::array();
  std::string searchXm_, searchZjlx_, searchZjhm_;  // the last search texts
  bool sfyxzrymx_ = false;
  std::string sjly_;
  int32_t groupIndex_ = 0;
  bool selected_ = false;
  double zzgzze_ = 0;
  std::string xzsbfsdm_;
  std::string zjtzlsh_;
};

// A new detail with one reference for the caller.
sorrel::Ref<IRcsbMx> NewRcsbMx();

}  // namespace declservice
