// Writing and reading a data pack of 50,000 rows of ten fields (Chinese texts, numbers, a
// binary field): the JSON text built into the buffer and read back with the streaming
// reader. Reports the pack's bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "data/exportdbdata.h"

namespace {

std::unique_ptr<corvell::cloud::TBaseDataPackInf> SamplePack() {
  auto pack = corvell::cloud::NewDataPack();
  pack->SetInfo("Guid", "{8F0C2B1E-3A4D-4E5F-9A7B-1C2D3E4F5A6B}");
  int index = 0;
  corvell::cloud::TDBTable* t = pack->NewTable(10, index);
  t->TName = "sb_ryxx";
  for (int f = 0; f < 10; ++f) t->Fields.Names[f] = "field" + std::to_string(f);
  t->Fields.Types[9] = 12;
  t->Rows.resize(50000);
  for (size_t r = 0; r < t->Rows.size(); ++r) {
    auto& v = t->Rows[r].Values;
    v.resize(10);
    v[0] = std::to_string(r);
    v[1] = "张三" + std::to_string(r % 97);
    v[2] = "440300199001011234";
    v[3] = "2024-05-01";
    v[4] = "2024-05-01 09:30:15";
    v[5] = std::to_string(r * 3.25);
    v[6] = "\x01";
    v[7] = "深圳市南山区科技园";
    v[8] = "1";
    v[9] = std::string(24, static_cast<char>(r));
  }
  return pack;
}

void BM_PackDatas(benchmark::State& state) {
  auto pack = SamplePack();
  std::string out;
  for (auto _ : state) {
    pack->PackDatas(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
  state.counters["pack_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_PackDatas)->Unit(benchmark::kMillisecond);

void BM_UnPackDatas(benchmark::State& state) {
  std::string text;
  SamplePack()->PackDatas(text);
  for (auto _ : state) {
    auto pack = corvell::cloud::NewDataPack();
    pack->UnPackDatas(text);
    benchmark::DoNotOptimize(pack->Tables.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_UnPackDatas)->Unit(benchmark::kMillisecond);

}  // namespace
