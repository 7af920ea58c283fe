#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/search/ConverionPy.h"
#include "controls/search/SearchRules.h"
#include "controls/unicode/SysUtilsW.h"
#include "win/text.h"

namespace dunmere {
namespace {

std::string Gbk(const char* utf8) { return win::Utf8ToGbk(utf8).value(); }

TEST(PinyinInitials, TextsGiveTheirInitials) {
  struct Case {
    std::string gbk;
    std::string expected;
  } cases[] = {
      {Gbk("张三abc"), "ZSabc"},
      {Gbk("参保"), "SB"},
      {Gbk("李四"), "LS"},
      {"12ab", "12ab"},
      {"", ""},
      {"a\xB0", "a\xB0"},        // a lone lead byte at the end stays
      {"\xD5", "\xD5"},
      {Gbk("喆张三"), "ZS"},      // 喆 (86 B4) is outside GB2312: nothing, and no byte shift
      {Gbk("王喆"), "W"},
      {"\x81\x40x", "x"},          // a GBK character outside GB2312 gives nothing
  };
  for (const Case& c : cases) EXPECT_EQ(TextToPinyinInitials(c.gbk), c.expected) << c.expected;
}

TEST(PinyinInitials, LevelTwoCharacters) {
  struct Case {
    const char* utf8;
    char letter;
  } cases[] = {{"亍", 'C'}, {"丌", 'J'}, {"鑫", 'X'}, {"琪", 'Q'}, {"瑜", 'Y'},
               {"邝", 'K'}, {"岑", 'C'}, {"齄", 'Z'}};
  for (const Case& c : cases) {
    const std::string g = Gbk(c.utf8);
    ASSERT_EQ(g.size(), 2u) << c.utf8;
    EXPECT_EQ(PinyinInitial(static_cast<unsigned char>(g[0]), static_cast<unsigned char>(g[1])), c.letter)
        << c.utf8;
  }
  EXPECT_EQ(Gbk("齄"), "\xF7\xFE");  // the table's last cell
}

TEST(PinyinInitials, RowsAndBoundaries) {
  // The first row of level 2 as the established table gives it.
  EXPECT_EQ(PinyinLevel2Row(0xD8).substr(0, 10), "CJWGNSPGCG");
  for (int row = 0xD8; row <= 0xF7; ++row)
    EXPECT_EQ(PinyinLevel2Row(static_cast<unsigned char>(row)).size(), 94u) << row;
  EXPECT_TRUE(PinyinLevel2Row(0xD7).empty());
  // Range edges of level 1, the single code B2CE and a row wholly in one letter.
  EXPECT_EQ(PinyinInitial(0xB0, 0xA1), 'A');
  EXPECT_EQ(PinyinInitial(0xB0, 0xC4), 'A');
  EXPECT_EQ(PinyinInitial(0xB0, 0xC5), 'B');
  EXPECT_EQ(PinyinInitial(0xB2, 0xCD), 'C');
  EXPECT_EQ(PinyinInitial(0xB2, 0xCE), 'S');
  EXPECT_EQ(PinyinInitial(0xB2, 0xCF), 'C');
  EXPECT_EQ(PinyinInitial(0xB1, 0x40), 'B');  // row B1 lies wholly in B
  EXPECT_EQ(PinyinInitial(0xB0, 0x40), 0);    // row B0 is crossed: looked up by code
  EXPECT_EQ(PinyinInitial(0xD7, 0xF9), 'Z');
  // Level 2 takes second bytes A1 to FE only; other first bytes give nothing.
  EXPECT_EQ(PinyinInitial(0xD8, 0xA0), 0);
  EXPECT_EQ(PinyinInitial(0xD8, 0xFF), 0);
  EXPECT_EQ(PinyinInitial(0xA1, 0xA1), 0);
  EXPECT_EQ(PinyinInitial(0xF8, 0xA1), 0);
}

TEST(CandidateInitials, WideNamesThroughGbk) {
  EXPECT_EQ(CandidateInitials(u"张三"), "ZS");
  EXPECT_EQ(CandidateInitials(u"张😀三"), "ZS");  // a character GBK cannot hold gives nothing
  EXPECT_EQ(CandidateInitials(u"Li 四"), "Li S");
}

TEST(FilterCandidates, ByNameOrInitials) {
  TSearchCandidates c;
  c.Add(u"张三");
  c.Add(u"李四");
  struct Case {
    std::u16string text;
    int maximum;
    std::vector<int> expected;
  } cases[] = {
      {u"z", 1000, {0}},  {u"S", 1000, {0, 1}}, {u"四", 1000, {1}}, {u"", 1000, {0, 1}},
      {u"", 1, {0}},      {u"  ", 1000, {0, 1}}, {u" zs ", 1000, {0}}, {u"ls", 1000, {1}},
      {u"x", 1000, {}},   {u"s", 0, {}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(FilterCandidates(k.text, c, k.maximum), k.expected) << WideToUtf8(k.text) << " " << k.maximum;
}

TEST(FilterCandidates, NamesIgnoreCase) {
  TSearchCandidates c;
  c.Add(u"Zhang San");
  c.Add(u"Ärger");
  EXPECT_EQ(FilterCandidates(u"hang s", c, 10), std::vector<int>{0});
  EXPECT_EQ(FilterCandidates(u"är", c, 10), std::vector<int>{1});
  // Name and initials are searched apart: no match across the two.
  TSearchCandidates ab;
  ab.Add(u"AB");
  EXPECT_EQ(FilterCandidates(u"ab", ab, 10), std::vector<int>{0});
  EXPECT_TRUE(FilterCandidates(u"BA", ab, 10).empty());
  ab.Clear();
  EXPECT_TRUE(FilterCandidates(u"", ab, 10).empty());
}

TEST(PopupPlacement, Table) {
  const win::TRect work = win::Rect(0, 0, 1000, 700);
  struct Case {
    const char* what;
    win::TRect control;
    int w, h;
    win::TRect expected;
  } cases[] = {
      {"at the control's top-left, as wide as the control", win::Bounds(100, 100, 120, 25), 240, 200,
       win::Bounds(100, 100, 120, 200)},
      {"moved left at the right edge", win::Bounds(900, 100, 120, 25), 240, 200, win::Bounds(760, 100, 120, 200)},
      {"narrowed to the work area, never left of it", win::Bounds(50, 100, 120, 25), 1200, 200,
       win::Bounds(0, 100, 120, 200)},
      {"upward when there is more room above", win::Bounds(100, 600, 120, 25), 240, 200,
       win::Bounds(100, 400, 120, 200)},
      {"cut at the bottom when there is more room below", win::Bounds(100, 300, 120, 25), 240, 500,
       win::Bounds(100, 300, 120, 400)},
      {"cut at the top when opening upward", win::Bounds(100, 500, 120, 25), 240, 600,
       win::Bounds(100, 0, 120, 500)},
  };
  for (const Case& c : cases) EXPECT_EQ(PopupPlacement(work, c.control, c.w, c.h), c.expected) << c.what;
  // A work area that does not start at 0.
  EXPECT_EQ(PopupPlacement(win::Rect(200, 50, 800, 650), win::Bounds(150, 40, 100, 25), 240, 200),
            win::Bounds(200, 50, 100, 190));  // cut at the top
}

}  // namespace
}  // namespace dunmere
