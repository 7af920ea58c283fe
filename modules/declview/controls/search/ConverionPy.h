#pragma once
// Pinyin initials of GB2312 characters: the upper-case first letter of a character's
// Mandarin reading, found from its two GBK bytes. Level-1 characters (first byte 0xB0 to
// 0xD7) by code ranges, level-2 characters (0xD8 to 0xF7) by a table of 32 rows of 94
// letters. No Qt.
#include <string>
#include <string_view>

namespace dunmere {

// The initial ('A'..'Z') of the character with these two GBK bytes, or 0 when it has none
// (not a GB2312 character, or a level-2 cell without a reading).
char PinyinInitial(unsigned char first, unsigned char second);

// The initials of a GBK text: each two-byte character (a first byte from 0x81 on) gives its
// initial or nothing; any other byte is kept as it is, and so is a lone first byte at the
// end. "张三abc" gives "ZSabc".
std::string TextToPinyinInitials(std::string_view gbk);

// The level-2 row of a first byte (0xD8 to 0xF7): 94 letters or spaces; "" otherwise.
std::string_view PinyinLevel2Row(unsigned char first);

}  // namespace dunmere
