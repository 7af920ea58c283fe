// The synchronisations of TFileVerMgnt: the check for newer cloud versions, the upload,
// the synchronisation and download of months, and the download and unpacking of one
// cloud archive.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "brantle/paramstr.h"
#include "data/cloudlog.h"
#include "data/texthelpers.h"
#include "sync/cloudarchive.h"
#include "sync/synchelpers.h"
#include "sync/filevermgnt.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;

using namespace synchelpers;

// Thrown inside the try blocks of uploadData and RestoreDatasMode when the handler declines. It
// does not derive from std::exception, so the general handler there cannot take it and wrap its
// message.
struct TCancelled {};

std::string MonthOf(const TTvFileInfo& info) { return info.BusinessMonth.empty() ? "full" : info.BusinessMonth; }

// Maps loop index i of n to a progress value. Step(30, 10, 1, 4) gives 30 + 2 * 10 / 4 = 35, and
// the last index gives base + span. The 64-bit product avoids overflow, and n <= 0 returns base
// instead of dividing by zero.
int Step(int base, int span, int i, int n) { return n <= 0 ? base : base + static_cast<int>(static_cast<int64_t>(i + 1) * span / n); }

// Cuts at line feeds, drops a carriage return before each and skips empty lines: "a\r\n\nb" gives
// "a" and "b". The last line needs no line feed; start then becomes size + 1, which ends the loop.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
  return out;
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// The configured spelling of a sub-system code that an archive's index gives (its names
// are lower-cased): this engine's own code or a linked one's.
std::string ConfiguredSubSys(const TCloudDataMgnt& engine, const std::string& code) {
  if (win::SameTextAscii(code, engine.SubSysCode)) return engine.SubSysCode;
  for (int i = 0; i < engine.UnionSubSys.Count(); ++i) {
    const std::string& key = engine.UnionSubSys.Items(i)->Key;
    if (win::SameTextAscii(code, key)) return key;
  }
  return code;
}

}  // namespace

void TFileVerMgnt::CommitRun() {
  // Runs before the commit, so that an exception from it reaches the callers' handlers while the
  // transaction can still be rolled back.
  engine_->VerifyRestores();
  if (CommitForTests) {
    CommitForTests();
    return;
  }
  engine_->CommitTransaction();
}

// Cleans up after a failed or declined run. Each engine call has its own try, so a failing
// rollback does not keep the later steps from running, and no std::exception from these calls
// replaces the error the caller is about to raise. started is false when no transaction was
// opened, and the rollback is then left out.
void TFileVerMgnt::AbortRun(bool started) {
  if (started) {
    try {
      engine_->RollbackTransaction();
    } catch (const std::exception& e) {
      WriteCloudLog("回滚失败：%s", {std::string(e.what())});
    }
  }
  try {
    engine_->RefreshVerInfo();
  } catch (const std::exception&) {
  }
  try {
    engine_->DeletePackFiles();
  } catch (const std::exception&) {
  }
}

// ---- the check for newer cloud versions

namespace {
// The engine packs, records and uploads every archive under this space, whatever the account:
// the listing looks there, or an account of its own name would never see its uploads.
constexpr const char* kPackSpace = "def";
}  // namespace

std::vector<std::string> TFileVerMgnt::ListingFolders(const std::vector<std::string>& months) const {
  std::vector<std::string> folders;
  for (const std::string& m : months) {
    TTvFileInfo info;
    info.SpaceName = kPackSpace;
    info.AreaCode = engine_->AreaCode;
    info.SoftType = engine_->SoftType();
    info.Djxh = engine_->Djxh();
    info.BusinessMonth = m.empty() ? "full" : m;
    AddOnce(folders, MakeCloudDir(info));
  }
  return folders;
}

// Lists the cloud folders of the months and compares each matching archive with the local version.
// It fills two member lists that outlive the call: server_ with the matching archives, newer_ with
// those whose version calls for a download. CheckMonths reads newer_ for a synchronisation and
// server_ for a download, so this must run before RestoreDatas or DownloadDatas for them to see
// any cloud archive. Returns whether newerMonths got any month.
bool TFileVerMgnt::CheckHaveNewData(const std::vector<std::string>& months, std::vector<std::string>& newerMonths,
                                    std::vector<std::string>& versionLines,
                                    std::vector<std::string>* firstRestoreMonths, bool alsoOlder) {
  EnsureInitialized();
  Ready(true);
  engine_->Progress("正在从云端拉取版本信息", 0);
  newerMonths.clear();
  if (firstRestoreMonths) firstRestoreMonths->clear();
  newer_.Clear();
  server_.Clear();
  versionLines.clear();

  const std::vector<std::string> folders = ListingFolders(months);
  WriteCloudLog("正在下载摘要信息Count=%d  Begin", {static_cast<int64_t>(folders.size())});
  std::vector<TFileDigestInfo> digests;
  std::string params;
  if (!backup_->ListFiles(folders, digests, params)) {
    const std::string m = MessageOf(params);
    WriteCloudLog("无法从服务端获取最新版本信息！%s", {m});
    Raise("无法从服务端获取最新版本信息！" + m);
  }
  WriteCloudLog("正在下载摘要信息成功");
  engine_->RefreshVerInfo();
  const int n = static_cast<int>(digests.size());
  for (int i = 0; i < n; ++i) {
    engine_->Progress("正在核对数据版本...", Step(0, 100, i, n));
    const TFileDigestInfo& d = digests[static_cast<size_t>(i)];
    TTvFileInfo info;
    std::string subSys, packName;
    if (!ParseCloudDir(d.directory, info) || !ParsePackEntryName(d.name, subSys, packName)) continue;
    if (!win::SameTextAscii(subSys, engine_->SubSysCode)) continue;
    if (!win::SameTextAscii(info.SpaceName, kPackSpace) || !win::SameTextAscii(info.AreaCode, engine_->AreaCode) ||
        !win::SameTextAscii(info.SoftType, engine_->SoftType()) || info.Djxh != engine_->Djxh())
      continue;
    if (!Contains(months, info.BusinessMonth)) continue;
    // The engine's own spelling replaces the listed one, because the comparison above ignores case
    // while the key below is built from names derived from these fields.
    info.SpaceName = kPackSpace;
    info.AreaCode = engine_->AreaCode;
    info.SoftType = engine_->SoftType();
    info.Djxh = engine_->Djxh();
    info.Nsrsbh = engine_->Nsrsbh;
    info.PackName = win::AsciiLower(packName);
    info.DetailInfo.SubSys = engine_->SubSysCode;
    FillDerivedNames(info, engine_->GetExportDir());
    versionLines.push_back(info.BusinessMonth + "|" + d.modifyTime + "|" + std::to_string(d.version) + "|" + d.bz);
    std::string modifyGuid, guid;
    const std::int64_t local = engine_->GetPackFileVer(info, 0, false, modifyGuid, guid);
    auto pack = std::make_unique<TNewerVerPack>();
    pack->Info = info;
    if (!guid.empty() || local > 0) pack->Info.VerGuid = guid;
    pack->Digest = d;
    const std::string key = info.ExtInfo.CloudDir + info.ExtInfo.PackEntryName;
    auto copy = std::make_unique<TNewerVerPack>(*pack);
    server_.Add(key, std::move(pack));
    // With cloud version 7, a local 5 is always picked and a local 9 only with alsoOlder; equal
    // versions never are.
    if (local < d.version || (alsoOlder && d.version < local)) {
      // A month is reported only when newer_ accepts the key. A local version equal to kMaxPackVer
      // also puts it into firstRestoreMonths, but only for an archive that passed the test above.
      if (newer_.Add(key, std::move(copy))) {
        AddOnce(newerMonths, info.BusinessMonth);
        if (firstRestoreMonths && local == TCloudDataMgnt::kMaxPackVer) AddOnce(*firstRestoreMonths, info.BusinessMonth);
      }
    }
  }
  return !newerMonths.empty();
}

// ---- download and unpacking of one cloud archive

bool TFileVerMgnt::DownloadAndUnpack(TDirGroupData* group, const TFileDigestInfo& d, int mode) {
  // Fetches one cloud archive into a temporary file and sorts its entries into the group. In modes
  // 0 and 2 an entry the group already holds becomes a conflict; the other accepted entries are
  // registered as files taken from the cloud. Returns true when there was at least one such
  // conflict, so mode 1 never returns true. Failures raise instead of returning false.
  const std::string target = NewTempName("SVR");
  WriteCloudLog("正在DownLoadFile  %s %s Begin", {d.id, target});
  TDealFileCapRec& rec = Timing(*group);
  TUploadFileResult result;
  std::string params;
  // An empty id, or one with a slash, is not used as an id: "a1" is fetched by id, while an empty
  // id is fetched as directory + name.
  const bool byId = !d.id.empty() && d.id.find('/') == std::string::npos;
  const std::string what = byId ? d.id : d.directory + d.name;
  const TStopwatch watch;
  const bool ok = backup_->DownloadFile(what, target, byId, result, params);
  rec.TransTime += watch.Ms();
  std::error_code ec;
  if (ok) {
    const auto size = fs::file_size(target, ec);
    if (!ec) rec.FileSize += static_cast<std::int32_t>(std::min<std::uintmax_t>(size, INT32_MAX));
  }
  WriteCloudLog("正在DownLoadFile End");
  if (!ok) {
    lastDownloadError_ = "文件:" + d.directory + d.name + " 下载失败！" + MessageOf(params);
    WriteCloudLog(lastDownloadError_);
    Raise(lastDownloadError_);
  }
  if (!fs::is_regular_file(target, ec)) Raise("文件:" + target + " 不存在！");
  ::chmod(target.c_str(), 0600);
  group->ServerPackPath = target;
  // UploadStep records this version for a group marked Done, as no upload gives it one.
  serverVersions_[group] = d.version;

  TCloudArchiveReader reader;
  std::string error, index;
  bool found = false;
  if (!reader.Open(target, CloudMaxEntryBytes(), error)) Raise("解压失败：" + error + " 文件：" + target);
  if (!reader.ReadEntry(kFilesIdxName, index, found, error)) Raise("解压失败：" + error + " 文件：" + target);
  // ReadEntry answers true for a missing entry too, so this one test covers both a missing and an
  // empty index.
  if (index.empty()) Raise(std::string("解压失败：") + kFilesIdxName + " 文件：" + target);

  // The first line that parses settles whether this index works with months; later lines of the
  // other kind are skipped. If the first has a month, a line without one is ignored.
  bool decided = false, withMonths = false, difference = false;
  for (const std::string& line : SplitLines(index)) {
    std::string name, guid, subSys, table, subGroup, month;
    if (!ParseIndexLine(line, name, guid, subSys, table, subGroup, month)) continue;
    subSys = ConfiguredSubSys(*engine_, subSys);
    const bool hasMonth = !month.empty();
    if (!decided) {
      decided = true;
      withMonths = hasMonth;
    } else if (hasMonth != withMonths) {
      continue;
    }
    // The entry goes to a name of our own; the index's name only selects the entry.
    const std::string extracted = NewTempName("Sub");
    bool entryFound = false;
    // ExtractEntry returns true for an entry that is absent, hence the second test. error is then
    // still empty, because every earlier failure raised, and that selects the shorter message.
    if (!reader.ExtractEntry(name, extracted, entryFound, error) || !entryFound) {
      if (!error.empty()) Raise("文件异常：" + name + " 文件[" + FileNameOf(target) + "]：" + d.name + " " + error);
      Raise("文件异常：" + name + " 文件[" + FileNameOf(target) + "]：" + d.name);
    }
    if (!fs::is_regular_file(extracted, ec))
      Raise("保存的文件不存在：" + name + " 文件[" + FileNameOf(target) + "]：" + d.name);
    if (fs::file_size(extracted, ec) == 0 || ec)
      Raise("文件异常：" + name + " 文件[" + FileNameOf(target) + "]：" + d.name);

    // For a held file only the server side is filled in. Its LocalFile stays as it is, so
    // DealConflict can later pick either one.
    TTvFileInfo* held = TCloudDataMgnt::FindFileInGroup(group, name, !withMonths);
    if ((mode == 0 || mode == 2) && held) {
      held->DetailInfo.SubSys = subSys;
      held->DetailInfo.ServerModifyGuid = guid;
      held->Conflict = true;
      held->ServerFile = extracted;
      difference = true;
      continue;
    }
    const std::string localGuid = engine_->GetModifyGuidOfFile(group->Info.VerGuid, name);
    TTvFileInfo copy = group->Info;
    // Mode 1 restores without comparing. Otherwise a file is restored when the local record has no
    // guid or a different one: local "A" against "B" in the index restores, "A" against "A" does
    // not.
    copy.NeedRestore = mode == 1 || localGuid.empty() || localGuid != guid;
    copy.DetailInfo.SubSys = subSys;
    copy.DetailInfo.SubGroupName = subGroup;
    copy.DetailInfo.TableName = table;
    copy.DetailInfo.ModifyGuid = guid;
    copy.DetailInfo.ServerModifyGuid = guid;
    FillDerivedNames(copy, engine_->GetExportDir());
    copy.ExtInfo.FileName = name;
    copy.Conflict = false;
    copy.Done = true;
    copy.LocalFile = extracted;
    copy.ServerFile = extracted;
    engine_->RegisterFileInfo(copy, true);
  }
  return difference;
}

// ---- the consistency checks

bool TFileVerMgnt::CheckUpload(int base, int span) {
  // Compares the exported groups with the cloud before an upload and returns false if any
  // conflicts. A differing version is settled from the listing alone, and its digest is kept in
  // conflictDigests_, so that uploadData downloads the archive only if the cloud copy is chosen.
  // When reading the local version throws, the archive is downloaded at once and its files decide.
  const int n = engine_->GetPackItemCount();
  if (n == 0) return true;
  engine_->Progress("正在检查数据一致性", base);
  std::vector<std::string> folders;
  for (int i = 0; i < n; ++i) AddOnce(folders, engine_->GetPackItem(i)->Info.ExtInfo.CloudDir);
  WriteCloudLog("正在GetFilesDigestInfo count=%d begin", {static_cast<int64_t>(folders.size())});
  std::vector<TFileDigestInfo> digests;
  std::string params;
  if (!backup_->ListFiles(folders, digests, params)) Raise("无法从服务端获取最新版本信息！" + MessageOf(params));
  WriteCloudLog("正在GetFilesDigestInfo End");
  auto find = [&](const TDirGroupData& g) -> const TFileDigestInfo* {
    const std::string dir = g.Info.ExtInfo.CloudDir, name = g.Info.ExtInfo.PackEntryName;
    for (const TFileDigestInfo& d : digests) {
      // A listing row may hold the whole path in directory or split it into directory and name;
      // both forms match.
      if (win::SameTextAscii(d.directory, dir + name) ||
          (win::SameTextAscii(d.directory, dir) && win::SameTextAscii(d.name, name)))
        return &d;
    }
    return nullptr;
  };
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    engine_->Progress("正在检查数据一致性...", Step(base, span, i, n));
    TDirGroupData* g = engine_->GetPackItem(i);
    const TFileDigestInfo* d = find(*g);
    std::string modifyGuid, guid;
    std::int64_t local = -1;
    try {
      local = engine_->GetPackFileVer(g->Info, 0, false, modifyGuid, guid);
    } catch (const std::exception& e) {
      WriteCloudLog("与本地文件%s比较有异常：%s", {g->Info.ExtInfo.PackEntryName, std::string(e.what())});
      if (!d) Raise("文件[" + g->Info.ExtInfo.PackEntryName + "]无法获取对应摘要信息!");
      WriteCloudLog("比较本地文件[%s]时发生异常：%s 改由服务端直接下载比较!",
                    {g->Info.ExtInfo.PackEntryName, std::string(e.what())});
      if (DownloadAndUnpack(g, *d, 0)) {
        g->Info.Conflict = true;
        ok = false;
      }
      continue;
    }
    if (d) {
      if (d->version < 1) WriteCloudLog("服务端返回的版本有误！%s; %s; %s;", {d->directory, d->name, d->version});
      // A difference in either direction is a conflict: local 3 conflicts with cloud 5 as well as
      // with cloud 2. A group with no digest was not in the listing and passes.
      if (local != d->version) {
        g->Info.Conflict = true;
        g->Info.VerGuid = guid;
        conflictDigests_[g] = *d;
        ok = false;
        continue;
      }
    }
    g->Info.VerGuid = guid;
    if (guid.empty()) WriteCloudLog("文件%s为新文件", {g->Info.ExtInfo.PackEntryName});
  }
  return ok;
}

// Lines up local groups and cloud archives for the given months in two passes: first the archives
// in the source list, then the local groups no archive covered. Each pass gets half of span; base
// 10 and span 20 give 10 to 20 and 20 to 30. Conflicts are left in Info.Conflict of each group,
// where RestoreDatasMode reads them instead of the return value.
bool TFileVerMgnt::CheckMonths(const std::vector<std::string>& months, int mode, int span, int base) {
  const TStrOrderList<std::unique_ptr<TNewerVerPack>>& source = mode == 1 ? server_ : newer_;
  bool ok = true;
  std::vector<const TDirGroupData*> covered;
  const int m = source.Count();
  if (m > 0) {
    engine_->Progress("正在检查数据一致性", base);
    for (int i = 0; i < m; ++i) {
      const TNewerVerPack& entry = *source.Items(i)->Data;
      if (Contains(months, entry.Info.BusinessMonth)) {
        const std::string key = entry.Info.ExtInfo.CloudDir + entry.Info.ExtInfo.PackEntryName;
        TDirGroupData* g = engine_->FindPackItem(key);
        if (g) {
          covered.push_back(g);
          if (mode == 1) WriteCloudLog("有错误：当前为数据恢复，不应该存在从修改记录导出的包%s", {key});
          std::string modifyGuid, guid;
          const std::int64_t local = engine_->GetPackFileVer(g->Info, 0, false, modifyGuid, guid);
          g->Info.VerGuid = guid;
          if (guid.empty()) WriteCloudLog("文件%s为新文件!", {key});
          bool conflict = false;
          // Mode 2 compares version numbers only. The other modes fetch the archive, and in mode 0
          // a file held on both sides makes the conflict.
          if (mode == 2) {
            conflict = local != entry.Digest.version;
          } else {
            conflict = DownloadAndUnpack(g, entry.Digest, mode);
          }
          if (conflict) {
            g->Info.Conflict = true;
            ok = false;
          }
        } else {
          // No local pack has this key, so a group is registered from a copy of the listed data
          // and then filled from the archive. Adding it to covered keeps the second pass from
          // handling it again.
          TTvFileInfo rec = entry.Info;
          TDirGroupData* created = engine_->RegisterFileInfo(rec, false);
          covered.push_back(created);
          DownloadAndUnpack(created, entry.Digest, mode);
        }
      }
      engine_->Progress("正在核对数据一致性..", base + static_cast<int>(static_cast<int64_t>(i + 1) * span / 2 / m));
    }
  }
  engine_->Progress("正在核对数据一致性..", base + span / 2);
  // Counted after the first pass, which may have added groups.
  const int n = engine_->GetPackItemCount();
  for (int i = 0; i < n; ++i) {
    TDirGroupData* g = engine_->GetPackItem(i);
    if (Contains(months, MonthOf(g->Info)) &&
        std::find(covered.begin(), covered.end(), g) == covered.end()) {
      const std::string key = g->Info.ExtInfo.CloudDir + g->Info.ExtInfo.PackEntryName;
      if (mode == 1) WriteCloudLog("有错误：当前为数据恢复，不应该存在从修改记录导出且服务端不存在的包%s", {key});
      std::string modifyGuid, guid;
      try {
        const std::int64_t local = engine_->GetPackFileVer(g->Info, 0, false, modifyGuid, guid);
        g->Info.VerGuid = guid;
        if (!guid.empty() && local != TCloudDataMgnt::kMaxPackVer) {
          g->Info.Conflict = false;
        } else if (guid.empty()) {
          WriteCloudLog("文件%s为新文件", {key});
        }
      } catch (const std::exception& e) {
        WriteCloudLog("与本地文件%s比较有异常：%s", {key, std::string(e.what())});
        // This digest gets no id, so DownloadAndUnpack fetches the archive by directory and name.
        TFileDigestInfo d;
        d.directory = g->Info.ExtInfo.CloudDir;
        d.name = g->Info.ExtInfo.PackEntryName;
        WriteCloudLog("比较本地文件[%s]时发生异常：%s 改由服务端直接下载比较!", {key, std::string(e.what())});
        if (DownloadAndUnpack(g, d, mode)) {
          g->Info.Conflict = true;
          ok = false;
        }
      }
    }
    engine_->Progress("正在核对数据一致性...", base + span / 2 + static_cast<int>(static_cast<int64_t>(span / 2) * (i + 1) / n));
  }
  return ok;
}

// ---- the upload step

int TFileVerMgnt::UploadStep(int base, int span) {
  // Gives each group its new version and writes that into the local records. A group marked Done
  // is not uploaded and takes the version of the archive DownloadAndUnpack fetched, or 0 if none
  // was; the rest are uploaded and take the version the cloud returns. The result counts the
  // groups that have files, uploaded or not. An error raises at once, and the callers then roll
  // back.
  engine_->Progress("正在将数据备份到云端", base);
  const int n = engine_->GetPackItemCount();
  int counted = 0;
  for (int i = 0; i < n; ++i) {
    TDirGroupData* g = engine_->GetPackItem(i);
    std::int64_t version = 0;
    if (g->Info.Done) {
      const auto it = serverVersions_.find(g);
      version = it == serverVersions_.end() ? 0 : it->second;
      WriteCloudLog("当前包%s ，以服务器端为准!", {g->Info.ExtInfo.PackEntryName});
    } else {
      const std::string serverPath = g->Info.ExtInfo.CloudDir + g->Info.ExtInfo.PackEntryName;
      WriteCloudLog("正在UploadFile [%s] [%s] Begin", {g->PackPath, serverPath});
      TDealFileCapRec& rec = Timing(*g);
      rec.FileName = serverPath;
      std::error_code ec;
      const auto size = fs::file_size(g->PackPath, ec);
      if (!ec) rec.FileSize = static_cast<std::int32_t>(std::min<std::uintmax_t>(size, INT32_MAX));
      TUploadFileResult result;
      std::string params;
      const TStopwatch watch;
      if (!backup_->UploadFile(serverPath, g->PackPath, result, params)) {
        const std::string m = MessageOf(params);
        lastUploadError_ = "上传失败：" + m;
        Raise("同步到云端失败！" + g->PackPath + " 错误：" + m);
      }
      maxModifyFlag_ = std::max<std::int64_t>(maxModifyFlag_, result.modifyFlag);
      // Checked before the records below are written, so an upload never brings a version of 0 or
      // less into them.
      if (result.version <= 0) Raise("生成的文件版本有错：" + std::to_string(result.version));
      rec.TransTime += watch.Ms();
      WriteCloudLog("正在UploadFile End");
      version = result.version;
    }
    if (!g->Files.empty()) {
      TTvFileInfo& first = *g->Files.front();
      std::string modifyGuid = first.DetailInfo.ModifyGuid, guid;
      try {
        // The first file carries the version of the whole pack. The guid left by this call is then
        // passed on for the other files, so this call has to come first.
        engine_->SetPackFileVer(first, version, modifyGuid, guid);
      } catch (const std::exception& e) {
        Raise("更新版本异常：" + first.ExtInfo.FileName + " " + e.what());
      }
      for (size_t f = 1; f < g->Files.size(); ++f) {
        TTvFileInfo& other = *g->Files[f];
        try {
          engine_->SetPackDetailFileModiGuid(other, guid, other.DetailInfo.ModifyGuid);
        } catch (const std::exception& e) {
          Raise("更新子版本异常：" + other.ExtInfo.FileName + " " + e.what());
        }
      }
      ++counted;
    }
    engine_->Progress("正在将数据备份到云端...", Step(base, span, i, n));
  }
  return counted;
}

// ---- the upload

int TFileVerMgnt::uploadData(const TConflictHandler& handler) {
  // Exports local changes, checks them against the cloud, settles conflicts, then packs and
  // uploads, all inside one engine transaction. Progress runs 10 to 30 for the check and, with
  // conflicts, 30 to 40 for the decisions; packing starts at 30 or 40 and UploadStep 20 later.
  // Returns 0 if a decision is negative, and raises on cancel or error.
  EnsureInitialized();
  Ready(true);
  bool started = false;
  // Declared outside the try, so it cleans up on every way out and only after AbortRun has
  // finished. It also empties newer_ and server_, so CheckHaveNewData must run again before months
  // are restored. serverVersions_ and conflictDigests_ are keyed by group pointers of this run and
  // must not outlast it.
  struct TEnd {
    TFileVerMgnt& m;
    ~TEnd() {
      m.ClearDecisions();
      m.newer_.Clear();
      m.server_.Clear();
      m.serverVersions_.clear();
      m.conflictDigests_.clear();
      m.RemoveTempFiles();
    }
  } end{*this};
  try {
    engine_->RefreshVerInfo();
    engine_->StartTransaction();
    started = true;
    TCloudDataMgnt::DeleteFilesByExt(engine_->GetTempDir(), ".TMP");
    int count = 0;
    const TStopwatch exportWatch;
    try {
      count = engine_->ExportDatas({}, false, 10, 0, "");
    } catch (const std::exception& e) {
      lastExportError_ = e.what();
      throw;
    }
    const int groups = engine_->GetPackItemCount();
    if (groups > 0) {
      // The export is timed as a whole and split evenly: 900 ms over 3 groups adds 300 to each.
      const int share = exportWatch.Ms() / groups;
      for (int i = 0; i < groups; ++i) Timing(*engine_->GetPackItem(i)).DealTime += share;
    }
    if (engine_->ExportedFileCount() == 0) {
      CommitRun();
      return count;
    }
    int packStart = 30;
    if (!CheckUpload(10, 20)) {
      engine_->Progress("正在检查数据一致性...", 30);
      if (!CallHandler(handler)) throw TCancelled{};
      for (int i = 0; i < groups; ++i) {
        TDirGroupData* g = engine_->GetPackItem(i);
        if (g->Info.Conflict) {
          const int decision = Decision(MonthOf(g->Info));
          // A negative decision for one month ends the whole run, including groups already
          // settled. started is cleared so that the rollback is not repeated.
          if (decision < 0) {
            // Nothing reached the cloud: the caller must not count anything as uploaded.
            AbortRun(true);
            started = false;
            return 0;
          }
          const TStopwatch watch;
          if (decision == 0) {
            // Taking the cloud copy needs it at hand.
            const auto it = conflictDigests_.find(g);
            // Only groups found by a version mismatch are in the map; the others were downloaded
            // by CheckUpload already.
            if (it != conflictDigests_.end()) DownloadAndUnpack(g, it->second, 0);
          }
          engine_->DealConflict(g, decision == 1);
          Timing(*g).DealTime += watch.Ms();
        }
        engine_->Progress("正在检查数据一致性...", Step(30, 10, i, groups));
      }
      packStart = 40;
    }
    engine_->PackFiles(packStart, 20);
    const int result = UploadStep(packStart + 20, 40);
    engine_->DeletePackFiles();
    // The commit comes last, so the new versions are kept only when every group went through
    // UploadStep.
    CommitRun();
    return result;
  } catch (const TCancelled&) {
    // A throw from one handler is not caught by the next one of the same try, so the cancel
    // message goes out without the prefix added below.
    AbortRun(started);
    Raise("用户取消操作！");
  } catch (const std::exception& e) {
    AbortRun(started);
    Raise(std::string("SyncDatas异常：") + e.what());
  }
}

// ---- synchronisation and download of months

int TFileVerMgnt::RestoreDatas(const std::vector<std::string>& months, const TConflictHandler& handler) {
  return RestoreDatasMode(months, handler, 0);
}

int TFileVerMgnt::DownloadDatas(const std::vector<std::string>& months, const TConflictHandler& handler) {
  return RestoreDatasMode(months, handler, 1);
}

// Shared body of both calls. Mode 0 exports local changes first and asks for a decision on each
// conflict; mode 1 exports nothing and takes the cloud copy. It works on the lists
// CheckHaveNewData filled and, unlike uploadData, leaves them filled. Another mode returns 0
// before anything is touched.
int TFileVerMgnt::RestoreDatasMode(const std::vector<std::string>& months, const TConflictHandler& handler,
                                   int mode) {
  if (mode != 0 && mode != 1) return 0;
  EnsureInitialized();
  Ready(true);
  bool started = false;
  struct TEnd {
    TFileVerMgnt& m;
    ~TEnd() {
      m.ClearDecisions();
      m.serverVersions_.clear();
      m.RemoveTempFiles();
    }
  } end{*this};
  try {
    engine_->RefreshVerInfo();
    TCloudDataMgnt::DeleteFilesByExt(engine_->GetTempDir(), ".TMP");
    // Matters most in mode 1, where no export follows: a group left from an earlier run would look
    // like a local change to CheckMonths.
    engine_->ClearExportState();
    engine_->StartTransaction();
    started = true;
    if (mode == 0) {
      try {
        engine_->ExportDatas(months, true, 10, 0, "");
      } catch (const std::exception& e) {
        lastExportError_ = e.what();
        throw;
      }
      CheckMonths(months, 0, 20, 10);
    } else {
      CheckMonths(months, 1, 30, 0);
    }
    engine_->Progress("数据一致性检查", 30);
    // Asked in mode 0 even when no group conflicts, unlike in uploadData.
    if (mode == 0 && !CallHandler(handler)) throw TCancelled{};
    const int n = engine_->GetPackItemCount();
    for (int i = 0; i < n; ++i) {
      TDirGroupData* g = engine_->GetPackItem(i);
      const std::string month = MonthOf(g->Info);
      // 0 takes the cloud copy, 1 the local one. It stays 0 for a group without a conflict and
      // throughout mode 1.
      int decision = 0;
      if (g->Info.Conflict && mode == 0) {
        decision = Decision(month);
        if (decision < 0) {
          AbortRun(true);
          started = false;
          return 0;
        }
        WriteCloudLog(decision == 1 ? "当前%s设置默认处理为复盖云端!" : "当前%s设置默认处理为复盖本地!", {month});
      } else if (g->Info.Conflict) {
        WriteCloudLog("错误：当前为数据恢复，不应该存在冲突！%s: %s", {month, g->Info.ExtInfo.PackEntryName});
      }
      const TStopwatch watch;
      engine_->DealConflict(g, decision == 1);
      Timing(*g).DealTime += watch.Ms();
      engine_->Progress("数据一致性检查...", Step(30, 10, i, n));
    }
    // Done after the groups are settled and inside the transaction, so a later failure leads to a
    // rollback of this step too.
    if (mode == 1) engine_->DeleteModifyRecords(months, "");
    engine_->PackFiles(40, 20);
    const int result = UploadStep(60, 40);
    engine_->DeletePackFiles();
    CommitRun();
    return result;
  } catch (const TCancelled&) {
    AbortRun(started);
    Raise("用户取消操作！");
  } catch (const std::exception& e) {
    AbortRun(started);
    lastRestoreError_ = e.what();
    Raise(std::string("RestoreDatas异常：") + e.what());
  }
}

}  // namespace corvell::cloud
