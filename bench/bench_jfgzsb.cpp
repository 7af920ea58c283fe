// The pending wage-declaration tables' data-access object against raw prepared engine
// statements doing the same reads and writes, both on keyed databases of the schema, over
// 10,000 insured employees with three items each at one tax office: the TaxML document of
// the office, the import's two lookups, and 10,000 stores with overwrite in one
// transaction (the import's pattern).
#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baseservice/hashtable.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/commonutils.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/jfgzsbdao.h"
#include "declservice/jfgzsbdaoimpl.h"
#include "declservice/taxml.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/values.h"

namespace {

constexpr int kEmployees = 10000;
constexpr int kItems = 3;
const std::string kDjxh = "10111440300000000001";
const std::string kSwjg = "14403000000";
// Compared as text with ksjfyf and tzjfyf, which works because year and month have fixed widths.
// It lies within the 2020-01 to 9999-12 range that Fill gives every item.
const std::string kMonth = "2026-01";

// Installed as the data-access object's clock, in the same month as kMonth, so that both sides
// work with one fixed month whatever day the benchmark runs.
win::TDateTime January() { return win::EncodeDate(2026, 1, 15); }

// Adding 100000 keeps the number at six digits, so all ids have one length and their text order is
// their numeric order. Employee 7 ends in 100007.
std::string Rydjxh(int i) { return "2011144030000" + std::to_string(100000 + i); }
// The underscore keeps the ids distinct: employee 1 with item 11 and employee 11 with item 1 would
// otherwise both give C111.
std::string Cbxz(int i, int k) { return "C" + std::to_string(i) + "_" + std::to_string(k); }

using TExec = std::function<void(const std::string&, const std::vector<std::string>&)>;

// The same rows for both databases: the registration, the staff with their items, and the
// pending declaration of the office (xjfgz 1234.50 on every item).
void Fill(const TExec& exec) {
  // The lookups join on J1, U1 and the Y flag, so these must match the values in the item rows
  // below, or the joins find nothing.
  exec("INSERT INTO sb_dwcbjgxxb (djxh, swjgdm, sbjbjgdm, dwsbbm, yxbz) VALUES (?, ?, 'J1', 'U1', 'Y')", {kDjxh, kSwjg});
  for (int i = 0; i < kEmployees; ++i) {
    const std::string r = Rydjxh(i), n = std::to_string(i);
    exec("INSERT INTO sb_ryxxb (djxh, rydjxh, xm, zjlx, zjhm) VALUES (?, ?, ?, 201, ?)",
         {kDjxh, r, "张三" + n, "44030019900101" + n});
    exec("INSERT INTO sb_rycbjgxxb (djxh, rydjxh, sbjbjgdm, dwsbbm, jfgz) VALUES (?, ?, 'J1', 'U1', '5000.00')",
         {kDjxh, r});
    // The id is given explicitly as i + 1, so the items below can name their parent in zbID
    // without reading a generated key back. Employee 0 gets id 1.
    exec("INSERT INTO sb_jfgzsbb (id, djxh, rydjxh, swjgdm, xm, zjlx, zjhm, yjfgz, xjfgz, sxny, sbtype, sbly) "
         "VALUES (?, ?, ?, ?, ?, '201', ?, 5000, 1234.5, '2026-02', 0, 0)",
         {std::to_string(i + 1), kDjxh, r, kSwjg, "张三" + n, "44030019900101" + n});
    for (int k = 0; k < kItems; ++k) {
      const std::string kk = std::to_string(k);
      exec("INSERT INTO sb_rycbxmb (djxh, rydjxh, sbjbjgdm, dwsbbm, cbxzid, zsxmdm, zspmdm, zszmdm, jfgz, ksjfyf, "
           "tzjfyf) VALUES (?, ?, 'J1', 'U1', ?, ?, ?, ?, '5000.00', '2020-01', '9999-12')",
           {kDjxh, r, Cbxz(i, k), "X" + kk, "P" + kk, "Z" + kk});
      exec("INSERT INTO sb_jfgzsbxzb (zbID, cbxzId, zsxmdm, zspmdm, zszmdm, yjfgz, xjfgz, sxny) "
           "VALUES (?, ?, ?, ?, ?, 5000, 1234.5, '2026-02')",
           {std::to_string(i + 1), Cbxz(i, k), "X" + kk, "P" + kk, "Z" + kk});
    }
  }
}

// ---- The service library's database ----
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
// Set once the sandbox database has its rows, so the later benchmarks reuse them instead of
// inserting the same ids again.
bool g_filled = false;

// Needs g_sandbox, so Dao must have run first.
sorrel::Ref<sorrel::IDBObject> Db() {
  sorrel::Ref<sorrel::IDBObject> db;
  g_sandbox->PlatformManager()->GetConnection("DunlinMainCon", db);
  return db;
}

// The first call builds the sandbox, sets the clock, registers the service class and fills the
// database; later calls only fetch the object. The result is empty when the sandbox failed, so
// callers test it before use.
sorrel::Ref<declservice::IJfgzsbDao> Dao(benchmark::State& state) {
  sorrel::Ref<declservice::IJfgzsbDao> dao;
  if (!g_sandbox) {
    g_sandbox = new sorrel::testdb::TSorrelSandbox();
    veyra::SetCurSubAppCode("M7");
    declservice::SetJfgzsbClock(&January);
    baseservice::RegisterServiceClass(declservice::iid::IJfgzsbDao, &declservice::JfgzsbDaoServiceClass);
  }
  // Tested on every call, not just the first, so after a failed setup each benchmark that needs
  // the sandbox is skipped with its message.
  if (!g_sandbox->ok()) {
    state.SkipWithError(g_sandbox->error().c_str());
    return dao;
  }
  if (!g_filled) {
    auto db = Db();
    // One transaction for the roughly 90,000 inserts; without it each would be committed on its
    // own.
    db->BeginTrans();
    Fill([&](const std::string& sql, const std::vector<std::string>& values) {
      sorrel::TDBValues bound(values.begin(), values.end());
      if (!db->ExecSQL(sql, bound)) state.SkipWithError(db->LastError().c_str());
    });
    db->Commit();
    g_filled = true;
  }
  declservice::GetJfgzsbDao(dao);
  return dao;
}

// ---- The raw engine ----
sqlite3* g_raw = nullptr;

// A prepared statement owned for the object's lifetime. The binding methods return the object so
// that calls can be chained; parameters count from 1, result columns from 0. Bindings survive a
// reset, so a caller must bind again only what changes.
class TStatement {
 public:
  TStatement(sqlite3* db, const std::string& sql) { sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr); }
  ~TStatement() { sqlite3_finalize(stmt_); }
  TStatement& Text(int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive the call.
    sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& Int(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  TStatement& Real(int i, double v) {
    sqlite3_bind_double(stmt_, i, v);
    return *this;
  }
  // True only while there is a row; the end of the result and an error both give false and so end
  // a reading loop.
  bool Step() { return sqlite3_step(stmt_) == SQLITE_ROW; }
  // For statements whose rows don't matter: one step executes it, and the reset makes it ready for
  // new values.
  void Run() {
    sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
  }
  void Reset() { sqlite3_reset(stmt_); }
  std::string Col(int i) const {
    // The text is fetched before its byte count, so the count refers to the UTF-8 form. SQLite's
    // pointer lasts only until the next step or reset, hence the copy. NULL becomes an empty
    // string.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
  }
  int64_t ColInt(int i) const { return sqlite3_column_int64(stmt_, i); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

sqlite3* Raw(benchmark::State& state) {
  // Runs first because the raw file is placed in the sandbox's folder, and because a failed
  // sandbox must skip the raw benchmarks too.
  if (!Dao(state)) return nullptr;
  if (g_raw) return g_raw;
  const std::string file = g_sandbox->Folder() + "Data/raw_jfgzsb.db";
  std::filesystem::create_directories(g_sandbox->Folder() + "Data");
  sqlite3_open(file.c_str(), &g_raw);
  // The key must be set before anything else touches the database, and 13 is its length in bytes.
  sqlite3_key(g_raw, "raw-bench-key", 13);
  // The cipher settings only take effect between setting the key and the first access to the file.
  // The journal mode comes last because it does access the file.
  for (const char* sql : {"PRAGMA cipher_page_size = 1024", "PRAGMA kdf_iter = 64000", "PRAGMA cipher_use_hmac = ON",
                          "PRAGMA journal_mode = WAL"})
    sqlite3_exec(g_raw, sql, nullptr, nullptr, nullptr);
  std::vector<sorrel::testdb::TSchemaVersion> versions;
  std::string error;
  sorrel::testdb::ReadSchema(sorrel::testdb::SchemaFile(), versions, error);
  // The schema is built by running the statements of each version in the order ReadSchema returned
  // them.
  for (const auto& v : versions)
    for (const auto& sql : v.statements) sqlite3_exec(g_raw, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(g_raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  Fill([](const std::string& sql, const std::vector<std::string>& values) {
    // Prepared anew for each row, which is slow but happens before the timed loops.
    TStatement s(g_raw, sql);
    for (size_t i = 0; i < values.size(); ++i) s.Text(static_cast<int>(i + 1), values[i]);
    s.Run();
  });
  sqlite3_exec(g_raw, "COMMIT", nullptr, nullptr, nullptr);
  return g_raw;
}

// ---- The document of the office ----
void BM_RawDsbData(benchmark::State& state) {
  sqlite3* db = Raw(state);
  if (!db) return;
  // Reads the items of all employees in one pass, instead of one query per employee. The rowid
  // keeps the items of an employee in insertion order.
  TStatement items(db,
                   "SELECT x.zbID, x.cbxzId, x.xjfgz, x.sxny FROM sb_jfgzsbxzb x JOIN sb_jfgzsbb a ON a.id = x.zbID "
                   "WHERE a.djxh = ? AND a.swjgdm = ? AND a.sbtype = 0 AND a.sbly = 0 ORDER BY x.zbID, x.rowid");
  TStatement rows(db,
                  "SELECT id, rydjxh FROM sb_jfgzsbb WHERE djxh = ? AND swjgdm = ? AND sbtype = 0 AND sbly = 0 "
                  "ORDER BY id");
  TStatement count(db, "SELECT count(*) FROM sb_jfgzsbb WHERE djxh = ? AND swjgdm = ? AND sbtype = 0 AND sbly = 0");
  size_t size = 0;
  for (auto _ : state) {
    // Item fragments gathered by parent id, to be spliced in when the employee rows are read
    // below.
    std::map<int64_t, std::string> itemsOf;
    items.Text(1, kDjxh).Text(2, kSwjg);
    while (items.Step()) {
      std::string& out = itemsOf[items.ColInt(0)];
      out += "<sbfDwNdygCbxxDetail><cbxzId>";
      declservice::AppendXmlEscaped(out, items.Col(1));
      out += "</cbxzId><xjfgz>";
      const auto wage = win::Currency::Parse(items.Col(2));
      // A value that doesn't parse leaves the element empty.
      declservice::AppendXmlEscaped(out, wage ? wage->ToString(1) : std::string());
      out += "</xjfgz></sbfDwNdygCbxxDetail>";
    }
    items.Reset();
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML>";
    rows.Text(1, kDjxh).Text(2, kSwjg);
    while (rows.Step()) {
      doc += "<sbfDwNdygDetail><ygdjxh>";
      declservice::AppendXmlEscaped(doc, rows.Col(1));
      doc += "</ygdjxh><sbfDwNdygCbxxDetailList>";
      // An employee without items gets an empty list here, since the map creates an empty string
      // for an id it lacks.
      doc += itemsOf[rows.ColInt(0)];
      doc += "</sbfDwNdygCbxxDetailList></sbfDwNdygDetail>";
    }
    rows.Reset();
    doc += "</taxML>";
    count.Text(1, kDjxh).Text(2, kSwjg);
    // The count isn't part of the document; it is read because getDsbData also returns counts with
    // its text.
    count.Step();
    benchmark::DoNotOptimize(count.ColInt(0));
    count.Reset();
    size = doc.size();
    benchmark::DoNotOptimize(doc);
  }
  // Reports the length of the last document, so that a difference between the raw and the DAO
  // output shows up in the results.
  state.counters["bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

void BM_DaoDsbData(benchmark::State& state) {
  auto dao = Dao(state);
  if (!dao) return;
  size_t size = 0;
  for (auto _ : state) {
    std::string doc, error;
    int32_t rowCount = 0, personCount = 0;
    // Success alone isn't enough: the person count must also be 10,000, so that a fast but
    // incomplete result is not taken for a good time.
    if (!dao->getDsbData(kDjxh, kSwjg, 0, 0, doc, rowCount, personCount, error) || personCount != kEmployees)
      state.SkipWithError(error.empty() ? "wrong count" : error.c_str());
    size = doc.size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

// ---- The import's lookups ----
void BM_RawLookups(benchmark::State& state) {
  sqlite3* db = Raw(state);
  if (!db) return;
  // Grouping folds an employee's three items into one row per office with the highest wage. The
  // cast makes max compare numbers: as text, 900.00 would rank above 5000.00.
  TStatement cbzg(db,
                  "SELECT e.rydjxh, e.xm, e.zjlx, e.zjhm, c.swjgdm, round(max(CAST(m.jfgz AS REAL)), 2) FROM sb_ryxxb "
                  "e JOIN sb_rycbxmb m ON m.djxh = e.djxh AND m.rydjxh = e.rydjxh JOIN sb_dwcbjgxxb c ON c.djxh = "
                  "e.djxh AND c.sbjbjgdm = m.sbjbjgdm AND c.dwsbbm = m.dwsbbm AND c.yxbz = 'Y' WHERE e.djxh = ? AND "
                  "m.ksjfyf <= ? AND m.tzjfyf >= ? GROUP BY e.rydjxh, e.xm, e.zjlx, e.zjhm, c.swjgdm");
  // Grouping by every selected column drops duplicate rows, and min(m.rowid) keeps the items of an
  // employee and office in insertion order.
  TStatement zszm(db,
                  "SELECT m.rydjxh, c.swjgdm, m.cbxzid, m.zsxmdm, m.zspmdm, m.zszmdm, m.jfgz FROM sb_rycbxmb m JOIN "
                  "sb_dwcbjgxxb c ON c.djxh = m.djxh AND c.sbjbjgdm = m.sbjbjgdm AND c.dwsbbm = m.dwsbbm AND "
                  "c.yxbz = 'Y' WHERE m.djxh = ? AND m.ksjfyf <= ? AND m.tzjfyf >= ? GROUP BY m.rydjxh, c.swjgdm, "
                  "m.cbxzid, m.zsxmdm, m.zspmdm, m.zszmdm, m.jfgz ORDER BY m.rydjxh, c.swjgdm, min(m.rowid)");
  for (auto _ : state) {
    baseservice::THashTable lookup, itemsTable;
    cbzg.Text(1, kDjxh).Text(2, kMonth).Text(3, kMonth);
    while (cbzg.Step()) {
      auto e = std::make_unique<declservice::TJfgzsbEntity>();
      e->djxh = kDjxh;
      e->rydjxh = cbzg.Col(0);
      e->xm = cbzg.Col(1);
      e->zjlx = cbzg.Col(2);
      e->zjhm = cbzg.Col(3);
      e->swjgdm = cbzg.Col(4);
      e->yjfgz = win::Currency::Parse(cbzg.Col(5)).value_or(win::Currency());
      const std::string key = declservice::TCommonUtils::MD5Fingerprint({e->xm, e->zjhm, e->zjlx});
      // The table receives a bare pointer, so the entity stays allocated until FreeCbzgMap below.
      // The key is the fingerprint of name, document number and document type.
      lookup.Add(key, e.release());
    }
    cbzg.Reset();
    // Keyed by employee and office, the pair that identifies a lookup entry, so each entry finds
    // its items without another query.
    std::map<std::pair<std::string, std::string>, declservice::TOwningList<declservice::TJfgzsbzszmEntity>> byOwner;
    zszm.Text(1, kDjxh).Text(2, kMonth).Text(3, kMonth);
    while (zszm.Step()) {
      auto e = std::make_unique<declservice::TJfgzsbzszmEntity>();
      e->cbxzId = zszm.Col(2);
      e->zsxmdm = zszm.Col(3);
      e->zspmdm = zszm.Col(4);
      e->zszmdm = zszm.Col(5);
      e->yjfgz = win::Currency::Parse(zszm.Col(6)).value_or(win::Currency());
      e->sxny = kMonth;
      byOwner[{zszm.Col(0), zszm.Col(1)}].push_back(std::move(e));
    }
    zszm.Reset();
    for (int32_t i = 0, n = lookup.GetCount(); i < n; ++i) {
      const auto* entry = declservice::CbzgAt(lookup, i);
      // Each entry gets a list of its own, filled with copies, because byOwner frees its entities
      // at the end of the pass. An employee without items still gets an entry, with an empty list.
      auto list = std::make_unique<declservice::TOwningList<declservice::TJfgzsbzszmEntity>>();
      auto found = byOwner.find({entry->rydjxh, entry->swjgdm});
      if (found != byOwner.end())
        for (const auto& item : found->second)
          list->push_back(std::make_unique<declservice::TJfgzsbzszmEntity>(*item));
      itemsTable.Add(lookup.GetKey(i), list.release());
    }
    if (lookup.GetCount() != kEmployees) state.SkipWithError("wrong count");
    // Both tables hold released pointers, so each pass must free them or memory would grow with
    // the iterations.
    declservice::FreeCbzgMap(lookup);
    declservice::FreeZszmMap(itemsTable);
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

void BM_DaoLookups(benchmark::State& state) {
  auto dao = Dao(state);
  if (!dao) return;
  for (auto _ : state) {
    baseservice::THashTable lookup, items;
    std::string error;
    // The order matters: getZszmMap takes the table that getCbzgMap has just filled, and isn't
    // called if that failed. Both tables are freed afterwards in either case.
    if (!dao->getCbzgMap(kDjxh, lookup, error) || !dao->getZszmMap(kDjxh, lookup, error, items) ||
        lookup.GetCount() != kEmployees)
      state.SkipWithError(error.empty() ? "wrong count" : error.c_str());
    declservice::FreeCbzgMap(lookup);
    declservice::FreeZszmMap(items);
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

// ---- 10,000 stores with overwrite in one transaction ----
void BM_RawAddData(benchmark::State& state) {
  sqlite3* db = Raw(state);
  if (!db) return;
  TStatement find(db,
                  "SELECT id, djxh, rydjxh, swjgdm, xm, zjlx, zjhm, yjfgz, xjfgz, sxny, sbtype, sbly FROM sb_jfgzsbb "
                  "WHERE djxh = ? AND rydjxh = ? AND swjgdm = ? AND sbtype = ? AND sbly = ?");
  TStatement update(db,
                    "UPDATE sb_jfgzsbb SET djxh = ?, rydjxh = ?, swjgdm = ?, xm = ?, zjlx = ?, zjhm = ?, yjfgz = ?, "
                    "xjfgz = ?, sxny = ?, sbtype = ?, sbly = ? WHERE id = ?");
  // IS, unlike =, also matches when both sides are NULL.
  TStatement drop(db, "DELETE FROM sb_jfgzsbxzb WHERE zbID = ? AND cbxzId IS ?");
  TStatement insert(db,
                    "INSERT INTO sb_jfgzsbxzb (zbID, cbxzId, zsxmdm, zspmdm, zszmdm, yjfgz, xjfgz, sxny) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  double wage = 2000;
  for (auto _ : state) {
    // A new wage for each pass, 2001 in the first, so that every update really changes the row.
    wage += 1;
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < kEmployees; ++i) {
      const std::string r = Rydjxh(i), n = std::to_string(i);
      find.Text(1, kDjxh).Text(2, r).Text(3, kSwjg).Int(4, 0).Int(5, 0);
      int64_t id = 0;
      if (find.Step()) {
        id = find.ColInt(0);
        // Reads the other eleven columns as well, since a store with overwrite is meant to include
        // loading the existing row.
        for (int c = 1; c < 12; ++c) benchmark::DoNotOptimize(find.Col(c));
      }
      find.Reset();
      update.Text(1, kDjxh).Text(2, r).Text(3, kSwjg).Text(4, "张三" + n).Text(5, "201").Text(6, "44030019900101" + n)
          .Real(7, 5000).Real(8, wage).Text(9, "2026-02").Int(10, 0).Int(11, 0).Int(12, id).Run();
      // The old items go before the new ones are inserted, so an employee still has three after
      // any number of passes.
      for (int k = 0; k < kItems; ++k) drop.Int(1, id).Text(2, Cbxz(i, k)).Run();
      for (int k = 0; k < kItems; ++k) {
        const std::string kk = std::to_string(k);
        insert.Int(1, id).Text(2, Cbxz(i, k)).Text(3, "X" + kk).Text(4, "P" + kk).Text(5, "Z" + kk).Real(6, 5000)
            .Real(7, wage).Text(8, "2026-02").Run();
      }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

void BM_DaoAddData(benchmark::State& state) {
  auto dao = Dao(state);
  if (!dao) return;
  auto db = Db();
  int wage = 2000;
  for (auto _ : state) {
    ++wage;
    // The rows and items the import would hand over, made outside the timing.
    state.PauseTiming();
    // Rebuilt for every pass with that pass's wage; the pause keeps this work out of the measured
    // time.
    std::vector<declservice::TJfgzsbEntity> rows(kEmployees);
    std::vector<declservice::TOwningList<declservice::TJfgzsbzszmEntity>> items(kEmployees);
    const win::Currency newWage = win::Currency::FromInt(wage), oldWage = win::Currency::FromInt(5000);
    for (int i = 0; i < kEmployees; ++i) {
      const std::string n = std::to_string(i);
      auto& row = rows[i];
      row.djxh = kDjxh;
      row.rydjxh = Rydjxh(i);
      row.swjgdm = kSwjg;
      row.xm = "张三" + n;
      row.zjlx = "201";
      row.zjhm = "44030019900101" + n;
      row.yjfgz = oldWage;
      row.xjfgz = newWage;
      row.sxny = "2026-02";
      for (int k = 0; k < kItems; ++k) {
        auto item = std::make_unique<declservice::TJfgzsbzszmEntity>();
        const std::string kk = std::to_string(k);
        item->cbxzId = Cbxz(i, k);
        item->zsxmdm = "X" + kk;
        item->zspmdm = "P" + kk;
        item->zszmdm = "Z" + kk;
        item->yjfgz = oldWage;
        item->xjfgz = newWage;
        item->sxny = "2026-02";
        items[i].push_back(std::move(item));
      }
    }
    state.ResumeTiming();
    // The transaction is opened here, around all 10,000 calls, to match the single BEGIN and
    // COMMIT of BM_RawAddData.
    db->BeginTrans();
    std::string error;
    for (int i = 0; i < kEmployees; ++i)
      if (!dao->addData(kDjxh, rows[i], items[i], error, true)) {
        state.SkipWithError(error.c_str());
        break;
      }
    db->Commit();
  }
  state.SetItemsProcessed(state.iterations() * kEmployees);
}

// The reading benchmarks are registered before the storing ones, which overwrite xjfgz; in this
// order they read the values Fill wrote.
BENCHMARK(BM_RawDsbData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaoDsbData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DaoLookups)->Unit(benchmark::kMillisecond);
// A fixed count makes both sides do the same 30,000 stores, with wages 2001 to 2003.
BENCHMARK(BM_RawAddData)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DaoAddData)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Written out instead of using the library's ready-made main, because the shared databases must be
// taken down in order after the last benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closed before the sandbox is deleted, since its file lies in the sandbox's folder. It is null
  // when a filter left out every raw benchmark.
  if (g_raw) sqlite3_close(g_raw);
  declservice::SetJfgzsbClock(nullptr);
  // The getters are reset while the sandbox still exists, so that nothing they hold outlives it.
  declservice::ResetDeclServiceGetters();
  baseservice::ResetServiceGetters();
  delete g_sandbox;
  return 0;
}
