#pragma once
// The contribution-wage declaration: the pending declaration service (registered under
// iid::IJfgzsbService), the declaration records (iid::IJfgzsbjlService) and the
// per-employee results of a record (iid::IJfgzsbjlmxService), with the rows they pass.
// Lists own their rows; a list of a base row type may hold rows of the derived type (by
// item, sbly 1). "Out" texts are set by the operation; texts are UTF-8.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/iids.h"
#include "sorrel/intf.h"
#include "win/values.h"

namespace declservice {

template <class T>
using TOwningList = std::vector<std::unique_ptr<T>>;

// A pending row (by person, sbly 0).
struct TJfgzsbEntity {
  virtual ~TJfgzsbEntity() = default;
  std::string djxh;
  int32_t id = 0;
  std::string rydjxh;
  int32_t sbly = 0;
  std::string swjgdm;
  int32_t sbtype = 0;
  std::string sxny;  // "yyyy-mm"; empty for annual declarations
  win::Currency xjfgz;
  std::string xm;
  win::Currency yjfgz;
  std::string zjhm;
  std::string zjlx;
};
// A pending row by item (sbly 1).
struct TJfgzsbxzEntity : TJfgzsbEntity {
  std::string zspmdm;
  std::string zsxmdm;
};

// An insurance item of an employee.
struct TJfgzsbzspmEntity {
  virtual ~TJfgzsbzspmEntity() = default;
  std::string sxny;
  win::Currency xjfgz;
  win::Currency yjfgz;
  std::string zspmdm;
  std::string zsxmdm;
};
struct TJfgzsbzszmEntity : TJfgzsbzspmEntity {
  std::string cbxzId;
  std::string zszmdm;
};

// A tax office whose annual declaration period is closed.
struct TSwjgEntity {
  std::string swjgdm;
  std::string kssj;  // "yyyymm"
  std::string jssj;  // "yyyymm"
};

// A declaration record.
struct TJfgzsbjlEntity {
  std::string djxh;
  std::string fkjg;
  std::string yblsh;
  int32_t id = 0;
  int32_t sbly = 0;
  std::string sbrq;  // "yyyy-mm-dd hh:nn:ss"
  int32_t zgzs = 0;
  int32_t zt = 0;
  std::string swjgdm;
  int32_t sbtype = 0;
};

// An employee of a record (by person), and by item.
struct TJfgzsbjlmxEntity {
  virtual ~TJfgzsbjlmxEntity() = default;
  std::string rydjxh;
  std::string xm;
  std::string fkjg;
  std::string sxny;
  win::Currency xjfgz;
  win::Currency yjfgz;
  std::string zjhm;
  std::string zjlx;
  int32_t zbID = 0;
  int32_t zt = 0;
};
struct TJfgzsbjlmxxzEntity : TJfgzsbjlmxEntity {
  std::string zspmdm;
  std::string zsxmdm;
};

class IJfgzsbService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IJfgzsbService;
  // The pending rows, newest first; page -1 gives every row; empty conditions are left out.
  virtual bool getData(std::string_view djxh, int32_t sbtype, int32_t sbly, TOwningList<TJfgzsbEntity>& list,
                       std::string& errMsg, int32_t page, int32_t pageSize, std::string_view xm,
                       std::string_view zjlx, std::string_view zjhm, std::string_view swjgdm) = 0;
  virtual bool addData(std::string_view djxh, const TJfgzsbEntity& row, const TOwningList<TJfgzsbzszmEntity>& items,
                       std::string& errMsg, bool overwrite) = 0;
  virtual bool updateData(int32_t sbly, const TOwningList<TJfgzsbEntity>& rows, std::string& errMsg) = 0;
  virtual bool delData(int32_t sbly, const TOwningList<TJfgzsbEntity>& rows, std::string& errMsg) = 0;
  virtual void clearData(std::string_view djxh, int32_t sbtype, int32_t sbly, std::string_view dwsbbm) = 0;
  virtual bool getZspmData(std::string_view djxh, std::string_view rydjxh, std::string_view swjgdm,
                           TOwningList<TJfgzsbzspmEntity>& list, std::string& errMsg) = 0;
  virtual bool getZszmData(std::string_view djxh, std::string_view rydjxh, std::string_view swjgdm,
                           TOwningList<TJfgzsbzszmEntity>& list, std::string& errMsg) = 0;
  virtual bool addZczg(std::string_view djxh, int32_t sbtype, int32_t sbly, std::string& errMsg,
                       std::string_view dwsbbm) = 0;
  virtual bool importData(std::string_view djxh, std::string_view fileName, int32_t sbtype, int32_t sbly,
                          int32_t& total, int32_t& imported, std::string& errMsg) = 0;
  // Sends the pending declaration, one request per tax office.
  virtual bool submitData(std::string_view djxh, int32_t sbtype, int32_t sbly, int32_t& total,
                          int32_t& submitted, std::string& errMsg) = 0;
  virtual bool delSwjgData(std::string_view djxh, int32_t sbtype, int32_t sbly, std::vector<TSwjgEntity>& closed,
                           std::string& errMsg) = 0;
  virtual bool exportCbzgData(std::string_view djxh, std::string_view fileName, int32_t sbtype, int32_t sbly,
                              std::string& errMsg, std::string_view zspmdm) = 0;
  virtual bool exportData(std::string_view fileName, int32_t sbtype, int32_t sbly,
                          const TOwningList<TJfgzsbEntity>& rows, std::string& errMsg) = 0;

 protected:
  ~IJfgzsbService() = default;
};

class IJfgzsbjlService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IJfgzsbjlService;
  // The records, newest first; zt -1 for every state; the dates ("yyyy-mm-dd") limit the
  // submit day when given.
  virtual bool getData(std::string_view djxh, std::vector<TJfgzsbjlEntity>& list, std::string& errMsg, int32_t page,
                       int32_t pageSize, int32_t zt, std::string_view sbrqFrom, std::string_view sbrqTo) = 0;
  // Service "0005" for every record of the list; count = the records answered.
  virtual bool getResponseData(std::string_view djxh, std::vector<TJfgzsbjlEntity>& list, int32_t& count,
                               std::string& errMsg) = 0;

 protected:
  ~IJfgzsbjlService() = default;
};

class IJfgzsbjlmxService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IJfgzsbjlmxService;
  // The employees of a record, newest first; zt -1 for every result.
  virtual bool getData(int32_t zbID, int32_t sbly, TOwningList<TJfgzsbjlmxEntity>& list, std::string& errMsg,
                       int32_t page, int32_t pageSize, std::string_view xm, std::string_view zjlx,
                       std::string_view zjhm, int32_t zt) = 0;
  virtual bool getStatisticalData(int32_t zbID, int32_t sbly, int32_t& total, int32_t& succeeded, int32_t& partly,
                                  int32_t& failed, std::string& errMsg) = 0;
  virtual bool ExportToXls(std::string_view fileName, int32_t sbtype, int32_t sbly,
                           const TOwningList<TJfgzsbjlmxEntity>& list, std::string& errMsg) = 0;

 protected:
  ~IJfgzsbjlmxService() = default;
};

}  // namespace declservice
