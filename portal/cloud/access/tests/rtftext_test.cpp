// The rich-text reader: colours from the table, sizes in half-points, bold and italic within
// their groups, GBK bytes, line breaks, skipped words and the HTML and plain forms of the
// dialogs' own frames.
#include <gtest/gtest.h>

#include <string>

#include "access/rtftext.h"

namespace corvell::cloud {
namespace {

// Entry 0 of this colour table is empty, \cf1 is black and \cf2 is 243, 81, 53. The text ends
// directly after "\f0" with no space, so content starting with a letter or a backslash ends that
// word by itself, while a leading space or digit would be swallowed by it.
const std::string kFrameHead =
    "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
    "\\'ce\\'a2\\'c8\\'ed\\'d1\\'c5\\'ba\\'da;}} {\\colortbl ;\\red0\\green0\\blue0;\\red243\\green81\\blue53;}"
    "\\viewkind4\\uc1\\pard\\lang2052\\f0";

// The two \par words put "\n\n" at the end of the text. The blanks after the closing brace lie
// outside the document and must not show up in it.
std::string Frame(const std::string& content) { return kFrameHead + content + "\\par\\par }  "; }

// The colour is compared only where hasColor is set, and halfPoints is 0 where the content gives
// no size.
struct RunCase {
  const char* name;
  std::string content;    // placed in the frame above
  std::string text;       // the text of the one run checked
  bool hasColor;
  TRtfColor color;
  int halfPoints;
  bool bold;
  bool italic;
};

TEST(RtfText, FormatTable) {
  // Index 0 is the empty table entry and index 9 lies past its three entries; both mean "no
  // colour" and not black. The GBK row needs two \' escapes for each character, so the bytes have
  // to be gathered before they are decoded.
  const RunCase cases[] = {
      {"colour 2", "\\cf2 red", "red", true, {243, 81, 53}, 0, false, false},
      {"colour 1", "\\cf1 black", "black", true, {0, 0, 0}, 0, false, false},
      {"colour 0 is the box's own", "\\cf0 own", "own", false, {}, 0, false, false},
      {"colour past the table", "\\cf9 own", "own", false, {}, 0, false, false},
      {"size in half-points", "\\fs22 eleven", "eleven", false, {}, 22, false, false},
      {"bold", "\\b bold", "bold", false, {}, 0, true, false},
      {"italic", "\\i it", "it", false, {}, 0, false, true},
      {"all together", "\\cf2\\fs26\\b\\i all", "all", true, {243, 81, 53}, 26, true, true},
      {"GBK bytes", "\\'ce\\'a2\\'c8\\'ed", "微软", false, {}, 0, false, false},
      {"unknown word skipped", "\\foo12 x\\bar y", "xy", false, {}, 0, false, false},
      {"escaped symbols", "a\\\\b\\{c\\}", "a\\b{c}", false, {}, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TRtfText t = ReadRtfText(Frame(c.content));
    ASSERT_FALSE(t.runs.empty());
    const TRtfRun& r = t.runs.front();
    // The frame's line breaks join the first run because \par does not change the format.
    EXPECT_EQ(r.text, c.text + "\n\n");
    EXPECT_EQ(r.hasColor, c.hasColor);
    if (c.hasColor) {
      EXPECT_EQ(r.color, c.color);
    }
    EXPECT_EQ(r.halfPoints, c.halfPoints);
    EXPECT_EQ(r.bold, c.bold);
    EXPECT_EQ(r.italic, c.italic);
    EXPECT_EQ(t.undecodedBytes, 0);
  }
}

TEST(RtfText, FormatEndsWithItsWordOrGroup) {
  // The single space after a control word ends that word and is not text, so the runs are "a", "b"
  // and "c" without blanks. Bold is ended by \b0 and italic by the closing brace, which brings
  // back the format from before the group.
  const TRtfText t = ReadRtfText("{\\rtf1 a\\b b\\b0 c{\\i d}e\\par f}");
  ASSERT_EQ(t.runs.size(), 5u);
  EXPECT_EQ(t.runs[0].text, "a");
  EXPECT_FALSE(t.runs[0].bold);
  EXPECT_EQ(t.runs[1].text, "b");
  EXPECT_TRUE(t.runs[1].bold);
  EXPECT_EQ(t.runs[2].text, "c");
  EXPECT_FALSE(t.runs[2].bold);
  EXPECT_EQ(t.runs[3].text, "d");
  EXPECT_TRUE(t.runs[3].italic);
  // A \par adds a line break inside the run and does not start a new one.
  EXPECT_EQ(t.runs[4].text, "e\nf");
  EXPECT_FALSE(t.runs[4].italic);
  EXPECT_EQ(t.PlainText(), "abcde\nf");
}

TEST(RtfText, ColourTableIsRead) {
  const TRtfText t = ReadRtfText(Frame("x"));
  // The semicolon directly after \colortbl closes an empty first entry, which is why two colours
  // give a size of 3.
  ASSERT_EQ(t.colors.size(), 3u);
  EXPECT_FALSE(t.colors[0].has_value());
  EXPECT_EQ(*t.colors[1], (TRtfColor{0, 0, 0}));
  EXPECT_EQ(*t.colors[2], (TRtfColor{243, 81, 53}));

  // Only the first table counts: a later one does not recolour the text.
  const TRtfText twice = ReadRtfText("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf1 a{\\colortbl;\\red9\\green9\\blue9;}\\cf1 b}");
  ASSERT_EQ(twice.colors.size(), 2u);
  // Both letters have the same format, so they form one run even though a group stands between
  // them.
  ASSERT_EQ(twice.runs.size(), 1u);
  EXPECT_EQ(twice.runs[0].text, "ab");
  EXPECT_EQ(twice.runs[0].color, (TRtfColor{1, 2, 3}));
}

TEST(RtfText, RestoreQuestionFrame) {
  // Sizes and colours alternate four times, which gives the four runs. After "至" stands a real
  // space: it comes after text, not after a control word, so it belongs to the run.
  const std::string content =
      "\\cf2\\fs26 2023年01月\\cf1\\fs22 至 \\cf2\\fs26 2023年12月\\cf1\\fs22 "
      "的办税数据已经在云服务中备份，您是否需要恢复？";
  const TRtfText t = ReadRtfText(Frame(content));
  EXPECT_EQ(t.PlainText(), "2023年01月至 2023年12月的办税数据已经在云服务中备份，您是否需要恢复？\n\n");
  ASSERT_EQ(t.runs.size(), 4u);
  EXPECT_EQ(t.runs[0].text, "2023年01月");
  EXPECT_EQ(t.runs[0].halfPoints, 26);
  EXPECT_EQ(t.runs[0].color, (TRtfColor{243, 81, 53}));
  EXPECT_EQ(t.runs[1].text, "至 ");
  EXPECT_EQ(t.runs[1].halfPoints, 22);
  EXPECT_EQ(t.runs[1].color, (TRtfColor{0, 0, 0}));
  const std::string html = t.Html();
  // In HTML the half-points are halved, 26 to 13pt and 22 to 11pt, and the colour 243, 81, 53 is
  // written in hexadecimal as f35135.
  EXPECT_NE(html.find("<span style=\"color:#f35135;font-size:13pt;\">2023年01月</span>"), std::string::npos)
      << html;
  EXPECT_NE(html.find("<span style=\"color:#000000;font-size:11pt;\">至 </span>"), std::string::npos) << html;
  EXPECT_NE(html.find("<br /><br />"), std::string::npos);
}

TEST(RtfText, SettingsFrameKeepsItsTextSpace) {
  // "\f0  %s": the first space ends the word, the second is text.
  const std::string frame =
      "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
      "\\'ce\\'a2\\'c8\\'ed\\'d1\\'c5\\'ba\\'da;}} {\\colortbl ;\\red100\\green100\\blue100;\\red226\\green34\\blue33;}"
      "\\viewkind4\\uc1\\pard\\lang2052\\f0  \\cf2 已开通\\par \\par }";
  const TRtfText t = ReadRtfText(frame);
  EXPECT_EQ(t.PlainText(), " 已开通\n\n");
  // The text space comes before \cf2 and so forms a run of its own; the coloured words are the
  // second run.
  ASSERT_EQ(t.runs.size(), 2u);
  EXPECT_EQ(t.runs[1].color, (TRtfColor{226, 34, 33}));
}

TEST(RtfText, HtmlIsEscaped) {
  const std::string html = ReadRtfText("{\\rtf1 <b>&\"x\"</b>}").Html();
  EXPECT_NE(html.find("&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt;"), std::string::npos) << html;
  // The first check could pass while a raw tag stood elsewhere in the result, so its absence is
  // checked separately.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST(RtfText, OddInputIsTakenAsFarAsItGoes) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string plain;
    int undecoded;
  };
  // Reading goes on past damage and keeps what still makes sense. Braces closed before the
  // document opens are ignored, and whatever follows its last brace is dropped. A cut or invalid
  // hex pair leaves its characters as text, "c" and "zz". A lead byte without a partner becomes
  // U+FFFD and counts as one undecoded byte, while the space after it stays.
  const Case cases[] = {
      {"unclosed group", "{\\rtf1 abc", "abc", 0},
      {"extra closing braces", "}}{\\rtf1 a}}b", "a", 0},
      {"text after the document", "{\\rtf1 a}  {b}", "a", 0},
      {"cut control word", "{\\rtf1 a\\", "a", 0},
      {"cut hex pair", "{\\rtf1 a\\'c", "ac", 0},
      {"invalid hex pair", "{\\rtf1 a\\'zzb}", "azzb", 0},
      {"lone GBK lead byte", "{\\rtf1 \\'ce x}", "\xEF\xBF\xBD x", 1},
      {"literal GBK bytes", "{\\rtf1 \xce\xa2\xc8\xed}", "微软", 0},
      {"huge parameter", "{\\rtf1 \\fs99999999999999999999 a\\cf-5 b}", "ab", 0},
      {"starred destination", "{\\rtf1 {\\*\\generator x;}y}", "y", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TRtfText t = ReadRtfText(c.rtf);
    EXPECT_EQ(t.PlainText(), c.plain);
    EXPECT_EQ(t.undecodedBytes, c.undecoded);
  }
}

TEST(RtfText, DeepNestingStaysBounded) {
  std::string rtf = "{\\rtf1 ";
  // 100000 open groups would exhaust the call stack of a reader that recursed once per group.
  for (int i = 0; i < 100000; ++i) rtf += "{\\b ";
  rtf += "x";
  for (int i = 0; i < 100000; ++i) rtf += "}";
  rtf += "y}";
  const TRtfText t = ReadRtfText(rtf);
  EXPECT_EQ(t.PlainText(), "xy");
  // The "y" must be plain again: every closing brace has to be matched with its group however deep
  // the nesting went, or the bold would leak into the text that follows.
  ASSERT_EQ(t.runs.size(), 2u);
  EXPECT_TRUE(t.runs[0].bold);
  EXPECT_FALSE(t.runs[1].bold);
}

}  // namespace
}  // namespace corvell::cloud
