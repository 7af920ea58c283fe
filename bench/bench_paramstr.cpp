// Parameter strings are read and rewritten on every module call and window message:
// measures the reader and writer on a text of the size a module call buffer holds.
#include <benchmark/benchmark.h>

#include <string>

#include "startup/paramstr.h"

namespace {

std::string MakeParams(int items) {
  std::string s;
  for (int i = 0; i < items; ++i) {
    s += "Key" + std::to_string(i) + "=Value" + std::to_string(i) + ";";
  }
  return s;
}

void BM_ReadParamValueLast(benchmark::State& state) {
  const std::string params = MakeParams(static_cast<int>(state.range(0)));
  const std::string key = "key" + std::to_string(state.range(0) - 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(corvell::ReadParamValue(params, key));
  }
}
BENCHMARK(BM_ReadParamValueLast)->Arg(16)->Arg(256);

void BM_SetParamValueMiddle(benchmark::State& state) {
  const std::string params = MakeParams(static_cast<int>(state.range(0)));
  const std::string key = "KEY" + std::to_string(state.range(0) / 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(corvell::SetParamValue(params, key, "new;value"));
  }
}
BENCHMARK(BM_SetParamValueMiddle)->Arg(16)->Arg(256);

}  // namespace
