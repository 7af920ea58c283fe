// The database-manager library: NewDBService gives a database service that reads a
// configuration of named connections, each a keyed database file opened for reading.
//
// Configuration (the file handed to LoadDBConfig):
//   <DATABASES><DATABASE><NAME>name</NAME><LOCALDB>file</LOCALDB><DBKEY>key</DBKEY></DATABASE>...</DATABASES>
// LOCALDB is taken relative to the folder handed over. A connection's string is
// "Database=<file>;Key=<key>;" in the parameter form ("=" as "&eq%", ";" as "&lim%");
// other items (such as "Provider") are accepted and ignored. No exception leaves the
// library; nothing is logged.
#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brantle/db.h"
#include "sorrel/interfaces.h"
#include "sorrel/object.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/values.h"

namespace {

using sorrel::Ref;

// Searching resumes after the inserted text, so a replacement is never searched itself. The
// searched text must not be empty, as it would match without end.
std::string Replace(std::string text, std::string_view find, std::string_view by) {
  for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + by.size()))
    text.replace(at, find.size(), by);
  return text;
}
std::string Escape(std::string_view value) { return Replace(Replace(std::string(value), "=", "&eq%"), ";", "&lim%"); }
std::string Unescape(std::string_view value) { return Replace(Replace(std::string(value), "&lim%", ";"), "&eq%", "="); }

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

// The unescaped value of a parameter item (the name ignoring ASCII case), "" when missing.
std::string ParamValue(std::string_view text, std::string_view name) {
  size_t start = 0;
  // The bound is inclusive so that start may sit just past a trailing ";". In "Database=a;Key=b;"
  // the items start at 0 and 11, an empty one at 17, and start = 18 ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    const size_t eq = item.find('=');
    // The first item with the name wins. Unescaping comes after the split, so an escaped ";"
    // within a value cannot end it early.
    if (eq != std::string_view::npos && SameAscii(item.substr(0, eq), name)) return Unescape(item.substr(eq + 1));
    start = end + 1;
  }
  return {};
}


// The open database of a connection, shared by the connection and its queries.
struct TLink {
  // Null while the connection is closed. Connector and queries share the TLink rather than the
  // database, so a query made before the connection opens still finds it afterwards.
  std::unique_ptr<brantle::db::Database> db;
};

class TField final : public sorrel::TInterfacedObject<sorrel::IDBQueryField> {
 public:
  explicit TField(brantle::db::Value value) : value_(std::move(value)) {}
  int64_t AsInteger() override { return brantle::db::ToInt64(value_); }
  std::string AsString() override { return brantle::db::ToText(value_); }
  double AsFloat() override { return brantle::db::ToDouble(value_); }
  win::TDateTime AsDateTime() override {
    if (const auto* i = std::get_if<int64_t>(&value_)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value_)) return *d;
    return win::DateTimeOfStoredText(brantle::db::ToText(value_));
  }

 private:
  brantle::db::Value value_;
};

// Reads the whole result at Open and then walks it with row_, which runs from 0 to the row count;
// equality with the count means Eof. The connection has to be open when Open is called, not when
// the query is made.
class TQuery final : public sorrel::TInterfacedObject<sorrel::IDBQuery> {
 public:
  explicit TQuery(std::shared_ptr<TLink> link) : link_(std::move(link)) {}
  void SetSQL(std::string_view statement) override { sql_ = std::string(statement); }
  bool Open() override {
    // Old rows go first, so opening on a closed connection leaves no rows and Eof true.
    result_ = {};
    row_ = 0;
    try {
      return link_->db && link_->db->Query(sql_, {}, result_);
    } catch (...) {
      result_ = {};
      return false;
    }
  }
  bool OpenSQL(std::string_view statement) override {
    SetSQL(statement);
    return Open();
  }
  int32_t RecordCount() override { return static_cast<int32_t>(result_.rows.size()); }
  void First() override { row_ = 0; }
  void Next() override {
    if (row_ < result_.rows.size()) ++row_;
  }
  bool Eof() override { return row_ >= result_.rows.size(); }
  void FieldByName(std::string_view name, Ref<sorrel::IDBQueryField>& field) override {
    field.Reset();
    for (size_t i = 0; i < result_.columns.size(); ++i)
      if (SameAscii(result_.columns[i].name, name)) return Field(static_cast<int32_t>(i), field);
  }
  void Field(int32_t index, Ref<sorrel::IDBQueryField>& field) override {
    field.Reset();
    // Eof is tested before the row is indexed, as row_ may equal the row count.
    if (index < 0 || Eof() || static_cast<size_t>(index) >= result_.rows[row_].size()) return;
    try {
      field = sorrel::MakeRef<TField>(result_.rows[row_][static_cast<size_t>(index)]);
    } catch (...) {
    }
  }

 private:
  std::shared_ptr<TLink> link_;
  std::string sql_;
  brantle::db::Result result_;
  size_t row_ = 0;
};

// Opens and closes the database in the shared link. The connection string is shared with the
// mechanism and read at opening, so text set there counts from the next real opening.
class TConnector final : public sorrel::TInterfacedObject<sorrel::IDBConnector> {
 public:
  TConnector(std::shared_ptr<TLink> link, std::shared_ptr<std::string> connection)
      : link_(std::move(link)), connection_(std::move(connection)) {}
  // 1 opens the connection's file for reading, 0 closes it.
  bool Open(int32_t mode) override {
    try {
      if (mode == 0) {
        // This closes the database for every query on the link; rows they have already read stay
        // in their own results.
        link_->db.reset();
        return true;
      }
      if (mode != 1) return false;
      // Already open: the string is not read again, so a changed one needs Open(0) before Open(1).
      if (link_->db) return true;
      const std::string file = ParamValue(*connection_, "Database");
      const std::string key = ParamValue(*connection_, "Key");
      if (file.empty() || !win::FileExists(file)) return false;
      std::string error;
      link_->db = brantle::db::Database::OpenReadOnly(win::NativePath(file), key, error);
      return link_->db != nullptr;
    } catch (...) {
      return false;
    }
  }

 private:
  std::shared_ptr<TLink> link_;
  std::shared_ptr<std::string> connection_;
};

// Ties one connection string and one link to the objects it hands out: a single connector, made on
// first request, and a new query per call. These hold the shared parts and not the mechanism, so
// they can outlive it.
class TMechanism final : public sorrel::TInterfacedObject<sorrel::IDBMechanism> {
 public:
  explicit TMechanism(std::string connection)
      : link_(std::make_shared<TLink>()), connection_(std::make_shared<std::string>(std::move(connection))) {}
  std::string GetConnectionString() override { return *connection_; }
  void SetConnectionString(std::string_view text) override { *connection_ = std::string(text); }
  void GetConnector(Ref<sorrel::IDBConnector>& connector) override {
    connector.Reset();
    try {
      if (!connector_) connector_ = sorrel::MakeRef<TConnector>(link_, connection_);
      connector = connector_;
    } catch (...) {
    }
  }
  void NewQuery(Ref<sorrel::IDBQuery>& query) override {
    query.Reset();
    try {
      query = sorrel::MakeRef<TQuery>(link_);
    } catch (...) {
    }
  }

 private:
  std::shared_ptr<TLink> link_;
  std::shared_ptr<std::string> connection_;
  Ref<sorrel::IDBConnector> connector_;
};

class TService final : public sorrel::TInterfacedObject<sorrel::IDBService> {
 public:
  // Builds the new connections in a local map and moves it in only at the end, so a failed load
  // leaves the earlier ones in place. The database files are not opened or checked here; that
  // waits for the connector's Open. The two integers are ignored.
  bool LoadDBConfig(std::string_view folder, std::string_view configFile, int32_t, int32_t) override {
    try {
      const std::optional<std::string> bytes = win::ReadFileBytes(configFile);
      if (!bytes) return false;
      pugi::xml_document doc;
      if (!doc.load_buffer(bytes->data(), bytes->size())) return false;
      const pugi::xml_node root = doc.child("DATABASES");
      if (!root) return false;
      std::string base = win::NativePath(folder);
      if (!base.empty() && base.back() != '/') base += "/";
      std::map<std::string, Ref<sorrel::IDBMechanism>> loaded;
      for (pugi::xml_node db = root.child("DATABASE"); db; db = db.next_sibling("DATABASE")) {
        const std::string name = db.child("NAME").text().get();
        const std::string file = db.child("LOCALDB").text().get();
        // One entry without a name or file fails the whole load; a missing DBKEY only gives an
        // empty key.
        if (name.empty() || file.empty()) return false;
        const std::string path = win::NativePath(file, base);
        // A repeated name replaces the earlier entry, but names that differ in case are kept apart
        // here.
        loaded[name] = sorrel::MakeRef<TMechanism>("Database=" + Escape(path) + ";Key=" +
                                                   Escape(db.child("DBKEY").text().get()) + ";");
      }
      if (loaded.empty()) return false;
      mechanisms_ = std::move(loaded);
      return true;
    } catch (...) {
      return false;
    }
  }
  void GetMechanism(std::string_view connectionName, Ref<sorrel::IDBMechanism>& mechanism) override {
    mechanism.Reset();
    // The loop does not stop at a match, so among names equal but for case the last in map order
    // is given: "main" over "Main".
    for (const auto& [name, m] : mechanisms_)
      if (SameAscii(name, connectionName)) mechanism = m;
  }

 private:
  std::map<std::string, Ref<sorrel::IDBMechanism>> mechanisms_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void NewDBService(sorrel::IDBService** service) {
  if (!service) return;
  *service = nullptr;
  try {
    // Detach gives up the local reference without releasing it, so the object outlives made and
    // the caller has to release it.
    Ref<sorrel::IDBService> made = sorrel::MakeRef<TService>();
    *service = made.Detach();
  } catch (...) {
  }
}
