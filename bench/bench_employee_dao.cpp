// The staff tables' data-access object against raw prepared engine statements on the same
// rows, both on keyed databases of the schema, in one transaction: a first-load page of
// 10,000 employees (one registration and two items each) stored, the same page stored again
// matched and updated, and the staff list's page 2 of size 20 and its whole list.
#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/employeedao.h"
#include "declservice/employeedaoimpl.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/sysparamimpl.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"

namespace {

// One employee makes one staff row, one registration row and two item rows, so a full store writes
// 4 x 10,000 = 40,000 rows.
constexpr int kEmployees = 10000;
const std::string kDjxh = "10111440300000000001";
const std::string kGxsj = "2024-05-01 00:00:00";

// The values that differ between employees; what is the same for everyone sits in the constants
// further down and in the text of Page().
struct Row {
  std::string rydjxh, xm, zjhm, dwsbbm, grsbbm, cbxz[2];
};

// Built once, at the first call, and then shared. Row 7 gets rydjxh "10111440300007" and the items
// "CA7" and "CB7". The raw statements bind pointers into these strings, so the vector must never
// be changed.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> out;
    for (int i = 0; i < kEmployees; ++i) {
      const std::string n = std::to_string(i);
      out.push_back({"1011144030000" + n, "张三" + n, "44030019900101" + n, "U0001", "G" + n, {"CA" + n, "CB" + n}});
    }
    return out;
  }();
  return rows;
}

// Renders the same rows as the XML page that the data-access object parses. Its fixed values
// repeat the constants that the raw statements bind, so a change on one side needs the same change
// on the other.
std::string Page() {
  std::string x = "<taxML><gxsj>" + kGxsj + "</gxsj><maxid>10000</maxid><ygDjxxList>";
  for (const Row& r : Rows()) {
    x += "<ygDjxx><djxh>" + r.rydjxh + "</djxh><jfrsbh>NSR" + r.rydjxh + "</jfrsbh><xm>" + r.xm +
         "</xm><sfzjlx>201</sfzjlx><sfzjhm>" + r.zjhm +
         "</sfzjhm><gjDm>156</gjDm><csrq>1990-01-01</csrq><sex>1</sex><ygCbxxList><ygCbxx><sbjbjgDm>S440300</sbjbjgDm>"
         "<dwsbbm>" + r.dwsbbm + "</dwsbbm><ygsbbm>" + r.grsbbm +
         "</ygsbbm><hjlxMc>城镇</hjlxMc><hjlxDm>1</hjlxDm><sbhm>SB</sbhm><yddh>13800000000</yddh><txdz>地址</txdz>"
         "<ygCbxzList>";
    // Item 0 carries zsxmDm 10220 and item 1 carries 10210, the same order as kXm. The differing
    // codes keep an employee's two items apart when the update looks them up.
    for (int k = 0; k < 2; ++k)
      x += "<ygCbxz><cbxzId>" + r.cbxz[k] + "</cbxzId><zsxmDm>" + (k ? "10210" : "10220") +
           "</zsxmDm><zspmDm>102100100</zspmDm><zszmDm></zszmDm><jfgz>5000</jfgz><ksjfyf>2020-01</ksjfyf>"
           "<tzjfyf>2099-12</tzjfyf><yxbz>Y</yxbz><tcqBm>T</tcqBm><tcqMc>统筹区</tcqMc><rycbztDm>1</rycbztDm>"
           "<rycbztMc>参保</rycbztMc><rycbtslbDm></rycbtslbDm><rycbtslbMc></rycbtslbMc></ygCbxz>";
    x += "</ygCbxzList></ygCbxx></ygCbxxList></ygDjxx>";
  }
  return x + "</ygDjxxList></taxML>";
}

// Made on first use; removed by main() while the service library is still whole.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
// The services are registered together with the sandbox's creation, so code that goes through
// Sandbox() first finds them in place, and they are registered once only.
sorrel::testdb::TSorrelSandbox& Sandbox() {
  if (!g_sandbox) {
    g_sandbox = new sorrel::testdb::TSorrelSandbox();
    veyra::SetCurSubAppCode("M7");
    baseservice::RegisterServiceClass(declservice::iid::ISysParamIntf, &declservice::SysParamServiceClass);
    baseservice::RegisterServiceClass(declservice::iid::ISysParamDao, &declservice::SysParamDaoServiceClass);
    baseservice::RegisterServiceClass(declservice::iid::IEmployeeDao, &declservice::EmployeeDaoServiceClass);
  }
  return *g_sandbox;
}

// When the sandbox failed, the run is already marked as skipped and the reference comes back
// empty; callers test it and return without a message of their own.
sorrel::Ref<declservice::IEmployeeDao> Dao(benchmark::State& state) {
  sorrel::Ref<declservice::IEmployeeDao> dao;
  if (!Sandbox().ok()) {
    state.SkipWithError(Sandbox().error().c_str());
    return dao;
  }
  declservice::GetEmployeeDao(dao);
  return dao;
}

// Empties the three tables through the service's own connection, so the next round stores into
// empty tables. A failed delete marks the run but the remaining tables are still tried.
void ClearThroughService(benchmark::State& state) {
  sorrel::Ref<sorrel::IDBObject> db;
  if (!Sandbox().PlatformManager()->GetConnection("DunlinMainCon", db)) return state.SkipWithError("no connection");
  for (const char* sql : {"DELETE FROM sb_ryxxb", "DELETE FROM sb_rycbjgxxb", "DELETE FROM sb_rycbxmb"})
    if (!db->ExecSQL(sql)) state.SkipWithError(db->LastError().c_str());
}

// ---- Raw engine ----
sqlite3* g_raw = nullptr;
// Opens the comparison database once and keeps it for the whole process. That is what lets the raw
// update and list benchmarks work on the rows the raw insert left behind.
sqlite3* Raw() {
  if (g_raw) return g_raw;
  const std::string file = Sandbox().Folder() + "Data/raw_employee.db";
  std::filesystem::create_directories(Sandbox().Folder() + "Data");
  sqlite3_open(file.c_str(), &g_raw);
  sqlite3_key(g_raw, "raw-bench-key", 13);
  // The cipher settings come after the key and before the schema, since they must be in force when
  // the first page is written.
  for (const char* sql : {"PRAGMA cipher_page_size = 1024", "PRAGMA kdf_iter = 64000", "PRAGMA cipher_use_hmac = ON",
                          "PRAGMA journal_mode = WAL"})
    sqlite3_exec(g_raw, sql, nullptr, nullptr, nullptr);
  std::vector<sorrel::testdb::TSchemaVersion> versions;
  std::string error;
  sorrel::testdb::ReadSchema(sorrel::testdb::SchemaFile(), versions, error);
  // Runs the statements of each schema version in the order ReadSchema returned them, so the raw
  // tables come from the same schema file.
  for (const auto& v : versions)
    for (const auto& sql : v.statements) sqlite3_exec(g_raw, sql.c_str(), nullptr, nullptr, nullptr);
  return g_raw;
}

// Owns one prepared statement and finalizes it at the end of its scope. The benchmarks keep these
// objects as locals, so they are gone before main() closes the database.
class TStatement {
 public:
  TStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~TStatement() { sqlite3_finalize(stmt_); }
  // Binds without copying: the string must live, unchanged, until the statement has run. Returning
  // the object allows the chained calls.
  TStatement& Text(int i, const std::string& s) {
    sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    return *this;
  }
  TStatement& Int(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // Runs a statement that returns no rows and makes it ready again. A reset keeps the bindings, so
  // a parameter that is not set anew would carry the previous row's value.
  void Run() {
    sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
  }
  // For callers that read rows and therefore step and reset by themselves, as RawList does.
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Ready-made strings, so that the loops do not construct a std::string for each bound value.
const std::string kS = "S440300", kNsr = "NSR", kEmpty, kGjdq = "156", kCsrq = "1990-01-01", kOne = "1",
                  kCz = "城镇", kSb = "SB", kDh = "13800000000", kDz = "地址", kWage = "5000.00", kKs = "2020-01",
                  kTz = "2099-12", kT = "T", kTcq = "统筹区", kCb = "参保", kPm = "102100100";
// Indexed by item number, in the same order as the codes written by Page().
const std::string kXm[2] = {"10220", "10210"};

void BM_RawFirstLoadInsert(benchmark::State& state) {
  if (!Sandbox().ok()) return state.SkipWithError(Sandbox().error().c_str());
  sqlite3* db = Raw();
  TStatement ryxx(db,
                  "INSERT INTO sb_ryxxb (djxh, rydjxh, rynsrsbh, xm, zjlx, zjhm, gjdq, csrq, xb, zhgxsj) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  TStatement cbjg(db,
                  "INSERT INTO sb_rycbjgxxb (djxh, rydjxh, sbjbjgdm, dwsbbm, grsbbm, hjlxMc, hjlxDm, sbhm, yddh, txdz) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  TStatement cbxm(db,
                  "INSERT INTO sb_rycbxmb (djxh, rydjxh, sbjbjgdm, dwsbbm, cbxzid, zsxmdm, zspmdm, zszmdm, jfgz, ksjfyf, "
                  "tzjfyf, tcqBm, tcqMc, rycbztDm, rycbztMc, rycbtslbDm, rycbtslbMc) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (auto _ : state) {
    // The deletes are off the clock; the transaction, including its commit, is on it.
    state.PauseTiming();
    for (const char* sql : {"DELETE FROM sb_ryxxb", "DELETE FROM sb_rycbjgxxb", "DELETE FROM sb_rycbxmb"})
      sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const Row& r : Rows()) {
      // Needs a name of its own because ryxx binds only a pointer to it, which must still be valid
      // when Run is called.
      const std::string nsr = kNsr + r.rydjxh;
      ryxx.Text(1, kDjxh).Text(2, r.rydjxh).Text(3, nsr).Text(4, r.xm).Int(5, 201).Text(6, r.zjhm).Text(7, kGjdq)
          .Text(8, kCsrq).Text(9, kOne).Text(10, kGxsj).Run();
      cbjg.Text(1, kDjxh).Text(2, r.rydjxh).Text(3, kS).Text(4, r.dwsbbm).Text(5, r.grsbbm).Text(6, kCz).Text(7, kOne)
          .Text(8, kSb).Text(9, kDh).Text(10, kDz).Run();
      // Both items go through the one statement. Only the id in parameter 5 and the code in
      // parameter 6 change between them.
      for (int k = 0; k < 2; ++k)
        cbxm.Text(1, kDjxh).Text(2, r.rydjxh).Text(3, kS).Text(4, r.dwsbbm).Text(5, r.cbxz[k]).Text(6, kXm[k])
            .Text(7, kPm).Text(8, kEmpty).Text(9, kWage).Text(10, kKs).Text(11, kTz).Text(12, kT).Text(13, kTcq)
            .Text(14, kOne).Text(15, kCb).Text(16, kEmpty).Text(17, kEmpty).Run();
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

// The page text is built before the loop, but its parsing belongs to the timed call, a cost the
// raw insert does not have.
void BM_DaoFirstLoad(benchmark::State& state) {
  auto dao = Dao(state);
  if (!dao) return;
  const std::string page = Page();
  for (auto _ : state) {
    state.PauseTiming();
    ClearThroughService(state);
    state.ResumeTiming();
    // Fresh counters for each round: the check below expects exactly kEmployees additions from
    // this one call.
    int32_t added = 0, changed = 0;
    std::string error;
    if (!dao->addOrUpdateYgcbxx(kDjxh, page, added, changed, error, true) || added != kEmployees)
      state.SkipWithError(error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

// Updates the rows that BM_RawFirstLoadInsert left in the raw database, so it depends on running
// after it in the same process.
void BM_RawUpdate(benchmark::State& state) {
  if (!Sandbox().ok()) return state.SkipWithError(Sandbox().error().c_str());
  sqlite3* db = Raw();
  TStatement ryxx(db,
                  "UPDATE sb_ryxxb SET rynsrsbh = ?, xm = ?, zjlx = ?, zjhm = ?, gjdq = ?, csrq = ?, xb = ?, "
                  "zhgxsj = ? WHERE djxh = ? AND rydjxh = ?");
  TStatement cbjg(db,
                  "UPDATE sb_rycbjgxxb SET grsbbm = ?, hjlxMc = ?, hjlxDm = ?, sbhm = ?, yddh = ?, txdz = ? "
                  "WHERE djxh = ? AND rydjxh = ? AND sbjbjgdm = ? AND dwsbbm = ?");
  // Seven columns pick out one item. The two items of an employee differ only in zsxmdm among
  // these, so without it each update would hit both rows.
  TStatement cbxm(db,
                  "UPDATE sb_rycbxmb SET cbxzid = ?, jfgz = ?, ksjfyf = ?, tzjfyf = ?, tcqBm = ?, tcqMc = ?, "
                  "rycbztDm = ?, rycbztMc = ?, rycbtslbDm = ?, rycbtslbMc = ? WHERE djxh = ? AND rydjxh = ? AND "
                  "sbjbjgdm = ? AND dwsbbm = ? AND zsxmdm = ? AND zspmdm = ? AND zszmdm = ?");
  // No clearing here: each round writes the same values again, so the tables keep their size and
  // the rounds do equal work.
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const Row& r : Rows()) {
      const std::string nsr = kNsr + r.rydjxh;
      // The SET values come first and the WHERE keys last, so the parameter numbers differ from
      // those of the insert statements.
      ryxx.Text(1, nsr).Text(2, r.xm).Int(3, 201).Text(4, r.zjhm).Text(5, kGjdq).Text(6, kCsrq).Text(7, kOne)
          .Text(8, kGxsj).Text(9, kDjxh).Text(10, r.rydjxh).Run();
      cbjg.Text(1, r.grsbbm).Text(2, kCz).Text(3, kOne).Text(4, kSb).Text(5, kDh).Text(6, kDz).Text(7, kDjxh)
          .Text(8, r.rydjxh).Text(9, kS).Text(10, r.dwsbbm).Run();
      for (int k = 0; k < 2; ++k)
        cbxm.Text(1, r.cbxz[k]).Text(2, kWage).Text(3, kKs).Text(4, kTz).Text(5, kT).Text(6, kTcq).Text(7, kOne)
            .Text(8, kCb).Text(9, kEmpty).Text(10, kEmpty).Text(11, kDjxh).Text(12, r.rydjxh).Text(13, kS)
            .Text(14, r.dwsbbm).Text(15, kXm[k]).Text(16, kPm).Text(17, kEmpty).Run();
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

// Stores the same page over the rows left by BM_DaoFirstLoad, now with false as the last argument.
// The round counts only if all 10,000 employees are reported as changed; a shortfall without an
// error text gets its own message.
void BM_DaoMatchedUpdate(benchmark::State& state) {
  auto dao = Dao(state);
  if (!dao) return;
  const std::string page = Page();
  for (auto _ : state) {
    int32_t added = 0, changed = 0;
    std::string error;
    if (!dao->addOrUpdateYgcbxx(kDjxh, page, added, changed, error, false) || changed != kEmployees)
      state.SkipWithError(error.empty() ? "not all matched" : error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

// The month is bound twice, as upper bound for ksjfyf and lower bound for tzjfyf. Texts of the
// form year-month sort by time, so 2024-05 lies between 2020-01 and 2099-12 and jfzt becomes 1.
// Employees without a registration row are left out, and the highest id comes first.
constexpr const char* kListSql =
    "SELECT r.csrq AS csrq, r.rydjxh AS rydjxh, r.xb AS xb, r.xm AS xm, r.gjdq AS gjdq, r.zjhm AS zjhm, "
    "r.zjlx AS zjlx, r.rynsrsbh AS rynsrsbh, CASE WHEN EXISTS (SELECT 1 FROM sb_rycbxmb m WHERE m.djxh = r.djxh AND "
    "m.rydjxh = r.rydjxh AND m.ksjfyf <= ? AND m.tzjfyf >= ?) THEN 1 ELSE 0 END AS jfzt FROM sb_ryxxb r WHERE "
    "r.djxh = ? AND EXISTS (SELECT 1 FROM sb_rycbjgxxb j WHERE j.djxh = r.djxh AND j.rydjxh = r.rydjxh) "
    "ORDER BY r.id DESC";

// SQL NULL arrives as a null pointer and becomes an empty string. The text is fetched before its
// length, so that the byte count is that of the UTF-8 form.
std::string ColumnText(sqlite3_stmt* stmt, int i) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(stmt, i))) : std::string();
}

// The raw engine's list: the same statement, each row read into an entity.
void RawList(benchmark::State& state, bool paged) {
  if (!Sandbox().ok()) return state.SkipWithError(Sandbox().error().c_str());
  sqlite3* db = Raw();
  // The paged form has two more parameters, 4 and 5, which are bound only when paged is set.
  const std::string sql = std::string(kListSql) + (paged ? " LIMIT ? OFFSET ?" : "");
  // Held in a local for the whole run because the statement keeps a pointer to it.
  const std::string month = declservice::EmployeeCurrentMonth();
  TStatement stmt(db, sql.c_str());
  size_t rows = 0;
  for (auto _ : state) {
    stmt.Text(1, month).Text(2, month).Text(3, kDjxh);
    // A limit of 20 after skipping 20 gives rows 21 to 40, which is page 2 of size 20.
    if (paged) stmt.Int(4, 20).Int(5, 20);
    declservice::TYgcbxxList list;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
      // The column numbers follow the SELECT list of kListSql; reordering that list means changing
      // these reads too.
      declservice::TYgcbxxEntity& e = list.emplace_back();
      e.csrq = ColumnText(stmt.get(), 0);
      e.rydjxh = ColumnText(stmt.get(), 1);
      e.xb = sqlite3_column_int(stmt.get(), 2);
      e.xm = ColumnText(stmt.get(), 3);
      e.gjdq = ColumnText(stmt.get(), 4);
      e.zjhm = ColumnText(stmt.get(), 5);
      e.zjlx = ColumnText(stmt.get(), 6);
      e.rynsrsbh = ColumnText(stmt.get(), 7);
      e.jfzt = sqlite3_column_int(stmt.get(), 8);
    }
    // The statement has to be reset before the next round can bind its parameters again.
    sqlite3_reset(stmt.get());
    rows = list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// Page number 2 matches the raw offset of 20, and -1 asks for the whole list. The remaining
// arguments stay the same in both cases.
void DaoList(benchmark::State& state, bool paged) {
  auto dao = Dao(state);
  if (!dao) return;
  size_t rows = 0;
  for (auto _ : state) {
    declservice::TYgcbxxList list;
    std::string error;
    if (!dao->getData(kDjxh, list, error, paged ? 2 : -1, 20, "", "", "", -1, ""))
      state.SkipWithError(error.c_str());
    rows = list.size();
    benchmark::DoNotOptimize(list);
  }
  // The row count of the last round. Comparing it with the raw benchmark's counter shows whether
  // both lists read the same amount.
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_RawListPage2(benchmark::State& state) { RawList(state, true); }
void BM_DaoListPage2(benchmark::State& state) { DaoList(state, true); }
void BM_RawListAll(benchmark::State& state) { RawList(state, false); }
void BM_DaoListAll(benchmark::State& state) { DaoList(state, false); }

// The store benchmarks run a few rounds each: one round writes 40,000 rows.
BENCHMARK(BM_RawFirstLoadInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
// The registration order is part of the set-up: the updates need the rows of the first loads, and
// the lists read what the stores left.
BENCHMARK(BM_DaoFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DaoMatchedUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawListPage2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DaoListPage2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawListAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaoListAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Possible only now that the benchmarks' statements are finalized; the handle is null when no
  // raw benchmark ran.
  if (g_raw) sqlite3_close(g_raw);
  // The getters are reset while the sandbox still exists, and the sandbox is deleted last.
  declservice::ResetDeclServiceGetters();
  baseservice::ResetServiceGetters();
  delete g_sandbox;
  return 0;
}
