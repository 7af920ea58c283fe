// The network component against the authority peer: task lookup, refusals, the answer
// envelope, polling, progress, the switches and proxy it applies, and the rules update
// that posts through it. The services are this program's own copies, registered in the
// staged service library's class list.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "authority/peer.h"
#include "baseservice/httpclient.h"
#include "baseservice/multipart.h"
#include "webpeer/peer.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrinfo.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/sysdiffer.h"
#include "sorrel/host.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"
#include "../../tests/staged_sorrel.h"

namespace {

using namespace baseservice;
using sim::authority::TAuthorityPeer;
using sorrel::Ref;
namespace fs = std::filesystem;


// Fills the same two words into both directions of a task: encoding goes into Accept-Encoding and
// Req-zip, encryption into Accept-Encryption and Req-Encryption. Empty arguments still produce the
// four elements, only with no text in them.
std::string Coding(const char* encoding, const char* encryption) {
  return std::string("<Accept-Encoding>") + encoding + "</Accept-Encoding><Accept-Encryption>" + encryption +
         "</Accept-Encryption><Req-Encryption>" + encryption + "</Req-Encryption><Req-zip>" + encoding +
         "</Req-zip>";
}

// Waits of 0 ms keep the polls fast.
std::string TaskXml() {
  // Two variants are spliced into the raw string below: one that names GZIP and AES, and one whose
  // coding elements are present but empty.
  const std::string gz = Coding("GZIP", "AES");
  const std::string none = Coding("", "");
  // The child elements have different names, and the tests ask for a task by its TaskID alone. The
  // polling tasks cover three cases: Attempt 3 (POLL), no Attempt element (NOATTEMPT) and Attempt
  // 0 (ZERO). NOATTEMPT and ZERO leave the coding elements out altogether, unlike RAW, where they
  // are empty.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<Tasks>
  <!-- a comment before the first task -->
  <A><TaskID>PLAIN</TaskID><Describe>plain</Describe><Request><URL>/dkdj/plain</URL>)" + gz + R"(</Request></A>
  <B><TaskID>RAW</TaskID><Request><URL>dkdj/raw</URL>)" + none + R"(</Request></B>
  <C><TaskID>POLL</TaskID><Request><URL>/dkdj/poll</URL>)" + gz + R"(</Request>
     <AutoResponse><Delay>0</Delay><Attempt>3</Attempt><Interval>0</Interval><URL>/dkdj/poll/jg</URL>)" + gz +
         R"(</AutoResponse></C>
  <D><TaskID>NOATTEMPT</TaskID><Request><URL>/dkdj/na</URL></Request>
     <AutoResponse><Delay>0</Delay><Interval>0</Interval><URL>/dkdj/na/jg</URL></AutoResponse></D>
  <E><TaskID>ZERO</TaskID><Request><URL>/dkdj/zero</URL></Request>
     <AutoResponse><Delay>0</Delay><Attempt>0</Attempt><Interval>0</Interval><URL>/dkdj/zero/jg</URL></AutoResponse></E>
  <F><TaskID>0002</TaskID><Request><URL>/dkdj/rw/0002</URL>)" + gz + R"(</Request></F>
</Tasks>)";
}

// The area lists stay empty, so each switch offers nothing but its default value. The arguments
// are pasted into the JSON unescaped and must not contain quotes or backslashes.
std::string DifferJson(const std::string& host, const std::string& commType, const std::string& sslMethod = "") {
  return R"({"topAreaCode":"32","differs":[)"
         R"({"code":"host","default":")" + host + R"(","areas":[]},)"
         R"({"code":"CommType","default":")" + commType + R"(","areas":[]},)"
         R"({"code":"SSLMethod","default":")" + sslMethod + R"(","areas":[]}]})";
}

// The codes listed here decide which texts the failure tests expect: E001 has an entry, while E77
// and E404 have none and stand for unknown codes. 10042 is the code expected when a task is still
// not ready after its last poll.
const char* kMessages = R"({"xjxx":[{"code":"10042","message":"结果处理中"},{"code":"E001","message":"密码不正确"},
  {"code":"E9","message":"表中的文字"}],"hxxx":[]})";

// A progress window that records the positions it was given.
class TFakeProgress final : public sorrel::ICustomProgress {
 public:
  // The start position is stored without being recorded, so positions holds just the moves made by
  // the code under test.
  explicit TFakeProgress(int32_t position) : position_(position) {}
  // Follows the usual COM rules: the out pointer is cleared before the id is checked, so a refused
  // query leaves null, and a successful one adds a reference that the caller must release.
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    if (!(iid == sorrel::IInterface::IID) && !(iid == sorrel::ICustomProgress::IID)) return sorrel::E_NOINTERFACE;
    *object = static_cast<sorrel::ICustomProgress*>(this);
    AddRef();
    return sorrel::S_OK;
  }
  int32_t AddRef() noexcept override { return ++count_; }
  // Counts down without deleting at zero, since the object was not allocated with new.
  int32_t Release() noexcept override { return --count_; }  // lives on the test's stack
  int32_t GetPosition() override { return position_; }
  // Keeps the new value as well as recording it, so a later GetPosition returns where the window
  // stands now and not the start value.
  void SetPosition(int32_t position) override {
    position_ = position;
    positions.push_back(position);
  }
  void SetText(std::string_view) override {}
  void Show(std::string_view, int32_t, std::string_view) override {}
  void Close() override {}

  std::vector<int32_t> positions;

 private:
  int32_t position_;
  // Starts at 1 for the test that owns the object.
  int32_t count_ = 1;
};

// Pairs an interface id with the class that provides it. Both are plain addresses, so what they
// point to has to outlive the table.
struct TServiceRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// SetUp, ResetServices and TearDown all loop over this table, so a service added here is
// registered, cleared between posts and unregistered without further changes.
const TServiceRow kServices[] = {
    {&ISysDiffer::IID, &SysDifferServiceClass},
    {&IMessageConvert::IID, &MessageConvertServiceClass},
    {&IKjywrInfo::IID, &KjywrInfoServiceClass},
    {&INetCommIntf::IID, &NetCommServiceClass},
};

// Each test gets a staged directory, its own authority peer and a component that is created on
// first use. A test can therefore still change files, switches or service classes before the
// component exists.
class NetCommTest : public baseservice::testing::StagedSorrelTest {
 protected:
  NetCommTest() : StagedSorrelTest("ashmeld_netcomm_") {}

  void SetUp() override {
    // The base class comes first, because the lines below use its host, dir and factory.
    StagedSorrelTest::SetUp();
    // Points the sub-application M7 at the staged directory and makes it current, so that relative
    // names such as AppComs/Task/Task.xml lead to the files written below.
    host->SetSubAppPath("M7", dir.string());
    veyra::SetCurSubAppCode("M7");
    for (const TServiceRow& row : kServices) RegisterServiceClass(*row.iid, row.serviceClass);
    Write("AppComs/Task/Task.xml", TaskXml());
    // The literal in the source is UTF-8, while the message table is stored on disk as GBK.
    Write("Dictionary/CodeMessage.dat", *win::Utf8ToGbk(kMessages));
    SetSwitches(peer.BaseUrl(), "indy");
  }

  void TearDown() override {
    // The component is released before its services are cleared and their classes unregistered, so
    // it does not outlive what it may depend on. The base class goes last, as it went first in
    // SetUp.
    comm.Reset();
    ResetServices();
    for (const TServiceRow& row : kServices) UnregisterServiceClass(*row.iid);
    // The proxy settings, the path and the current code are held outside this fixture, so they are
    // put back to empty here. Otherwise the proxy of one test could reach the next.
    host->SetProxyParams({});
    host->SetSubAppPath("M7", "");
    veyra::SetCurSubAppCode("");
    StagedSorrelTest::TearDown();
  }

  // Forgets the switches, messages, components and task table of earlier posts.
  void ResetServices() {
    TTaskObj::Reset();
    ResetServiceGetters();
    // Registering null drops the instance kept for that interface. The class stays registered, so
    // a later request can build a new one.
    for (const TServiceRow& row : kServices) factory->RegisterSingleton(*row.iid, nullptr);
  }

  // The component is dropped along with the services because one that has already read its
  // switches would keep the old ones. After this call, references obtained from Comm() or
  // Comm().Http() are stale, so tests fetch them again.
  void SetSwitches(const std::string& hostValue, const std::string& commType, const std::string& ssl = "") {
    comm.Reset();
    ResetServices();
    Write("AppComs/Difference/Differ.json", DifferJson(hostValue, commType, ssl));
  }
  // Creates the component on the first call after a reset. The returned reference is good until
  // comm.Reset() or SetSwitches.
  TNetCommObj& Comm() {
    if (!comm) comm = Ref<TNetCommObj>(new TNetCommObj());
    return *comm;
  }
  // Builds a request that is complete enough to post. Nothing is checked here, so a blank or
  // unknown task id is refused only when the request is posted.
  Ref<IRequest> Request(const std::string& taskID, const std::string& text = R"({"yblsh":"S1"})") {
    Ref<IRequest> request;
    Comm().NewRequest(request);
    request->SetTaskID(taskID);
    request->SetSerial("S1");
    request->SetRequestText(text);
    return request;
  }
  // The tests expect 1 for an answered plain task, 2 for a polled task that became ready, -1 when
  // the post is refused or fails before polling, and -2 when a polled task fails.
  int32_t Post(IRequest* request, sorrel::ICustomProgress* progress = nullptr, int32_t range = 0) {
    return Comm().HttpPost(request, progress, range);
  }
  // Reads the whole log of the current day, which may hold lines from earlier tests or runs. A
  // caller has to remember the length before its action and search from there. A missing file
  // gives an empty string.
  static std::string LogText() {
    const std::string name =
        win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log";
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  TAuthorityPeer peer;
  Ref<TNetCommObj> comm;
};

// A new request carries a serial key although nobody set one; the other fields start empty.
TEST_F(NetCommTest, NewRequestIsEmptyWithTheDefaultSerialKey) {
  Ref<IRequest> request;
  Comm().NewRequest(request);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->GetSerialKey(), "yblsh");
  EXPECT_EQ(request->GetTaskID(), "");
  EXPECT_EQ(request->GetRequestText(), "");
  EXPECT_EQ(Comm().GetErrorMsg(), "");
}

TEST_F(NetCommTest, RefusedRequests) {
  struct Case {
    const char* taskID;
    const char* text;
    const char* error;
  } cases[] = {
      {"  ", "{}", "TaskID不能为空。"},
      {"PLAIN", "", "请求报文不能为空。"},
      {"X", "{}", "请求编号：X不存在"},
  };
  // A null request is refused with a text of its own, and the component stays usable for the cases
  // that follow.
  EXPECT_EQ(Post(nullptr), -1);
  EXPECT_EQ(Comm().GetErrorMsg(), "请求对象为NULL。");
  for (const Case& c : cases) {
    Ref<IRequest> request = Request(c.taskID, c.text);
    EXPECT_EQ(Post(request.get()), -1) << c.taskID;
    EXPECT_EQ(Comm().GetErrorMsg(), c.error);
  }
  // All the refusals happen before anything is sent.
  EXPECT_TRUE(peer.Received().empty());
}

TEST_F(NetCommTest, PlainTaskAnswerIsParsedIntoTheRequest) {
  // The fields have different JSON types on purpose of the checks below: the object comes back as
  // compact JSON text, null as the word null, the number 5 as "5", and the absent errorMessage as
  // an empty string.
  peer.SetAnswer("/dkdj/plain",
                 R"({"type":"SUCCESS","data":{"code":"00000","list":[1,"二"]},"errorCode":null,"reason":5})");
  Ref<IRequest> request = Request("plain", R"({"nsrsbh":"91320000","mc":"单位"})");  // the id ignores case
  ASSERT_EQ(Post(request.get()), 1) << Comm().GetErrorMsg();
  EXPECT_EQ(request->GetResponseType(), "SUCCESS");
  EXPECT_EQ(request->GetResponseData(), R"({"code":"00000","list":[1,"二"]})");
  EXPECT_EQ(request->GetErrorCode(), "null");
  EXPECT_EQ(request->GetErrorMessage(), "");
  EXPECT_EQ(request->GetReason(), "5");
  const auto received = peer.Received();
  ASSERT_EQ(received.size(), 1u);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(received[0].problems.empty()) << received[0].problems.front();
  // The peer reports the body in clear text, although this task names GZIP and AES.
  EXPECT_EQ(peer.Bodies("/dkdj/plain"), std::vector<std::string>{R"({"nsrsbh":"91320000","mc":"单位"})"});

  // A URL written without the leading "/" and a task without coding words.
  peer.SetAnswer("/dkdj/raw", R"({"type":"ERROR","errorCode":"E9","errorMessage":"x"})");
  Ref<IRequest> raw = Request("RAW");
  EXPECT_EQ(Post(raw.get()), 1);  // the caller judges the type
  // E9 has an entry in the message table, yet a plain post hands back the code as received and
  // still counts as answered.
  EXPECT_EQ(raw->GetResponseType(), "ERROR");
  EXPECT_EQ(raw->GetErrorCode(), "E9");
}

TEST_F(NetCommTest, AnswerThatIsNoJsonObject) {
  // The second answer is valid JSON but an array, and it is refused just like the HTML page.
  for (const char* answer : {"<html>busy</html>", "[1,2]"}) {
    peer.SetAnswer("/dkdj/plain", answer);
    Ref<IRequest> request = Request("PLAIN");
    EXPECT_EQ(Post(request.get()), -1) << answer;
    EXPECT_EQ(Comm().GetErrorMsg(), "服务端反馈信息有误。");
  }
}

TEST_F(NetCommTest, PolledTaskSucceedsAndPutsTheRequestTextBack) {
  // The 1 is the number of not-ready answers before the ready one, so two polls are expected
  // below. The second half of the test passes 0 and gets one poll.
  peer.SetPolledTask("/dkdj/poll", "/dkdj/poll/jg", 1, TAuthorityPeer::ReadyAnswer(R"({"code":"00000"})"));
  Ref<IRequest> request = Request("POLL", R"({"sbxx":[1]})");
  request->SetSerial("20261226000000000001");
  ASSERT_EQ(Post(request.get()), 2) << Comm().GetErrorMsg();
  // Each poll sends a body of its own built from the serial, yet afterwards the request holds its
  // original text. That is what allows the same request to be posted again below.
  EXPECT_EQ(request->GetRequestText(), R"({"sbxx":[1]})");
  EXPECT_EQ(request->GetResponseData(), R"({"code":"00000"})");
  const std::vector<std::string> polls = peer.Bodies("/dkdj/poll/jg");
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_EQ(polls[0], R"({"yblsh": "20261226000000000001"})");

  // Another serial key.
  peer.ClearReceived();
  peer.SetPolledTask("/dkdj/poll", "/dkdj/poll/jg", 0, TAuthorityPeer::ReadyAnswer());
  request->SetSerialKey("lsh");
  ASSERT_EQ(Post(request.get()), 2) << Comm().GetErrorMsg();
  EXPECT_EQ(peer.Bodies("/dkdj/poll/jg"), std::vector<std::string>{R"({"lsh": "20261226000000000001"})"});
}

TEST_F(NetCommTest, PollBodyEscapesBothTexts) {
  EXPECT_EQ(PollBody("yblsh", "20261226ABCDEF"), R"({"yblsh": "20261226ABCDEF"})");
  // A quote, a backslash and a line break would each break the JSON if copied as they are. The key
  // is escaped as well as the value.
  EXPECT_EQ(PollBody("k\"ey", "a\\b\n"), R"({"k\"ey": "a\\b\n"})");
}

TEST_F(NetCommTest, PolledTaskFailures) {
  struct Case {
    const char* name;
    const char* task;
    std::vector<std::string> first;  // answers of the request URL
    std::vector<std::string> polls;  // answers of the poll URL
    int32_t result;
    // Null means that the error text is not checked, as in the row that ends in success.
    const char* error;
    size_t pollCount;
  } cases[] = {
      {"exhausted", "POLL", {TAuthorityPeer::NotReadyAnswer()}, {TAuthorityPeer::NotReadyAnswer()}, -2,
       "[10042]结果处理中", 3},
      {"missing Attempt polls 3 times", "NOATTEMPT", {TAuthorityPeer::NotReadyAnswer()},
       {TAuthorityPeer::NotReadyAnswer()}, -2, "[10042]结果处理中", 3},
      {"other code stops", "POLL", {TAuthorityPeer::NotReadyAnswer()},
       {TAuthorityPeer::ErrorAnswer("SUCCESS", "E001", "server text")}, -2, "[E001]密码不正确", 1},
      {"unknown code keeps the server's message", "POLL", {TAuthorityPeer::NotReadyAnswer()},
       {TAuthorityPeer::ErrorAnswer("ERROR", "E77", "server text")}, -2, "[E77]server text", 1},
      {"first answer an error", "POLL", {TAuthorityPeer::ErrorAnswer("ERROR", "E001", "first text")}, {}, -2,
       "[E001]first text", 0},
      {"Attempt 0", "ZERO", {TAuthorityPeer::NotReadyAnswer()}, {TAuthorityPeer::ReadyAnswer()}, -2, "连接超时", 0},
      {"non-JSON poll answer keeps polling", "POLL", {TAuthorityPeer::NotReadyAnswer()},
       {"<html/>", TAuthorityPeer::ReadyAnswer()}, 2, nullptr, 2},
  };
  for (const Case& c : cases) {
    peer.ClearReceived();
    // The rows name a task and not a path, so the path is derived here; anything other than POLL
    // and ZERO means NOATTEMPT. The poll path is the same with /jg added.
    const std::string base = c.task == std::string("POLL") ? "/dkdj/poll" : c.task == std::string("ZERO") ? "/dkdj/zero" : "/dkdj/na";
    peer.SetAnswers(base, c.first);
    // The row without poll answers expects no poll at all, so its poll path needs no new answer.
    if (!c.polls.empty()) peer.SetAnswers(base + "/jg", c.polls);
    Ref<IRequest> request = Request(c.task, R"({"kept":true})");
    EXPECT_EQ(Post(request.get()), c.result) << c.name;
    if (c.error) {
      EXPECT_EQ(Comm().GetErrorMsg(), c.error) << c.name;
    }
    EXPECT_EQ(peer.Bodies(base + "/jg").size(), c.pollCount) << c.name;
    // The original text must be back after success, after an error and after the last attempt
    // alike.
    EXPECT_EQ(request->GetRequestText(), R"({"kept":true})") << c.name;
  }
}

TEST_F(NetCommTest, FailureWhilePollingEndsWithTheRequestTextBack) {
  // Without a message table the code of a poll answer cannot be converted.
  UnregisterServiceClass(IMessageConvert::IID);
  peer.SetPolledTask("/dkdj/poll", "/dkdj/poll/jg", 0, TAuthorityPeer::ErrorAnswer("SUCCESS", "E001", "x"));
  Ref<IRequest> request = Request("POLL", R"({"kept":1})");
  // The result is -2 and not -1, because the failure comes after polling has begun. The text is
  // the general one, since the server's message could not be converted.
  EXPECT_EQ(Post(request.get()), -2);
  EXPECT_EQ(Comm().GetErrorMsg(), "系统异常，请稍后再试");
  EXPECT_EQ(request->GetRequestText(), R"({"kept":1})");
}

TEST_F(NetCommTest, MissingTaskTableIsLoggedAndTriedAgain) {
  // The file goes before the first post, while the task table has not been read yet. Once the
  // table is loaded, removing the file need not have any effect.
  fs::remove(dir / "AppComs/Task/Task.xml");
  Ref<IRequest> request = Request("PLAIN");
  // Marks the end of the log before the post, so that the same line from an earlier run cannot
  // satisfy the search.
  const size_t logged = LogText().size();
  EXPECT_EQ(Post(request.get()), -1);
  EXPECT_EQ(Comm().GetErrorMsg(), "系统异常，请稍后再试");
  const std::string line = "[TNetCommObj.HttpPost]异常：缺少关键文件：" + (dir / "AppComs/Task/Task.xml").string();
  EXPECT_NE(LogText().find(line, logged), std::string::npos);
  Write("AppComs/Task/Task.xml", TaskXml());
  // The same component and request now succeed, so a failed load is not remembered.
  EXPECT_EQ(Post(request.get()), 1) << Comm().GetErrorMsg();
}

TEST_F(NetCommTest, ProgressEndsAtBasePlusRange) {
  // Plain task: one step of 100 / 2 on the way, then the end position.
  TFakeProgress plain(7);
  Ref<IRequest> request = Request("PLAIN");
  ASSERT_EQ(Post(request.get(), &plain, 100), 1);
  // The window starts at 7: one step of 50 gives 57, and the end is 7 + 100 = 107.
  EXPECT_EQ(plain.positions, (std::vector<int32_t>{57, 107}));

  // Polled task with Attempt 3: steps of 100 / 5.
  peer.SetPolledTask("/dkdj/poll", "/dkdj/poll/jg", 1, TAuthorityPeer::ReadyAnswer());
  request->SetTaskID("POLL");
  TFakeProgress steps(0);
  ASSERT_EQ(Post(request.get(), &steps, 100), 2);
  // The peer answers not ready once, so there are one request and two polls, matching the three
  // steps of 20. The last move jumps from 60 to 100 because the third attempt was not needed.
  EXPECT_EQ(steps.positions, (std::vector<int32_t>{20, 40, 60, 100}));

  // A refused request still ends at base + range; fractions are dropped as they add up.
  TFakeProgress refused(3);
  EXPECT_EQ(Post(nullptr, &refused, 10), -1);
  // 3 + 10 = 13, in a single move, since no step was taken on the way.
  EXPECT_EQ(refused.positions, (std::vector<int32_t>{13}));
  TFakeProgress small(0);
  request->SetTaskID("PLAIN");
  ASSERT_EQ(Post(request.get(), &small, 1), 1);  // a step of 0.5 never reaches a whole position
  EXPECT_EQ(small.positions, (std::vector<int32_t>{1}));
}

TEST_F(NetCommTest, SwitchesSettleHostTransportAndTls) {
  // A host without "/" gets one; "indy" in any case selects the JSON transport.
  SetSwitches(peer.BaseUrl(), "INDY");
  EXPECT_EQ(Comm().Host(), peer.BaseUrl() + "/");
  EXPECT_FALSE(Comm().UseWinInet());
  EXPECT_FALSE(Comm().Http()->GetUseSSL());
  Comm().SetToken("tok-1");
  EXPECT_EQ(Comm().GetToken(), "tok-1");
  Ref<IRequest> request = Request("PLAIN");
  ASSERT_EQ(Post(request.get()), 1) << Comm().GetErrorMsg();
  // The token was set, but this transport does not send it.
  EXPECT_EQ(peer.Received().back().headers.count("token"), 0u);

  // Anything else: the second transport, which sends the token.
  SetSwitches(peer.BaseUrl() + "/", "wininet");
  peer.ClearReceived();
  // The peer has to know which transport to expect before the post arrives.
  peer.ExpectTransport(sim::authority::TTransportKind::WinInet);
  EXPECT_EQ(Comm().Host(), peer.BaseUrl() + "/");
  EXPECT_TRUE(Comm().UseWinInet());
  Comm().SetToken("tok-2");
  request = Request("PLAIN");
  ASSERT_EQ(Post(request.get()), 1) << Comm().GetErrorMsg();
  ASSERT_EQ(peer.Received().size(), 1u);
  EXPECT_EQ(peer.Received()[0].headers.at("token"), "tok-2");

  // "https" in any case switches TLS on with the method of "SSLMethod".
  SetSwitches("HTTPS://127.0.0.1:1", "indy", "smSSLv3");
  EXPECT_EQ(Comm().Host(), "HTTPS://127.0.0.1:1/");
  EXPECT_TRUE(Comm().Http()->GetUseSSL());
  EXPECT_EQ(Comm().Http()->GetSSLMethod(), 2);
  struct Case {
    const char* value;
    uint8_t number;
  } methods[] = {{"smSSLv2", 0}, {"smSSLv3", 2}, {"smTLSv1", 3}, {"smSSLv23", 1}, {"", 1}, {"smtlsv1", 1}};
  for (const Case& c : methods) EXPECT_EQ(SSLMethodNumber(c.value), c.number) << c.value;
}

TEST_F(NetCommTest, ProxyChangeReachesTheClientAtTheNextPost) {
  Ref<IRequest> request = Request("PLAIN");
  ASSERT_EQ(Post(request.get()), 1);
  EXPECT_FALSE(Comm().Http()->GetUseProxy());
  // The component is not rebuilt after this change, so the check below shows that a post takes
  // over the current proxy settings by itself.
  host->SetProxyParams({true, 1, "proxy.invalid", 3128, "user", "secret"});
  Post(request.get());  // the proxy does not exist: the post fails, the settings stand
  EXPECT_TRUE(Comm().Http()->GetUseProxy());
  EXPECT_EQ(Comm().Http()->GetProxyServer(), "proxy.invalid");
  EXPECT_EQ(Comm().Http()->GetProxyPort(), 3128);
  EXPECT_EQ(Comm().Http()->GetProxyUser(), "user");
  // Clearing the settings must work the same way, or the client would stay on the unreachable
  // proxy.
  host->SetProxyParams({});
  EXPECT_EQ(Post(request.get()), 1) << Comm().GetErrorMsg();
  EXPECT_FALSE(Comm().Http()->GetUseProxy());
}

TEST_F(NetCommTest, NewNetCommHasItsOwnClient) {
  Ref<INetCommIntf> other;
  Comm().NewNetComm(other);
  ASSERT_TRUE(other);
  other->SetToken("other");
  // The token set on the new component must not show up in the one that created it.
  EXPECT_EQ(Comm().GetToken(), "");
  Ref<IRequest> request;
  other->NewRequest(request);
  request->SetTaskID("PLAIN");
  request->SetRequestText("{}");
  EXPECT_EQ(other->HttpPost(request.get(), nullptr, 0), 1) << other->GetErrorMsg();
}

// ---- The client's other operations through its interface ----
TEST_F(NetCommTest, ConnectionTestOfTheHost) {
  sim::webpeer::TWebPeer web;
  sim::webpeer::TRoute root;
  root.body = "ok";
  web.SetRoute("/", root);
  // Rebuilds the component with the web peer as its host, since the authority peer is not the
  // target here.
  SetSwitches(web.BaseUrl(), "indy");
  EXPECT_TRUE(Comm().TestConnection()) << Comm().Http()->GetLastErrorText();
  root.status = 500;
  web.SetRoute("/", root);
  EXPECT_FALSE(Comm().TestConnection());
  // Both tests reached the peer, so the second result comes from the status 500 and not from a
  // failed connection.
  EXPECT_EQ(web.RequestCount("/"), 2);
  comm.Reset();  // the client's kept connection closes before the peer stops
}

TEST_F(NetCommTest, ClientHandsOutTheMultipartObjects) {
  // A plain pointer to the component's own client, valid until comm is reset at the end.
  IHttpClient* http = Comm().Http();
  Ref<sorrel::IInterface> encoder, decoder, response;
  ASSERT_TRUE(http->NewEncoder(encoder));
  ASSERT_TRUE(http->NewDecoder(decoder));
  ASSERT_TRUE(http->NewGSResponse(response));
  EXPECT_TRUE(sorrel::QueryAs<IMultiPartFormDataEncoder>(encoder));
  EXPECT_TRUE(sorrel::QueryAs<IMultiPartFormDataDecoder>(decoder));
  EXPECT_TRUE(sorrel::QueryAs<IGSHttpResponse>(response));
  Ref<sorrel::IInterface> second;
  ASSERT_TRUE(http->NewEncoder(second));
  EXPECT_NE(second.get(), encoder.get());

  // The multipart post with the base functions' serial as its sequence id.
  sim::webpeer::TWebPeer web;
  sim::webpeer::TRoute answer;
  // The data element is Base64: "eHl6" decodes to "xyz", the value expected from GetData below.
  answer.body = "<root><Code>0</Code><data>eHl6</data></root>";
  web.SetRoute("/m", answer);
  sorrel::QueryAs<IMultiPartFormDataEncoder>(encoder)->AddField("a", "1");
  http->SetURL(web.BaseUrl() + "/m");
  ASSERT_TRUE(http->PostOnURL(encoder.get(), response.get(), false)) << http->GetLastErrorText();
  EXPECT_EQ(sorrel::QueryAs<IGSHttpResponse>(response)->GetData(), "xyz");
  const std::string sent = web.LastRequestHeaders("/m")["sequenceid"];
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(http->GetLastSequenceId(), sent);
  ASSERT_TRUE(http->PostOnURL(encoder.get(), response.get(), false));
  // Every post needs a fresh sequence id, even with the same encoder and URL.
  EXPECT_NE(web.LastRequestHeaders("/m")["sequenceid"], sent);
  EXPECT_FALSE(http->Post(web.BaseUrl() + "/m", response.get(), nullptr, false));
  EXPECT_EQ(http->GetLastErrorCode(), -1);
  comm.Reset();  // the client's kept connection closes before the peer stops
}

// The progress event of a test: records the steps and aborts at the first working step.
struct TWorkRecorder {
  IHttpClient* client = nullptr;
  sorrel::IInterface* sender = nullptr;
  std::vector<int32_t> steps;
  bool abort = false;
  std::string abortError;
  // Static, because the client calls it through a plain function pointer and passes the recorder
  // back as self. An exception leaving a noexcept function would end the program, so it is caught
  // and kept as text for the test to check.
  static void Proc(void* self, sorrel::IInterface* sender, int32_t step, int32_t, int32_t) noexcept {
    auto* r = static_cast<TWorkRecorder*>(self);
    // Stored without a reference, which is enough for comparing addresses.
    r->sender = sender;
    r->steps.push_back(step);
    try {
      if (r->abort && step == 1) r->client->Abort(true);
    } catch (const std::exception& e) {
      r->abortError = e.what();
    }
  }
};

TEST_F(NetCommTest, ClientDownloadsWithProgressAndAbort) {
  sim::webpeer::TWebPeer web;
  sim::webpeer::TFileRoute file;
  file.body = std::string(100000, 'x');
  file.lastModified = 1797324568;
  web.SetFileRoute("/f.bin", file);
  IHttpClient* http = Comm().Http();
  TWorkRecorder recorder;
  recorder.client = http;
  // The client keeps the recorder's address, so the recorder must live until ResetConfig removes
  // the event or the client is gone.
  http->SetOnWork({&TWorkRecorder::Proc, &recorder});
  const std::string target = (dir / "f.bin").string();
  http->SetURL(web.BaseUrl() + "/f.bin");
  ASSERT_TRUE(http->GetOnURL(target)) << http->GetLastErrorText();
  EXPECT_EQ(std::filesystem::file_size(target), 100000u);
  // At least a start step 0 and an end step 2 are expected; how many working steps lie between
  // them is left open.
  ASSERT_GE(recorder.steps.size(), 2u);
  EXPECT_EQ(recorder.steps.front(), 0);
  EXPECT_EQ(recorder.steps.back(), 2);
  EXPECT_EQ(recorder.sender, static_cast<sorrel::IInterface*>(http));

  // Abort from the event while resuming: the loop stops after its first range.
  http->SetResume(true);
  recorder.abort = true;
  recorder.steps.clear();
  EXPECT_FALSE(http->Get(web.BaseUrl() + "/f.bin", target));
  EXPECT_EQ(recorder.abortError, "");
  // The first download had left a complete file under this name. After the aborted one, neither
  // that file nor the f.cfg beside it remains.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists((dir / "f.cfg").string()));
  // Abort(true) from the event raised nothing, as abortError shows, whereas Abort(false) throws.
  EXPECT_THROW(http->Abort(false), std::runtime_error);
  http->ResetConfig();
  EXPECT_FALSE(http->GetOnWork().proc);
  comm.Reset();  // the client's kept connection closes before the peer stops
}

// ---- The rules update through task "0002" ----
class CskzGzUpdateTest : public NetCommTest {
 protected:
  std::string RulesFile() { return (dir / "Dictionary" / "CskzGz.dat").string(); }
  // Returns the raw GBK bytes, so callers compare them with converted text. A missing file reads
  // as empty.
  std::string ReadRulesFile() {
    std::ifstream in(RulesFile(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// UTF-8 text holding the fingerprint ab12 and one rule: SBQX with the value 十五.
const char* kNewRules = R"({"cskzGz":{"md5":"ab12","gzLb":[{"mc":"SBQX","swjgdm":"00000000000","nr":"十五"}]}})";

TEST_F(CskzGzUpdateTest, WithoutRulesTheRequestCarriesAnEmptyFingerprintAndTheAnswerIsStored) {
  peer.SetAnswer("/dkdj/rw/0002", TAuthorityPeer::ReadyAnswer(kNewRules));
  Ref<TCskzGzImpl> rules(new TCskzGzImpl());
  EXPECT_EQ(rules->FileName(), RulesFile());
  // Without a rules file the caller's default comes back.
  EXPECT_EQ(rules->GetRule("SBQX", "d"), "d");
  std::string error;
  TFakeProgress progress(0);
  ASSERT_TRUE(rules->UpdateCskzGz(error, &progress, 100)) << error;
  EXPECT_EQ(peer.Bodies("/dkdj/rw/0002"),
            std::vector<std::string>{R"({"swjgdm":"00000000000","gzwjLb":[{"name":"cskzGz","md5":""}]})"});
  // The data of the answer is stored whole, changed only in its encoding from UTF-8 to GBK.
  EXPECT_EQ(ReadRulesFile(), *win::Utf8ToGbk(kNewRules));
  EXPECT_EQ(rules->GetRule("SBQX", "d"), "十五");
  EXPECT_EQ(rules->Md5(), "ab12");
  // 10 before the post, then the post's 80 (one step of 40 on the way).
  EXPECT_EQ(progress.positions, (std::vector<int32_t>{10, 50, 90}));

  // The kept fingerprint goes with the next request.
  ASSERT_TRUE(rules->UpdateCskzGz(error, nullptr, 0)) << error;
  // The md5 of the stored rules replaces the empty one of the first request.
  EXPECT_EQ(peer.Bodies("/dkdj/rw/0002").back(),
            R"({"swjgdm":"00000000000","gzwjLb":[{"name":"cskzGz","md5":"ab12"}]})");
}

TEST_F(CskzGzUpdateTest, SuccessWithoutRulesLeavesTheFile) {
  // The file has to exist before the rules object is asked for anything, so that there are old
  // rules to keep.
  Write("Dictionary/CskzGz.dat", *win::Utf8ToGbk(kNewRules));
  peer.SetAnswer("/dkdj/rw/0002", TAuthorityPeer::ReadyAnswer(R"({"code":"00000"})"));
  Ref<TCskzGzImpl> rules(new TCskzGzImpl());
  std::string error;
  // An answer without a cskzGz element counts as a success with nothing new, so the stored rules
  // must survive it.
  EXPECT_TRUE(rules->UpdateCskzGz(error, nullptr, 0));
  EXPECT_EQ(ReadRulesFile(), *win::Utf8ToGbk(kNewRules));
  EXPECT_EQ(rules->GetRule("SBQX", "d"), "十五");
}

TEST_F(CskzGzUpdateTest, FailuresGiveTheirTexts) {
  Ref<TCskzGzImpl> rules(new TCskzGzImpl());
  std::string error;
  peer.SetAnswer("/dkdj/rw/0002", TAuthorityPeer::ErrorAnswer("ERROR", "E001", "server text"));
  EXPECT_FALSE(rules->UpdateCskzGz(error, nullptr, 0));
  // The text of the message table takes precedence over the server's; E404 below has no entry and
  // keeps the server's text.
  EXPECT_EQ(error, "[E001]密码不正确");
  peer.SetAnswer("/dkdj/rw/0002", TAuthorityPeer::ErrorAnswer("ERROR", "E404", "server text"));
  EXPECT_FALSE(rules->UpdateCskzGz(error, nullptr, 0));
  EXPECT_EQ(error, "[E404]server text");
  // Neither failed update may leave a rules file behind.
  EXPECT_FALSE(fs::exists(RulesFile()));

  peer.Stop();
  // Emptied first, so that a text found afterwards must come from this call.
  error.clear();
  EXPECT_FALSE(rules->UpdateCskzGz(error, nullptr, 0));
  EXPECT_FALSE(error.empty());
  Ref<INetCommIntf> shared;
  // The update posts through the shared component of the service library and not through the
  // fixture's own comm, so the connection error has to be read from there.
  GetNetComm(shared);
  EXPECT_EQ(error, shared->GetErrorMsg());
}

}  // namespace
