/*
 * Answers the dialogs' queries by fetching the service through its accessor on every call and
 * passing the arguments on, so the class itself holds no service reference for them. The result
 * and error text of the list queries are the service's own.
 */
#include "views/jfgzsb/DialogEnv.h"

#include <stdexcept>

#include "declservice/dictmgr.h"
#include "declservice/getters.h"
#include "views/accessors.h"

namespace dunmere::jfgzsb {

bool TJfgzsbDlgServicesEnv::Employees(std::string_view djxh, declservice::TYgcbxxList& list, std::string& error) {
  sorrel::Ref<declservice::IEmployeeService> employees;
  declservice::GetEmployeeService(employees);
  // Every page; no document type, number or name; paying normally; any unit number.
  return employees->GetYgcbxxList(djxh, list, error, -1, 0, "", "", "", 1, "");
}

bool TJfgzsbDlgServicesEnv::SwjgJfgz(std::string_view djxh, std::string_view rydjxh,
                                     std::vector<declservice::TSwjgJfgzEntity>& list, std::string& error) {
  sorrel::Ref<declservice::IEmployeeDetailService> detail;
  GetEmployeeDetailService(detail);
  return detail->getSwjgJfgz(djxh, rydjxh, list, error);
}

bool TJfgzsbDlgServicesEnv::Registrations(std::string_view djxh, declservice::TDwcbxxList& list,
                                          std::string& error) {
  sorrel::Ref<declservice::IDwcbxxService> registrations;
  GetDwcbxxService(registrations);
  // Both -1 values and the empty texts leave the query unrestricted, as the interface promises
  // every page without condition.
  return registrations->getData(djxh, list, error, -1, -1, "", "", "");
}

bool TJfgzsbDlgServicesEnv::IsInPeriod(std::string_view swjgdm, std::string& firstMonth, std::string& lastMonth) {
  sorrel::Ref<declservice::IJfjsqrsjIntf> periods;
  declservice::GetJfjsfwGzDictionary(periods);
  // Throws because returning false would read as a closed period, which is a different answer from
  // having no rules.
  if (!periods) throw std::runtime_error("no declaration period rules");
  return periods->IsInPeriod(swjgdm, firstMonth, lastMonth);
}

}  // namespace dunmere::jfgzsb
