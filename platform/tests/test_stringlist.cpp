/*
 * Checks TStringList as a plain list, as name=value lines, as delimited text, as a sorted list and
 * as a file. Text setters split their input into items and text getters join the items again, so
 * several tests compare both directions. Separators, quote character, strictness and case rules
 * are state of the list: they are set before the call they should affect, and a change can act on
 * items already held. The tests build their own lists and share nothing.
 */
#include "win/stringlist.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tempdir.h"

namespace {

using win::TStringList;
using Items = std::vector<std::string>;

TEST(StringList, AddIndexDeleteInsert) {
  TStringList l;
  EXPECT_EQ(l.Add("b"), 0);
  EXPECT_EQ(l.Add("A"), 1);
  l.Insert(0, "first");
  // Three items are present, so index 3 equals the count and appends. Index 5 below lies past the
  // end and throws.
  l.Insert(3, "last");
  EXPECT_EQ(l.Items(), (Items{"first", "b", "A", "last"}));
  EXPECT_EQ(l.IndexOf("a"), 2);  // case ignored by default
  EXPECT_EQ(l.IndexOf("zz"), -1);
  l.Delete(0);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l[0], "b");
  l.Put(0, "B");
  EXPECT_EQ(l.Strings(0), "B");
  EXPECT_THROW(l.Strings(3), std::out_of_range);
  EXPECT_THROW(l.Delete(-1), std::out_of_range);
  EXPECT_THROW(l.Insert(5, "x"), std::out_of_range);
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("a"), -1);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(StringList, NamesAndValues) {
  TStringList l;
  // These lines get indexes 0 to 4. The line flag has no separator and therefore no name, while
  // expr=a=b splits at its first separator only.
  l.SetText("FrameCode=A01\r\nflag\r\nexpr=a=b\r\nempty=\r\nframecode=later");
  EXPECT_EQ(l.Count(), 5);
  EXPECT_EQ(l.Values("FRAMECODE"), "A01");  // the first match, case ignored
  EXPECT_EQ(l.Values("expr"), "a=b");
  // A line without a name and a name with an empty value both read as ""; IndexOfName tells them
  // apart, with -1 for flag and 3 for empty.
  EXPECT_EQ(l.Values("flag"), "");
  EXPECT_EQ(l.IndexOfName("flag"), -1);
  EXPECT_EQ(l.IndexOfName("empty"), 3);
  EXPECT_EQ(l.Names(1), "");
  EXPECT_EQ(l.Names(2), "expr");
  EXPECT_EQ(l.ValueFromIndex(2), "a=b");
  EXPECT_EQ(l.ValueFromIndex(1), "");
  // The whole first matching line is rewritten, so the name takes the spelling passed in.
  l.SetValues("framecode", "A02");
  EXPECT_EQ(l[0], "framecode=A02");
  l.SetValues("New", "1");
  EXPECT_EQ(l[5], "New=1");
  l.SetValues("expr", "");  // an empty value deletes the line
  EXPECT_EQ(l.IndexOfName("expr"), -1);
  // Nothing is added for an absent name with an empty value: six lines less the deleted expr make
  // five.
  l.SetValues("absent", "");
  EXPECT_EQ(l.Count(), 5);
  l.SetNameValueSeparator(':');
  l.Add("k:v");
  EXPECT_EQ(l.Values("K"), "v");
}

TEST(StringList, TextSplitsAtCrLfLfAndCr) {
  TStringList l;
  // \r\n counts as one break, so the two pairs between d and e yield a single empty item.
  l.SetText("a\r\nb\nc\rd\r\n\r\ne");
  EXPECT_EQ(l.Items(), (Items{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
  // A final break ends the last line without opening another, so "one\n" is one item.
  l.SetText("one\n");
  EXPECT_EQ(l.Items(), Items{"one"});
  l.SetText("");
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Text(), "");
  l.SetText("\n");
  EXPECT_EQ(l.Items(), Items{""});
  l.SetLineBreak("\n");
  EXPECT_EQ(l.Text(), "\n");
}

TEST(StringList, DelimitedTextReading) {
  struct Case {
    const char* text;
    bool strict;
    Items items;
  } cases[] = {
      {"a,b,c", false, {"a", "b", "c"}},
      {"a b,c", false, {"a", "b", "c"}},  // blanks separate too
      {" a ,  b ", false, {"a", "b"}},
      {"\"a b\",c", false, {"a b", "c"}},
      {"\"say \"\"hi\"\"\",x", false, {"say \"hi\"", "x"}},
      {"a,,b", false, {"a", "", "b"}},
      {"a,", false, {"a", ""}},
      {",a", false, {"", "a"}},
      {"\"\"", false, {""}},
      {"", false, {}},
      {"a b,c d", true, {"a b", "c d"}},
      {" a , b ", true, {" a ", " b "}},
      {"x,\"y,z\"", true, {"x", "y,z"}},
      {"\"open", false, {"ope"}},  // Delphi drops the last character of an unterminated item
  };
  for (const auto& c : cases) {
    TStringList l;
    l.SetStrictDelimiter(c.strict);
    l.SetDelimitedText(c.text);
    EXPECT_EQ(l.Items(), c.items) << c.text;
  }
  TStringList l;
  l.SetDelimiter(';');
  l.SetQuoteChar('\'');
  l.SetDelimitedText("a;'b;c';'it''s'");
  EXPECT_EQ(l.Items(), (Items{"a", "b;c", "it's"}));
}

TEST(StringList, DelimitedTextWriting) {
  TStringList l;
  for (const char* s : {"plain", "with blank", "q\"uote", "com,ma", "", "社保"}) l.Add(s);
  EXPECT_EQ(l.DelimitedText(), "plain,\"with blank\",\"q\"\"uote\",\"com,ma\",,社保");
  EXPECT_EQ(l.CommaText(), l.DelimitedText());
  // Strict mode stops quoting blanks in DelimitedText, while CommaText keeps its own fixed rules.
  l.SetStrictDelimiter(true);
  EXPECT_EQ(l.DelimitedText(), "plain,with blank,\"q\"\"uote\",\"com,ma\",,社保");
  EXPECT_EQ(l.CommaText(), "plain,\"with blank\",\"q\"\"uote\",\"com,ma\",,社保");
  l.SetDelimiter('|');
  EXPECT_EQ(l.DelimitedText(), "plain|with blank|\"q\"\"uote\"|com,ma||社保");
  // Bare empty text reads back as no items, so a lone empty item has to be written as a pair of
  // quotes.
  TStringList one;
  one.Add("");
  EXPECT_EQ(one.DelimitedText(), "\"\"");
  // Round trip.
  TStringList back;
  back.SetCommaText(l.CommaText());
  EXPECT_EQ(back.Items(), l.Items());
}

TEST(StringList, SortedLists) {
  TStringList l;
  l.SetCommaText("pear,Apple,banana");
  l.SetSorted(true);
  EXPECT_EQ(l.Items(), (Items{"Apple", "banana", "pear"}));
  EXPECT_EQ(l.Add("Cherry"), 2);
  EXPECT_EQ(l.Add("apple"), 0);  // duplicate ignored
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.IndexOf("PEAR"), 3);
  // A position chosen by the caller could break the order, so Insert and Put throw on a sorted
  // list.
  EXPECT_THROW(l.Insert(0, "x"), std::logic_error);
  EXPECT_THROW(l.Put(0, "x"), std::logic_error);
  l.SetDuplicates(win::TDuplicates::dupError);
  EXPECT_THROW(l.Add("BANANA"), std::logic_error);
  l.SetDuplicates(win::TDuplicates::dupAccept);
  l.Add("BANANA");
  EXPECT_EQ(l.Count(), 5);
  // The list is sorted again at once. Capitals now come before small letters, so Cherry moves
  // ahead of banana.
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.Items(), (Items{"Apple", "BANANA", "Cherry", "banana", "pear"}));
  EXPECT_EQ(l.IndexOf("banana"), 3);
  TStringList kv;
  kv.SetSorted(true);
  kv.SetValues("b", "2");
  kv.SetValues("a", "1");
  kv.SetValues("b", "3");
  EXPECT_EQ(kv.Items(), (Items{"a=1", "b=3"}));
  TStringList u;
  u.SetText("b\nA\na");
  u.Sort();
  EXPECT_EQ(u.Items(), (Items{"A", "a", "b"}));  // stable
}

TEST(StringList, FilesKeepTheirBytes) {
  platform_test::TempDir dir;
  // These bytes are not valid UTF-8, so a conversion on loading or saving would not go unnoticed.
  const std::string gbk = "\xC9\xE7\xB1\xA3=\xB7\xD1";
  { std::ofstream(dir / "in.txt", std::ios::binary) << gbk << "\r\nb=2\n"; }
  TStringList l;
  ASSERT_TRUE(l.LoadFromFile(dir / "in.txt"));
  EXPECT_EQ(l.Items(), (Items{gbk, "b=2"}));
  ASSERT_TRUE(l.SaveToFile(dir / "out.txt"));
  std::ifstream in(dir / "out.txt", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), gbk + "\r\nb=2\r\n");
  EXPECT_FALSE(l.LoadFromFile(dir / "none.txt"));
  EXPECT_FALSE(l.SaveToFile(dir / "no/such/folder.txt"));
}

}  // namespace
