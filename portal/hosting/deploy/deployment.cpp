/*
 * Fetches an application's package, checks its MD5 and runs the installer on it, reporting phase,
 * state and percent through OnProgress. Download leaves a verified file in downloaded_; Install
 * takes either that file or the status's packagePath, so for sources other than 1 and 2 a
 * successful Download has to come first. TWLXDeployment wraps the same Install with a temporary
 * copy before it and a hand-over to the store after it. Both classes work on a
 * TAppDeploymentStatus they do not own, which must outlive them, and their destructors remove the
 * temporary files.
 */
#include "deploy/deployment.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/paramstr.h"
#include "deploy/downloadhelper.h"
#include "deploy/sharemem.h"
#include "startup/fileutil.h"
#include "win/errors.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/text.h"

namespace corvell {
namespace fs = std::filesystem;
namespace {

std::string Fill(std::string text, std::initializer_list<std::string> values) {
  for (const auto& v : values) {
    const auto s = text.find("%s"), d = text.find("%d");
    // npos is the largest size_t, so the minimum is the earlier placeholder of the two kinds, or
    // the only one present; it equals npos just when neither is left.
    const auto pos = std::min(s, d);
    if (pos == std::string::npos) break;
    text.replace(pos, 2, v);
  }
  return text;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as a
  // taken name.
  return fs::exists(fs::symlink_status(path, ec)) || fs::is_symlink(fs::symlink_status(path, ec));
}

// Five digits of five bits cover exactly the 25 bits of the caller's range, lowest digit last. For
// example, 33 is 1 * 32 + 1 and becomes "00011".
std::string Base32(std::uint32_t n) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string out(5, '0');
  for (int i = 4; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = digits[n & 31];
    n >>= 5;
  }
  return out;
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

std::string DefaultInstallerProgram() { return win::ProgramDir() + "CorvellSetup"; }

// Tries the numbers after start in turn, wrapping at 2^25, and start itself last; coming back to
// it means that every name was taken. With start 0 and "a.exe" the first candidate is
// "00001a.exe". The name is only found free, not reserved: the file is not created here.
std::string UniqueDeployFileName(const std::string& folder, const std::string& fileName, std::uint32_t start) {
  constexpr std::uint32_t kRange = 1u << 25;
  start %= kRange;
  std::uint32_t n = start;
  const std::string base = WithSlash(folder);
  for (;;) {
    n = (n + 1) % kRange;
    const std::string candidate = base + Base32(n) + fileName;
    if (!Exists(candidate)) return candidate;
    if (n == start) throw std::runtime_error(Fill("由于文件夹“%s”中文件过多，无法在其中创建文件", {folder}));
  }
}

std::string UniqueDeployFileName(const std::string& folder, const std::string& fileName) {
  std::random_device device;
  return UniqueDeployFileName(folder, fileName, device() % (1u << 25));
}

TCustomDeployment::TCustomDeployment(TAppDeploymentStatus* status, std::string installer)
    : status_(status), installer_(std::move(installer)) {}

TCustomDeployment::~TCustomDeployment() {
  // downloaded_ is set only after the MD5 check succeeded. In debug mode the package is kept on
  // disk.
  if (!downloaded_.empty() && !brantle::IsDebug()) {
    std::error_code ec;
    fs::remove(downloaded_, ec);
  }
}

void TCustomDeployment::Raise(int percent) {
  if (OnProgress) OnProgress(phase_, state_, percent);
}

// Without a listener, engine statuses 0 to 3 are translated into state_ and others are ignored.
// With one, the state is reported as running and the percent comes from the current bar: position
// 50 of 200 gives 25. A bar without a positive maximum gives 0, which also avoids dividing by
// zero.
void TCustomDeployment::DownloadProgress(int engineStatus) {
  if (!OnProgress) {
    static const std::uint8_t states[] = {kStateStarted, kStateRunning, kStateDone, kStateFailed};
    if (engineStatus >= 0 && engineStatus <= 3) state_ = states[engineStatus];
    return;
  }
  int percent = 0;
  if (auto* model = GetDownloadHelper().Model(); model && model->currentBar.max > 0) {
    const double p = static_cast<double>(model->currentBar.Position()) / model->currentBar.max * 100.0;
    percent = std::min(100, static_cast<int>(p));
  }
  state_ = kStateRunning;
  OnProgress(phase_, kStateRunning, percent);
}

bool TCustomDeployment::Download() {
  bool result = false;
  auto& engine = GetDownloadHelper();
  try {
    const std::string url = status_ ? status_->url : std::string();
    if (url.empty()) {
      state_ = kStateFailed;
    } else {
      // Without any separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole
      // address becomes the name. An address ending in "/" gives an empty name and fails below.
      const std::string name = url.substr(url.find_last_of("/\\") + 1);
      if (name.empty()) {
        errorText_ = Fill("下载文件[%s]不存在。", {url});
        state_ = kStateFailed;
      } else {
        const std::string folder = win::InstallDir() + "TempDeploy/";
        fs::create_directories(folder);
        const std::string target = UniqueDeployFileName(folder, name);
        engine.EnsureModel();
        phase_ = kPhaseDownload;
        // The handler captures this while the engine comes from a shared accessor, so it is taken
        // off again after the transfer and in the exception handler; left in place, it could call
        // into a destroyed deployment.
        engine.OnProgress = [this](void*, int status) { DownloadProgress(status); };
        engine.AddFile(url, target, 0);
        const int code = engine.Download();
        engine.OnProgress = nullptr;
        if (code != 0) {
          errorText_ = engine.Model()->status.value.Text();
          state_ = kStateFailed;
        } else {
          state_ = kStateDone;
          const std::string actual = GetFileMD5(target);
          // An empty expected MD5 is a failure too: a package that cannot be compared is not
          // accepted, even though the transfer itself succeeded.
          if (!win::SameTextAscii(actual, status_->md5) || status_->md5.empty()) {
            errorText_ = Fill("下载文件[%s]Md5校验失败。", {target});
            state_ = kStateFailed;
            brantle::WriteLog(Fill("下载文件MD5:[%s],服务端返回MD5:[%s],File:[%s]", {actual, status_->md5, target}));
          } else {
            downloaded_ = target;
            result = true;
          }
        }
      }
    }
  } catch (const std::exception& e) {
    engine.OnProgress = nullptr;
    brantle::WriteDebugLog(Fill("PerformDownload Exception: [%s].", {e.what()}));
    errorText_ = e.what();
    state_ = kStateFailed;
    result = false;
  }
  // A failure before the transfer began leaves no phase set; the final report should still name
  // the download phase.
  if (phase_ == kPhaseNone) phase_ = kPhaseDownload;
  Raise(state_ == kStateDone && result ? 100 : 0);
  return result;
}

bool TCustomDeployment::Install() {
  const int source = status_ ? status_->source : 0;
  // For sources 1 and 2 the package already lies on disk and the status names it; otherwise it is
  // what Download left, which is empty when Download failed or was not called.
  const std::string package = (source == 1 || source == 2) ? status_->packagePath : downloaded_;
  std::error_code ec;
  if (package.empty() || !fs::is_regular_file(package, ec)) {
    errorText_ = Fill("安装包[%s]不存在。", {package});
    state_ = kStateFailed;
    return false;
  }
  phase_ = kPhaseInstall;
  // The exact file handed to the installer is checked right before it starts.
  const std::string expected = status_ ? status_->md5 : std::string();
  const std::string actual = GetFileMD5(package);
  if (expected.empty() || !win::SameTextAscii(actual, expected)) {
    errorText_ = Fill("安装包[%s]Md5校验失败。", {package});
    brantle::WriteLog(Fill("安装包MD5:[%s],期望MD5:[%s],File:[%s]", {actual, expected, package}));
    state_ = kStateFailed;
    Raise(0);
    return false;
  }

  std::vector<std::string> arguments{package};
  if (brantle::IsDebug()) {
    const std::string logFolder = win::InstallDir() + "Log/";
    fs::create_directories(logFolder, ec);
    arguments.push_back("/Log=" + logFolder + fs::path(package).stem().string() + "_" + std::to_string(::getpid()) + ".log");
  }
  if (brantle::ISRunAtQelvar()) arguments.push_back("/FromWLX");
  arguments.push_back("/VERYSILENT");
  std::string dir = win::InstallDir();
  // The installer gets the folder without its final "/", but a bare "/" stays as it is.
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  arguments.push_back("/DIR=" + dir);
  // This text serves the log alone; the process receives the argument list itself. The loop starts
  // at 1 because the package is logged separately, and the part after "=" is quoted, as in
  // /DIR="/opt/x".
  std::string cmd;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const auto eq = arguments[i].find('=');
    cmd += " " + (eq == std::string::npos ? arguments[i] : arguments[i].substr(0, eq + 1) + Quoted(arguments[i].substr(eq + 1)));
  }

  bool ok = false;
  try {
    // The block is named after the package and opened before the process starts, and it stays
    // alive through the whole wait because the loop reads the installer's progress from it.
    TShareMemoryFile block(InstallerBlockName(package), kShareMemWrite, kInstallerBlockSize);
    state_ = kStateStarted;
    brantle::WriteDebugLog(Fill("begin WinExecAndWait32_VUSKProcess File:[%s] cmd:[%s]", {package, cmd}));
    const win::DWORD pid = win::CreateProcess(installer_, arguments, fs::path(package).parent_path().string());
    if (pid == 0) {
      // The error code is read first, before building the message or logging could change it.
      const win::DWORD code = win::GetLastError();
      errorText_ = "[" + std::to_string(code) + "]" + win::SysErrorMessage(code);
      brantle::WriteDebugLog("TCustomDeployment.WinInnoExecAndWait32 CreateProcess Failed: " + errorText_);
      state_ = kStateFailed;
    } else {
      int exitCode = 0;
      for (;;) {
        const bool ended = win::WaitForProcess(pid, 100, exitCode);
        state_ = kStateRunning;
        // The block is read once more after the process has ended, so the last progress value is
        // still reported. An empty or unreadable "Per" counts as 0, a negative one is not
        // reported, and one above 100 is cut to 100.
        const std::string per = brantle::ReadParamValue(block.ReadText(), "Per");
        int value = 0;
        try {
          value = per.empty() ? 0 : std::stoi(per);
        } catch (...) {
          value = 0;
        }
        if (value >= 0) Raise(std::min(value, 100));
        if (ended) break;
      }
      brantle::WriteDebugLog("TCustomDeployment.WinInnoExecAndWait32 GetExitCodeProcess: ExitCode=" + std::to_string(exitCode));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (exitCode != 0) {
        errorText_ = Fill("安装包[%s]安装失败，退出码：%d", {package, std::to_string(exitCode)});
        state_ = kStateFailed;
      } else {
        state_ = kStateDone;
        ok = true;
      }
    }
  } catch (const std::exception& e) {
    errorText_ = e.what();
    state_ = kStateFailed;
    ok = false;
  }
  Raise(ok ? 100 : 0);
  if (!ok) {
    brantle::WriteDebugLog(Fill("WinExecAndWait32_VUSKProcess File:[%s] cmd:[%s] Fail [%s]", {package, cmd, errorText_}));
    return false;
  }
  brantle::WriteDebugLog(Fill("End WinExecAndWait32_VUSKProcess File:[%s] cmd:[%s]", {package, cmd}));
  return true;
}

TWLXDeployment::~TWLXDeployment() {
  if (!tempCopy_.empty() && !brantle::IsDebug()) {
    std::error_code ec;
    fs::remove(tempCopy_, ec);
  }
}

// For source 2 the installer runs on a copy in TempDeploy, and the status is pointed to that copy
// before the base Install reads packagePath. Any exception while copying ends the attempt before
// the installer starts.
bool TWLXDeployment::Install() {
  std::string toStore = downloaded_;
  const int source = status_ ? status_->source : 0;
  try {
    if (source == 2) {
      const std::string folder = win::InstallDir() + "TempDeploy/";
      fs::create_directories(folder);
      tempCopy_ = UniqueDeployFileName(folder, fs::path(status_->packagePath).filename().string());
      fs::copy_file(status_->packagePath, tempCopy_);
      status_->packagePath = tempCopy_;
    } else if (source == 1) {
      toStore = status_->packagePath;
    }
  } catch (const std::exception& e) {
    errorText_ = e.what();
    state_ = kStateFailed;
    return false;
  }
  const bool result = TCustomDeployment::Install();
  std::error_code ec;
  // Storing follows only a successful installation and does not change the return value: if it
  // fails, state_ says failed but the result is still true, as the application is installed.
  // Source 2 is left out of storing.
  if (result && brantle::ISRunAtQelvar() && !toStore.empty() && fs::exists(toStore, ec) && source != 2) {
    phase_ = kPhaseStore;
    state_ = kStateStarted;
    state_ = kStateRunning;
    Raise(0);
    try {
      if (!AddPackageToWLX(status_->productCode, status_->version, toStore)) {
        brantle::WriteLog(Fill("WLXAddApp Failed: %s, %s.", {status_->productCode, toStore}));
        state_ = kStateFailed;
      } else {
        state_ = kStateDone;
      }
    } catch (const std::exception& e) {
      brantle::WriteDebugLog(Fill("SetPackageToWLX Exception: [%s].", {e.what()}));
      state_ = kStateFailed;
    }
  }
  return result;
}

void GetPackageFromWLX(std::string_view productCode, std::string& version, std::string& md5, std::string& path) {
  brantle::WriteDebugLog("GetPackageFromWLX begin: " + std::string(productCode));
  // The outputs are emptied first, so any answer other than 1 leaves all three as "" and a caller
  // can tell by the empty path that there is no package.
  version.clear();
  md5.clear();
  path.clear();
  std::string buffer;
  buffer.reserve(1048576);
  const int answer = brantle::WLXExistApp(productCode, "", buffer);
  if (answer == 1) {
    // Going through c_str() cuts the text at its first zero byte, so nothing behind the terminator
    // reaches the parameter reader.
    const std::string text(buffer.c_str());
    path = brantle::ReadParamValue(text, "AppPath");
    version = brantle::ReadParamValue(text, "AppVersion");
    md5 = brantle::ReadParamValue(text, "MD5");
  }
  brantle::WriteDebugLog("GetPackageFromWLX end: result=" + std::to_string(answer));
}

bool AddPackageToWLX(std::string_view productCode, std::string_view version, std::string_view path) {
  brantle::WriteDebugLog("SetPackageToWLX begin: " + std::string(productCode) + " " + std::string(version) + " " + std::string(path));
  std::string params = brantle::SetParamValue("", "AppId", productCode);
  params = brantle::SetParamValue(params, "AppVersion", version);
  params = brantle::SetParamValue(params, "AppPath", path);
  // The text is held to 1048575 bytes, one below 1 MiB; a longer one loses its end, where AppPath
  // was added last.
  if (params.size() >= 1048576) params.resize(1048575);
  const int answer = brantle::WLXAddApp(0, nullptr, params);
  brantle::WriteDebugLog("SetPackageToWLX end: result=" + std::to_string(answer));
  // Here 0 means success, unlike WLXExistApp above, where 1 is the answer that counts as found.
  return answer == 0;
}

}  // namespace corvell
