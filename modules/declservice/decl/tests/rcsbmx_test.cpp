// The daily-declaration line: its employee lines downloaded from the authority peer
// ("0010" for an assessed item, "0022" for a declared line) through the real network
// component, kept in memory or stored under the line's head, searched and paged, and
// exported to a workbook.
#include <unistd.h>

#include <functional>

#include "baseservice/base64.h"
#include "declservice/rcsbmx.h"
#include "rcsbbed.h"
#include "workbook/workbook.h"

namespace rcsbtest {
namespace {

using declservice::IRcsbMx;
using sim::authority::TScriptKind;

constexpr const char* kItem = "H0000000000000000001";  // the seed's first assessed item

// A line whose employee lines the test may set directly.
class TTestLine : public declservice::TRcsbMx {
 public:
  // Replaces the held list outright by dumping the test's JSON and parsing it into the service's
  // own JSON type. Neither the downloaded flag nor the results kept from an earlier search is
  // touched here, and the rescanning test further down depends on that.
  void SetEmployees(const json& lines) { employees_ = declservice::dao::Json::parse(lines.dump()); }
};

// Builds a line whose codes and period agree with the row StoreLine writes and which reappear in
// the downloaded employees. The default zbID of -1 means no stored head, so a download stays in
// memory; tests of storing pass the id they gave to StoreLine.
Ref<TTestLine> AssessedLine(const std::string& dwhdid = kItem, int32_t zbID = -1) {
  Ref<TTestLine> line(new TTestLine());
  line->SetDwhdid(dwhdid);
  line->SetZbID(zbID);
  line->SetSblsh("B0000000000000000001");
  line->SetXxh("1");
  line->SetZgswjgDm(kOffice);
  line->SetSbjbjgDm(kAgency);
  line->SetDwsbbm("320100000001");
  line->SetFkssqq("2026-12-01");
  line->SetFkssqz("2026-12-31");
  line->SetZsxmDm("10212");
  line->SetZspmDm("102121000");
  line->SetZszmDm("102121001");
  return line;
}

// Reads the complete list through GetMxJson, with no filter or paging involved, so it shows what
// the line holds rather than what a search finds.
json Employees(IRcsbMx& line) {
  std::string text;
  line.GetMxJson(text);
  return json::parse(text);
}

// The list starts as "unset", which is not JSON, so a GetData that reports success without writing
// its output makes the parse throw instead of passing unnoticed. The defaults of -1 ask for all
// matches on one page.
json Page(IRcsbMx& line, const json& filter, int32_t pageNo = -1, int32_t pageSize = -1) {
  std::string list = "unset";
  EXPECT_TRUE(line.GetData(filter.dump(), list, pageNo, pageSize)) << line.GetErrorMsg();
  return json::parse(list);
}

// The element holding the result code is a parameter because the successful "0022" replies are
// built with "cljgcode", while those of "0010" use "code".
std::string XmlReply(const std::string& inner, const char* code = "00000", const char* codeName = "code") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML><") + codeName + ">" + code + "</" + codeName +
         "><message>成功</message>" + inner + "</taxML>";
}

// One line of the assessed item's stored head.
void StoreLine(int64_t zbID, const std::string& dwhdid = kItem) {
  // The row is written with sfyxzrymx 0, so a test that later reads 1 knows the download set it.
  // The three placeholders take zbID, dwhdid and the agency, in that order.
  Exec("insert into sb_rcsbmxb (zbID, dwhdid, sblsh, xxh, sbjbjgdm, dwsbbm, zsxmdm, zspmdm, zszmdm, jfrs, jfjs, fl, "
       "yjfe, sfyrymx, jhsx, sfyxzrymx, sjly, ssqq, ssqz) values (?, ?, 'B0000000000000000001', '1', ?, "
       "'320100000001', '10212', '102121000', '102121001', 3, 19000, 0.16, 3040, 1, '1', 0, '01', '2026-12-01', "
       "'2026-12-31')",
       {zbID, dwhdid, std::string(kAgency)});
}

// The routes of both codes are cleared before and after each test, so that an answer arranged by
// one test cannot serve the next.
class EmployeeDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    for (const char* code : {"0010", "0022"}) ClearRoute(code);
  }
  void TearDown() override {
    for (const char* code : {"0010", "0022"}) ClearRoute(code);
  }
};

// ---- "0010" ----

TEST_F(EmployeeDownloadTest, AssessedItemGivesEachEmployeeOnceAndAsksOnlyOnce) {
  Ref<TTestLine> line = AssessedLine();
  TFakeProgress progress;
  ASSERT_TRUE(line->YgmxhdxxXz(false, &progress, 100)) << line->GetErrorMsg();
  EXPECT_TRUE(line->GetSfyxzrymx());
  const json lines = Employees(*line);
  // The first employee is listed twice (two registrations of the same item).
  ASSERT_EQ(lines.size(), 3u) << lines.dump();
  // The names are compared as an ordered list: the repeated entry has to go while the remaining
  // employees keep the order of the reply.
  std::vector<std::string> names;
  for (const json& l : lines) names.push_back(l.at("xm"));
  EXPECT_EQ(names, (std::vector<std::string>{"张伟", "李娜", "王强"}));
  const json expected = {{"dwhdid", kItem},      {"rydjxh", "20113200000000000011"},
                         {"xm", "张伟"},          {"zjlx", "201"},
                         {"zjhm", "320102199001010011"}, {"ssqq", "2026-12-01"},
                         {"ssqz", "2026-12-31"},  {"swjgdm", kOffice},
                         {"sbjbjgdm", kAgency},   {"dwsbbm", "320100000001"},
                         {"grsbbm", "3201000011"}, {"zsxmdm", "10212"},
                         {"zspmdm", "102121000"}, {"zszmdm", "102121001"},
                         {"jfjs", 6000.0},        {"fl", 0.16},
                         {"yjfe", 960.0},         {"zzgz", 6000.0}};
  // Whole objects are compared, so a surplus field fails the test just as a wrong value does. The
  // amounts are consistent: 6000 at a rate of 0.16 gives 960.
  EXPECT_EQ(lines[0], expected);
  EXPECT_EQ(line->GetCount("{}"), 3);
  EXPECT_EQ(Count("sb_rcsbryjfmxb"), 0);  // kept in memory

  // The body: the serial and the assessment id, in this order, without blanks.
  std::vector<std::string> bodies = g_peer->Bodies(PathOf("0010"));
  ASSERT_EQ(bodies.size(), 1u);
  // The serial is not known beforehand, so it is taken from the body that was sent and put into
  // the expected text. Comparing text rather than parsed JSON is what fixes the member order and
  // the absence of blanks.
  const std::string serial = json::parse(bodies[0]).at("yblsh");
  EXPECT_FALSE(serial.empty());
  EXPECT_EQ(bodies[0], R"({"yblsh":")" + serial + R"(","hdid":")" + kItem + R"("})");
  // Share 100: a tenth first, four tenths in the post, two tenths after the parse.
  ASSERT_GE(progress.positions.size(), 2u);
  EXPECT_EQ(progress.positions.front(), 10);
  // 10 + 40 + 20 makes 70. The last 30 of the share are not used by a line kept in memory; the
  // test with a stored head reaches 100.
  EXPECT_EQ(progress.GetPosition(), 70);

  // Downloaded once: the next call answers at once.
  ASSERT_TRUE(line->YgmxhdxxXz(false, &progress, 100));
  EXPECT_EQ(g_peer->Bodies(PathOf("0010")).size(), 1u);
  // A call answered from the first download must not add its share to the progress a second time.
  EXPECT_EQ(progress.GetPosition(), 70);
}

TEST_F(EmployeeDownloadTest, RepeatedEmployeeOfAReplyIsDroppedAndBadNumbersReadZero) {
  // One entry covers three ways of reading a number: "abc" becomes 0, " 12.5 " is read despite its
  // blanks, and the wage element is left out altogether. The same text is placed twice in the
  // reply to provoke the dropping of repeats.
  const std::string person =
      "<sbfYghdmx><yghdid>R1</yghdid><xm>赵六</xm><sfzjlxDm>201</sfzjlxDm><sfzjhm>X1</sfzjhm>"
      "<ygsbbm>G1</ygsbbm><jfjs>abc</jfjs><jfbl>0.0075</jfbl><yjfe> 12.5 </yjfe></sbfYghdmx>";
  Script("0010", TScriptKind::Data, "", XmlReply("<sbfYghdmxList>" + person + person + "</sbfYghdmxList>"));
  Ref<TTestLine> line = AssessedLine();
  ASSERT_TRUE(line->YgmxhdxxXz(false, nullptr, 100)) << line->GetErrorMsg();
  const json lines = Employees(*line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(line->GetCount("{}"), 1);
  EXPECT_EQ(lines[0].at("jfjs"), 0.0);
  EXPECT_EQ(lines[0].at("fl"), 0.0075);
  EXPECT_EQ(lines[0].at("yjfe"), 12.5);
  EXPECT_EQ(lines[0].at("zzgz"), 0.0);  // missing
}

// A gzip member of the text whose CRC no longer matches.
std::string BrokenGzipData() {
  std::string member = TAuthorityPeer::GzipBytes(XmlReply("<sbfYghdmxList></sbfYghdmxList>"));
  // A gzip member ends with a four-byte CRC followed by a four-byte length, so the byte eight from
  // the end is the first of the CRC. XOR with a nonzero value is certain to change it, while the
  // compressed data stays intact and only the checksum is wrong.
  member[member.size() - 8] = static_cast<char>(member[member.size() - 8] ^ 0x5A);
  return TAuthorityPeer::Base64Encode(member);
}

// Each case must fail with its own text and leave the downloaded flag unset. For the business code
// and the refused poll, the expected text carries the reply's code but not the wording scripted
// with it, such as "服务端的话".
TEST_F(EmployeeDownloadTest, RefusedOrDamagedRepliesLeaveTheLineUndownloaded) {
  struct TCase {
    const char* name;
    std::function<void()> arrange;
    std::string expected;  // empty: the network component's text
  };
  const TCase cases[] = {
      {"business code", [] { Script("0010", TScriptKind::BusinessCode, "E001", "x"); }, "【E001】核定信息有误"},
      {"refused poll",
       [] { Script("0010", TScriptKind::NotReady, "E002", "服务端的话"); },
       "[E002]任务处理失败"},
      {"no list", [] { Script("0010", TScriptKind::Data, "", XmlReply("")); }, "反馈报文缺少<sbfYghdmxList>节点。"},
      {"broken gzip", [] { AnswerPolled("0010", BrokenGzipData()); }, "反馈报文异常"},
      {"not xml", [] { Script("0010", TScriptKind::Data, "", "no xml here"); }, "反馈报文异常"},
      {"refused request", [] { Script("0010", TScriptKind::Error, "E009", "拒绝"); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without clearing both the route and the scripts, the answer arranged for the previous case
    // could still be served to this one.
    ClearRoute("0010");
    g_peer->ClearScripts();
    c.arrange();
    Ref<TTestLine> line = AssessedLine();
    // An old employee is put in first so that the emptying of the list can be seen. It is checked
    // only for replies that cannot be read, which must leave an empty array; the other cases make
    // no statement about the list.
    line->SetEmployees(json::array({{{"xm", "旧"}}}));
    EXPECT_FALSE(line->YgmxhdxxXz(false, nullptr, 100));
    EXPECT_EQ(line->GetErrorMsg(), c.expected.empty() ? NetworkText() : c.expected);
    // Where the expected text is the network component's, the comparison above would also hold if
    // both were empty; this check rules that out.
    EXPECT_FALSE(line->GetErrorMsg().empty());
    EXPECT_FALSE(line->GetSfyxzrymx());
    if (c.expected == "反馈报文异常") {
      EXPECT_EQ(Employees(*line), json::array());
    }
  }
  // Failed downloads may be tried again.
  ClearRoute("0010");
  g_peer->ClearScripts();
  Ref<TTestLine> line = AssessedLine();
  EXPECT_TRUE(line->YgmxhdxxXz(false, nullptr, 100)) << line->GetErrorMsg();
}

TEST_F(EmployeeDownloadTest, ATaskTableThatDoesNotPollTheCodeIsAFailure) {
  bool ok = true;
  std::string networkText;
  Ref<TTestLine> line = AssessedLine();
  {
    // The changed task table is confined to this block. The network text is copied before the
    // block ends, so that whatever happens on leaving it cannot affect the text compared below.
    TUnpolledTask unpolled("0010");
    ok = line->YgmxhdxxXz(false, nullptr, 100);
    networkText = NetworkText();
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(line->GetErrorMsg(), networkText);
  EXPECT_FALSE(line->GetSfyxzrymx());
}

// With a stored head the employees go to sb_rcsbryjfmxb and the line's own row is marked, so both
// the rows and sfyxzrymx are read back from the database, besides the flag of the object.
TEST_F(EmployeeDownloadTest, LineOfAStoredHeadStoresItsEmployeesAndReadsThemBack) {
  StoreHead(5, 1);
  StoreLine(5);
  Ref<TTestLine> line = AssessedLine(kItem, 5);
  TFakeProgress progress;
  ASSERT_TRUE(line->YgmxhdxxXz(true, &progress, 100)) << line->GetErrorMsg();
  EXPECT_EQ(progress.GetPosition(), 100);
  EXPECT_EQ(Column("select count(*) as v from sb_rcsbryjfmxb where zbID = 5"), std::vector<std::string>{"3"});
  EXPECT_EQ(Column("select sfyxzrymx as v from sb_rcsbmxb where zbID = 5"), std::vector<std::string>{"1"});
  EXPECT_TRUE(line->GetSfyxzrymx());

  // Counted and paged from the table now, not from memory.
  const json filter = {{"zbid", 5}, {"dwhdid", kItem}};
  EXPECT_EQ(line->GetCount(filter.dump()), 3);
  // The row is deleted behind the line's back. A count served from memory would still be 3, so the
  // 2 that follows proves that the table is asked. The page after it must agree and hold two rows.
  Exec("delete from sb_rcsbryjfmxb where xm = '李娜'");
  EXPECT_EQ(line->GetCount(filter.dump()), 2);
  const json rows = Page(*line, filter, 1, 10);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("xm"), "张伟");
  EXPECT_EQ(rows[0].at("yjfe"), 960.0);
}

TEST_F(EmployeeDownloadTest, StoreRefusalBecomesTheLinesTextAndLeavesItUndownloaded) {
  StoreHead(5, 1);
  StoreLine(5);
  // The trigger makes SQLite abort each insert of an employee. The line has to report its general
  // database text, not the trigger's "refused", and no employee row may remain.
  Exec("create trigger refuse_person before insert on sb_rcsbryjfmxb begin select raise(abort, 'refused'); end");
  Ref<TTestLine> line = AssessedLine(kItem, 5);
  EXPECT_FALSE(line->YgmxhdxxXz(true, nullptr, 100));
  // Dropped as soon as the call is over, so that the trigger does not refuse inserts made after
  // this test.
  Exec("drop trigger refuse_person");
  EXPECT_EQ(line->GetErrorMsg(), "数据库执行失败");
  EXPECT_FALSE(line->GetSfyxzrymx());
  EXPECT_EQ(Count("sb_rcsbryjfmxb"), 0);
}

TEST_F(EmployeeDownloadTest, BodyValuesAreEscaped) {
  // The id contains a quote and a backslash. Put into the body unescaped, it would break the JSON
  // or change its members; parsing the body must give back the same id and exactly two members.
  Ref<TTestLine> line = AssessedLine("a\"b\\c");
  EXPECT_FALSE(line->YgmxhdxxXz(false, nullptr, 100));  // the peer knows no such assessment
  const std::vector<std::string> bodies = g_peer->Bodies(PathOf("0010"));
  ASSERT_EQ(bodies.size(), 1u);
  const json body = json::parse(bodies[0]);
  EXPECT_EQ(body.at("hdid"), "a\"b\\c");
  EXPECT_EQ(body.size(), 2u);
}

// ---- "0022" ----

std::string DeclaredPerson(const std::string& sbbm, const std::string& wage) {
  // A declared entry carries the employee's number, codes and amounts but no name or identity
  // document. Those must come from the local employees, matched by this number, which is returned
  // as "grsbbm".
  return "<sbfRysbMx><sbbm>" + sbbm +
         "</sbbm><zsxmDm>10212</zsxmDm><zspmDm>102121000</zspmDm><zszmDm>102121001</zszmDm><jfjs>6000.00</jfjs>"
         "<fl>0.16</fl><yjfe>960.00</yjfe><zggz>" +
         wage + "</zggz></sbfRysbMx>";
}

// Of the three declared persons the middle one, 3209999999, has no local employee. The other two
// must be kept in the order of the reply, completed with local data, and stored under head 7.
TEST_F(EmployeeDownloadTest, DeclaredLineTakesTheLocalEmployeesAndLeavesOutUnknownOnes) {
  StoreSeedEmployees();
  StoreHead(7, 1);
  StoreLine(7);
  Script("0022", TScriptKind::Data, "",
         XmlReply("<sbfRysbMxList>" + DeclaredPerson("3201000011", "6100.5") + DeclaredPerson("3209999999", "1") +
                      DeclaredPerson("3201000012", "8000") + "</sbfRysbMxList>",
                  "00000", "cljgcode"));
  Ref<TTestLine> line = AssessedLine(kItem, 7);
  TFakeProgress progress;
  ASSERT_TRUE(line->SbmxjlXz("V7", &progress, 100)) << line->GetErrorMsg();
  EXPECT_TRUE(line->GetSfyxzrymx());
  EXPECT_EQ(progress.GetPosition(), 100);
  const json lines = Employees(*line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("rydjxh"), "20113200000000000011");
  EXPECT_EQ(lines[0].at("xm"), "张伟");
  EXPECT_EQ(lines[0].at("zjlx"), "201");
  EXPECT_EQ(lines[0].at("zjhm"), "320102199001010011");
  EXPECT_EQ(lines[0].at("grsbbm"), "3201000011");
  EXPECT_EQ(lines[0].at("zzgz"), 6100.5);
  EXPECT_EQ(lines[0].at("ssqq"), "2026-12-01");
  EXPECT_EQ(lines[1].at("xm"), "李娜");
  // SQLite compares text by bytes by default, which puts 张 (U+5F20) before 李 (U+674E). The wage is
  // printed with two decimals, so 6100.5 reads 6100.50.
  EXPECT_EQ(Column("select xm || '/' || zjlx || '/' || printf('%.2f', zzgz) as v from sb_rcsbryjfmxb where zbID = 7 "
                   "order by xm"),
            (std::vector<std::string>{"张伟/201/6100.50", "李娜/201/8000.00"}));
  EXPECT_EQ(Column("select sfyxzrymx as v from sb_rcsbmxb where zbID = 7"), std::vector<std::string>{"1"});

  const std::vector<std::string> bodies = g_peer->Bodies(PathOf("0022"));
  ASSERT_EQ(bodies.size(), 1u);
  const std::string serial = json::parse(bodies[0]).at("yblsh");
  // The voucher number given to the call is sent as "yzpzxh", followed by the line's own sblsh and
  // xxh. The text comparison fixes the order of all four members.
  EXPECT_EQ(bodies[0], R"({"yblsh":")" + serial + R"(","yzpzxh":"V7","sblsh":"B0000000000000000001","xxh":"1"})");

  ASSERT_TRUE(line->SbmxjlXz("V7", nullptr, 100));
  EXPECT_EQ(g_peer->Bodies(PathOf("0022")).size(), 1u);
}

// An empty list and a list with only unknown employees end in the same text asking to retry later.
// Neither counts as downloaded, so a line without any usable employee can be asked for again.
TEST_F(EmployeeDownloadTest, DeclaredLineRefusals) {
  StoreSeedEmployees();
  struct TCase {
    const char* name;
    std::function<void()> arrange;
    std::string expected;
  };
  const TCase cases[] = {
      {"empty list",
       [] { Script("0022", TScriptKind::Data, "", XmlReply("<sbfRysbMxList/>", "00000", "cljgcode")); },
       "数据正在处理中，请稍后重试。"},
      {"only unknown employees",
       [] {
         Script("0022", TScriptKind::Data, "",
                XmlReply("<sbfRysbMxList>" + DeclaredPerson("X", "1") + "</sbfRysbMxList>", "00000", "cljgcode"));
       },
       "数据正在处理中，请稍后重试。"},
      {"result code", [] { Script("0022", TScriptKind::BusinessCode, "20001", "无明细"); }, "【20001】申报明细不存在"},
      {"no list", [] { Script("0022", TScriptKind::Data, "", XmlReply("", "00000", "cljgcode")); },
       "反馈报文缺少<sbfRysbMxList>节点"},
      {"not xml", [] { Script("0022", TScriptKind::Data, "", "<a><b></a>"); }, "系统异常，请稍后再试"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_peer->ClearScripts();
    c.arrange();
    Ref<TTestLine> line = AssessedLine(kItem, 7);
    EXPECT_FALSE(line->SbmxjlXz("V7", nullptr, 100));
    EXPECT_EQ(line->GetErrorMsg(), c.expected);
    EXPECT_FALSE(line->GetSfyxzrymx());
  }
  EXPECT_EQ(Count("sb_rcsbryjfmxb"), 0);
  // Every call asked the peer again.
  EXPECT_EQ(g_peer->Bodies(PathOf("0022")).size(), std::size(cases));
}

// ---- Search and paging in memory ----

json Person(const std::string& xm, const std::string& zjlx, const std::string& zjhm) {
  // Only the three fields the searches filter on are filled; the other columns do not matter to
  // these tests.
  return {{"xm", xm}, {"zjlx", zjlx}, {"zjhm", zjhm}};
}

json Names(const json& rows) {
  json out = json::array();
  for (const json& row : rows) out.push_back(row.at("xm"));
  return out;
}

// The values are chosen to overlap: "0012" occurs in the numbers of 张伟, 张小明 and Lily, but 张小明 has
// type 208. A filter for type 201 and "0012" therefore leaves 张伟 and Lily, which shows that both
// conditions must hold.
const json kFive = json::array({Person("张伟", "201", "320100120001"), Person("李娜", "201", "320100340002"),
                                Person("张小明", "208", "E0012"), Person("Lily", "201", "AB0012CD"),
                                Person("王强", "201", "320100560003")});

// Name and number match on a part of the value: "LI" finds Lily, and "ab0012" finds AB0012CD.
// Blanks around a filter text are ignored, and a search without matches is a success with an empty
// array.
TEST(EmployeeSearchTest, FiltersTrimmedAndCaseBlind) {
  Ref<TTestLine> line = AssessedLine();
  line->SetEmployees(kFive);
  struct TCase {
    json filter;
    json names;
  };
  const TCase cases[] = {
      {json::object(), {"张伟", "李娜", "张小明", "Lily", "王强"}},
      {{{"xm", " 张 "}}, {"张伟", "张小明"}},
      {{{"zjlx", "201"}, {"zjhm", "0012"}}, {"张伟", "Lily"}},
      {{{"zjhm", "ab0012"}}, {"Lily"}},
      {{{"xm", "LI"}}, {"Lily"}},
      {{{"zjlx", " 208 "}}, {"张小明"}},
      {{{"xm", "无此人"}}, json::array()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.filter.dump());
    EXPECT_EQ(Names(Page(*line, c.filter)), c.names);
    // The count must agree with the number of rows that the unpaged search returned for the same
    // filter.
    EXPECT_EQ(line->GetCount(c.filter.dump()), static_cast<int32_t>(c.names.size()));
  }
}

// Changing the employees does not by itself discard kept results. An empty filter scans again, so
// the added Lisa raises 5 rows to 6, whereas a nonempty filter equal to the previous one returns
// what was found before.
TEST(EmployeeSearchTest, EmptyFilterRescansWhileARepeatedFilterKeepsItsResults) {
  Ref<TTestLine> line = AssessedLine();
  line->SetEmployees(kFive);
  EXPECT_EQ(Page(*line, json::object()).size(), 5u);
  json more = kFive;
  more.push_back(Person("Lisa", "201", "9"));
  line->SetEmployees(more);
  EXPECT_EQ(Page(*line, json::object()).size(), 6u);  // rescanned

  EXPECT_EQ(Names(Page(*line, {{"xm", "li"}})), json({"Lily", "Lisa"}));
  // Lisa is no longer in the list from here on. Seeing her in the next result proves that it was
  // kept from the search for "li", since " LI " is the same text once trimmed and compared without
  // case.
  line->SetEmployees(kFive);
  // The same texts ignoring case: the previous results stand.
  EXPECT_EQ(Names(Page(*line, {{"xm", " LI "}})), json({"Lily", "Lisa"}));
  EXPECT_EQ(Names(Page(*line, {{"xm", "lil"}})), json({"Lily"}));
}

TEST(EmployeeSearchTest, PagesOfTheResults) {
  Ref<TTestLine> line = AssessedLine();
  line->SetEmployees(kFive);
  struct TCase {
    int32_t page, size;
    json names;
  };
  // Pages count from 1: page 2 of size 2 skips (2 - 1) * 2 = 2 rows and gives the third and
  // fourth, page 3 holds only the fifth, and page 4 is empty. In the cases where page or size is
  // zero or negative, all rows are returned.
  const TCase cases[] = {{2, 2, {"张小明", "Lily"}}, {3, 2, {"王强"}}, {4, 2, json::array()},
                         {0, 2, {"张伟", "李娜", "张小明", "Lily", "王强"}}, {1, 0, {"张伟", "李娜", "张小明", "Lily", "王强"}},
                         {-1, -1, {"张伟", "李娜", "张小明", "Lily", "王强"}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.size));
    EXPECT_EQ(Names(Page(*line, json::object(), c.page, c.size)), c.names);
  }
}

TEST(EmployeeSearchTest, AFilterThatIsNoObjectIsLoggedAndAnswersFalse) {
  Ref<TTestLine> line = AssessedLine();
  line->SetEmployees(kFive);
  // Remembers where the log ends, so that the search below finds only text written by this test's
  // calls.
  const size_t mark = LogText().size();
  std::string list;
  EXPECT_FALSE(line->GetData("not json", list, -1, -1));
  EXPECT_EQ(list, "[]");
  // "[1]" is valid JSON but no object, so it must be refused just like text that does not parse; a
  // count can only show this as 0.
  EXPECT_EQ(line->GetCount("[1]"), 0);
  EXPECT_NE(LogText().find("[THdsbMx.MemorySearch]异常：", mark), std::string::npos);
}

// ---- Export ----

class EmployeeExportTest : public ::testing::Test {
 protected:
  // The export writes into an existing copy of the template, so each test gets a fresh one in a
  // directory named after the process id, which keeps concurrent runs apart. The header cell is
  // read beforehand for comparison with the exported sheets; CellText takes the column first, then
  // the row, both from 0.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dunwick_rcsbmx_export_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    file_ = dir_ / "人员明细.xlsx";
    fs::copy_file(g_m7 / "Templates" / "Export" / "员工参保信息表.xlsx", file_, fs::copy_options::overwrite_existing);
    workbook::TWorkbook book;
    book.Open(file_.string());
    header_ = book.Sheet(0).CellText(1, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The values exercise the formatting: 6000.125 lies exactly between two cents, and the rate
  // alternates between 0.0075 for the first, third and further odd rows and 0.07 for the even
  // ones.
  static json Rows(size_t n) {
    json rows = json::array();
    for (size_t i = 0; i < n; ++i)
      rows.push_back({{"xm", "员工" + std::to_string(i + 1)},
                      {"zjlx", "201"},
                      {"zjhm", "ID" + std::to_string(i + 1)},
                      {"zzgz", 8000},
                      {"jfjs", 6000.125},
                      {"fl", i % 2 ? 0.07 : 0.0075},
                      {"yjfe", 1234.5},
                      {"grsbbm", "G" + std::to_string(i + 1)}});
    return rows;
  }

  fs::path dir_, file_;
  std::string header_;
};

TEST_F(EmployeeExportTest, RowsAreNumberedAndFormattedBelowTheHeader) {
  Ref<TTestLine> line = AssessedLine();
  line->SetEmployees(Rows(12));
  TFakeProgress progress;
  ASSERT_TRUE(line->ExportToXLS(file_.string(), "{}", 100, &progress)) << line->GetErrorMsg();
  EXPECT_GE(progress.GetPosition(), 5);
  EXPECT_LE(progress.GetPosition(), 100);
  workbook::TWorkbook book;
  book.Open(file_.string());
  ASSERT_EQ(book.SheetCount(), 1);  // the template sheet is gone
  workbook::TWorksheet& sheet = book.Sheet(0);
  EXPECT_EQ(sheet.CellText(1, 0), header_);
  // The running number is padded to the width of the total: 12 rows need two digits, so the first
  // reads 01.
  EXPECT_EQ(sheet.CellText(0, 1), "01");
  EXPECT_EQ(sheet.CellText(0, 12), "12");
  EXPECT_EQ(sheet.CellText(0, 13), "");
  // The formatted first row: type 201 is replaced by its name, amounts get thousands separators
  // and two decimals, 6000.125 is rounded up to 6,000.13, and the rate 0.0075 becomes 0.75%.
  const std::vector<std::string> first = {"01",       "员工1",    "居民身份证", "ID1", "8,000.00",
                                          "6,000.13", "0.75%",    "1,234.50",   "G1"};
  for (int col = 0; col < 9; ++col) EXPECT_EQ(sheet.CellText(col, 1), first[col]) << col;
  // The second row has the rate 0.07, shown as 7% and not 7.00%: a percentage carries no needless
  // decimals.
  EXPECT_EQ(sheet.CellText(6, 2), "7%");
}

TEST_F(EmployeeExportTest, AfterFiveThousandRowsANewCopyOfTheTemplateFollows) {
  Ref<TTestLine> line = AssessedLine();
  // One row more than a sheet takes, so the second sheet holds just a single employee.
  line->SetEmployees(Rows(5001));
  ASSERT_TRUE(line->ExportToXLS(file_.string(), "{}", 100, nullptr)) << line->GetErrorMsg();
  workbook::TWorkbook book;
  book.Open(file_.string());
  ASSERT_EQ(book.SheetCount(), 2);
  workbook::TWorksheet& first = book.Sheet(0);
  workbook::TWorksheet& second = book.Sheet(1);
  EXPECT_EQ(first.CellText(1, 0), header_);
  EXPECT_EQ(second.CellText(1, 0), header_);
  EXPECT_EQ(first.CellText(0, 1), "0001");
  EXPECT_EQ(first.CellText(0, 5000), "5000");
  EXPECT_EQ(first.CellText(0, 5001), "");
  // Numbering runs on across sheets while the row position starts again below the header: employee
  // 5001 stands in row 1 of the second sheet. The padding follows the total of 5001, hence 0001 on
  // the first sheet.
  EXPECT_EQ(second.CellText(0, 1), "5001");
  EXPECT_EQ(second.CellText(1, 1), "员工5001");
  EXPECT_EQ(second.CellText(0, 2), "");
}

TEST_F(EmployeeExportTest, MissingFileOrNoRowsFail) {
  Ref<TTestLine> line = AssessedLine();
  // The line has no employees yet either, so this also shows that the file is checked before the
  // rows.
  EXPECT_FALSE(line->ExportToXLS((dir_ / "missing.xlsx").string(), "{}", 100, nullptr));
  EXPECT_EQ(line->GetErrorMsg(), "目标文件不存在。");
  EXPECT_FALSE(line->ExportToXLS(file_.string(), "{}", 100, nullptr));
  EXPECT_EQ(line->GetErrorMsg(), "无人员信息可导出。");
  line->SetEmployees(Rows(3));
  // A filter that matches nobody is treated like an empty list, even though the line now has three
  // employees.
  EXPECT_FALSE(line->ExportToXLS(file_.string(), R"({"xm":"无此人"})", 100, nullptr));
  EXPECT_EQ(line->GetErrorMsg(), "无人员信息可导出。");
}

TEST_F(EmployeeExportTest, AFileThatIsNoWorkbookIsLeftAsItWas) {
  const fs::path plain = dir_ / "plain.xlsx";
  // The temporary stream is closed at the end of this statement, so the content is on disk before
  // the export opens the file.
  std::ofstream(plain) << "not a workbook";
  Ref<TTestLine> line = AssessedLine();
  // With rows present and the file in place, the two earlier refusals do not apply and the export
  // gets as far as opening the workbook. That failure must come back as false with a text and a
  // log entry, not as an exception.
  line->SetEmployees(Rows(2));
  const size_t mark = LogText().size();
  EXPECT_FALSE(line->ExportToXLS(plain.string(), "{}", 100, nullptr));
  EXPECT_FALSE(line->GetErrorMsg().empty());
  EXPECT_NE(LogText().find("[TRcsbMx.ExportToXLS]异常：", mark), std::string::npos);
  std::ifstream in(plain);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "not a workbook");
}

}  // namespace
}  // namespace rcsbtest
