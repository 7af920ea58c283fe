#pragma once
// The declaration contracts: the detail line of a daily declaration (IRcsbMx, handed out by
// the managers), the assessed declaration manager (registered under iid::IHdsbMgr), the
// data-access objects of the declaration tables (iid::IRcsbDAO, iid::IRcsbRyxxDAO,
// iid::IRcsbmxDAO, iid::IJssbDAO) and the calculated declaration service
// (iid::IJssbIntf).
//
// Conventions: a filter is a JSON object (its text), a "list" an out JSON array, a record
// a JSON object the operation may write into; line lists of detail objects are IItems of
// IRcsbMx. Progress indicators may be null; the share is the part of the indicator the
// operation may advance. Every operation that answers false leaves the reason for
// GetErrorMsg. Page numbers count from 1; page -1 (or size -1) gives every row.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/sbbaseobj.h"
#include "declservice/iids.h"
#include "declservice/items.h"
#include "sorrel/interfaces.h"

namespace declservice {

// A paged list (no identifier).
class IPageIntf : public baseservice::IBaseIntf {
 public:
  virtual bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual int32_t GetCount(std::string_view filter) = 0;

 protected:
  ~IPageIntf() = default;
};

// One assessment item of a daily declaration and its downloaded employee lines.
class IRcsbMx : public IPageIntf {
 public:
  static constexpr sorrel::TGUID IID = iid::IRcsbMx;
  virtual int32_t GetZbID() = 0;
  virtual void SetZbID(int32_t value) = 0;
  virtual std::string GetDwhdid() = 0;
  virtual void SetDwhdid(std::string_view value) = 0;
  virtual std::string GetSblsh() = 0;
  virtual void SetSblsh(std::string_view value) = 0;
  virtual std::string GetXxh() = 0;
  virtual void SetXxh(std::string_view value) = 0;
  virtual std::string GetZgswjgDm() = 0;
  virtual void SetZgswjgDm(std::string_view value) = 0;
  virtual std::string GetSbjbjgDm() = 0;
  virtual void SetSbjbjgDm(std::string_view value) = 0;
  virtual std::string GetDwsbbm() = 0;
  virtual void SetDwsbbm(std::string_view value) = 0;
  virtual std::string GetHdscrq() = 0;
  virtual void SetHdscrq(std::string_view value) = 0;
  virtual std::string GetFkssqq() = 0;
  virtual void SetFkssqq(std::string_view value) = 0;
  virtual std::string GetFkssqz() = 0;
  virtual void SetFkssqz(std::string_view value) = 0;
  virtual std::string GetZsxmDm() = 0;
  virtual void SetZsxmDm(std::string_view value) = 0;
  virtual std::string GetZspmDm() = 0;
  virtual void SetZspmDm(std::string_view value) = 0;
  virtual std::string GetZszmDm() = 0;
  virtual void SetZszmDm(std::string_view value) = 0;
  virtual int32_t GetJfrs() = 0;
  virtual void SetJfrs(int32_t value) = 0;
  virtual double GetJfjs() = 0;
  virtual void SetJfjs(double value) = 0;
  virtual double GetJfbl() = 0;
  virtual void SetJfbl(double value) = 0;
  virtual double GetYjfe() = 0;
  virtual void SetYjfe(double value) = 0;
  virtual bool GetSfyrymx() = 0;  // has employee lines
  virtual void SetSfyrymx(bool value) = 0;
  virtual std::string GetJhsx() = 0;
  virtual void SetJhsx(std::string_view value) = 0;
  // Service "0010": downloads the item's employee lines (true at once when downloaded
  // already); with save, also stores them.
  virtual bool YgmxhdxxXz(bool save, sorrel::ICustomProgress* progress, int32_t share) = 0;
  virtual void GetMxJson(std::string& jsonArray) = 0;  // the employee lines
  virtual bool GetSfyxzrymx() = 0;  // the employee lines were downloaded
  virtual void SetSfyxzrymx(bool value) = 0;
  virtual std::string GetSjly() = 0;
  virtual void SetSjly(std::string_view value) = 0;
  virtual int32_t GetGroupIndex() = 0;
  virtual void SetGroupIndex(int32_t value) = 0;
  virtual bool GetSelected() = 0;
  virtual void SetSelected(bool value) = 0;
  virtual double GetZzgzze() = 0;
  virtual void SetZzgzze(double value) = 0;
  virtual std::string GetXzsbfsdm() = 0;
  virtual void SetXzsbfsdm(std::string_view value) = 0;
  // Service "0022": the declared employee lines of the voucher.
  virtual bool SbmxjlXz(std::string_view yzpzxh, sorrel::ICustomProgress* progress, int32_t share) = 0;
  virtual std::string GetZjtzlsh() = 0;
  virtual void SetZjtzlsh(std::string_view value) = 0;
  // Writes the filtered employee lines into the workbook file (a copy of the template).
  virtual bool ExportToXLS(std::string_view fileName, std::string_view filter, int32_t share,
                           sorrel::ICustomProgress* progress) = 0;

 protected:
  ~IRcsbMx() = default;
};

// The operations every declaration manager has (no identifier).
class ISBSbBaseIntf : public baseservice::IBaseIntf {
 public:
  virtual bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual int32_t GetCount(std::string_view filter) = 0;
  // Service "0020": downloads the declared records of the period and keeps them.
  virtual bool Ysbjlxz(int32_t& count, std::string_view sbrqq, std::string_view sbrqz,
                       sorrel::ICustomProgress* progress, int32_t share) = 0;
  virtual bool Sbzf(std::string& record, sorrel::ICustomProgress* progress, int32_t share) = 0;    // "0018"
  virtual bool SbzfFk(std::string& record, sorrel::ICustomProgress* progress, int32_t share) = 0;  // "0019"
  virtual bool SbFk(std::string& record, sorrel::ICustomProgress* progress, int32_t share) = 0;    // "0009"
  virtual bool GetAllWjkjl(std::string& list) = 0;    // declared, not yet paid
  virtual bool GetAllSbdfkjl(std::string& list) = 0;  // waiting for a result
  // Over the records Ysbjlxz downloaded.
  virtual void GetYsbSwjgList(std::string& list) = 0;
  virtual void GetYsbSsqList(std::string_view swjgdm, std::string& list) = 0;
  virtual int32_t GetYsbCount(std::string_view filter) = 0;
  virtual void GetYsbData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual void GetZfdfkList(std::string& list) = 0;
  virtual bool CanVoid(std::string& list) = 0;
  virtual bool UpdateKkjg(std::string_view yzpzxh, std::string_view deductionResult) = 0;

 protected:
  ~ISBSbBaseIntf() = default;
};

// The daily declaration manager's operations.
class IRcsbMgr : public ISBSbBaseIntf {
 public:
  static constexpr sorrel::TGUID IID = iid::IRcsbMgr;
  // Service "0008": sends one group of lines as one declaration and stores it.
  virtual bool SbSend(IItems* lines, std::string& record, int32_t share, sorrel::ICustomProgress* progress) = 0;
  // The stored lines of a head (IItems of IRcsbMx).
  virtual bool GetSbmxList(int32_t zbID, sorrel::Ref<IItems>& lines) = 0;
  // The period {"ssqq", "ssqz"} of the payer's latest daily declaration.
  virtual bool GetLastSsq(std::string& period) = 0;

 protected:
  ~IRcsbMgr() = default;
};

class IHdsbMgr : public IRcsbMgr {
 public:
  static constexpr sorrel::TGUID IID = iid::IHdsbMgr;
  // Service "0007": downloads and keeps the assessed items; -1 failed, 0 nothing left,
  // else the number kept.
  virtual int32_t HdsbxxXz(int32_t sbtype, std::string_view zsms, int32_t share,
                           sorrel::ICustomProgress* progress) = 0;
  // The kept items sorted and grouped (IItems of IRcsbMx).
  virtual bool BuildHdsbList(int32_t sbtype, std::string_view zsms, sorrel::Ref<IItems>& lines) = 0;
  virtual bool GetHdSwjglb(std::string& list) = 0;
  virtual bool GetSsqzlb(std::string_view swjgdm, std::string& list) = 0;
  virtual void GetHdSsqList(std::string& list) = 0;
  // Marks the downloaded records of the voucher number (any letter case) as chosen or not
  // for a void; CanVoid then lists them.
  virtual void SetYsbSelected(std::string_view yzpzxh, bool selected) = 0;

 protected:
  ~IHdsbMgr() = default;
};

// ---- Data access of the declaration tables ----
class IDAOBase : public baseservice::IBaseIntf {
 public:
  virtual bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual int32_t GetCount(std::string_view filter) = 0;
  virtual bool CommitData(std::string& record) = 0;

 protected:
  ~IDAOBase() = default;
};

class ISBSbBaseDAO : public IDAOBase {
 public:
  virtual bool UpdateSbjg(std::string_view record) = 0;
  virtual bool UpdateJkzt(std::string_view yzpzxh, int32_t jkzt) = 0;
  virtual bool UpdateReSend(std::string& record) = 0;
  virtual bool SbReset(std::string& record) = 0;
  // sbzl -1 for every kind.
  virtual bool GetAllWjkjl(std::string& list, int32_t sbzl) = 0;
  virtual bool GetAllSbdfkjl(std::string& list, int32_t sbzl) = 0;

 protected:
  ~ISBSbBaseDAO() = default;
};

class IRcsbDAO : public ISBSbBaseDAO {
 public:
  static constexpr sorrel::TGUID IID = iid::IRcsbDAO;
  // Declared records whose employee lines were not downloaded.
  virtual bool GetWxzrymxData(std::string& list) = 0;
  virtual bool GetLastSsq(std::string& period) = 0;

 protected:
  ~IRcsbDAO() = default;
};

// The per-employee declaration lines.
class IRcsbRyxxDAO : public IDAOBase {
 public:
  static constexpr sorrel::TGUID IID = iid::IRcsbRyxxDAO;

 protected:
  ~IRcsbRyxxDAO() = default;
};

// The assessment lines of the daily declarations (IItems of IRcsbMx cross it).
class IRcsbmxDAO : public baseservice::IBaseIntf {
 public:
  static constexpr sorrel::TGUID IID = iid::IRcsbmxDAO;
  // A new list with one selected detail per stored line of the head.
  virtual bool GetMxByZbID(int32_t zbID, sorrel::Ref<IItems>& lines) = 0;
  // Whether the payer's daily declaration awaiting feedback, declared, awaiting void
  // feedback or void-failed holds the assessment.
  virtual bool MxExists(std::string_view dwhdid, std::string_view sblsh) = 0;
  // Stores the details under the head (inside the caller's transaction); on failure every
  // detail's head key is -1 again.
  virtual bool CommitData(IItems* lines, int32_t zbID) = 0;
  // Marks the lines of the head and assessment as having their employee lines stored.
  virtual bool UpdateRyxzbz(int32_t zbID, std::string_view dwhdid, bool stored) = 0;

 protected:
  ~IRcsbmxDAO() = default;
};

// The calculated declarations' tables: the head (kind 2) with its extension row, lines and
// their adjustment items. Records and lists are JSON texts; a record's "id" is -1 until
// it is stored, its "mxlb" the lines, each with "tzxmlb" (increasing items) and "tjxmlb"
// (the others).
class IJssbDAO : public baseservice::IBaseIntf {
 public:
  static constexpr sorrel::TGUID IID = iid::IJssbDAO;
  // Filter {"swjgdm", "jsnf", "sbzt"} (sbzt an integer).
  virtual bool GetZbData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual int32_t GetZbCount(std::string_view filter) = 0;
  virtual bool GetMxbData(int32_t zbID, std::string& list) = 0;
  virtual bool GetSwjgList(std::string& list) = 0;  // [{"swjgdm"}]
  virtual bool GetJsnfList(std::string& list) = 0;  // [{"jsnf"}]
  // Stores a new declaration (id -1) or the changed amounts, jhsx, bz of a stored one;
  // the new keys are written into the record.
  virtual bool SaveData(std::string& record) = 0;
  virtual bool DeleteSbjl(const std::vector<int32_t>& ids) = 0;
  // The number of tax offices where the year is declared.
  virtual int32_t GetYjssbSwjgsl(std::string_view jsnf) = 0;

 protected:
  ~IJssbDAO() = default;
};

// ---- Calculated declaration ----
class IJssbIntf : public baseservice::IBaseIntf {
 public:
  static constexpr sorrel::TGUID IID = iid::IJssbIntf;
  virtual bool GetZbData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) = 0;
  virtual int32_t GetZbCount(std::string_view filter) = 0;
  virtual bool GetMxbData(int32_t zbID, std::string& list) = 0;
  virtual bool GetSwjgList(std::string& list) = 0;
  virtual bool GetJsnfList(std::string& list) = 0;
  virtual bool SaveData(std::string& record) = 0;
  // Service "0021": the settlement lines of the year at the tax office.
  virtual bool Jssbsjxz(std::string_view jsnf, std::string_view swjgdm, std::string& list,
                        sorrel::ICustomProgress* progress, int32_t share) = 0;
  virtual bool DeleteSbjl(const std::vector<int32_t>& ids) = 0;
  virtual int32_t GetYjssbSwjgsl(std::string_view jsnf) = 0;

 protected:
  ~IJssbIntf() = default;
};

}  // namespace declservice
