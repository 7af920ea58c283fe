/*
 * Tests the cloud client against real folders under /tmp, without putting a native library there.
 * Three concerns are covered: the text encoding of parameter lists, the mapping of folder
 * spellings to one client instance, and the purge of the temp folder by age. TempFolder gives a
 * test its own directory and removes it afterwards, while Touch creates entries and backdates
 * them, so the purge meets known ages without waiting.
 */
#include "cloud/client/tavrincloud.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "win/paths.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;
using corvell::cloud::DecodeCloudReply;
using corvell::cloud::EncodeCloudParams;
using corvell::cloud::GetCloudClient;
using corvell::cloud::kCallFailed;

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/cloudclient-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  // The error_code overload keeps remove_all from throwing out of a destructor.
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string Path() const { return path_ + "/"; }

 private:
  std::string path_;
};

void Touch(const fs::path& p, std::time_t when, bool folder) {
  if (folder) {
    fs::create_directories(p / "inner");
    std::ofstream(p / "inner" / "x.tmp") << "x";
  } else {
    std::ofstream(p) << "x";
  }
  // The time is set last, because creating something inside a folder renews the folder's own
  // modification time.
  utimbuf times{when, when};
  ASSERT_EQ(::utime(p.c_str(), &times), 0);
}

TEST(TavrinCloud, ValuesWithSeparatorsSurviveBothEncodings) {
  win::TStringList params;
  params.Add("userId=znbf2$1$a$b$c");
  params.Add("password=p=1;q;=");
  params.Add("empty=");
  const std::string text = EncodeCloudParams(params);
  // Only the first = of a pair separates name and value. Inside the value = becomes &eq% and ;
  // becomes &lim%, so p=1 turns into p&eq%1.
  EXPECT_EQ(text, "userId=znbf2$1$a$b$c;password=p&eq%1&lim%q&lim%&eq%;empty=;");
  win::TStringList reply;
  DecodeCloudReply(text, reply);
  ASSERT_EQ(reply.Count(), 3);
  EXPECT_EQ(reply.Values("password"), "p=1;q;=");
  EXPECT_EQ(reply.Values("userId"), "znbf2$1$a$b$c");
  reply.Clear();
  DecodeCloudReply(";;a=1;;b=x&lim%y", reply);  // empty pieces, last without ";"
  ASSERT_EQ(reply.Count(), 2);
  EXPECT_EQ(reply.Values("b"), "x;y");
}

TEST(TavrinCloud, OneInstancePerFolderWhateverTheSpelling) {
  TempFolder t;
  fs::create_directories(t.Path() + "CloudBackup");
  auto& a = GetCloudClient(t.Path() + "CloudBackup");
  // Letter case, a missing or reversed trailing slash and surrounding spaces must not lead to a
  // second client.
  auto& b = GetCloudClient(win::AsciiUpper(t.Path()) + "cloudbackup/");
  auto& c = GetCloudClient(" " + t.Path() + "CLOUDBACKUP\\ ");
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(&a, &c);
  EXPECT_NE(&a, &GetCloudClient(t.Path() + "Other"));
  EXPECT_EQ(a.LibraryPath(), t.Path() + "CloudBackup/Nimbra.so");
}

TEST(TavrinCloud, WithoutTheLibraryEveryCallFailsAndThePurgeStillRuns) {
  TempFolder t;
  const fs::path temp = t.Path() + "CloudBackup/TavrinCloudTemp";
  fs::create_directories(temp);
  const std::time_t now = std::time(nullptr);
  Touch(temp / "old.dat", now - 8 * 86400, false);
  Touch(temp / "oldfolder", now - 30 * 86400, true);
  Touch(temp / "new.dat", now - 86400, false);

  // The entries must exist by now: no purge is called here, so getting the client is what removes
  // them.
  auto& cloud = GetCloudClient(t.Path() + "CloudBackup/");
  EXPECT_FALSE(cloud.Loaded());
  EXPECT_FALSE(fs::exists(temp / "old.dat"));
  EXPECT_FALSE(fs::exists(temp / "oldfolder"));
  EXPECT_TRUE(fs::exists(temp / "new.dat"));

  win::TStringList params, reply;
  params.Add("userId=x");
  EXPECT_EQ(cloud.CallService("u", "t", "sfs/login", params, reply), kCallFailed);
  std::string id, version, created, flag;
  EXPECT_EQ(cloud.CallUpload("u", "t", "/tmp/x", "x", "/d", "/d/x", "k", id, version, created, flag), kCallFailed);
  EXPECT_EQ(cloud.CallDownload("u", "t", "", "/d/x", "/tmp/x", "k"), kCallFailed);
  EXPECT_EQ(cloud.TestConnection(), kCallFailed);
  EXPECT_EQ(cloud.GetErrorText(0), "云备份组件未安装");
  EXPECT_EQ(cloud.GetErrorText(kCallFailed), "云备份组件未安装");
}

TEST(TavrinCloud, PurgeKeepsAnEntryExactlySevenDaysOld) {
  TempFolder t;
  const fs::path temp = t.Path() + "TavrinCloudTemp";
  fs::create_directories(temp);
  // A fixed clock makes the limit exact: an age of 604800 seconds stays, 604801 goes.
  const std::time_t now = 1800000000;
  Touch(temp / "exactly7", now - 7 * 86400, false);
  Touch(temp / "older", now - 7 * 86400 - 1, false);
  Touch(temp / "olderfolder", now - 7 * 86400 - 1, true);
  corvell::cloud::PurgeCloudTempFolder(t.Path(), now);
  EXPECT_TRUE(fs::exists(temp / "exactly7"));
  EXPECT_FALSE(fs::exists(temp / "older"));
  EXPECT_FALSE(fs::exists(temp / "olderfolder"));
  corvell::cloud::PurgeCloudTempFolder(t.Path() + "missing/", now);  // no folder: no failure
}

}  // namespace
