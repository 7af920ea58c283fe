// The cloud peer on its own, spoken to directly over HTTP.
#include "cloud/peer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::string kUser = "znbf2$4401$acct$91440101MA5XXXXX0K$10001";

std::string Sha256Hex(const std::string& bytes) {
  unsigned char out[32];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_sha256(), nullptr);
  static const char* d = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < size; ++i) hex += {d[out[i] >> 4], d[out[i] & 15]};
  return hex;
}

class CloudPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cloudpeer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    peer_ = std::make_unique<sim::cloud::TCloudPeer>(sim::cloud::TCloudPeerConfig{root_, 0});
  }
  void TearDown() override {
    peer_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  json Call(const std::string& service, const json& params, const std::string& token = "") {
    httplib::Client client("127.0.0.1", peer_->Port());
    json body = {{"userId", kUser}, {"token", token}, {"params", params}};
    auto res = client.Post(("/" + service).c_str(), body.dump(), "application/json");
    if (!res) return json{{"code", -1}};
    return json::parse(res->body);
  }

  std::string Login(const std::string& password = "pw") {
    const json answer = Call("sfs/login", {{"userId", kUser}, {"password", password}, {"envInfo", "{}"}});
    EXPECT_EQ(answer["code"], 0) << answer.dump();
    return answer["items"].value("token", "");
  }

  json Upload(const std::string& token, const std::string& path, const std::string& bytes,
              const std::string& digest = "") {
    httplib::Client client("127.0.0.1", peer_->Port());
    httplib::Headers headers = {{"X-Cloud-User", kUser},
                                {"X-Cloud-Token", token},
                                {"X-Content-SHA256", digest.empty() ? Sha256Hex(bytes) : digest}};
    auto res = client.Put(("/sfs/upload?path=" + path).c_str(), headers, bytes,
                          "application/octet-stream");
    if (!res) return json{{"code", -1}};
    return json::parse(res->body);
  }

  std::string root_;
  std::unique_ptr<sim::cloud::TCloudPeer> peer_;
};

TEST_F(CloudPeerTest, AccountsFilesAndVersionsSurviveARestart) {
  EXPECT_EQ(Call("sfs/login", {{"userId", kUser}, {"password", "pw"}})["code"], 88880006);
  ASSERT_EQ(Call("sfs/reginfo", {{"userId", kUser}, {"password", "pw"}, {"reginfo", R"({"mobile":"13800000000"})"}})["code"], 0);
  EXPECT_EQ(Call("sfs/reginfo", {{"userId", kUser}, {"password", "pw"}, {"reginfo", "{}"}})["code"], 88880005);
  EXPECT_EQ(Call("sfs/login", {{"userId", kUser}, {"password", "nope"}})["code"], 88880041);
  std::string token = Login();
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(Upload(token, "/d/a.zip", "one")["items"]["version"], "1");
  const json second = Upload(token, "/d/a.zip", "two");
  EXPECT_EQ(second["items"]["version"], "2");
  EXPECT_EQ(second["items"]["modifyFlag"], "2");
  // A body whose digest does not match changes nothing.
  EXPECT_NE(Upload(token, "/d/a.zip", "three", Sha256Hex("other"))["code"], 0);

  peer_.reset();
  peer_ = std::make_unique<sim::cloud::TCloudPeer>(sim::cloud::TCloudPeerConfig{root_, 0});
  EXPECT_EQ(Call("sfs/listSubDirtAndFile", {{"dirFullPath", "/d/"}}, token)["code"], 88880011);  // tokens are gone
  token = Login();
  const json listing = Call("sfs/listSubDirtAndFile", {{"dirFullPath", "/d/"}, {"fetchNum", "99999"}}, token);
  ASSERT_EQ(listing["code"], 0);
  const json files = json::parse(listing["items"]["_tavrin_cloud_response_body_content"].get<std::string>());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["version"], 2);
  EXPECT_EQ(files[0]["customFileId"], "/d/a.zip");
  EXPECT_EQ(files[0]["type"], "F");
  std::ifstream in(peer_->StoredFile(kUser, "/d/a.zip"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "two");
  EXPECT_EQ(Login().size(), 32u);
  EXPECT_EQ(Call("sfs/listSubDirtAndFile", {{"dirFullPath", "/e/"}}, token)["code"], 88880004);
}

TEST_F(CloudPeerTest, LocksCodesAndScripts) {
  ASSERT_EQ(Call("sfs/reginfo", {{"userId", kUser}, {"password", "pw"}, {"reginfo", R"({"mobile":"138"})"}})["code"], 0);
  const std::string token = Login();
  EXPECT_EQ(Call("sfs/lock", {{"machineId", "A"}, {"path", "/t/"}, {"force", "False"}, {"extinfo", "PC-A"}}, token)["code"], 0);
  json held = Call("sfs/lock", {{"machineId", "B"}, {"path", "/t/"}, {"force", "False"}, {"extinfo", "PC-B"}}, token);
  EXPECT_EQ(held["code"], 88000001);
  EXPECT_EQ(held["items"]["extinfo"], "PC-A");
  EXPECT_EQ(Call("sfs/lock", {{"machineId", "B"}, {"path", "/t/"}, {"force", "True"}, {"extinfo", "PC-B"}}, token)["code"], 0);

  EXPECT_EQ(Call("sfs/resetPwd", {{"userId", kUser}, {"validCode", "000000"}, {"password", "new"}})["code"], 88880042);
  ASSERT_EQ(Call("sfs/getValidCode", {{"userId", kUser}, {"mobile", ""}})["code"], 0);
  const std::string code = peer_->LastValidCode(kUser);
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(Call("sfs/resetPwd", {{"userId", kUser}, {"validCode", code}, {"password", "new"}})["code"], 0);
  EXPECT_EQ(Login("new").size(), 32u);

  peer_->Script("sfs/obtainMobile", 2, 998, "busy");
  EXPECT_EQ(Call("sfs/obtainMobile", {{"userId", kUser}})["code"], 998);
  EXPECT_EQ(Call("sfs/obtainMobile", {{"userId", kUser}})["errorMsg"], "busy");
  const json mobile = Call("sfs/obtainMobile", {{"userId", kUser}});
  EXPECT_EQ(mobile["items"]["mobile"], "138");
  EXPECT_EQ(peer_->Calls("sfs/obtainMobile"), 3);
  EXPECT_EQ(Call("sfs/lock", {{"path", "/../x"}}, token)["code"], 88880001);
}

TEST_F(CloudPeerTest, RefusedConnectionsAndRestartOnThePort) {
  peer_->SetRefuse(true);
  httplib::Client client("127.0.0.1", peer_->Port());
  client.set_connection_timeout(2);
  EXPECT_FALSE(client.Get("/sfs/ping"));
  peer_->SetRefuse(false);
  auto res = client.Get("/sfs/ping");
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body)["code"], 0);
}

}  // namespace
