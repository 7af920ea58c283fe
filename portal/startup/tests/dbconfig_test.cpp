/*
 * Checks the reading and writing of the DBCONFIG document: parsing from UTF-8 or GBK bytes, access
 * through typed wrappers, and the writer's exact text form. The loader returns the document
 * together with its root wrapper, and the wrappers work on nodes of that document, so it has to
 * stay alive while they are used. The writer hands back UTF-8 whatever the declaration says;
 * turning it into GBK is left to the caller. Text in the writer's own form must survive a load and
 * a save byte for byte.
 */
#include "startup/dbconfig.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "win/text.h"

namespace {
using corvell::GetFormatXmlData;
using corvell::LoadDBCONFIGBYXML;

std::string Format(const std::string& xml) {
  auto d = LoadDBCONFIGBYXML(xml);
  return GetFormatXmlData(*d.doc, "");
}

// A document in the writer's own form.
const std::string kOwnForm =
    "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"
    "<DBCONFIG>\r\n"
    "        <DATABASES>\r\n"
    "                <DATABASE>\r\n"
    "                        <DISPLAY>主数据库</DISPLAY>\r\n"
    "                        <NAME>DunlinMainCon</NAME>\r\n"
    "                        <CONTYPE>SQLITE</CONTYPE>\r\n"
    "                        <COMMENT/>\r\n"
    "                        <LOCALDB>C:\\data\\M7\\db.db</LOCALDB>\r\n"
    "                        <DETAILS>\r\n"
    "                                <PROVIDER>a &amp; b's &lt;x&gt; &quot;q&quot;</PROVIDER>\r\n"
    "                        </DETAILS>\r\n"
    "                </DATABASE>\r\n"
    "                <DATABASE>\r\n"
    "                        <NAME>Other</NAME>\r\n"
    "                </DATABASE>\r\n"
    "        </DATABASES>\r\n"
    "        <!-- kept -->\r\n"
    "        <DATABACKUP_PATH><![CDATA[x<y]]></DATABACKUP_PATH>\r\n"
    "</DBCONFIG>\r\n";

TEST(DBConfigWriter, EdgeCasesOfTheTextForm) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // Each level below the root is indented by eight spaces and lines end in CR LF. An element
  // holding just text stays on one line, and an empty one is self-closed whichever way it was
  // read.
  const Case cases[] = {
      {"no DETAILS or LOCALDB written unchanged",
       "<DBCONFIG><DATABASES><DATABASE><NAME>n</NAME></DATABASE></DATABASES></DBCONFIG>",
       "<DBCONFIG>\r\n        <DATABASES>\r\n                <DATABASE>\r\n"
       "                        <NAME>n</NAME>\r\n                </DATABASE>\r\n        </DATABASES>\r\n"
       "</DBCONFIG>\r\n"},
      {"four characters escaped, apostrophe copied",
       "<DBCONFIG><NAME>a&amp;b&lt;c&gt;d\"e'f</NAME></DBCONFIG>",
       "<DBCONFIG>\r\n        <NAME>a&amp;b&lt;c&gt;d&quot;e'f</NAME>\r\n</DBCONFIG>\r\n"},
      {"empty COMMENT self-closed on its own line", "<DBCONFIG><COMMENT></COMMENT></DBCONFIG>",
       "<DBCONFIG>\r\n        <COMMENT/>\r\n</DBCONFIG>\r\n"},
      {"declaration stays first", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DBCONFIG/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DBCONFIG/>\r\n"},
      {"one CDATA section", "<DBCONFIG><C><![CDATA[a<b]]></C></DBCONFIG>",
       "<DBCONFIG>\r\n        <C><![CDATA[a<b]]></C>\r\n</DBCONFIG>\r\n"},
      {"levels 8 16 24, root none", "<DBCONFIG><A><B><C>t</C></B></A></DBCONFIG>",
       "<DBCONFIG>\r\n        <A>\r\n                <B>\r\n                        <C>t</C>\r\n"
       "                </B>\r\n        </A>\r\n</DBCONFIG>\r\n"},
      {"attributes escaped in order", "<DBCONFIG a=\"1&amp;\" b='x\"y'/>",
       "<DBCONFIG a=\"1&amp;\" b=\"x&quot;y\"/>\r\n"},
      {"comment and processing instruction", "<DBCONFIG><!--c--><?pi data?></DBCONFIG>",
       "<DBCONFIG>\r\n        <!--c-->\r\n        <?pi data?>\r\n</DBCONFIG>\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.in), c.out) << c.name;
}

TEST(DBConfigWriter, CDataSplitAtTheTerminatorReadsBackWhole) {
  struct Case {
    const char* value;
    const char* text;
  };
  // A CDATA section cannot contain its own terminator, so the writer cuts between the two
  // brackets. For a]]>b the first section holds "a]" and the second "]>b", which join to the
  // original value.
  const Case cases[] = {
      {"a]]>b", "<C><![CDATA[a]]]><![CDATA[]>b]]></C>\r\n"},
      {"x]]>y]]>", "<C><![CDATA[x]]]><![CDATA[]>y]]]><![CDATA[]>]]></C>\r\n"},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    // The node is built directly, because a parser would end the section at the first terminator
    // and never yield such a value in one node.
    doc.append_child("C").append_child(pugi::node_cdata).set_value(c.value);
    const std::string text = GetFormatXmlData(doc, "");
    EXPECT_EQ(text, c.text);
    // The loader gives a root for DBCONFIG documents, so the fragment is wrapped in one.
    // GetChildText must then join the adjacent sections.
    auto again = LoadDBCONFIGBYXML("<DBCONFIG>" + text + "</DBCONFIG>");
    EXPECT_EQ(again.root.GetChildText("C"), c.value);
  }
}

// Throws because gtest's ASSERT macros cannot be used in a function that returns a value.
std::string Gbk(const std::string& utf8) {
  auto gbk = win::Utf8ToGbk(utf8);
  if (!gbk) throw std::runtime_error("no GBK form");
  return *gbk;
}

TEST(DBConfigWriter, OwnFormRoundTripsByteForByteAlsoInGbk) {
  // Without Chinese text and with a UTF-8 declaration the bytes are the same.
  std::string ascii = kOwnForm;
  // The loader decodes by the declaration, so the declared encoding is changed along with the
  // text.
  ascii.replace(ascii.find("GBK"), 3, "UTF-8");
  ascii.replace(ascii.find("主数据库"), std::string("主数据库").size(), "main");
  EXPECT_EQ(Format(ascii), ascii);
  const auto gbk = win::Utf8ToGbk(kOwnForm);
  ASSERT_TRUE(gbk);
  // Guards the round trip: if the conversion changed nothing, the comparison below would prove
  // nothing about GBK.
  ASSERT_NE(*gbk, kOwnForm);  // the Chinese text has other bytes in GBK
  auto d = LoadDBCONFIGBYXML(*gbk);
  ASSERT_TRUE(d.root);
  EXPECT_EQ(d.root.DATABASES().Item(0).DISPLAY(), "主数据库");
  const auto back = win::Utf8ToGbk(GetFormatXmlData(*d.doc, ""));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *gbk);
}

TEST(DBConfigBinding, GettersSettersAndCollection) {
  auto d = LoadDBCONFIGBYXML(Gbk(kOwnForm));
  ASSERT_TRUE(d.root);
  auto dbs = d.root.DATABASES();
  ASSERT_EQ(dbs.Count(), 2);
  auto first = dbs.Item(0);
  EXPECT_EQ(first.NAME(), "DunlinMainCon");
  // Values come back with entities decoded, and CDATA content reads like ordinary text.
  EXPECT_EQ(first.DETAILS().PROVIDER(), "a & b's <x> \"q\"");
  EXPECT_EQ(d.root.DATABACKUP_PATH(), "x<y");
  // An index outside the collection, negative or past the end, gives a null item that tests as
  // false.
  EXPECT_FALSE(dbs.Item(2));
  EXPECT_FALSE(dbs.Item(-1));

  // Missing elements read empty and are not created by reading.
  auto second = dbs.Item(1);
  EXPECT_EQ(second.LOCALDB(), "");
  EXPECT_FALSE(second.HasChildNode("LOCALDB"));
  EXPECT_FALSE(second.HasChildNode("DETAILS"));
  // A setter appends the element at the end of its parent.
  second.SetLOCALDB("x.db");
  EXPECT_EQ(std::string(second.Node().last_child().name()), "LOCALDB");
  EXPECT_EQ(second.LOCALDB(), "x.db");
  // Setting an element that already exists changes its text where it stands, so CONTYPE still
  // follows NAME.
  first.SetNAME("renamed");
  EXPECT_EQ(std::string(first.Node().child("NAME").next_sibling().name()), "CONTYPE");  // stays in place

  auto added = dbs.Add();
  added.SetNAME("third");
  // Inserting at 0 moves the rest up by one: zero, renamed, Other, third. That is why "third" is
  // found at index 3.
  auto inserted = dbs.Insert(0);
  inserted.SetNAME("zero");
  ASSERT_EQ(dbs.Count(), 4);
  EXPECT_EQ(dbs.Item(0).NAME(), "zero");
  EXPECT_EQ(dbs.Item(3).NAME(), "third");
  // An index past the end still adds a database, as the count of 5 shows.
  EXPECT_EQ(dbs.Insert(99).NAME(), "");
  EXPECT_EQ(dbs.Count(), 5);

  EXPECT_EQ(corvell::TXMLDBCONFIGType::kIID, "{47B6A89C-F177-4BE9-A6B6-F1B2F62CC4AB}");
  EXPECT_EQ(corvell::TXMLDETAILSType::kIID, "{095ABE96-2D1B-4DF9-8B04-2C0CC8F0DD1F}");
}

TEST(DBConfigLoader, NullRootAndErrors) {
  // A well-formed document with another root is reported by a null root, whereas malformed or
  // empty text throws. Callers have to handle both.
  EXPECT_FALSE(LoadDBCONFIGBYXML("<OTHER/>").root);
  EXPECT_THROW(LoadDBCONFIGBYXML("<DBCONFIG><A></DBCONFIG>"), std::runtime_error);
  EXPECT_THROW(LoadDBCONFIGBYXML(""), std::runtime_error);
  // A GBK declaration over bytes that are not GBK.
  EXPECT_THROW(LoadDBCONFIGBYXML("<?xml version=\"1.0\" encoding=\"gb2312\"?><DBCONFIG>\x81</DBCONFIG>"),
               std::runtime_error);
  // A null node is written as an empty string.
  EXPECT_EQ(GetFormatXmlData(pugi::xml_node(), ""), "");
}

}  // namespace
