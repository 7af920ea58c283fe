// The data engine's file groups, parsers, archives and version records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>

#include "brantle/db.h"
#include "brantle/dbconnection.h"
#include "data/clouddatamgnt.h"
#include "data/cloudlog.h"
#include "data/ziphelpers.h"
#include "win/paths.h"
#include "win/values.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;
using brantle::db::TDBConnection;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Returns an empty string when the file cannot be opened, so a later content check fails instead
// of this helper throwing. Binary mode leaves line ends such as \r\n as they are on disk.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders first, as an ofstream does not make them. The stream is a temporary
// that closes at the end of its statement, so the bytes are written out before the function
// returns.
void WriteAll(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Turns a thrown message into a value that can be compared. A call that does not throw gives "(no
// error)", so a missing exception shows up as a plain mismatch; anything not derived from
// std::exception passes through.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The entries of an archive and their contents.
std::map<std::string, std::string> Entries(const std::string& path) {
  std::map<std::string, std::string> out;
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  // An archive that cannot be opened gives an empty map, so callers notice it by the number of
  // entries.
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, i, 0, &st);
    // The buffer has the uncompressed size and starts as NUL bytes. An entry that cannot be opened
    // keeps those bytes, and comparing its contents then fails.
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, i, 0);
    if (f) {
      if (!bytes.empty()) zip_fread(f, bytes.data(), bytes.size());
      zip_fclose(f);
    }
    out[st.name] = bytes;
  }
  // The archive was just read, so it is closed by discarding, which writes nothing back to the
  // file.
  zip_discard(z);
  return out;
}

// Checks the three text parsers without an engine or any files: the cloud folder path, a line of
// the pack index, and the name of a pack inside its folder.
TEST(PackNames, Parsers) {
  TTvFileInfo info;
  // The five segments map in order to space, area, software type, djxh and month.
  EXPECT_TRUE(ParseCloudDir("/def/33/10/123/202101/", info));
  EXPECT_EQ(info.SpaceName, "def");
  EXPECT_EQ(info.AreaCode, "33");
  EXPECT_EQ(info.SoftType, "10");
  EXPECT_EQ(info.Djxh, "123");
  EXPECT_EQ(info.BusinessMonth, "202101");
  TTvFileInfo other;
  // The leading and the trailing slash may be missing, and blanks around a segment are trimmed: "
  // 4400 " becomes "4400". The month segment may also be the word "full".
  EXPECT_TRUE(ParseCloudDir("def/ 4400 /dunlin/1001/full", other));
  EXPECT_EQ(other.AreaCode, "4400");
  EXPECT_EQ(other.BusinessMonth, "full");
  // Refused are paths with too few segments (two, none, four) and one with five segments whose
  // second one, the area code, is empty.
  for (const char* bad : {"/a/b/", "", "/def/33/10/123/", "/def/33//123/202101/"}) {
    TTvFileInfo none;
    EXPECT_FALSE(ParseCloudDir(bad, none)) << bad;
  }

  // One index line with the expected result and outputs. The outputs are listed for refused lines
  // too, because the parser fills in what it could read before it returns false.
  struct Line {
    const char* text;
    bool ok;
    const char* name;
    const char* guid;
    const char* parts[4];
  };
  // The first bar splits the name from the guid, so "{G}|x" stays whole as a guid. A name may lack
  // its fourth bracket, which leaves the month empty, but an empty guid or an empty second bracket
  // makes the line invalid. With "[m7][t][all][2024].exp|" the four parts are still filled
  // although the result is false.
  const Line lines[] = {
      {"[m7][t][all][202401].exp|{G}", true, "[m7][t][all][202401].exp", "{G}", {"m7", "t", "all", "202401"}},
      {"[m7][t][all].exp|{G}|x", true, "[m7][t][all].exp", "{G}|x", {"m7", "t", "all", ""}},
      {"x|", false, "x", "", {"", "", "", ""}},
      {"[m7][t][all][2024].exp|", false, "[m7][t][all][2024].exp", "", {"m7", "t", "all", "2024"}},
      {"[m7][][all][2024].exp|{G}", false, "[m7][][all][2024].exp", "{G}", {"m7", "", "all", "2024"}},
      {"", false, "", "", {"", "", "", ""}},
  };
  for (const Line& l : lines) {
    // Fresh strings for each line keep the parts of one case from showing up in the next.
    std::string name, guid, a, b, c, d;
    EXPECT_EQ(ParseIndexLine(l.text, name, guid, a, b, c, d), l.ok) << l.text;
    EXPECT_EQ(name, l.name);
    EXPECT_EQ(guid, l.guid);
    EXPECT_THAT((std::vector<std::string>{a, b, c, d}), ElementsAre(l.parts[0], l.parts[1], l.parts[2], l.parts[3]))
        << l.text;
  }

  // A pack name needs two bracketed parts, neither of them empty; the extension is not part of
  // either result.
  std::string first, second;
  EXPECT_TRUE(ParsePackEntryName("[m7][tvdata].pck", first, second));
  EXPECT_EQ(first + "/" + second, "m7/tvdata");
  EXPECT_FALSE(ParsePackEntryName("[m7].pck", first, second));
  EXPECT_FALSE(ParsePackEntryName("[m7][].pck", first, second));
  EXPECT_FALSE(ParsePackEntryName("m7 tvdata", first, second));
}

// Gives each test its own install folder and an engine set up for company 91A with djxh 1001. The
// database is left out until a test calls OpenDatabase, since grouping and packing work on files
// alone.
class PackFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX inside the string itself, so it needs a writable buffer and tmpl
    // afterwards holds the real folder name.
    std::string tmpl = (fs::temp_directory_path() / "packfiles.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // The slash at the end matters: paths below are built by appending names directly to folder_.
    folder_ = tmpl + "/";
    fs::create_directories(folder_ + "Log");
    win::SetInstallDir(folder_);
    ResetCloudLogForTests();
    // Given with a capital letter on purpose: the cloud folders and the version rows are expected
    // to hold "dunlin".
    mgnt_.SetSoftType("Dunlin");
    mgnt_.Nsrsbh = "91A";
    mgnt_.SetDjxh("1001");
    mgnt_.SubSysCode = "M7";
    mgnt_.AreaCode = "4400";
    mgnt_.BaseDir = folder_ + "M7/";
    mgnt_.ExportPath = "CloudExport\\";
    mgnt_.PackFileName = "tvdata";
  }
  void TearDown() override {
    // The engine was given a raw pointer to the connection, so its export state is cleared while
    // the connection still exists. After the reset nothing may reach the database through mgnt_.
    mgnt_.ClearExportState();
    connection_.reset();
    win::SetInstallDir("");
    // With an error code remove_all does not throw, so a file that cannot be removed does not fail
    // the test.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // The fixture keeps ownership of the connection and the engine gets the bare pointer. The
  // connection has to be set before CreateTables, which works on that database.
  void OpenDatabase() {
    std::string error;
    auto db = brantle::db::Database::Open(folder_ + "data.db", "test-key", error);
    ASSERT_TRUE(db) << error;
    connection_ = std::make_unique<TDBConnection>(std::move(db));
    mgnt_.SetDBConnection(connection_.get());
    mgnt_.CreateTables();
  }
  // Returns the first cell of the first row, or -1 when no row matches, which no count can be. The
  // cell must be stored as an integer, because std::get throws for any other kind.
  int64_t Count(const std::string& sql) {
    brantle::db::Result r;
    EXPECT_TRUE(connection_->DB().Query(sql, {}, r)) << connection_->DB().LastError();
    return r.rows.empty() ? -1 : std::get<int64_t>(r.rows[0][0]);
  }
  // A record of a pack file holding `content`, registered with the engine.
  TTvFileInfo Add(const std::string& table, const std::string& month, const std::string& content) {
    TTvFileInfo info;
    info.SpaceName = "def";
    info.AreaCode = mgnt_.AreaCode;
    info.SoftType = mgnt_.SoftType();
    info.BusinessMonth = month;
    info.Nsrsbh = mgnt_.Nsrsbh;
    info.Djxh = mgnt_.Djxh();
    info.PackName = "tvdata";
    info.DetailInfo.SubSys = "m7";
    info.DetailInfo.SubGroupName = "all";
    info.DetailInfo.TableName = table;
    info.DetailInfo.ModifyGuid = "{G-" + table + "-" + month + "}";
    // The upper-case extension is used later, when DeleteFilesByExt is called with "tmp" and has
    // to remove this file as well.
    info.LocalFile = mgnt_.GetTempDir() + table + month + ".TMP";
    WriteAll(info.LocalFile, content);
    // Runs after the plain fields are set, as it derives the archive names from them. The tests
    // read the derived ExtInfo from the returned copy.
    FillDerivedNames(info, mgnt_.GetExportDir());
    mgnt_.RegisterFileInfo(info, true);
    return info;
  }
  std::string Log() const { return ReadAll(CloudLogFileName()); }

  std::string folder_;
  std::unique_ptr<TDBConnection> connection_;
  TCloudDataMgnt mgnt_;
};

// Follows three files through the engine: registered into groups, packed into archives, replaced
// by a cloud copy and finally deleted. The steps build on each other, so their order matters.
TEST_F(PackFilesTest, GroupsFoldersAndArchives) {
  const std::string exportDir = mgnt_.GetExportDir();
  EXPECT_EQ(mgnt_.GetTempDir(), exportDir + "temp/");
  EXPECT_TRUE(fs::is_directory(exportDir + "temp"));
  EXPECT_EQ(mgnt_.GetStandByDir(), exportDir + "StandBy/");
  EXPECT_TRUE(fs::is_directory(exportDir + "StandBy"));

  // Files of the same cloud folder and pack share a group whatever their table is. The two files
  // of 202401 make the first group and the one of 202402 the second, so three files give two
  // groups.
  const TTvFileInfo a = Add("kjywrxxb", "202401", "pack a");
  const TTvFileInfo b = Add("sb_jfgzsbjlb", "202401", "pack b");
  const TTvFileInfo c = Add("sb_jfgzsbjlb", "202402", "pack c");
  EXPECT_EQ(mgnt_.ExportedFileCount(), 3);
  ASSERT_EQ(mgnt_.GetPackItemCount(), 2);
  ASSERT_EQ(mgnt_.GetPackDirCount(), 2);
  EXPECT_EQ(mgnt_.GetPackDir(0), "/def/4400/dunlin/1001/202401/");
  // The message carries the index and the count, 2/2 being one past the end. GetPackDir reports
  // under the name GetPackItem too.
  EXPECT_EQ(ErrorOf([&] { mgnt_.GetPackItem(2); }), "GetPackItem下标越界：2/2");
  EXPECT_EQ(ErrorOf([&] { mgnt_.GetPackDir(-1); }), "GetPackItem下标越界：-1/2");
  // The lookup ignores case and surrounding blanks. It takes the cloud folder and the pack name as
  // one path.
  TDirGroupData* first = mgnt_.FindPackItem("  /DEF/4400/dunlin/1001/202401/[M7][tvdata].pck ");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, mgnt_.GetPackItem(0));
  EXPECT_EQ(first->Files.size(), 2u);
  EXPECT_EQ(mgnt_.FindPackItem("/def/4400/dunlin/1001/209901/[m7][tvdata].pck"), nullptr);
  // File names are compared without regard to case. With true as the last argument a name without
  // its month bracket also matches, so "[m7][kjywrxxb][all].exp" finds the file of 202401; with
  // false it finds nothing. A null group gives null.
  EXPECT_EQ(TCloudDataMgnt::FindFileInGroup(first, "[M7][SB_JFGZSBJLB][ALL][202401].EXP", false), first->Files[1]);
  EXPECT_EQ(TCloudDataMgnt::FindFileInGroup(first, "[m7][kjywrxxb][all].exp", true), first->Files[0]);
  EXPECT_EQ(TCloudDataMgnt::FindFileInGroup(first, "[m7][kjywrxxb][all].exp", false), nullptr);
  EXPECT_EQ(TCloudDataMgnt::FindFileInGroup(nullptr, "x", false), nullptr);

  std::vector<int> positions;
  mgnt_.SetOnProgress([&](const std::string& text, int maximum, int position) {
    EXPECT_EQ(text, "数据打包中...");
    EXPECT_EQ(maximum, 100);
    positions.push_back(position);
  });
  // The second argument is a span, not an end position. After the opening report at 10, group i of
  // two reports 10 + 50 * i / 2, which gives 10 and 35.
  mgnt_.PackFiles(10, 50);
  EXPECT_THAT(positions, ElementsAre(10, 10, 35));

  // The standby path leaves out the software type, which the cloud folder
  // /def/4400/dunlin/1001/202401/ does contain.
  const std::string archive = exportDir + "StandBy/def/4400/1001/202401/[m7][tvdata].pck";
  EXPECT_EQ(first->PackPath, archive);
  const auto entries = Entries(archive);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.at(a.ExtInfo.FileName), "pack a");
  EXPECT_EQ(entries.at(b.ExtInfo.FileName), "pack b");
  // The index has one "name|guid" line per file in the order of registration, each ended by \r\n.
  // It is the form that ParseIndexLine takes apart.
  EXPECT_EQ(entries.at("FilesIdx.cfg"), a.ExtInfo.FileName + "|" + a.DetailInfo.ModifyGuid + "\r\n" +
                                            b.ExtInfo.FileName + "|" + b.DetailInfo.ModifyGuid + "\r\n");
  // The index is first written beside the archive under this name and must be gone once it has
  // been packed.
  EXPECT_FALSE(fs::exists(archive + "_FilesIdx.cfg"));
  // One pack file plus the index makes two entries.
  const auto second = Entries(mgnt_.GetPackItem(1)->PackPath);
  EXPECT_EQ(second.size(), 2u);
  EXPECT_EQ(second.at(c.ExtInfo.FileName), "pack c");

  // A group whose cloud copy wins gets the downloaded archive as it is.
  WriteAll(folder_ + "down/server.pck", "the cloud's archive");
  // Done together with ServerPackPath makes PackFiles copy that archive over the standby one
  // instead of building it.
  first->Info.Done = true;
  first->ServerPackPath = folder_ + "down/server.pck";
  mgnt_.PackFiles(0, 100);
  EXPECT_EQ(ReadAll(archive), "the cloud's archive");
  EXPECT_THAT(Log(), HasSubstr("打包时发现[m7][tvdata].pck需要以服务端为准" + folder_ + "down/server.pck："));
  // A cloud archive that is missing is an error; the engine does not fall back to packing the
  // local files.
  first->ServerPackPath = folder_ + "down/missing.pck";
  EXPECT_EQ(ErrorOf([&] { mgnt_.PackFiles(0, 100); }),
            "复制" + folder_ + "down/missing.pck到" + archive + "失败！");

  // DeletePackFiles removes the built archives (and the archive copies).
  first->Info.Done = false;
  // Builds the first group's archive again, so that the deletion below meets one the engine has
  // made and not the copied one.
  mgnt_.PackFiles(0, 100);
  // Plants a file in the archive folder under the pack's name, since the deletion has to reach
  // that place as well as the standby folder.
  WriteAll(first->Info.ExtInfo.ArchiveDir + first->Info.ExtInfo.PackEntryName, "old");
  mgnt_.DeletePackFiles();
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_FALSE(fs::exists(first->Info.ExtInfo.ArchiveDir + first->Info.ExtInfo.PackEntryName));
  EXPECT_FALSE(fs::exists(mgnt_.GetPackItem(1)->PackPath));

  // DeleteFilesByExt: files only, the extension without regard to case.
  const std::string temp = mgnt_.GetTempDir();
  // Three candidates: an upper-case extension, a different extension, and below them a folder
  // whose name ends in .tmp. Just the first may go, along with the .TMP files written by Add.
  WriteAll(temp + "x.TMP", "");
  WriteAll(temp + "y.keep", "");
  fs::create_directories(temp + "sub.tmp");
  TCloudDataMgnt::DeleteFilesByExt(temp, "tmp");
  EXPECT_FALSE(fs::exists(temp + "x.TMP"));
  EXPECT_FALSE(fs::exists(a.LocalFile));
  EXPECT_TRUE(fs::exists(temp + "y.keep"));
  EXPECT_TRUE(fs::is_directory(temp + "sub.tmp"));
}

// Covers what packing does when the file system gets in the way: an index that cannot be deleted,
// a pack file that is gone, and a folder that cannot be created.
TEST_F(PackFilesTest, LeftoverIndexAndBrokenFiles) {
  Add("kjywrxxb", "202401", "pack a");
  TDirGroupData* group = mgnt_.GetPackItem(0);
  const std::string folder = mgnt_.GetStandByDir() + "def/4400/1001/202401/";
  // A leftover index that cannot be deleted (here a folder that is not empty).
  fs::create_directories(folder + "[m7][tvdata].pck_FilesIdx.cfg/inner");
  mgnt_.PackFiles(0, 100);
  // The leftover did not stop the packing: the archive holds the pack file and a new index.
  EXPECT_EQ(Entries(group->PackPath).size(), 2u);
  int renamed = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".del") {
      ++renamed;
      // The blocking entry was moved aside under a guid as its name: 32 digits, 4 hyphens and 2
      // braces make 38 characters, and ".del" adds 4.
      EXPECT_EQ(e.path().filename().string().size(), 38u + 4u);
    }
  }
  EXPECT_EQ(renamed, 1);
  EXPECT_THAT(Log(), HasSubstr("删除索引文件失败："));

  // A pack file that cannot be read fails and leaves no archive.
  fs::remove(mgnt_.ExportedFiles[0]->LocalFile);
  // The archive from the first run is still there at this point, so the checks below also show
  // that a failed run does not leave the older one behind.
  const std::string error = ErrorOf([&] { mgnt_.PackFiles(0, 100); });
  EXPECT_THAT(error, HasSubstr("PackFiles生成" + group->PackPath + " 失败！"));
  EXPECT_FALSE(fs::exists(group->PackPath));
  EXPECT_FALSE(fs::exists(group->PackPath + "_FilesIdx.cfg"));
  EXPECT_THAT(Log(), HasSubstr("压缩失败："));

  // A standby folder that cannot be made.
  mgnt_.ExportPath = "blocked";
  // A plain file now stands where the export folder should be, so no folder can be created beneath
  // it.
  WriteAll(mgnt_.BaseDir + "blocked", "a file");
  EXPECT_EQ(ErrorOf([&] { mgnt_.GetStandByDir(); }), "创建目录：" + mgnt_.GetExportDir() + "StandBy/ 失败!");
}

// Walks the version tables through insert, update, reload, change of company and a dropped table.
// Each step relies on the rows left by the one before.
TEST_F(PackFilesTest, VersionRecords) {
  OpenDatabase();
  mgnt_.RefreshVerInfo();
  EXPECT_THAT(mgnt_.VersionRows(), IsEmpty());
  // An empty table counts as version 0, which differs from the -100 returned when the query itself
  // fails.
  EXPECT_EQ(mgnt_.GetMaxVer(), 0);

  TTvFileInfo info;
  info.SpaceName = "def";
  info.AreaCode = "4400";
  info.BusinessMonth = "202401";
  info.PackName = "tvdata";
  info.DetailInfo.SubGroupName = "all";
  info.DetailInfo.TableName = "t";
  // The quote in the name would end an SQL string early if the engine put it into a statement
  // unescaped.
  info.ExtInfo.FileName = "a'b.exp";
  // Filled beforehand to show that a lookup without a match clears both outputs as well as
  // returning -1.
  std::string modify = "stale", guid = "stale";
  EXPECT_EQ(mgnt_.GetPackFileVer(info, 0, false, modify, guid), -1);
  EXPECT_EQ(modify, "");
  EXPECT_EQ(guid, "");

  modify = "{M1}";
  // Returns the version that was stored before, -1 for none, and hands back a new guid through the
  // last argument.
  EXPECT_EQ(mgnt_.SetPackFileVer(info, 3, modify, guid), -1);
  EXPECT_EQ(guid.size(), 38u);
  // Neither djxh nor the software type was set in info, so both values in the row come from the
  // engine.
  EXPECT_EQ(Count("select count(*) from FileVerMgnt where Ver = 3 and djxh = '1001' and softType = 'dunlin'"), 1);
  EXPECT_EQ(Count("select count(*) from FileMgntDetail where FileName = 'a''b.exp' and modifyGuid = '{M1}'"), 1);
  // A second set updates both rows.
  modify = "{M2}";
  // The return value is again the former version, now 3. The detail row is updated in place and
  // the count stays at one.
  EXPECT_EQ(mgnt_.SetPackFileVer(info, 4, modify, guid), 3);
  EXPECT_EQ(Count("select count(*) from FileMgntDetail"), 1);
  EXPECT_EQ(Count("select count(*) from FileMgntDetail where modifyGuid = '{M2}'"), 1);

  mgnt_.RefreshVerInfo();
  std::string readGuid;
  // Read after RefreshVerInfo, so that the stored version 4 and its two guids are what the lookup
  // finds.
  EXPECT_EQ(mgnt_.GetPackFileVer(info, 0, false, modify, readGuid), 4);
  EXPECT_EQ(readGuid, guid);
  EXPECT_EQ(modify, "{M2}");
  EXPECT_EQ(mgnt_.GetModifyGuidOfFile(guid, "a'b.exp"), "{M2}");
  EXPECT_EQ(mgnt_.GetModifyGuidOfFile(guid, "other.exp"), "");
  EXPECT_EQ(mgnt_.GetMaxVer(), 4);

  // Another company's rows are not loaded.
  mgnt_.SetDjxh("2002");
  mgnt_.RefreshVerInfo();
  EXPECT_THAT(mgnt_.VersionRows(), IsEmpty());
  EXPECT_EQ(mgnt_.GetPackFileVer(info, 0, false, modify, readGuid), -1);
  // Goes back to the first company and reloads, as the loaded rows follow the djxh that was set at
  // the last refresh.
  mgnt_.SetDjxh("1001");
  mgnt_.RefreshVerInfo();

  // EnsureVersionRecord: a known month gets the top version and no detail row.
  mgnt_.EnsureVersionRecord("202401");
  EXPECT_EQ(Count("select Ver from FileVerMgnt where businessMonth = '202401'"), TCloudDataMgnt::kMaxPackVer);
  EXPECT_EQ(Count("select count(*) from FileMgntDetail"), 1);
  // A dash stands for data without a month: the row it adds is the one listed as "full" further
  // down.
  mgnt_.EnsureVersionRecord("-");
  EXPECT_EQ(Count("select count(*) from FileVerMgnt"), 2);
  EXPECT_EQ(Count("select count(*) from FileMgntDetail"), 1);

  // Detail rows by hand.
  TTvFileInfo other = info;
  other.ExtInfo.FileName = "[m7][t2][all][202401].exp";
  // The first call inserts the detail row and the second updates it, the guid and the file name
  // being the same. With the row of a'b.exp this makes two.
  mgnt_.SetPackDetailFileModiGuid(other, guid, "{M3}");
  mgnt_.SetPackDetailFileModiGuid(other, guid, "{M4}");
  EXPECT_EQ(Count("select count(*) from FileMgntDetail where modifyGuid = '{M4}'"), 1);
  EXPECT_EQ(Count("select count(*) from FileMgntDetail"), 2);
  EXPECT_THAT(Log(), HasSubstr("SetPackDetailFileModiGuid pGuid=" + guid +
                               ";FileName=[m7][t2][all][202401].exp;subGroupName=all;tableName=t;modifyGuid={M4};"));

  // Months and versions.
  std::vector<std::string> months;
  EXPECT_TRUE(mgnt_.GetVersionMonths(months, false));
  std::sort(months.begin(), months.end());
  EXPECT_THAT(months, ElementsAre("202401", "full"));
  // The list is refilled rather than extended: it held two months before and holds one now.
  EXPECT_TRUE(mgnt_.GetVersionMonths(months, true));
  EXPECT_EQ(months.size(), 1u);
  mgnt_.BackupEnable = false;
  // With backup switched off the result is false and months left over from earlier calls are
  // cleared.
  EXPECT_FALSE(mgnt_.GetVersionMonths(months, false));
  EXPECT_THAT(months, IsEmpty());
  mgnt_.BackupEnable = true;
  std::vector<std::string> versions;
  // The second month contains SQL text and has to be compared as a plain value. Spliced into the
  // query, its '1'='1' would also bring in the row of "full".
  mgnt_.GetPackVersions({"202401", "x') or ('1'='1"}, versions);
  EXPECT_THAT(versions, ElementsAre("202401||2147483647|"));
  versions.clear();
  // An empty list means no restriction by month, so both rows come back.
  mgnt_.GetPackVersions({}, versions);
  EXPECT_EQ(versions.size(), 2u);

  // Errors.
  ASSERT_TRUE(connection_->DB().Execute("drop table FileVerMgnt"));
  EXPECT_EQ(mgnt_.GetMaxVer(), -100);
  mgnt_.RefreshVerInfo();  // recreated on the first failure
  EXPECT_THAT(mgnt_.VersionRows(), IsEmpty());
  // Without a djxh the rows could not be limited to one company, so both calls refuse to run.
  mgnt_.SetDjxh("");
  EXPECT_EQ(ErrorOf([&] { mgnt_.RefreshVerInfo(); }), "91A RefreshVerInfo djxh不能为空！");
  EXPECT_EQ(ErrorOf([&] { mgnt_.GetPackFileVer(info, 0, false, modify, guid); }), "GetPackFileVer djxh不能为空！");
}

// Checks the two ways of numbering inserted rows: from a sequence table that is loaded beforehand,
// and from the largest key in the table itself.
TEST_F(PackFilesTest, KeyNumbersForRestoredRows) {
  OpenDatabase();
  auto exec = [&](const std::string& sql) { ASSERT_TRUE(connection_->DB().Execute(sql)) << sql; };
  // The configured sequence table. The name is stored in upper case while the cache below is asked
  // for "cached", so names are folded to lower case on loading.
  exec("create table seqs (tname text, seq integer)");
  exec("insert into seqs values ('CACHED', 100)");
  exec("create table auto (id integer primary key autoincrement, v text)");  // makes sqlite_sequence
  exec("create table cached (id integer)");
  exec("create table empty (id integer)");
  exec("create table filled (id integer)");
  // The largest key is deliberately not the last one inserted: numbering has to follow 40, not 7.
  exec("insert into filled values (40), (7)");
  mgnt_.SeqTableCfg = {"seqs", "tname", "seq"};
  mgnt_.LoadSeqs();
  EXPECT_EQ(mgnt_.SeqCache.at("cached"), 100);

  // A cached table numbers from cached + 1 and advances the sequence row once.
  EXPECT_EQ(mgnt_.NextSeqNo("Cached", "id", 5, true), 101);
  // With false the next number comes from the running count. The stored value stays as the first
  // call left it: first key 101 plus 5 rows makes 106.
  EXPECT_EQ(mgnt_.NextSeqNo("cached", "id", 5, false), 102);
  EXPECT_EQ(Count("select seq from seqs where tname = 'CACHED'"), 106);
  // Without a sequence row: 2 in an empty table, past the largest key otherwise.
  EXPECT_EQ(mgnt_.NextSeqNo("empty", "id", 3, true), 2);
  // The same sum as for the cached table, first key 2 plus 3 rows, but stored in sqlite_sequence
  // because seqs has no row for this table.
  EXPECT_EQ(Count("select seq from sqlite_sequence where name = 'empty'"), 5);
  EXPECT_EQ(mgnt_.NextSeqNo("empty", "id", 3, false), 3);
  EXPECT_EQ(mgnt_.NextSeqNo("filled", "id", 2, true), 41);
  EXPECT_EQ(Count("select seq from sqlite_sequence where name = 'filled'"), 43);

  // Numbered by the table's own largest key.
  EXPECT_EQ(mgnt_.GetSeqNoInSelfTable("filled", "id", true), 41);
  // With false it counts on from 41 without a look at the table, in which nothing has been
  // inserted.
  EXPECT_EQ(mgnt_.GetSeqNoInSelfTable("filled", "id", false), 42);
  EXPECT_EQ(mgnt_.GetSeqNoInSelfTable("empty", "id", true), 1);  // a NULL maximum counts as 0
  // Counting on needs an earlier call with true for the same table; without one there is no number
  // to continue from.
  EXPECT_EQ(ErrorOf([&] { mgnt_.GetSeqNoInSelfTable("other", "id", false); }),
            "otherGetSeqNoInSelfTable无法获取Sequence!");
  EXPECT_THAT(ErrorOf([&] { mgnt_.GetSeqNoInSelfTable("missing", "id", true); }), HasSubstr("打开missing失败："));
  mgnt_.ClearExportState();
  EXPECT_THAT(mgnt_.SeqCache, IsEmpty());
  mgnt_.SeqTableCfg = {"missing", "tname", "seq"};
  EXPECT_THAT(ErrorOf([&] { mgnt_.LoadSeqs(); }), HasSubstr("LoadSeqs失败："));
}

// Date parsing starts strict and turns lenient at the first text that fails. The flag belongs to
// no object and outlasts a call, so it is reset before and after this test.
TEST(RestoreDates, LenientModeAfterTheFirstFailure) {
  std::string tmpl = (fs::temp_directory_path() / "restoredates.XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  fs::create_directories(tmpl + "/Log");
  win::SetInstallDir(tmpl + "/");
  ResetCloudLogForTests();
  ResetDateLenientModeForTests();
  EXPECT_DOUBLE_EQ(StrToDateTimeEx("2024-03-05"), win::EncodeDate(2024, 3, 5));
  EXPECT_FALSE(DateLenientMode());
  // The strict attempt fails on the weekday, writes the log line, turns the lenient mode on and
  // converts the text again without the weekday.
  EXPECT_DOUBLE_EQ(StrToDateTimeEx("2024-03-05 星期二"), win::EncodeDate(2024, 3, 5));
  EXPECT_TRUE(DateLenientMode());
  EXPECT_THAT(ReadAll(CloudLogFileName()), HasSubstr("转换日期2024-03-05 星期二 出错:"));
  EXPECT_THAT(ReadAll(CloudLogFileName()), HasSubstr(" 现在尝试特殊处理"));
  // A weekday joined by a hyphen is cut off too, while a proper time of day on the next line must
  // survive the lenient mode.
  EXPECT_DOUBLE_EQ(StrToDateTimeEx("2024-03-06-星期三"), win::EncodeDate(2024, 3, 6));
  EXPECT_DOUBLE_EQ(StrToDateTimeEx("2024-03-06 10:20:30"), win::EncodeDateTime(2024, 3, 6, 10, 20, 30, 0));
  // Lenient does not mean anything goes: text that holds no date still throws.
  EXPECT_THAT(ErrorOf([] { StrToDateTimeEx("星期三"); }), HasSubstr("不是有效的日期时间"));
  EXPECT_THAT(ErrorOf([] { StrToDateTimeEx("n/a"); }), HasSubstr("不是有效的日期时间"));
  ResetDateLenientModeForTests();
  win::SetInstallDir("");
  std::error_code ec;
  fs::remove_all(tmpl, ec);
}

}  // namespace
}  // namespace corvell::cloud
