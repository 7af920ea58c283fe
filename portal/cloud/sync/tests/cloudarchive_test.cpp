// The reader of downloaded archives: entries found by name, never as paths, and the size
// limit refusing an archive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "sync/cloudarchive.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;

// Every test works in a fresh folder of its own, so archives and extracted files left by one test
// are not met by the next.
class CloudArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cloudarchive.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // The slash is needed because tests append bare file names to folder_.
    folder_ = tmpl + "/";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string file = folder_ + "a.zip";
    int code = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
      // The last argument 0 leaves the bytes with the caller and makes no copy, so entries must
      // outlive zip_close, which is where libzip reads them and writes the archive.
      zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
      EXPECT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
    }
    EXPECT_EQ(zip_close(z), 0);
    return file;
  }
  std::string folder_;
};

TEST_F(CloudArchiveTest, EntriesAreFoundByNameAndExtractedToTheCallersFile) {
  const std::string file = Zip({{"FilesIdx.cfg ", "index"}, {"../../evil", "x"}, {"[m7][t][all][202401].exp", "pack"}});
  TCloudArchiveReader r;
  std::string error, bytes;
  bool found = false;
  ASSERT_TRUE(r.Open(file, 1024, error)) << error;
  ASSERT_TRUE(r.ReadEntry("FilesIdx.cfg", bytes, found, error));  // stored with a trailing blank
  EXPECT_TRUE(found);
  EXPECT_EQ(bytes, "index");
  // A missing entry is not an error: the call still succeeds and only found turns false.
  ASSERT_TRUE(r.ReadEntry("missing", bytes, found, error));
  EXPECT_FALSE(found);

  const std::string target = folder_ + "Sub1.TMP";
  ASSERT_TRUE(r.ExtractEntry("../../evil", target, found, error)) << error;
  EXPECT_TRUE(found);
  // The first parent_path only strips the trailing slash, so the path checked is "evil" beside the
  // test folder.
  EXPECT_FALSE(fs::exists(fs::path(folder_).parent_path().parent_path() / "evil"));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // An existing file is never overwritten.
  EXPECT_FALSE(r.ExtractEntry("../../evil", target, found, error));
}

TEST_F(CloudArchiveTest, AnEntryAboveTheLimitRefusesTheArchive) {
  const std::string file = Zip({{"FilesIdx.cfg", "i"}, {"big", std::string(5000, 'b')}});
  TCloudArchiveReader r;
  std::string error;
  // The limit is inclusive: the 5000-byte entry is refused at 4999 and accepted at 5000, already
  // in Open and before an entry is read.
  EXPECT_FALSE(r.Open(file, 4999, error));
  EXPECT_NE(error.find("big"), std::string::npos) << error;
  EXPECT_TRUE(r.Open(file, 5000, error)) << error;
}

TEST_F(CloudArchiveTest, NotAnArchiveIsRefused) {
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // Open looks at it.
  std::ofstream(folder_ + "x.zip") << "not a zip";
  TCloudArchiveReader r;
  std::string error;
  EXPECT_FALSE(r.Open(folder_ + "x.zip", 100, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(r.Open(folder_ + "none.zip", 100, error));
}

}  // namespace
}  // namespace corvell::cloud
