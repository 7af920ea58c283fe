/*
 * Keeps two process-wide hooks, an atomic pointer to a message center it does not own and a
 * mutex-guarded provider for the current main company.
 */
#include "brantle/msgcenter.h"

#include <atomic>
#include <mutex>

namespace brantle {
namespace {

std::atomic<IMessageCenter*> gCenter{nullptr};
std::mutex gMutex;
std::function<std::string()> gMainCompany;

}  // namespace

IMessageCenter* GetMessageCenter() { return gCenter.load(); }
void SetMessageCenter(IMessageCenter* center) { gCenter.store(center); }

std::string GetCurMainCompany() {
  std::function<std::string()> provider;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Copied under the lock and called outside it, so a provider may replace itself without a
    // deadlock.
    provider = gMainCompany;
  }
  return provider ? provider() : std::string();
}

void SetCurMainCompanyProvider(std::function<std::string()> provider) {
  std::lock_guard<std::mutex> lock(gMutex);
  gMainCompany = std::move(provider);
}

bool IsOnlyDsSystem() { return false; }

}  // namespace brantle
