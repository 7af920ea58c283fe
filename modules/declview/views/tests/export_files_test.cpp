// The views' one copy of an export template onto the user's new file, and the workbook
// writer that then fills it: a failure leaves no half-written file and an existing file as
// it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "views/ExportFiles.h"
#include "workbook/workbook.h"

namespace fs = std::filesystem;

namespace {

// A real staged template, so the tests cover a non-ASCII path and a workbook that the writer can
// open.
const std::string kTemplate =
    std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7/Templates/Export/员工参保信息表.xlsx";

class ExportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs in parallel apart; a folder left behind under the
    // same name is removed first.
    dir_ = fs::temp_directory_path() /
           ("export_files_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static void Put(const std::string& file, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // when Put returns.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // The names in the folder, temporary files included.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // A directory iterator has no fixed order; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// Writes beyond `limit` bytes fail (EFBIG) for the life of the scope, as on a full disk.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error the code
    // under test can handle.
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    // Only the soft limit is lowered. The hard one stays, so the destructor may raise the limit
    // again without privileges. The limit holds for the whole process, so the scope should contain
    // little more than the write under test.
    lower.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~TFileSizeLimit() {
    // The limit is lifted before the handler returns, so no write in between can meet the default
    // action.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_{};
};

TEST_F(ExportFiles, TheTemplateBecomesTheNewFileWithNothingElseLeft) {
  const std::string target = Path("导出.xlsx");
  std::string error;
  ASSERT_TRUE(dunmere::CopyToNewFile(kTemplate, target, &error)) << error;
  EXPECT_EQ(Bytes(target), Bytes(kTemplate));
  EXPECT_EQ(Names(), std::vector<std::string>{"导出.xlsx"});
}

TEST_F(ExportFiles, FailedCopiesLeaveNoFileAndAnExistingOneAsItWas) {
  Put(Path("old.xlsx"), "the user's own workbook");
  struct Case {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"an existing file", kTemplate, Path("old.xlsx")},
      {"a missing template", Path("missing.xlsx"), Path("new.xlsx")},
      {"a template that is a folder", dir_.string(), Path("new.xlsx")},
      {"a missing folder", kTemplate, Path("nowhere/new.xlsx")},
      {"a folder's name", kTemplate, Path("")},
  };
  // The folder is checked after each case, so a leftover is reported under the case that made it.
  // Path("") gives the folder's path with a trailing separator, a target without a file name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(dunmere::CopyToNewFile(c.from, c.to, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Names(), std::vector<std::string>{"old.xlsx"});
    EXPECT_EQ(Bytes(Path("old.xlsx")), "the user's own workbook");
  }
}

TEST_F(ExportFiles, ACopyThatCannotBeWrittenToTheEndLeavesNothing) {
  const std::string target = Path("导出.xlsx");
  // The template has to be larger than the limit below, or the copy would simply succeed.
  ASSERT_GT(Bytes(kTemplate).size(), 1024u);
  std::string error;
  {
    TFileSizeLimit limit(1024);
    EXPECT_FALSE(dunmere::CopyToNewFile(kTemplate, target, &error));
  }
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(Names().empty());
}

TEST_F(ExportFiles, AFillingThatCannotBeSavedLeavesTheCopyAsItWas) {
  const std::string target = Path("导出.xlsx");
  ASSERT_TRUE(dunmere::CopyToNewFile(kTemplate, target));
  workbook::TWorkbook book;
  book.Open(target);
  // 1999 rows of 8 cells make 15992 texts, meant to push the workbook well past the template's
  // size plus 64 bytes. Row 0 is left alone.
  for (int row = 1; row < 2000; ++row)
    for (int col = 0; col < 8; ++col) book.Sheet(0).SetCellText(col, row, "第" + std::to_string(row) + "行的内容");
  {
    TFileSizeLimit limit(Bytes(kTemplate).size() + 64);
    EXPECT_THROW(book.Save(), workbook::EWorkbookError);
  }
  // The target keeps its bytes, so Save must not write over it before the new content is complete.
  EXPECT_EQ(Bytes(target), Bytes(kTemplate));
  EXPECT_EQ(Names(), std::vector<std::string>{"导出.xlsx"});
  // Saved without the limit, the same filling is there.
  book.Save();
  workbook::TWorkbook again;
  again.Open(target);
  EXPECT_EQ(again.Sheet(0).CellText(7, 1999), "第1999行的内容");
}

}  // namespace
