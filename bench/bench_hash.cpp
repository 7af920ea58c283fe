// TSHA256 over 1 KiB, 64 KiB and 1 MiB, and the request signer's HMAC-SHA-256 (14-byte key,
// 32 bytes out, 200-byte text), each beside the engine's one-shot call on the same buffer.
// The library should stay within 10% of the engine's throughput.
#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "hmacutils.h"

namespace {

using namespace baseservice::hash;

std::vector<unsigned char> Buffer(size_t size) {
  std::vector<unsigned char> b(size);
  // The cast keeps the low byte: index 8 gives 255, index 9 gives 286 and so 30. The content is
  // the same on every run, and the pattern repeats after 256 bytes.
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(i * 31 + 7);
  return b;
}

void BM_TSHA256(benchmark::State& state) {
  const auto data = Buffer(static_cast<size_t>(state.range(0)));
  unsigned char digest[32];
  for (auto _ : state) {
    // A new object is made for each pass, so its construction is timed too, as the engine's
    // one-shot call includes its own setup.
    TSHA256 h(data.data(), data.size());
    h.Final(digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_EngineSHA256(benchmark::State& state) {
  const auto data = Buffer(static_cast<size_t>(state.range(0)));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

const std::string kKey = "signing-secret";  // 14 bytes
const std::string kText(200, 'T');

void BM_CalcHMAC(benchmark::State& state) {
  for (auto _ : state) {
    std::string mac = CalcHMAC(haSHA256, kKey, 32, kText);
    benchmark::DoNotOptimize(mac);
  }
  // Only the text is counted, not the key or the padding blocks HMAC adds; BM_EngineQMac counts
  // the same way.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kText.size()));
}

void BM_EngineQMac(benchmark::State& state) {
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t len = 0;
  for (auto _ : state) {
    // The algorithm is named by string and looked up within each call, so that cost belongs to
    // this baseline. `sizeof out` bounds the write, and len receives 32.
    EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, kKey.data(), kKey.size(),
              reinterpret_cast<const unsigned char*>(kText.data()), kText.size(), out, sizeof out, &len);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kText.size()));
}

}  // namespace

// The small size brings out the fixed cost per call, the large one the bulk hashing rate. Both
// SHA-256 benchmarks need the same sizes to be comparable.
BENCHMARK(BM_TSHA256)->Arg(1024)->Arg(64 * 1024)->Arg(1024 * 1024);
BENCHMARK(BM_EngineSHA256)->Arg(1024)->Arg(64 * 1024)->Arg(1024 * 1024);
BENCHMARK(BM_CalcHMAC);
BENCHMARK(BM_EngineQMac);
