#include "controls/search/ConverionPy.h"

#include <array>
#include <cstdint>

namespace dunmere {
namespace {

struct TLetterRange {
  uint16_t first;
  uint16_t last;
  char letter;
};

// Level 1, in code order. The single code B2CE (参) reads "shen"/"can" and is taken as S.
constexpr std::array<TLetterRange, 25> kLevel1 = {{
    {0xB0A1, 0xB0C4, 'A'}, {0xB0C5, 0xB2C0, 'B'}, {0xB2C1, 0xB2CD, 'C'}, {0xB2CE, 0xB2CE, 'S'},
    {0xB2CF, 0xB4ED, 'C'}, {0xB4EE, 0xB6E9, 'D'}, {0xB6EA, 0xB7A1, 'E'}, {0xB7A2, 0xB8C0, 'F'},
    {0xB8C1, 0xB9FD, 'G'}, {0xB9FE, 0xBBF6, 'H'}, {0xBBF7, 0xBFA5, 'J'}, {0xBFA6, 0xC0AB, 'K'},
    {0xC0AC, 0xC2E7, 'L'}, {0xC2E8, 0xC4C2, 'M'}, {0xC4C3, 0xC5B5, 'N'}, {0xC5B6, 0xC5BD, 'O'},
    {0xC5BE, 0xC6D9, 'P'}, {0xC6DA, 0xC8BA, 'Q'}, {0xC8BB, 0xC8F5, 'R'}, {0xC8F6, 0xCBF9, 'S'},
    {0xCBFA, 0xCDD9, 'T'}, {0xCDDA, 0xCEF3, 'W'}, {0xCEF4, 0xD1B8, 'X'}, {0xD1B9, 0xD4D0, 'Y'},
    {0xD4D1, 0xD7FE, 'Z'},
}};

// Level 2: row 0xD8 as the established table gives it (radicals and polyphonic characters
// keep its readings), rows 0xD9 to 0xF7 generated at build time from ICU's readings.
constexpr const char* kLevel2Rows[32] = {
    /* D8 */ "CJWGNSPGCGNESYPBTYYZDXYKYGTDJNMJQMBSGZSCYJSYYZPGKBZGYCYWYKGKLJSWKPJQHYZWDDZLSGMRYPYWWCCKZNKYDG",
#include "pinyin_rows.inc"
};

const TLetterRange* RangeOf(uint16_t code) {
  for (const TLetterRange& r : kLevel1)
    if (code >= r.first && code <= r.last) return &r;
  return nullptr;
}

}  // namespace

std::string_view PinyinLevel2Row(unsigned char first) {
  if (first < 0xD8 || first > 0xF7) return {};
  return kLevel2Rows[first - 0xD8];
}

char PinyinInitial(unsigned char first, unsigned char second) {
  if (first >= 0xB0 && first <= 0xD7) {
    // A row lying wholly in one letter's range gives that letter for any second byte; a
    // row that a boundary crosses is looked up by the whole code.
    const TLetterRange* low = RangeOf(static_cast<uint16_t>(first << 8 | 0xA1));
    const TLetterRange* high = RangeOf(static_cast<uint16_t>(first << 8 | 0xFE));
    if (low && low == high) return low->letter;
    const TLetterRange* r = RangeOf(static_cast<uint16_t>(first << 8 | second));
    return r ? r->letter : 0;
  }
  if (first >= 0xD8 && first <= 0xF7) {
    if (second < 0xA1 || second > 0xFE) return 0;
    const char c = kLevel2Rows[first - 0xD8][second - 0xA1];
    return c == ' ' ? 0 : c;
  }
  return 0;
}

std::string TextToPinyinInitials(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size());
  size_t i = 0;
  while (i + 1 < gbk.size()) {
    const auto b = static_cast<unsigned char>(gbk[i]);
    if (b >= 0x81) {  // every GBK lead byte starts a two-byte character
      if (const char c = PinyinInitial(b, static_cast<unsigned char>(gbk[i + 1]))) out += c;
      i += 2;
    } else {
      out += gbk[i];
      ++i;
    }
  }
  if (i + 1 == gbk.size()) out += gbk[i];
  return out;
}

}  // namespace dunmere
