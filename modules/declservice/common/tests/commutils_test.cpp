// The wire codec against the gzip program and hand-made members.
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../../../platform/tests/tempdir.h"
#include "baseservice/base64.h"
#include "declservice/commutils.h"

// POSIX leaves this declaration to the program; it hands the test's own environment to gzip.
extern char** environ;

namespace {

using declservice::EDecompressionError;
using declservice::TCommUtils;

// Multi-byte characters make the byte length differ from the character count, so a length counted
// in characters would not match the trailer.
const std::string kText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><service><code>00000</code><message>成功</message>"
    "<body>社会保险费申报 social insurance 1234567890</body></service>";

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are on file before
  // gzip is started.
  std::ofstream(file, std::ios::binary) << bytes;
}

// Runs gzip with the arguments; its exit code (-1 when it could not run).
int RunGzip(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/gzip");
  std::vector<char*> argv;
  // These pointers refer to the strings in args, which must not change until the spawn is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A gzip ended by a signal also gives -1, so it cannot pass for an exit code of 0.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Window bits of -15 give raw deflate without the zlib header and checksum, as a gzip member
// needs. Level 9 and memory level 8 differ from the encoder's settings, so the decoder meets a
// stream it did not get from EncodeData.
std::string RawDeflate(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives room for the worst case, which lets a single Z_FINISH call reach the end of
  // the stream.
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // avail_out is the unused remainder, so the subtraction leaves just the compressed bytes.
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}
void PutLe(std::string& out, uint32_t v) {
  // The lowest byte goes first: 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A member with FEXTRA, FCOMMENT and FHCRC (and the given CRC and length in its trailer).
std::string MemberWithHeaderFields(const std::string& text) {
  std::string m = {'\x1f', '\x8b', '\x08', static_cast<char>(0x04 | 0x10 | 0x02), 0, 0, 0, 0, 0, 3};
  m += std::string("\x05\x00", 2) + "AB\x01CD";  // extra field of 5 bytes
  // The terminator is added as a single char, because the one that ends a literal is not copied
  // into the string.
  m += std::string("a comment") + '\0';
  // This value is not computed from the header, so the member decodes only if the field is skipped
  // without being verified.
  m += std::string("\x12\x34", 2);  // header CRC, skipped
  m += RawDeflate(text);
  // Both trailer values describe the text before compression, not the deflate data.
  PutLe(m, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size())));
  PutLe(m, static_cast<uint32_t>(text.size()));
  return m;
}

TEST(WireCodec, EncodesOneGzipMemberThatGzipRestores) {
  const std::string coded = TCommUtils::EncodeData(kText);
  const std::string member = baseservice::DecodeBase64Text(coded);
  // A header of 10 bytes and a trailer of 8 make 18, the least a member can hold around its data.
  ASSERT_GE(member.size(), 18u);
  // The explicit length is needed because the header contains zero bytes, at which the literal
  // would otherwise end.
  EXPECT_EQ(member.substr(0, 10), std::string("\x1f\x8b\x08\0\0\0\0\0\0\0", 10));
  EXPECT_EQ(TCommUtils::DecodeData(coded), kText);
  // An empty text still travels as a whole member, unlike an empty data part, which is refused as
  // damaged.
  EXPECT_EQ(TCommUtils::DecodeData(TCommUtils::EncodeData("")), "");

  platform_test::TempDir dir;
  const std::filesystem::path gz = std::filesystem::path(dir.path()) / "data.gz";
  WriteFile(gz, member);
  // gzip drops the suffix, so data.gz is restored as data. Its exit code also confirms the CRC-32
  // and the length independently of DecodeData.
  ASSERT_EQ(RunGzip({"-d", "-f", gz.string()}), 0);
  EXPECT_EQ(ReadFile(std::filesystem::path(dir.path()) / "data"), kText);
}

TEST(WireCodec, DecodesMembersWithHeaderFields) {
  platform_test::TempDir dir;
  const std::filesystem::path plain = std::filesystem::path(dir.path()) / "antwort.xml";
  WriteFile(plain, kText);
  ASSERT_EQ(RunGzip({"-9", "-N", "-f", plain.string()}), 0);  // keeps the name (FNAME)
  const std::string fromGzip = ReadFile(plain.string() + ".gz");
  ASSERT_GE(fromGzip.size(), 10u);
  // Makes sure that gzip really stored the name; otherwise the decode below would not exercise the
  // skipping of FNAME.
  EXPECT_TRUE(fromGzip[3] & 0x08);
  EXPECT_EQ(TCommUtils::DecodeData(baseservice::EncodeBase64Text(fromGzip)), kText);

  EXPECT_EQ(TCommUtils::DecodeData(baseservice::EncodeBase64Text(MemberWithHeaderFields(kText))), kText);
}

TEST(WireCodec, DamagedDataThrows) {
  const std::string member = baseservice::DecodeBase64Text(TCommUtils::EncodeData(kText));
  // Flips the lowest bit of one byte counted from the end: 8 is the first byte of the CRC-32 and 4
  // the first byte of the length.
  auto changed = [&](size_t fromEnd) {
    std::string m = member;
    m[m.size() - fromEnd] = static_cast<char>(m[m.size() - fromEnd] ^ 0x01);
    return baseservice::EncodeBase64Text(m);
  };
  // Most rows spoil one spot of a good member. "QUJDR" is not a multiple of 4 long and so decodes
  // to nothing, like the empty text. The last row keeps the trailer intact but puts a stray byte
  // before it, so the deflate stream ends too early.
  const std::string cases[] = {
      changed(8),                                          // CRC-32
      changed(4),                                          // length
      baseservice::EncodeBase64Text(member.substr(0, 9)),  // 9 bytes
      "QUJDR",                                             // 5 characters
      "",
      baseservice::EncodeBase64Text(member.substr(0, member.size() - 9)),  // no whole trailer
      baseservice::EncodeBase64Text("\x1f\x8b\x07" + member.substr(3)),     // method
      baseservice::EncodeBase64Text("\x1f\x8c" + member.substr(2)),         // magic
      baseservice::EncodeBase64Text(member.substr(0, 3) + "\x20" + member.substr(4)),  // flags
      baseservice::EncodeBase64Text(member.substr(0, 12) + "\xff\xff" + member.substr(14)),  // deflate
      baseservice::EncodeBase64Text(member.substr(0, member.size() - 8) + "X" + member.substr(member.size() - 8)),
  };
  for (const std::string& text : cases) EXPECT_THROW(TCommUtils::DecodeData(text), EDecompressionError) << text;
}

TEST(WireCodec, TextLongerThanTheCapThrowsBeforeItIsHeldWhole) {
  const std::string zeros(size_t{4} << 20, '\0');  // packs to a few KiB
  const std::string coded = TCommUtils::EncodeData(zeros);
  EXPECT_LT(coded.size(), size_t{64} << 10);
  EXPECT_THROW(TCommUtils::DecodeData(coded, false, size_t{1} << 20), EDecompressionError);
  // A cap equal to the text's length is accepted, so only a longer text is refused.
  EXPECT_EQ(TCommUtils::DecodeData(coded, false, zeros.size()).size(), zeros.size());
}

TEST(WireCodec, ToAnsiGivesGbkBytes) {
  const std::string coded = TCommUtils::EncodeData("成功ok");
  // Each Chinese character becomes two GBK bytes, while the ASCII letters stay as they are.
  EXPECT_EQ(TCommUtils::DecodeData(coded, true), "\xb3\xc9\xb9\xa6ok");
  EXPECT_EQ(TCommUtils::DecodeData(coded, false), "成功ok");
  // The member itself is intact here; it is the conversion that fails, because this four-byte
  // UTF-8 character has no GBK form.
  EXPECT_THROW(TCommUtils::DecodeData(TCommUtils::EncodeData("\xf0\x9f\x98\x80"), true), std::runtime_error);
}

}  // namespace
