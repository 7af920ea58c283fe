// The seeded authority through the client's real network path: the network component signs
// and codes each request as a copy of the installed task table says, the peer checks it,
// keeps what was declared and paid and answers from the demo employer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "authority/peer.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrinfo.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/sysdiffer.h"
#include "baseservice/tasktable.h"
#include "sorrel/host.h"
#include "veyra/veyra.h"
#include "../../../modules/baseservice/tests/staged_sorrel.h"

namespace {

using namespace baseservice;
using nlohmann::json;
using sim::authority::TAuthorityPeer;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::Ref;
namespace fs = std::filesystem;

const std::string kUnit = "10113200000000000001";
const std::string kOffice = "13201000000";
const char* kZhang = "20113200000000000011";
const char* kLi = "20113200000000000012";
const char* kWang = "20113200000000000013";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The XML of a Base64 data part, gunzipped when gz.
pugi::xml_document Xml(const std::string& data, bool gz) {
  std::string bytes = TAuthorityPeer::Base64Decode(data);
  if (gz) bytes = TAuthorityPeer::GunzipBytes(bytes);
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_buffer(bytes.data(), bytes.size())) << bytes;
  return doc;
}

std::vector<pugi::xml_node> Children(pugi::xml_node node) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element) out.push_back(c);
  return out;
}

TCodeScript Script(TScriptKind kind, int polls = 0, std::string code = "", std::string message = "",
                   std::string type = "ERROR") {
  TCodeScript step;
  step.kind = kind;
  step.polls = polls;
  step.code = std::move(code);
  step.message = std::move(message);
  step.type = std::move(type);
  return step;
}

std::string Encoded(const std::string& xml) {
  return TAuthorityPeer::Base64Encode(TAuthorityPeer::GzipBytes(xml));
}

// A contribution-wage document as the client builds it; items are (employee, cbxzId).
std::string WageDocument(bool annual, const std::vector<std::pair<std::string, std::vector<std::string>>>& staff,
                         const std::string& sxny = "2027-01") {
  const std::string ns = "http://tax.invalid/dataspec/";
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML xsi:type=\"";
  xml += annual ? "SbfDwNdjfgzSbBcRequest" : "SbfDwjfgzSbBcRequest";
  xml += "\" bbh=\"String\" xmlbh=\"String\" xmlmc=\"String\" xsi:schemaLocation=\"" + ns +
         "TaxMLBw_GSSBF_SB_00001_Request_V1.0.xsd\" xmlns=\"" + ns +
         "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  xml += annual ? "<sbfDwNdjfgzSbBcHead>" : "<sbfDwjfgzSbBcHead>";
  xml += "<djxh>" + kUnit + "</djxh><zgswjgDm>" + kOffice + "</zgswjgDm>";
  xml += annual ? "</sbfDwNdjfgzSbBcHead><sbfDwNdygDetailList>" : "</sbfDwjfgzSbBcHead><sbfDwRcjfgzYgDetailList>";
  for (const auto& [employee, items] : staff) {
    xml += annual ? "<sbfDwNdygDetail>" : "<sbfDwRcjfgzYgDetail>";
    xml += "<ygdjxh>" + employee + "</ygdjxh>";
    xml += annual ? "<sbfDwNdygCbxxDetailList>" : "<sbfDwRcygCbxxDetailList>";
    for (const std::string& item : items) {
      xml += annual ? "<sbfDwNdygCbxxDetail>" : "<sbfDwRcygCbxxDetail>";
      xml += "<cbxzId>" + item + "</cbxzId><xjfgz>7000.00</xjfgz>";
      if (!annual && !sxny.empty()) xml += "<sxny>" + sxny + "</sxny>";
      xml += annual ? "</sbfDwNdygCbxxDetail>" : "</sbfDwRcygCbxxDetail>";
    }
    xml += annual ? "</sbfDwNdygCbxxDetailList></sbfDwNdygDetail>" : "</sbfDwRcygCbxxDetailList></sbfDwRcjfgzYgDetail>";
  }
  xml += annual ? "</sbfDwNdygDetailList></taxML>" : "</sbfDwRcjfgzYgDetailList></taxML>";
  return xml;
}

struct TServiceRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
const TServiceRow kServices[] = {
    {&ISysDiffer::IID, &SysDifferServiceClass},
    {&IMessageConvert::IID, &MessageConvertServiceClass},
    {&IKjywrInfo::IID, &KjywrInfoServiceClass},
    {&INetCommIntf::IID, &NetCommServiceClass},
};

// A copy of the installed declaration-client folder whose switches name the peer (over the
// first transport) and whose polled tasks wait 0 ms.
class AuthorityServices : public baseservice::testing::StagedSorrelTest {
 protected:
  AuthorityServices() : StagedSorrelTest("authority_services_") {}

  void SetUp() override {
    StagedSorrelTest::SetUp();
    fs::copy(std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7", dir, fs::copy_options::recursive);
    const fs::path differ = dir / "AppComs/Difference/Differ.json";
    std::string text = ReadAll(differ);
    text = std::regex_replace(text, std::regex("http://127\\.0\\.0\\.1:18620/"), peer.BaseUrl() + "/");
    text = std::regex_replace(text, std::regex("\"wininet\""), "\"indy\"");
    std::ofstream(differ, std::ios::binary) << text;
    const fs::path tasks = dir / "AppComs/Task/Task.xml";
    text = std::regex_replace(ReadAll(tasks), std::regex("<(Delay|Interval)>\\d+<"), "<$1>0<");
    std::ofstream(tasks, std::ios::binary) << text;
    host->SetSubAppPath("M7", dir.string());
    veyra::SetCurSubAppCode("M7");
    for (const TServiceRow& row : kServices) RegisterServiceClass(*row.iid, row.serviceClass);
    TTaskObj::Reset();
    ResetServiceGetters();
    for (const TServiceRow& row : kServices) factory->RegisterSingleton(*row.iid, nullptr);
    comm = Ref<TNetCommObj>(new TNetCommObj());
  }

  void TearDown() override {
    comm.Reset();
    TTaskObj::Reset();
    ResetServiceGetters();
    for (const TServiceRow& row : kServices) factory->RegisterSingleton(*row.iid, nullptr);
    for (const TServiceRow& row : kServices) UnregisterServiceClass(*row.iid);
    host->SetSubAppPath("M7", "");
    veyra::SetCurSubAppCode("");
    StagedSorrelTest::TearDown();
  }

  // Posts a body under a code with its yblsh as the request's serial, as the services do;
  // the request holds the answer.
  int32_t Post(const std::string& code, const json& body, Ref<IRequest>& request) {
    return PostText(code, body.dump(), request, body.value("yblsh", NextSerial()));
  }
  int32_t PostText(const std::string& code, const std::string& text, Ref<IRequest>& request,
                   const std::string& yblsh = "S0") {
    comm->NewRequest(request);
    request->SetTaskID(code);
    request->SetSerial(yblsh);
    request->SetRequestText(text);
    return comm->HttpPost(request.get(), nullptr, 0);
  }
  std::string NextSerial() { return "2026122700000000" + std::to_string(1000 + ++serial); }
  // The data of an answer that is a JSON object.
  static json Data(IRequest* request) { return json::parse(request->GetResponseData()); }
  json Page(const std::string& code, const std::string& gxsj, const std::string& maxid) {
    Ref<IRequest> request;
    const std::string yblsh = NextSerial();
    EXPECT_EQ(Post(code, {{"yblsh", yblsh}, {"kjywrdjxh", kUnit}, {"gxsj", gxsj}, {"maxid", maxid}}, request), 2)
        << comm->GetErrorMsg();
    return Data(request.get());
  }
  // The employees (or contribution-base rows) of a page's data.
  static std::vector<std::string> PageRows(const std::string& code, const json& page) {
    std::vector<std::string> rows;
    pugi::xml_document doc = Xml(page["data"].get<std::string>(), true);
    pugi::xml_node root = doc.document_element();
    if (code == "0003") {
      for (pugi::xml_node e : Children(root.child("ygDjxxList"))) rows.push_back(e.child("djxh").text().as_string());
    } else {
      for (pugi::xml_node e : Children(root.child("sbfYgJfjsCxYgList")))
        rows.push_back(std::string(e.child("cbxzid").text().as_string()) + "=" + e.child("jfjs").text().as_string());
    }
    return rows;
  }

  TAuthorityPeer peer;
  Ref<TNetCommObj> comm;
  int serial = 0;
};

TEST_F(AuthorityServices, EveryServedCodeAnswersThroughTheNetworkComponent) {
  // "0001": one tax-office registration whose agency has three items.
  Ref<IRequest> request;
  ASSERT_EQ(Post("0001", {{"yblsh", "S1"}, {"kjywrdjxh", kUnit}}, request), 2) << comm->GetErrorMsg();
  {
    pugi::xml_document doc = Xml(request->GetResponseData(), false);
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.child("code").text().as_string(), "00000");
    const auto offices = Children(root.child("dwDjxxList"));
    ASSERT_EQ(offices.size(), 1u);
    EXPECT_EQ(offices[0].child("zgswjgDm").text().as_string(), kOffice);
    EXPECT_STREQ(offices[0].child("zgswksDm").text().as_string(), "13201000100");
    const auto agencies = Children(offices[0].child("dwCbxxList"));
    ASSERT_EQ(agencies.size(), 1u);
    EXPECT_STREQ(agencies[0].child("dwsbbm").text().as_string(), "320100000001");
    EXPECT_EQ(Children(agencies[0].child("dwCbxzlist")).size(), 3u);
  }

  // "0002": only the rules whose fingerprint differs.
  ASSERT_EQ(Post("0002",
                 json{{"swjgdm", kOffice},
                      {"gzwjLb", json::array({json{{"name", "swjgGz"}, {"md5", "a1000000000000000000000000000001"}},
                                              json{{"name", "hyGz"}, {"md5", "old"}},
                                              json{{"name", "nosuchGz"}, {"md5", ""}}})}},
                 request),
            1)
      << comm->GetErrorMsg();
  EXPECT_EQ(request->GetResponseType(), "SUCCESS");
  const json rules = Data(request.get());
  ASSERT_EQ(rules.size(), 1u) << rules.dump();
  EXPECT_EQ(rules["hyGz"]["gzLb"][0]["dm"], "6510");

  for (const auto& received : peer.Received())
    EXPECT_TRUE(received.problems.empty()) << received.path << ": " << received.problems.front();
}

TEST_F(AuthorityServices, EmployeePagesFollowTheCursor) {
  peer.SetPageSize(2);
  struct Case {
    const char* code;
    const char* nothing;
  } cases[] = {{"0003", "20003"}, {"0006", "20001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const json first = Page(c.code, "", "");
    EXPECT_EQ(first["code"], "88888");
    const json second = Page(c.code, first["gxsj"], first["maxid"]);
    EXPECT_EQ(second["code"], "00000");
    const json third = Page(c.code, second["gxsj"], second["maxid"]);
    EXPECT_EQ(third["code"], c.nothing);
    EXPECT_FALSE(third.contains("data") && third["data"].is_string());
    if (std::string(c.code) == "0003") {
      EXPECT_EQ(PageRows(c.code, first), (std::vector<std::string>{kZhang, kLi}));
      EXPECT_EQ(PageRows(c.code, second).size(), 2u);
      // A changed wage puts the employee on a page of his own.
      ASSERT_TRUE(peer.SetEmployeeWage(kLi, "9000.00"));
      const json changed = Page(c.code, second["gxsj"], second["maxid"]);
      EXPECT_EQ(changed["code"], "00000");
      EXPECT_EQ(PageRows(c.code, changed), std::vector<std::string>{kLi});
    } else {
      // Li's change above moved him behind the others.
      EXPECT_EQ(PageRows(c.code, first),
                (std::vector<std::string>{"C0000000111=6000.00", "C0000000112=6000.00", "C0000000113=6000.00",
                                          "C0000000131=5000.00", "C0000000133=5000.00"}));
      EXPECT_EQ(PageRows(c.code, second),
                (std::vector<std::string>{"C0000000141=4500.00", "C0000000121=9000.00", "C0000000122=9000.00"}));
      ASSERT_TRUE(peer.SetEmployeeWage(kZhang, "6500.00"));
      const json changed = Page(c.code, second["gxsj"], second["maxid"]);
      EXPECT_EQ(PageRows(c.code, changed),
                (std::vector<std::string>{"C0000000111=6500.00", "C0000000112=6500.00", "C0000000113=6500.00"}));
    }
  }
  EXPECT_FALSE(peer.SetEmployeeWage("nobody", "1.00"));
}

TEST_F(AuthorityServices, WageDeclarationAndItsResult) {
  Ref<IRequest> request;
  const std::string doc = WageDocument(true, {{kZhang, {"C0000000111", "C0000000112"}}, {kWang, {"C0000000131", "C0000000133"}}});
  ASSERT_EQ(Post("0004-01", {{"yblsh", "D1"}, {"data", Encoded(doc)}}, request), 1) << comm->GetErrorMsg();
  EXPECT_EQ(request->GetResponseType(), "SUCCESS") << request->GetErrorMessage();
  EXPECT_EQ(peer.Submissions(), std::vector<std::string>{"D1"});

  // The result: the seed refuses one item of Wang.
  peer.SetProcessingQueries(1);
  ASSERT_EQ(Post("0005", {{"yblsh", "D1"}}, request), 1);
  EXPECT_EQ(request->GetErrorCode(), "10042");
  ASSERT_EQ(Post("0005", {{"yblsh", "D1"}}, request), 1);
  EXPECT_EQ(request->GetResponseType(), "SUCCESS");
  pugi::xml_document result = Xml(request->GetResponseData(), true);
  EXPECT_STREQ(result.document_element().child("code").text().as_string(), "00000");
  std::vector<std::string> lines;
  for (pugi::xml_node e : Children(result.document_element().child("sbfYgsbjgCxList")))
    for (pugi::xml_node item : Children(e.child("sbfYgCbxzsbjgCxList")))
      lines.push_back(std::string(e.child("ygdjxh").text().as_string()) + "/" + item.child("cbxzId").text().as_string() +
                      "/" + item.child("cljg").text().as_string() + "/" + item.child("sbyy").text().as_string());
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(kZhang) + "/C0000000111/1/", std::string(kZhang) + "/C0000000112/1/",
                                             std::string(kWang) + "/C0000000131/1/",
                                             std::string(kWang) + "/C0000000133/2/缴费工资低于当地缴费基数下限"}));

  // A daily declaration carries the month of every item.
  ASSERT_EQ(Post("0004-02", {{"yblsh", "D2"}, {"data", Encoded(WageDocument(false, {{kLi, {"C0000000121"}}}))}}, request), 1);
  EXPECT_EQ(request->GetResponseType(), "SUCCESS") << request->GetErrorMessage();

  // Refusals.
  struct Case {
    const char* name;
    const char* code;
    json body;
    const char* errorCode;
  } cases[] = {
      {"unknown serial", "0005", {{"yblsh", "D9"}}, "S0004"},
      {"unknown employee", "0004-01", {{"yblsh", "D3"}, {"data", Encoded(WageDocument(true, {{"20113200000000000099", {}}}))}}, "S0005"},
      {"item of another employee", "0004-01", {{"yblsh", "D4"}, {"data", Encoded(WageDocument(true, {{kZhang, {"C0000000121"}}}))}}, "S0005"},
      {"daily item without month", "0004-02", {{"yblsh", "D5"}, {"data", Encoded(WageDocument(false, {{kLi, {"C0000000121"}}}, ""))}}, "S0005"},
      {"annual type on the daily code", "0004-02", {{"yblsh", "D6"}, {"data", Encoded(doc)}}, "S0005"},
      {"data not coded", "0004-01", {{"yblsh", "D7"}, {"data", "plain"}}, "S0005"},
      {"serial used before", "0004-01", {{"yblsh", "D1"}, {"data", Encoded(doc)}}, "S0006"},
      {"missing data", "0004-01", {{"yblsh", "D8"}}, "S0002"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Post(c.code, c.body, request), 1) << c.name;
    EXPECT_EQ(request->GetResponseType(), "ERROR") << c.name;
    EXPECT_EQ(request->GetErrorCode(), c.errorCode) << c.name << ": " << request->GetErrorMessage();
  }
  EXPECT_EQ(peer.Submissions(), (std::vector<std::string>{"D1", "D2"}));

  // A fresh peer starts from the seed.
  TAuthorityPeer fresh;
  EXPECT_TRUE(fresh.Submissions().empty());
}

TEST_F(AuthorityServices, BodiesThatAreNoJsonOrLackAKeyAreRefused) {
  Ref<IRequest> request;
  ASSERT_EQ(PostText("0002", R"({"swjgdm":"1","gzwjLb":[{"name":"a"b"}]})", request), 1);
  EXPECT_EQ(request->GetResponseType(), "ERROR");
  EXPECT_EQ(request->GetErrorCode(), "S0001");
  EXPECT_EQ(request->GetErrorMessage(), "请求报文不是有效的JSON");
  // A polled code refuses at once.
  EXPECT_EQ(Post("0001", {{"yblsh", "S2"}}, request), -2);
  EXPECT_EQ(comm->GetErrorMsg(), "[S0002]请求报文缺少节点：kjywrdjxh");
  EXPECT_EQ(Post("0001", {{"yblsh", "S3"}, {"kjywrdjxh", "another"}}, request), -2);
  EXPECT_EQ(comm->GetErrorMsg(), "[S0003]请求的单位不存在：another");
}

TEST_F(AuthorityServices, ScriptsComeBeforeTheState) {
  Ref<IRequest> request;
  const json body = {{"yblsh", "S1"}, {"kjywrdjxh", kUnit}};
  // "10042" for three polls with Attempt 3.
  peer.AddScript("0001", Script(TScriptKind::NotReady, 3));
  EXPECT_EQ(Post("0001", body, request), -2);
  EXPECT_EQ(peer.Bodies("/dkdj/rw/0001/jg").size(), 3u);
  EXPECT_EQ(comm->GetErrorMsg().rfind("[10042]", 0), 0u) << comm->GetErrorMsg();
  // Two polls, then an error code.
  peer.AddScript("0001", Script(TScriptKind::NotReady, 2, "E001", "x", "SUCCESS"));
  EXPECT_EQ(Post("0001", body, request), -2);
  EXPECT_EQ(comm->GetErrorMsg().rfind("[E001]", 0), 0u) << comm->GetErrorMsg();
  // A business code inside the data.
  peer.AddScript("0001", Script(TScriptKind::BusinessCode, 0, "30001", "无数据"));
  ASSERT_EQ(Post("0001", body, request), 2);
  EXPECT_STREQ(Xml(request->GetResponseData(), false).document_element().child("code").text().as_string(), "30001");
  peer.AddScript("0003", Script(TScriptKind::BusinessCode, 0, "88888"));
  ASSERT_EQ(Post("0003", {{"yblsh", "S4"}, {"kjywrdjxh", kUnit}, {"gxsj", ""}, {"maxid", ""}}, request), 2);
  EXPECT_EQ(Data(request.get())["code"], "88888");
  // An error envelope, a non-JSON answer, 401 and a stall.
  peer.AddScript("0002", Script(TScriptKind::Error, 0, "E77", "服务端文字"));
  peer.AddScript("0002", Script(TScriptKind::NotJson));
  peer.AddScript("0002", Script(TScriptKind::Unauthorized));
  peer.AddScript("0002", Script(TScriptKind::Stall));
  const json rules = {{"swjgdm", kOffice}, {"gzwjLb", json::array()}};
  ASSERT_EQ(Post("0002", rules, request), 1);
  EXPECT_EQ(request->GetErrorCode(), "E77");
  EXPECT_EQ(Post("0002", rules, request), -1);
  EXPECT_EQ(comm->GetErrorMsg(), "服务端反馈信息有误。");
  EXPECT_EQ(Post("0002", rules, request), -1);
  EXPECT_EQ(comm->GetErrorMsg(), "用户名或口令验证失败。");
  comm->Http()->SetTimeout(1);
  comm->Http()->UseConfiguredTimeout();
  EXPECT_EQ(Post("0002", rules, request), -1);
  EXPECT_EQ(comm->GetErrorMsg(), "读取数据超时。");
  // Used up: the state answers again.
  ASSERT_EQ(Post("0002", rules, request), 1);
  EXPECT_EQ(request->GetResponseType(), "SUCCESS");
}

TEST(AuthorityPeerScripts, ScriptFileOfTheProgram) {
  TAuthorityPeer peer;
  EXPECT_NO_THROW(peer.LoadScripts(R"({"0012":[{"kind":"10042","polls":3},{"kind":"error","code":"E1","message":"m"}],
                                      "0002":[{"kind":"401"},{"kind":"close"},{"kind":"stall"},{"kind":"nonjson"},
                                              {"kind":"business","code":"30001"}]})"));
  for (const char* bad : {"[]", "{\"0002\":{}}", "{\"0002\":[{\"kind\":\"odd\"}]}", "{\"0002\":[1]}", "not json"})
    EXPECT_THROW(peer.LoadScripts(bad), std::runtime_error) << bad;
  sim::authority::TPeerConfig config;
  config.seedJson = "[1]";
  EXPECT_THROW(TAuthorityPeer{config}, std::runtime_error);
}

// The installed task table routes every code the state serves, polled exactly where the
// state polls, and the peer reads its routes from that table.
TEST(AuthorityPeerRoutes, InstalledTaskTableAgreesWithThePeer) {
  ashmeld::TTaskTable table;
  ASSERT_TRUE(ashmeld::LoadTaskTable(std::string(CORVELL_SOURCE_DIR) + "/install/AppModules/DUNLIN/M7/AppComs/Task/Task.xml",
                                     table));
  EXPECT_EQ(table.error, "");
  TAuthorityPeer peer;
  for (const auto& [code, polled] : TAuthorityPeer::ServedCodes()) {
    SCOPED_TRACE(code);
    const auto task = table.Find(code);
    ASSERT_TRUE(task.has_value());
    // The reader keeps URLs without their leading "/".
    EXPECT_EQ(task->Request.URL, "dkdj/rw/" + code);
    EXPECT_EQ(task->HasAutoResponse, polled);
    EXPECT_EQ(task->Request.AcceptEncoding, "GZIP");
    EXPECT_EQ(task->Request.ReqEncryption, "AES");
    if (polled) {
      EXPECT_EQ(task->AutoResponse.URL, "dkdj/rw/" + code + "/jg");
      EXPECT_EQ(task->AutoResponse.AcceptEncryption, "AES");
    }
    std::string routed;
    bool isPoll = true;
    ASSERT_TRUE(peer.RouteOf("/dkdj/rw/" + code, routed, isPoll));
    EXPECT_EQ(routed, code);
    EXPECT_FALSE(isPoll);
    EXPECT_EQ(peer.RouteOf("/dkdj/rw/" + code + "/jg", routed, isPoll), polled);
    if (polled) {
      EXPECT_TRUE(isPoll);
    }
  }
}

}  // namespace
