/*
 * Sets up a throwaway installation on disk and loads a copy of the service library into the test
 * process against it. The constructor keeps a fixed order: folder, installation setting, library
 * copy, settings file, database with schema, then load and start, so that the library finds its
 * files ready. A failed step ends the construction early, with the reason kept in error_. The
 * accessors hold no pointer but look the factory up anew through a registered window class, and
 * clearing the tables goes through the library's own connection.
 */
#include "sorrel/testing/sandbox.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <pugixml.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "brantle/keys.h"
#include "win/paths.h"
#include "win/wndclass.h"

namespace sorrel::testdb {

std::string SchemaFile() { return SORREL_SCHEMA_FILE; }

// Takes the root's child elements as versions whatever their names, and their child elements as
// statements. A statement without text is dropped, but a version left with none is still listed.
bool ReadSchema(const std::string& file, std::vector<TSchemaVersion>& versions, std::string& error) {
  versions.clear();
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
  if (!parsed) {
    error = file + ": " + parsed.description();
    return false;
  }
  for (pugi::xml_node version : doc.document_element().children()) {
    if (version.type() != pugi::node_element) continue;
    TSchemaVersion v;
    v.version = version.attribute("version").value();
    for (pugi::xml_node statement : version.children()) {
      if (statement.type() != pugi::node_element) continue;
      const std::string text = statement.text().get();
      if (!text.empty()) v.statements.push_back(text);
    }
    versions.push_back(std::move(v));
  }
  return true;
}

bool ApplySchema(brantle::db::Database& db, std::string& error) {
  std::vector<TSchemaVersion> versions;
  if (!ReadSchema(SchemaFile(), versions, error)) return false;
  if (!db.Begin()) {
    error = db.LastError();
    return false;
  }
  std::string last;
  for (const TSchemaVersion& v : versions) {
    for (const std::string& statement : v.statements) {
      if (!db.Execute(statement)) {
        // The reason is taken before the rollback, while LastError still belongs to the failed
        // statement.
        error = statement + ": " + db.LastError();
        db.Rollback();
        return false;
      }
    }
    // A version without statements does not count: if 1.0 has some and a following 1.1 has none,
    // "1.0" is recorded.
    if (!v.statements.empty()) last = v.version;
  }
  // The version row belongs to the same transaction as the statements, so the tables and their
  // recorded version appear together or not at all.
  if (!db.Execute("INSERT INTO sb_xtcsb (djxh, key, value) VALUES (?, ?, ?)",
                  {std::string("global_param"), std::string("DBVersion"), last}) ||
      !db.Commit()) {
    error = db.LastError();
    db.Rollback();
    return false;
  }
  return true;
}

std::vector<std::string> SchemaTables() {
  std::vector<std::string> tables;
  std::vector<TSchemaVersion> versions;
  std::string error;
  if (!ReadSchema(SchemaFile(), versions, error)) return tables;
  // The table name must follow CREATE TABLE directly, because the first word there is captured.
  // Letter case and leading blanks do not matter.
  const std::regex create(R"(^\s*CREATE\s+TABLE\s+(\w+))", std::regex::icase);
  for (const TSchemaVersion& v : versions) {
    for (const std::string& statement : v.statements) {
      std::smatch m;
      if (std::regex_search(statement, m, create)) tables.push_back(m[1]);
    }
  }
  return tables;
}

namespace {

Ref<IServiceFactory> FindFactory() {
  win::WNDCLASS wc;
  // For this class lpfnWndProc holds the address of a record with the factory getter, not a window
  // procedure. While the class is not registered the answer is an empty reference.
  if (!win::GetClassInfo(nullptr, SorrelWindowClassName, &wc) || !wc.lpfnWndProc) return {};
  Ref<IServiceFactory> factory;
  static_cast<TServiceFactoryGetterRecord*>(wc.lpfnWndProc)->getter(factory.Put());
  return factory;
}

}  // namespace

TSorrelSandbox::TSorrelSandbox(std::string_view extraSettings) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "corvell-sandbox-XXXXXX").string();
  // mkdtemp fills in the X characters inside tmpl itself, so tmpl is the real folder name
  // afterwards. On failure folder_ stays empty, and the destructor then deletes nothing.
  if (!mkdtemp(tmpl.data())) {
    error_ = "no temporary folder";
    return;
  }
  folder_ = tmpl + "/";
  database_ = folder_ + "Data/data.db";
  win::SetInstallDir(folder_);
  std::error_code ec;
  std::filesystem::copy_file(SORREL_LIBRARY, folder_ + "Sorrel.so", ec);
  if (ec) {
    error_ = "cannot copy the service library: " + ec.message();
    return;
  }
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // library loads.
  std::ofstream(folder_ + "Sorrel.ini") << "[Config]\nDBFile_DunlinMainCon=" << database_ << "\n"
                                         << extraSettings << "\n";
  {
    // The handle lives in this block alone and is closed before the library gets to open the same
    // file.
    std::unique_ptr<brantle::db::Database> db = brantle::db::Database::Open(database_, brantle::DatabaseKey(), error_);
    if (!db) return;
    if (!ApplySchema(*db, error_)) return;
  }
  // RTLD_NOW resolves the library's functions here, so an unresolved one is a load error now and
  // not a crash at a later call.
  void* library = dlopen((folder_ + "Sorrel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    error_ = dlerror();
    return;
  }
  auto init = reinterpret_cast<TInitServiceFactory>(dlsym(library, InitServiceFactoryExport));
  if (!init) {
    error_ = "the service library has no InitServiceFactory";
    return;
  }
  // The zero fill terminates the two characters copied in next.
  std::vector<char> buffer(InitServiceFactoryBufferSize, '\0');
  std::memcpy(buffer.data(), "M7", 2);
  init(buffer.data());
  if (!FindFactory()) error_ = "the service library made no factory";
}

// Also runs after a failed step, since the constructor then returns early instead of throwing.
// Connections are released before the files under them are deleted.
TSorrelSandbox::~TSorrelSandbox() {
  if (Ref<IServiceHost> host = Host()) host->FreeServiceModules();  // closes the connections
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);  // the library stays mapped
  win::SetInstallDir("");
}

Ref<IServiceFactory> TSorrelSandbox::Factory() const { return FindFactory(); }

Ref<IServiceHost> TSorrelSandbox::Host() const { return QueryAs<IServiceHost>(FindFactory()); }

Ref<IPlatformManager> TSorrelSandbox::PlatformManager() const {
  Ref<IServiceFactory> factory = FindFactory();
  if (!factory) return {};
  Ref<IInterface> object;
  if (!factory->CreateNamedService(GUIDToString(IPlatformManager::IID), IPlatformManager::IID, "Default", object))
    return {};
  return QueryAs<IPlatformManager>(object);
}

bool TSorrelSandbox::ClearTables(std::string& error) const {
  Ref<IPlatformManager> pm = PlatformManager();
  Ref<IDBObject> db;
  if (!pm || !pm->GetConnection(brantle::kMainConnectionName, db)) {
    error = "no connection";
    return false;
  }
  // No transaction is opened here, so when one delete fails the tables handled before it are
  // already empty.
  for (const std::string& table : SchemaTables()) {
    const std::string sql = table == "sb_xtcsb" ? "DELETE FROM sb_xtcsb WHERE NOT (djxh = 'global_param' AND key = 'DBVersion')"
                                                : "DELETE FROM " + table;
    if (!db->ExecSQL(sql)) {
      error = db->LastError();
      return false;
    }
  }
  return true;
}

}  // namespace sorrel::testdb
