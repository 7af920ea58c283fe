// The data engine's file groups, archives and version records: the run's groups and cloud
// folders, the temp and standby folders, the parsers the cloud client uses, the packing of
// a run's pack files into one archive per group (read back before it counts), and the two
// version tables that say which archive version and file content the local data matches.
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "brantle/dbconnection.h"
#include "data/clouddatamgnt.h"
#include "data/cloudlog.h"
#include "data/texthelpers.h"
#include "data/ziphelpers.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;
using brantle::db::TDBQuery;

[[noreturn]] void Fail(const std::string& text) { throw ECloudDataError(text); }

// Cuts bytes up to and including the space from both ends, so tabs, CR and LF go as well. The cast
// to unsigned keeps UTF-8 bytes of 0x80 and above from reading as negative, and so being cut,
// where char is signed.
std::string Trim(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// The contents of the bracket pairs of a name, in order.
std::vector<std::string> Brackets(std::string_view text, size_t most) {
  // Works left to right: in "[ab][c].x" the first pair opens at 0 and closes at 3, gives "ab", and
  // the search goes on at 4 to give "c". An empty pair "[]" yields an empty entry and still takes
  // its place, so later parts keep their position. An opening bracket without a closing one ends
  // the scan.
  std::vector<std::string> out;
  size_t at = 0;
  while (out.size() < most) {
    const size_t open = text.find('[', at);
    if (open == std::string_view::npos) break;
    const size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos) break;
    out.emplace_back(text.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return out;
}

// The number after the slash is the count, not the last index: "3/3" is one past the last valid
// index 2.
std::string OutOfRange(int i, int count) {
  return "GetPackItem下标越界：" + std::to_string(i) + "/" + std::to_string(count);
}

bool RemoveFile(const std::string& path, std::string& error) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // present and is removed. A path that does not exist is a success: callers use this to make a
  // name free, not to prove that a file was there.
  if (!fs::exists(fs::symlink_status(path, ec))) return true;
  if (fs::remove(path, ec) && !ec) return true;
  error = ec ? ec.message() : "无法删除";
  return false;
}

// A missing column and a NULL both read as an empty string, so the rows built from it cannot tell
// the two apart.
std::string Text(TDBQuery& q, int column) {
  brantle::db::TDBField* f = q.Fields(column);
  return f && !f->IsNull() ? f->AsString() : std::string();
}

// Reads the archive back: the consistency check, the index entry equal to what was
// written, every listed entry present. An empty text when it is sound, else the reason.
std::string VerifyArchive(const std::string& path, const std::string& indexText,
                          const std::vector<std::string>& entries) {
  int code = 0;
  // ZIP_CHECKCONS makes libzip run extra consistency checks while opening, so a damaged archive
  // can already fail here. Without a handle the reason has to come from a zip_error_t built from
  // the code, which zip_error_fini then releases.
  zip_t* z = zip_open(path.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &code);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string reason = std::string("压缩包无法打开：") + zip_error_strerror(&e);
    zip_error_fini(&e);
    return reason;
  }
  std::string reason;
  zip_stat_t st;
  zip_stat_init(&st);
  // The size has to be known, not just the entry found, because the read buffer below is sized
  // from it.
  if (zip_stat(z, kFilesIdxName, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    reason = std::string("压缩包中没有") + kFilesIdxName;
  } else if (zip_file_t* f = zip_fopen(z, kFilesIdxName, 0)) {
    std::string read(static_cast<size_t>(st.size), '\0');
    // An index of zero bytes skips the read and counts as 0 bytes read. A group without files
    // therefore passes as long as its index text is empty too.
    const zip_int64_t n = read.empty() ? 0 : zip_fread(f, read.data(), read.size());
    zip_fclose(f);
    // The count test catches a short read and the -1 of a failed one; the text test catches
    // content that differs at equal length.
    if (n != static_cast<zip_int64_t>(read.size()) || read != indexText) {
      reason = std::string(kFilesIdxName) + "读回的内容与写入的不同";
    }
  } else {
    reason = std::string(kFilesIdxName) + "无法读取：" + zip_strerror(z);
  }
  // Stops at the first missing entry and does not run when the index has already failed, so the
  // reason names the first problem found.
  for (size_t i = 0; reason.empty() && i < entries.size(); ++i) {
    if (zip_name_locate(z, entries[i].c_str(), 0) < 0) reason = "压缩包中缺少" + entries[i];
  }
  // The archive was opened for reading, and zip_discard closes it without writing anything back.
  // The handle is gone afterwards, so a reason that needs zip_strerror must be built before this.
  zip_discard(z);
  return reason;
}

}  // namespace

// ---- parsers

bool ParsePackEntryName(std::string_view text, std::string& first, std::string& second) {
  // "[a][b].zip" gives "a" and "b". Both outputs are overwritten even when the result is false, so
  // a name with one pair leaves second empty rather than holding an earlier value.
  const std::vector<std::string> parts = Brackets(text, 2);
  first = parts.size() > 0 ? parts[0] : std::string();
  second = parts.size() > 1 ? parts[1] : std::string();
  return !first.empty() && !second.empty();
}

// Splits "/def/3100/ab/77/202401" into SpaceName "def", AreaCode "3100", SoftType "ab", Djxh "77"
// and BusinessMonth "202401". Segments after the fifth are ignored. The members are written as
// they are found, so after a false result info may be partly filled.
bool ParseCloudDir(std::string_view path, TTvFileInfo& info) {
  if (path.size() <= 5) {
    WriteCloudLog("传入的目录%s 不合法", {path});
    return false;
  }
  std::string_view rest = path;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // The order of this array is the order of the path segments; a change to one without the other
  // puts values into the wrong members.
  std::string* members[] = {&info.SpaceName, &info.AreaCode, &info.SoftType, &info.Djxh, &info.BusinessMonth};
  int found = 0;
  while (found < 5 && !rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    const std::string value = Trim(segment);
    // An empty segment ends the scan instead of being skipped, which would shift the later values
    // by one. "/def//ab/77/202401" stops with one member found and returns false.
    if (value.empty()) break;
    *members[found++] = value;
  }
  return found == 5;
}

// Reads the lines that PackFiles writes into the index. "[s][t][g][202401].x|G1" gives the whole
// part before the bar as name, "G1" as guid, then "s", "t", "g" and "202401". The month may be
// missing; without one of the other parts or the guid the result is false, with the outputs set as
// far as they were found.
bool ParseIndexLine(std::string_view line, std::string& name, std::string& guid, std::string& subSys,
                    std::string& table, std::string& subGroup, std::string& month) {
  const size_t bar = line.find('|');
  name = Trim(line.substr(0, bar));
  guid = bar == std::string_view::npos ? std::string() : Trim(line.substr(bar + 1));
  const std::vector<std::string> parts = Brackets(name, 4);
  subSys = parts.size() > 0 ? parts[0] : std::string();
  table = parts.size() > 1 ? parts[1] : std::string();
  subGroup = parts.size() > 2 ? parts[2] : std::string();
  month = parts.size() > 3 ? parts[3] : std::string();
  return !subSys.empty() && !table.empty() && !subGroup.empty() && !name.empty() && !guid.empty();
}

// ---- groups and folders

TDirGroupData* TCloudDataMgnt::GetPackItem(int i) const {
  // The group stays owned by FileGroups; the pointer returned is good while its node is in the
  // list. A bad index throws, so callers need no null test for it.
  if (i < 0 || i >= FileGroups.Count()) Fail(OutOfRange(i, FileGroups.Count()));
  return FileGroups.Items(i)->Data.get();
}

// The key is trimmed and ASCII-lowered before the search, so callers may pass either case. Unlike
// GetPackItem this answers nullptr when nothing matches, and the group stays owned by FileGroups.
TDirGroupData* TCloudDataMgnt::FindPackItem(std::string_view key) const {
  TStrOrderListNode<std::unique_ptr<TDirGroupData>>* node = nullptr;
  if (!FileGroups.Find(win::AsciiLower(Trim(key)), node)) return nullptr;
  return node->Data.get();
}

std::string TCloudDataMgnt::GetPackDir(int i) const {
  if (i < 0 || i >= PackDirs.Count()) Fail(OutOfRange(i, PackDirs.Count()));
  return PackDirs.Items(i)->Key;
}

// Returns the first match in group order. With byNoMonth the names are compared without their
// month, so when a group holds the same file for two months, the earlier entry wins. Name the
// month when that matters.
TTvFileInfo* TCloudDataMgnt::FindFileInGroup(const TDirGroupData* group, std::string_view name, bool byNoMonth) {
  if (!group) return nullptr;
  const std::string wanted = win::AsciiLower(name);
  for (TTvFileInfo* f : group->Files) {
    const std::string& have = byNoMonth ? f->ExtInfo.FileNameNoMonth : f->ExtInfo.FileName;
    if (win::AsciiLower(have) == wanted) return f;
  }
  return nullptr;
}

namespace {
// Asking for a folder creates it, so the const getters below touch the disk and can throw. Callers
// may write into the returned folder at once.
std::string EnsureFolder(const std::string& folder) {
  if (!win::ForceDirectories(folder)) Fail("创建目录：" + folder + " 失败!");
  return folder;
}
}  // namespace

std::string TCloudDataMgnt::GetTempDir() const { return EnsureFolder(GetExportDir() + "temp/"); }

std::string TCloudDataMgnt::GetStandByDir() const { return EnsureFolder(GetExportDir() + "StandBy/"); }

// "zip", ".zip" and ".ZIP" select the same files. An empty ext selects files whose name has no
// extension. Errors are ignored: a folder that cannot be opened deletes nothing, and a file that
// cannot be removed stays.
void TCloudDataMgnt::DeleteFilesByExt(const std::string& folder, std::string_view ext) {
  std::string wanted = win::AsciiLower(ext);
  if (!wanted.empty() && wanted.front() != '.') wanted.insert(wanted.begin(), '.');
  std::error_code ec;
  // The paths are collected first and removed after the loop, because the standard leaves open
  // whether a directory iterator sees changes made to the folder while it runs.
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // The symlink test also lets through links whose target is gone. fs::remove takes away the
    // link itself, not what it points to.
    if (!it->is_regular_file(sec) && !it->is_symlink(sec)) continue;
    if (win::AsciiLower(it->path().extension().string()) == wanted) doomed.push_back(it->path());
  }
  for (const fs::path& p : doomed) fs::remove(p, ec);
}

// ---- archives

void TCloudDataMgnt::PackFiles(int progressBase, int progressSpan) {
  const std::string standBy = GetStandByDir();
  Progress("数据打包中...", progressBase);
  const int count = FileGroups.Count();
  for (int i = 0; i < count; ++i) {
    TDirGroupData* group = FileGroups.Items(i)->Data.get();
    const std::string& entryName = group->Info.ExtInfo.PackEntryName;
    const std::string folder = standBy + MakeLocalGroupDir(group->Info);
    // Set before anything can fail, so that DeletePackFiles knows the path even when packing this
    // group breaks off.
    group->PackPath = folder + entryName;
    std::string error;
    // The old archive goes first. Otherwise a leftover of an earlier run could satisfy the
    // existence test at the end of the loop.
    if (!RemoveFile(group->PackPath, error)) {
      Fail("删除文件:" + group->PackPath + " 失败！" + error);
    }
    // DealConflict sets Done on a group once its files are done. Such a group is not packed again:
    // the server's archive is copied byte for byte, without the index and the read-back that the
    // other branch needs.
    if (group->Info.Done) {
      WriteCloudLog("打包时发现%s需要以服务端为准%s：", {entryName, group->ServerPackPath});
      const std::optional<std::string> bytes = win::ReadFileBytes(group->ServerPackPath);
      if (!bytes || !win::WriteFileAtomic(group->PackPath, *bytes, true)) {
        Fail("复制" + group->ServerPackPath + "到" + group->PackPath + "失败！");
      }
    } else {
      if (!win::ForceDirectories(folder)) Fail("创建目录失败：" + folder);
      const std::string indexPath = folder + entryName + "_" + kFilesIdxName;
      // An old index that cannot be deleted is moved aside under a fresh name. Failure of both is
      // just logged, because the write of the new index below decides whether the run can go on.
      if (!RemoveFile(indexPath, error)) {
        std::error_code ec;
        fs::rename(indexPath, folder + NewGuidText() + ".del", ec);
        WriteCloudLog("删除索引文件失败：" + error + (ec ? "；" + ec.message() : std::string()));
      }
      // Three views of the same files, filled in step: the index text (name and content guid), the
      // list for ZipFileList (entry name and local path) and the names VerifyArchive looks for.
      // The index joins the second list alone, since VerifyArchive checks it by content.
      std::string indexText;
      std::vector<std::string> lines;
      std::vector<std::string> entries;
      for (const TTvFileInfo* f : group->Files) {
        indexText += f->ExtInfo.FileName + "|" + f->DetailInfo.ModifyGuid + "\r\n";
        lines.push_back(f->ExtInfo.FileName + "|" + f->LocalFile);
        entries.push_back(f->ExtInfo.FileName);
      }
      lines.push_back(std::string(kFilesIdxName) + "|" + indexPath);
      std::string msg;
      bool ok = win::WriteWorkFile(indexPath, indexText, true);
      if (!ok) msg = "索引文件" + indexPath + "写入失败";
      if (ok) ok = ZipFileList(lines, group->PackPath, msg, false, true);
      if (ok) {
        msg = VerifyArchive(group->PackPath, indexText, entries);
        ok = msg.empty();
      }
      // Neither the archive nor the index may outlive a failed pack. Errors of this cleanup are
      // dropped so that the exception carries the first cause.
      if (!ok) {
        WriteCloudLog("压缩失败：" + msg);
        std::string ignored;
        RemoveFile(group->PackPath, ignored);
        RemoveFile(indexPath, ignored);
        Fail("PackFiles生成" + group->PackPath + " 失败！" + msg);
      }
      std::string ignored;
      RemoveFile(indexPath, ignored);
    }
    if (!win::FileExists(group->PackPath)) Fail("PackFiles生成" + group->PackPath + " 失败！文件不存在");
    // Counts the groups before this one: with 4 groups, base 50 and span 20 the reports are 50,
    // 55, 60 and 65. Reaching 70 is left to the caller's next step.
    Progress("数据打包中...",
             progressBase + static_cast<int>(static_cast<double>(i) / count * progressSpan));
  }
}

// Removes two files per group: the one in ArchiveDir and the one PackFiles built in the standby
// folder. A file already gone is no error, so a second call does no harm.
void TCloudDataMgnt::DeletePackFiles() {
  for (int i = 0; i < FileGroups.Count(); ++i) {
    TDirGroupData* group = FileGroups.Items(i)->Data.get();
    for (const std::string& path :
         {group->Info.ExtInfo.ArchiveDir + group->Info.ExtInfo.PackEntryName, group->PackPath}) {
      // PackPath is empty until PackFiles has reached the group. With an empty ArchiveDir the
      // first path is the bare entry name, which would mean a file in the process's working
      // directory.
      if (path.empty() || path == group->Info.ExtInfo.PackEntryName) continue;
      std::string error;
      if (!RemoveFile(path, error)) Fail("删除文件:" + path + " 失败！");
    }
  }
}

// ---- version records

namespace {
// The FROM/WHERE part of this company's version rows; its values bound as :djxh, :area,
// :soft.
const char* const kVerWhere =
    " from FileVerMgnt where djxh = :djxh and spaceName = 'def' and areaCode = :area and softType = :soft";
}  // namespace

// monthsClause must hold one marker :m0, :m1 and so on per entry of months, since the values are
// bound by that numbering. rows is replaced only after the query has opened; on false it keeps its
// content and error holds the reason, so the caller can create the tables and try again.
bool TCloudDataMgnt::LoadVerRows(const std::string& monthsClause, const std::vector<std::string>& months,
                                 std::vector<TFileVerRow>& rows, std::string& error) {
  auto q = connection_->NewQuery();
  q->SQL = std::string("select guid,spaceName,businessMonth,packName,areaCode,softType,djxh,Ver") + kVerWhere +
           monthsClause;
  q->Params().Add("djxh", 6, djxh_);
  q->Params().Add("area", 6, AreaCode);
  q->Params().Add("soft", 6, softType_);
  for (size_t i = 0; i < months.size(); ++i) q->Params().Add("m" + std::to_string(i), 6, months[i]);
  if (!q->Open()) {
    error = q->LastError();
    return false;
  }
  rows.clear();
  for (q->First(); !q->Eof(); q->Next()) {
    // The columns are read by position: the order in the select, the indexes here and the member
    // order of TFileVerRow have to change together.
    TFileVerRow r{Text(*q, 0), Text(*q, 1), Text(*q, 2), Text(*q, 3), Text(*q, 4), Text(*q, 5), Text(*q, 6), 0};
    r.Ver = q->Fields(7) ? q->Fields(7)->AsInteger() : 0;
    rows.push_back(std::move(r));
  }
  return true;
}

// Takes the detail rows through the guids of this company's version rows, so both caches cover the
// same scope. Columns are matched by position here too.
bool TCloudDataMgnt::LoadDetailRows(std::vector<TFileDetailRow>& rows, std::string& error) {
  auto q = connection_->NewQuery();
  q->SQL = std::string("select pGuid,FileName,subGroupName,tableName,modifyGuid from FileMgntDetail where pGuid in "
                       "(select Guid") + kVerWhere + ")";
  q->Params().Add("djxh", 6, djxh_);
  q->Params().Add("area", 6, AreaCode);
  q->Params().Add("soft", 6, softType_);
  if (!q->Open()) {
    error = q->LastError();
    return false;
  }
  rows.clear();
  for (q->First(); !q->Eof(); q->Next()) {
    rows.push_back({Text(*q, 0), Text(*q, 1), Text(*q, 2), Text(*q, 3), Text(*q, 4)});
  }
  return true;
}

void TCloudDataMgnt::RefreshVerInfo() {
  if (djxh_.empty()) Fail(Nsrsbh + " RefreshVerInfo djxh不能为空！");
  RequireConnection();
  verRows_.clear();
  detailRows_.clear();
  // At most two rounds. A failed load is first taken as a sign of missing tables: CreateTables
  // runs and both loads are repeated. A failure in the second round is thrown.
  for (int attempt = 0;; ++attempt) {
    std::string error;
    std::string failure;
    if (!LoadVerRows("", {}, verRows_, error)) {
      failure = "FileVerMgnt打开失败：" + error;
    } else if (!LoadDetailRows(detailRows_, error)) {
      failure = "FileMgntDetail打开失败：" + error;
    }
    if (failure.empty()) return;
    if (attempt > 0) Fail(failure);
    CreateTables();
  }
}

// Changes the database and leaves detailRows_ alone. The callers set the cached modifyGuid after
// this returns, so a failed update, which throws, leaves the cache as it was.
void TCloudDataMgnt::UpdateDetail(const std::string& pGuid, const TTvFileInfo& info, const std::string& modifyGuid) {
  auto cmd = connection_->NewCommand();
  cmd->SQL = std::string("Update FileMgntDetail set modifyGuid=:m where pGuid=:g and FileName=:f and "
                         "subGroupName=:s and tableName =:t");
  cmd->Params().Add("m", 6, modifyGuid);
  cmd->Params().Add("g", 6, pGuid);
  cmd->Params().Add("f", 6, info.ExtInfo.FileName);
  cmd->Params().Add("s", 6, info.DetailInfo.SubGroupName);
  cmd->Params().Add("t", 6, info.DetailInfo.TableName);
  if (!cmd->Execute()) Fail("更新子版本[" + cmd->SQL + "]失败：" + cmd->LastError());
}

// Reports failure through ok and error instead of throwing, because its callers word the exception
// differently. The row joins detailRows_ after the insert succeeded, so the next lookup takes the
// update path.
void TCloudDataMgnt::InsertDetail(const std::string& pGuid, const TTvFileInfo& info, const std::string& modifyGuid,
                                  std::string& error, bool& ok) {
  auto cmd = connection_->NewCommand();
  cmd->SQL = "insert into FileMgntDetail (pGuid, FileName, subGroupName, tableName, modifyGuid) values "
             "(:g, :f, :s, :t, :m)";
  cmd->Params().Add("g", 6, pGuid);
  cmd->Params().Add("f", 6, info.ExtInfo.FileName);
  cmd->Params().Add("s", 6, info.DetailInfo.SubGroupName);
  cmd->Params().Add("t", 6, info.DetailInfo.TableName);
  cmd->Params().Add("m", 6, modifyGuid);
  ok = cmd->Execute();
  if (!ok) {
    error = cmd->LastError();
    return;
  }
  detailRows_.push_back(
      {pGuid, info.ExtInfo.FileName, info.DetailInfo.SubGroupName, info.DetailInfo.TableName, modifyGuid});
}

// Looks up one pack version and, with setMode, writes it. The result is the version before the
// call, -1 when there was no row: with 7 stored, setting 8 returns 7. modifyGuid is an output when
// reading and an input when setting; guid is an output in both cases. The decision between update
// and insert rests on verRows_ and detailRows_, so RefreshVerInfo must have filled them first.
int64_t TCloudDataMgnt::GetPackFileVer(const TTvFileInfo& info, int64_t version, bool setMode,
                                       std::string& modifyGuid, std::string& guid) {
  if (djxh_.empty()) Fail("GetPackFileVer djxh不能为空！");
  RequireConnection();
  if (!setMode) {
    modifyGuid.clear();
    guid.clear();
  }
  int64_t result = -1;
  TFileVerRow* found = nullptr;
  for (TFileVerRow& r : verRows_) {
    // Software type and djxh are compared with the engine's own values, not with those in info;
    // the insert below uses the same two.
    if (r.spaceName == info.SpaceName && r.businessMonth == info.BusinessMonth && r.packName == info.PackName &&
        r.areaCode == info.AreaCode && r.softType == softType_ && r.djxh == djxh_) {
      found = &r;
      break;
    }
  }
  if (found) {
    result = found->Ver;
    guid = found->guid;
    if (setMode) {
      auto cmd = connection_->NewCommand();
      cmd->SQL = notSqlite_ ? "Update FileVerMgnt set Ver=:v where [Guid]=:g" : "Update FileVerMgnt set Ver=:v where Guid=:g";
      cmd->Params().Add("v", 2, version);
      cmd->Params().Add("g", 6, guid);
      if (!cmd->Execute()) Fail("更新版本[" + cmd->SQL + "]失败：" + cmd->LastError());
      found->Ver = version;
    }
  } else if (setMode) {
    TFileVerRow r{NewGuidText(), info.SpaceName, info.BusinessMonth, info.PackName, info.AreaCode, softType_, djxh_,
                  version};
    auto cmd = connection_->NewCommand();
    cmd->SQL = std::string("insert into FileVerMgnt (") + (notSqlite_ ? "[guid]" : "guid") +
               ", spaceName, businessMonth, packName, areaCode, softType, djxh, Ver) values "
               "(:g, :sp, :bm, :pn, :ac, :st, :dj, :v)";
    cmd->Params().Add("g", 6, r.guid);
    cmd->Params().Add("sp", 6, r.spaceName);
    cmd->Params().Add("bm", 6, r.businessMonth);
    cmd->Params().Add("pn", 6, r.packName);
    cmd->Params().Add("ac", 6, r.areaCode);
    cmd->Params().Add("st", 6, r.softType);
    cmd->Params().Add("dj", 6, r.djxh);
    cmd->Params().Add("v", 2, version);
    if (!cmd->Execute()) Fail("插入版本数据出错:" + cmd->LastError());
    // Must come before the move on the next line, which may leave r.guid empty.
    guid = r.guid;
    verRows_.push_back(std::move(r));
  }
  // For kMaxPackVer the detail rows are neither read nor written, so in read mode modifyGuid stays
  // empty. The same holds when no version row was found.
  if (version == kMaxPackVer || guid.empty()) return result;
  for (TFileDetailRow& d : detailRows_) {
    if (d.pGuid == guid && d.FileName == info.ExtInfo.FileName && d.subGroupName == info.DetailInfo.SubGroupName &&
        d.tableName == info.DetailInfo.TableName) {
      if (setMode) {
        UpdateDetail(guid, info, modifyGuid);
        d.modifyGuid = modifyGuid;
      } else {
        modifyGuid = d.modifyGuid;
      }
      return result;
    }
  }
  if (setMode) {
    std::string error;
    bool ok = false;
    InsertDetail(guid, info, modifyGuid, error, ok);
    if (!ok) Fail("插入子版本数据出错:" + error);
  }
  return result;
}

// SpaceName has to be "def", the value the version queries filter on; with another one they would
// not find the row. info names no file, and kMaxPackVer is the version for which GetPackFileVer
// leaves the detail rows alone.
void TCloudDataMgnt::EnsureVersionRecord(const std::string& month) {
  TTvFileInfo info;
  info.SpaceName = "def";
  info.AreaCode = AreaCode;
  info.SoftType = softType_;
  info.BusinessMonth = month;
  info.Nsrsbh = Nsrsbh;
  info.Djxh = djxh_;
  info.PackName = PackFileName;
  info.DetailInfo.SubSys = SubSysCode;
  std::string modifyGuid;
  std::string guid;
  SetPackFileVer(info, kMaxPackVer, modifyGuid, guid);
}

// Searches the cache, not the database, and answers with the first row of that guid and file name,
// whatever its sub-group or table. Empty when there is none.
std::string TCloudDataMgnt::GetModifyGuidOfFile(const std::string& pGuid, const std::string& fileName) const {
  for (const TFileDetailRow& d : detailRows_) {
    if (d.pGuid == pGuid && d.FileName == fileName) return d.modifyGuid;
  }
  return {};
}

// Updates the row when detailRows_ has one with the same four keys and inserts it otherwise. The
// cache decides, so it must have been loaded with RefreshVerInfo before.
void TCloudDataMgnt::SetPackDetailFileModiGuid(const TTvFileInfo& info, const std::string& pGuid,
                                               const std::string& modifyGuid) {
  RequireConnection();
  const std::string pairs = FormatCloudText(
      "pGuid=%s;FileName=%s;subGroupName=%s;tableName=%s;modifyGuid=%s;",
      {pGuid, info.ExtInfo.FileName, info.DetailInfo.SubGroupName, info.DetailInfo.TableName, modifyGuid});
  for (TFileDetailRow& d : detailRows_) {
    if (d.pGuid == pGuid && d.FileName == info.ExtInfo.FileName && d.subGroupName == info.DetailInfo.SubGroupName &&
        d.tableName == info.DetailInfo.TableName) {
      UpdateDetail(pGuid, info, modifyGuid);
      d.modifyGuid = modifyGuid;
      WriteCloudLog("SetPackDetailFileModiGuid " + pairs);
      return;
    }
  }
  std::string error;
  bool ok = false;
  InsertDetail(pGuid, info, modifyGuid, error, ok);
  if (!ok) {
    WriteCloudLog("出错了" + error + " SetPackDetailFileModiGuid " + pairs);
    Fail("插入子版本数据出错:" + error + " " + pairs);
  }
  WriteCloudLog("SetPackDetailFileModiGuid " + pairs);
}

// Takes the maximum over the whole table, not just this company's rows. The -100 for a table that
// cannot be read differs from the -1 GetPackFileVer uses for a missing row.
int64_t TCloudDataMgnt::GetMaxVer() {
  RequireConnection();
  auto q = connection_->NewQuery();
  q->SQL = "select Max(ver) from FileVerMgnt ";
  if (!q->Open() || q->Eof() || !q->Fields(0)) return -100;
  return q->Fields(0)->AsInteger();
}

bool TCloudDataMgnt::GetVersionMonths(std::vector<std::string>& list, bool onlyOne) {
  list.clear();
  if (!BackupEnable) return false;
  RequireConnection();
  auto q = connection_->NewQuery();
  // The Limit clause is added for SQLite alone; for other databases the break in the loop below
  // gives the same single entry.
  q->SQL = std::string("select distinct businessMonth ") + kVerWhere + (onlyOne && !notSqlite_ ? " Limit 1" : "");
  q->Params().Add("djxh", 6, djxh_);
  q->Params().Add("area", 6, AreaCode);
  q->Params().Add("soft", 6, softType_);
  if (!q->Open()) {
    CreateTables();
    if (!q->Open()) Fail("FileVerMgnt打开失败：" + q->LastError());
  }
  for (q->First(); !q->Eof(); q->Next()) {
    std::string month = Trim(Text(*q, 0));
    // A version row without a month, or with "-", stands for the full pack, which the list names
    // "full".
    if (month.empty() || month == "-") month = "full";
    list.push_back(month);
    if (onlyOne) break;
  }
  std::string joined;
  for (const std::string& m : list) joined += (joined.empty() ? "" : ",") + m;
  WriteCloudLog(BaseDir + "查找到版本" + joined);
  return !list.empty();
}

// Appends to list without clearing it, one entry such as "202401||7|" per row. An empty months
// means no month condition.
void TCloudDataMgnt::GetPackVersions(const std::vector<std::string>& months, std::vector<std::string>& list) {
  if (djxh_.empty()) Fail(Nsrsbh + " RefreshVerInfo djxh不能为空！");
  RequireConnection();
  std::string clause;
  if (!months.empty()) {
    // Two months give " and businessMonth in (:m0, :m1) ". The values are bound in LoadVerRows
    // under the same numbers, so no month text enters the SQL.
    clause = " and businessMonth in (";
    for (size_t i = 0; i < months.size(); ++i) clause += (i ? ", :m" : ":m") + std::to_string(i);
    clause += ") ";
  }
  std::vector<TFileVerRow> rows;
  std::string error;
  if (!LoadVerRows(clause, months, rows, error)) {
    CreateTables();
    if (!LoadVerRows(clause, months, rows, error)) Fail("FileVerMgnt打开失败：" + error);
  }
  for (const TFileVerRow& r : rows) list.push_back(r.businessMonth + "||" + std::to_string(r.Ver) + "|");
}

}  // namespace corvell::cloud
