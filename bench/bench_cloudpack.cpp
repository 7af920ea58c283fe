// A backup run's export and packing of one table against the plainest way of getting the
// same rows into an archive: a keyed database with about 100 MB of rows (Chinese texts,
// numbers, dates, blobs); the engine's ExportOneData + PackFiles against raw prepared
// statements writing tab-separated cells as one deflate-level-1 zip entry. Reports both
// times and raw/ours (the target is at least 0.7).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "brantle/db.h"
#include "brantle/dbconnection.h"
#include "data/clouddatamgnt.h"
#include "win/paths.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kKey = "bench-cloudpack-key";
constexpr int kRows = 200000;

// The row count; BENCH_CLOUDPACK_ROWS gives a smaller one for a run under a profiler.
int Rows() {
  // An unset variable, text that atoi reads as 0, zero and negative numbers all fall back to
  // kRows, so only a positive number changes the size.
  const char* text = getenv("BENCH_CLOUDPACK_ROWS");
  const int n = text ? atoi(text) : 0;
  return n > 0 ? n : kRows;
}

// The table name and the pack name here must match the "bench_rows" and "tvdata" that Ours passes
// to ExportOneData.
const char* const kRules = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<CloudConfig ExportPath="CloudExport\" ConnectName="BenchCon">
  <ExportConfig PackFileName="TVData">
    <Table TableName="bench_rows">
      <Fields><Field FieldName="id" IsKeyField="1"/></Fields>
      <DataExpRule><Rule PackName="tvdata"/></DataExpRule>
    </Table>
  </ExportConfig>
</CloudConfig>)xml";

// Builds the keyed table in one transaction: the begin rides along with the create statement and
// the commit follows the last row, so rows are not committed one by one.
void Fill(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // The key has to be given before the first statement touches the database. Raw and Ours open the
  // same file with the same kKey.
  sqlite3_key(db, kKey, static_cast<int>(std::char_traits<char>::length(kKey)));
  sqlite3_exec(db,
               "create table bench_rows (id integer primary key, mc text, bz text, je real, rq date, nr blob);"
               "begin;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "insert into bench_rows values (?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
  std::string blob(256, '\0');
  const int rows = Rows();
  for (int r = 0; r < rows; ++r) {
    // Gives each row a repeatable pattern cut to one byte: row 1 starts 31, 38, 45. Tabs and zero
    // bytes occur in it, so a blob has to be copied by length, as Raw does.
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>((r * 31 + i * 7) & 0xFF);
    const std::string mc = "深圳市南山区科技园某某有限公司" + std::to_string(r % 997);
    const std::string bz = "代扣代缴个人所得税明细，备注：第" + std::to_string(r) + "行，金额已核对无误。" +
                           std::string(60, 'x');
    sqlite3_bind_int64(st, 1, r + 1);
    // SQLITE_TRANSIENT makes the engine copy the bytes, since mc and bz die with this round. The
    // date below is a literal and needs no copy.
    sqlite3_bind_text(st, 2, mc.c_str(), static_cast<int>(mc.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, bz.c_str(), static_cast<int>(bz.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 4, r * 3.25);
    sqlite3_bind_text(st, 5, "2024-05-01 09:30:15", -1, SQLITE_STATIC);
    sqlite3_bind_blob(st, 6, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The clock covers opening, keying, reading and compressing, the same span that Ours measures.
double Raw(const std::string& file, const std::string& zipFile) {
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_key(db, kKey, static_cast<int>(std::char_traits<char>::length(kKey)));
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "select * from bench_rows", -1, &st, nullptr);
  std::string out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
      if (c) out += '\t';
      // Reading each column as a blob yields numbers in their text form. The pointer is null for
      // NULL and for an empty blob, hence the "" stand-by. The byte count is asked for afterwards,
      // so that it belongs to the converted value.
      const void* p = sqlite3_column_blob(st, c);
      out.append(static_cast<const char*>(p ? p : ""), static_cast<size_t>(sqlite3_column_bytes(st, c)));
    }
    out += '\n';
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  int error = 0;
  zip_t* z = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // The final 0 leaves ownership of the buffer with out, which must stay alive and unchanged until
  // zip_close.
  zip_source_t* src = zip_source_buffer(z, out.data(), out.size(), 0);
  const zip_int64_t idx = zip_file_add(z, "rows.tsv", src, ZIP_FL_OVERWRITE);
  zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 1);
  // libzip compresses and writes the entry here, not when it is added, so the clock has to be read
  // after this call.
  zip_close(z);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Ours(const std::string& folder, const std::string& file) {
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  // Declared before mgnt, which receives the bare pointer: locals are destroyed in reverse order,
  // so the connection outlives the manager.
  auto connection = std::make_unique<brantle::db::TDBConnection>(brantle::db::Database::Open(file, kKey, error));
  corvell::cloud::TCloudDataMgnt mgnt;
  mgnt.SetSoftType("Dunlin");
  mgnt.Nsrsbh = "91A";
  mgnt.SetDjxh("1001");
  mgnt.SubSysCode = "M7";
  mgnt.AreaCode = "4400";
  mgnt.BaseDir = folder + "M7/";
  mgnt.LoadConfig(kRules);
  mgnt.SetDBConnection(connection.get());
  mgnt.ExportOneData("", "bench_rows", "", {"91A"}, "tvdata", "", "", "all", "1001");
  mgnt.PackFiles(0, 100);
  // The time is taken before ClearExportState, which keeps the clean-up out of the figure.
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  mgnt.ClearExportState();
  return ms;
}

void BM_ExportAndPackVsRaw(benchmark::State& state) {
  std::string tmpl = (fs::temp_directory_path() / "bench_cloudpack.XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl holds the real folder name from here on.
  if (!mkdtemp(tmpl.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string folder = tmpl + "/";
  win::SetInstallDir(folder);
  const std::string file = folder + "data.db";
  Fill(file);
  double raw = 0;
  double ours = 0;
  for (auto _ : state) {
    // Each function returns its own milliseconds; the time the library reports for the loop is the
    // sum of both.
    raw = Raw(file, folder + "raw.zip");
    ours = Ours(folder, file);
  }
  state.counters["db_mb"] = static_cast<double>(fs::file_size(file)) / 1e6;
  state.counters["raw_ms"] = raw;
  state.counters["ours_ms"] = ours;
  // Above 1 means the engine's path was faster: 700 ms raw against 1000 ms ours gives 0.7. The
  // test avoids dividing by zero.
  state.counters["raw_over_ours"] = ours > 0 ? raw / ours : 0;
  std::error_code ec;
  fs::remove_all(tmpl, ec);
}
BENCHMARK(BM_ExportAndPackVsRaw)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
