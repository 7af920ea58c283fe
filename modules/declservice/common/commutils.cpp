// The wire codec: gzip members written and read by hand over zlib's raw deflate.
#include "declservice/commutils.h"

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "baseservice/base64.h"
#include "win/text.h"

namespace declservice {
namespace {

// Packs text as a gzip member in Base64 and unpacks it again. EncodeData joins this fixed header,
// the raw deflate data, and a trailer with the CRC-32 and length of the uncompressed text.
// DecodeData walks the header, inflates what lies between it and the trailer, and accepts the text
// only if both trailer values match; conversion to GBK comes last. Damage found in the member is
// thrown as EDecompressionError through Damaged, while compression and GBK failures are
// runtime_error.
constexpr unsigned char kHeader[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0};
constexpr unsigned char FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10;

// Shifting makes the byte order independent of the machine: 0x01020304 is written as 04 03 02 01.
void PutLittleEndian(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
// The caller must ensure that four bytes are readable. Widening to uint32_t first keeps the shift
// by 24 out of the sign bit of int.
uint32_t GetLittleEndian(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

[[noreturn]] void Damaged(const std::string& why) { throw EDecompressionError("DecodeData: " + why); }

// zlib takes the length as a 32-bit uInt, so longer input is fed in steps of at most 1 GiB. Empty
// input gives 0.
uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    const uInt step = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
    crc = crc32(crc, p, step);
    p += step;
    left -= step;
  }
  return static_cast<uint32_t>(crc);
}

std::string RawDeflate(std::string_view input) {
  z_stream z{};
  // Negative window bits select raw deflate without zlib's own header and checksum, because the
  // gzip framing is written by EncodeData.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("EncodeData: the compressor cannot be started");
  std::string out;
  // deflateBound reserves the worst case, so a single call with Z_FINISH can complete; any result
  // but Z_STREAM_END is therefore a failure.
  out.resize(deflateBound(&z, static_cast<uLong>(input.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  const size_t written = out.size() - z.avail_out;
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("EncodeData: compression failed");
  out.resize(written);
  return out;
}

// The deflate data must end exactly where the trailer begins.
// Stops with a decompression error as soon as the output would pass maxOut bytes.
std::string RawInflate(std::string_view input, size_t maxOut) {
  // avail_in has 32 bits, and a longer input would be cut silently by the cast below.
  if (input.size() > UINT32_MAX) Damaged("the data is too long");
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) Damaged("the decompressor cannot be started");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  std::string out;
  char buffer[64 * 1024];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ended too early
    const size_t produced = sizeof buffer - z.avail_out;
    // out never exceeds maxOut, so the subtraction cannot wrap, whereas adding the sizes could
    // overflow for a huge limit. With a limit of 100000, the first 65536 bytes fit and a second
    // full buffer exceeds the remaining 34464.
    if (produced > maxOut - out.size()) {
      // Damaged throws, so the stream has to be released before the call.
      inflateEnd(&z);
      Damaged("the text would be longer than " + std::to_string(maxOut) + " bytes");
    }
    out.append(buffer, produced);
    if (result == Z_BUF_ERROR) result = Z_OK;  // no progress possible this round; go on
  }
  const uInt left = z.avail_in;
  inflateEnd(&z);
  // Also catches the early break above, where result is still Z_BUF_ERROR.
  if (result != Z_STREAM_END) Damaged("the deflate data is damaged or incomplete");
  // A second gzip member or padding after the first is refused here.
  if (left != 0) Damaged("bytes follow the deflate data");
  return out;
}

}  // namespace

std::string TCommUtils::EncodeData(std::string_view utf8Text) {
  // Both avail_in and the length in the trailer hold 32 bits.
  if (utf8Text.size() > UINT32_MAX) throw std::runtime_error("EncodeData: the text is too long");
  std::string member(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
  member += RawDeflate(utf8Text);
  PutLittleEndian(member, Crc32(utf8Text));
  PutLittleEndian(member, static_cast<uint32_t>(utf8Text.size()));
  return baseservice::EncodeBase64Text(member);
}

std::string TCommUtils::DecodeData(std::string_view base64Text, bool toAnsi, size_t maxTextBytes) {
  const std::string bytes = baseservice::DecodeBase64Text(base64Text);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  if (size < 10) Damaged("the data has " + std::to_string(size) + " bytes, fewer than a gzip header");
  if (p[0] != 0x1F || p[1] != 0x8B) Damaged("no gzip header");
  if (p[2] != 8) Damaged("compression method " + std::to_string(p[2]) + " is not deflate");
  const unsigned char flags = p[3];
  if (flags >= 32) Damaged("reserved header flags are set");
  size_t at = 10;
  if (flags & FEXTRA) {
    if (at + 2 > size) Damaged("the extra field is cut off");
    // Steps over the two length bytes and the field itself: a length of 5 moves at from 10 to 17.
    // This may pass the end of the data; the checks below compare at with size before reading on.
    at += 2 + (size_t{p[at]} | size_t{p[at + 1]} << 8);
  }
  // The name precedes the comment in a gzip header, so the order of this list matters. Each is
  // skipped up to and including its zero byte.
  for (unsigned char text : {FNAME, FCOMMENT}) {
    if (!(flags & text)) continue;
    while (at < size && p[at] != 0) ++at;
    if (at >= size) Damaged("a header text is not terminated");
    ++at;
  }
  if (flags & FHCRC) at += 2;
  // at > size is tested first because size - at is unsigned and would wrap to a huge value.
  if (at > size || size - at < 8) Damaged("the member has no trailer");
  const size_t trailer = size - 8;
  // The limit applies to the UTF-8 text, before any conversion to GBK.
  std::string text = RawInflate(std::string_view(bytes).substr(at, trailer - at), maxTextBytes);
  if (Crc32(text) != GetLittleEndian(p + trailer)) Damaged("CRC-32 mismatch");
  if (static_cast<uint32_t>(text.size()) != GetLittleEndian(p + trailer + 4)) Damaged("length mismatch");
  if (!toAnsi) return text;
  win::ConvError error;
  std::optional<std::string> gbk = win::Utf8ToGbk(text, &error);
  if (!gbk)
    throw std::runtime_error("DecodeData: the text has no GBK form at byte " + std::to_string(error.offset));
  return *gbk;
}

}  // namespace declservice
