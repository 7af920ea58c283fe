#pragma once
// For the tests of data-access code: the declaration client's schema applied to a new
// keyed database, and the service library loaded from a folder of the test program's own
// with its main connection "DunlinMainCon" pointed at that database. The installation and
// the tests share the one schema file (modules/declservice/schema/DBUpgrade.xml).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brantle/db.h"
#include "sorrel/host.h"
#include "sorrel/interfaces.h"

namespace sorrel::testdb {

// The schema file of the source tree.
std::string SchemaFile();

// One version element of the schema file: its version text and its statements.
struct TSchemaVersion {
  std::string version;
  std::vector<std::string> statements;
};
// The versions in file order; false and the reason when the file cannot be read.
bool ReadSchema(const std::string& file, std::vector<TSchemaVersion>& versions, std::string& error);

// Runs every statement of every version in one transaction and records the last version
// as "DBVersion" of "global_param" in sb_xtcsb, as the bridge's upgrade does.
bool ApplySchema(brantle::db::Database& db, std::string& error);

// The names of the tables the schema creates, in file order.
std::vector<std::string> SchemaTables();

// The service library in a folder of its own (also the installation folder while it
// lives), started for "M7", with a keyed database of the schema at Data/data.db. One per
// test program: the library stays loaded for the rest of the process.
class TSorrelSandbox {
 public:
  // Builds the folder, the database and the settings (extraSettings: more lines of the
  // library's [Config] section) and loads the library. ok() tells whether it worked.
  explicit TSorrelSandbox(std::string_view extraSettings = {});
  ~TSorrelSandbox();
  TSorrelSandbox(const TSorrelSandbox&) = delete;
  TSorrelSandbox& operator=(const TSorrelSandbox&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& Folder() const { return folder_; }  // ends in "/"
  const std::string& DatabaseFile() const { return database_; }

  Ref<IServiceFactory> Factory() const;
  Ref<IServiceHost> Host() const;
  Ref<IPlatformManager> PlatformManager() const;

  // Empties every table of the schema (the stored version stays), for a test that wants
  // a database of its own.
  bool ClearTables(std::string& error) const;

 private:
  std::string folder_;
  std::string database_;
  std::string error_;
};

}  // namespace sorrel::testdb
