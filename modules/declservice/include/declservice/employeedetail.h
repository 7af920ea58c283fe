#pragma once
// The employee detail service (registered under iid::IEmployeeDetailService): the reads of
// one employee's basic data, registrations, insurance items and wage per tax office. Every
// operation takes the employer's and the employee's registration numbers first, clears the
// error text first and answers whether the query could be run (an employee that is not
// found is not an error).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/iids.h"
#include "sorrel/intf.h"
#include "win/values.h"

namespace declservice {

struct TYgcbxxMxEntity {
  std::string csrq;
  std::string rydjxh;
  int32_t xb = -1;
  std::string xm;
  std::string gjdq;
  std::string rynsrsbh;
  std::string zjhm;
  int32_t zjlx = -1;
  void Clear() { *this = TYgcbxxMxEntity{}; }
};

struct TYgcbxxMx_CbxxEntity {
  std::string sbjbjgdm;
  std::string dwsbbm;
  std::string grsbbm;
  std::string hjlxDm;
  std::string hjlxMc;
  std::string sbhm;
  std::string txdz;
  std::string yddh;
  void Clear() { *this = TYgcbxxMx_CbxxEntity{}; }
};

struct TYgcbxxMx_CbxmEntity {
  std::string jfgz;  // as stored
  std::string ksjfyf;
  std::string zspmdm;
  std::string zsxmdm;
  std::string zszmdm;
  std::string tzjfyf;  // "9999-12" when open
};

struct TSwjgJfgzEntity {
  std::string swjgdm;
  win::Currency jfgz;
};

class IEmployeeDetailService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IEmployeeDetailService;
  virtual bool getJbxxData(std::string_view djxh, std::string_view rydjxh, TYgcbxxMxEntity& entity,
                           std::string& error) = 0;
  virtual bool getSbjbjgData(std::string_view djxh, std::string_view rydjxh, std::vector<std::string>& list,
                             std::string& error) = 0;
  virtual bool getDwsbbmData(std::string_view djxh, std::string_view rydjxh, std::string_view sbjbjgdm,
                             std::vector<std::string>& list, std::string& error) = 0;
  virtual bool getCbxxData(std::string_view djxh, std::string_view rydjxh, std::string_view sbjbjgdm,
                           std::string_view dwsbbm, TYgcbxxMx_CbxxEntity& entity, std::string& error) = 0;
  virtual bool getCbxmData(std::string_view djxh, std::string_view rydjxh, std::string_view sbjbjgdm,
                           std::string_view dwsbbm, std::vector<TYgcbxxMx_CbxmEntity>& list,
                           std::string& error) = 0;
  virtual bool getSwjgJfgz(std::string_view djxh, std::string_view rydjxh, std::vector<TSwjgJfgzEntity>& list,
                           std::string& error) = 0;

 protected:
  ~IEmployeeDetailService() = default;
};

}  // namespace declservice
