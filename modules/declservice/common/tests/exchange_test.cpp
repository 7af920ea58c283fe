// The code texts with the message table and the service-code exchange through the real
// network component against the authority peer, on a copy of the installed client folder
// pointed at the peer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "authority/peer.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/sbbase.h"
#include "sorrel/testing/declfolder.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/text.h"

namespace {

using namespace baseservice;
using declservice::TServiceExchange;
using nlohmann::json;
using sim::authority::TAuthorityPeer;
namespace fs = std::filesystem;

// Sends service codes through the registered network component to an in-process authority peer and
// checks both the bytes the peer received and what the exchange reports back. The environment
// builds the shared state once, in a fixed order: the config folder, the sandbox, the peer, a
// client folder that carries the peer's address, then the service classes. The fixture resets the
// peer around each exchange test, so scripts and recorded bodies do not leak between them.
// Teardown releases the services before the peer and the sandbox they were used with.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
TAuthorityPeer* g_peer = nullptr;
std::string g_configDir;

struct TRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// SetUp registers from this table and TearDown unregisters from it, so a service added here is
// covered on both sides.
const TRow kServices[] = {
    {&ISysDiffer::IID, &SysDifferServiceClass},
    {&IMessageConvert::IID, &MessageConvertServiceClass},
    {&IKjywrInfo::IID, &KjywrInfoServiceClass},
    {&INetCommIntf::IID, &NetCommServiceClass},
};

// Only E001 has an entry; E404 is left out so that a test can reach the fallback. The text is
// UTF-8 here and is converted to GBK before it goes into the copied folder.
const char* kMessages = R"({"xjxx":[{"code":"E001","message":"密码不正确"}],"hxxx":[]})";


class ExchangeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder; a
    // leftover under the same id is removed first.
    g_configDir = (fs::temp_directory_path() / ("dunwick_exchange_config_" + std::to_string(::getpid()))).string();
    fs::remove_all(g_configDir);
    fs::create_directories(g_configDir);
    win::SetUserConfigDir(g_configDir);
    g_sandbox = new sorrel::testdb::TSorrelSandbox();
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    // The peer has to exist before the folder is copied, because its base URL is passed into the
    // copy.
    g_peer = new TAuthorityPeer();
    g_peer->ExpectTransport(sim::authority::TTransportKind::WinInet);

    const fs::path folder = g_sandbox->Folder() + "M7";
    std::string error;
    ASSERT_TRUE(sorrel::testdb::CopyDeclarationFolder(CORVELL_STAGE_DIR, folder.string(), g_peer->BaseUrl(),
                                                      *win::Utf8ToGbk(kMessages), error))
        << error;

    g_sandbox->Host()->SetSubAppPath("M7", folder.string() + "/");
    veyra::SetCurSubAppCode("M7");
    for (const TRow& row : kServices) RegisterServiceClass(*row.iid, row.serviceClass);
  }

  void TearDown() override {
    // The getters are reset while the service classes are still registered and the peer is still
    // alive.
    ResetServiceGetters();
    for (const TRow& row : kServices) UnregisterServiceClass(*row.iid);
    veyra::SetCurSubAppCode("");
    delete g_peer;
    g_peer = nullptr;
    delete g_sandbox;
    g_sandbox = nullptr;
    win::SetUserConfigDir("");
    fs::remove_all(g_configDir);
  }
};
// Registration happens during static initialisation, before the tests run; GoogleTest takes
// ownership of the environment and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ExchangeEnvironment());

TEST(SbCodeTexts, UseTheMessageTableElseTheServerMessage) {
  // E001 is in the table, so the "server" argument must not show up in the result; for E404 the
  // same argument is the only text available.
  EXPECT_EQ(declservice::BracketedCodeText("E001", "server"), "[E001]密码不正确");
  EXPECT_EQ(declservice::MarkedCodeText("E001", "server"), "【E001】密码不正确");
  EXPECT_EQ(declservice::BracketedCodeText("E404", "服务器的话"), "[E404]服务器的话");
  EXPECT_EQ(declservice::MarkedCodeText("E404", "服务器的话"), "【E404】服务器的话");
}

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_peer->SetBehaviour(sim::authority::TBehaviour::Answer);
    g_peer->ClearReceived();
  }
  void TearDown() override {
    g_peer->SetBehaviour(sim::authority::TBehaviour::Answer);
    g_peer->ClearScripts();
  }
};

TEST_F(ExchangeTest, PlainTaskRefusedAnswersOneWithTheServersCode) {
  const std::string path = "/dkdj/rw/0027";
  g_peer->SetAnswer(path,
                    R"({"type":"ERROR","data":null,"errorCode":"E001","errorMessage":"错误","reason":null})");
  TServiceExchange exchange("0027", "yblsh");
  // Quote, backslash and ampersand must arrive unchanged after the body is written as JSON and
  // parsed again by the test.
  exchange.Body()["djxh"] = "a\"b\\c&d";
  exchange.Body()["nsrsbh"] = "纳税人";
  // Post answers for the transport only. A reply of type ERROR still counts as done and leaves
  // ErrorText empty, so callers must look at the response type themselves.
  ASSERT_TRUE(exchange.Post(nullptr, 0, {NetPostDone})) << exchange.ErrorText();
  EXPECT_EQ(exchange.Result(), NetPostDone);
  EXPECT_EQ(exchange.Request().GetResponseType(), "ERROR");
  EXPECT_EQ(exchange.Request().GetErrorCode(), "E001");
  EXPECT_EQ(exchange.Request().GetErrorMessage(), "错误");
  EXPECT_EQ(exchange.ErrorText(), "");

  const std::vector<std::string> bodies = g_peer->Bodies(path);
  ASSERT_EQ(bodies.size(), 1u);
  // The ordered parser keeps the sent order; a plain json object sorts its keys and would put djxh
  // before yblsh.
  const nlohmann::ordered_json sent = nlohmann::ordered_json::parse(bodies[0]);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent.begin().key(), "yblsh");
  EXPECT_EQ(sent["yblsh"], exchange.Serial());
  EXPECT_FALSE(exchange.Serial().empty());
  EXPECT_EQ(sent["djxh"], "a\"b\\c&d");
  EXPECT_EQ(sent["nsrsbh"], "纳税人");
}

TEST_F(ExchangeTest, GivenSerialIsSentAndPlainValuesKeepTheirBytes) {
  const std::string path = "/dkdj/rw/0027";
  g_peer->SetAnswer(path, R"({"type":"SUCCESS","data":null,"errorCode":null,"errorMessage":null,"reason":null})");
  TServiceExchange exchange("0027", "yblsh", "SERIAL-1");
  exchange.Body()["djxh"] = "D1";
  ASSERT_TRUE(exchange.Post(nullptr, 0));
  EXPECT_EQ(exchange.Serial(), "SERIAL-1");
  // The raw text is compared, which also fixes the order, with the serial first, and the absence
  // of blanks.
  EXPECT_EQ(g_peer->Bodies(path).at(0), R"({"yblsh":"SERIAL-1","djxh":"D1"})");
}

TEST_F(ExchangeTest, PolledTaskReportsTheComponentsTextWhenThePeerCloses) {
  sim::authority::TCodeScript close;
  close.kind = sim::authority::TScriptKind::Close;
  g_peer->AddScript("0024", close);
  sorrel::Ref<INetCommIntf> comm;
  GetNetComm(comm);
  sorrel::Ref<INetCommIntf> own;
  // A component of its own lets the last check read the error text from the very object that this
  // exchange used.
  comm->NewNetComm(own);
  TServiceExchange exchange("0024", "yblsh", {}, own);
  exchange.Body()["djxh"] = "D1";
  EXPECT_FALSE(exchange.Post(nullptr, 0, {NetPostPolled}));
  EXPECT_NE(exchange.Result(), NetPostPolled);
  EXPECT_FALSE(exchange.ErrorText().empty());
  EXPECT_EQ(exchange.ErrorText(), own->GetErrorMsg());
}

}  // namespace
