// The wrapper and the accounts with the built "Nimbra.so" against the simulated cloud.
// Each test has its own installation folder (with a copy of the library and its settings
// naming the peer), common root and peer root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "brantle/frame.h"
#include "brantle/paramstr.h"
#include "cloud/client/cloudbackup.h"
#include "cloud/client/tavrincloud.h"
#include "cloud/peer.h"
#include "nimbra/exports.h"
#include "win/library.h"
#include "win/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace corvell::cloud;

// The account most tests use. UserId() joins the first four values; a test that needs another
// company changes the nsrsbh alone.
const std::string kNsrsbh = "91440101MA5XXXXX0K";
const std::string kDjxh = "10001";
const std::string kArea = "4401";
const std::string kAccount = "acct";
const std::string kPassword = "S3cret-pw!";
const std::string kMobile = "13800000000";

// A missing file reads as empty, so comparing the result with known content also proves that the
// file exists.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Results carry their message as name=value text, such as "ResultMsgStr=网络不通"; this takes out the
// value.
std::string Msg(const std::string& params) { return brantle::ReadParamValue(params, kResultMsgKey); }

// The install folder, common root, app code, clock and session store are shared by the whole
// process, so SetUp sets them for each test and TearDown puts them back. Time passes only where a
// test adds to ticks_; waits inside the library and the peer take real time.
class CloudPeerFixture : public ::testing::Test {
 protected:
  // The peer has to exist before the settings are written, because they hold its address, and the
  // library is copied before the first client can look for it. GetCloudClient keeps its instances
  // until the program ends, so the new folder name of each test is what gives it an instance of
  // its own.
  void SetUp() override {
    char pattern[] = "/tmp/cloudaccounts-XXXXXX";
    top_ = mkdtemp(pattern);
    install_ = top_ + "/install/";
    fs::create_directories(install_ + "CloudBackup");
    fs::create_directories(install_ + "Log");
    fs::copy_file(std::string(CORVELL_STAGE_DIR) + "/CloudBackup/Nimbra.so", install_ + "CloudBackup/Nimbra.so");
    peer_ = std::make_unique<sim::cloud::TCloudPeer>(sim::cloud::TCloudPeerConfig{top_ + "/peer", 0});
    WriteSettings(60000);
    win::SetInstallDir(install_);
    win::SetCommonRoot(top_ + "/common/");
    brantle::SetFrameAppCode("A01");
    // The function refers to this fixture, so TearDown must remove it before the object goes away.
    CloudBackupCommon().SetTicksForTests([this] { return ticks_; });
    PubDataStore().ResetForTests();
    fs::create_directories(top_ + "/local");
    // 200000 bytes with one marker at the start and one at 150000. Both are 12 characters long, so
    // the size stays, and a search for "PLAINMARKER" covers an early and a late part of the file.
    plain_ = std::string(200000, 'p');
    plain_.replace(0, 12, "PLAINMARKER1");
    plain_.replace(150000, 12, "PLAINMARKER2");
    std::ofstream(top_ + "/local/a.zip", std::ios::binary) << plain_;
  }

  // The store is emptied while clock and peer still exist, and the peer is gone before its folder
  // is deleted. The error code keeps a failed clean-up from throwing.
  void TearDown() override {
    PubDataStore().ResetForTests();
    CloudBackupCommon().SetTicksForTests(nullptr);
    brantle::SetFrameAppCode("");
    win::SetInstallDir("");
    win::SetCommonRoot("");
    peer_.reset();
    std::error_code ec;
    fs::remove_all(top_, ec);
  }

  // Needs peer_. It may be called again during a test: SlowPeerIsAConnectionErrorRetriedAsClassTwo
  // shortens the timeout this way after the login.
  void WriteSettings(int timeoutMs) {
    std::ofstream(install_ + "CloudBackup/Nimbra.ini")
        << "[Server]\nUrl=" << peer_->BaseUrl() << "\nTimeoutMs=" << timeoutMs << "\nConnectTimeoutMs=3000\n";
  }

  // With the defaults "znbf2$4401$acct$91440101MA5XXXXX0K$10001", the key under which the peer is
  // asked for its data.
  std::string UserId(const std::string& nsrsbh = kNsrsbh) const {
    return "znbf2$" + kArea + "$" + kAccount + "$" + nsrsbh + "$" + kDjxh;
  }

  // A failed ASSERT leaves just this helper, not the test; the null check after Session() is what
  // then stops the test.
  void RegisterAccount(const std::string& nsrsbh = kNsrsbh) {
    std::string params;
    TTavrinCloudBackup& client = PubDataStore().GetAccountClient("M-A", "PC-A");
    ASSERT_TRUE(client.Register(nsrsbh, kDjxh, kArea, kAccount, kPassword, kMobile, params)) << Msg(params);
  }

  // Asks the store as machine M-A and gives nullptr when there is no session. The message keeps
  // its name=value form, so callers pass it through Msg or compare it whole.
  TTavrinCloudBackup* Session(const std::string& nsrsbh = kNsrsbh, const std::string& password = kPassword,
                              std::string* message = nullptr) {
    std::string m;
    std::int64_t stamp = 0;
    TTavrinCloudBackup* s =
        PubDataStore().GetSession(kArea, "M-A", password, kAccount, kDjxh, nsrsbh, "PC-A", m, stamp);
    if (message) *message = m;
    return s;
  }

  // Every file below a folder, with its bytes.
  std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    // A folder that cannot be opened gives the end iterator, hence an empty list. A test that
    // relies on files being there has to check that the list is not empty.
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file()) out.emplace_back(it->path().string(), ReadAll(it->path()));
    return out;
  }

  // Counts occurrences, not lines: a text found twice in one line counts twice.
  int ClientLogLines(const std::string& what) {
    const std::string text = ReadAll(CloudBackupCommon().ClientLogFile());
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  std::string top_, install_, plain_;
  // Milliseconds of the simulated clock.
  std::uint64_t ticks_ = 10'000'000;
  std::unique_ptr<sim::cloud::TCloudPeer> peer_;
};

// The first session prepares the account with a status and one upload. A second client, outside
// the store and on another machine, then logs in, so what it holds can only have come from the
// reply or its own setters.
TEST_F(CloudPeerFixture, LoginFillsTheSessionFromTheReply) {
  RegisterAccount();
  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Status(), TUserStatus::usClosed);  // no extended information yet
  std::string params;
  ASSERT_TRUE(s->SetUserExtStatus(true, params)) << Msg(params);
  TUploadFileResult up;
  ASSERT_TRUE(s->UploadFile("M7\\4401\\a.zip", top_ + "/local/a.zip", up, params)) << Msg(params);
  EXPECT_EQ(up.version, 1);
  EXPECT_EQ(up.modifyFlag, 1);
  EXPECT_EQ(up.serverDir, "/M7/4401");
  EXPECT_EQ(s->ModifyStamp(), 1);

  TTavrinCloudBackup fresh("M-B", "PC-B");
  fresh.SetNsrsbh(kNsrsbh);
  // Left empty so that the value found after the login is known to come from the reply.
  fresh.SetDjxh("");
  fresh.SetAreaCode(kArea);
  fresh.SetAccount(kAccount);
  fresh.SetPassword(kPassword);
  std::string message;
  ASSERT_TRUE(fresh.Login(message)) << message;
  EXPECT_EQ(fresh.Token().size(), 32u);
  EXPECT_EQ(fresh.StorageKey(), peer_->StorageKeyOf(UserId()));
  EXPECT_EQ(fresh.ModifyStamp(), 1);
  EXPECT_EQ(fresh.Status(), TUserStatus::usEnabled);
  EXPECT_EQ(fresh.Djxh(), kDjxh);  // from the extended information
  EXPECT_EQ(fresh.Mobile(), kMobile);
  // The id is still built with the empty part, so it ends in "$", although Djxh() is filled by
  // now.
  EXPECT_EQ(fresh.UserId(), "znbf2$4401$acct$" + kNsrsbh + "$");
}

// The same refusal reaches the caller in two forms: the store gives name=value text, Login the
// bare message.
TEST_F(CloudPeerFixture, UnknownAccountAndEmptyListing) {
  std::string message;
  EXPECT_EQ(Session(kNsrsbh, kPassword, &message), nullptr);
  EXPECT_EQ(Msg(message), "[88880006]用户不存在");
  TTavrinCloudBackup c("M", "PC");
  c.SetNsrsbh(kNsrsbh);
  c.SetAccount(kAccount);
  c.SetPassword(kPassword);
  std::string m;
  EXPECT_FALSE(c.Login(m));
  EXPECT_EQ(c.Status(), TUserStatus::usClosed);
  EXPECT_EQ(m, "[88880006]用户不存在");

  RegisterAccount();
  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  // Starts with one element, so an empty list afterwards shows that the call cleared it.
  std::vector<TFileDigestInfo> digests(1);
  std::string params;
  EXPECT_TRUE(s->ListFiles({"\\M7\\4401\\"}, digests, params)) << Msg(params);
  EXPECT_TRUE(digests.empty());
  // The backslash form of the folder was turned into the server's form before it was sent.
  EXPECT_NE(peer_->LastParams("sfs/listSubDirtAndFile").find(R"("dirFullPath":"/M7/4401/")"), std::string::npos);
}

// One case for each class of result. The peer's counters run on through the test, so the expected
// number of uploads goes from 3 to 4.
TEST_F(CloudPeerFixture, UploadRetriesByClass) {
  RegisterAccount();
  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  std::string params;
  TUploadFileResult r;

  peer_->Script("sfs/upload", 3, 998, "暂时不可用");
  EXPECT_FALSE(s->UploadFile("M7/4401/a.zip", top_ + "/local/a.zip", r, params));
  EXPECT_EQ(r.attempts, 3);
  EXPECT_EQ(r.resultCode, 998);
  EXPECT_EQ(peer_->Calls("sfs/upload"), 3);
  // The text is the library's own for 998, not the one the peer was told to send.
  EXPECT_EQ(Msg(params), "[998]连接错误");
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(ClientLogLines("第" + std::to_string(i) + "次上传文件[Serverdir:/M7/4401;filename:" + top_ +
                             "/local/a.zip]失败：[998]连接错误"),
              1);

  // Three failures are scripted but one is used, because this code is not retried. The two left
  // over would hit the next upload, so they are cleared.
  peer_->Script("sfs/upload", 3, 88880019, "不存在");
  EXPECT_FALSE(s->UploadFile("M7/4401/a.zip", top_ + "/local/a.zip", r, params));
  EXPECT_EQ(r.attempts, 1);
  EXPECT_EQ(peer_->Calls("sfs/upload"), 4);
  peer_->ClearScripts();

  const int logins = peer_->Calls("sfs/login");
  // A single token error: the client logs in once and the second attempt succeeds. Its version is
  // 1, since the failed uploads before it stored nothing.
  peer_->Script("sfs/upload", 1, 88880035, "令牌过期");
  params.clear();
  EXPECT_TRUE(s->UploadFile("M7/4401/a.zip", top_ + "/local/a.zip", r, params)) << Msg(params);
  EXPECT_EQ(r.attempts, 2);
  EXPECT_EQ(r.version, 1);
  EXPECT_EQ(peer_->Calls("sfs/login"), logins + 1);
}

// The result is 1 for a lock obtained and 2 for a target held by another machine.
TEST_F(CloudPeerFixture, LockHeldByAnotherMachine) {
  RegisterAccount();
  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  std::string params, machine = "M-B", ext = "PC-B";
  EXPECT_EQ(s->LockTarget("\\M7\\4401\\", false, machine, ext, params), 1) << Msg(params);
  machine = "M-A";
  ext = "PC-A";
  EXPECT_EQ(s->LockTarget("\\M7\\4401\\", false, machine, ext, params), 2);
  EXPECT_EQ(Msg(params), "目标已被其他设备[PC-B]锁定，无法锁定");
  // The machine argument works both ways: on a refusal it names the holder. It is therefore set
  // again before the forced attempt, which would otherwise be made as M-B.
  EXPECT_EQ(machine, "M-B");
  machine = "M-A";
  EXPECT_EQ(s->LockTarget("\\M7\\4401\\", true, machine, ext, params), 1);
}

TEST_F(CloudPeerFixture, ConnectionTestsAreSkippedUnderA03AndReused) {
  RegisterAccount();
  // Read after the registration, so that pings made there do not count.
  const int pingsBefore = peer_->Calls("sfs/ping");
  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  std::string params;
  std::vector<TFileDigestInfo> d;
  ticks_ += 4000;
  EXPECT_TRUE(s->ListFiles({"/x/"}, d, params));
  EXPECT_EQ(peer_->Calls("sfs/ping"), pingsBefore + 1);  // within 5 s: the first test stands
  // 4000 + 1500 = 5500 ms after the first test, past the 5 s, so a new one is made.
  ticks_ += 1500;
  EXPECT_TRUE(s->ListFiles({"/x/"}, d, params));
  EXPECT_EQ(peer_->Calls("sfs/ping"), pingsBefore + 2);

  brantle::SetFrameAppCode("A03");
  // Drops the session made under A01, so that the next one is created under A03; neither its login
  // nor the listing may ping.
  PubDataStore().ResetForTests();
  const int pings = peer_->Calls("sfs/ping");
  s = Session();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->NetworkMode(), 2);
  EXPECT_TRUE(s->ListFiles({"/x/"}, d, params));
  EXPECT_EQ(peer_->Calls("sfs/ping"), pings);
}

// Both companies are registered while the peer still answers, so a later refusal can only come
// from the network state.
TEST_F(CloudPeerFixture, NetworkFailureBlocksOtherCompaniesFor800ms) {
  RegisterAccount();
  RegisterAccount("91960276CS3PLHIJ9D");
  peer_->SetRefuse(true);
  std::string message;
  EXPECT_EQ(Session(kNsrsbh, kPassword, &message), nullptr);
  EXPECT_NE(Msg(message).find("网络不通"), std::string::npos) << message;
  peer_->SetRefuse(false);
  const int pings = peer_->Calls("sfs/ping"), logins = peer_->Calls("sfs/login");
  // The peer accepts again, yet 500 ms after the failure the client answers by itself: the
  // counters of pings and logins stand still. At 500 + 400 = 900 ms the 800 ms are over and the
  // login goes through.
  ticks_ += 500;
  EXPECT_EQ(Session("91960276CS3PLHIJ9D", kPassword, &message), nullptr);
  EXPECT_EQ(message, "ResultMsgStr=网络不通");
  EXPECT_EQ(peer_->Calls("sfs/ping"), pings);
  EXPECT_EQ(peer_->Calls("sfs/login"), logins);
  ticks_ += 400;  // 900 ms after the failure
  EXPECT_NE(Session("91960276CS3PLHIJ9D", kPassword, &message), nullptr) << message;
  EXPECT_EQ(peer_->Calls("sfs/login"), logins + 1);
}

// A failed try with another password must not replace the session that works. Asking again with
// the right one gives the same object and token without a new login.
TEST_F(CloudPeerFixture, WrongNewPasswordLeavesTheStoredSessionAlone) {
  RegisterAccount();
  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  const std::string token = s->Token();
  std::string message;
  EXPECT_EQ(Session(kNsrsbh, "wrong", &message), nullptr);
  EXPECT_EQ(Msg(message), "[88880041]密码或用户名错误");
  const int logins = peer_->Calls("sfs/login");
  TTavrinCloudBackup* again = Session(kNsrsbh, kPassword, &message);
  EXPECT_EQ(again, s);
  EXPECT_TRUE(again->LoggedIn());
  EXPECT_EQ(again->Password(), kPassword);
  EXPECT_EQ(again->Token(), token);
  EXPECT_EQ(peer_->Calls("sfs/login"), logins);
  std::vector<TFileDigestInfo> d;
  std::string params;
  EXPECT_TRUE(again->ListFiles({"/x/"}, d, params)) << Msg(params);

  // Within 800 ms of a network failure a change of credentials gives none either.
  peer_->SetRefuse(true);
  // This failure starts the 800 ms; the 100 ms added below stay inside them.
  EXPECT_EQ(Session("91516870TL2FOTFU1R", kPassword, &message), nullptr);
  peer_->SetRefuse(false);
  ticks_ += 100;
  EXPECT_EQ(Session(kNsrsbh, "other", &message), nullptr);
  EXPECT_EQ(message, "ResultMsgStr=网络不通");
  // Unchanged credentials still get the stored session in that time, as no new login is needed.
  EXPECT_EQ(Session(kNsrsbh, kPassword, &message), s);
}

// An upload cut off midway must leave the stored file, its version and its digest as they were.
TEST_F(CloudPeerFixture, DroppedUploadsKeepThePreviousVersion) {
  RegisterAccount();
  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  std::string params;
  TUploadFileResult r;
  ASSERT_TRUE(s->UploadFile("M7/4401/a.zip", top_ + "/local/a.zip", r, params)) << Msg(params);
  std::vector<TFileDigestInfo> before;
  ASSERT_TRUE(s->ListFiles({"/M7/4401/"}, before, params));
  ASSERT_EQ(before.size(), 1u);

  // Other bytes than plain_, so the download below can tell the old content from the new.
  std::ofstream(top_ + "/local/a.zip", std::ios::binary | std::ios::trunc) << std::string(200000, 'q');
  peer_->DropUploadAfter(60000);
  EXPECT_FALSE(s->UploadFile("M7/4401/a.zip", top_ + "/local/a.zip", r, params));
  EXPECT_EQ(r.attempts, 3);
  EXPECT_EQ(Msg(params), "[998]连接错误");
  std::vector<TFileDigestInfo> after;
  ASSERT_TRUE(s->ListFiles({"/M7/4401/"}, after, params));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].version, before[0].version);
  EXPECT_EQ(after[0].md5, before[0].md5);
  // Nothing has created the "out" folder in this test, so the download has to make it.
  ASSERT_TRUE(s->DownloadFile("M7/4401/a.zip", top_ + "/out/a.zip", false, r, params)) << Msg(params);
  EXPECT_EQ(ReadAll(top_ + "/out/a.zip"), plain_);

  // Dropped just once, so the second attempt succeeds. The version is one above the old: the three
  // failed uploads and the dropped one used up no numbers.
  peer_->DropUploadAfter(60000, 1);
  ASSERT_TRUE(s->UploadFile("M7/4401/a.zip", top_ + "/local/a.zip", r, params)) << Msg(params);
  EXPECT_EQ(r.attempts, 2);
  EXPECT_EQ(r.version, before[0].version + 1);
}

TEST_F(CloudPeerFixture, DownloadsAreWholeAndCheckedAndThePeerHoldsOnlySealedBytes) {
  RegisterAccount();
  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  std::string params;
  TUploadFileResult r;
  ASSERT_TRUE(s->UploadFile("M7/4401/a.zip", top_ + "/local/a.zip", r, params)) << Msg(params);
  // Looks through all the peer's files, not just the stored upload, so a copy of the plain text
  // left elsewhere would show as well.
  for (const auto& [name, bytes] : FilesBelow(top_ + "/peer"))
    EXPECT_EQ(bytes.find("PLAINMARKER"), std::string::npos) << name;

  // By id into the client's download folder.
  ASSERT_TRUE(s->DownloadFile(r.fileId, "", true, r, params)) << Msg(params);
  EXPECT_EQ(ReadAll(CloudBackupCommon().DownloadFolder() + r.fileId + ".dat"), plain_);

  // Created beforehand, so an empty result from FilesBelow means that no partial file was left,
  // not that the folder is missing.
  fs::create_directories(top_ + "/out");
  peer_->DropDownloadAfter(100000);
  EXPECT_FALSE(s->DownloadFile("M7/4401/a.zip", top_ + "/out/a.zip", false, r, params));
  EXPECT_EQ(r.attempts, 3);
  EXPECT_TRUE(FilesBelow(top_ + "/out").empty());
  // Ends the drops, so the next failure comes from the altered bytes alone.
  peer_->ClearScripts();

  const std::string stored = peer_->StoredFile(s->UserId(), "/M7/4401/a.zip");
  ASSERT_FALSE(stored.empty());
  std::string sealed = ReadAll(stored);
  // Flips one bit in the middle and keeps the length, so a check of the size would not notice it.
  sealed[sealed.size() / 2] ^= 0x20;
  std::ofstream(stored, std::ios::binary | std::ios::trunc) << sealed;
  EXPECT_FALSE(s->DownloadFile("M7/4401/a.zip", top_ + "/out/a.zip", false, r, params));
  EXPECT_EQ(r.resultCode, nimbra::kCodeSealBroken);
  EXPECT_TRUE(FilesBelow(top_ + "/out").empty());
  // A broken seal is retried like a lost connection, which gives three lines. The fileId is empty
  // in them because the file was asked for by path.
  EXPECT_EQ(ClientLogLines("次下载文件[fileId:;filename:" + top_ + "/out/a.zip]失败：[906]"), 3);
}

// The session is made with the 60 s timeout. Then 1000 ms are set against a delay of 3000 ms, so
// each of the three attempts runs out; this is real waiting, not the simulated clock.
TEST_F(CloudPeerFixture, SlowPeerIsAConnectionErrorRetriedAsClassTwo) {
  RegisterAccount();
  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  WriteSettings(1000);
  peer_->SetDelay("sfs/upload", 3000);
  std::string params;
  TUploadFileResult r;
  EXPECT_FALSE(s->UploadFile("M7/4401/a.zip", top_ + "/local/a.zip", r, params));
  EXPECT_EQ(r.resultCode, 998);
  EXPECT_EQ(r.attempts, 3);
  EXPECT_EQ(Msg(params), "[998]连接错误");
}

TEST_F(CloudPeerFixture, ExtStatusRetriesOnceAfterANewLogin) {
  RegisterAccount();
  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  const int logins = peer_->Calls("sfs/login");
  // Two failures are scripted: the first causes the new login, the second meets the repeated call,
  // after which the client gives up. Both are then used up, so the later change succeeds.
  peer_->Script("sfs/updateUserExtInfo", 2, 88880011, "令牌无效");
  std::string params;
  EXPECT_FALSE(s->SetUserExtStatus(true, params));
  EXPECT_EQ(peer_->Calls("sfs/login"), logins + 1);
  EXPECT_EQ(peer_->Calls("sfs/updateUserExtInfo"), 2);
  // rfind with position 0 tests whether the text starts with the code.
  EXPECT_EQ(Msg(params).rfind("[88880011]", 0), 0u) << Msg(params);
  params.clear();
  EXPECT_TRUE(s->SetUserExtStatus(false, params)) << Msg(params);
  EXPECT_EQ(s->Status(), TUserStatus::usDisabled);
}

// The steps build on each other: the password goes from kPassword to "new-pw" and back, which the
// Session() at the end depends on, and each code is taken from the peer after it was requested.
TEST_F(CloudPeerFixture, AccountOperations) {
  RegisterAccount();
  TTavrinCloudBackup& c = PubDataStore().GetAccountClient("M-A", "PC-A");
  std::string params;
  EXPECT_FALSE(c.Register(kNsrsbh, kDjxh, kArea, kAccount, kPassword, kMobile, params));
  EXPECT_EQ(Msg(params).rfind("[88880005]", 0), 0u);
  // No code has been requested yet, so "000000" cannot match; the text falls in the class of wrong
  // codes.
  EXPECT_FALSE(c.ResetPwd(kNsrsbh, kDjxh, kArea, kAccount, "000000", "new-pw", params));
  EXPECT_EQ(ClassifyCloudError(Msg(params)), 5);
  ASSERT_TRUE(c.GetValidCode(kNsrsbh, kDjxh, kArea, kAccount, params)) << Msg(params);
  ASSERT_TRUE(c.ResetPwd(kNsrsbh, kDjxh, kArea, kAccount, peer_->LastValidCode(UserId()), "new-pw", params));
  // The reset has just replaced kPassword, so it no longer counts as the old password.
  EXPECT_FALSE(c.UpdatePwd(kNsrsbh, kDjxh, kArea, kAccount, kPassword, "x", params));
  EXPECT_EQ(ClassifyCloudError(Msg(params)), 4);
  ASSERT_TRUE(c.UpdatePwd(kNsrsbh, kDjxh, kArea, kAccount, "new-pw", kPassword, params)) << Msg(params);
  // The code is sent to the new number, and the change of number below must present it.
  ASSERT_TRUE(c.GetValidCodeTo(kNsrsbh, kDjxh, kArea, kAccount, "13900000000", params));
  ASSERT_TRUE(c.UpdateMobile(kNsrsbh, kDjxh, kArea, kAccount, kPassword, "13900000000",
                             peer_->LastValidCode(UserId()), params))
      << Msg(params);
  std::string mobile, djxh;
  ASSERT_TRUE(c.ObtainMobile(kNsrsbh, kDjxh, kArea, kAccount, mobile, params));
  EXPECT_EQ(mobile, "13900000000");
  TUserStatus status = TUserStatus::usUnknow;
  ASSERT_TRUE(c.ObtainUserStatus(kNsrsbh, kArea, kAccount, djxh, status, mobile, params)) << Msg(params);
  EXPECT_EQ(status, TUserStatus::usClosed);
  EXPECT_EQ(djxh, kDjxh);
  // A company that was not registered, so the text falls in the class for unknown users.
  EXPECT_FALSE(c.ObtainMobile("91440101MA5QQQQQ9Z", kDjxh, kArea, kAccount, mobile, params));
  EXPECT_EQ(ClassifyCloudError(Msg(params)), 3);

  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->SendLog(3, "备份完成", params)) << Msg(params);
  EXPECT_EQ(peer_->Logs(), std::vector<std::string>{"3|备份完成"});
}

TEST_F(CloudPeerFixture, LibraryChecksCallerAndTexts) {
  TTavrinCloud& cloud = GetCloudClient(install_ + "CloudBackup\\");
  ASSERT_TRUE(cloud.Loaded());
  win::TStringList params, reply;
  params.Add("userId=" + UserId());
  params.Add("mobile=\xF0\xA0\x80\x80");  // U+20000 has no GBK form
  // The conversion fails before the library is entered, so the peer sees no call.
  EXPECT_EQ(cloud.CallService(UserId(), "", "sfs/obtainMobile", params, reply), kCallFailed);
  EXPECT_EQ(peer_->Calls("sfs/obtainMobile"), 0);

  // Fetches the export itself to get past the wrapper, which would sign the call correctly.
  auto doService = reinterpret_cast<nimbra::TDoService>(
      win::GetProcAddress(win::GetModuleHandle(cloud.LibraryPath()), "doService"));
  ASSERT_NE(doService, nullptr);
  // A buffer of the library's size with guard bytes behind it.
  std::vector<char> buffer(nimbra::kReplyBufferSize + 64, '#');
  char* pointer = buffer.data();
  // The library refuses the signature on its own, as the peer's count stays 0.
  EXPECT_EQ(doService("0011223344", "u", "", "sfs/obtainMobile", "", "userId=u;", 0, &pointer),
            nimbra::kCodeBadSignature);
  EXPECT_EQ(peer_->Calls("sfs/obtainMobile"), 0);

  // A reply longer than the buffer: 907 and nothing past it.
  peer_->Script("sfs/obtainMobile", 1, 12345, std::string(5 << 20, 'x'));
  params.Clear();
  params.Add("userId=" + UserId());
  // CallService adds to the list, so it is cleared before each call here.
  reply.Clear();
  EXPECT_EQ(cloud.CallService(UserId(), "", "sfs/obtainMobile", params, reply), nimbra::kCodeReplyTooLong);
  EXPECT_EQ(cloud.GetErrorText(nimbra::kCodeReplyTooLong), "应答过长");
  // The peer's own text of a code the library does not know.
  peer_->Script("sfs/obtainMobile", 1, 12345, "自定义错误");
  reply.Clear();
  EXPECT_EQ(cloud.CallService(UserId(), "", "sfs/obtainMobile", params, reply), 12345);
  EXPECT_EQ(cloud.LastError(), "自定义错误");
  EXPECT_EQ(cloud.GetErrorText(12345), "自定义错误");
  // A known code gives its text although no reply in this test has carried it.
  EXPECT_EQ(cloud.GetErrorText(88880041), "密码或用户名错误");
}

// Runs the paths likely to write logs, namely a retried upload, a refused password and a refused
// connection, and then searches both log folders for the secrets.
TEST_F(CloudPeerFixture, NoLogHoldsTheSecrets) {
  RegisterAccount();
  TTavrinCloudBackup* s = Session();
  ASSERT_NE(s, nullptr);
  std::string params;
  TUploadFileResult r;
  peer_->Script("sfs/upload", 1, 998, "x");
  ASSERT_TRUE(s->UploadFile("M7/4401/a.zip", top_ + "/local/a.zip", r, params)) << Msg(params);
  std::string message;
  // The wrong password contains the right one, so the search below would also find it if the
  // rejected input were logged.
  EXPECT_EQ(Session(kNsrsbh, "wrong-" + kPassword, &message), nullptr);
  peer_->SetRefuse(true);
  EXPECT_EQ(Session("91516870TL2FOTFU1R", kPassword, &message), nullptr);
  peer_->SetRefuse(false);
  const std::vector<std::string> secrets = {kPassword, s->Token(), s->StorageKey()};
  auto logs = FilesBelow(install_ + "Log");
  auto client = FilesBelow(CloudBackupCommon().LogFolder());
  logs.insert(logs.end(), client.begin(), client.end());
  // Without this check the search would also pass when nothing had been logged.
  EXPECT_FALSE(logs.empty());
  for (const auto& [name, text] : logs)
    for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << name;
}

}  // namespace
