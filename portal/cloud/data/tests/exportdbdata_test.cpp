// Data packs: filled from queries, saved as JSON, loaded back exactly; the reader's checks;
// value indexes, made values and group filters; the buffer's cipher and archive.
#include "data/exportdbdata.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "brantle/dbconnection.h"
#include "brantle/keys.h"
#include "data/cloudlog.h"
#include "win/paths.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;
using brantle::db::Database;
using brantle::db::TDBConnection;

// Reads the bytes unchanged, which the exact comparison of pack files depends on. A file that
// can't be opened gives an empty string.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Each test gets a temporary install folder with a database and a Log folder. Tests usually fill a
// table with Exec, turn a query into a pack with PackOf and send it through a file with RoundTrip.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "corvell-pack-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl + "/";
    win::SetInstallDir(folder_);
    // The cloud log writes nothing when this folder is missing, and the tests that look into Log()
    // need its lines.
    fs::create_directories(folder_ + "Log");
    std::string error;
    auto db = Database::Open(folder_ + "data.db", "pack-test-key", error);
    ASSERT_TRUE(db) << error;
    connection_ = std::make_unique<TDBConnection>(std::move(db));
  }
  void TearDown() override {
    // The connection goes first, so that the database file is closed before its folder is deleted.
    connection_.reset();
    win::SetInstallDir("");
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // A failed ASSERT_TRUE leaves only this helper. The test is marked as failed but carries on with
  // its next statement.
  void Exec(const std::string& sql) { ASSERT_TRUE(connection_->DB().Execute(sql)) << connection_->DB().LastError(); }
  // A pack with the rows of the query as table `name`.
  std::unique_ptr<TBaseDataPackInf> PackOf(const std::string& name, const std::string& sql,
                                           const std::vector<std::pair<std::string, TFieldIptType>>& modes = {}) {
    auto pack = NewDataPack();
    auto q = connection_->NewQuery();
    q->SQL = sql;
    EXPECT_TRUE(q->Open()) << q->LastError();
    const int t = pack->AppendTable(name, *q);
    // The import types have to be set before the rows are appended, because they change the cells
    // that get stored: with FIFixTime, "2024-05-01 09:30:15" is kept as "2024-05-01".
    for (const auto& [field, mode] : modes) EXPECT_TRUE(pack->SetFieldIptType(t, field, mode));
    pack->AppendTableData(t, *q);
    return pack;
  }
  // Joins every file in the folder, so the tests don't depend on the log's file name or on the
  // date of the run.
  std::string Log() const {
    std::string all;
    for (const auto& e : fs::directory_iterator(folder_ + "Log")) all += ReadAll(e.path());
    return all;
  }
  // Saves, loads into a new pack and checks that every table came back equal.
  std::unique_ptr<TBaseDataPackInf> RoundTrip(TBaseDataPackInf& pack, std::string* file = nullptr) {
    // SetUp doesn't create the packs folder, so a successful save also shows that SaveToFile makes
    // the folders it needs.
    const std::string name = folder_ + "packs/p.json";
    EXPECT_TRUE(pack.SaveToFile(name));
    if (file) *file = ReadAll(name);
    auto back = NewDataPack();
    EXPECT_TRUE(back->LoadFromFile(name));
    ExpectSameTables(pack, *back);
    return back;
  }
  // Compares names, types, import types and cells. Pack info and Desc are left out, so tests that
  // care about them check them on their own.
  static void ExpectSameTables(const TBaseDataPackInf& a, const TBaseDataPackInf& b) {
    // The ASSERT lines guard the indexing that follows: on different table or row counts the
    // function returns before it reads past the shorter side.
    ASSERT_EQ(a.TableCount(), b.TableCount());
    for (int i = 0; i < a.TableCount(); ++i) {
      const TDBTable& x = a.Table(i);
      const TDBTable& y = b.Table(i);
      EXPECT_EQ(x.TName, y.TName);
      EXPECT_EQ(x.FldCnt, y.FldCnt);
      EXPECT_EQ(x.Fields.Names, y.Fields.Names);
      EXPECT_EQ(x.Fields.Types, y.Fields.Types);
      EXPECT_EQ(x.Fields.IptTypes, y.Fields.IptTypes);
      ASSERT_EQ(x.Rows.size(), y.Rows.size());
      for (size_t r = 0; r < x.Rows.size(); ++r) EXPECT_EQ(x.Rows[r].Values, y.Rows[r].Values) << "row " << r;
      // Checked from a to b only. A loaded table may hold more entries than the one it was saved
      // from, since members such as Rcnt can be read as table info after a load.
      for (int k = 0; k < x.Info.Count(); ++k)
        EXPECT_EQ(y.Info.Get(x.Info.Item(k).first), x.Info.Item(k).second) << x.Info.Item(k).first;
    }
  }

  std::string folder_;
  std::unique_ptr<TDBConnection> connection_;
};

TEST_F(PackTest, TableWithoutRows) {
  Exec("create table e (a INTEGER, b TEXT)");
  auto pack = PackOf("e", "select * from e");
  std::string file;
  auto back = RoundTrip(*pack, &file);
  // The closing brace in the searched text shows that FldCnt is the last member of TableInfo here.
  EXPECT_NE(file.find("\"Rcnt\":0,\"TName\":\"e\",\"FldCnt\":2}"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Datas\":[]"), std::string::npos) << file;
  EXPECT_EQ(back->Table(0).Rows.size(), 0u);
  // Rcnt is written as a JSON number but comes back through GetTableInfo as text.
  EXPECT_EQ(back->GetTableInfo(back->Table(0), "Rcnt"), "0");
}

TEST_F(PackTest, CellsRoundTrip) {
  // ID and Name are declared with capitals on purpose: the pack is expected to hold field names in
  // lower case.
  Exec("create table c (ID integer, Name TEXT, Pic BLOB, amount REAL, flag BOOLEAN, d DATE, tm TIME, dt DATETIME, "
       "fix DATETIME)");
  // The lambda is called on the spot and writes the bytes 0 to 255 as hex digits, high half first:
  // k = 171 gives "ab". The blob therefore holds each byte value once, zero included.
  Exec("insert into c values (1, '张三', x'" + [] {
         std::string hex;
         const char* digits = "0123456789abcdef";
         for (int k = 0; k < 256; ++k) hex += std::string{digits[k >> 4], digits[k & 15]};
         return hex;
       }() + "', 0.30000000000000004, 1, '2024-05-01', '09:30:15', '2024-05-01 09:30:15', '2024-05-01 09:30:15')");
  // The second row holds NULLs, an empty text and dates in forms other than the usual one, which
  // must come through without being rewritten or refused.
  Exec("insert into c values (2, NULL, NULL, NULL, 0, '2024/3/5', 'n/a', '', '2024-05-01')");
  auto pack = PackOf("c", "select * from c order by id", {{"fix", FIFixTime}});
  const TDBTable& t = pack->Table(0);
  EXPECT_EQ(t.Fields.Names,
            (std::vector<std::string>{"id", "name", "pic", "amount", "flag", "d", "tm", "dt", "fix"}));
  // One code per column in select order: 2 integer, 6 text, 12 blob, 7 real, 8 boolean, 9 date, 10
  // time, 11 datetime. The two DATETIME columns share code 11, so the import type alone makes fix
  // lose its time.
  EXPECT_EQ(t.Fields.Types, (std::vector<uint8_t>{2, 6, 12, 7, 8, 9, 10, 11, 11}));
  ASSERT_EQ(t.Rows.size(), 2u);
  std::string all;
  for (int k = 0; k < 256; ++k) all += static_cast<char>(k);
  // The real has 17 significant digits; with fewer, it would be read back as a different number.
  // The last two cells come from the same database text, and only the FIFixTime one is cut to the
  // date.
  EXPECT_EQ(t.Rows[0].Values, (std::vector<std::string>{"1", "张三", all, "0.30000000000000004", "1", "2024-05-01",
                                                          "09:30:15", "2024-05-01 09:30:15", "2024-05-01"}));
  // NULL text is "\x01", a NULL blob the empty text; dates of another form keep their text.
  EXPECT_EQ(t.Rows[1].Values,
            (std::vector<std::string>{"2", "\x01", "", "\x01", "0", "2024/3/5", "n/a", "", "2024-05-01"}));

  std::string file;
  auto back = RoundTrip(*pack, &file);
  // Plain ASCII: Chinese only as escapes, NULL as \u0001, the blob as Base64.
  for (const char c : file) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_NE(file.find("\"\\u5f20\\u4e09\""), std::string::npos);
  EXPECT_NE(file.find("\"\\u0001\""), std::string::npos);
  // This is the start of the blob's Base64 text: the bytes 00 01 02 become AAEC, and so on. Only a
  // prefix is compared here, while RoundTrip has already compared the whole cell.
  EXPECT_NE(file.find("\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNE"),
            std::string::npos);
  // The single 9 in IptType is FIFixTime and stands at the position of fix, the ninth field.
  EXPECT_NE(file.find("\"FldType\":[2,6,12,7,8,9,10,11,11],\"IptType\":[0,0,0,0,0,0,0,0,9]"), std::string::npos)
      << file;
  EXPECT_EQ(back->Table(0).Rows[0].Values[1], "张三");
}

// The pack file's exact bytes for a fixture of every kind of cell: the stored packs and
// the cloud peer read this text, so a faster writer must give it byte for byte.
TEST_F(PackTest, PackFileBytesStayAsTheyAre) {
  Exec("create table g (id INTEGER, mc TEXT, je REAL, n INTEGER, pic BLOB, rq DATE, fix DATETIME, ok BOOLEAN)");
  // Covers three bytes per Chinese character, quotes and a backslash that need escapes, and a
  // seven-byte blob, whose Base64 text "AP8Q5Litfw==" needs two padding signs.
  Exec("insert into g values (1, '深圳市南山区 \"引号\" \\ 反斜杠', 3.25, -42, x'00ff10e4b8ad7f', '2024-05-01', "
       "'2024-05-01 09:30:15', 1)");
  Exec("insert into g values (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  Exec("insert into g values (3, 'tab\tline\nret\r' || char(1) || char(127) || '€😀', 0.30000000000000004, "
       "9223372036854775807, x'', 'x', '2024-05-01 9:30', 0)");
  Exec("insert into g values (4, cast(x'41c3e282ac80ff42' as text), 1e+20, 0, x'616263', '', '', 'true')");
  auto pack = PackOf("g", "select * from g order by id", {{"fix", FIFixTime}});
  // Pack info is written with &, < and > as entities, so this value appears as {A&amp;B&lt;c&gt;}.
  // Table info is not: the Filter below keeps its quotes and only its Chinese character is
  // escaped.
  pack->SetInfo("Guid", "{A&B<c>}");
  pack->SetInfo("nsrsbh", "91A");
  pack->SetTableInfo(0, "Filter", "mc = '引'");
  // RecCnt was set as text and stays quoted in the file, while the table's own Rcnt is written as
  // a bare number.
  pack->SetTableInfo(0, "RecCnt", "4");
  // Invalid UTF-8 (row 4) is written byte by byte as characters, so it is not loaded back
  // as it was: the file is checked, not the round trip.
  const std::string name = folder_ + "packs/golden.json";
  ASSERT_TRUE(pack->SaveToFile(name));
  // The pieces join into one line of JSON. The byte 0x7f sits in an ordinary literal because a raw
  // string knows no \x escapes. The writer leaves this byte as it is, though it escapes 0x01 just
  // before it.
  const std::string expected =
      R"json({"Guid":"{A&amp;B&lt;c&gt;}","nsrsbh":"91A","PackVer":"1","Tables":[{"TableInfo":{"Filter")json"
      R"json(:"mc = '\u5f15'","RecCnt":"4","Rcnt":4,"TName":"g","FldCnt":8},"Flds":["id","mc","je","n",)json"
      R"json("pic","rq","fix","ok"],"FldType":[2,6,7,2,12,9,11,8],"IptType":[0,0,0,0,0,0,9,0],"Datas":[)json"
      R"json(["1","\u6df1\u5733\u5e02\u5357\u5c71\u533a \"\u5f15\u53f7\" \\ \u53cd\u659c\u6760","3.25",)json"
      R"json("-42","AP8Q5Litfw==","2024-05-01","2024-05-01","1"],["2","\u0001","\u0001","\u0001","","\u)json"
      R"json(0001","\u0001","\u0001"],["3","tab\tline\nret\r\u0001)json"
      "\x7f"
      R"json(\u20ac\ud83d\ude00","0.30000000000000004","9223372036854775807","","x","2024-05-01 9:30",")json"
      R"json(0"],["4","A\u00c3\u20ac\u0080\u00ffB","1e+20","0","YWJj","","","1"]]}]})json";
  EXPECT_EQ(ReadAll(name), expected);
  // Saving again gives the same bytes.
  ASSERT_TRUE(pack->SaveToFile(name));
  // Saving must neither change the pack nor append to the file that is already there.
  EXPECT_EQ(ReadAll(name), expected);

  // Long runs of escaped characters, mixed with plain ones and escapes of every length.
  std::string text;
  std::string escaped;
  // 300 characters of six output bytes each make a long run. At k = 0, 97, 194 and 291 it is
  // broken by a twelve-byte surrogate pair, a control character, a two-byte escape and a plain
  // letter, so the breaks fall at different offsets.
  for (int k = 0; k < 300; ++k) {
    text += "税";
    escaped += "\\u7a0e";
    if (k % 97 == 0) {
      text += "😀\x02Ω\"a";
      escaped += "\\ud83d\\ude00\\u0002\\u03a9\\\"a";
    }
  }
  Exec("create table l (t TEXT)");
  // The text can be put straight between single quotes because it contains none itself.
  Exec("insert into l values ('" + text + "')");
  auto longPack = PackOf("l", "select * from l");
  ASSERT_TRUE(longPack->SaveToFile(name));
  EXPECT_NE(ReadAll(name).find("\"Datas\":[[\"" + escaped + "\"]]"), std::string::npos);
}

TEST_F(PackTest, PackInfoIsEscapedOnceInTheFile) {
  auto pack = NewDataPack();
  pack->SetInfo("Guid", "A&B<c>");
  pack->SetInfoInt("Ver", 3);
  // The value holds both kinds of quotes along with = and &, and must come back unchanged.
  pack->SetInfo("OtherParam", "x=\"1\"&y='2'");
  std::string file;
  auto back = RoundTrip(*pack, &file);
  EXPECT_NE(file.find("\"Guid\":\"A&amp;B&lt;c&gt;\""), std::string::npos) << file;
  EXPECT_NE(file.find("\"Ver\":\"3\""), std::string::npos) << file;
  EXPECT_NE(file.find("\"PackVer\":\"1\""), std::string::npos) << file;
  // Each pass saves what the last one loaded. If loading didn't undo the entities, & would turn
  // into &amp; and then into &amp;amp;, growing with each cycle.
  for (int cycle = 0; cycle < 3; ++cycle) {
    EXPECT_EQ(back->GetInfo("Guid"), "A&B<c>");
    // Pack info names are found regardless of case. Table names are not, see TableAccessChecks.
    EXPECT_EQ(back->GetInfo("guid"), "A&B<c>");
    EXPECT_EQ(back->GetInfo("OtherParam"), "x=\"1\"&y='2'");
    // The new pack is built completely before the assignment frees the old one, so passing *back
    // here is fine.
    back = RoundTrip(*back, &file);
  }
  // "PackVer" is written once, however often the pack went round.
  EXPECT_EQ(file.find("PackVer"), file.rfind("PackVer"));
  // A missing name gives the empty text and no error, so a caller can't tell it from an entry set
  // to "".
  EXPECT_EQ(back->GetInfo("missing"), "");
}

TEST_F(PackTest, TableInfoAndDescription) {
  auto pack = NewDataPack();
  int t = -1;
  // NewTable hands the index of the new table back through its second argument.
  pack->NewTable(1, t);
  pack->Table(t).TName = "t";
  pack->SetTableInfo(t, "Filter", "a<'b'");
  pack->SetTableInfo(t, "RecCnt", "12");
  // The description lives in memory only: it can be read from the table, but nothing of it reaches
  // the file.
  pack->SetTableDesc(t, "<desc>");
  EXPECT_EQ(pack->Table(t).Desc, "<desc>");
  std::string file;
  auto back = RoundTrip(*pack, &file);
  EXPECT_NE(file.find("\"Filter\":\"a<'b'\""), std::string::npos) << file;
  EXPECT_EQ(file.find("desc"), std::string::npos);
  EXPECT_EQ(TBaseDataPackInf::GetTableInfoInt(back->Table(0), "RecCnt", -1), 12);
  // An entry that isn't a number gives the caller's default, here -1.
  EXPECT_EQ(TBaseDataPackInf::GetTableInfoInt(back->Table(0), "Filter", -1), -1);
  // The table's own members are written once after a load.
  auto again = RoundTrip(*back, &file);
  // After a load, Rcnt and FldCnt can also be read as table info. Equal first and last positions
  // show that saving doesn't write them a second time from there.
  EXPECT_EQ(file.find("Rcnt"), file.rfind("Rcnt"));
  EXPECT_EQ(file.find("FldCnt"), file.rfind("FldCnt"));
}

// One input for the reader. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits or underscores.
struct ReaderCase {
  const char* name;
  const char* json;
  const char* error;  // nullptr: loads
};

// Builds on PackTest so that the reader runs with an install folder and a Log folder of its own.
class PackReaderTest : public PackTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(PackReaderTest, ReadsOrRefuses) {
  const ReaderCase& c = GetParam();
  auto pack = NewDataPack();
  if (c.error) {
    try {
      pack->UnPackDatas(c.json);
      // Reached only when the reader accepted a text it should refuse. Without this line such a
      // case would pass.
      ADD_FAILURE() << "loaded";
    } catch (const EDataPackError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  } else {
    EXPECT_NO_THROW(pack->UnPackDatas(c.json));
  }
}

// FldCnt is refused with the same message when it is too large, negative or not a number. An empty
// object is a valid pack without tables. MembersInAnyOrder puts Datas, IptType and Flds ahead of
// TableInfo, so the reader can't rely on knowing the field count when it meets them.
INSTANTIATE_TEST_SUITE_P(
    Packs, PackReaderTest,
    ::testing::Values(
        ReaderCase{"NoFlds", R"({"Tables":[{"TableInfo":{"TName":"t","FldCnt":1},"Datas":[]}]})",
                   "当前不兼容老版数据格式！"},
        ReaderCase{"FldsNotArray", R"({"Tables":[{"TableInfo":{"FldCnt":1},"Flds":"a","Datas":[]}]})",
                   "当前不兼容老版数据格式！"},
        ReaderCase{"NoTableInfo", R"({"Tables":[{"Flds":["a"],"Datas":[]}]})", "缺少TableInfo"},
        ReaderCase{"TableNotObject", R"({"Tables":[["a"]]})", "缺少TableInfo"},
        ReaderCase{"DatasObject", R"({"Tables":[{"TableInfo":{"FldCnt":1},"Flds":["a"],"Datas":{"0":"x"}}]})",
                   "TableDatas要求是一个数组"},
        ReaderCase{"NoDatas", R"({"Tables":[{"TableInfo":{"FldCnt":1},"Flds":["a"]}]})", "TableDatas要求是一个数组"},
        ReaderCase{"TooManyFields", R"({"Tables":[{"TableInfo":{"FldCnt":70000},"Flds":[],"Datas":[]}]})",
                   "UnPackDatas NewTable添加表失败！"},
        ReaderCase{"NegativeFields", R"({"Tables":[{"TableInfo":{"FldCnt":-1},"Flds":[],"Datas":[]}]})",
                   "UnPackDatas NewTable添加表失败！"},
        ReaderCase{"FieldCountText", R"({"Tables":[{"TableInfo":{"FldCnt":"x"},"Flds":[],"Datas":[]}]})",
                   "UnPackDatas NewTable添加表失败！"},
        ReaderCase{"RootArray", R"([1,2])", "数据包不是一个JSON对象"},
        ReaderCase{"Empty", R"({})", nullptr},
        ReaderCase{"MembersInAnyOrder",
                   R"({"Tables":[{"Datas":[["1"]],"IptType":[9],"Flds":["a"],"TableInfo":{"FldCnt":1}}]})", nullptr}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST_F(PackTest, ReaderFillsWhatIsGiven) {
  auto pack = NewDataPack();
  // One text with many irregular inputs: scalars of each JSON kind, nested values, more names and
  // import types than FldCnt allows, and rows that are too long, too short, given as objects or
  // hold cells that aren't text.
  pack->UnPackDatas(R"({"Guid":"g&amp;1","n":5,"f":1.50,"b":true,"z":null,"o":{"k":[1,"\u00e9"]},"Other":[1],
    "Tables":[{"TableInfo":{"TName":"t","FldCnt":3,"Rcnt":2,"ExportMode":"1","Nested":{"a":1},"Arr":[1]},
      "Flds":["a","b","c","extra"],
      "Datas":[["1","2","3","4"],["x"],{"0":"x","2":"z","1":["skipped"]},[1,null,{"q":2}]]},
     {"TableInfo":{"TName":"bin","FldCnt":2},"Flds":["id","pic"],"FldType":[2,12],"IptType":[0,5,7],
      "Datas":[["1","AAEC"],["2",""],["3","abc"]]}]})");
  EXPECT_EQ(pack->GetInfo("Guid"), "g&1");
  EXPECT_EQ(pack->GetInfo("n"), "5");
  // The number keeps the digits it was written with: going through a double would give 1.5.
  EXPECT_EQ(pack->GetInfo("f"), "1.50");
  EXPECT_EQ(pack->GetInfo("b"), "true");
  EXPECT_EQ(pack->GetInfo("z"), "");
  EXPECT_EQ(pack->GetInfo("o"), "{\"k\":[1,\"\\u00e9\"]}");
  // An unknown member that is an array is dropped, unlike an object. Table info follows the same
  // rule, see Arr below.
  EXPECT_FALSE(pack->PackInfo.Contains("Other"));
  ASSERT_EQ(pack->TableCount(), 2);
  const TDBTable& t = pack->Table(0);
  EXPECT_EQ(t.TName, "t");
  EXPECT_EQ(t.Fields.Names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(t.Fields.Types, (std::vector<uint8_t>{0, 0, 0}));  // no FldType: codes 0
  EXPECT_EQ(t.Fields.IptTypes, (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(pack->GetTableInfo(t, "ExportMode"), "1");
  EXPECT_EQ(pack->GetTableInfo(t, "Rcnt"), "2");
  EXPECT_EQ(pack->GetTableInfo(t, "Nested"), "{\"a\":1}");
  EXPECT_FALSE(t.Info.Contains("Arr"));
  ASSERT_EQ(t.Rows.size(), 4u);
  EXPECT_EQ(t.Rows[0].Values, (std::vector<std::string>{"1", "2", "3"}));  // cut to FldCnt
  // A cell missing from a short row becomes the empty text, not the "\x01" that stands for a
  // database NULL.
  EXPECT_EQ(t.Rows[1].Values, (std::vector<std::string>{"x", "", ""}));    // short: empty cells
  // In a row given as an object the member names are positions: "0" and "2" fill the first and
  // third cell. The array under "1" isn't taken as a value, so that cell stays empty.
  EXPECT_EQ(t.Rows[2].Values, (std::vector<std::string>{"x", "", "z"}));   // by position
  // A number is stored as text, a JSON null as the empty text and an object as its JSON text.
  EXPECT_EQ(t.Rows[3].Values, (std::vector<std::string>{"1", "", "{\"q\":2}"}));
  const TDBTable& b = pack->Table(1);
  // The third import type has no field to belong to and is cut off. The log line for bin counts
  // 3/2, given against declared.
  EXPECT_EQ(b.Fields.IptTypes, (std::vector<uint8_t>{0, 5}));
  // Type 12 makes the reader decode the cell: AAEC becomes the bytes 00 01 02. The explicit length
  // is needed because the literal starts with a zero byte.
  EXPECT_EQ(b.Rows[0].Values[1], std::string("\x00\x01\x02", 3));
  EXPECT_EQ(b.Rows[1].Values[1], "");
  EXPECT_EQ(b.Rows[2].Values[1], "");  // not a whole Base64 text
  const std::string log = Log();
  EXPECT_NE(log.find("Flds当前表t字段数异常4/3"), std::string::npos) << log;
  EXPECT_NE(log.find("表t字段数异常4/3"), std::string::npos);
  EXPECT_NE(log.find("表t字段数异常1/3"), std::string::npos);
  EXPECT_NE(log.find("IptType当前表bin字段数异常3/2"), std::string::npos);
}

TEST_F(PackTest, TextThatIsNotJsonIsLoggedAndRaised) {
  auto pack = NewDataPack();
  EXPECT_THROW(pack->UnPackDatas("not json at all"), EDataPackError);
  // Valid JSON up to the point where it breaks off inside a cell, so the error appears when the
  // reader is already deep in the table.
  EXPECT_THROW(pack->UnPackDatas(R"({"Tables":[{"TableInfo":{"FldCnt":1},"Flds":["a"],"Datas":[["x")"),
               EDataPackError);
  EXPECT_NE(Log().find("解包出错"), std::string::npos);
  try {
    // A missing file raises an error that names the full path; the caller doesn't get false.
    NewDataPack()->LoadFromFile(folder_ + "none.json");
    ADD_FAILURE();
  } catch (const EDataPackError& e) {
    EXPECT_EQ(std::string(e.what()), "TBaseDataPackInf 文件" + folder_ + "none.json不存在！");
  }
}

TEST_F(PackTest, TableAccessChecks) {
  auto pack = NewDataPack();
  int t = -1;
  TDBTable* table = pack->NewTable(2, t);
  table->TName = "t";
  table->Fields.Names = {"a", "b"};
  // Runs the call and returns the error's text, so each check below fits on one line. A call that
  // raises nothing gives "no error" and fails the comparison.
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const EDataPackError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // The pack holds one table, so index 1 is the first one out of range.
  EXPECT_EQ(message([&] { pack->Table(1); }), "传入的TblIdx=1；不合法！");
  EXPECT_EQ(message([&] { TBaseDataPackInf::GetRowCount(nullptr); }), "GetRowCount pTheTable不能为Nil");
  EXPECT_EQ(message([&] { TBaseDataPackInf::GetRow(nullptr, 0); }), "GetRow pTheTable不能为Nil");
  // The table has fields but no rows, so even row 0 is out of range, and the message names the
  // table.
  EXPECT_EQ(message([&] { TBaseDataPackInf::GetRow(table, 0); }), "GetRow越界，当前TB:t");
  EXPECT_EQ(message([&] { TBaseDataPackInf::GetRowData(table, 3); }), "GetRowData下标越界!3");
  EXPECT_EQ(message([&] { pack->AppendTableData(4, *connection_->NewQuery()); }),
            "AppendTableData pTheTable未找到 tblIdx = 4");
  int n = 0;
  EXPECT_EQ(message([&] { pack->NewTable(32768, n); }), "字段数32768不合法");
  EXPECT_EQ(pack->GetTableByName("t"), table);
  // Table names are matched with regard to case.
  EXPECT_EQ(pack->GetTableByName("T"), nullptr);
  // Field names are matched with regard to case too. An unknown field isn't raised as an error:
  // the call returns false and leaves a line in the log.
  EXPECT_FALSE(pack->SetFieldIptType(t, "A", FIIgnore));
  EXPECT_NE(Log().find("字段A 在表t中未找到"), std::string::npos);
  EXPECT_TRUE(pack->SetFieldIptType(t, "b", FINeedTran));
  EXPECT_TRUE(TBaseDataPackInf::HasIptType(*table, FINeedTran));
  EXPECT_FALSE(TBaseDataPackInf::HasIptType(*table, FIFixTime));
  pack->Clear();
  EXPECT_EQ(pack->TableCount(), 0);
}

TEST_F(PackTest, IndexesAndMadeValues) {
  Exec("create table p (pid TEXT, name TEXT)");
  // pid holds k2 twice and name has no duplicates, so the same rows serve for an index that can be
  // built and one that can't.
  Exec("insert into p values ('k1', 'a'), ('k2', 'b'), ('k2', 'c')");
  auto pack = PackOf("p", "select * from p");
  TDBTable& t = pack->Table(0);
  int position = -1;
  TValueIndex& index = TBaseDataPackInf::GetFieldIndexList(t, "name", position);
  EXPECT_EQ(position, 1);
  // Asking again gives the same index object, not a second one, so the reference taken above stays
  // the one BuildIndex fills.
  EXPECT_EQ(&TBaseDataPackInf::GetFieldIndexList(t, "name", position), &index);
  EXPECT_TRUE(TBaseDataPackInf::BuildIndex(t, 1));
  EXPECT_EQ(index.Count(), 3);
  try {
    // Position 0 is pid. An index needs unique values, so the second k2 raises an error that names
    // the table and the field.
    TBaseDataPackInf::BuildIndex(t, 0);
    ADD_FAILURE();
  } catch (const EDataPackError& e) {
    EXPECT_EQ(std::string(e.what()), "BuildIndex异常：表p的字段pid有数据重复！");
  }
  try {
    TBaseDataPackInf::GetFieldIndexList(t, "none", position);
    ADD_FAILURE();
  } catch (const EDataPackError& e) {
    EXPECT_EQ(std::string(e.what()), "未找到字段none");
  }
  // Starts with a text so that the check can tell "set to empty" from "left alone": a made value
  // that was never set overwrites it with "".
  std::string value = "old";
  TBaseDataPackInf::GetMakedValueByKey(t, index, value, "b", 0);
  EXPECT_EQ(value, "");
  // The arguments are the value, the key and the position. The index leads from "b" to the second
  // row, and "100" goes into slot 0 of its MakedValues, apart from the query's own cells.
  TBaseDataPackInf::SetMakedValue(t, index, "100", "b", 0);
  TBaseDataPackInf::GetMakedValueByKey(t, index, value, "b", 0);
  EXPECT_EQ(value, "100");
  EXPECT_EQ(t.Rows[1].MakedValues[0], "100");
  try {
    TBaseDataPackInf::GetMakedValueByKey(t, index, value, "zz", 0);
    ADD_FAILURE();
  } catch (const EDataPackError& e) {
    EXPECT_EQ(std::string(e.what()), "表p当前值zz在未找到!");
  }
  try {
    // The table has two fields, so the slots are 0 and 1; position 2 is refused and the message
    // shows 2/2.
    TBaseDataPackInf::SetMakedValue(t, index, "1", "a", 2);
    ADD_FAILURE();
  } catch (const EDataPackError& e) {
    EXPECT_EQ(std::string(e.what()), "SetMakedValue异常iFldIdx=2/2");
  }
}

TEST_F(PackTest, GroupFilters) {
  Exec("create table m (pid TEXT, code TEXT, other TEXT)");
  // The rows bring a quote that must be doubled, a repeated pid, an empty code and a NULL.
  Exec("insert into m values ('O''Brien', 'c1', 'x'), ('Li', 'c1', 'y'), ('O''Brien', '', 'z'), (NULL, 'c2', 'w')");
  auto pack = PackOf("m", "select pid, code, other from m");
  std::string clause;
  // NULL cells are the text "\x01" and take part as the values they are.
  pack->Table(0).Rows.pop_back();
  pack->GetGroupFilter("m", {"pid"}, {"pid"}, clause);
  // O'Brien occurs twice but is listed once, and the values keep the order of the rows rather than
  // being sorted.
  EXPECT_EQ(clause, "pid in ('O''Brien','Li')");
  pack->GetGroupFilter("m", {"code", "pid"}, {"ccode", "ppid"}, clause);
  // The conditions come out in reverse: the last pair, pid to ppid, stands first. The first list
  // names the fields to read, the second the names used in the clause. The empty code is left out.
  EXPECT_EQ(clause, "ppid in ('O''Brien','Li') and ccode in ('c1')");
  // Without fields the clause is set to empty, so the text of the previous call doesn't linger.
  pack->GetGroupFilter("m", {}, {}, clause);
  EXPECT_EQ(clause, "");
  try {
    pack->GetGroupFilter("m", {"pid"}, {}, clause);
    ADD_FAILURE();
  } catch (const EDataPackError& e) {
    EXPECT_EQ(std::string(e.what()), "传入的arrMainGroup与arrSubTBGroup个数必须相同！");
  }
  try {
    // The table is looked up even when there are no fields to filter by.
    pack->GetGroupFilter("none", {}, {}, clause);
    ADD_FAILURE();
  } catch (const EDataPackError& e) {
    EXPECT_EQ(std::string(e.what()), "传入的[none]不存在！");
  }
}

TEST_F(PackTest, BufferCipherAndArchiveGiveTheBufferBack) {
  auto pack = NewDataPack();
  std::string original;
  // 7 and 256 share no factor, so the 1000 bytes run through all 256 values, zero included.
  for (int k = 0; k < 1000; ++k) original += static_cast<char>(k * 7);
  pack->Buffer = original;
  pack->Encrypt();
  EXPECT_NE(pack->Buffer, original);
  // The cipher text comes in whole blocks of eight bytes.
  EXPECT_EQ(pack->Buffer.size() % 8, 0u);
  pack->Decrypt();
  EXPECT_EQ(pack->Buffer, original);
  pack->Zip();
  // A ZIP archive starts with the letters PK, and its entry names are stored uncompressed, so the
  // name can be found in the buffer.
  EXPECT_EQ(pack->Buffer.compare(0, 2, "PK"), 0);
  EXPECT_NE(pack->Buffer.find("ZipFile.data"), std::string::npos);
  pack->Unzip();
  EXPECT_EQ(pack->Buffer, original);
  EXPECT_NE(pack->LogText.find("加密耗时："), std::string::npos);
  EXPECT_NE(pack->LogText.find("数据解压耗时："), std::string::npos);
  // The key is the setting [Keys] "PackCipherKey".
  EXPECT_EQ(brantle::PackCipherKey(), "CorvellPackKey017");
  pack->Buffer = original;
  pack->Encrypt();
  // Kept to compare with the same buffer encrypted under another key.
  const std::string withDefault = pack->Buffer;
  fs::create_directories(folder_ + "AppComs/Main");
  // Written after the first encryption: the same pack object has to pick up the new key at its
  // next call.
  std::ofstream(folder_ + "AppComs/Main/ZevoStatic.cfg") << "[Keys]\nPackCipherKey=AnotherPackKey-17\n";
  pack->Buffer = original;
  pack->Encrypt();
  EXPECT_NE(pack->Buffer, withDefault);
  pack->Decrypt();
  EXPECT_EQ(pack->Buffer, original);
  // 17 bytes, so not a whole number of eight-byte blocks.
  pack->Buffer = "not a cipher text";
  try {
    pack->Decrypt();
    ADD_FAILURE();
  } catch (const EDataPackError& e) {
    // Finding the text at position 0 checks only how the message begins; what follows it is left
    // open.
    EXPECT_EQ(std::string(e.what()).rfind("解密异常！", 0), 0u) << e.what();
  }
  try {
    pack->Unzip();
    ADD_FAILURE();
  } catch (const EDataPackError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("数据解压异常：", 0), 0u) << e.what();
  }
}

TEST_F(PackTest, SaveAndLoadWriteTheirTimingsToTheCloudLog) {
  Exec("create table s (a TEXT)");
  Exec("insert into s values ('x')");
  auto pack = PackOf("s", "select * from s");
  RoundTrip(*pack);
  const std::string log = Log();
  // Only the text in front of each duration is checked, since the measured time differs from run
  // to run.
  EXPECT_NE(log.find("AppendTableData s,字段数1 记录数1 耗时："), std::string::npos) << log;
  EXPECT_NE(log.find("PackDatas 耗时："), std::string::npos);
  EXPECT_NE(log.find("保存文件耗时："), std::string::npos);
  EXPECT_NE(log.find("读文件耗时："), std::string::npos);
  EXPECT_NE(log.find("解包耗时："), std::string::npos);
}

}  // namespace
}  // namespace corvell::cloud
