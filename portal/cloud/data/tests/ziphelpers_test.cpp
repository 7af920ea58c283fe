// Zip archives with named entries: file lists, stream entries, names with a trailing blank,
// failures reported with their prefix.
#include "data/ziphelpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every entry of a zip file: name -> content, and the compression levels are not checked.
std::map<std::string, std::string> Entries(const std::string& file) {
  // An archive that cannot be opened gives an empty map, so a comparison with expected entries
  // fails instead of crashing.
  std::map<std::string, std::string> out;
  int code = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &code);
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (zf) {
      zip_fread(zf, bytes.data(), bytes.size());
      zip_fclose(zf);
    }
    out[st.name] = bytes;
  }
  // Nothing was changed, so the archive is dropped without being written.
  zip_discard(za);
  return out;
}

// Gives each test a fresh temporary folder, removed afterwards with whatever the test left in it,
// so archives of one test cannot show up in another.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "corvell-zip-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so tmpl holds the real folder
    // name afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl + "/";
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed cleanup there instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // The temporary stream closes at the end of its statement, so the content is on disk before the
  // path is returned. Returning the path lets a test build a "name|path" line in place.
  std::string Write(const std::string& name, const std::string& content) {
    std::ofstream(folder_ + name, std::ios::binary) << content;
    return folder_ + name;
  }
  // An archive in memory whose one entry is stored under exactly `name`.
  static std::string ArchiveWithEntry(const std::string& name, const std::string& content) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close releases the archive's reference to the target; this second one keeps the finished
    // bytes readable until zip_source_free below.
    zip_source_keep(target);
    zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    // The name goes to libzip directly, without the trimming of ZipEntryNameOf, which is how a
    // trailing blank gets into the archive. The content is not copied and must last until
    // zip_close.
    zip_file_add(za, name.c_str(), zip_source_buffer(za, content.data(), content.size(), 0), 0);
    zip_close(za);
    zip_stat_t st;
    zip_source_stat(target, &st);
    std::string out(st.size, '\0');
    zip_source_open(target);
    zip_source_read(target, out.data(), st.size);
    zip_source_close(target);
    zip_source_free(target);
    return out;
  }
  // Ends with "/", so file names are appended directly.
  std::string folder_;
};

TEST_F(ZipTest, FileListReplacesAnOlderArchive) {
  const std::string zip = folder_ + "out.zip";
  std::string msg;
  ASSERT_TRUE(ZipFileList({"old.exp|" + Write("old.txt", "old")}, zip, msg, false, false)) << msg;
  const std::string big(100000, 'x');
  // The blanks around "a.exp" and before the path must be trimmed, or the entry name would differ
  // and the file would not be found.
  const std::vector<std::string> lines = {" a.exp | " + Write("a.txt", big), "b.exp|" + Write("b.txt", "bee")};
  ASSERT_TRUE(ZipFileList(lines, zip, msg, false, true)) << msg;
  EXPECT_EQ(msg, "");
  const auto entries = Entries(zip);
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"a.exp", big}, {"b.exp", "bee"}}));
  // 100000 equal characters shrink far below this limit even at the fastest level; stored without
  // compression they would exceed it.
  EXPECT_LT(fs::file_size(zip), 10000u);  // deflated
  // keepExisting extends the archive.
  ASSERT_TRUE(ZipFileList({"c.exp|" + Write("c.txt", "sea")}, zip, msg, true, false)) << msg;
  EXPECT_EQ(Entries(zip).size(), 3u);
  // Entries are read back by name.
  std::string stream = ReadAll(zip);
  ASSERT_TRUE(UnzipStreamEntry(stream, "b.exp", msg)) << msg;
  EXPECT_EQ(stream, "bee");
}

// Both bad lists, a missing source file and a line without a bar, must be refused before the
// archive is touched, so its bytes are compared and not just its entries.
TEST_F(ZipTest, FailedListLeavesTheArchiveAsItWas) {
  const std::string zip = folder_ + "keep.zip";
  std::string msg;
  ASSERT_TRUE(ZipFileList({"a.exp|" + Write("a.txt", "A")}, zip, msg, false, true)) << msg;
  const std::string before = ReadAll(zip);
  EXPECT_FALSE(ZipFileList({"b.exp|" + folder_ + "missing.txt"}, zip, msg, false, true));
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(msg.rfind("压缩文件出现异常: ", 0), 0u) << msg;
  EXPECT_EQ(ReadAll(zip), before);
  EXPECT_FALSE(ZipFileList({"no bar in this line"}, zip, msg, false, true));
  EXPECT_EQ(msg.rfind("压缩文件出现异常: ", 0), 0u) << msg;
  EXPECT_EQ(ReadAll(zip), before);
  // No second .zip file may remain beside the original.
  for (const auto& e : fs::directory_iterator(folder_))
    EXPECT_TRUE(e.path().extension() != ".zip" || e.path() == zip) << e.path();
}

TEST_F(ZipTest, EntryStoredWithATrailingBlankIsFound) {
  // The lookup for "a.exp" misses the exact name and succeeds on its second try, with the blank
  // added.
  std::string stream = ArchiveWithEntry("a.exp ", "content");
  std::string msg;
  ASSERT_TRUE(UnzipStreamEntry(stream, "a.exp", msg)) << msg;
  EXPECT_EQ(stream, "content");
  stream = ArchiveWithEntry("a.exp", "exact");
  // The reverse case: folder and blank are in the request, and both are cut off before the lookup.
  ASSERT_TRUE(UnzipStreamEntry(stream, "folder\\a.exp ", msg)) << msg;
  EXPECT_EQ(stream, "exact");
}

TEST_F(ZipTest, StreamEntries) {
  std::string stream = "pack bytes \x01\x02";
  std::string msg;
  // No zip file: the stream becomes a one-entry archive.
  ASSERT_TRUE(ZipStreamEntry(stream, "dir/p.json ", "", false, msg)) << msg;
  // Zip data begins with the letters "PK".
  EXPECT_EQ(stream.compare(0, 2, "PK"), 0);
  // UnzipStreamEntry replaces its argument with the entry's content, so it works on a copy. The
  // entry is found as "p.json" because the folder and the trailing blank were dropped when it was
  // stored.
  std::string copy = stream;
  ASSERT_TRUE(UnzipStreamEntry(copy, "p.json", msg)) << msg;
  EXPECT_EQ(copy, "pack bytes \x01\x02");

  // A zip file: created, extended, and replaced unless keepExisting.
  const std::string zip = folder_ + "s.zip";
  std::string one = "one";
  std::string two = "two";
  ASSERT_TRUE(ZipStreamEntry(one, "1.exp", zip, true, msg)) << msg;
  ASSERT_TRUE(ZipStreamEntry(two, "2.exp", zip, true, msg)) << msg;
  EXPECT_EQ(Entries(zip), (std::map<std::string, std::string>{{"1.exp", "one"}, {"2.exp", "two"}}));
  // Without keepExisting the earlier "1.exp" disappears and only the new entry is left.
  ASSERT_TRUE(ZipStreamEntry(two, "2.exp", zip, false, msg)) << msg;
  EXPECT_EQ(Entries(zip), (std::map<std::string, std::string>{{"2.exp", "two"}}));
}

// Covers a missing entry, bytes that are no archive and an empty stream. In the first two cases
// the caller's bytes must come back unchanged, with the reason in msg.
TEST_F(ZipTest, ReadFailuresLeaveTheStream) {
  std::string msg;
  std::string stream = ArchiveWithEntry("a.exp", "A");
  const std::string archive = stream;
  EXPECT_FALSE(UnzipStreamEntry(stream, "b.exp", msg));
  EXPECT_EQ(msg.rfind("解压文件出现异常: ", 0), 0u) << msg;
  EXPECT_EQ(stream, archive);
  stream = "these bytes are no zip archive";
  EXPECT_FALSE(UnzipStreamEntry(stream, "a.exp", msg));
  EXPECT_EQ(msg.rfind("解压文件出现异常: ", 0), 0u) << msg;
  EXPECT_EQ(stream, "these bytes are no zip archive");
  stream.clear();
  EXPECT_FALSE(UnzipStreamEntry(stream, "a.exp", msg));
  EXPECT_EQ(ZipEntryNameOf(" C:\\x\\y\\a.exp "), "a.exp");
  // Nothing follows the last slash, so the name is empty; ZipStreamEntry rejects such a name.
  EXPECT_EQ(ZipEntryNameOf("a/b/"), "");
}

}  // namespace
}  // namespace corvell::cloud
