// The fuzz targets' steps on chosen inputs: the frame reader drops an oversized length and
// a frame that ends early without holding what they claim, and the answer decoding refuses
// a gzip answer that inflates past the limit without holding it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "baseservice/envelope.h"
#include "steps.h"

namespace {

// The header is 32 bytes: magic at 0, kind at 4, claimed length at 24, the rest zero. The claimed
// length is independent of the text, so a frame can promise more than it carries.
std::vector<std::uint8_t> Frame(std::uint32_t kind, std::uint32_t claimedLength, const std::string& text,
                                std::uint32_t magic = 0x31465643) {
  std::vector<std::uint8_t> bytes(32, 0);
  std::memcpy(bytes.data(), &magic, 4);
  std::memcpy(bytes.data() + 4, &kind, 4);
  std::memcpy(bytes.data() + 24, &claimedLength, 4);
  for (char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

// Works on its own copy. A cut to 20 bytes ends before the length field at offset 24.
std::vector<std::uint8_t> CutTo(std::vector<std::uint8_t> bytes, std::size_t n) {
  bytes.resize(n);
  return bytes;
}

TEST(FrameStep, ReadsAWholeFrameAndDropsBadOnesWithoutHoldingTheirClaim) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool complete;
    std::size_t textBytes;
  };
  const std::string text = "hello";
  // The limit itself, 16u << 20, is an accepted length: that frame is incomplete only because 100
  // bytes follow, and those 100 are still counted. One more than the limit drops the frame with
  // none of its five text bytes counted.
  const std::vector<Case> cases = {
      {"whole frame", Frame(1, 5, text), true, 5},
      {"empty text", Frame(4, 0, ""), true, 0},
      {"length over the limit", Frame(1, (16u << 20) + 1, text), false, 0},
      {"largest length, frame ends early", Frame(1, 16u << 20, std::string(100, 'x')), false, 100},
      {"ends inside the header", CutTo(Frame(1, 5, text), 20), false, 0},
      {"not our magic", Frame(1, 5, text, 0x12345678), false, 0},
      {"unknown kind", Frame(9, 5, text), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fuzz::TFrameOutcome got = fuzz::FrameStep(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(got.sent, c.bytes.size());
    EXPECT_EQ(got.complete, c.complete);
    EXPECT_EQ(got.textBytes, c.textBytes);
    // The bound is far below the 16 MiB claimed above, so a reader that reserves the claimed
    // length before the bytes arrive fails here.
    EXPECT_LT(got.textCapacity, std::size_t{64 * 1024});
  }
}

// A gzip stream of `zeros` zero bytes, built in pieces (never held inflated).
std::string GzipOfZeros(std::size_t zeros) {
  z_stream z{};
  // Window bits 31 mean the largest window (15) plus 16, which asks zlib for a gzip wrapper.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::vector<unsigned char> chunk(1 << 20, 0);
  std::vector<unsigned char> out(1 << 16);
  std::string gz;
  std::size_t left = zeros;
  int flush = Z_NO_FLUSH;
  // The last piece goes in with Z_FINISH. Zero bytes still make one pass, which gives a valid
  // empty stream.
  do {
    const std::size_t n = std::min(left, chunk.size());
    left -= n;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = const_cast<unsigned char*>(chunk.data());
    z.avail_in = static_cast<uInt>(n);
    // A full output buffer may mean more is pending, so deflate runs again until it leaves room;
    // by then it has also taken the whole piece.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      gz.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return gz;
}

// The peak never falls, so a difference between two calls shows only growth past the earlier peak.
long PeakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(EnvelopeStep, RefusesAnAnswerThatInflatesPastTheLimitWithoutHoldingIt) {
  const std::size_t over = baseservice::envelope::DefaultMaxInflatedBytes + 1;
  std::string input(1, '\x01');  // gzip, no cipher
  input += GzipOfZeros(over);
  ASSERT_LT(input.size(), std::size_t{2} << 20);
  // Taken after the input is built, so that building it does not count as growth.
  const long before = PeakRssKiB();
  const fuzz::TEnvelopeOutcome got =
      fuzz::EnvelopeStep(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  EXPECT_FALSE(got.decoded);
  EXPECT_EQ(got.failureText, "反馈报文解压失败！");
  // Both sides are in KiB, so the allowed growth is 64 MiB.
  EXPECT_LT(PeakRssKiB() - before, 64 * 1024) << "the inflated text was held";
}

TEST(EnvelopeStep, DecodesAPlainAndAGzipAnswer) {
  const std::string json = R"({"type":"1","data":"x"})";
  // The count constructor keeps the zero byte; a "\0" literal would convert to an empty string.
  std::string plain = std::string(1, '\0') + json;
  EXPECT_TRUE(fuzz::EnvelopeStep(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()).decoded);
  std::string gz = std::string(1, '\x01') + baseservice::envelope::Gzip(json);
  EXPECT_TRUE(fuzz::EnvelopeStep(reinterpret_cast<const std::uint8_t*>(gz.data()), gz.size()).decoded);
  std::string broken = std::string(1, '\x01') + "not gzip";
  const auto got = fuzz::EnvelopeStep(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size());
  EXPECT_FALSE(got.decoded);
  EXPECT_EQ(got.failureText, "反馈报文解压失败！");
}

}  // namespace
