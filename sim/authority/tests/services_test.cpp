// The seeded authority through the client's real network path: the network component signs
// and codes each request as a copy of the installed task table says, the peer checks it,
// keeps what was declared and paid and answers from the demo employer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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
#include "../../../platform/tests/child.h"

namespace {

using namespace baseservice;
using nlohmann::json;
using sim::authority::TAuthorityPeer;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::Ref;
namespace fs = std::filesystem;

// The unit and tax office of the demo seed. Requests must name this unit, since the state refuses
// another one with "S0003".
const std::string kUnit = "10113200000000000001";
const std::string kOffice = "13201000000";
const char* kZhang = "20113200000000000011";
const char* kLi = "20113200000000000012";
const char* kWang = "20113200000000000013";

// Read in binary so that the line ends of the installed files survive being written back. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The XML of a Base64 data part, gunzipped when gz.
pugi::xml_document Xml(const std::string& data, bool gz) {
  std::string bytes = TAuthorityPeer::Base64Decode(data);
  // Whether a data part is gzipped depends on the code: "0001" answers plain Base64, "0005" gzips
  // first. A wrong gz shows here or in the parse below.
  if (gz) bytes = TAuthorityPeer::GunzipBytes(bytes);
  pugi::xml_document doc;
  // EXPECT instead of ASSERT because the function returns a value. After a failed parse the caller
  // goes on with what pugixml could read, where missing nodes give empty texts. load_buffer copies
  // the bytes, so the document may outlive them.
  EXPECT_TRUE(doc.load_buffer(bytes.data(), bytes.size())) << bytes;
  return doc;
}

// A missing list is a null node without children, so it comes back as an empty vector and fails a
// size check instead of crashing. Text and comment nodes are left out of the count.
std::vector<pugi::xml_node> Children(pugi::xml_node node) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element) out.push_back(c);
  return out;
}

// The meaning of the fields depends on the kind: for RawData the message carries the data part
// itself, and for NotReady the code is what follows once the polls are used up. The defaults suit
// kinds that need no more than their name.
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

// The reverse of Xml with gz set: gzip first, then Base64. Wage documents go this way, while
// DailyDocument codes its text without gzip.
std::string Encoded(const std::string& xml) {
  return TAuthorityPeer::Base64Encode(TAuthorityPeer::GzipBytes(xml));
}

// A contribution-wage document as the client builds it; items are (employee, cbxzId).
std::string WageDocument(bool annual, const std::vector<std::pair<std::string, std::vector<std::string>>>& staff,
                         const std::string& sxny = "2027-01") {
  // The annual and the daily form share their structure but differ in the root type and in the
  // names of the head, list and detail elements. Each choice on annual below must therefore match
  // its closing tag further down.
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
    // An employee without items still gets an empty item list, so the document stays well formed.
    // The test of an unknown employee relies on this to have the employee as its one defect.
    for (const std::string& item : items) {
      xml += annual ? "<sbfDwNdygCbxxDetail>" : "<sbfDwRcygCbxxDetail>";
      xml += "<cbxzId>" + item + "</cbxzId><xjfgz>7000.00</xjfgz>";
      // The month belongs to daily items alone. An empty sxny leaves the element out of a daily
      // document, which is how the refusal of an item without a month is tested.
      if (!annual && !sxny.empty()) xml += "<sxny>" + sxny + "</sxny>";
      xml += annual ? "</sbfDwNdygCbxxDetail>" : "</sbfDwRcygCbxxDetail>";
    }
    xml += annual ? "</sbfDwNdygCbxxDetailList></sbfDwNdygDetail>" : "</sbfDwRcygCbxxDetailList></sbfDwRcjfgzYgDetail>";
  }
  xml += annual ? "</sbfDwNdygDetailList></taxML>" : "</sbfDwRcjfgzYgDetailList></taxML>";
  return xml;
}

// The text with every occurrence of what replaced by by.
std::string Replaced(std::string text, const std::string& what, const std::string& by) {
  // The search goes on behind the inserted text, so a replacement may contain what it replaces:
  // "</xjfgz>" becomes "</xjfgz><sxny>..." without being found again. The searched text must not
  // be empty, or the loop would not end.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
    text.replace(at, what.size(), by);
  return text;
}

// A daily declaration of assessed items as the client builds it: one element a line.
std::string DailyDocument(const std::vector<std::string>& assessedIds) {
  // The head names the unit and office of the seed. The lines are kept apart until the end so that
  // each gets its own line break.
  std::vector<std::string> lines = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
      "<taxML xsi:type=\"SbfDwRcsbYzxxBcRequest\" xmlbh=\"String\" bbh=\"String\" xmlmc=\"String\" "
      "xsi:schemaLocation=\"http://tax.invalid/dataspec/ TaxMLBw_GSSBF_SB_00006_Request_V1.0.xsd\" "
      "xmlns=\"http://tax.invalid/dataspec/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">",
      "<sbfDwrcsbHead>", "<djxh>" + kUnit + "</djxh>", "<nsrsbh>91320100MA00000001</nsrsbh>",
      "<zgswjgDm>" + kOffice + "</zgswjgDm>", "<jfrlxDm>3</jfrlxDm>", "<sbfsDm>32</sbfsDm>", "<sbsxDm>0101</sbsxDm>",
      "<yzpzzlDm>BDA0610222</yzpzzlDm>", "<bz></bz>", "</sbfDwrcsbHead>", "<sbfDwrcsbMxList>"};
  // The amounts follow the position, not the id: the first line is 19000 x 0.16 = 3040 and the
  // others are 14000 x 0.08 = 1120. Callers must therefore pass the seed's assessed items in their
  // own order, "H...1" before "H...2".
  int n = 0;
  for (const std::string& id : assessedIds) {
    ++n;
    lines.push_back("<SbfDwrcsbMxDTO>");
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"dwsbbm", "320100000001"}, {"dwhdid", id}, {"sjly", "01"}, {"jhsx", "1"},
             {"sblsh", "B000000000000000000" + std::to_string(n)}, {"xxh", std::to_string(n)}, {"zjtzlsh", ""},
             {"sbjbjgDm", "32010000"}, {"hdscrq", "2026-12-01"}, {"fkssqq", "2026-12-01"}, {"fkssqz", "2026-12-31"},
             {"zsxmDm", n == 1 ? "10212" : "10213"}, {"zspmDm", n == 1 ? "102121000" : "102131000"},
             {"zszmDm", n == 1 ? "102121001" : "102131001"}, {"jfrs", n == 1 ? "3" : "2"},
             {"zzgzze", n == 1 ? "19000" : "14000"}, {"jfjs", n == 1 ? "19000" : "14000"},
             {"jfbl", n == 1 ? "0.16" : "0.08"}, {"yjfe", n == 1 ? "3040" : "1120"}})
      lines.push_back("<" + name + ">" + value + "</" + name + ">");
    lines.push_back("</SbfDwrcsbMxDTO>");
  }
  lines.push_back("</sbfDwrcsbMxList>");
  lines.push_back("</taxML>");
  std::string text;
  // Each element ends in CR LF, the last one included, before the whole text is coded. Here the
  // Base64 is taken of the plain text, without gzip.
  for (const std::string& line : lines) text += line + "\r\n";
  return TAuthorityPeer::Base64Encode(text);
}

// Ties an interface to the class that serves it. The id is held by pointer, so it must refer to an
// object that lives as long as the program, as the static IIDs do.
struct TServiceRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// SetUp, PointAt and TearDown all walk this table, so a service added here is registered, cleared
// and unregistered without further changes.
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

  // The order matters: the folder is copied and edited first, then the host learns its path and
  // the services are registered, and PointAt comes last because it creates the component that uses
  // them.
  void SetUp() override {
    StagedSorrelTest::SetUp();
    // The tests rewrite the task table and the switches, so they work on a copy and leave the
    // staged installation as it is.
    fs::copy(std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7", dir, fs::copy_options::recursive);
    const fs::path tasks = dir / "AppComs/Task/Task.xml";
    // Replaces just the number, so "<Delay>500<" becomes "<Delay>0<" and the rest of the table
    // stays as installed. Without it each polled request would wait as long as the real client
    // does.
    const std::string text = std::regex_replace(ReadAll(tasks), std::regex("<(Delay|Interval)>\\d+<"), "<$1>0<");
    // The table was read in full before this line, since opening the stream empties the file. The
    // temporary stream closes at the end of the statement, so the new text is on disk before a
    // component can read it.
    std::ofstream(tasks, std::ios::binary) << text;
    // The untouched text is kept because PointAt replaces the installed address, which is gone
    // from the file after its first call.
    installedDiffer = ReadAll(dir / "AppComs/Difference/Differ.json");
    host->SetSubAppPath("M7", dir.string());
    veyra::SetCurSubAppCode("M7");
    for (const TServiceRow& row : kServices) RegisterServiceClass(*row.iid, row.serviceClass);
    PointAt(peer.BaseUrl(), "indy");
  }

  // Switches that name the server and the transport; a new network component reads them.
  void PointAt(const std::string& url, const std::string& commType) {
    // The former component goes first, before the switches it was created with are replaced.
    comm.Reset();
    // Starts from the installed text each time, so a test can point the client at another server
    // as often as it needs. The peer's URL has no slash at its end, so the one matched by the
    // pattern is put back.
    std::string text = std::regex_replace(installedDiffer, std::regex("http://127\\.0\\.0\\.1:18620/"), url + "/");
    text = std::regex_replace(text, std::regex("\"wininet\""), "\"" + commType + "\"");
    std::ofstream(dir / "AppComs/Difference/Differ.json", std::ios::binary) << text;
    // The loaded task table, the service getters and the singletons are cleared before the new
    // component is created, so that it does not work with objects belonging to the former server.
    TTaskObj::Reset();
    ResetServiceGetters();
    for (const TServiceRow& row : kServices) factory->RegisterSingleton(*row.iid, nullptr);
    comm = Ref<TNetCommObj>(new TNetCommObj());
  }

  // Undoes SetUp from the top down: the component and the cached objects go while their classes
  // are still registered, then the classes, the host path and the current application code, and
  // the base class comes last.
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
    // The argument NextSerial() is evaluated even when the body has a yblsh, so the counter moves
    // on with each Post and the generated serials have gaps. Bodies without the key, such as those
    // of "0002", get the generated one. The body must be a JSON object, since value() throws on
    // other types.
    return PostText(code, body.dump(), request, body.value("yblsh", NextSerial()));
  }
  // Takes the text as it stands, so a test can also send what json could not produce, such as a
  // malformed body.
  int32_t PostText(const std::string& code, const std::string& text, Ref<IRequest>& request,
                   const std::string& yblsh = "S0") {
    comm->NewRequest(request);
    request->SetTaskID(code);
    request->SetSerial(yblsh);
    request->SetRequestText(text);
    // The result tells how far the request came: 2 for a polled code that was answered, 1 for a
    // direct code with a readable envelope, even one of type ERROR, -2 for a polled code that
    // ended in an error and -1 when the transport or the envelope failed. For -2 and -1 the text
    // is in comm->GetErrorMsg().
    return comm->HttpPost(request.get(), nullptr, 0);
  }
  // Sixteen fixed digits and a number from 1001 on make twenty digits, the first being
  // "20261227000000001001". The counter belongs to the fixture, so it starts anew in each test.
  std::string NextSerial() { return "2026122700000000" + std::to_string(1000 + ++serial); }
  // The data of an answer that is a JSON object.
  static json Data(IRequest* request) { return json::parse(request->GetResponseData()); }
  // Fetches one page behind the cursor made of gxsj and maxid; two empty texts start from the
  // beginning. To go on, pass the gxsj and maxid of the page before.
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
    // The page is a JSON object whose "data" holds a gzipped, Base64-coded XML document, so it is
    // undone a second time here. A page without data must not be passed in, since
    // get<std::string>() throws on it.
    pugi::xml_document doc = Xml(page["data"].get<std::string>(), true);
    pugi::xml_node root = doc.document_element();
    if (code == "0003") {
      for (pugi::xml_node e : Children(root.child("ygDjxxList"))) rows.push_back(e.child("djxh").text().as_string());
    } else {
      // Rows of "0006" are one per item, not per employee, and read like "C0000000111=6000.00", so
      // that one comparison checks both the order and the amounts.
      for (pugi::xml_node e : Children(root.child("sbfYgJfjsCxYgList")))
        rows.push_back(std::string(e.child("cbxzid").text().as_string()) + "=" + e.child("jfjs").text().as_string());
    }
    return rows;
  }

  // Declared before comm, so the component is destroyed before the server it talks to. As each
  // test gets its own fixture, each one starts with a peer in the state of the seed.
  TAuthorityPeer peer;
  Ref<TNetCommObj> comm;
  int serial = 0;
  std::string installedDiffer;
};

TEST_F(AuthorityServices, EveryServedCodeAnswersThroughTheNetworkComponent) {
  // "0001": one tax-office registration with two agencies of three and two items.
  Ref<IRequest> request;
  // "0001" is polled, so 2 means that the request was accepted and a later poll brought the data.
  ASSERT_EQ(Post("0001", {{"yblsh", "S1"}, {"kjywrdjxh", kUnit}}, request), 2) << comm->GetErrorMsg();
  {
    pugi::xml_document doc = Xml(request->GetResponseData(), false);
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.child("code").text().as_string(), "00000");
    const auto offices = Children(root.child("dwDjxxList"));
    // The seed's two registrations share one tax office, so they come as one entry with two
    // agencies below it. The next test gives them different offices and gets two entries.
    ASSERT_EQ(offices.size(), 1u);
    EXPECT_EQ(offices[0].child("zgswjgDm").text().as_string(), kOffice);
    EXPECT_STREQ(offices[0].child("zgswksDm").text().as_string(), "13201000100");
    const auto agencies = Children(offices[0].child("dwCbxxList"));
    ASSERT_EQ(agencies.size(), 2u);
    EXPECT_STREQ(agencies[0].child("dwsbbm").text().as_string(), "320100000001");
    EXPECT_EQ(Children(agencies[0].child("dwCbxzlist")).size(), 3u);
    EXPECT_STREQ(agencies[1].child("dwsbbm").text().as_string(), "320102000001");
    EXPECT_EQ(Children(agencies[1].child("dwCbxzlist")).size(), 2u);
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
  // A direct code returns 1 for refusals as well, so the type has to be checked apart from the
  // result of the post.
  EXPECT_EQ(request->GetResponseType(), "SUCCESS");
  const json rules = Data(request.get());
  // Of the three names asked for, swjgGz has the current fingerprint and is left out, hyGz has an
  // old one and is sent, and nosuchGz is unknown and is passed over without an error. That leaves
  // one rule.
  ASSERT_EQ(rules.size(), 1u) << rules.dump();
  EXPECT_EQ(rules["hyGz"]["gzLb"][0]["dm"], "6510");
  // A rule published anew reaches a client that holds the former version.
  ASSERT_TRUE(peer.SetRule("swjgGz", R"({"md5":"new","gzLb":[]})"));
  // A rule that is no JSON object is refused and must leave the rule set just before in place,
  // which the next request confirms.
  EXPECT_FALSE(peer.SetRule("swjgGz", "[]"));
  ASSERT_EQ(Post("0002",
                 json{{"swjgdm", kOffice},
                      {"gzwjLb", json::array({json{{"name", "swjgGz"}, {"md5", "a1000000000000000000000000000001"}}})}},
                 request),
            1);
  // The answer holds the rule exactly as published, its new fingerprint included, which the client
  // needs for its next comparison.
  EXPECT_EQ(Data(request.get()), json::parse(R"({"swjgGz":{"md5":"new","gzLb":[]}})"));

  // Collected here for the whole test: a request can be answered although the peer noted something
  // odd about it. The message is evaluated on failure alone, so front() is not called on an empty
  // list.
  for (const auto& received : peer.Received())
    EXPECT_TRUE(received.problems.empty()) << received.path << ": " << received.problems.front();
}

TEST_F(AuthorityServices, RegistrationsOfAnotherTaxOfficeComeUnderThatOffice) {
  // Works on a parsed copy of the demo seed, so just the second registration changes and the other
  // values stay those the rest of the tests know.
  json seed = json::parse(TAuthorityPeer::DemoSeed());
  seed["registrations"][1]["zgswjgDm"] = "13202000000";
  seed["registrations"][1]["zgswjgMc"] = "示范市第二税务局";
  sim::authority::TPeerConfig config;
  config.seedJson = seed.dump();
  // A second peer beside the fixture's own; from PointAt on the client talks to this one.
  TAuthorityPeer other(config);
  PointAt(other.BaseUrl(), "indy");
  Ref<IRequest> request;
  ASSERT_EQ(Post("0001", {{"yblsh", "S1"}, {"kjywrdjxh", kUnit}}, request), 2) << comm->GetErrorMsg();
  pugi::xml_document doc = Xml(request->GetResponseData(), false);
  const auto offices = Children(doc.document_element().child("dwDjxxList"));
  // Grouping goes by the office code: two different codes give two entries, in the order of the
  // seed's registrations.
  ASSERT_EQ(offices.size(), 2u);
  EXPECT_EQ(offices[0].child("zgswjgDm").text().as_string(), kOffice);
  EXPECT_STREQ(offices[0].child("zgswksDm").text().as_string(), "13201000100");
  EXPECT_STREQ(offices[1].child("zgswjgDm").text().as_string(), "13202000000");
  EXPECT_STREQ(offices[1].child("zgswjgMc").text().as_string(), "示范市第二税务局");
  // The moved registration must not inherit the zgswksDm of the first office; it comes empty.
  EXPECT_STREQ(offices[1].child("zgswksDm").text().as_string(), "");
  for (size_t i = 0; i < 2; ++i) {
    const auto agencies = Children(offices[i].child("dwCbxxList"));
    // Each office lists its own agency and not that of the other one.
    ASSERT_EQ(agencies.size(), 1u);
    EXPECT_STREQ(agencies[0].child("dwsbbm").text().as_string(), i == 0 ? "320100000001" : "320102000001");
  }
}

TEST_F(AuthorityServices, EmployeePagesFollowTheCursor) {
  // A page size of two splits the four employees of the seed into two full pages, so the end of
  // the list falls exactly on a page border.
  peer.SetPageSize(2);
  struct Case {
    const char* code;
    const char* nothing;
  } cases[] = {{"0003", "20003"}, {"0006", "20001"}};
  // The order of the cases matters: the wage change made under "0003" stays in the peer and
  // decides the order of the rows expected under "0006".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const json first = Page(c.code, "", "");
    // "88888" says that more pages follow and "00000" that this was the last one. Asking again
    // behind the last page gives the code's own "nothing" answer, which differs between the two
    // codes.
    EXPECT_EQ(first["code"], "88888");
    const json second = Page(c.code, first["gxsj"], first["maxid"]);
    EXPECT_EQ(second["code"], "00000");
    const json third = Page(c.code, second["gxsj"], second["maxid"]);
    EXPECT_EQ(third["code"], c.nothing);
    // With nothing to send, "data" may be absent or null, but it must not be a text that a client
    // would try to decode.
    EXPECT_FALSE(third.contains("data") && third["data"].is_string());
    if (std::string(c.code) == "0003") {
      EXPECT_EQ(PageRows(c.code, first), (std::vector<std::string>{kZhang, kLi}));
      EXPECT_EQ(PageRows(c.code, second).size(), 2u);
      // A changed wage puts the employee on a page of his own.
      ASSERT_TRUE(peer.SetEmployeeWage(kLi, "9000.00"));
      // The cursor of the second page already lies behind all four employees. Li appears again
      // because the change gives him a place behind that cursor, and he comes alone because nobody
      // else changed.
      const json changed = Page(c.code, second["gxsj"], second["maxid"]);
      EXPECT_EQ(changed["code"], "00000");
      EXPECT_EQ(PageRows(c.code, changed), std::vector<std::string>{kLi});
    } else {
      // Li's change above moved him behind the others.
      EXPECT_EQ(PageRows(c.code, first),
                (std::vector<std::string>{"C0000000111=6000.00", "C0000000112=6000.00", "C0000000113=6000.00",
                                          "C0000000131=5000.00", "C0000000133=5000.00"}));
      // The page size counts employees, not rows: the first page has 3 + 2 items of two employees,
      // this one 1 + 2. Li comes last with his new 9000.00.
      EXPECT_EQ(PageRows(c.code, second),
                (std::vector<std::string>{"C0000000141=4500.00", "C0000000121=9000.00", "C0000000122=9000.00"}));
      ASSERT_TRUE(peer.SetEmployeeWage(kZhang, "6500.00"));
      const json changed = Page(c.code, second["gxsj"], second["maxid"]);
      // Zhang's change moves him behind the same cursor, and his three items come together with
      // the new base.
      EXPECT_EQ(PageRows(c.code, changed),
                (std::vector<std::string>{"C0000000111=6500.00", "C0000000112=6500.00", "C0000000113=6500.00"}));
    }
  }
  // An unknown employee is reported by the return value and is not added.
  EXPECT_FALSE(peer.SetEmployeeWage("nobody", "1.00"));
}

TEST_F(AuthorityServices, WageDeclarationAndItsResult) {
  Ref<IRequest> request;
  // Two employees with two items each, so that one refused item can be told from a refused
  // employee or a refused document.
  const std::string doc = WageDocument(true, {{kZhang, {"C0000000111", "C0000000112"}}, {kWang, {"C0000000131", "C0000000133"}}});
  ASSERT_EQ(Post("0004-01", {{"yblsh", "D1"}, {"data", Encoded(doc)}}, request), 1) << comm->GetErrorMsg();
  EXPECT_EQ(request->GetResponseType(), "SUCCESS") << request->GetErrorMessage();
  // The peer lists a declaration under the yblsh of its request; "0005" later asks for the result
  // by this same serial.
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
  // Flattens the nested lists into "employee/item/cljg/sbyy". An accepted item has cljg 1 and an
  // empty reason, so its line ends in "/"; the refused one has 2 and the reason as text.
  for (pugi::xml_node e : Children(result.document_element().child("sbfYgsbjgCxList")))
    for (pugi::xml_node item : Children(e.child("sbfYgCbxzsbjgCxList")))
      lines.push_back(std::string(e.child("ygdjxh").text().as_string()) + "/" + item.child("cbxzId").text().as_string() +
                      "/" + item.child("cljg").text().as_string() + "/" + item.child("sbyy").text().as_string());
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(kZhang) + "/C0000000111/1/", std::string(kZhang) + "/C0000000112/1/",
                                             std::string(kWang) + "/C0000000131/1/",
                                             std::string(kWang) + "/C0000000133/2/缴费工资低于当地缴费基数下限"}));

  // A daily declaration carries the month of every item.
  ASSERT_EQ(Post("0004-02", {{"yblsh", "D2"}, {"data", Encoded(WageDocument(false, {{kLi, {"C0000000121"}}}))}}, request), 1);
  // Accepted because the item belongs to Li and carries a month, the default "2027-01" of
  // WageDocument.
  EXPECT_EQ(request->GetResponseType(), "SUCCESS") << request->GetErrorMessage();

  // Refusals.
  struct Case {
    // Each row has one defect and, where the serial is not the point, a serial not used before, so
    // that "S0006" cannot hide the refusal under test. "S0002" stands for a missing key, "S0004"
    // for an unknown serial and "S0005" for a document that does not fit the code or the seed.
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
      {"annual item with a month", "0004-01",
       {{"yblsh", "D10"}, {"data", Encoded(Replaced(doc, "</xjfgz>", "</xjfgz><sxny>2027-01</sxny>"))}}, "S0005"},
      {"office of no registration", "0004-01",
       {{"yblsh", "D11"}, {"data", Encoded(Replaced(doc, "<zgswjgDm>" + kOffice, "<zgswjgDm>13299999999"))}}, "S0005"},
  };
  for (const Case& c : cases) {
    // All the codes in the table are direct ones, so a refusal comes with result 1 and has to be
    // read from the envelope.
    ASSERT_EQ(Post(c.code, c.body, request), 1) << c.name;
    EXPECT_EQ(request->GetResponseType(), "ERROR") << c.name;
    EXPECT_EQ(request->GetErrorCode(), c.errorCode) << c.name << ": " << request->GetErrorMessage();
  }
  // Refused declarations leave no trace: of all the serials sent, the two accepted ones remain,
  // and the repeated "D1" is not listed twice.
  EXPECT_EQ(peer.Submissions(), (std::vector<std::string>{"D1", "D2"}));

  // A fresh peer starts from the seed.
  TAuthorityPeer fresh;
  // Declarations live in the peer object and are not shared between peers of one process.
  EXPECT_TRUE(fresh.Submissions().empty());
}

TEST_F(AuthorityServices, BodiesThatAreNoJsonOrLackAKeyAreRefused) {
  Ref<IRequest> request;
  // The quotes inside the name are not escaped, so the text is no JSON. It goes through PostText
  // because Post would send the valid text produced by dump().
  ASSERT_EQ(PostText("0002", R"({"swjgdm":"1","gzwjLb":[{"name":"a"b"}]})", request), 1);
  EXPECT_EQ(request->GetResponseType(), "ERROR");
  EXPECT_EQ(request->GetErrorCode(), "S0001");
  EXPECT_EQ(request->GetErrorMessage(), "请求报文不是有效的JSON");
  // A polled code refuses at once.
  EXPECT_EQ(Post("0001", {{"yblsh", "S2"}}, request), -2);
  // For a refused polled code the component reports the code in brackets followed by the peer's
  // text, which ends in the name of the missing key.
  EXPECT_EQ(comm->GetErrorMsg(), "[S0002]请求报文缺少节点：kjywrdjxh");
  EXPECT_EQ(Post("0001", {{"yblsh", "S3"}, {"kjywrdjxh", "another"}}, request), -2);
  // The unit is checked after the required keys are found, and the message repeats the value that
  // was sent.
  EXPECT_EQ(comm->GetErrorMsg(), "[S0003]请求的单位不存在：another");
}

TEST_F(AuthorityServices, ScriptsComeBeforeTheState) {
  Ref<IRequest> request;
  // The same body and serial are sent several times. That the answers differ is due to the scripts
  // alone.
  const json body = {{"yblsh", "S1"}, {"kjywrdjxh", kUnit}};
  // "10042" for three polls with Attempt 3.
  peer.AddScript("0001", Script(TScriptKind::NotReady, 3));
  EXPECT_EQ(Post("0001", body, request), -2);
  // Counts the requests on the polling URL: the client gives up after its three attempts, which
  // use up the three scripted polls.
  EXPECT_EQ(peer.Bodies("/dkdj/rw/0001/jg").size(), 3u);
  // rfind with position 0 can match just at the start, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(comm->GetErrorMsg().rfind("[10042]", 0), 0u) << comm->GetErrorMsg();
  // Two polls, then an error code.
  peer.AddScript("0001", Script(TScriptKind::NotReady, 2, "E001", "x", "SUCCESS"));
  EXPECT_EQ(Post("0001", body, request), -2);
  // After two polls the step answers with its own code. The post fails with that code although the
  // step's type is "SUCCESS", so the type alone does not make an answer good.
  EXPECT_EQ(comm->GetErrorMsg().rfind("[E001]", 0), 0u) << comm->GetErrorMsg();
  // A business code inside the data.
  peer.AddScript("0001", Script(TScriptKind::BusinessCode, 0, "30001", "无数据"));
  // The post itself succeeds with 2, because a business code sits inside the data and not in the
  // envelope. The caller has to look for it there.
  ASSERT_EQ(Post("0001", body, request), 2);
  EXPECT_STREQ(Xml(request->GetResponseData(), false).document_element().child("code").text().as_string(), "30001");
  // A data part as given, not coded.
  peer.AddScript("0005", Script(TScriptKind::RawData, 0, "", "bm90IGd6aXA="));
  // No declaration was made under "S5", so the state would answer "S0004". The script is used
  // before the state is asked.
  ASSERT_EQ(Post("0005", {{"yblsh", "S5"}}, request), 1);
  EXPECT_EQ(request->GetResponseType(), "SUCCESS");
  EXPECT_EQ(request->GetResponseData(), "bm90IGd6aXA=");
  peer.AddScript("0003", Script(TScriptKind::BusinessCode, 0, "88888"));
  ASSERT_EQ(Post("0003", {{"yblsh", "S4"}, {"kjywrdjxh", kUnit}, {"gxsj", ""}, {"maxid", ""}}, request), 2);
  // The same kind of script fits itself to the code: "0003" carries its business code in a JSON
  // object, "0001" above in an XML document.
  EXPECT_EQ(Data(request.get())["code"], "88888");
  // An error envelope, a non-JSON answer, 401 and a stall.
  peer.AddScript("0002", Script(TScriptKind::Error, 0, "E77", "服务端文字"));
  peer.AddScript("0002", Script(TScriptKind::NotJsonData));
  peer.AddScript("0002", Script(TScriptKind::NotJson));
  peer.AddScript("0002", Script(TScriptKind::Unauthorized));
  const json rules = {{"swjgdm", kOffice}, {"gzwjLb", json::array()}};
  ASSERT_EQ(Post("0002", rules, request), 1);
  EXPECT_EQ(request->GetErrorCode(), "E77");
  ASSERT_EQ(Post("0002", rules, request), 1);
  EXPECT_EQ(request->GetResponseType(), "SUCCESS");
  // With exceptions turned off, parse returns a discarded value for text that is no JSON. The
  // envelope was fine, so the post still counts as a success and the caller meets the bad data.
  EXPECT_TRUE(json::parse(request->GetResponseData(), nullptr, false).is_discarded()) << request->GetResponseData();
  // Here the envelope itself cannot be read, so the result is -1 and not the 1 of an answer that
  // merely reports an error.
  EXPECT_EQ(Post("0002", rules, request), -1);
  EXPECT_EQ(comm->GetErrorMsg(), "服务端反馈信息有误。");
  EXPECT_EQ(Post("0002", rules, request), -1);
  EXPECT_EQ(comm->GetErrorMsg(), "用户名或口令验证失败。");
  peer.AddScript("0002", Script(TScriptKind::Close));
  // The connection ends without an answer, which the client reports as a busy server and not as a
  // wrong answer.
  EXPECT_EQ(Post("0002", rules, request), -1);
  EXPECT_EQ(comm->GetErrorMsg(), "服务端忙，请稍后重试。");
  // Shortened before the stalled request, since the peer does not answer it and the client would
  // otherwise wait for its usual timeout.
  comm->Http()->SetTimeout(1);
  comm->Http()->UseConfiguredTimeout();
  peer.AddScript("0002", Script(TScriptKind::Stall));
  EXPECT_EQ(Post("0002", rules, request), -1);
  EXPECT_EQ(comm->GetErrorMsg(), "读取数据超时。");
  // Used up: the state answers again.
  ASSERT_EQ(Post("0002", rules, request), 1);
  EXPECT_EQ(request->GetResponseType(), "SUCCESS");
}

// One table over every code, in an order in which each step can use what the steps before
// it kept: every answer comes as the task table says (2 for polled codes, 1 for the others)
// and its data undoes to the code's shape with the seed's values.
TEST_F(AuthorityServices, EveryCodeInOneTable) {
  // Filled by the checks and read by the bodies of later steps. Each value is kept as text, so
  // whole lines are stored as dumped JSON and parsed again where they are used.
  std::map<std::string, std::string> kept;  // values later steps use
  auto text = [](pugi::xml_node n, const char* name) { return std::string(n.child(name).text().as_string()); };
  // The body is a function so that it is built when its step runs. Built with the table, it would
  // read kept while it is still empty. An ASSERT inside a check leaves that check alone; the loop
  // goes on with the next step.
  struct Step {
    std::string code;
    std::function<json()> body;
    std::function<void(IRequest*)> check;
  };
  const std::vector<Step> steps = {
      {"0001", [] { return json{{"yblsh", "T0001"}, {"kjywrdjxh", kUnit}}; },
       [&](IRequest* r) {
         pugi::xml_document d = Xml(r->GetResponseData(), false);
         const auto offices = Children(d.document_element().child("dwDjxxList"));
         ASSERT_EQ(offices.size(), 1u);
         EXPECT_EQ(Children(Children(offices[0].child("dwCbxxList"))[0].child("dwCbxzlist")).size(), 3u);
       }},
      {"0002",
       [] { return json{{"swjgdm", kOffice}, {"gzwjLb", json::array({json{{"name", "cskzGz"}, {"md5", ""}}})}}; },
       [&](IRequest* r) { EXPECT_TRUE(Data(r).contains("cskzGz")); }},
      {"0003", [] { return json{{"yblsh", "T0003"}, {"kjywrdjxh", kUnit}, {"gxsj", ""}, {"maxid", ""}}; },
       [&](IRequest* r) { EXPECT_EQ(PageRows("0003", Data(r)).size(), 2u); }},
      {"0006", [] { return json{{"yblsh", "T0006"}, {"kjywrdjxh", kUnit}, {"gxsj", ""}, {"maxid", ""}}; },
       [&](IRequest* r) { EXPECT_EQ(Data(r)["code"], "88888"); }},
      {"0004-01",
       [] { return json{{"yblsh", "T0004"}, {"data", Encoded(WageDocument(true, {{kZhang, {"C0000000111"}}}))}}; },
       [&](IRequest* r) { EXPECT_EQ(r->GetResponseType(), "SUCCESS"); }},
      {"0004-02",
       [] { return json{{"yblsh", "T0004b"}, {"data", Encoded(WageDocument(false, {{kLi, {"C0000000122"}}}))}}; },
       [&](IRequest* r) { EXPECT_EQ(r->GetResponseType(), "SUCCESS"); }},
      {"0005", [] { return json{{"yblsh", "T0004"}}; },
       [&](IRequest* r) {
         pugi::xml_document d = Xml(r->GetResponseData(), true);
         // The result asked for is that of serial "T0004", the annual declaration above, so it
         // lists Zhang alone and not Li from the daily one.
         const auto staff = Children(d.document_element().child("sbfYgsbjgCxList"));
         ASSERT_EQ(staff.size(), 1u);
         EXPECT_EQ(text(Children(staff[0].child("sbfYgCbxzsbjgCxList"))[0], "cljg"), "1");
       }},
      {"0007", [] { return json{{"yblsh", "T0007"}, {"kjywrdjxh", kUnit}}; },
       [&](IRequest* r) {
         pugi::xml_document d = Xml(r->GetResponseData(), false);
         EXPECT_EQ(text(d.document_element(), "code"), "00000");
         const auto items = Children(d.document_element().child("sbfDwhzHdxxList"));
         ASSERT_EQ(items.size(), 2u);
         EXPECT_EQ(text(items[0], "dwhdid"), "H0000000000000000001");
         // The assessed amount is 19000 x 0.16 = 3040.00, the same figures that DailyDocument puts
         // into its first line. If the seed changes, both places must follow.
         EXPECT_EQ(text(items[0], "yjfe"), "3040.00");
       }},
      {"0010", [] { return json{{"yblsh", "T0010"}, {"hdid", "H0000000000000000001"}}; },
       [&](IRequest* r) {
         pugi::xml_document d = Xml(r->GetResponseData(), true);
         const auto lines = Children(d.document_element().child("sbfYghdmxList"));
         ASSERT_EQ(lines.size(), 3u);  // the three employees paying the pension item in December
         EXPECT_EQ(text(lines[0], "yghdid"), kZhang);
         // One employee's share of that sum: 6000.00 x 0.16 = 960.00.
         EXPECT_EQ(text(lines[0], "yjfe"), "960.00");
       }},
      {"0008", [] { return json{{"yblsh", "T0008"}, {"data", DailyDocument({"H0000000000000000001", "H0000000000000000002"})}}; },
       [&](IRequest* r) { EXPECT_EQ(r->GetResponseType(), "SUCCESS") << r->GetErrorMessage(); }},
      {"0009", [] { return json{{"yblsh", "T0008"}}; },
       [&](IRequest* r) {
         // Asked with "T0008", the serial of the declaration, because the result is looked up by
         // it and not by a serial of its own.
         const json d = Data(r);
         EXPECT_EQ(d["sfcg"], "Y");
         EXPECT_EQ(d["yzpzzldm"], "BDA0610222");
         EXPECT_EQ(d["sbyy"], "");
         // The voucher number is made up by the peer, so the later steps "0022", "0020" and "0018"
         // can get it from nowhere but here.
         kept["yzpzxh"] = d["yzpzxh"];
       }},
      {"0007", [] { return json{{"yblsh", "T0007b"}, {"kjywrdjxh", kUnit}}; },
       [&](IRequest* r) {
         // The same question as before the declaration now finds nothing: declared items are no
         // longer offered. The void at the end of the table brings them back.
         EXPECT_EQ(text(Xml(r->GetResponseData(), false).document_element(), "code"), "30001");
       }},
      {"0022",
       [&] { return json{{"yblsh", "T0022"}, {"yzpzxh", kept["yzpzxh"]}, {"sblsh", "B0000000000000000002"}, {"xxh", "2"}}; },
       [&](IRequest* r) {
         pugi::xml_document d = Xml(r->GetResponseData(), false);
         EXPECT_EQ(text(d.document_element(), "cljgcode"), "00000");
         EXPECT_EQ(Children(d.document_element().child("sbfRysbMxList")).size(), 2u);
       }},
      {"0020",
       [] {
         // The range is wide enough to include whatever date the peer gave the declaration, so the
         // step does not depend on the day it runs. Empty office and period fields do not narrow
         // the search.
         return json{{"yblsh", "T0020"}, {"djxh", kUnit}, {"jfrlx", "3"}, {"zgswjgdm", ""}, {"sbrqq", "2000-01-01"},
                     {"sbrqz", "2099-12-31"}, {"fkssqq", ""}, {"fkssqz", ""}};
       },
       [&](IRequest* r) {
         pugi::xml_document d = Xml(r->GetResponseData(), false);
         const auto records = Children(d.document_element().child("sbqkxxList"));
         ASSERT_EQ(records.size(), 1u);
         EXPECT_EQ(text(records[0], "yzpzxh"), kept["yzpzxh"]);
         // The total of the two declared lines: 3040.00 + 1120.00 = 4160.00.
         EXPECT_EQ(text(records[0], "yjfehj"), "4160.00");
         EXPECT_EQ(Children(records[0].child("sbDetailList")).size(), 2u);
       }},
      {"0021",
       [] { return json{{"yblsh", "T0021"}, {"dwdjxh", kUnit}, {"dwnsrsbh", "91320100MA00000001"}, {"zgswjgdm", kOffice}, {"jsnf", "2026"}}; },
       [&](IRequest* r) {
         pugi::xml_document d = Xml(r->GetResponseData(), false);
         EXPECT_EQ(Children(d.document_element().child("tzXmLbList")).size(), 3u);
         const auto lines = Children(d.document_element().child("cshSjLbList"));
         ASSERT_EQ(lines.size(), 2u);
         EXPECT_EQ(text(lines[0], "jsssqq"), "2026-01-01");
       }},
      {"0011", [] { return json{{"yblsh", "T0011"}, {"kjywrdjxh", kUnit}, {"sfcztf", "N"}}; },
       [&](IRequest* r) { EXPECT_EQ(Data(r)[0]["sfxyh"], "32010000000000000001"); }},
      {"0014", [] { return json{{"yblsh", "T0014"}, {"djxh", kUnit}, {"zgswskfjdmList", {"13201000100", "13299999999"}}}; },
       [&](IRequest* r) {
         const json list = Data(r)["qfxxList"];
         // An answer per office asked for: the unknown second one gets an entry with its own code
         // and does not spoil the first.
         ASSERT_EQ(list.size(), 2u);
         EXPECT_EQ(list[0]["code"], "SUCCESS");
         EXPECT_EQ(list[0]["qfxxMxList"].size(), 4u);  // the two seeded lines and the two declared ones
         EXPECT_NE(list[1]["code"], "SUCCESS");
         kept["line"] = list[0]["qfxxMxList"][0].dump();
         // Index 0 is a seeded line, paid by "0012" below; index 2 is the first declared line,
         // used for the voucher of "0016". Both depend on the seeded lines coming before the
         // declared ones.
         kept["declared"] = list[0]["qfxxMxList"][2].dump();
       }},
      {"0012",
       [&] {
         // A payment groups its lines under their voucher number and names each by yzpzmxxh and
         // zsuuid. The amount is the full sum owed, so the line is settled afterwards.
         const json line = json::parse(kept["line"]);
         return json{{"yblsh", "T0012"}, {"zzdjxh", kUnit}, {"sfxyh", "32010000000000000001"},
                     {"yzpzxhGridlb", json::array({json{{"yzpzxh", line["yzpzxh"]},
                                                        {"yzpzmxxhGridlb", json::array({json{{"yzpzmxxh", line["yzpzmxxh"]},
                                                                                             {"zsuuid", line["zsuuid"]},
                                                                                             {"kkje", line["qfje"]}}})}}})}};
       },
       [&](IRequest* r) {
         const json d = Data(r);
         ASSERT_EQ(d["kkfkLb"].size(), 1u);
         // "000" marks a deduction that went through, and such a line also gets a dzsphm. "0013"
         // then finds the same result by the serial "T0012".
         EXPECT_EQ(d["kkfkLb"][0]["kkfhdm"], "000");
         EXPECT_NE(d["kkfkLb"][0]["dzsphm"], "");
       }},
      {"0013", [] { return json{{"yblsh", "T0012"}}; },
       [&](IRequest* r) { EXPECT_EQ(Data(r)["kkfkLb"][0]["kkfhdm"], "000"); }},
      {"0016",
       [&] {
         // Uses the declared line and not the seeded one, which was already paid by "0012".
         const json line = json::parse(kept["declared"]);
         return json{{"yblsh", "T0016"}, {"zzdjxh", kUnit}, {"swjgdm", kOffice},
                     {"mxlb", json::array({json{{"yzpzxh", line["yzpzxh"]},
                                                {"yzpzmxxhlb", json::array({json{{"yzpzmxxh", line["yzpzmxxh"]},
                                                                                 {"zsuuid", line["zsuuid"]},
                                                                                 {"kkje", line["qfje"]}}})}}})}};
       },
       [&](IRequest* r) {
         const json d = Data(r);
         ASSERT_EQ(d.size(), 1u);
         // The request names the tax office, but the answer carries the zgswksDm below it. "0015"
         // has to ask with this code.
         EXPECT_EQ(d[0]["swjgDm"], "13201000100");
         EXPECT_EQ(d[0]["szxxlb"][0]["sjje"], "3040.00");
         // "0031" must give the same number again for the serial "T0016", and "0015" uses it to
         // look up the deduction.
         kept["dzsphm"] = d[0]["dzsphm"];
       }},
      {"0031", [] { return json{{"yblsh", "T0016"}}; },
       [&](IRequest* r) { EXPECT_EQ(Data(r)[0]["dzsphm"], kept["dzsphm"]); }},
      {"0015", [&] { return json{{"yblsh", "T0015"}, {"swjg", "13201000100"}, {"dzsphm", kept["dzsphm"]}}; },
       [&](IRequest* r) { EXPECT_EQ(Data(r)[0]["kkfhDm"], "000"); }},
      {"0017", [&] { return json{{"yblsh", "T0017"}, {"djxh", kUnit}, {"yzpzxh", "10013200000000000101"}}; },
       [&](IRequest* r) {
         const json d = Data(r);
         // The 1440 paid by "0012" shows as paid and 380 of the same voucher is still open. These
         // two are JSON numbers, unlike the amounts sent as text elsewhere.
         EXPECT_DOUBLE_EQ(d["yjkje"].get<double>(), 1440.0);
         EXPECT_DOUBLE_EQ(d["wjkje"].get<double>(), 380.0);
       }},
      {"0030",
       [] { return json{{"yblsh", "T0030"}, {"rydjxh", kLi}, {"jfrlx", "2"}, {"dwdjxh", kUnit}, {"fkssqq", "2026-01"}, {"fkssqz", "2026-12"}}; },
       [&](IRequest* r) {
         pugi::xml_document d = Xml(r->GetResponseData(), false);
         const auto lines = Children(d.document_element().child("grsbfjfqdList"));
         // Two lines for the period because Li has two items, C0000000121 and C0000000122.
         ASSERT_EQ(lines.size(), 2u);
         EXPECT_EQ(text(lines[0], "grsbbm"), "3201000012");
         EXPECT_EQ(text(lines[0], "sjtfe"), "640.00");
       }},
      {"0032", [] { return json{{"yblsh", "T0032"}, {"base64Pdf", TAuthorityPeer::Base64Encode("%PDF-1.4\n%%EOF\n")}}; },
       [&](IRequest* r) {
         // The peer puts a marker line with the request's serial behind the unchanged bytes, so
         // the check proves both that the file came through whole and which request was answered.
         EXPECT_EQ(TAuthorityPeer::Base64Decode(r->GetResponseData()), "%PDF-1.4\n%%EOF\n%simulated seal T0032\n");
       }},
      {"0023", [] { return json{{"nsrsbh", "91320100MA00000001"}, {"djxh", kUnit}, {"hqkzxx", "Y"}}; },
       [&](IRequest* r) {
         const json d = Data(r);
         ASSERT_EQ(d["qylist"].size(), 1u);
         EXPECT_EQ(d["qylist"][0]["jcxx"]["nsrmc"], "青松示范科技有限公司");
         EXPECT_EQ(d["qylist"][0]["jcxx"]["zgswskfj_dm"], "13201000100");
         EXPECT_EQ(d["qylist"][0]["kzxx"]["glqr"], "0");  // not confirmed before "0027"
       }},
      {"0024",
       [] { return json{{"yblsh", "T0024"}, {"djxh", kUnit}, {"nsrsbh", "91320100MA00000001"}, {"sbmm", "e10adc3949ba59abbe56e057f20f883e"}, {"jfrlxdm", "3"}}; },
       [&](IRequest* r) { EXPECT_EQ(Data(r)["sflsmm"], "0"); }},
      {"0025",
       [] { return json{{"yblsh", "T0025"}, {"djxh", kUnit}, {"oldsbmm", "e10adc3949ba59abbe56e057f20f883e"}, {"newsbmm", "0123456789abcdef0123456789abcdef"}, {"jfrlxdm", "3"}}; },
       [&](IRequest* r) { EXPECT_EQ(r->GetResponseType(), "SUCCESS"); }},
      {"0026", [] { return json{{"yblsh", "T0026"}, {"djxh", kUnit}, {"sbmm", "0123456789abcdef0123456789abcdef"}, {"jfrlxdm", "3"}}; },
       [&](IRequest* r) { EXPECT_EQ(Data(r)["code"], "00000"); }},
      {"0027", [] { return json{{"djxh", kUnit}}; }, [&](IRequest* r) { EXPECT_EQ(r->GetResponseType(), "SUCCESS"); }},
      {"0023", [] { return json{{"nsrsbh", "91320100MA00000001"}, {"djxh", kUnit}, {"hqkzxx", "Y"}}; },
       [&](IRequest* r) { EXPECT_EQ(Data(r)["qylist"][0]["kzxx"]["glqr"], "1"); }},
      // After "0025" the password is no initial one any more.
      {"0024",
       [] { return json{{"yblsh", "T0024b"}, {"djxh", kUnit}, {"nsrsbh", "91320100MA00000001"}, {"sbmm", "0123456789abcdef0123456789abcdef"}, {"jfrlxdm", "3"}}; },
       [&](IRequest* r) { EXPECT_EQ(Data(r)["sflsmm"], "1"); }},
      {"0028", [] { return json{{"qqkhdlx", "0"}, {"maxid", ""}, {"fbgxsj", ""}}; },
       [&](IRequest* r) {
         const json d = Data(r);
         // An empty maxid starts from the beginning and brings both notices. The next step passes
         // "2", the place behind the last one, and gets an empty list and no error.
         ASSERT_EQ(d["tzggxxList"].size(), 2u);
         EXPECT_EQ(d["tzggxxList"][1]["bt"], "缴费提醒");
       }},
      {"0028", [] { return json{{"qqkhdlx", "0"}, {"maxid", "2"}, {"fbgxsj", ""}}; },
       [&](IRequest* r) { EXPECT_TRUE(Data(r)["tzggxxList"].empty()); }},
      {"0029", [] { return json{{"djxh", kUnit}, {"password", "0f0f"}}; },
       [&](IRequest* r) { EXPECT_EQ(r->GetResponseType(), "SUCCESS"); }},
      {"0018", [&] { return json{{"yblsh", "T0018"}, {"yzpzxh", kept["yzpzxh"]}}; },
       [&](IRequest* r) { EXPECT_EQ(r->GetResponseType(), "SUCCESS") << r->GetErrorMessage(); }},
      {"0019", [] { return json{{"yblsh", "T0018"}}; }, [&](IRequest* r) { EXPECT_EQ(Data(r)["code"], "00000"); }},
  };
  std::set<std::string> covered;
  const auto served = TAuthorityPeer::ServedCodes();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.code);
    Ref<IRequest> request;
    // ServedCodes pairs each code with whether it is polled, so finding (code, true) means that
    // the answer must come by polling and the post return 2.
    const int32_t expected = std::count(served.begin(), served.end(), std::make_pair(step.code, true)) ? 2 : 1;
    // A post that fails ends the test, because later steps need what this one would have kept in
    // the peer.
    ASSERT_EQ(Post(step.code, step.body(), request), expected) << comm->GetErrorMsg();
    step.check(request.get());
    covered.insert(step.code);
  }
  // Ties the table to the peer: a newly served code fails here until it gets a step of its own.
  for (const auto& [code, polled] : served) EXPECT_TRUE(covered.count(code)) << code;
  for (const auto& received : peer.Received())
    EXPECT_TRUE(received.problems.empty()) << received.path << ": " << received.problems.front();

  // After the void the declared items are offered again and "0020" no longer lists the record.
  Ref<IRequest> request;
  ASSERT_EQ(Post("0007", {{"yblsh", "T0007c"}, {"kjywrdjxh", kUnit}}, request), 2);
  // Between the declaration and the void this question was answered "30001"; now both items are
  // back.
  EXPECT_EQ(Children(Xml(request->GetResponseData(), false).document_element().child("sbfDwhzHdxxList")).size(), 2u);
}

TEST_F(AuthorityServices, ArrearsArePaidByAgreement) {
  Ref<IRequest> request;
  // Each call asks under a new serial and reuses the request of the test, so an answer still held
  // there is replaced.
  auto arrears = [&] {
    EXPECT_EQ(Post("0014", {{"yblsh", NextSerial()}, {"djxh", kUnit}, {"zgswskfjdmList", {"13201000100"}}}, request), 2)
        << comm->GetErrorMsg();
    return Data(request.get())["qfxxList"][0]["qfxxMxList"];
  };
  // Puts each line into a group of its own, also when two share a voucher number. The full qfje is
  // paid, so a line is either settled or refused as a whole.
  auto payment = [](const std::string& yblsh, const json& lines) {
    json groups = json::array();
    for (const json& line : lines)
      groups.push_back(json{{"yzpzxh", line["yzpzxh"]},
                            {"yzpzmxxhGridlb", json::array({json{{"yzpzmxxh", line["yzpzmxxh"]},
                                                                 {"zsuuid", line["zsuuid"]},
                                                                 {"kkje", line["qfje"]}}})}});
    return json{{"yblsh", yblsh}, {"zzdjxh", kUnit}, {"sfxyh", "32010000000000000001"}, {"yzpzxhGridlb", groups}};
  };
  const json lines = arrears();
  // Just the two seeded lines, since nothing was declared in this test.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["qfje"], "1440.00");
  // The peer notes payments on its own copy of the line; that mark must not reach the client.
  EXPECT_FALSE(lines[0].contains("_paid"));

  // The first line while the deduction is still processing: the polls say "10042", the
  // batch's result query answers "10042" once more and then the deduction.
  peer.AddScript("0012", Script(TScriptKind::NotReady, 3));
  peer.SetProcessingQueries(1);
  // The post fails because the client runs out of polls, but the payment was taken by the peer.
  // That is why the result has to be fetched with "0013" and the payment must not simply be sent
  // again.
  EXPECT_EQ(Post("0012", payment("P1", json::array({lines[0]})), request), -2);
  EXPECT_EQ(request->GetErrorCode(), "10042");
  EXPECT_EQ(comm->GetErrorMsg().rfind("[10042]", 0), 0u) << comm->GetErrorMsg();
  ASSERT_EQ(Post("0013", {{"yblsh", "P1"}}, request), 1);
  // The first query uses up the one processing answer set above, and the second gets the
  // deduction.
  EXPECT_EQ(request->GetErrorCode(), "10042");
  ASSERT_EQ(Post("0013", {{"yblsh", "P1"}}, request), 1);
  EXPECT_EQ(Data(request.get())["kkfkLb"][0]["kkfhdm"], "000");
  ASSERT_EQ(Post("0013", {{"yblsh", "P9"}}, request), 1);
  // A serial under which nothing was paid is an error and not an endless "still processing".
  EXPECT_EQ(request->GetResponseType(), "ERROR");

  // The rest at once; the line paid before is refused; then nothing is owed.
  ASSERT_EQ(Post("0012", payment("P2", lines), request), 2) << comm->GetErrorMsg();
  const json results = Data(request.get())["kkfkLb"];
  ASSERT_EQ(results.size(), 2u);
  // Refusal goes line by line: the one settled by "P1" gets "001", while the other in the same
  // batch is deducted.
  EXPECT_EQ(results[0]["kkfhdm"], "001");
  EXPECT_EQ(results[1]["kkfhdm"], "000");
  EXPECT_EQ(results[1]["szmxLb"][0]["yzpzmxxh"], "2");
  EXPECT_TRUE(arrears().empty());
  ASSERT_EQ(Post("0017", {{"yblsh", "Q1"}, {"djxh", kUnit}, {"yzpzxh", "10013200000000000101"}}, request), 2);
  // The open 380 of this voucher was the second line, so nothing remains after "P2".
  EXPECT_DOUBLE_EQ(Data(request.get())["wjkje"].get<double>(), 0.0);

  // An unknown agreement is refused.
  EXPECT_EQ(Post("0012", [&] { json b = payment("P3", lines); b["sfxyh"] = "0"; return b; }(), request), -2);
  // The agreement is checked for the request as a whole, so here the post fails instead of
  // returning a code per line.
  EXPECT_EQ(comm->GetErrorMsg().rfind("[S0007]", 0), 0u) << comm->GetErrorMsg();
}

// The program with a seed and a script file of its own, over the installation's transport.
TEST_F(AuthorityServices, TheProgramAnswersFromItsSeedAndScriptFiles) {
  json seed = json::parse(TAuthorityPeer::DemoSeed());
  // One changed name is enough to tell this seed from the built-in one in the last check.
  seed["unit"]["zgswjgMc"] = "另一个税务局";
  const std::string seedFile = Write("own_seed.json", seed.dump());
  // The script holds a single step, so the first "0001" gets the scripted error and the second the
  // state's answer.
  const std::string scriptFile = Write("script.json", R"({"0001":[{"kind":"error","code":"E9","message":"脚本的错误"}]})");
  platform_test::Child program({AUTHORITY_PEER_PROGRAM, "--seed", seedFile, "--script", scriptFile});
  ASSERT_TRUE(program.Started());
  // The program prints its port as a line of output. Reading it also makes the test wait until the
  // program is ready, and an empty line means that it did not start in time.
  const std::string port = program.ReadLine(30000);
  ASSERT_FALSE(port.empty());
  // The one test of this file that runs over the "wininet" transport; the others use "indy".
  PointAt("http://127.0.0.1:" + port, "wininet");
  Ref<IRequest> request;
  const json body = {{"yblsh", "R1"}, {"kjywrdjxh", kUnit}};
  EXPECT_EQ(Post("0001", body, request), -2);
  EXPECT_EQ(comm->GetErrorMsg(), "[E9]脚本的错误");
  // The same body as in the failed post: the scripted error left nothing behind that would refuse
  // the serial.
  ASSERT_EQ(Post("0001", body, request), 2) << comm->GetErrorMsg();
  pugi::xml_document doc = Xml(request->GetResponseData(), false);
  EXPECT_STREQ(doc.document_element().child("dwDjxxList").first_child().child("zgswjgMc").text().as_string(),
               "另一个税务局");
  // The password codes stay canned in the program.
  ASSERT_EQ(Post("0026", {{"yblsh", "R2"}, {"djxh", kUnit}, {"sbmm", "x"}, {"jfrlxdm", "3"}}, request), 2)
      << comm->GetErrorMsg();
}

// A request that does not pass the peer's checks is refused before the state sees it.
TEST_F(AuthorityServices, RequestsFailingTheChecksAreRefused) {
  peer.ExpectTransport(sim::authority::TTransportKind::WinInet);  // the client sends the first transport
  Ref<IRequest> request;
  ASSERT_EQ(Post("0002", {{"swjgdm", kOffice}, {"gzwjLb", json::array()}}, request), 1);
  EXPECT_EQ(request->GetResponseType(), "ERROR");
  // The client sends what it always does; the expectation of the peer is what was changed. The
  // refusal has a code of its own, so it cannot be taken for one of the state.
  EXPECT_EQ(request->GetErrorCode(), "S0008");
  ASSERT_FALSE(peer.Received().back().problems.empty());
  // Set back before the next requests, which would otherwise end in "S0008" as well and not reach
  // the checks meant here.
  peer.ExpectTransport(sim::authority::TTransportKind::Json);

  // Bytes that are not UTF-8 inside a document are refused with their text replaced.
  const std::string odd = WageDocument(true, {{"\xFF\xFE", {}}});
  ASSERT_EQ(Post("0004-01", {{"yblsh", "O1"}, {"data", Encoded(odd)}}, request), 1);
  EXPECT_EQ(request->GetResponseType(), "ERROR");
  EXPECT_EQ(request->GetErrorCode(), "S0005");

  // A seed whose rows the state cannot read answers an error instead of failing the request.
  json seed = json::parse(TAuthorityPeer::DemoSeed());
  // The constructor accepts this seed, as it asks for no more than an object with a unit. The
  // wrong type comes to light when "0003" reads the employees.
  seed["employees"][0]["registrations"] = "not a list";
  sim::authority::TPeerConfig config;
  config.seedJson = seed.dump();
  TAuthorityPeer damaged(config);
  PointAt(damaged.BaseUrl(), "indy");
  EXPECT_EQ(Post("0003", {{"yblsh", "O2"}, {"kjywrdjxh", kUnit}, {"gxsj", ""}, {"maxid", ""}}, request), -2);
  EXPECT_EQ(comm->GetErrorMsg().rfind("[S0011]", 0), 0u) << comm->GetErrorMsg();
  // Drops the component while the peer it points at is still running, since that peer ends with
  // this test body, before TearDown.
  comm.Reset();
}

TEST(AuthorityPeerScripts, ScriptFileOfTheProgram) {
  TAuthorityPeer peer;
  // A file maps each code to a list of steps. The valid sample mixes kinds with and without
  // further fields.
  EXPECT_NO_THROW(peer.LoadScripts(R"({"0012":[{"kind":"10042","polls":3},{"kind":"error","code":"E1","message":"m"}],
                                      "0002":[{"kind":"401"},{"kind":"close"},{"kind":"stall"},{"kind":"nonjson"},
                                              {"kind":"business","code":"30001"}]})"));
  // In turn: no object at the top, a code whose value is no list, an unknown kind, a step that is
  // no object and a text that is no JSON. Each has to be refused when it is loaded and not when a
  // request meets it.
  for (const char* bad : {"[]", "{\"0002\":{}}", "{\"0002\":[{\"kind\":\"odd\"}]}", "{\"0002\":[1]}", "not json"})
    EXPECT_THROW(peer.LoadScripts(bad), std::runtime_error) << bad;
  sim::authority::TPeerConfig config;
  config.seedJson = "[1]";
  // Valid JSON of the wrong type: the seed has to be an object, so the constructor throws and no
  // half-built peer remains.
  EXPECT_THROW(TAuthorityPeer{config}, std::runtime_error);
}

// The installed task table routes every code the state serves, polled exactly where the
// state polls, and the peer reads its routes from that table.
TEST(AuthorityPeerRoutes, InstalledTaskTableAgreesWithThePeer) {
  ashmeld::TTaskTable table;
  // Reads the table in the source tree and not the staged copy, whose delays the other tests set
  // to 0.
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
    // Both directions count: a code polled on one side alone would leave the client waiting for a
    // poll, or polling a URL that is not served.
    EXPECT_EQ(task->HasAutoResponse, polled);
    EXPECT_EQ(task->Request.AcceptEncoding, "GZIP");
    EXPECT_EQ(task->Request.ReqEncryption, "AES");
    if (polled) {
      EXPECT_EQ(task->AutoResponse.URL, "dkdj/rw/" + code + "/jg");
      EXPECT_EQ(task->AutoResponse.AcceptEncryption, "AES");
    }
    std::string routed;
    // Starts as true so that the check for false below proves that RouteOf has set it.
    bool isPoll = true;
    ASSERT_TRUE(peer.RouteOf("/dkdj/rw/" + code, routed, isPoll));
    EXPECT_EQ(routed, code);
    EXPECT_FALSE(isPoll);
    // A direct code must have no polling URL at all, so the lookup is expected to fail for it.
    // That is why isPoll is checked for polled codes alone.
    EXPECT_EQ(peer.RouteOf("/dkdj/rw/" + code + "/jg", routed, isPoll), polled);
    if (polled) {
      EXPECT_TRUE(isPoll);
    }
  }
}

}  // namespace
