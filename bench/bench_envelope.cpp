// Encoding and signing a 1 MB and a 10 MB JSON body the way a request goes out (UTF-8 to
// GBK, gzip, AES-128-CBC, Base64, digest and signature), beside the same steps done with
// raw iconv, zlib and OpenSSL calls on the same bytes. The envelope should reach at least
// 85% of the raw throughput (compare with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true on a loaded machine).
#include <iconv.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "baseservice/envelope.h"
#include "sorrel/codec.h"
#include "win/text.h"

namespace {

using namespace baseservice::envelope;

// A JSON array of payroll-like records with Chinese names, about `size` bytes of UTF-8.
std::string Body(size_t size) {
  std::string s = "[";
  // Records are appended until the text reaches `size`, so the result overshoots by less than one
  // record. `size` must be at least 2, or no record is written and the opening bracket is what
  // gets replaced below.
  for (int i = 0; s.size() < size; ++i) {
    s += "{\"xm\":\"\xE5\xBC\xA0\xE4\xB8\x89" + std::to_string(i) + "\",\"sfzjhm\":\"3301" +
         std::to_string(100000 + i * 7) + "\",\"jfjs\":" + std::to_string(3000 + i % 977) +
         ".00,\"bz\":\"\xE6\xAD\xA3\xE5\xB8\xB8\xE7\xBC\xB4\xE8\xB4\xB9\"},";
  }
  // Each record ends with a comma; turning the last one into the bracket closes the array without
  // changing the length.
  s.back() = ']';
  return s;
}

const TClientKeys& Keys() {
  // Built on the first call and shared by both benchmarks, so they encrypt and sign with the same
  // secrets. The callback hands its second argument back unchanged.
  static const TClientKeys keys =
      ClientKeysFor("M7", [](std::string_view, std::string_view d) { return std::string(d); });
  return keys;
}

void BM_Envelope(benchmark::State& state) {
  const std::string body = Body(static_cast<size_t>(state.range(0)));
  const TCodingWords words{"", "", "AES", "GZIP"};
  const TWorkFiles files;
  for (auto _ : state) {
    std::string gbk = *win::Utf8ToGbk(body);
    std::string coded;
    TCodingFailure failure;
    if (!EncodeBody(gbk, words, Keys(), files, coded, failure)) state.SkipWithError("coding failed");
    // The signature is made over the plain GBK text, not over `coded`; BM_Raw likewise takes its
    // digest from `gbk`.
    std::string auth = Sign(Keys(), "https://h/dkdj/api", gbk, "1700000000000");
    benchmark::DoNotOptimize(coded);
    benchmark::DoNotOptimize(auth);
  }
  // Both benchmarks count the UTF-8 input bytes, not the GBK or coded length, so their rates can
  // be compared directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}

std::string RawGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  // GBK needs no more bytes than UTF-8 (one for ASCII, two for a Chinese character that takes
  // three), so one call has room for everything.
  std::string out(utf8.size() + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = out.data();
  size_t outLeft = out.size();
  if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) throw std::runtime_error("iconv");
  iconv_close(cd);
  // iconv lowers outLeft by what it writes. Two Chinese characters are 6 bytes in, the buffer is
  // 22, outLeft ends at 18, and 4 bytes remain.
  out.resize(out.size() - outLeft);
  return out;
}

std::string RawGzip(const std::string& in) {
  z_stream z{};
  // 31 is 15 + 16: the 32 KB window, plus 16 to ask zlib for a gzip header and trailer instead of
  // its own.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // With deflateBound's worst case as room, the single Z_FINISH call below can complete the stream
  // without a loop.
  std::string out(deflateBound(&z, in.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string RawAes(const std::string& in, const std::string& key) {
  const unsigned char iv[16] = {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Padding adds 1 to 16 bytes, a whole block when the input is already a multiple of 16. For 20
  // bytes, Update writes 16 and Final another 16, so 32 are kept.
  std::string out(in.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv);
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                    reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

std::string RawBase64(const std::string& in) {
  // Four characters for every three bytes begun, plus one for the terminating NUL, which
  // EVP_EncodeBlock writes but leaves out of its count. A 32-byte MAC needs 45 bytes and yields 44
  // characters.
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

void BM_Raw(benchmark::State& state) {
  const std::string body = Body(static_cast<size_t>(state.range(0)));
  const std::string key = AesKeyOf(Keys().bodyKey);
  for (auto _ : state) {
    const std::string gbk = RawGbk(body);
    std::string coded = RawBase64(RawAes(RawGzip(gbk), key));
    unsigned char md5[16];
    unsigned int len = 0;
    const std::string b64 = RawBase64(gbk);
    EVP_Digest(b64.data(), b64.size(), md5, &len, EVP_md5(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string digest(32, '0');
    for (int i = 0; i < 16; ++i) {
      // High half first: the byte 0xA7 becomes "a7".
      digest[2 * i] = hex[md5[i] >> 4];
      digest[2 * i + 1] = hex[md5[i] & 15];
    }
    // The time and path are those BM_Envelope passes to Sign, with the scheme and host left off
    // the address.
    std::string canonical = "POST\n" + digest + "\napplication/json\n1700000000000\n/dkdj/api";
    unsigned char mac[32];
    HMAC(EVP_sha256(), Keys().signingSecret.data(), static_cast<int>(Keys().signingSecret.size()),
         reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), mac, &len);
    std::string auth = RawBase64(std::string(reinterpret_cast<char*>(mac), len));
    benchmark::DoNotOptimize(coded);
    benchmark::DoNotOptimize(auth);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}

}  // namespace

BENCHMARK(BM_Envelope)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
