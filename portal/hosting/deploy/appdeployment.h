#pragma once
// The deployment status of every sub-application code the portal was asked about: present,
// to be installed (listed in the application URL list but not installed) or not
// installable, with where its package comes from. Statuses are created on the first
// question and kept for the run. GUI thread only (no lock).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "deploy/deployment.h"

namespace corvell {

class TDeploymentStatusCache {
 public:
  TDeploymentStatusCache() = default;
  virtual ~TDeploymentStatusCache() = default;
  TDeploymentStatusCache(const TDeploymentStatusCache&) = delete;
  TDeploymentStatusCache& operator=(const TDeploymentStatusCache&) = delete;

  // A new status: present (2) for a code with a sub-application record (its product code),
  // else to be installed (1) from the application centre for a code the plain URL list
  // names with an id (on the USB key the store's package when it has one), else not
  // installable (0). Never raises: a failing lookup leaves the status as far as it got.
  virtual std::unique_ptr<TAppDeploymentStatus> CreateStatus(std::string_view appCode);
  // Brings the status up to date before an installation; the base answers true.
  virtual bool Refresh(TAppDeploymentStatus& status, std::string& error);

  // The status of the code (ASCII case ignored), created and kept when there is none.
  TAppDeploymentStatus& GetStatus(std::string_view appCode);
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  std::vector<std::unique_ptr<TAppDeploymentStatus>> items_;
};

class TDeploymentStatusCacheAppCenter : public TDeploymentStatusCache {
 public:
  std::unique_ptr<TAppDeploymentStatus> CreateStatus(std::string_view appCode) override;
  // The application centre's current package of the code (through the centre client,
  // GetAppUrlCenterHelper): false with the client's last error (possibly "") when the
  // centre names none. On the USB key a store package with the same MD5 wins; then a
  // pre-downloaded package with the centre's MD5 replaces the download.
  bool Refresh(TAppDeploymentStatus& status, std::string& error) override;
};

// The process-wide cache, created on first use.
TDeploymentStatusCache& GetDeploymentStatusCache();
// Tests: drops the cache (and its statuses).
void FreeDeploymentStatusCache();

// The pre-download folder's package of an application: [46920300080000] "DownloadDir" of
// the install-path file (brantle::GetInstallPathFile) + AppCenterID + the extension of the
// url's last element. True with the file when it exists and its MD5 equals md5 (ASCII case
// ignored).
bool FindPreDownloadedPackage(std::string_view url, std::string_view appCenterId, std::string_view md5,
                              std::string& file);

}  // namespace corvell
