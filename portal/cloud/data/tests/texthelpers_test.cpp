// XML escaping, Base64 of cells and the GUID texts.
#include "data/texthelpers.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "brantle/aes.h"

namespace corvell::cloud {
namespace {

TEST(TextHelpers, XmlEscapeAndUnescape) {
  EXPECT_EQ(XmlEscape("&<>\"'"), "&amp;&lt;&gt;&quot;&apos;");
  EXPECT_EQ(XmlEscape("A&B<c>"), "A&amp;B&lt;c&gt;");
  EXPECT_EQ(XmlEscape("张三"), "张三");
  // One level of escaping is undone per call: decoding "&amp;" before "&lt;" would carry this text
  // on to "<".
  EXPECT_EQ(XmlUnescape("&amp;lt;"), "&lt;");
  EXPECT_EQ(XmlUnescape("&amp;&lt;&gt;&quot;&apos;"), "&<>\"'");
  EXPECT_EQ(XmlUnescape("a & b;&unknown;"), "a & b;&unknown;");
  for (const char* text : {"", "plain", "A&B<c>", "&amp;", "'\"'", "&&&;"})
    EXPECT_EQ(XmlUnescape(XmlEscape(text)), text);
}

TEST(TextHelpers, Base64Text) {
  // All 256 byte values, zero included, must survive; 256 is one more than a multiple of three, so
  // the padded ending is covered too.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(DecodeBase64Text(EncodeBase64Text(all)), all);
  EXPECT_EQ(EncodeBase64Text("ab"), "YWI=");
  EXPECT_EQ(EncodeBase64Text(""), "");
  EXPECT_EQ(DecodeBase64Text(""), "");
  EXPECT_EQ(DecodeBase64Text("YWI=Y"), "");  // 5 characters
  EXPECT_EQ(DecodeBase64Text("YW"), "");
  // Four characters pass the length check, so "*" reaches the decoder, which throws instead of
  // giving "".
  EXPECT_THROW(DecodeBase64Text("YW*="), brantle::EAesError);
}

TEST(TextHelpers, NewGuidTextIsBracedUpperCaseAndFresh) {
  const std::string a = NewGuidText();
  const std::string b = NewGuidText();
  EXPECT_NE(a, b);
  // The fixed 4 and the [89AB] digit are the version and variant bits that NewGuidText forces; the
  // other digits are random.
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  EXPECT_EQ(a.size(), 38u);
  EXPECT_EQ(b.size(), 38u);
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_TRUE(std::regex_match(b, form)) << b;
}

}  // namespace
}  // namespace corvell::cloud
