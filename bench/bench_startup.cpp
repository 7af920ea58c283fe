// The portal's start against Qt's own: the time from starting a process to its first shown
// main window, for the staged portal (FrameCode=A01, the simulated authority answering on
// loopback) and for a bare Qt program showing one QMainWindow of the same size, both
// offscreen. One warm-up start of each, then ten of each in turn; the medians and their
// ratio are printed. Run by scripts/bench after a full build (it needs build/stage/).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "brantle/cfgcipher.h"
#include "brantle/keys.h"
#include "win/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 10;

long long MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// A copy of the staged installation in a temporary folder, its server address pointed at
// the peer, with a runtime folder and a common root of its own.
class TInstallation {
 public:
  TInstallation(const fs::path& stage, const std::string& peerUrl) {
    std::string tmpl = (fs::temp_directory_path() / "corvell_bench_XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
    dir_ = tmpl;
    for (const auto& e : fs::directory_iterator(stage)) {
      if (e.path().extension() == ".so") fs::create_symlink(e.path(), dir_ / e.path().filename());
      else fs::copy(e.path(), dir_ / e.path().filename(), fs::copy_options::recursive);
    }
    const fs::path differ = dir_ / "AppModules/DUNLIN/M7/AppComs/Difference/Differ.json";
    std::string text = ReadAll(differ);
    const std::string staged = "http://127.0.0.1:18620/";
    const size_t at = text.find(staged);
    if (at == std::string::npos) throw std::runtime_error("no server address in " + differ.string());
    text.replace(at, staged.size(), peerUrl + "/");
    WriteAll(differ, text);
    // The base application without its module "01099": the measured start does not log in
    // (the login step would wait for the operator in the declaration client's wizard).
    std::string base = ReadAll(fs::path(CORVELL_SOURCE_DIR) / "install/AppComs/Main/Base.app.plain");
    const size_t code = base.find("<MODULECODE>01099</MODULECODE>");
    if (code != std::string::npos) {
      const size_t from = base.rfind("<MODULE>", code);
      const size_t to = base.find("</MODULE>", code);
      if (from == std::string::npos || to == std::string::npos) throw std::runtime_error("a broken base descriptor");
      base.erase(from, to + std::string("</MODULE>").size() - from);
    }
    WriteAll(dir_ / "AppComs/Main/Base.app", brantle::GetEncryptCfgMemToMem(base, brantle::ConfigFileKey()));
    // The network time asks a loopback port nobody serves: no answer, local time.
    fs::create_directories(dir_ / "AppComs/Main");
    WriteAll(dir_ / "AppComs/Main/ZevoCommon.ini",
             "[SysCofig]\nTimeSvcURL=http://127.0.0.1:9/\nTimeSvcURL2=http://127.0.0.1:9/\n"
             "TimeSvcDefaultURL=http://127.0.0.1:9/\n");
    fs::create_directory(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~TInstallation() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
};

// Runs the program to its end (two minutes at most) and answers its exit code.
int RunToEnd(const std::string& program, const std::vector<std::string>& args) {
  const win::DWORD pid = win::CreateProcess(program, args);
  if (pid == 0) throw std::runtime_error("cannot start " + program);
  int code = 0;
  if (!win::WaitForProcess(pid, 120000, code)) {
    win::TerminateProcess(pid, 1);
    win::WaitForProcess(pid, win::INFINITE, code);
    throw std::runtime_error(program + " did not end within two minutes");
  }
  return code;
}

struct TPortalShow {
  double ms;
  int width, height;
};

TPortalShow StartPortal(const TInstallation& inst) {
  const std::string program = (inst.Dir() / "Corvell").string();
  const long long t0 = MonotonicNs();
  const win::DWORD pid = win::CreateProcess(program, {"FrameCode=A01"});
  if (pid == 0) throw std::runtime_error("cannot start " + program);
  int code = 0;
  if (!win::WaitForProcess(pid, 120000, code)) {
    win::TerminateProcess(pid, 1);
    win::WaitForProcess(pid, win::INFINITE, code);
    throw std::runtime_error("the portal did not end within two minutes");
  }
  // The daily logs (a start may pass midnight) hold the line under the process's id.
  std::string text;
  for (const auto& e : fs::directory_iterator(inst.Dir() / "Log")) text += ReadAll(e.path());
  const std::regex line("\\[" + std::to_string(pid) + R"(\] bench: first show at (\d+) ns, (\d+)x(\d+))");
  std::smatch m;
  if (!std::regex_search(text, m, line))
    throw std::runtime_error("the portal (exit code " + std::to_string(code) + ") logged no first show in " +
                             (inst.Dir() / "Log").string());
  const long long shown = std::stoll(m[1]);
  return {static_cast<double>(shown - t0) / 1e6, std::stoi(m[2]), std::stoi(m[3])};
}

double StartBare(const std::string& program, int width, int height, const fs::path& mark) {
  fs::remove(mark);
  const long long t0 = MonotonicNs();
  const int code = RunToEnd(program, {std::to_string(width), std::to_string(height), mark.string()});
  const std::string text = ReadAll(mark);
  if (code != 0 || text.empty()) throw std::runtime_error("the bare window program failed (" + std::to_string(code) + ")");
  return static_cast<double>(std::stoll(text) - t0) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main() {
  try {
    const fs::path stage = CORVELL_STAGE_DIR;
    if (!fs::exists(stage / "Corvell"))
      throw std::runtime_error("no staged portal in " + stage.string() + " (build the whole tree first)");
    sim::authority::TAuthorityPeer peer;
    peer.ExpectTransport(sim::authority::TTransportKind::WinInet);
    peer.ServeInstallationRoutes();
    TInstallation inst(stage, peer.BaseUrl());

    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_RUNTIME_DIR", (inst.Dir() / "run").c_str(), 1);
    ::setenv("CORVELL_COMMON_ROOT", (inst.Dir() / "common").c_str(), 1);
    ::setenv("CORVELL_BENCH_EXIT_AFTER_SHOW", "1", 1);
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", 0);

    const std::string bare = BARE_WINDOW_PROGRAM;
    const fs::path mark = inst.Dir() / "bare_shown.txt";
    // Warm-up: the first start of an installation does first-start work, and both
    // programs' files come into the page cache.
    const TPortalShow first = StartPortal(inst);
    StartBare(bare, first.width, first.height, mark);

    std::vector<double> portal, window;
    for (int i = 0; i < kRuns; ++i) {
      portal.push_back(StartPortal(inst).ms);
      window.push_back(StartBare(bare, first.width, first.height, mark));
    }
    const double p = Median(portal), w = Median(window);
    std::printf("main window %dx%d, offscreen, %d starts each after one warm-up\n", first.width, first.height, kRuns);
    std::printf("portal (FrameCode=A01)   median %8.1f ms\n", p);
    std::printf("bare QMainWindow         median %8.1f ms\n", w);
    std::printf("ratio portal / bare      %8.2f\n", p / w);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_startup: %s\n", e.what());
    return 1;
  }
}
