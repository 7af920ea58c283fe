// The restore of a downloaded pack: any pack file is restored or refused without a fault,
// inside a transaction that is rolled back; the other company's rows, the tables' schema
// and the rows of tables the rules do not name are never changed, and what passes the
// check holds only the current company's rows.
// Input: the pack file's bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "brantle/db.h"
#include "brantle/dbconnection.h"
#include "data/clouddatamgnt.h"
#include "data/exportdbdata.h"
#include "installation.h"
#include "split.h"

namespace {

using corvell::cloud::TCloudDataMgnt;

const char* const kRules = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<CloudConfig ExportPath="CloudExport\" ConnectName="x">
  <SeqTable TableName="seqs" TableField="name" SeqField="seq"/>
  <ExportConfig PackFileName="tvdata">
    <Table TableName="t">
      <Fields><Field FieldName="id" IptType="4" IsKeyField="1"/></Fields>
      <DataExpRule><Rule BusinessMonth="kjny" PackName="tvdata" Filter="nsrsbh = '@nsrsbh' and kjny = '@kjny'"/></DataExpRule>
      <SubTables>
        <SubTable TableName="s">
          <Fields><Field FieldName="pid" ParentFieldName="id" IsLinkField="1"/><Field FieldName="id" IptType="2" IsKeyField="1"/></Fields>
        </SubTable>
      </SubTables>
    </Table>
  </ExportConfig>
</CloudConfig>)xml";

struct State {
  std::unique_ptr<brantle::db::TDBConnection> connection;
  TCloudDataMgnt engine;
  corvell::cloud::TTvFileInfo info;
  std::string file;
};

std::string Snapshot(brantle::db::Database& db, const std::string& sql) {
  brantle::db::Result r;
  FUZZ_CHECK(db.Query(sql, {}, r));
  std::string out;
  for (const auto& row : r.rows) {
    for (const auto& v : row) out += brantle::db::ToText(v) + "|";
    out += "\n";
  }
  return out;
}

State& Setup() {
  static State* state = [] {
    auto* s = new State;
    const std::string folder = fuzz::Installation();
    std::string error;
    auto db = brantle::db::Database::Open(folder + "restore.db", "fuzz-key", error);
    FUZZ_CHECK(db != nullptr);
    for (const char* sql :
         {"create table t (id INTEGER PRIMARY KEY, nsrsbh TEXT, kjny TEXT, v TEXT, d DATE, b BLOB)",
          "create table s (id INTEGER PRIMARY KEY, pid INTEGER, w TEXT, r REAL)",
          "create table other (x TEXT)", "create table seqs (name TEXT, seq INTEGER)",
          "insert into t values (1, '91A', '202401', 'a', '2024-01-01', X'01'), (2, '91C', '202401', 'c', NULL, NULL)",
          "insert into s values (1, 1, 'sa', 1.5), (2, 2, 'sc', NULL)", "insert into other values ('keep')",
          "insert into seqs values ('s', 10)"}) {
      FUZZ_CHECK(db->Execute(sql));
    }
    s->connection = std::make_unique<brantle::db::TDBConnection>(std::move(db));
    FUZZ_CHECK(s->engine.LoadConfig(kRules));
    s->engine.Nsrsbh = "91A";
    s->engine.SetDjxh("1001");
    s->engine.SubSysCode = "M7";
    s->engine.SetDBConnection(s->connection.get());
    s->info.PackName = "tvdata";
    s->info.BusinessMonth = "202401";
    s->info.DetailInfo.SubGroupName = "all";
    s->info.DetailInfo.SubSys = "M7";
    s->file = folder + "pack.exp";
    return s;
  }();
  return *state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  State& s = Setup();
  brantle::db::Database& db = s.connection->DB();
  // Never changed: the schema and the table no rule names; changed only by a restore that
  // does not pass its check: the other company's rows and lines.
  const std::string fixed = "select type, name, sql from sqlite_master union all select 'row', x, '' from other";
  const std::string others =
      "select * from t where nsrsbh <> '91A' or nsrsbh is null or kjny <> '202401' or kjny is null";
  // Row 1 of t is the company's before any restore: its lines are the company's too, also once
  // a pack without lines has replaced it (they are then left without their row).
  const std::string otherLines =
      "select * from s where pid is null or (pid <> 1 and pid not in (select id from t where nsrsbh = '91A' and "
      "kjny = '202401'))";
  const std::string fixedBefore = Snapshot(db, fixed);
  const std::string othersBefore = Snapshot(db, others) + Snapshot(db, otherLines);

  fuzz::WriteInstallationFile("pack.exp", std::string(reinterpret_cast<const char*>(data), size));
  s.engine.StartTransaction();
  bool passed = false;
  try {
    s.engine.RestoreDatas("M7", s.file, s.info);
    s.engine.VerifyRestores();
    passed = true;
  } catch (const std::exception& e) {
    FUZZ_CHECK(std::string(e.what()).size() > 0);
  }
  FUZZ_CHECK(Snapshot(db, fixed) == fixedBefore);
  if (passed) FUZZ_CHECK(Snapshot(db, others) + Snapshot(db, otherLines) == othersBefore);
  s.engine.RollbackTransaction();
  FUZZ_CHECK(Snapshot(db, fixed) == fixedBefore);
  FUZZ_CHECK(Snapshot(db, others) + Snapshot(db, otherLines) == othersBefore);
  return 0;
}
