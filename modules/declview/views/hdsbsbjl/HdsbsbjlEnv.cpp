/*
 * Connects the records and detail presenters to the running services, largely by passing calls on
 * to accessors and to code of other views. The only state is a process-wide replaceable clock,
 * which SetClock writes and Today reads under g_mutex.
 */
#include "views/hdsbsbjl/HdsbsbjlEnv.h"

#include <mutex>

#include "baseservice/services.h"
#include "views/ExportFiles.h"
#include "views/accessors.h"
#include "views/hdsb/ViewHdsbMx.h"
#include "views/jfgzsb/JfgzsbEnv.h"

namespace dunmere::hdsbsbjl {
namespace {
std::mutex g_mutex;
THdsbsbjlServicesEnv::TClock& Clock() {
  // Allocated on first use and not destroyed, so the clock stays usable while other static objects
  // are torn down at exit.
  static auto* clock = new THdsbsbjlServicesEnv::TClock();
  return *clock;
}
}  // namespace

void THdsbsbjlServicesEnv::SetClock(TClock clock) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Clock() = std::move(clock);
}

sorrel::Ref<declservice::IPaymentMgr> THdsbsbjlServicesEnv::PaymentMgr() {
  sorrel::Ref<declservice::IPaymentMgr> mgr;
  GetPaymentMgr(mgr);
  return mgr;
}

void THdsbsbjlServicesEnv::ShowDeclaredDetail(int recordId, int sbms, int sbzt, const std::string& yzpzxh) {
  hdsb::ShowDeclaredDetail(recordId, sbms, sbzt, yzpzxh);
}

win::TDateTime THdsbsbjlServicesEnv::Today() {
  TClock clock;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    clock = Clock();
  }
  // The copy is called after the lock is released, so a clock that itself calls SetClock or Today
  // does not deadlock on the non-recursive mutex.
  return clock ? clock() : win::Date();
}

void THdsbsbjlServicesEnv::DictItems(std::string_view kind, std::vector<std::string>& names,
                                     std::vector<std::string>& codes) {
  jfgzsb::TJfgzsbServicesEnv("").DictItems(kind, names, codes);
}

std::string THdsbsbjlServicesEnv::M7Path() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  std::string path = pm->GetSubAppPath("M7");
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

bool THdsbsbjlServicesEnv::CopyNewFile(const std::string& from, const std::string& to) {
  return CopyToNewFile(from, to);
}

}  // namespace dunmere::hdsbsbjl
