#pragma once
// What the daily-declaration tests share: the authority test bed with the declaration
// tables, the employee tables and the dictionaries registered, the keyed database, the
// peer's routes, a progress that records its positions and small table helpers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/declaration.h"
#include "declservice/testing/authoritybed.h"
#include "declservice/testing/fakeprogress.h"
#include "sorrel/testing/sandbox.h"
#include "win/paths.h"
#include "win/values.h"

namespace rcsbtest {

using nlohmann::json;
using sim::authority::TAuthorityPeer;
using sorrel::Ref;
namespace fs = std::filesystem;

inline constexpr const char* kUnit = "10113200000000000001";  // the peer's demo employer
inline constexpr const char* kOffice = "13201000000";
inline constexpr const char* kAgency = "32010000";

// Set up by the environment of the test program (rcsbbed.cpp).
extern sorrel::testdb::TSorrelSandbox* g_sandbox;
extern TAuthorityPeer* g_peer;
extern fs::path g_m7;

// The path of a service code's request and of its polls.
inline std::string PathOf(const std::string& code) { return "/dkdj/rw/" + code; }
inline std::string PollPathOf(const std::string& code) { return PathOf(code) + "/jg"; }

// The code's answers come from the peer's state again.
inline void ClearRoute(const std::string& code) {
  g_peer->SetAnswers(PathOf(code), {});
  g_peer->SetAnswers(PollPathOf(code), {});
}

// A polled code answers with the data text (a JSON string of Base64).
inline void AnswerPolled(const std::string& code, const std::string& data) {
  g_peer->SetPolledTask(PathOf(code), PollPathOf(code), 0, TAuthorityPeer::ReadyAnswer(json(data).dump()));
}

inline void Script(const std::string& code, sim::authority::TScriptKind kind, const std::string& errorCode,
                   const std::string& message = "", const std::string& type = "ERROR") {
  sim::authority::TCodeScript script;
  script.kind = kind;
  script.code = errorCode;
  script.message = message;
  script.type = type;
  g_peer->AddScript(code, script);
}

inline Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

inline void Exec(const std::string& sql, const sorrel::TDBValues& values = {}) {
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// The column "v" of every row as text.
inline std::vector<std::string> Column(const std::string& sql, const sorrel::TDBValues& values = {}) {
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  EXPECT_TRUE(Db()->OpenQuery(sql, values, rows)) << sql << ": " << Db()->LastError();
  if (!rows) return out;
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> v;
  fields->FieldByName("v", v);
  for (; !rows->Eof(); rows->Next()) out.push_back(v->AsString());
  return out;
}

inline int Count(const std::string& table) { return std::stoi(Column("select count(*) as v from " + table).at(0)); }

inline std::string LogText() {
  std::ifstream in(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The JSON text of the employer the peer answers for; each test program defines it.
std::string TestSeed();

void SetPayer(const std::string& djxh);

// The network component's last error text.
std::string NetworkText();

// Clears the tables and the peer's scripts and received requests; sets the demo payer.
void ResetAll();

// Stores the seed's employees (with their agency registrations) in the local tables.
void StoreSeedEmployees();

// A stored daily declaration head with its extension row, in the state given.
int64_t StoreHead(int64_t id, int sbzt, const std::string& djxh = kUnit);

// Edits the copied task table: the code's polling removed; Restore puts it back.
class TUnpolledTask {
 public:
  explicit TUnpolledTask(const std::string& code);
  ~TUnpolledTask();

 private:
  fs::path table_;
  std::string original_;
};

using declservice::testing::TFakeProgress;

}  // namespace rcsbtest
