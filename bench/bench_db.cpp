// 10,000 rows of 12 columns inserted in one transaction through the platform manager's
// connection (bound values) against raw prepared engine inserts into a keyed database.
#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sorrel/testing/sandbox.h"

namespace {

constexpr int kRows = 10000;
// The column order is a contract with Rows(): six texts, three integers, three reals, matched by
// the twelve placeholders of kInsert.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS bench (c1 TEXT, c2 TEXT, c3 TEXT, c4 TEXT, c5 TEXT, c6 TEXT, c7 INTEGER, "
    "c8 INTEGER, c9 INTEGER, c10 REAL, c11 REAL, c12 REAL)";
constexpr const char* kInsert = "INSERT INTO bench VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Both benchmarks store these same values. The int64_t braces pick the integer alternative of
// TDBValue, while the products are doubles: row 8 ends with 8, 1, 1, 10.0, 0.16 and 804.0.
std::vector<sorrel::TDBValues> Rows() {
  std::vector<sorrel::TDBValues> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    rows.push_back({"91440300MA" + n, "张三" + n, "440300" + n, "M7300-01-" + n, "2024-03-15 12:00:00",
                    "备注文本" + n, int64_t{i}, int64_t{i % 7}, int64_t{1}, i * 1.25, 0.16, i * 100.5});
  }
  return rows;
}

// Made on first use; removed by main() while the service library is still whole.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
// Whichever benchmark runs first pays for building the sandbox, before its timed loop begins.
sorrel::testdb::TSorrelSandbox& Sandbox() {
  if (!g_sandbox) g_sandbox = new sorrel::testdb::TSorrelSandbox();
  return *g_sandbox;
}

void BM_InsertThroughIDBObject(benchmark::State& state) {
  if (!Sandbox().ok()) {
    state.SkipWithError(Sandbox().error().c_str());
    return;
  }
  sorrel::Ref<sorrel::IDBObject> db;
  if (!Sandbox().PlatformManager()->GetConnection("DunlinMainCon", db) || !db->ExecSQL(kCreate)) {
    state.SkipWithError("no connection");
    return;
  }
  const auto rows = Rows();
  for (auto _ : state) {
    // Emptying the table is kept off the clock, so each round inserts into an empty table and
    // times only the transaction.
    state.PauseTiming();
    db->ExecSQL("DELETE FROM bench");
    state.ResumeTiming();
    db->BeginTrans();
    // SkipWithError marks the run as failed but does not leave this loop; the remaining rows are
    // still tried and Commit still runs before the outer loop ends.
    for (const auto& row : rows)
      if (!db->ExecSQL(kInsert, row)) state.SkipWithError(db->LastError().c_str());
    db->Commit();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertRawPrepared(benchmark::State& state) {
  const std::string file = Sandbox().Folder() + "Data/raw.db";
  // SQLite creates a missing file but not a missing folder, so Data must exist before the open.
  std::filesystem::create_directories(Sandbox().Folder() + "Data");
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_key(db, "raw-bench-key", 13);
  // Order matters: the cipher settings must follow the key and precede the first access to the
  // database's pages, which the journal mode and the create statement bring about.
  for (const char* sql : {"PRAGMA cipher_page_size = 1024", "PRAGMA kdf_iter = 64000", "PRAGMA cipher_use_hmac = ON",
                          "PRAGMA journal_mode = WAL", kCreate})
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  const auto rows = Rows();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3_exec(db, "DELETE FROM bench", nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto& row : rows) {
      // Parameters count from 1, columns from 0, hence c + 1. SQLITE_STATIC passes the text
      // without a copy, which holds because rows outlives each step. A value that is neither text
      // nor int64_t must be a double, or std::get throws.
      for (int c = 0; c < 12; ++c) {
        const sorrel::TDBValue& v = row[static_cast<size_t>(c)];
        if (const auto* s = std::get_if<std::string>(&v))
          sqlite3_bind_text(stmt, c + 1, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
        else if (const auto* i = std::get_if<int64_t>(&v))
          sqlite3_bind_int64(stmt, c + 1, *i);
        else
          sqlite3_bind_double(stmt, c + 1, std::get<double>(v));
      }
      sqlite3_step(stmt);
      // Without the reset the statement could not take new bindings for the next row.
      sqlite3_reset(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  // The statement goes first, because sqlite3_close refuses to close a connection that still has
  // one.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_InsertThroughIDBObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRawPrepared)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Deleting here rather than in a static destructor fixes the moment of removal. If no benchmark
  // asked for the sandbox the pointer is null and the delete does nothing.
  delete g_sandbox;
  return 0;
}
