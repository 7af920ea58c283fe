#pragma once
// The data-access object of the employee detail (registered under iid::IEmployeeDetailDao):
// the same six reads as IEmployeeDetailService, over the staff tables and the employer's
// registrations. Every statement is narrowed by the employer and the employee, with bound
// values; nothing is written.
#include <string>
#include <string_view>
#include <vector>

#include "declservice/employeedetail.h"
#include "declservice/iids.h"
#include "sorrel/intf.h"

namespace declservice {

class IEmployeeDetailDao : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = iid::IEmployeeDetailDao;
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
  // One entity per tax office of the employee's valid registrations (yxbz "Y"), with the
  // highest item wage compared as a number (0 for a text that is none), two decimals.
  virtual bool getSwjgJfgz(std::string_view djxh, std::string_view rydjxh, std::vector<TSwjgJfgzEntity>& list,
                           std::string& error) = 0;

 protected:
  ~IEmployeeDetailDao() = default;
};

}  // namespace declservice
