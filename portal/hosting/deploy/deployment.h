#pragma once
// The physical steps of an on-demand installation: the package is fetched into
// "TempDeploy/" of the installation folder and checked by MD5, then placed by the installer
// program (CorvellSetup, staged beside the portal), which reports its percentage through the
// progress block. Every step reports phase, state and percent. No package is handed to the
// installer unless its MD5 was checked right before.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "deploy/jsonappurls.h"

namespace corvell {

// The deployment status of one sub-application code (deploy/appdeployment.h keeps them).
inline constexpr std::uint8_t kDeployNotInstallable = 0, kDeployToInstall = 1, kDeployPresent = 2;
inline constexpr int kSourceNone = 0, kSourcePreDownloaded = 1, kSourceStore = 2, kSourceAppCenter = 3;
struct TAppDeploymentStatus {
  std::string appCode;  // the key of the cache
  std::uint8_t state = kDeployNotInstallable;
  int source = kSourceNone;  // 1 pre-downloaded, 2 the USB key's store, 3 downloaded
  std::string packagePath;   // the package of sources 1 and 2
  std::string productCode;
  std::string version;
  std::string md5;
  sorrel::Ref<IJsonAppUrlsType> entry;  // the application's URL-list entry
  std::string url;                      // "url" of the entry
};

inline constexpr std::uint8_t kPhaseNone = 0, kPhaseDownload = 1, kPhaseInstall = 2, kPhaseStore = 3;
inline constexpr std::uint8_t kStateNone = 0, kStateStarted = 1, kStateRunning = 2, kStateDone = 3, kStateFailed = 4;

using TDeploymentProgress = std::function<void(int phase, int state, int percent)>;

// The staged installer: "CorvellSetup" in the program's folder.
std::string DefaultInstallerProgram();

// A name in the folder no file or folder has: the folder, five base-32 digits (0-9, A-V) of
// a number counted on from `start` (below 2^25), then the file name. Raises when every
// number is taken.
std::string UniqueDeployFileName(const std::string& folder, const std::string& fileName, std::uint32_t start);
std::string UniqueDeployFileName(const std::string& folder, const std::string& fileName);

class TCustomDeployment {
 public:
  explicit TCustomDeployment(TAppDeploymentStatus* status, std::string installer = DefaultInstallerProgram());
  virtual ~TCustomDeployment();
  TCustomDeployment(const TCustomDeployment&) = delete;
  TCustomDeployment& operator=(const TCustomDeployment&) = delete;

  virtual bool Install();
  virtual bool Download();
  const std::string& ErrorText() const { return errorText_; }
  std::uint8_t Phase() const { return phase_; }
  std::uint8_t State() const { return state_; }
  const std::string& DownloadedFile() const { return downloaded_; }

  TDeploymentProgress OnProgress;

 protected:
  void DownloadProgress(int engineStatus);
  void Raise(int percent);
  TAppDeploymentStatus* status_;
  std::string installer_;
  std::string downloaded_;
  std::string errorText_;
  std::uint8_t phase_ = kPhaseNone;
  std::uint8_t state_ = kStateNone;
};

class TDiskDeployment : public TCustomDeployment {
 public:
  using TCustomDeployment::TCustomDeployment;
};

// The portal on the USB key: packages come from and go to the key's store.
class TWLXDeployment : public TCustomDeployment {
 public:
  using TCustomDeployment::TCustomDeployment;
  ~TWLXDeployment() override;
  bool Install() override;
  const std::string& TempCopy() const { return tempCopy_; }

 private:
  std::string tempCopy_;
};

// The store's version, MD5 and path of a product's package (all empty when it lacks one).
void GetPackageFromWLX(std::string_view productCode, std::string& version, std::string& md5, std::string& path);
bool AddPackageToWLX(std::string_view productCode, std::string_view version, std::string_view path);

}  // namespace corvell
