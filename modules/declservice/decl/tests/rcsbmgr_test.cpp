// The daily declaration manager against the authority peer through the real network
// component: the TaxML request and its send ("0008"), the result ("0009"), voids ("0018",
// "0019"), the declared-record download ("0020") and its browsing, and deduction results.
#include <functional>

#include <pugixml.hpp>

#include "baseservice/base64.h"
#include "declservice/declimpl.h"
#include "declservice/items.h"
#include "declservice/rcsbmgr.h"
#include "declservice/rcsbmx.h"
#include "declservice/taxml.h"
#include "rcsbbed.h"
#include "win/text.h"

namespace rcsbtest {
namespace {

using declservice::IItems;
using declservice::IRcsbMx;
using declservice::TItems;
using sim::authority::TScriptKind;

// The daily manager with what a test needs to see: how often SaveSbxx ran, a SaveSbxx
// that fails, and the downloaded records.
class TTestMgr : public declservice::TRcsbMgr {
 public:
  // Counts calls, not successful stores: the step up comes before the failSave check, so a save
  // that fails still counts as one.
  int saves = 0;
  bool failSave = false;
  // Puts records in place without a download, so browsing can be tested with no request. They
  // travel as JSON text because the manager holds its own Json type, which need not be the test's.
  void SetDownloaded(const json& records) { downloaded_ = declservice::dao::Json::parse(records.dump()); }

 protected:
  bool SaveSbxx(IItems* lines, declservice::dao::Json& record) override {
    ++saves;
    // Leaves before the base class is called, so nothing reaches the tables. Fail hands back false
    // and its text ends up inside the message SbSend reports.
    if (failSave) return Fail("数据库执行失败");
    return TRcsbMgrBase::SaveSbxx(lines, record);
  }
};

Ref<TTestMgr> Manager() { return Ref<TTestMgr>(new TTestMgr()); }

// A line of the seed's assessed item (the first item's values under another id).
Ref<IRcsbMx> SeedLine(const std::string& dwhdid, const std::string& sjly = "01") {
  // The id must not be empty, since substr(1) throws on an empty string. The serial is the id with
  // its first character replaced by B: "H1" gives "B1". Ids within one list should differ after
  // that first character if their serials are to differ.
  Ref<IRcsbMx> line = declservice::NewRcsbMx();
  line->SetDwhdid(dwhdid);
  line->SetSblsh("B" + dwhdid.substr(1));
  line->SetXxh("1");
  line->SetZgswjgDm(kOffice);
  line->SetSbjbjgDm(kAgency);
  line->SetDwsbbm("320100000001");
  line->SetHdscrq("2026-12-01");
  line->SetFkssqq("2026-12-01");
  line->SetFkssqz("2026-12-31");
  line->SetZsxmDm("10212");
  line->SetZspmDm("102121000");
  line->SetZszmDm("102121001");
  line->SetJfrs(3);
  // The amounts agree with each other: 19000 * 0.16 = 3040. A test that changes one of them sets
  // the others itself where it matters.
  line->SetJfjs(19000);
  line->SetJfbl(0.16);
  line->SetYjfe(3040);
  line->SetJhsx("1");
  line->SetSjly(sjly);
  line->SetZzgzze(19000);
  line->SetZjtzlsh("");
  return line;
}

Ref<IItems> List(std::initializer_list<Ref<IRcsbMx>> lines) {
  // Callers pass List(...).get() straight into a call. The temporary Ref lives until the end of
  // that full expression, which covers the call but nothing after it, so the raw pointer must not
  // be kept.
  Ref<IItems> list(new TItems());
  for (const Ref<IRcsbMx>& line : lines) list->Add(line.get());
  return list;
}

std::string ReadFile(const fs::path& file) {
  // Binary mode keeps the CR LF pairs as they are, which a byte-for-byte comparison needs. A file
  // that can't be opened gives an empty string, so the comparison fails instead of the read.
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The TaxML document of a "0008" body as the authority reads it (UTF-8).
std::string DocumentOf(const std::string& body) {
  // Undoes the sending steps in reverse: the JSON body, the Base64 in "data", then GBK to UTF-8.
  // Bytes that are not GBK become a fixed text in which the searched ids can't be found, so the
  // test fails without a crash.
  const json parsed = json::parse(body);
  const std::string gbk = baseservice::DecodeBase64Text(parsed.at("data").get<std::string>());
  return win::GbkToUtf8(gbk).value_or("not GBK");
}

class RcsbMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    // The peer is one object shared by the whole test program. An answer fixed with SetAnswer
    // stays until it is replaced or its route is cleared, so the routes are cleared before a test
    // as well as after it. A test that sets no answer then talks to the peer's own state.
    for (const char* code : {"0008", "0009", "0018", "0019", "0020"}) ClearRoute(code);
  }
  void TearDown() override {
    for (const char* code : {"0008", "0009", "0018", "0019", "0020"}) ClearRoute(code);
  }
};

// ---- The request ----

TEST(RcsbRequestTest, DocumentOfTwoLinesIsTheGoldenText) {
  Ref<IRcsbMx> first = SeedLine("H1");
  // The values are picked for their number format: a fraction, a rate with four decimals and a
  // whole amount. The second line adds 0.1 + 0.2, which as a double is 0.30000000000000004, so the
  // golden file also pins how such a sum is rounded.
  first->SetJfjs(1234.5);
  first->SetJfbl(0.0075);
  first->SetYjfe(200);
  Ref<IRcsbMx> second = SeedLine("H2", "02");
  second->SetZjtzlsh("TZ1");
  second->SetJfrs(12);
  second->SetZzgzze(0.1 + 0.2);
  const std::string document = declservice::TRcsbMgrBase::BuildDocument(
      List({first, second}).get(), kUnit, "91320100MA00000001", declservice::DefaultTaxMLNamespace);
  EXPECT_EQ(document, ReadFile(fs::path(RCSB_TEST_DATA) / "daily_request.xml"));
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_string(document.c_str()));
  // pugixml does not resolve namespaces, so the prefix is simply part of the attribute's name and
  // has to be written out here.
  EXPECT_EQ(std::string(xml.document_element().attribute("xsi:type").value()), "SbfDwRcsbYzxxBcRequest");
  EXPECT_EQ(xml.document_element().child("sbfDwrcsbMxList").select_nodes("SbfDwrcsbMxDTO").size(), 2u);
}

TEST(RcsbRequestTest, VoucherKindFollowsTheFirstLinesSourceAndValuesAreEscaped) {
  struct TCase {
    const char* sjly;
    const char* kind;
  };
  // The second line has source "01" in each case. With "02" first the kind must be BDA0611052,
  // which would not come out if the last line decided. "03" gets the same kind as "01".
  for (const TCase& c : {TCase{"01", "BDA0610222"}, TCase{"02", "BDA0611052"}, TCase{"03", "BDA0610222"}}) {
    const std::string document = declservice::TRcsbMgrBase::BuildDocument(
        List({SeedLine("H1", c.sjly), SeedLine("H2", "01")}).get(), kUnit, "N", "ns");
    EXPECT_NE(document.find(std::string("\r\n<yzpzzlDm>") + c.kind + "</yzpzzlDm>\r\n"), std::string::npos) << c.sjly;
  }
  // Markup characters are put into a line's id, the payer and the namespace, and both quote kinds
  // into jhsx. Parsing the document again must give back the id as it was set, which shows that it
  // was escaped exactly once.
  Ref<IRcsbMx> line = SeedLine("A&B<1>");
  line->SetJhsx("\"'");
  const std::string document =
      declservice::TRcsbMgrBase::BuildDocument(List({line}).get(), "D&1", "N", "http://x/?a=1&b=2");
  EXPECT_NE(document.find("<dwhdid>A&amp;B&lt;1&gt;</dwhdid>"), std::string::npos);
  EXPECT_NE(document.find("<jhsx>&quot;&apos;</jhsx>"), std::string::npos);
  EXPECT_NE(document.find("<djxh>D&amp;1</djxh>"), std::string::npos);
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_string(document.c_str()));
  EXPECT_EQ(std::string(xml.document_element().child("sbfDwrcsbMxList").first_child().child_value("dwhdid")),
            "A&B<1>");
}

// ---- Send ----

TEST_F(RcsbMgrTest, SendWithoutLinesBuildsNothingAndSendsNothing) {
  Ref<TTestMgr> mgr = Manager();
  std::string record = R"({"sbms":0})";
  Ref<IItems> empty(new TItems());
  // An empty list and a null list end the same way: the document can't be built, so SbSend stops
  // before the network and before SaveSbxx. A null progress is accepted too.
  EXPECT_FALSE(mgr->SbSend(empty.get(), record, 100, nullptr));
  EXPECT_EQ(mgr->GetErrorMsg(), "申报报文创建失败。");
  EXPECT_FALSE(mgr->SbSend(nullptr, record, 100, nullptr));
  EXPECT_EQ(mgr->GetErrorMsg(), "申报报文创建失败。");
  EXPECT_TRUE(g_peer->Bodies(PathOf("0008")).empty());
  EXPECT_EQ(mgr->saves, 0);
}

TEST_F(RcsbMgrTest, AcceptedSendKeepsTheSerialAndStoresOnce) {
  Ref<TTestMgr> mgr = Manager();
  std::string record = R"({"sbms":0})";
  TFakeProgress progress;
  ASSERT_TRUE(mgr->SbSend(List({SeedLine("H0000000000000000101"), SeedLine("H0000000000000000102")}).get(), record,
                          100, &progress))
      << mgr->GetErrorMsg();
  EXPECT_EQ(mgr->saves, 1);
  EXPECT_EQ(progress.GetPosition(), 100);
  const std::vector<std::string> bodies = g_peer->Bodies(PathOf("0008"));
  ASSERT_EQ(bodies.size(), 1u);
  const json body = json::parse(bodies[0]);
  // SbSend writes the serial it sent into the caller's record and keeps the fields already there.
  // That serial is the key to the later result, which is why it is handed on to SbFk below.
  EXPECT_EQ(json::parse(record).at("yblsh"), body.at("yblsh"));
  EXPECT_EQ(json::parse(record).at("sbms"), 0);
  // The document as the authority received it: GBK, Base64, the lines in order.
  const std::string document = DocumentOf(bodies[0]);
  EXPECT_EQ(document.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<taxML "), 0u);
  EXPECT_LT(document.find("H0000000000000000101"), document.find("H0000000000000000102"));

  // The authority's result of that declaration.
  StoreHead(21, 0);
  // SbFk needs two keys: yblsh to ask the authority and ID to find the local head. No answer is
  // set for "0009", so the peer replies from what it kept of the send above. The record text is
  // updated in place along with the row.
  json result = {{"ID", 21}, {"yblsh", body.at("yblsh")}};
  std::string text = result.dump();
  ASSERT_TRUE(mgr->SbFk(text, nullptr, 100)) << mgr->GetErrorMsg();
  const json after = json::parse(text);
  EXPECT_EQ(after.at("sbzt"), 1);
  EXPECT_EQ(after.at("yzpzzldm"), "BDA0610222");
  EXPECT_FALSE(after.at("yzpzxh").get<std::string>().empty());
  EXPECT_EQ(Column("select sbzt || '/' || yzpzxh || '/' || yzpzzldm || '/' || sbjgcode as v from sb_sbzb where ID = 21"),
            std::vector<std::string>{"1/" + after.at("yzpzxh").get<std::string>() + "/BDA0610222/Y"});
}

TEST_F(RcsbMgrTest, RefusedSendStoresNothing) {
  Script("0008", TScriptKind::Error, "E009", "报文有误");
  Ref<TTestMgr> mgr = Manager();
  std::string record = R"({"sbms":0})";
  TFakeProgress progress;
  EXPECT_FALSE(mgr->SbSend(List({SeedLine("H0000000000000000103")}).get(), record, 100, &progress));
  EXPECT_EQ(mgr->GetErrorMsg(), "[E009]报文有误");
  EXPECT_EQ(mgr->saves, 0);
  // A refused declaration leaves no serial in the record, so a caller can tell it from one that
  // was accepted but not stored.
  EXPECT_FALSE(json::parse(record).contains("yblsh"));
  EXPECT_EQ(progress.GetPosition(), 60);  // no step after a refused reply
}

TEST_F(RcsbMgrTest, AcceptedSendThatCannotBeStoredSaysSoAndNamesTheSerial) {
  Ref<TTestMgr> mgr = Manager();
  mgr->failSave = true;
  std::string record = R"({"sbms":0})";
  EXPECT_FALSE(mgr->SbSend(List({SeedLine("H0000000000000000104")}).get(), record, 100, nullptr));
  // SbSend returns false although the authority has the declaration. The serial must therefore
  // survive in the record and in the message, or the user would declare a second time and could
  // not ask for the result. One save shows that the store is not tried again.
  const std::string serial = json::parse(record).at("yblsh");
  EXPECT_FALSE(serial.empty());
  EXPECT_EQ(mgr->GetErrorMsg(), "服务端已受理（业务流水号：" + serial + "），本地保存失败，请勿重复提交：数据库执行失败");
  EXPECT_EQ(mgr->saves, 1);
}

// ---- Result ----

TEST_F(RcsbMgrTest, ResultRepliesBecomeTheHeadsState) {
  struct TCase {
    const char* name;
    std::string answer;
    // What SbFk returns: whether a result was obtained, not whether the declaration succeeded. A
    // rejected declaration is still true, with state 2.
    bool ok;
    json expected;  // sbzt, yzpzxh, yzpzzldm, sbjgxxxx, sbjgcode
  };
  // Each answer carries a voucher number, also the one for "N", so that case proves that the
  // number of a failed declaration is dropped.
  auto ready = [](const char* sfcg, const char* sbyy = "") {
    return TAuthorityPeer::ReadyAnswer(
        json{{"sfcg", sfcg}, {"yzpzxh", "V100"}, {"yzpzzldm", "BDA0610222"}, {"sbyy", sbyy}}.dump());
  };
  // Y, J and S all give state 1, and a small y is stored as a capital Y. N gives state 2 with the
  // reason from sbyy. An error envelope also counts as a failed declaration and its errorCode
  // becomes sbjgcode. A SUCCESS envelope with an error code is no result at all: the call fails
  // and the row stays at state 0.
  const TCase cases[] = {
      {"Y", ready("Y"), true, {1, "V100", "BDA0610222", "", "Y"}},
      {"J", ready("J"), true, {1, "V100", "BDA0610222", "", "J"}},
      {"S", ready("S"), true, {1, "V100", "BDA0610222", "", "S"}},
      {"y", ready("y"), true, {1, "V100", "BDA0610222", "", "Y"}},
      {"N", ready("N", "基数错误"), true, {2, "", "", "基数错误", "N"}},
      {"refused", TAuthorityPeer::ErrorAnswer("ERROR", "E009", "拒绝"), true, {2, "", "", "拒绝", "E009"}},
      {"error code",
       R"({"type":"SUCCESS","data":null,"errorCode":"E001","errorMessage":"x","reason":null})",
       false,
       {0, "OLD", "", "", ""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    g_peer->SetAnswer(PathOf("0009"), c.answer);
    StoreHead(31, 0);
    // The old number tells "written empty" from "not written": after N the column is empty, after
    // the failed call it still reads OLD.
    Exec("update sb_sbzb set yzpzxh = 'OLD' where ID = 31");
    const json before = {{"ID", 31}, {"yblsh", "S31"}, {"sbzt", 0}, {"yzpzxh", "OLD"}};
    std::string text = before.dump();
    Ref<TTestMgr> mgr = Manager();
    EXPECT_EQ(mgr->SbFk(text, nullptr, 100), c.ok) << mgr->GetErrorMsg();
    // In SQLite, joining with null makes the whole text null, hence ifnull on the columns that may
    // be unset. yzpzxh has none, so it must be stored as an empty text and not as null. For N the
    // row reads "2|||基数错误|N".
    const std::vector<std::string> row =
        Column("select sbzt || '|' || yzpzxh || '|' || ifnull(yzpzzldm, '') || '|' || ifnull(sbjgxxxx, '') || '|' || "
               "ifnull(sbjgcode, '') as v from sb_sbzb where ID = 31");
    const json& e = c.expected;
    EXPECT_EQ(row, std::vector<std::string>{std::to_string(e[0].get<int>()) + "|" + e[1].get<std::string>() + "|" +
                                            e[2].get<std::string>() + "|" + e[3].get<std::string>() + "|" +
                                            e[4].get<std::string>()});
    if (c.ok) {
      EXPECT_EQ(json::parse(text).at("sbzt"), e[0]);
      EXPECT_EQ(json::parse(text).at("sbjgcode"), e[4]);
    } else {
      EXPECT_EQ(json::parse(text), before);
      // For this code the message is the manager's own text, not the "x" that came with the reply.
      EXPECT_EQ(mgr->GetErrorMsg(), "[E001]核定信息有误");
    }
    EXPECT_EQ(json::parse(g_peer->Bodies(PathOf("0009")).back()), json({{"yblsh", "S31"}}));
  }
}

// ---- Voids ----

TEST_F(RcsbMgrTest, VoidOfAStoredHeadResetsItForTheResult) {
  g_peer->SetAnswer(PathOf("0018"), TAuthorityPeer::ReadyAnswer(R"({"code":"00000","message":""})"));
  StoreHead(41, 1);
  // Gives the head the text of its earlier declaration result. The void must empty it, or it would
  // be read as the outcome of the void that is now pending.
  Exec("update sb_sbzb set sbjgxxxx = '旧结果', sbjgcode = 'Y' where ID = 41");
  std::string text = json{{"ID", 41}, {"yzpzxh", "V41"}, {"sbzt", 1}, {"yblsh", "S"}}.dump();
  Ref<TTestMgr> mgr = Manager();
  TFakeProgress progress;
  ASSERT_TRUE(mgr->Sbzf(text, &progress, 100)) << mgr->GetErrorMsg();
  EXPECT_EQ(progress.GetPosition(), 100);
  const json record = json::parse(text);
  EXPECT_EQ(record.at("sbzt"), 3);
  const std::string yblsh = record.at("yblsh");
  // A void is a request of its own and gets a new serial. It replaces the old one in the record
  // and in the row, because SbzfFk asks for the void's result with it.
  EXPECT_NE(yblsh, "S");
  EXPECT_EQ(Column("select sbzt || '|' || yblsh || '|' || ifnull(sbjgxxxx, '') as v from sb_sbzb where ID = 41"),
            std::vector<std::string>{"3|" + yblsh + "|"});
  const std::vector<std::string> bodies = g_peer->Bodies(PathOf("0018"));
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], R"({"yblsh":")" + yblsh + R"(","yzpzxh":"V41"})");
}

TEST_F(RcsbMgrTest, VoidOfARecordOnlyTheAuthorityHeldStoresItWhole) {
  g_peer->SetAnswer(PathOf("0018"), TAuthorityPeer::ReadyAnswer(R"({"code":"00000","message":""})"));
  auto detail = [](const char* sblsh, int jfrs) {
    return json{{"sbjbjgdm", kAgency}, {"dwsbbm", "320100000001"}, {"sjly", "01"},      {"jhsx", "1"},
                {"sblsh", sblsh},      {"xxh", "1"},               {"ssqq", "2026-11-01"}, {"ssqz", "2026-11-30"},
                {"zsxmdm", "10212"},   {"zspmdm", "102121000"},    {"zszmdm", "102121001"}, {"jfjs", 100.5},
                {"fl", 0.16},          {"yjfe", 16.08},            {"jfrs", jfrs},          {"sfyrymx", false},
                {"sfyxzrymx", false},  {"zzgzze", 0},              {"xzsbfsdm", ""}};
  };
  // ID -1 marks a record with no local head. The sums fit the two lines: 100.5 * 0.16 = 16.08
  // each, 32.16 together, and 2 + 3 = 5 persons. Sbzf has to create the head, its extension row
  // and both lines, and put the new ID into the record.
  const json downloaded = {{"ID", -1},          {"selected", true},   {"sbzl", 1},        {"yzpzxh", "V900"},
                           {"yzpzzldm", "BDA0610222"}, {"sbsj", "2026-12-02 09:00:00"}, {"ybtfehj", 32.16},
                           {"ybjfehj", 32.16},  {"sbzt", 1},          {"swjgdm", kOffice}, {"ssqq", "2026-11-01"},
                           {"ssqz", "2026-11-30"}, {"yjfehj", 32.16},  {"jfzrs", 5},
                           {"sbmxList", json::array({detail("L1", 2), detail("L2", 3)})}};
  std::string text = downloaded.dump();
  Ref<TTestMgr> mgr = Manager();
  ASSERT_TRUE(mgr->Sbzf(text, nullptr, 100)) << mgr->GetErrorMsg();
  const json record = json::parse(text);
  const int64_t id = record.at("ID");
  EXPECT_GT(id, 0);
  EXPECT_EQ(Column("select sbzt || '|' || yzpzxh || '|' || yblsh as v from sb_sbzb where ID = ?", {id}),
            std::vector<std::string>{"3|V900|" + record.at("yblsh").get<std::string>()});
  EXPECT_EQ(Column("select jfzrs || '|' || ssqq || '|' || ssqz as v from sb_rcsbkzxxb where zbid = ?", {id}),
            std::vector<std::string>{"5|2026-11-01|2026-11-30"});
  // The amount is a floating-point column, so printf fixes it to two decimals before it is
  // compared as text. The sort gives the rows a defined order.
  EXPECT_EQ(Column("select sblsh || '|' || jfrs || '|' || printf('%.2f', yjfe) as v from sb_rcsbmxb where zbID = ? "
                   "order by sblsh",
                   {id}),
            (std::vector<std::string>{"L1|2|16.08", "L2|3|16.08"}));
  // The list was lent for the call only.
  Ref<IItems> lent;
  // The number stays in the record's mxlb after the call, but it no longer finds a list, so it
  // must not be used later.
  EXPECT_FALSE(declservice::FindLentItems(record.at("mxlb").get<int64_t>(), lent));
}

TEST_F(RcsbMgrTest, VoidWhoseStoreIsRefusedPutsTheStateBack) {
  g_peer->SetAnswer(PathOf("0018"), TAuthorityPeer::ReadyAnswer(R"({"code":"00000","message":""})"));
  StoreHead(42, 1);
  // Makes the local update fail after the authority has accepted the void. The record was already
  // moved on to state 3 by then, and Sbzf has to return it to 1 so that it agrees with the row.
  Exec("create trigger refuse_update before update on sb_sbzb begin select raise(abort, 'refused'); end");
  std::string text = json{{"ID", 42}, {"yzpzxh", "V42"}, {"sbzt", 1}}.dump();
  Ref<TTestMgr> mgr = Manager();
  EXPECT_FALSE(mgr->Sbzf(text, nullptr, 100));
  // Dropped before the remaining checks, and the check above is an EXPECT that does not end the
  // test. A trigger left behind would refuse the updates of later tests.
  Exec("drop trigger refuse_update");
  EXPECT_EQ(mgr->GetErrorMsg(), "数据库执行失败");
  EXPECT_EQ(json::parse(text).at("sbzt"), 1);
  EXPECT_EQ(Column("select sbzt as v from sb_sbzb where ID = 42"), std::vector<std::string>{"1"});
}

TEST_F(RcsbMgrTest, RefusedVoidRequestLeavesTheRecord) {
  Ref<TTestMgr> mgr = Manager();
  StoreHead(43, 1);
  const std::string before = json{{"ID", 43}, {"yzpzxh", "NOT-AT-THE-AUTHORITY"}, {"sbzt", 1}}.dump();
  std::string text = before;
  EXPECT_FALSE(mgr->Sbzf(text, nullptr, 100));
  // No answer is set here, so the peer looks the voucher up in its own state and refuses it. rfind
  // with position 0 tests for a prefix, which leaves the rest of the message open. The record must
  // stay equal to the last byte, without a new serial.
  EXPECT_EQ(mgr->GetErrorMsg().rfind("[S0007]", 0), 0u) << mgr->GetErrorMsg();
  EXPECT_EQ(text, before);
  EXPECT_EQ(Column("select sbzt as v from sb_sbzb where ID = 43"), std::vector<std::string>{"1"});
}

TEST_F(RcsbMgrTest, VoidResultRepliesBecomeTheHeadsState) {
  struct TCase {
    const char* name;
    std::string answer;
    int sbzt;
    const char* text;
  };
  // Code 30035 counts as a successful void but leaves a text. Another code gives state 5 with a
  // fixed text, and the reply's own "x" is stored in none of the cases. An error envelope also
  // gives state 5, with the envelope's message. SbzfFk returns true in all four, since each one
  // settles the void.
  const TCase cases[] = {
      {"done", TAuthorityPeer::ReadyAnswer(R"({"code":"00000","message":"x"})"), 4, ""},
      {"voided before", TAuthorityPeer::ReadyAnswer(R"({"code":"30035","message":"x"})"), 4, "申报已作废"},
      {"refused", TAuthorityPeer::ReadyAnswer(R"({"code":"E100","message":"x"})"), 5, "作废失败"},
      {"error envelope", TAuthorityPeer::ErrorAnswer("ERROR", "S0004", "流水号不存在"), 5, "流水号不存在"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    g_peer->SetAnswer(PathOf("0019"), c.answer);
    StoreHead(51, 3);
    std::string text = json{{"ID", 51}, {"yblsh", "Z51"}, {"sbzt", 3}, {"yzpzxh", "V51"}}.dump();
    Ref<TTestMgr> mgr = Manager();
    ASSERT_TRUE(mgr->SbzfFk(text, nullptr, 100)) << mgr->GetErrorMsg();
    EXPECT_EQ(json::parse(text).at("sbzt"), c.sbzt);
    EXPECT_EQ(json::parse(text).at("sbjgxxxx"), c.text);
    EXPECT_EQ(Column("select sbzt || '|' || ifnull(sbjgxxxx, '') as v from sb_sbzb where ID = 51"),
              std::vector<std::string>{std::to_string(c.sbzt) + "|" + c.text});
    EXPECT_EQ(g_peer->Bodies(PathOf("0019")).back(), R"({"yblsh":"Z51"})");
  }
}

// ---- Declared records ----

std::string Declared(const std::string& yzpzxh, const std::string& kind, const std::string& office,
                     const std::string& from, const std::string& yjfe = "10.50") {
  // The period's end is the first eight characters of the start plus 28: "2026-01-01" gives
  // "2026-01-28". The detail is used twice, so a record has two lines, 4 persons and, with the
  // default 10.50, the head's total of 21.00.
  const std::string detail = "<sbDetail><zgswjgDm>" + office + "</zgswjgDm><sbjbjgDm>" + kAgency +
                             "</sbjbjgDm><sbbm>320100000001</sbbm><sjly>01</sjly><jhsx>1</jhsx><sblsh>L" + yzpzxh +
                             "</sblsh><xxh>1</xxh><fkssqq>" + from + "</fkssqq><fkssqz>" + from.substr(0, 8) +
                             "28</fkssqz><zsxmDm>10212</zsxmDm><zspmDm>102121000</zspmDm><zszmDm>102121001</zszmDm>"
                             "<jfjs>100</jfjs><jfbl>0.16</jfbl><yjfe>" +
                             yjfe + "</yjfe><jfrs>2</jfrs></sbDetail>";
  return "<sbqkxx><yzpzxh>" + yzpzxh + "</yzpzxh><yzpzzlDm>" + kind + "</yzpzzlDm><sbrq>2026-12-05 10:00:00</sbrq>" +
         "<yjfehj>21.00</yjfehj><sbDetailList>" + detail + detail + "</sbDetailList></sbqkxx>";
}

std::string DeclaredReply(const std::string& records) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML><code>00000</code><message>成功</message><sbqkxxList>" +
         records + "</sbqkxxList></taxML>";
}

TEST_F(RcsbMgrTest, DeclaredRecordsOfOwnKindAreMatchedToTheLocalHeads) {
  StoreHead(61, 5);  // holds voucher V61
  // V62 has the other voucher kind and is left out. V63 has the kind in small letters and is kept,
  // so case is ignored. V64 belongs to another tax office and is kept too, which makes the count
  // 3.
  Script("0020", TScriptKind::Data, "",
         DeclaredReply(Declared("V61", "BDA0610222", kOffice, "2026-01-01") +
                       Declared("V62", "BDA0611052", kOffice, "2026-01-01") +
                       Declared("V63", "bda0610222", kOffice, "2026-02-01", "abc") +
                       Declared("V64", "BDA0610222", "13202000000", "2026-01-01")));
  Ref<TTestMgr> mgr = Manager();
  int32_t count = -1;
  TFakeProgress progress;
  ASSERT_TRUE(mgr->Ysbjlxz(count, "2026-12-01", "2026-12-31", &progress, 100)) << mgr->GetErrorMsg();
  EXPECT_EQ(count, 3);
  EXPECT_EQ(progress.GetPosition(), 80);
  std::string text;
  mgr->GetYsbData("{}", text, -1, -1);
  const json records = json::parse(text);
  ASSERT_EQ(records.size(), 3u);
  // Matching goes by voucher number. V61 takes the ID and state 5 of the local head, while V63 has
  // no head and gets ID -1 and state 1, a successful declaration.
  EXPECT_EQ(records[0].at("ID"), 61);
  EXPECT_EQ(records[0].at("sbzt"), 5);
  EXPECT_EQ(records[1].at("yzpzxh"), "V63");
  EXPECT_EQ(records[1].at("ID"), -1);
  EXPECT_EQ(records[1].at("sbzt"), 1);
  for (const json& r : records) {
    EXPECT_EQ(r.at("sbzl"), 1);
    EXPECT_EQ(r.at("selected"), false);
    EXPECT_EQ(r.at("ybtfehj"), 21.0);
    EXPECT_EQ(r.at("jfzrs"), 4);
    EXPECT_EQ(r.at("sbmxList").size(), 2u);
  }
  // The two totals have different sources. ybtfehj is the head's figure and stays 21.0, while
  // yjfehj is added up from the lines: 10.50 + 10.50 here, and 0 for V63, whose line amounts are
  // not numbers.
  EXPECT_EQ(records[0].at("yjfehj"), 21.0);
  EXPECT_EQ(records[1].at("yjfehj"), 0.0);  // "abc"
  EXPECT_EQ(records[0].at("ssqq"), "2026-01-01");
  EXPECT_EQ(records[0].at("ssqz"), "2026-01-28");
  EXPECT_EQ(records[2].at("swjgdm"), "13202000000");
  const json line = records[0].at("sbmxList")[0];
  EXPECT_EQ(line.at("dwsbbm"), "320100000001");
  EXPECT_EQ(line.at("fl"), 0.16);
  EXPECT_EQ(line.at("jfrs"), 2);
  EXPECT_EQ(line.at("ssqq"), "2026-01-01");

  // Tax offices and periods.
  mgr->GetYsbSwjgList(text);
  // V61 and V63 share an office, which is listed once.
  EXPECT_EQ(json::parse(text), json::parse(R"([{"swjgdm":"13201000000"},{"swjgdm":"13202000000"}])"));
  mgr->GetYsbSsqList("13201000000", text);
  EXPECT_EQ(json::parse(text),
            json::parse(R"([{"ssqq":"2026-01-01","ssqz":"2026-01-28","jsnf":""},)"
                        R"({"ssqq":"2026-02-01","ssqz":"2026-02-28","jsnf":""}])"));
  EXPECT_EQ(mgr->GetYsbCount(R"({"ssqq":"2026-02-01"})"), 1);
  // Filter fields must hold together. The start 2026-01-01 fits V61 and V64, and the office leaves
  // V61.
  EXPECT_EQ(mgr->GetYsbCount(R"({"swjgdm":"13201000000","ssqq":"2026-01-01"})"), 1);

  // The body: the two first pairs compact, one blank after each colon from jfrlx on.
  const std::vector<std::string> bodies = g_peer->Bodies(PathOf("0020"));
  ASSERT_EQ(bodies.size(), 1u);
  const std::string serial = json::parse(bodies[0]).at("yblsh");
  EXPECT_EQ(bodies[0], R"({"yblsh":")" + serial + R"(","djxh":")" + kUnit +
                           R"(","jfrlx": "3","zgswjgdm": "","sbrqq": "2026-12-01","sbrqz": "2026-12-31",)"
                           R"("fkssqq": "","fkssqz": ""})");
}

TEST_F(RcsbMgrTest, DeclaredRecordDownloadFailures) {
  Ref<TTestMgr> mgr = Manager();
  int32_t count = -1;
  {
    // The block ends the object's life, and its destructor puts the task table back. Without it
    // the cases below would run without polling as well.
    TUnpolledTask unpolled("0020");
    EXPECT_FALSE(mgr->Ysbjlxz(count, "2026-12-01", "2026-12-31", nullptr, 100));
    EXPECT_EQ(mgr->GetErrorMsg(), NetworkText());
  }
  Script("0020", TScriptKind::BusinessCode, "E001", "无");
  EXPECT_FALSE(mgr->Ysbjlxz(count, "2026-12-01", "2026-12-31", nullptr, 100));
  EXPECT_EQ(mgr->GetErrorMsg(), "【E001】核定信息有误");
  // The code says success, but the record list is absent. That is a failure and not an empty
  // result, and count keeps the -1 it had before the call.
  Script("0020", TScriptKind::Data, "", "<taxML><code>00000</code></taxML>");
  EXPECT_FALSE(mgr->Ysbjlxz(count, "2026-12-01", "2026-12-31", nullptr, 100));
  EXPECT_EQ(mgr->GetErrorMsg(), "反馈报文缺少<sbqkxxList>节点");
  EXPECT_EQ(count, -1);
  std::string text;
  mgr->GetYsbData("{}", text, -1, -1);
  EXPECT_EQ(text, "[]");

  // A quote in a date stays inside its value.
  mgr->Ysbjlxz(count, "2024-01-01\"", "2024-01-31", nullptr, 100);
  const json body = json::parse(g_peer->Bodies(PathOf("0020")).back());
  EXPECT_EQ(body.at("sbrqq"), "2024-01-01\"");
  EXPECT_EQ(body.size(), 8u);
}

json Record(int sbzt, bool selected = false) { return {{"sbzt", sbzt}, {"selected", selected}, {"yzpzxh", "V"}}; }

TEST(RcsbBrowseTest, PagesFiltersAndTheVoidCheck) {
  Ref<TTestMgr> mgr = Manager();
  std::string list;
  EXPECT_TRUE(mgr->CanVoid(list));  // nothing downloaded
  EXPECT_EQ(list, "[]");
  json records = json::array();
  for (int i = 0; i < 5; ++i) {
    // The third record gets state 3, a void waiting for its result, so a filter by state and
    // GetZfdfkList both have one record to find.
    json r = Record(i == 2 ? 3 : 1);
    r["n"] = i + 1;
    records.push_back(r);
  }
  mgr->SetDownloaded(records);
  auto numbers = [&](const json& filter, int32_t page, int32_t size) {
    std::string text;
    mgr->GetYsbData(filter.dump(), text, page, size);
    std::vector<int> out;
    for (const json& r : json::parse(text)) out.push_back(r.at("n"));
    return out;
  };
  // Pages count from 1, and a page or size of 0 turns paging off. Page 2 of size 2 skips two
  // records and gives 3 and 4. Page 4 would start after six, past the five there are, and is
  // empty.
  EXPECT_EQ(numbers(json::object(), 0, 2), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(numbers(json::object(), 1, 0), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(numbers(json::object(), 2, 2), (std::vector<int>{3, 4}));
  EXPECT_EQ(numbers(json::object(), 4, 2), std::vector<int>{});
  // A state may be given as text or as a number. A text that is no number matches nothing; it does
  // not switch the filter off.
  EXPECT_EQ(numbers({{"sbzt", "3"}}, -1, -1), std::vector<int>{3});
  EXPECT_EQ(numbers({{"sbzt", 1}}, -1, -1), (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(numbers({{"sbzt", "x"}}, -1, -1), std::vector<int>{});
  EXPECT_EQ(mgr->GetYsbCount(R"({"sbzt":"3"})"), 1);
  mgr->GetZfdfkList(list);
  EXPECT_EQ(json::parse(list).size(), 1u);

  EXPECT_TRUE(mgr->CanVoid(list));  // nothing selected
  EXPECT_EQ(list, "[]");
  // Unselected records are passed over, so state 4 does no harm. The selected record in state 2
  // ends the walk: the list keeps the 1 and 5 before it, and the last record is not added although
  // its state would do. After a false result the list is therefore only a part of the selection.
  mgr->SetDownloaded(json::array({Record(1, true), Record(5, true), Record(4, false), Record(2, true), Record(1, true)}));
  EXPECT_FALSE(mgr->CanVoid(list));
  EXPECT_EQ(mgr->GetErrorMsg(), "只能作废申报成功和作废失败的记录。");
  const json kept = json::parse(list);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].at("sbzt"), 1);
  EXPECT_EQ(kept[1].at("sbzt"), 5);
}

// The view writes its choice into the downloaded records; a void and its result leave
// their state there, so CanVoid and GetZfdfkList list what the view did.
TEST_F(RcsbMgrTest, SelectionVoidAndVoidResultReachTheDownloadedRecords) {
  StoreHead(71, 1);
  Script("0020", TScriptKind::Data, "",
         DeclaredReply(Declared("V71", "BDA0610222", kOffice, "2026-01-01") +
                       Declared("V72", "BDA0610222", kOffice, "2026-01-01")));
  Ref<TTestMgr> mgr = Manager();
  int32_t count = 0;
  ASSERT_TRUE(mgr->Ysbjlxz(count, "2026-12-01", "2026-12-31", nullptr, 100)) << mgr->GetErrorMsg();
  ASSERT_EQ(count, 2);
  std::string list;
  EXPECT_EQ(mgr->GetYsbCount("{}"), 2);  // a filtered copy exists before the change
  // The voucher number is matched without regard to case, and one that is not there is ignored
  // without an error.
  mgr->SetYsbSelected("v71", true);
  mgr->SetYsbSelected("NONE", true);
  ASSERT_TRUE(mgr->CanVoid(list));
  json chosen = json::parse(list);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].at("yzpzxh"), "V71");
  mgr->GetYsbData("{}", list, -1, -1);
  EXPECT_EQ(json::parse(list)[0].at("selected"), true);

  g_peer->SetAnswer(PathOf("0018"), TAuthorityPeer::ReadyAnswer(R"({"code":"00000","message":""})"));
  // Sbzf works on a copy of the record as text. It must also carry state 3 and the new serial over
  // to the downloaded record, because GetZfdfkList reads from there and SbzfFk is then called with
  // what it lists.
  std::string record = chosen[0].dump();
  ASSERT_TRUE(mgr->Sbzf(record, nullptr, 100)) << mgr->GetErrorMsg();
  mgr->GetZfdfkList(list);
  json pending = json::parse(list);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].at("ID"), 71);
  EXPECT_EQ(pending[0].at("yblsh"), json::parse(record).at("yblsh"));
  EXPECT_EQ(mgr->GetYsbCount(R"({"sbzt":"3"})"), 1);

  g_peer->SetAnswer(PathOf("0019"), TAuthorityPeer::ReadyAnswer(R"({"code":"00000","message":""})"));
  record = pending[0].dump();
  ASSERT_TRUE(mgr->SbzfFk(record, nullptr, 100)) << mgr->GetErrorMsg();
  mgr->GetZfdfkList(list);
  EXPECT_EQ(list, "[]");
  EXPECT_EQ(mgr->GetYsbCount(R"({"sbzt":"4"})"), 1);
  // V71 is at state 4 now, which can't be voided. Taking the choice off leaves CanVoid nothing to
  // judge, so it succeeds with an empty list.
  mgr->SetYsbSelected("V71", false);
  ASSERT_TRUE(mgr->CanVoid(list));
  EXPECT_EQ(list, "[]");
}

// ---- Deduction results ----

TEST_F(RcsbMgrTest, DeductionResultGivesThePaymentState) {
  struct TCase {
    std::string result;
    bool ok;
    int jkzt;
  };
  // wjkje at zero gives 3. Both amounts above zero give 2. The rest give 0, also a negative wjkje
  // of -1 beside a yjkje of 9. Numbers written as text are accepted. Without a usable wjkje the
  // call fails.
  const TCase cases[] = {
      {R"({"wjkje":0,"yjkje":0})", true, 3},     {R"({"wjkje":0.01,"yjkje":5})", true, 2},
      {R"({"wjkje":5,"yjkje":0})", true, 0},     {R"({"wjkje":-1,"yjkje":9})", true, 0},
      {R"({"wjkje":"0.00","yjkje":"1"})", true, 3}, {R"({"yjkje":5})", false, 9},
      {R"({"wjkje":null})", false, 9},           {R"({"wjkje":"abc"})", false, 9},
      {"null", false, 9},                        {"", false, 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.result);
    ResetAll();
    StoreHead(71, 1);
    // 9 is none of the states the call writes, so finding it afterwards proves that a failed call
    // left the row alone.
    Exec("update sb_sbzb set jkzt = 9 where ID = 71");
    Ref<TTestMgr> mgr = Manager();
    EXPECT_EQ(mgr->UpdateKkjg("V71", c.result), c.ok);
    if (!c.ok) {
      EXPECT_EQ(mgr->GetErrorMsg(), "扣款结果对象为空");
    }
    EXPECT_EQ(Column("select jkzt as v from sb_sbzb where ID = 71"), std::vector<std::string>{std::to_string(c.jkzt)});
  }
}

TEST_F(RcsbMgrTest, StoredLinesOfAHead) {
  StoreHead(81, 1);
  // Most columns of the line are left unset, so reading it also shows that missing values don't
  // stop the load.
  Exec("insert into sb_rcsbmxb (zbID, dwhdid, sblsh, xxh, jfrs, yjfe, sjly) values (81, 'H81', 'L81', '1', 4, 9.5, "
       "'01')");
  Ref<TTestMgr> mgr = Manager();
  Ref<IItems> lines;
  ASSERT_TRUE(mgr->GetSbmxList(81, lines)) << mgr->GetErrorMsg();
  ASSERT_EQ(lines->GetCount(), 1);
  Ref<sorrel::IInterface> item;
  lines->Get(0, item);
  // The list hands out plain interfaces, so the line's own interface has to be queried and checked
  // before use.
  Ref<IRcsbMx> line = sorrel::QueryAs<IRcsbMx>(item);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->GetDwhdid(), "H81");
  EXPECT_EQ(line->GetJfrs(), 4);
  std::string period = "unchanged";
  // For this manager the call reports success and leaves the caller's text as it was, so callers
  // can't take true as a sign that a period was filled in.
  EXPECT_TRUE(mgr->GetLastSsq(period));
  EXPECT_EQ(period, "unchanged");
}

}  // namespace
}  // namespace rcsbtest
