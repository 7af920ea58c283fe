/*
 * Rewrites the database paths in encrypted configuration files so that they lie below a
 * destination root, copying the database files there first when asked. ChangeDBCForSubApps points
 * one TDBCChangeService at each sub-application in turn; its roots, file name and copy switch must
 * be set before ChangeDBC runs. ChangeDBC decrypts and parses the file, moves each path element,
 * and encrypts and saves the result only if something changed. Failure texts travel through
 * LastErrorMsg, with lastCopyMsg_ carrying those of the copy step. Database copies are built in a
 * temporary file beside the target and then linked or renamed into place.
 */
#include "startup/dbcchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <sstream>

#include "brantle/cfgcipher.h"
#include "brantle/frame.h"
#include "brantle/keys.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "brantle/secretname.h"
#include "startup/dbconfig.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

std::string StripTrailingDelimiter(std::string s) {
  while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

// An empty relative path gives an empty result, so the root folder itself is never taken for a
// database file. Otherwise exactly one backslash is put at the joint: root "C:\App\" with
// "Data\x.db" gives "C:\App\Data\x.db", and "\Data\x.db" gives the same.
std::string JoinRoot(const std::string& root, std::string_view relative) {
  if (relative.empty()) return {};
  std::string rel(relative);
  if (rel.front() != '\\') rel.insert(rel.begin(), '\\');
  return StripTrailingDelimiter(root) + rel;
}

// The XML text of a node for the log, with the texts of secret elements (passwords) as "***".
std::string LogXml(pugi::xml_node node) {
  // Masking works on a copy because the live document is still to be edited and saved with its
  // real values. A document node cannot be appended to another document, so its children are
  // copied one by one.
  pugi::xml_document copy;
  if (node.type() == pugi::node_document) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) copy.append_copy(c);
  } else {
    copy.append_copy(node);
  }
  struct Masker : pugi::xml_tree_walker {
    bool for_each(pugi::xml_node& n) override {
      // Only the children of the visited element are replaced, never the element itself, so the
      // walk can go on from it. The new "***" node is text and fails the element test when the
      // walk reaches it.
      if (n.type() == pugi::node_element && brantle::IsSecretName(n.name()) && n.first_child()) {
        while (n.first_child()) n.remove_child(n.first_child());
        n.append_child(pugi::node_pcdata).set_value("***");
      }
      return true;
    }
  } masker;
  copy.traverse(masker);
  std::ostringstream out;
  copy.save(out, "  ", pugi::format_default | pugi::format_no_declaration);
  return out.str();
}

// Distinguishes the temporary names made within one process; the process id in the name separates
// processes.
std::atomic<unsigned> gCopySerial{0};

std::string TempNameBeside(const std::string& target) {
  const std::filesystem::path p(target);
  // The temporary file must share the target's folder, because link and rename do not work across
  // file systems. For "/data/a.db", process 4242 and serial 0 the name is
  // "/data/.a.db.~4242-0.copy".
  return (p.parent_path() / ("." + p.filename().string() + ".~" + std::to_string(::getpid()) + "-" +
                             std::to_string(gCopySerial.fetch_add(1)) + ".copy"))
      .string();
}

// Copies the bytes of `source` to a new temporary file beside `target`, flushed; errno kept.
bool CopyToTemp(const std::string& source, const std::string& temp, int& err) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    err = errno;
    return false;
  }
  struct stat st{};
  // The copy takes over the source's permission bits, still reduced by the process umask; 0644
  // stands in when they cannot be read.
  const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) : 0644;
  // O_EXCL refuses a name that already exists, so a file left by another run is neither truncated
  // nor, since this branch returns at once, deleted.
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    err = errno;
    ::close(in);
    return false;
  }
  bool ok = true;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      ok = false;
      break;
    }
    // write may take fewer bytes than offered, so the loop continues from `done`: of 65,536 bytes
    // read, a first write of 40,000 leaves 25,536 for the next round. The break on an error leaves
    // only this inner loop, which is why `ok` is tested again after it.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // The data is forced to disk before the caller gives it the final name; otherwise a crash could
  // leave that name on an incomplete file.
  if (ok && ::fsync(out) != 0) {
    err = errno;
    ok = false;
  }
  ::close(in);
  // close can report a late write error, so it counts as a failed copy, but it must not replace
  // the errno of an earlier failure.
  if (::close(out) != 0 && ok) {
    err = errno;
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Copies source to target; the target appears whole or not at all, and an existing target
// is never replaced (EEXIST).
bool CopyNoOverwrite(const std::string& source, const std::string& target, int& err) {
  const std::string temp = TempNameBeside(target);
  if (!CopyToTemp(source, temp, err)) return false;
  // link fails with EEXIST when the target exists, which makes the check and the publishing one
  // atomic step; rename would silently replace it. The temporary name is removed either way, and
  // after success the data lives on under the target name. errno is saved first because unlink may
  // change it.
  const bool ok = ::link(temp.c_str(), target.c_str()) == 0;
  if (!ok) err = errno;
  ::unlink(temp.c_str());
  return ok;
}

// Copies source over target (temporary file + rename).
bool CopyOverwrite(const std::string& source, const std::string& target, int& err) {
  const std::string temp = TempNameBeside(target);
  if (!CopyToTemp(source, temp, err)) return false;
  // rename swaps the new file in atomically and uses up the temporary name, so only the failure
  // path has something to delete.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool Exists(const std::string& nativePath) {
  struct stat st{};
  // lstat does not follow links, so a dangling symbolic link counts as existing, in line with
  // link, which would refuse that name too.
  return ::lstat(nativePath.c_str(), &st) == 0;
}

}  // namespace

std::string TDBCChangeService::MakeDestPath(std::string_view relative) const {
  return JoinRoot(DestRootPath, relative);
}

std::string TDBCChangeService::MakeSourcePath(std::string_view relative) const {
  return JoinRoot(SourceRootPath, relative);
}

// Keeps the last folder and the file name of an absolute path: "C:\App\Data\x.db" and
// "/opt/app/Data/x.db" both give "\Data\x.db". A path that starts with neither a drive and
// backslash nor "/" comes back unchanged, and so does one with fewer than two separators, such as
// "C:\x.db".
std::string TDBCChangeService::ExtractRelativeDBPath(std::string_view path) {
  std::string result(path);
  const bool drive = path.size() > 3 && path[1] == ':' && path[2] == '\\';
  const bool rooted = !path.empty() && path[0] == '/';
  if (!drive && !rooted) return result;
  std::string norm;
  norm.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    // A doubled backslash is folded into one; otherwise the backward count would take the pair for
    // two separators and cut off the folder.
    if (c == '\\' && i + 1 < path.size() && path[i + 1] == '\\') {
      norm += '\\';
      ++i;
    } else {
      norm += c == '/' ? '\\' : c;
    }
  }
  int seen = 0;
  for (std::size_t i = norm.size(); i-- > 0;) {
    if (norm[i] == '\\' && ++seen == 2) return norm.substr(i);
  }
  return result;
}

// Answers 0 with the decrypted text, or -1 with `text` empty. Empty content counts as a failure,
// so ChangeDBC never goes on to parse or save an empty configuration.
int TDBCChangeService::GetDecryptFileContent(std::string& text) {
  text.clear();
  try {
    if (!win::FileExists(DBCFileName)) {
      LastErrorMsg = "File [" + DBCFileName + "] not found!";
      brantle::WriteDebugLog(LastErrorMsg);
      return -1;
    }
    const auto bytes = win::ReadFileBytes(DBCFileName);
    // Starts as the unreadable code, so a file that exists but cannot be read takes the same error
    // path as a failed decryption.
    int code = brantle::kCfgFileUnreadable;
    if (bytes) code = brantle::GetDecryptCfgMemToMem(*bytes, brantle::FileCipherKey(), text);
    if (code != brantle::kCfgDecryptOk) {
      text.clear();
      LastErrorMsg =
          "FileDecrypt File [" + DBCFileName + "]  ErrInfo:[" + brantle::GetEncryptDecryptRetMsg(code) + "]";
      brantle::WriteDebugLog(LastErrorMsg);
      return -1;
    }
    if (text.empty()) {
      LastErrorMsg = "warning FileDecrypt File [" + DBCFileName + "]  Content is Empty ";
      brantle::WriteDebugLog(LastErrorMsg);
      return -1;
    }
    return 0;
  } catch (const std::exception& e) {
    text.clear();
    brantle::WriteDebugLog(std::string("TDBCChangeService.GetDecryptFileContent err :") + e.what());
    return -1;
  }
}

bool TDBCChangeService::SaveXmlContenttoFile(const std::string& text) {
  try {
    std::string bytes = text;
    const std::string enc = DeclaredXmlEncoding(text);
    // The text is UTF-8 in memory, and the bytes on disk must match the encoding its declaration
    // names. A character without a GBK form throws before anything is written, so the old file
    // stays as it was. Text with another declaration is written without conversion.
    if (enc == "GBK" || enc == "GB2312") {
      win::ConvError err{};
      auto converted = win::Utf8ToGbk(text, &err);
      if (!converted)
        throw std::runtime_error("the text has no " + enc + " form at byte " + std::to_string(err.offset));
      bytes = std::move(*converted);
    }
    const std::string cipher = brantle::GetEncryptCfgMemToMem(bytes, brantle::FileCipherKey());
    if (!win::WriteFileAtomic(DBCFileName, cipher, false)) {
      LastErrorMsg = "FileEncrypt [" + DBCFileName + "] Err :[" +
                     brantle::GetEncryptDecryptRetMsg(brantle::kCfgFileUnreadable) + "]";
      brantle::WriteDebugLog(LastErrorMsg);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    LastErrorMsg = std::string("TDBCChangeService.SaveXmlContenttoFile err :") + e.what();
    brantle::WriteDebugLog(LastErrorMsg);
    return false;
  }
}

bool TDBCChangeService::CopyDBToQelvarWhenNoExist(const std::string& source, const std::string& dest,
                                                  bool isSqlite) {
  brantle::WriteDebugLog("begin TDBCChangeService.CopyDBToQelvarWhenNoExist");
  lastCopyMsg_.clear();
  bool result = true;
  try {
    const std::string s = win::NativePath(source);
    const std::string t = win::NativePath(dest);
    // Having nothing to copy is a success, and an existing target is kept because it may hold the
    // user's newer data. This test comes before the one for the source, so a missing source does
    // no harm once the target is there.
    if (source.empty() || dest.empty() || Exists(t)) {
      brantle::WriteDebugLog("end TDBCChangeService.CopyDBToQelvarWhenNoExist");
      return true;
    }
    if (!Exists(s)) {
      lastCopyMsg_ = "源文件[" + source + "]不存在,拷贝操作取消!";
      brantle::WriteDebugLog(lastCopyMsg_);
      return false;
    }
    const std::string folder = std::filesystem::path(t).parent_path().string();
    if (!win::DirectoryExists(folder)) {
      errno = 0;
      win::ForceDirectories(folder);
      // errno is taken at once, because the folder check that follows may overwrite it. That check
      // decides the outcome, so a folder created meanwhile by another process is accepted.
      const int err = errno;
      if (!win::DirectoryExists(folder)) {
        lastCopyMsg_ = "目录无法创建[" + dest + "], LastErr:[" + std::to_string(err) + "]!";
        brantle::WriteDebugLog(lastCopyMsg_);
        return false;
      }
    }
    // Looks again, since the target may have appeared while the folder was being made. If it
    // appears later still, CopyNoOverwrite fails with EEXIST and the call reports a failed copy.
    if (Exists(t)) {
      brantle::WriteDebugLog("测试发现目标文件已存在无须拷贝[" + dest + "]");
      return true;
    }
    brantle::WriteLog("开始拷贝数据库文件src:[" + source + "],dest:[" + dest + "]!");
    int err = 0;
    if (!CopyNoOverwrite(s, t, err)) {
      lastCopyMsg_ = "拷贝文件失败src:[" + source + "],dest:[" + dest + "],LastErr:[" + std::to_string(err) + "]!";
      brantle::WriteDebugLog(lastCopyMsg_);
      return false;
    }
    brantle::WriteLog("结束拷贝数据库文件src:[" + source + "],dest:[" + dest + "]");
    if (isSqlite) {
      // SQLite keeps recent changes of "x.db" in "x.db-wal", with "x.db-shm" as its index.
      // Leftovers beside the target belong to an earlier database and could be applied to the new
      // copy, so they are deleted even when the source has no such file. A failure here is only
      // logged; the call still answers true.
      for (const char* suffix : {"-wal", "-shm"}) {
        const std::string ts = t + suffix;
        const std::string ss = s + suffix;
        if (Exists(ts)) ::unlink(ts.c_str());
        if (Exists(ss) && !CopyOverwrite(ss, ts, err))
          brantle::WriteDebugLog("waring 拷贝文件失败src:[" + source + suffix + "],dest:[" + dest + suffix +
                                 "],LastErr:[" + std::to_string(err) + "]!");
      }
    }
  } catch (const std::exception& e) {
    lastCopyMsg_ = std::string("TDBCChangeService.CopyDBToQelvarWhenNoExist err :") + e.what();
    brantle::WriteDebugLog(lastCopyMsg_);
    result = false;
  }
  brantle::WriteDebugLog("end TDBCChangeService.CopyDBToQelvarWhenNoExist");
  return result;
}

// Answers true when every needed copy worked and the file was either saved or needed no change. A
// database copied before a later failure stays in place, and the next run finds it and does not
// copy it again.
bool TDBCChangeService::ChangeDBC() {
  brantle::WriteDebugLog("begin TDBCChangeService.ChangeDBC");
  bool changed = false;
  bool result = false;
  bool copyFailed = false;
  try {
    std::string text;
    if (GetDecryptFileContent(text) != 0) {
      brantle::WriteDebugLog("end TDBCChangeService.ChangeDBC");
      return false;
    }
    brantle::WriteDebugLog("begin LoadDBCONFIGBYXML.");
    TDBConfigDocument d = LoadDBCONFIGBYXML(text);
    brantle::WriteDebugLog("end LoadDBCONFIGBYXML.");
    if (!d.root) {
      LastErrorMsg = "LoadDBCONFIGBYXML Err  dbcXml is Nil.";
      brantle::WriteDebugLog(LastErrorMsg);
      return false;
    }
    if (!d.root.HasChildNode("DATABASES")) {
      LastErrorMsg = "waring File[" + DBCFileName + "] DATABASES Node is Nil .";
      brantle::WriteDebugLog(LastErrorMsg);
      return false;
    }
    // Taken now because the moves below edit the document in place.
    const std::string before = LogXml(*d.doc);
    TXMLDATABASESType dbs = d.root.DATABASES();
    // Moves one path element: with the copy switch the file is copied first, and a database
    // whose copy failed keeps its old path (its data would otherwise seem lost).
    auto move = [&](TXMLNodeBinding& owner, const char* pathName, const char* bakName, bool sqlite) {
      if (!owner.HasChildNode(pathName)) return;
      const std::string l = owner.GetChildText(pathName);
      if (l.empty()) return;
      // The backup element holds the relative path stored by an earlier run and wins over deriving
      // it again. With root "/home/u/Sub", "C:\App\Data\x.db" becomes "/home/u/Sub\Data\x.db" with
      // backup "\Data\x.db"; the next run builds the same path from the backup and changes
      // nothing.
      std::string r = owner.HasChildNode(bakName) ? owner.GetChildText(bakName) : std::string();
      if (r.empty()) r = ExtractRelativeDBPath(l);
      const std::string n = MakeDestPath(r);
      // The source is the same relative path below the source root, not the old path `l` from the
      // file.
      if (CopyDBFiles && !CopyDBToQelvarWhenNoExist(MakeSourcePath(r), n, sqlite)) {
        LastErrorMsg = lastCopyMsg_;
        copyFailed = true;
        // Leaves only this element; the others are still moved and saved, while copyFailed makes
        // the overall answer false.
        return;
      }
      if (n != l) {
        owner.SetChildText(pathName, n);
        owner.SetChildText(bakName, r);
        changed = true;
      }
    };
    for (int i = 0, count = dbs.Count(); i < count; ++i) {
      TXMLDATABASEType db = dbs.Item(i);
      // Only a SQLITE database has companion files to bring along.
      const bool sqlite = db.HasChildNode("CONTYPE") && db.CONTYPE() == "SQLITE";
      move(db, "LOCALDB", "LOCALDB_BAKUP", sqlite);
      if (db.HasChildNode("DETAILS")) {
        TXMLDETAILSType details = db.DETAILS();
        move(details, "DATASOURCE", "DATASOURCE_BAKUP", false);
      }
    }
    brantle::WriteDebugLog("File [" + DBCFileName + "] is Need change:[" + (changed ? "-1" : "0") + "].");
    if (!changed) {
      result = !copyFailed;
    } else {
      brantle::WriteDebugLog("before ChangeXML:\r\n" + before);
      brantle::WriteDebugLog("After ChangeXML:\r\n" + LogXml(*d.doc));
      std::string newText;
      try {
        // Formatting may throw. The fallback prints the root element, which carries no XML
        // declaration, so one is put in front; SaveXmlContenttoFile picks the byte encoding by it.
        newText = GetFormatXmlData(*d.doc, "");
        brantle::WriteDebugLog("End FormatXml:\r\n" + LogXml(*d.doc));
      } catch (const std::exception& e) {
        brantle::WriteLog(std::string("TDBCChangeService.GetFormatXmlData  waring  Err:") + e.what());
        std::ostringstream out;
        d.root.Node().print(out, "  ", pugi::format_default);
        newText = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n" + out.str();
      }
      // Kept aside because saving may overwrite LastErrorMsg. A failed save takes precedence in
      // the final message; after a good save the copy failure is reported.
      const std::string copyMsg = copyFailed ? LastErrorMsg : std::string();
      const bool saved = SaveXmlContenttoFile(newText);
      if (!saved) {
        LastErrorMsg = LastErrorMsg.empty() ? "SaveXmlContenttoFile Err." : "SaveXmlContenttoFile Err. " + LastErrorMsg;
      } else if (copyFailed) {
        LastErrorMsg = copyMsg;
      }
      result = saved && !copyFailed;
    }
  } catch (const std::exception& e) {
    LastErrorMsg = "TDBCChangeService.ChangeDBC File:[" + DBCFileName + "] ,err :[" + e.what() + "]";
    brantle::WriteDebugLog(LastErrorMsg);
    result = false;
  }
  brantle::WriteDebugLog("end TDBCChangeService.ChangeDBC");
  return result;
}

// Without a list, every sub-application and then the base application is handled; a given list is
// used exactly as it stands. One that fails is logged and the loop goes on, whereas an exception
// ends it.
bool ChangeDBCForSubApps(const std::vector<std::string>* codes, bool copyDBFiles) {
  if (!brantle::ISRunAtQelvar()) return false;
  brantle::WriteDebugLog("begin TAppInitFrame.ChangeDBC ");
  try {
    std::vector<std::string> list;
    if (codes) {
      list = *codes;
    } else {
      list = brantle::GetALLSubAppCodeList();
      list.push_back(brantle::FrameTables().Const_BaseAppCode);
    }
    const std::string userRoot = brantle::GetSubAppUserPath(brantle::FrameTables().Const_BaseAppCode);
    const std::string programDir = brantle::GetAppPath();
    // One service serves all codes, so each round must set every property before ChangeDBC, or
    // values of the previous sub-application would carry over.
    TDBCChangeService service;
    for (const std::string& code : list) {
      const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
      const std::string root = rec ? std::string(rec->RootPath) : std::string();
      std::string withDelimiter = root;
      if (!withDelimiter.empty() && withDelimiter.back() != '\\' && withDelimiter.back() != '/')
        withDelimiter += '\\';
      service.SetDestRootPath(userRoot + root);
      service.SetSourceRootPath(programDir + root);
      // The configuration file is read and saved below the program folder; only the databases move
      // to the user folder. RootPath "Sub" and DBConfig "db.xml" give "Sub\db.xml" after
      // programDir, while an empty RootPath adds no delimiter.
      service.SetDBCFileName(programDir + withDelimiter + (rec ? std::string(rec->DBConfig) : std::string()));
      service.SetCopyDBFiles(copyDBFiles);
      if (!service.ChangeDBC())
        brantle::WriteDebugLog("subApp:[" + code + "] change dbc Fail!. LastErr:[" + service.LastErrorMsg + "]");
    }
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("TAppInitFrame.ChangeDBC err :") + e.what());
  }
  brantle::WriteDebugLog("end TAppInitFrame.ChangeDBC");
  return false;
}

}  // namespace corvell
