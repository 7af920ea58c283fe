/*
 * Looks up a sub-application's record, deciphers and parses its database configuration to learn
 * the database kind, and only for MS Access goes on to take the file and password from the
 * connection string.
 */
#include "startup/accessdb.h"

#include <exception>

#include "brantle/log.h"
#include "brantle/records.h"
#include "startup/dbcchange.h"
#include "startup/dbconfig.h"
#include "startup/paramstr.h"
#include "startup/secdlls.h"

namespace corvell {

std::string GetADODatabaseNode(std::string_view code, std::string_view name, std::string_view element) {
  try {
    const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
    if (!rec || rec->DBConfig.empty()) return {};
    TDBCChangeService reader;
    reader.SetDBCFileName(brantle::GetSubAppPath(code) + std::string(rec->DBConfig));
    std::string text;
    if (reader.GetDecryptFileContent(text) != 0) return {};
    TDBConfigDocument d = LoadDBCONFIGBYXML(text);
    if (!d.root || !d.root.HasChildNode("DATABASES")) return {};
    TXMLDATABASESType dbs = d.root.DATABASES();
    for (int i = 0, n = dbs.Count(); i < n; ++i) {
      TXMLDATABASEType db = dbs.Item(i);
      // The first match decides, even when its element is empty; with an empty name that is item
      // 0.
      if (name.empty() || db.NAME() == name) return db.GetChildText(element);
    }
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("GetADODatabaseNode err :") + e.what());
  }
  return {};
}

// displayName and dbType may already be set when a later check answers false; dbFile and password
// are written only on success.
bool GetAccessDBInfo(std::string_view code, std::string& dbFile, std::string& dbType, std::string& displayName,
                     std::string& password) {
  const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
  if (!rec) return false;
  displayName = std::string(rec->SubAppName);
  dbType = GetADODatabaseNode(code, "", "DBTYPE");
  // A failed lookup gives an empty kind and so ends here too.
  if (dbType != "MSACCESS") return false;
  std::string conStr;
  if (!GetZevoIODll().GetSubAppADOConStr(std::string(rec->ProductCode), "", conStr)) return false;
  dbFile = ReadParamValue(conStr, "Data Source");
  password = ReadParamValue(conStr, "JET OLEDB:Database Password");
  return true;
}

}  // namespace corvell
