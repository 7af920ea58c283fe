#pragma once
// Facts about a sub-application's MS Access database: its configuration's database kind
// and, from the device library's connection string, its file and password.
#include <string>
#include <string_view>

namespace corvell {

// The text of `element` in the DATABASE whose NAME is `name` (the first DATABASE when name
// is empty) of the sub-application's database configuration (its folder + the record's
// DBConfig entry, enciphered). "" when the code, the file, the document or the element is
// missing.
std::string GetADODatabaseNode(std::string_view code, std::string_view name, std::string_view element);

// True for an "MSACCESS" database whose connection string the device library gives; the
// file is its "Data Source", the password its "JET OLEDB:Database Password".
bool GetAccessDBInfo(std::string_view code, std::string& dbFile, std::string& dbType, std::string& displayName,
                     std::string& password);

}  // namespace corvell
