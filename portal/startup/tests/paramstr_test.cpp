/*
 * Table tests pin down two ways of handling "key=value;..." text. The escaping functions split the
 * text at ";" into items, ignore the case of ASCII letters in keys, and store "=" and ";" inside a
 * key or value as "&eq%" and "&lim%". The plain functions search for the raw text "name=" in exact
 * case and leave escapes alone. ReadParamValue and SetParamValue are also tested as a pair,
 * because a parameter string nested in another one has to come back unchanged.
 */
#include "startup/paramstr.h"

#include <gtest/gtest.h>

#include <string>

namespace corvell {
namespace {

struct ReadCase {
  const char* text;
  const char* key;
  const char* expected;
};

// The text is split before it is unescaped, so an escaped separator cannot end an item:
// "a=x&lim%y&eq%z" is one item whose value reads as "x;y=z". An absent key and an empty value both
// give "", so a caller can't tell them apart by the result.
TEST(ParamStrTest, ReadParamValue) {
  const ReadCase cases[] = {
      {"a=1;B=2;b=3", "b", "2"},       // first match wins, case ignored
      {"  x=1  ", "X", "1"},           // text trimmed
      {"expr=a=b;x=1", "expr", "a=b"}, // value keeps further "="
      {"k;k=5", "k", "5"},             // bare key passed over
      {"xa=1", "a", ""},               // keys match at an item's start only
      {"a=1", "", ""},
      {"", "a", ""},
      {"a=;b=2", "a", ""},
      {"a=1; b=2", "b", ""},           // inner blanks belong to the key
      {"a=1; b=2", " b", "2"},
      {"a=x&lim%y&eq%z", "a", "x;y=z"},
      {"k&eq%1=v", "k=1", "v"},        // the key is looked up escaped
      {"\xC4\xE3" "a=1", "\xC4\xE3" "A", "1"},
      {"\xC4\xE3=1", "\xE4\xE3", ""},  // bytes above 0x7F are not case-folded
      {"a=1\r\n", "a", "1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadParamValue(c.text, c.key), c.expected) << "'" << c.text << "' / '" << c.key << "'";
}

struct SetCase {
  const char* text;
  const char* key;
  const char* value;
  const char* expected;
};

// The first item with the key is replaced and takes the caller's spelling: setting "a" in
// "A=1;B=2;A=3" gives "a=9;B=2;A=3". A bare key such as FLAG, which reading passes over, does
// count as a match here and gains a value. An absent key is appended after a ";", even when the
// text already ends in one, so "A=1;" becomes "A=1;;C=3". An empty key changes nothing beyond the
// trimming.
TEST(ParamStrTest, SetParamValue) {
  const SetCase cases[] = {
      {"", "a", "x;y", "a=x&lim%y"},
      {"A=1;B=2;", "b", "3", "A=1;b=3"},
      {"A=1;", "C", "3", "A=1;;C=3"},
      {"A=1;FLAG;B=2", "flag", "1", "A=1;flag=1;B=2"},
      {"A=1;FLAG", "flag", "1", "A=1;flag=1"},
      {"FLAG;B=2", "flag", "", "flag=;B=2"},
      {"A=1;FLAGX=2", "FLAG", "1", "A=1;FLAGX=2;FLAG=1"},
      {"A=1;FLAGX;FLAG;C=3", "FLAG", "1", "A=1;FLAGX;FLAG=1;C=3"},
      {"A=1;B=2;A=3", "a", "9", "a=9;B=2;A=3"},
      {"  A=1 ", "", "x", "A=1"},
      {"A=1;;B=2", "B", "x=y", "A=1;;B=x&eq%y"},
      {"A=1;B=2;C=3", "b", "", "A=1;b=;C=3"},
      {"XA=1", "A", "2", "XA=1;A=2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SetParamValue(c.text, c.key, c.value), c.expected)
        << "'" << c.text << "' / '" << c.key << "' / '" << c.value << "'";
}

TEST(ParamStrTest, NestedParameterStringSurvivesOneLevel) {
  const std::string inner = "user=u1;pwd=a=b;nsrsbh=123";
  const std::string outer = SetParamValue("x=1", "inner", inner);
  // Adding 6 skips "inner=" itself, so the search covers the stored value alone. A raw "=" found
  // there would mean the nested string was not escaped.
  EXPECT_EQ(outer.find('=', outer.find("inner=") + 6), std::string::npos);
  EXPECT_EQ(ReadParamValue(outer, "inner"), inner);
  EXPECT_EQ(ReadParamValue(outer, "x"), "1");
  // The first read removes the one level of escaping, which makes the result a normal parameter
  // string that can be read again.
  EXPECT_EQ(ReadParamValue(ReadParamValue(outer, "inner"), "pwd"), "a=b");

  // Escapes are not themselves escaped: an escape inside the value reads back unescaped.
  EXPECT_EQ(ReadParamValue(SetParamValue("", "k", "a&eq%b"), "k"), "a=b");
}

// The count is the number of ";" plus one, with blank text as the exception at 0. The trailing ";"
// in "a=1;" therefore adds an empty item and gives 2.
TEST(ParamStrTest, CountAndNames) {
  EXPECT_EQ(GetParamCount(""), 0);
  EXPECT_EQ(GetParamCount("   "), 0);
  EXPECT_EQ(GetParamCount("a=1"), 1);
  EXPECT_EQ(GetParamCount("a=1;"), 2);
  EXPECT_EQ(GetParamCount("a&lim%b=1"), 1);
  EXPECT_EQ(GetParamCount(";;"), 3);

  EXPECT_EQ(GetParamNameByIndex("a=1;b&eq%c=2", 0), "a");
  EXPECT_EQ(GetParamNameByIndex("a=1;b&eq%c=2", 1), "b=c");
  EXPECT_EQ(GetParamNameByIndex("a=1;b&eq%c=2", 2), "");
  EXPECT_EQ(GetParamNameByIndex("a=1;b&eq%c=2", -1), "");
  EXPECT_EQ(GetParamNameByIndex("a=1;FLAG;c=3", 1), "FLAG");
  // Empty items keep their index, so "c" stays at 2. The "" returned here looks the same as the
  // one for an index out of range; loops should be bounded by GetParamCount, not by an empty name.
  EXPECT_EQ(GetParamNameByIndex("a=1;;c=3", 1), "");
  EXPECT_EQ(GetParamNameByIndex("a=1;;c=3", 2), "c");
  EXPECT_EQ(GetParamNameByIndex("  a=1 ", 0), "a");
  EXPECT_EQ(GetParamNameByIndex("", 0), "");
}

TEST(ParamStrTest, EscapeAndPosition) {
  EXPECT_EQ(EscapeParamText("a=b;c"), "a&eq%b&lim%c");
  EXPECT_EQ(UnescapeParamText("a&eq%b&lim%c&EQ%"), "a=b;c&EQ%");  // exact case only
  EXPECT_EQ(UnescapeParamText(EscapeParamText("x=;=;")), "x=;=;");

  // Positions are 1-based and 0 means not found. The search starts at the third argument: from 1
  // the match in "aBcbc" is at 2, from 3 it is at 4. A start beyond the end and an empty search
  // text also give 0.
  EXPECT_EQ(PosIgnoreCase("bc", "aBcbc", 1), 2);
  EXPECT_EQ(PosIgnoreCase("bc", "aBcbc", 3), 4);
  EXPECT_EQ(PosIgnoreCase("bc", "aBcbc", 5), 0);
  EXPECT_EQ(PosIgnoreCase("bc", "aBcbc", 6), 0);
  EXPECT_EQ(PosIgnoreCase("x", "aBcbc", 1), 0);
  EXPECT_EQ(PosIgnoreCase("", "abc", 1), 0);
}

struct SimpleCase {
  const char* text;
  const char* name;
  const char* value;
  const char* expected;
};

// SetSimpleParam edits the text in place and replaces what lies between the first "name=" and the
// next ";" or the end. A missing name is appended as "name=value;" with nothing in front, so the
// text must already end in ";" or the new pair runs into the last value, as in "A=1B=2;".
TEST(ParamStrTest, PlainFamily) {
  EXPECT_EQ(GetSimpleParam("XA=1;A=2;", "A"), "1");  // found inside "XA="
  EXPECT_EQ(GetSimpleParam("A=1;B=2;", "B"), "2");
  EXPECT_EQ(GetSimpleParam("A=1;B= 2 ", "B"), " 2 ");
  EXPECT_EQ(GetSimpleParam("A=1;", "a"), "");  // exact case
  EXPECT_EQ(GetSimpleParam("A=1;", ""), "");
  EXPECT_EQ(GetSimpleParam("A=x&eq%y;", "A"), "x&eq%y");  // not unescaped

  const SimpleCase cases[] = {
      {"A=1;", "B", "2", "A=1;B=2;"},
      {"A=1;B=2;", "A", "9", "A=9;B=2;"},
      {"A=1", "B", "2", "A=1B=2;"},
      {"", "B", "2", "B=2;"},
      {"A=1;B=2", "B", "3", "A=1;B=3"},
      {"XA=1;A=2;", "A", "7", "XA=7;A=2;"},
      {"A=1;", "", "2", "A=1;"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    SetSimpleParam(text, c.name, c.value);
    EXPECT_EQ(text, c.expected) << "'" << c.text << "' / '" << c.name << "'";

    // Widening char by char is correct only for ASCII, which these rows keep to. The non-ASCII
    // case is therefore written as a u"" literal after the loop.
    std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
    std::u16string name(c.name, c.name + std::char_traits<char>::length(c.name));
    std::u16string value(c.value, c.value + std::char_traits<char>::length(c.value));
    SetSimpleParamW(wide, name, value);
    EXPECT_EQ(wide, std::u16string(c.expected, c.expected + std::char_traits<char>::length(c.expected)));
  }
  std::u16string wide = u"名称=甲;";
  SetSimpleParamW(wide, u"名称", u"乙");
  EXPECT_EQ(wide, u"名称=乙;");
}

}  // namespace
}  // namespace corvell
