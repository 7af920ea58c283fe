/*
 * Works out where an application's package comes from and remembers the answer per application
 * code. GetStatus looks in the cache and, for a code not seen yet, calls the virtual CreateStatus,
 * which uses local records and the plain URL list. Refresh then asks the application-centre client
 * and rewrites the same status before an installation, preferring a local package whose MD5 agrees
 * with the centre's. The cache lives in one process-wide slot, so statuses last until that slot is
 * reset.
 */
#include "deploy/appdeployment.h"

#include <exception>

#include "brantle/frame.h"
#include "brantle/installpath.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "deploy/appcenter.h"
#include "startup/fileutil.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

constexpr const char* kPreDownloadSection = "46920300080000";
constexpr const char* kPreDownloadKey = "DownloadDir";

// The search resumes behind the value just inserted, so a "%s" inside a value is not taken for a
// placeholder: "[%s][%s]" with "%s" and "x" gives "[%s][x]". Surplus values are dropped and
// surplus placeholders stay in the text.
std::string Fill(std::string text, std::initializer_list<std::string_view> values) {
  std::size_t from = 0;
  for (const auto v : values) {
    const std::size_t pos = text.find("%s", from);
    if (pos == std::string::npos) break;
    text.replace(pos, 2, v);
    from = pos + v.size();
  }
  return text;
}

// The extension (with its ".") of the address's last element, "/" read as "\".
std::string UrlExtension(std::string_view url) {
  const std::size_t slash = url.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(last.substr(dot));
}

// The pre-download folder's path of the file name; "" when the folder is not configured.
std::string PreDownloadPath(const std::string& fileName) {
  brantle::WriteDebugLog("begin GetPreDowloadSoftPath ");
  std::string path;
  try {
    const std::string ini = brantle::GetInstallPathFile();
    if (win::FileExists(ini)) {
      // Trimming makes a folder of blanks count as not configured. The joined path is returned
      // without looking whether the file exists; that is the caller's check.
      const std::string folder = win::Trim(ReadIniString(ini, kPreDownloadSection, kPreDownloadKey, ""));
      if (IniKeyExists(ini, kPreDownloadSection, kPreDownloadKey) && !folder.empty()) {
        path = win::NativePath(folder + "\\" + fileName);
      } else {
        brantle::WriteDebugLog(
            Fill("ReadIniValueStr 失败 Sec:[%s],Ident:[%s], Path:[%s]", {kPreDownloadSection, kPreDownloadKey, ini}));
      }
    } else {
      brantle::WriteDebugLog(Fill("未找到文件[%s]", {ini}));
    }
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("GetPreDowloadSoftPath err :") + e.what());
  }
  brantle::WriteDebugLog("end GetPreDowloadSoftPath");
  return path;
}

// The function-local static is built on the first call, so the slot does not depend on the
// initialisation order of other globals.
std::unique_ptr<TDeploymentStatusCache>& CacheSlot() {
  static std::unique_ptr<TDeploymentStatusCache> cache;
  return cache;
}

}  // namespace

bool FindPreDownloadedPackage(std::string_view url, std::string_view appCenterId, std::string_view md5,
                              std::string& file) {
  file.clear();
  brantle::WriteDebugLog(Fill("应用中心预下载地址为[%s].", {url}));
  // The local file is named after the application, not after the download: "A12" with an address
  // ending in "/setup.exe" is looked up as "A12.exe".
  const std::string fileName = std::string(appCenterId) + UrlExtension(url);
  const std::string path = PreDownloadPath(fileName);
  if (path.empty() || !win::FileExists(path)) {
    brantle::WriteDebugLog(Fill("未找到预下载文件[%s]!", {fileName}));
    return false;
  }
  const std::string actual = GetFileMD5(path);
  // An empty result must be refused by itself, because it would otherwise compare equal to an
  // empty expected MD5.
  if (!actual.empty() && win::SameTextAscii(actual, md5)) {
    file = path;
    return true;
  }
  brantle::WriteDebugLog(Fill("预下载文件[%s],md5[%s] 与应用中心md5[%s] 值不一致!", {path, actual, md5}));
  return false;
}

std::unique_ptr<TAppDeploymentStatus> TDeploymentStatusCache::CreateStatus(std::string_view appCode) {
  auto status = std::make_unique<TAppDeploymentStatus>();
  status->appCode = std::string(appCode);
  try {
    // A sub-application record settles the matter at once: the early return leaves the URL list
    // unread and the status without entry, address or package.
    if (const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(appCode)) {
      status->productCode = rec->ProductCode.str();
      status->state = kDeployPresent;
      return status;
    }
    std::string id;
    sorrel::Ref<IJsonAppUrlsType> entry = GetAppUrlsHelper().FindByAppCode(appCode, id);
    if (entry && !id.empty()) {
      status->productCode = id;
      status->version = entry->Get_ver();
      status->state = kDeployToInstall;
      status->source = kSourceAppCenter;
      status->entry = entry;
      status->url = entry->Get_url();
      status->packagePath.clear();
      if (brantle::ISRunAtQelvar()) {
        std::string version, md5, path;
        GetPackageFromWLX(id, version, md5, path);
        if (!path.empty() && win::FileExists(path)) {
          status->version = version;
          status->md5 = md5;
          status->source = kSourceStore;
          status->packagePath = path;
        }
      }
    }
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("CreateStatus err :") + e.what());
  } catch (...) {
  }
  return status;
}

bool TDeploymentStatusCache::Refresh(TAppDeploymentStatus&, std::string&) { return true; }

// The items are held by unique_ptr, so a returned reference stays valid when a later question
// makes the vector grow. A found status is returned as it was stored, without looking again
// whether the application has been installed since.
TAppDeploymentStatus& TDeploymentStatusCache::GetStatus(std::string_view appCode) {
  for (const auto& s : items_)
    if (win::SameTextAscii(s->appCode, appCode)) return *s;
  items_.push_back(CreateStatus(appCode));
  return *items_.back();
}

std::unique_ptr<TAppDeploymentStatus> TDeploymentStatusCacheAppCenter::CreateStatus(std::string_view appCode) {
  std::unique_ptr<TAppDeploymentStatus> status = TDeploymentStatusCache::CreateStatus(appCode);
  status->appCode = std::string(appCode);
  return status;
}

bool TDeploymentStatusCacheAppCenter::Refresh(TAppDeploymentStatus& status, std::string& error) {
  TAppUrlCenterHelper& centre = GetAppUrlCenterHelper();
  std::string id;
  sorrel::Ref<IJsonAppUrlsType> entry = centre.FindByAppCode(status.appCode, id);
  if (!entry || id.empty()) {
    error = centre.LastError();
    return false;
  }
  // The status is first reset completely to a download from the centre. Clearing packagePath
  // matters on a repeated call, where a local package chosen last time must not linger once it no
  // longer qualifies.
  status.productCode = id;
  status.version = entry->Get_ver();
  status.state = kDeployToInstall;
  status.source = kSourceAppCenter;
  status.entry = entry;
  status.url = entry->Get_url();
  status.packagePath.clear();
  status.md5 = entry->Get_md5();
  try {
    if (brantle::ISRunAtQelvar()) {
      std::string version, md5, path;
      GetPackageFromWLX(id, version, md5, path);
      // Only the package's origin, path and version are taken from the store; status.md5 keeps the
      // centre's value, which the installation later compares with the file. On a mismatch or a
      // missing file the download set up above stays in force.
      if (win::SameTextAscii(md5, status.md5)) {
        if (!path.empty() && win::FileExists(path)) {
          status.version = version;
          status.source = kSourceStore;
          status.packagePath = path;
        } else {
          brantle::WriteLog(Fill("未找到凯瓦匣productCode[%s]对应的文件[%s]将采用应用中心获取模式!", {id, path}));
        }
      } else {
        brantle::WriteLog(Fill("发现凯瓦匣productCode[%s]开放区文件Md5[%s], 与应用中心Md5[%s]不一致, 将采用应用中心获取模式!",
                               {id, md5, status.md5}));
      }
    }
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("Refresh err :") + e.what());
  } catch (...) {
  }
  // Reached with this source only if the store supplied nothing, so a store package takes
  // precedence over a pre-downloaded one.
  if (status.source == kSourceAppCenter) {
    std::string file;
    if (FindPreDownloadedPackage(status.url, entry->Get_AppCenterID(), status.md5, file)) {
      status.version.clear();
      status.source = kSourcePreDownloaded;
      status.packagePath = file;
    }
  }
  return true;
}

TDeploymentStatusCache& GetDeploymentStatusCache() {
  auto& slot = CacheSlot();
  if (!slot) slot = std::make_unique<TDeploymentStatusCacheAppCenter>();
  return *slot;
}

// References obtained from GetStatus end with the cache; the next GetDeploymentStatusCache call
// starts an empty one.
void FreeDeploymentStatusCache() { CacheSlot().reset(); }

}  // namespace corvell
