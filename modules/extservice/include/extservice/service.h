#pragma once
// The external data service's object and the readers it is made of (also for tests and
// the fuzz target). Free of Qt.
#include <memory>
#include <string>
#include <string_view>

#include "brantle/db.h"
#include "extservice/externalservice.h"
#include "sorrel/object.h"

namespace extservice {

// The installation files, relative to the library's folder (the installation's root).
inline constexpr const char* kDBConfigFile = "AppModules/DUNLIN/AppComs/DB/DUNLINDB.dbc";
inline constexpr const char* kDefaultDBFile = "AppModules/DUNLIN/Data/data.db";
inline constexpr const char* kNoDatabaseText = "数据库文件不存在！";
inline constexpr const char* kInvokeFailurePrefix = "[TDunlin_ExternalService.InvokeDunlin]异常：";

// The "funcName" member of a request as text ("" when missing or null; a number or other
// value as its JSON text). Throws std::exception when the text is not JSON or not an object.
std::string RequestFuncName(std::string_view request);
// The text of DATABASES/DATABASE/LOCALDB under the document element of a database
// configuration; "" when it is missing. Throws std::runtime_error when the text is not XML.
std::string LocalDbOfConfig(std::string_view xml);
// The company list of a result of "select * from kjywrxxb": one object per row with the
// columns djxh, kjywrbm, kjywrmc (matched ignoring case) as texts, a null as ""; compact,
// non-ASCII as it is. Throws std::exception for a text that is not UTF-8.
std::string CompanyListJson(const brantle::db::Result& result);

// The service of one library folder (ending in "/").
class TDunlin_ExternalService final : public sorrel::TInterfacedObject<IExternalService> {
 public:
  explicit TDunlin_ExternalService(std::string libraryFolder);
  bool InvokeDunlin(const char* request, char** response) override;

  // The database file: the configuration's LOCALDB (relative to the library's folder),
  // else the folder's default file when that one does not exist; "" when the configuration
  // cannot be deciphered or is not XML. The deciphered copy is deleted on every path.
  std::string DatabasePath();
  const std::string& LibraryFolder() const { return folder_; }

 private:
  // The company list as JSON; false with the failure's text.
  bool CompanyList(std::string& text);
  void OpenDatabase();

  std::string folder_;
  std::unique_ptr<brantle::db::Database> db_;
};

// The folder of the library file that holds this code, ending in "/".
std::string OwnLibraryFolder();

}  // namespace extservice
