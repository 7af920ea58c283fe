/*
 * Routes progress to the ring of the installed provider and falls back to one shared ring that
 * ignores every call, both without a provider and when the provider answers null.
 */
#include "forms/progressring.h"

namespace corvell::cloud {
namespace {

class TSilentRing final : public IProgressRing {
 public:
  void SetProgress(int, const std::string&) override {}
  void Hide() override {}
  void SetFirstColor(TCakeColor) override {}
  void SetSecondColor(TCakeColor) override {}
  void SetKnobColor(TCakeColor) override {}
  void SetShowCaption(bool) override {}
};

TProgressRingProvider g_provider = nullptr;

}  // namespace

IProgressRing& ProgressRing() {
  static TSilentRing silent;
  if (g_provider) {
    if (IProgressRing* ring = g_provider()) return *ring;
  }
  return silent;
}

void SetProgressRingProvider(TProgressRingProvider provider) { g_provider = provider; }

}  // namespace corvell::cloud
