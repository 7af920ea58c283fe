// The staff download against the raw parts of the same work, in the same run: 10,000
// employees (one registration and three items each) in 5 pages of 2,000 through
// updateYgcbxx over the loopback authority peer, against the five exchanges through
// HttpPost alone plus raw prepared engine inserts of the same rows into a keyed database.
#include <sqlite3.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrinfo.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/bgtaskimpl.h"
#include "declservice/employee.h"
#include "declservice/employeedaoimpl.h"
#include "declservice/employeeserviceimpl.h"
#include "declservice/getters.h"
#include "declservice/sysparamimpl.h"
#include "sorrel/testing/declfolder.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/text.h"

namespace {

using nlohmann::json;
using sim::authority::TAuthorityPeer;
namespace fs = std::filesystem;
namespace iid = declservice::iid;

// The page size must divide this number evenly, because RawParts takes the quotient as its page
// count: 10000 / 2000 = 5.
constexpr int kEmployees = 10000;
constexpr int kPageSize = 2000;
constexpr const char* kA = "10113200000000000001";

// Filled by Seed() and later read by Flat(), so Env() must have run before the first call of
// Flat().
json g_employees = json::array();

// Clones the first employee of the demo seed under new identifiers, so the fields not touched here
// stay as the demo has them.
std::string Seed() {
  json seed = json::parse(TAuthorityPeer::DemoSeed());
  // A copy, because the list it comes from is replaced at the end of this function.
  const json model = seed["employees"][0];
  g_employees = json::array();
  for (int i = 0; i < kEmployees; ++i) {
    json e = model;
    // Starting at 100000 keeps the suffix six digits wide for each employee: number 42 gets
    // "100042" and thus djxh "2011320000000100042".
    const std::string n = std::to_string(100000 + i);
    e["djxh"] = "2011320000000" + n;
    e["xm"] = "员工" + n;
    e["sfzjhm"] = "3201021990" + n;
    e["jfrsbh"] = e["sfzjhm"];
    for (json& r : e["registrations"]) {
      r["ygsbbm"] = "G" + n;
      // Counts the items within a registration from 1, so employee 42 gets "C1000421", "C1000422"
      // and so on.
      int k = 0;
      for (json& item : r["items"]) item["cbxzId"] = "C" + n + std::to_string(++k);
    }
    g_employees.push_back(e);
  }
  seed["employees"] = g_employees;
  return seed.dump();
}

// The shared state of the run. It has no destructor of its own: main() releases the parts one by
// one in the order they need. A non-empty error means that the set-up failed.
struct TEnv {
  sorrel::testdb::TSorrelSandbox* sandbox = nullptr;
  TAuthorityPeer* peer = nullptr;
  std::string error;
  sqlite3* raw = nullptr;
  std::string configDir;
};
TEnv* g_env = nullptr;

// Builds the environment at the first call. g_env is set before the first step that can fail, so a
// failure is remembered in error and later calls return it instead of trying again.
TEnv& Env() {
  if (g_env) return *g_env;
  g_env = new TEnv;
  // The process id in the name keeps runs at the same time out of each other's folder.
  const std::string config = (fs::temp_directory_path() / ("bench_download_" + std::to_string(::getpid()))).string();
  fs::create_directories(config);
  g_env->configDir = config;
  win::SetUserConfigDir(config);
  g_env->sandbox = new sorrel::testdb::TSorrelSandbox();
  if (!g_env->sandbox->ok()) {
    g_env->error = g_env->sandbox->error();
    return *g_env;
  }
  sim::authority::TPeerConfig peerConfig;
  peerConfig.seedJson = Seed();
  g_env->peer = new TAuthorityPeer(peerConfig);
  // The peer must deal out pages of the same size as RawParts counts with, or the two sides would
  // not make the same five exchanges.
  g_env->peer->SetPageSize(kPageSize);
  g_env->peer->ExpectTransport(sim::authority::TTransportKind::WinInet);
  const std::string m7 = g_env->sandbox->Folder() + "M7";
  // The peer has to exist by now, since its base URL is handed over for the copied folder. On
  // failure the function puts the reason in error, and the registrations below are not reached.
  if (!sorrel::testdb::CopyDeclarationFolder(CORVELL_STAGE_DIR, m7, g_env->peer->BaseUrl(),
                                             *win::Utf8ToGbk(R"({"xjxx":[],"hxxx":[]})"), g_env->error))
    return *g_env;
  g_env->sandbox->Host()->SetSubAppPath("M7", m7 + "/");
  veyra::SetCurSubAppCode("M7");
  // Registration comes before the first getter call, which the benchmarks make only after Env()
  // has returned.
  baseservice::RegisterServiceClass(baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass);
  baseservice::RegisterServiceClass(baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass);
  baseservice::RegisterServiceClass(baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass);
  baseservice::RegisterServiceClass(baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass);
  baseservice::RegisterServiceClass(iid::ISysParamIntf, &declservice::SysParamServiceClass);
  baseservice::RegisterServiceClass(iid::ISysParamDao, &declservice::SysParamDaoServiceClass);
  baseservice::RegisterServiceClass(iid::IEmployeeDao, &declservice::EmployeeDaoServiceClass);
  baseservice::RegisterServiceClass(iid::IEmployeeService, &declservice::EmployeeServiceClass);
  baseservice::RegisterServiceClass(iid::IBgTaskService, &declservice::BgTaskServiceClass);
  return *g_env;
}

// Clears one table more than the raw side does, because RawInserts writes nothing to sb_xtcsb.
void ClearDownload(benchmark::State& state) {
  sorrel::Ref<sorrel::IDBObject> db;
  if (!Env().sandbox->PlatformManager()->GetConnection("DunlinMainCon", db)) return state.SkipWithError("no connection");
  for (const char* sql : {"DELETE FROM sb_ryxxb", "DELETE FROM sb_rycbjgxxb", "DELETE FROM sb_rycbxmb",
                          "DELETE FROM sb_xtcsb"})
    if (!db->ExecSQL(sql)) state.SkipWithError(db->LastError().c_str());
}

// One call of updateYgcbxx is the whole download, with its exchanges, parsing and storing, so a
// round is comparable to one pass over all pages in RawParts.
void BM_Download(benchmark::State& state) {
  if (!Env().error.empty()) return state.SkipWithError(Env().error.c_str());
  sorrel::Ref<declservice::IEmployeeService> service;
  declservice::GetEmployeeService(service);
  for (auto _ : state) {
    state.PauseTiming();
    ClearDownload(state);
    // ClearDownload reports failure only through the state, so it is checked here, before the
    // clock starts again.
    if (state.error_occurred()) break;
    state.ResumeTiming();
    std::string error;
    if (!service->updateYgcbxx(kA, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

// ---- Raw parts ----
sqlite3* Raw() {
  if (Env().raw) return Env().raw;
  const std::string file = Env().sandbox->Folder() + "Data/raw_download.db";
  fs::create_directories(Env().sandbox->Folder() + "Data");
  sqlite3_open(file.c_str(), &Env().raw);
  sqlite3_key(Env().raw, "raw-bench-key", 13);
  // These settings must come after the key and before the schema writes the first page.
  for (const char* sql : {"PRAGMA cipher_page_size = 1024", "PRAGMA kdf_iter = 64000", "PRAGMA cipher_use_hmac = ON",
                          "PRAGMA journal_mode = WAL"})
    sqlite3_exec(Env().raw, sql, nullptr, nullptr, nullptr);
  std::vector<sorrel::testdb::TSchemaVersion> versions;
  std::string error;
  sorrel::testdb::ReadSchema(sorrel::testdb::SchemaFile(), versions, error);
  for (const auto& v : versions)
    for (const auto& sql : v.statements) sqlite3_exec(Env().raw, sql.c_str(), nullptr, nullptr, nullptr);
  return Env().raw;
}

// A prepared statement with chained binding; it finalizes the statement when it is destroyed.
class TStatement {
 public:
  TStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~TStatement() { sqlite3_finalize(stmt_); }
  // No copy is made, so the string must stay alive and unchanged until Run. The flat rows and the
  // static strings in RawInserts meet this.
  TStatement& Text(int i, const std::string& s) {
    sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    return *this;
  }
  TStatement& Int(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // The reset keeps the bindings. RawInserts therefore sets each parameter again before the next
  // Run.
  void Run() {
    sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// A missing key gives an empty string, but a value that is present and not a string makes the JSON
// library throw.
std::string S(const json& j, const char* key) { return j.value(key, std::string()); }

// The rows as flat texts, taken from the seed before the clock runs.
struct TItemRow {
  // The order equals that of the insert's columns from cbxzid on, so f[k] is bound as parameter 5
  // + k.
  std::string f[13];  // cbxzId, zsxmDm, zspmDm, zszmDm, jfgz, ksjfyf, tzjfyf, tcqBm, tcqMc, rycbztDm, rycbztMc, rycbtslbDm, rycbtslbMc
};
struct TRegRow {
  // Likewise in column order, with f[k] bound as parameter 3 + k. The first two also serve as
  // columns 3 and 4 of each item.
  std::string f[8];  // sbjbjgDm, dwsbbm, ygsbbm, hjlxMc, hjlxDm, sbhm, yddh, txdz
  std::vector<TItemRow> items;
};
struct TEmpRow {
  // Bound one by one, not in a loop, because a fixed number sits between xm and sfzjhm in the
  // column list.
  std::string f[7];  // djxh, jfrsbh, xm, sfzjhm, gjDm, csrq, sex
  std::vector<TRegRow> regs;
};

// Flattens the seed once, so the timed inserts do no JSON look-ups. The statements bind pointers
// into these strings, so the rows must stay as they are.
const std::vector<TEmpRow>& Flat() {
  static const std::vector<TEmpRow> rows = [] {
    std::vector<TEmpRow> out;
    for (const json& e : g_employees) {
      TEmpRow row;
      const char* ek[] = {"djxh", "jfrsbh", "xm", "sfzjhm", "gjDm", "csrq", "sex"};
      for (int i = 0; i < 7; ++i) row.f[i] = S(e, ek[i]);
      for (const json& r : e["registrations"]) {
        TRegRow reg;
        const char* rk[] = {"sbjbjgDm", "dwsbbm", "ygsbbm", "hjlxMc", "hjlxDm", "sbhm", "yddh", "txdz"};
        for (int i = 0; i < 8; ++i) reg.f[i] = S(r, rk[i]);
        for (const json& m : r["items"]) {
          TItemRow item;
          const char* mk[] = {"cbxzId", "zsxmDm", "zspmDm", "zszmDm", "jfgz", "ksjfyf", "tzjfyf",
                              "tcqBm", "tcqMc", "rycbztDm", "rycbztMc", "rycbtslbDm", "rycbtslbMc"};
          for (int i = 0; i < 13; ++i) item.f[i] = S(m, mk[i]);
          reg.items.push_back(item);
        }
        row.regs.push_back(reg);
      }
      out.push_back(row);
    }
    return out;
  }();
  return rows;
}

// Stores the employees from first up to, but not including, first + count in a transaction of
// their own. The range is not checked and must lie within Flat(). The statements are static and
// stay tied to the database of the first call, so each call has to pass the same one.
void RawInserts(sqlite3* db, int first, int count) {
  static TStatement ryxx(db,
                         "INSERT INTO sb_ryxxb (djxh, rydjxh, rynsrsbh, xm, zjlx, zjhm, gjdq, csrq, xb, zhgxsj) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  static TStatement cbjg(db,
                         "INSERT INTO sb_rycbjgxxb (djxh, rydjxh, sbjbjgdm, dwsbbm, grsbbm, hjlxMc, hjlxDm, sbhm, "
                         "yddh, txdz) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  static TStatement cbxm(db,
                         "INSERT INTO sb_rycbxmb (djxh, rydjxh, sbjbjgdm, dwsbbm, cbxzid, zsxmdm, zspmdm, zszmdm, jfgz, "
                         "ksjfyf, tzjfyf, tcqBm, tcqMc, rycbztDm, rycbztMc, rycbtslbDm, rycbtslbMc) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  static const std::string djxh = kA, gxsj = "G";
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  const std::vector<TEmpRow>& rows = Flat();
  for (int i = first; i < first + count; ++i) {
    const TEmpRow& e = rows[i];
    ryxx.Text(1, djxh).Text(2, e.f[0]).Text(3, e.f[1]).Text(4, e.f[2]).Int(5, 201).Text(6, e.f[3]).Text(7, e.f[4])
        .Text(8, e.f[5]).Text(9, e.f[6]).Text(10, gxsj).Run();
    for (const TRegRow& r : e.regs) {
      cbjg.Text(1, djxh).Text(2, e.f[0]);
      // The eight fields fill parameters 3 to 10; the two keys set above fill 1 and 2.
      for (int k = 0; k < 8; ++k) cbjg.Text(3 + k, r.f[k]);
      cbjg.Run();
      for (const TItemRow& m : r.items) {
        cbxm.Text(1, djxh).Text(2, e.f[0]).Text(3, r.f[0]).Text(4, r.f[1]);
        // The thirteen fields fill parameters 5 to 17, after the two keys and the two registration
        // fields.
        for (int k = 0; k < 13; ++k) cbxm.Text(5 + k, m.f[k]);
        cbxm.Run();
      }
    }
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// One loop serves three benchmarks: the flags switch the network exchange and the inserts on or
// off, while the requests are built in each case.
void RawParts(benchmark::State& state, bool exchanges, bool inserts) {
  if (!Env().error.empty()) return state.SkipWithError(Env().error.c_str());
  sqlite3* db = Raw();
  // Called only for its effect: the flat rows are built here, so that the first timed insert does
  // not pay for it.
  Flat();
  sorrel::Ref<baseservice::INetCommIntf> shared, comm;
  baseservice::GetNetComm(shared);
  // The exchanges run on an object of their own, obtained from the shared one.
  shared->NewNetComm(comm);
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* sql : {"DELETE FROM sb_ryxxb", "DELETE FROM sb_rycbjgxxb", "DELETE FROM sb_rycbxmb"})
      sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    state.ResumeTiming();
    // Empty for the first page, then "2000", "4000" and so on. The value is worked out from the
    // page number and not read from the reply, so no parsing enters the raw time.
    std::string maxid;
    for (int page = 0; page < kEmployees / kPageSize; ++page) {
      sorrel::Ref<baseservice::IRequest> request;
      comm->NewRequest(request);
      request->SetTaskID("0003");
      // The same serial goes into the request and into its body.
      const std::string serial = funcs->NewSerial();
      request->SetSerial(serial);
      // The ordered variant keeps the keys in the order written here; the plain json type would
      // sort them by name.
      nlohmann::ordered_json body = {{"yblsh", serial}, {"kjywrdjxh", kA}, {"gxsj", ""}, {"maxid", maxid}};
      request->SetRequestText(body.dump());
      // With exchanges off, the first test ends the condition and nothing is sent.
      if (exchanges && comm->HttpPost(request.get(), nullptr, 0) != baseservice::NetPostPolled)
        return state.SkipWithError(comm->GetErrorMsg().c_str());
      benchmark::DoNotOptimize(request->GetResponseData());
      // Page 1 stores rows 2000 to 3999, the same slice size that the peer sends per exchange.
      if (inserts) RawInserts(db, page * kPageSize, kPageSize);
      maxid = std::to_string((page + 1) * kPageSize);
    }
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

// Both raw parts in one run, and each alone for the breakdown.
void BM_RawParts(benchmark::State& state) { RawParts(state, true, true); }
void BM_RawExchangesOnly(benchmark::State& state) { RawParts(state, true, false); }
// Building the requests is still part of this figure, as only the sending is left out.
void BM_RawInsertsOnly(benchmark::State& state) { RawParts(state, false, true); }

BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawParts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawExchangesOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawInsertsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The environment exists only if a benchmark asked for it; a filter that matches none leaves
  // nothing to release.
  if (g_env) {
    if (g_env->raw) sqlite3_close(g_env->raw);
    // The getters are reset while peer and sandbox still exist; these two are deleted afterwards.
    declservice::ResetDeclServiceGetters();
    baseservice::ResetServiceGetters();
    delete g_env->peer;
    delete g_env->sandbox;
    // The setting is withdrawn before the folder it points to is removed.
    win::SetUserConfigDir("");
    // With an error code the removal does not throw, so a leftover folder cannot change the exit
    // status.
    std::error_code ec;
    fs::remove_all(g_env->configDir, ec);
  }
  return 0;
}
