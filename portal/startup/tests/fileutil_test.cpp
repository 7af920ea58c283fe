/*
 * Exercises the file helpers on real folders: creating, copying, moving, deleting, saving, reading
 * ini values and hashing. FreshDir gives each case its own named folder, WriteFile prepares the
 * input, and ReadFile or std::filesystem checks the result independently of the helper under test.
 * The CopyFolder cases share one fixture whose file contents tell which side a file came from. The
 * common root is process-wide state, so the case that sets it also puts it back.
 */
#include "startup/fileutil.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"
#include "win/paths.h"

namespace corvell {
namespace {
namespace fs = std::filesystem;
using startup_test::FreshDir;
using startup_test::ReadFile;
using startup_test::WriteFile;

TEST(FileUtilTest, ForceFolderCreatesEveryLevel) {
  const fs::path common = FreshDir("common-root");
  // Drive paths are resolved below this root: "C:\\a\\b\\c\\" has to end up as common-root/a/b/c.
  // The root is emptied again right after the call, before the native paths further down are used.
  win::SetCommonRoot(common.string());
  EXPECT_TRUE(ForceFolder("C:\\a\\b\\c\\"));
  win::SetCommonRoot("");
  EXPECT_TRUE(fs::is_directory(common / "a" / "b" / "c"));

  // Neither x nor y exists yet, so one call has to create two levels, here from a path with a
  // trailing slash.
  const fs::path native = FreshDir("force") / "x" / "y";
  EXPECT_TRUE(ForceFolder(native.string() + "/"));
  EXPECT_TRUE(fs::is_directory(native));
  EXPECT_TRUE(ForceFolder(native.string()));  // an existing folder is left alone
  // A bare drive and an empty path name no folder to create, and both report failure.
  EXPECT_FALSE(ForceFolder("C:"));
  EXPECT_FALSE(ForceFolder(""));
}

// source: a.txt, sub/b.txt, sub/deep/c.txt; target already holds older copies of all three
// and a file of its own.
class CopyFolderTest : public ::testing::Test {
 protected:
  // The contents start with "new" in the source and "old" in the target, so one read shows which
  // copy won. fresh.txt exists only in the source and own.txt only in the target, which covers the
  // cases without a name clash.
  void SetUp() override {
    src = FreshDir("copy-src");
    dst = FreshDir("copy-dst");
    WriteFile(src / "a.txt", "new a");
    WriteFile(src / "sub" / "b.txt", "new b");
    WriteFile(src / "sub" / "deep" / "c.txt", "new c");
    WriteFile(src / "sub" / "deep" / "fresh.txt", "fresh");
    WriteFile(dst / "a.txt", "old a");
    WriteFile(dst / "sub" / "b.txt", "old b");
    WriteFile(dst / "sub" / "deep" / "c.txt", "old c");
    WriteFile(dst / "own.txt", "own");
  }
  fs::path src, dst;
};

TEST_F(CopyFolderTest, KeepExistingHoldsAtEveryLevel) {
  // With true as the last argument a file already in the target wins, also two folders down, but a
  // missing one such as fresh.txt is still copied into the existing sub/deep.
  EXPECT_TRUE(CopyFolder(src.string(), dst.string(), true));
  EXPECT_EQ(ReadFile(dst / "a.txt"), "old a");
  EXPECT_EQ(ReadFile(dst / "sub" / "b.txt"), "old b");
  EXPECT_EQ(ReadFile(dst / "sub" / "deep" / "c.txt"), "old c");
  EXPECT_EQ(ReadFile(dst / "sub" / "deep" / "fresh.txt"), "fresh");
  EXPECT_EQ(ReadFile(dst / "own.txt"), "own");
}

TEST_F(CopyFolderTest, ReplaceAtEveryLevel) {
  // Taken before the copy, because the working folder belongs to the whole process and a change
  // would disturb relative paths elsewhere.
  const fs::path cwd = fs::current_path();
  // The trailing slash must not change the outcome: the contents of the source land directly in
  // dst, not in a folder below it.
  EXPECT_TRUE(CopyFolder(src.string() + "/", dst.string(), false));
  EXPECT_EQ(fs::current_path(), cwd);  // the working folder is not touched
  EXPECT_EQ(ReadFile(dst / "a.txt"), "new a");
  EXPECT_EQ(ReadFile(dst / "sub" / "b.txt"), "new b");
  EXPECT_EQ(ReadFile(dst / "sub" / "deep" / "c.txt"), "new c");
  EXPECT_EQ(ReadFile(dst / "own.txt"), "own");
}

TEST_F(CopyFolderTest, CreatesMissingTargetAndFailsOnMissingSource) {
  // Two levels of the target are missing, so the copy has to create new and place before it writes
  // a file.
  const fs::path target = dst / "new" / "place";
  EXPECT_TRUE(CopyFolder(src.string(), target.string(), true));
  EXPECT_EQ(ReadFile(target / "sub" / "deep" / "c.txt"), "new c");
  EXPECT_FALSE(CopyFolder("", target.string(), true));
  EXPECT_FALSE(CopyFolder((src / "nothing").string(), (dst / "other").string(), true));
  // A missing source has to be noticed before the target is created, otherwise a failed call would
  // leave an empty folder behind.
  EXPECT_FALSE(fs::exists(dst / "other"));
}

TEST_F(CopyFolderTest, TargetInsideSourceIsNotCopiedIntoItself) {
  // The target appears within the tree being copied. A walk that picked it up would produce
  // backup/backup and could go on descending into its own output.
  const fs::path inner = src / "backup";
  EXPECT_TRUE(CopyFolder(src.string(), inner.string(), false));
  EXPECT_EQ(ReadFile(inner / "sub" / "b.txt"), "new b");
  EXPECT_FALSE(fs::exists(inner / "backup"));
}

TEST(FileUtilTest, MoveFileWithUndo) {
  const fs::path dir = FreshDir("move");
  WriteFile(dir / "a.txt", "A");
  // The target does not exist, so it is taken as the new name of the file.
  EXPECT_TRUE(MoveFileWithUndo((dir / "a.txt").string(), (dir / "b.txt").string()));
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  EXPECT_EQ(ReadFile(dir / "b.txt"), "A");

  // An existing folder as target means "move into it": b.txt keeps its name and becomes
  // into/b.txt.
  fs::create_directories(dir / "into");
  EXPECT_TRUE(MoveFileWithUndo((dir / "b.txt").string(), (dir / "into").string()));
  EXPECT_EQ(ReadFile(dir / "into" / "b.txt"), "A");

  // A folder moves as a whole with its nested contents, so tree/x/y.txt is found again as
  // moved/x/y.txt.
  WriteFile(dir / "tree" / "x" / "y.txt", "Y");
  EXPECT_TRUE(MoveFileWithUndo((dir / "tree").string(), (dir / "moved").string()));
  EXPECT_EQ(ReadFile(dir / "moved" / "x" / "y.txt"), "Y");

  EXPECT_FALSE(MoveFileWithUndo((dir / "nothing").string(), (dir / "z").string()));
}

TEST(FileUtilTest, DeleteDirTreeRemovesProtectedEntries) {
  const fs::path dir = FreshDir("delete") / "tree";
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "sub" / "b.txt", "b");
  const fs::path outside = FreshDir("delete-outside");
  WriteFile(outside / "keep.txt", "keep");
  // A deletion that followed this link would empty the outside folder. Only the link itself may
  // go.
  fs::create_directory_symlink(outside, dir / "link");
  fs::permissions(dir / "a.txt", fs::perms::owner_read, fs::perm_options::replace);
  // Without the write bit on sub, an ordinary user cannot remove b.txt from it, so the deletion
  // has to restore that permission first. For a.txt the bits of its parent folder decide.
  fs::permissions(dir / "sub", fs::perms::owner_read | fs::perms::owner_exec,
                  fs::perm_options::replace);

  DeleteDirTree((dir / "a.txt").string());  // not a folder: nothing happens
  EXPECT_TRUE(fs::exists(dir / "a.txt"));
  DeleteDirTree("");
  DeleteDirTree(dir.string());
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");  // links are not followed
}

TEST(FileUtilTest, SaveTextToFileTruncates) {
  const fs::path file = FreshDir("save") / "a" / "b" / "t.txt";
  EXPECT_TRUE(SaveTextToFile(file.string(), "first long text"));
  // 15 characters are replaced by 5. Writing over the start without cutting the rest would leave
  // "short long text".
  EXPECT_TRUE(SaveTextToFile(file.string(), "short"));
  EXPECT_EQ(ReadFile(file), "short");
  EXPECT_TRUE(SaveTextToFile(file.string(), ""));
  EXPECT_EQ(fs::file_size(file), 0u);
}

// The text replaces the file through a new one: a reader holding the old file (a kill in the
// middle of a write) still sees the whole old text.
TEST(FileUtilTest, SaveTextToFileReplacesTheFileWhole) {
  const fs::path dir = startup_test::FreshDir("fileutil_atomic");
  const fs::path file = dir / "FuncConfig.pf";
  ASSERT_TRUE(SaveTextToFile(file.string(), "old cache"));
  const fs::path held = dir / "held";
  // Both names now refer to the same file data. Writing in place would change held too, while
  // putting a new file under the old name leaves held with the old data.
  fs::create_hard_link(file, held);
  ASSERT_TRUE(SaveTextToFile(file.string(), "new cache"));
  EXPECT_EQ(startup_test::ReadFile(file), "new cache");
  EXPECT_EQ(startup_test::ReadFile(held), "old cache");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted before the comparison. The exact list
  // also proves that no temporary file stays behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FuncConfig.pf", "held"}));
  fs::remove_all(dir);
}

TEST(FileUtilTest, IniHelpers) {
  const fs::path ini = FreshDir("ini") / "x.ini";
  WriteFile(ini, "[SysConfig]\r\nShowQelvarPanel=1\r\n[Other]\r\nName=abc\r\n");
  // Key names match without regard to case, but only within the named section, as the next check
  // shows.
  EXPECT_TRUE(IniKeyExists(ini.string(), "SysConfig", "showqelvarpanel"));
  EXPECT_FALSE(IniKeyExists(ini.string(), "Other", "ShowQelvarPanel"));
  EXPECT_FALSE(IniKeyExists((ini.parent_path() / "none.ini").string(), "SysConfig", "A"));
  EXPECT_EQ(ReadIniString(ini.string(), "Other", "Name", "d"), "abc");
  // The default comes back for a key that is absent; the line above shows that a present value
  // wins over it.
  EXPECT_EQ(ReadIniString(ini.string(), "Other", "None", "d"), "d");
}

TEST(FileUtilTest, GetFileMD5) {
  const fs::path dir = FreshDir("md5");
  WriteFile(dir / "empty", "");
  WriteFile(dir / "abc", "abc");
  // The digest is written as 32 upper-case hex digits. An empty file has a real digest, so the
  // empty result for a missing file cannot be confused with it.
  EXPECT_EQ(GetFileMD5((dir / "empty").string()), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(GetFileMD5((dir / "abc").string()), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(GetFileMD5((dir / "missing").string()), "");
}

}  // namespace
}  // namespace corvell
