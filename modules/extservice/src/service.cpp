/*
 * Answers JSON requests with a company list read from an encrypted local database. InvokeDunlin
 * reads the function name from the request and passes a match to CompanyList, which opens the
 * database on first use, runs the query and turns the rows into JSON. Opening goes through
 * DatabasePath, which deciphers the configuration to a temporary file and takes the path from it.
 * Helpers report failures by throwing: failures of the list become the response text, and those of
 * reading the request go to the debugger output.
 */
#include "extservice/service.h"

#include <dlfcn.h>
#include <sys/time.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "brantle/keys.h"
#include "sorrel/desfile.h"
#include "win/bstr.h"
#include "win/debugout.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace extservice {
namespace {

using nlohmann::json;

std::string AsText(const json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// The local time as "yyyymmddhhnnsszzz".
std::string TimeStamp() {
  // Local time 2024-03-05 07:08:09 with 45678 microseconds gives "20240305070809045": tm_year
  // counts from 1900, tm_mon from 0, and the division cuts to milliseconds.
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
  return text;
}

// The error code overload keeps a missing file from throwing, so DatabasePath can call this twice
// for one file.
void Remove(const std::string& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// Frees the caller's text and puts the new one.
void PutResponse(char** response, std::string_view text) {
  if (!response) return;
  // The old text goes first, so the new text must not be a view into it.
  win::SysFreeString(*response);
  *response = win::SysAllocString(text);
}

}  // namespace

std::string RequestFuncName(std::string_view request) {
  const json parsed = json::parse(request.begin(), request.end());
  if (!parsed.is_object()) throw std::runtime_error("the request is not a JSON object");
  const auto func = parsed.find("funcName");
  const std::string name = func == parsed.end() ? std::string() : AsText(*func);
  const auto params = parsed.find("params");
  (void)(params == parsed.end() ? std::string() : AsText(*params));  // read; not used by this version
  return name;
}

std::string LocalDbOfConfig(std::string_view xml) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) throw std::runtime_error(std::string("XML: ") + parsed.description());
  // A missing element gives an empty pugixml handle, whose children and text are empty too, so the
  // chain needs no checks.
  return doc.document_element().child("DATABASES").child("DATABASE").child("LOCALDB").text().get();
}

std::string CompanyListJson(const brantle::db::Result& result) {
  int djxh = -1, kjywrbm = -1, kjywrmc = -1;
  for (int i = 0; i < static_cast<int>(result.columns.size()); ++i) {
    const std::string& name = result.columns[i].name;
    // The test for a negative index makes the first of several columns with the same name win.
    if (djxh < 0 && win::SameTextAscii(name, "djxh")) djxh = i;
    if (kjywrbm < 0 && win::SameTextAscii(name, "kjywrbm")) kjywrbm = i;
    if (kjywrmc < 0 && win::SameTextAscii(name, "kjywrmc")) kjywrmc = i;
  }
  json list = json::array();
  for (const auto& row : result.rows) {
    const auto text = [&](int column) {
      // A column that the result lacks, or a row too short for it, gives "" instead of failing the
      // list.
      return column < 0 || column >= static_cast<int>(row.size()) ? std::string() : brantle::db::ToText(row[column]);
    };
    list.push_back({{"djxh", text(djxh)}, {"kjywrbm", text(kjywrbm)}, {"kjywrmc", text(kjywrmc)}});
  }
  return list.dump(-1, ' ', false);
}

std::string OwnLibraryFolder() {
  Dl_info info{};
  // The address of this very function makes dladdr find the library and not the program that
  // loaded it.
  if (!dladdr(reinterpret_cast<const void*>(&OwnLibraryFolder), &info) || !info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path file = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) file = std::filesystem::absolute(info.dli_fname);
  return file.parent_path().string() + "/";
}

TDunlin_ExternalService::TDunlin_ExternalService(std::string libraryFolder) : folder_(std::move(libraryFolder)) {}

bool TDunlin_ExternalService::InvokeDunlin(const char* request, char** response) {
  try {
    // A null request becomes an empty text, which the parser rejects like other text that is not
    // JSON.
    const std::string func = RequestFuncName(request ? std::string_view(request) : std::string_view());
    if (!win::SameTextAscii(func, "getCompanyList")) return true;
    std::string text;
    const bool ok = CompanyList(text);
    PutResponse(response, text);
    return ok;
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string(kInvokeFailurePrefix) + e.what());
  } catch (...) {
    win::OutputDebugString(std::string(kInvokeFailurePrefix) + "unknown failure");
  }
  return false;
}

bool TDunlin_ExternalService::CompanyList(std::string& text) {
  try {
    // A failed opening leaves db_ null, so the next request tries again; once open, the database
    // is reused.
    if (!db_) OpenDatabase();
    brantle::db::Result result;
    if (!db_->Query("select * from kjywrxxb", {}, result)) throw std::runtime_error(db_->LastError());
    text = CompanyListJson(result);
    return true;
  } catch (const std::exception& e) {
    text = e.what();
    return false;
  }
}

void TDunlin_ExternalService::OpenDatabase() {
  // The engine is linked in: there is no engine library to load by name.
  const std::string path = DatabasePath();
  if (path.empty() || !win::FileExists(path)) throw std::runtime_error(kNoDatabaseText);
  std::string error;
  db_ = brantle::db::Database::Open(path, brantle::DatabaseKey(folder_), error);
  if (!db_) throw std::runtime_error(error);
}

std::string TDunlin_ExternalService::DatabasePath() {
  std::string path;
  std::string temp;
  try {
    temp = folder_ + TimeStamp() + "_sbtmp.xml";
    const std::string container = win::NativePath(kDBConfigFile, folder_);
    if (sorrel::codec::DecryptCheckedFile(container, temp, brantle::ConfigFileKey(folder_)) ==
        sorrel::codec::kCheckedOk) {
      const std::optional<std::string> xml = win::ReadFileBytes(temp);
      // The plain copy goes before the XML is parsed; the removal after the catch covers an
      // exception thrown earlier.
      Remove(temp);
      if (xml) {
        path = LocalDbOfConfig(*xml);
        if (!path.empty()) path = win::NativePath(path, folder_);
        // An empty LOCALDB also ends here, but a configuration that could not be deciphered never
        // reaches the default file.
        if (!win::FileExists(path)) path = win::NativePath(kDefaultDBFile, folder_);
      }
    }
  } catch (...) {
  }
  if (!temp.empty()) Remove(temp);
  return path;
}

}  // namespace extservice
