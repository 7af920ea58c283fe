// Row fingerprints of a download page: MD5Fingerprint of 10,000 rows of three values beside
// the engine's one-shot MD5 of the same separated texts, built beforehand. The fingerprint
// should keep at least 80% of the engine's rate.
#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "declservice/commonutils.h"

namespace {

constexpr int kRows = 10000;

struct TRow {
  std::string name, idNumber, base;
};

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = [] {
    std::vector<TRow> r;
    r.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
      r.push_back({"职工" + std::to_string(i), "1101011990" + std::to_string(10000000 + i),
                   std::to_string(3000 + i % 5000) + ".00"});
    return r;
  }();
  return rows;
}

void BM_MD5Fingerprint(benchmark::State& state) {
  const auto& rows = Rows();
  for (auto _ : state) {
    for (const TRow& row : rows) {
      std::string fingerprint = declservice::TCommonUtils::MD5Fingerprint({row.name, row.idNumber, row.base});
      benchmark::DoNotOptimize(fingerprint);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void BM_EngineMD5(benchmark::State& state) {
  std::vector<std::string> texts;
  texts.reserve(kRows);
  for (const TRow& row : Rows()) texts.push_back("!@#" + row.name + "!@#" + row.idNumber + "!@#" + row.base);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
      benchmark::DoNotOptimize(digest);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

BENCHMARK(BM_MD5Fingerprint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineMD5)->Unit(benchmark::kMillisecond);

}  // namespace
