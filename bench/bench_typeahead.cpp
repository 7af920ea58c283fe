// The type-ahead search filters its candidates on every change of the typed text: measures
// the filter (names and pinyin initials) over 10,000 three-character names with a one-letter
// text against a raw loop of std::u16string::find over the same upper-cased names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "controls/search/SearchRules.h"
#include "controls/unicode/SysUtilsW.h"
#include "win/text.h"

namespace {

// 10,000 names of three GB2312 level-1 characters, from a fixed pseudo-random sequence.
const std::vector<std::u16string>& Names() {
  static const std::vector<std::u16string> names = [] {
    std::vector<std::u16string> out;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 10000; ++i) {
      std::string gbk;
      for (int k = 0; k < 3; ++k) {
        gbk += static_cast<char>(0xB0 + (next() >> 16) % 0x27);  // rows B0..D6
        gbk += static_cast<char>(0xA1 + (next() >> 16) % 0x5E);
      }
      out.push_back(dunmere::Utf8ToWide(win::GbkToUtf8(gbk).value_or("")));
    }
    return out;
  }();
  return names;
}

void BM_FilterCandidates(benchmark::State& state) {
  dunmere::TSearchCandidates candidates;
  for (const std::u16string& n : Names()) candidates.Add(n);
  size_t found = 0;
  for (auto _ : state) {
    const std::vector<int> m = dunmere::FilterCandidates(u"z", candidates, 100000);
    found = m.size();
    benchmark::DoNotOptimize(m.data());
  }
  state.counters["matches"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Names().size()));
}
BENCHMARK(BM_FilterCandidates);

void BM_RawFindUpperNames(benchmark::State& state) {
  std::vector<std::u16string> upper;
  for (const std::u16string& n : Names()) upper.push_back(dunmere::UpperW(n));
  const std::u16string text = u"Z";
  for (auto _ : state) {
    std::vector<int> m;
    for (size_t i = 0; i < upper.size(); ++i)
      if (upper[i].find(text) != std::u16string::npos) m.push_back(static_cast<int>(i));
    benchmark::DoNotOptimize(m.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Names().size()));
}
BENCHMARK(BM_RawFindUpperNames);

}  // namespace
