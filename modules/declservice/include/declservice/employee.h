#pragma once
// The employee insurance data service (registered under iid::IEmployeeService): the staff
// list and its counts, the downloads of the staff and of the contribution bases, run
// directly or on a worker, and their workbook exports; and the result object of the last
// employee download (IEmployeeUpdateInfo, handed out by the service). Texts are UTF-8; the
// error texts are cleared first and filled on failure; lists are vectors the caller owns.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/iids.h"
#include "sorrel/intf.h"
#include "win/values.h"

namespace declservice {

// A staff list row.
struct TYgcbxxEntity {
  std::string csrq;
  int32_t jfzt = 0;  // 1 paying, 0 stopped
  std::string rydjxh;
  int32_t xb = 0;    // sex code
  std::string xm;
  std::string gjdq;
  std::string zjhm;
  std::string zjlx;
  std::string rynsrsbh;
};
using TYgcbxxList = std::vector<TYgcbxxEntity>;

// A contribution-base list row.
struct TYgjfjscxEntity {
  std::string dwsbbm;
  std::string grsbbm;
  win::Currency jfgz;
  win::Currency jfjs;
  std::string ksjfyf;
  std::string sbjbjgdm;
  std::string xm;
  std::string zjhm;
  int32_t zjlx = 0;
  std::string zspmdm;
  std::string zsxmdm;
  std::string zszmdm;
  std::string tzjfyf;
};
using TYgjfjscxList = std::vector<TYgjfjscxEntity>;

// The outcome of the last employee download (and of the last contribution-base download).
// Owned by the service: releasing it never frees it. Safe to use from any thread.
class IEmployeeUpdateInfo : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IEmployeeUpdateInfo;
  virtual int32_t GetAddCount() = 0;
  virtual int32_t GetUpdateCount() = 0;
  virtual void SetAddCount(int32_t count) = 0;
  virtual void SetUpdateCount(int32_t count) = 0;
  virtual std::string GetErrorText() = 0;
  virtual bool GetSuccess() = 0;
  virtual void SetErrorText(std::string_view text) = 0;
  virtual void SetSuccess(bool success) = 0;
  virtual bool GetYgcbxxDone() = 0;
  virtual bool GetYgjfjsDone() = 0;
  virtual void SetYgcbxxDone(bool done) = 0;
  virtual void SetYgjfjsDone(bool done) = 0;
  virtual bool GetExtraFlag() = 0;
  virtual void SetExtraFlag(bool flag) = 0;
  // Zeroes the counts, clears success, the error text and both done flags (the extra flag
  // stays), and the outcome of the contribution-base download.
  virtual void Reset() = 0;
  // The outcome of the last contribution-base download and its failure text.
  virtual bool GetYgjfjsSuccess() = 0;
  virtual std::string GetYgjfjsErrorText() = 0;

 protected:
  ~IEmployeeUpdateInfo() = default;
};

class IEmployeeService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IEmployeeService;
  virtual void GetUpdateInfo(sorrel::Ref<IEmployeeUpdateInfo>& info) = 0;
  // The staff of the employer, newest first; page -1 gives every row; empty texts and
  // payment state other than 0/1 apply no condition; number, name and unit number match
  // by substring.
  virtual bool GetYgcbxxList(std::string_view djxh, TYgcbxxList& list, std::string& error, int32_t pageNo,
                             int32_t pageSize, std::string_view zjlx, std::string_view zjhm, std::string_view xm,
                             int32_t jfzt, std::string_view dwsbbm) = 0;
  // Distinct employees in total, paying this month, and stopped.
  virtual bool GetRyCounts(std::string_view djxh, int32_t& total, int32_t& paying, int32_t& stopped,
                           std::string& error) = 0;
  // The downloads "0003" (staff) and "0006" (contribution bases), run on the caller's
  // thread; they may take many pages.
  virtual bool updateYgcbxx(std::string_view djxh, std::string& error) = 0;
  virtual bool updateYgjfjs(std::string_view djxh, std::string& error) = 0;
  // The same downloads on a worker; they return at once and post WM_STAFF_DATA_UPDATED to
  // the window kept under "ygcbxx_handle" / "ygjfjscx_handle" when they end.
  virtual void StartUpdateYgcbxx(std::string_view djxh) = 0;
  virtual void StartUpdateYgjfjs(std::string_view djxh) = 0;
  virtual bool getJfjscxData(std::string_view djxh, TYgjfjscxList& list, std::string& error, int32_t pageNo,
                             int32_t pageSize, std::string_view zjlx, std::string_view zjhm,
                             std::string_view xm) = 0;
  // Write the rows into the workbook file (a copy of the template).
  virtual bool exportData(std::string_view fileName, const TYgcbxxList& list, std::string& error) = 0;
  virtual bool exportJfjscxData(std::string_view fileName, const TYgjfjscxList& list, std::string& error) = 0;
  // The number of downloaded employees (0 before the first download or on failure).
  virtual int32_t GetYgzs(std::string_view djxh) = 0;
  // Fills rydjxh, xm, xb, zjlx, zjhm, csrq and gjdq of the entity from the employee with
  // that person number at the agency.
  virtual bool GetRyxxByGrsbbm(std::string_view djxh, TYgcbxxEntity& entity, std::string_view grsbbm,
                               std::string_view sbjbjgdm, std::string& error) = 0;
  // Sets each registration's wage to the highest of its items'.
  virtual void UpdateRyJfgz(std::string_view djxh) = 0;

 protected:
  ~IEmployeeService() = default;
};

// The message the downloads post to the waiting window (both parameters 0).
inline constexpr uint32_t WM_STAFF_DATA_UPDATED = 0x8400;

}  // namespace declservice
