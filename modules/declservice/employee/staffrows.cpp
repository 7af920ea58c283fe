// What the employee service and the tasks finishing its downloads share: whether a table
// holds rows of the employer, and the notice to a waiting window.
#include <stdexcept>
#include <string>
#include <variant>

#include "baseservice/commonutils.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/employee.h"
#include "declservice/employeeserviceimpl.h"
#include "declservice/getters.h"
#include "declservice/sbbase.h"
#include "win/window.h"

namespace declservice {

// Tells whether an employer already has rows in two of the staff tables, and signals a window that
// staff data has changed. The staff check goes through the registered IEmployeeDao and its count,
// while the base check runs its own query on the main connection. The notice depends on a handle
// put into the global bag beforehand.
bool HasStaffRows(std::string_view djxh) {
  sorrel::Ref<IEmployeeDao> dao;
  GetEmployeeDao(dao);
  return dao->GetYgzs(djxh) > 0;
}

bool HasBaseRows(std::string_view djxh) {
  try {
    sorrel::Ref<sorrel::IPlatformManager> platform;
    baseservice::GetPlatformManager(platform);
    sorrel::Ref<sorrel::IDBObject> db;
    if (!platform || !platform->GetConnection(baseservice::GetMainConnectionName(), db) || !db)
      throw std::runtime_error("no database connection");
    sorrel::Ref<sorrel::IDBRecordSet> rows;
    // A failed query and a missing record set both throw here, so they end in the same log entry
    // and the same answer as a missing connection.
    if (!db->OpenQuery("SELECT 1 AS v FROM sb_rycbxmjfjsb WHERE djxh = ? LIMIT 1", {std::string(djxh)}, rows) ||
        !rows)
      throw std::runtime_error(db->LastError());
    return !rows->Eof();
  } catch (const std::exception& e) {
    LogAccessException("TEmployeeServiceImpl", "HasBaseRows", e.what());
    return true;
  }
}

void NotifyBagWindow(std::string_view key) {
  sorrel::Ref<ISysParamIntf> params;
  GetSysParamIntf(params);
  sorrel::Ref<baseservice::IDataVO> bag;
  params->GetGlobalParams(bag);
  if (!bag) return;
  const baseservice::TVariant value = bag->GetVariant(key);
  win::HWND hwnd = 0;
  // Only a value held as int64_t is taken as a handle; with any other type hwnd stays 0 and
  // nothing is posted.
  if (const auto* i = std::get_if<int64_t>(&value)) hwnd = static_cast<win::HWND>(*i);
  if (hwnd != 0) win::PostMessage(hwnd, WM_STAFF_DATA_UPDATED, 0, 0);
}

}  // namespace declservice
