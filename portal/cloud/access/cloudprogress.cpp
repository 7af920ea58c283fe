/*
 * Turns an engine's position and maximum into a percentage inside the range set by the run, and
 * shows it with an animated caption on the splash status or the ring. SetProgressRange has to
 * precede a step's reports, because OnOperationProgress computes from the base and span stored
 * there. Display and message pump keep separate clocks, so a fast-moving percentage redraws often
 * without pumping more often.
 */
#include "access/cloudprogress.h"

#include <chrono>
#include <cmath>

#include "forms/progressring.h"
#include "startup/splashstatus.h"

namespace corvell::cloud {

namespace {

TCloudMessagePump gPump = nullptr;

std::uint64_t SystemTicks() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

void SetCloudMessagePump(TCloudMessagePump pump) { gPump = pump; }

void PumpCloudMessages() {
  if (gPump) gPump();
}

TCloudProgress::TCloudProgress(TCloudProgressHooks hooks) : hooks_(std::move(hooks)) {}

void TCloudProgress::SetHooks(TCloudProgressHooks hooks) { hooks_ = std::move(hooks); }

std::uint64_t TCloudProgress::Now() const { return hooks_.ticks ? hooks_.ticks() : SystemTicks(); }

IProgressRing& TCloudProgress::Ring() const { return hooks_.ring ? hooks_.ring() : ProgressRing(); }

int TCloudProgress::SetProgressRange(const std::string& caption, int base, double factor, int span) {
  caption_ = caption;
  base_ = base;
  span_ = static_cast<int>(std::trunc(static_cast<double>(span) * factor));
  lastShown_ = Now();
  // No percentage from 0 up equals -1, so the first report of a new range is shown at once.
  lastPercent_ = -1;
  return span_;
}

void TCloudProgress::OnOperationProgress(const std::string& /*text*/, int maximum, int position) {
  int percent = base_;
  if (maximum > 0) {
    // The cast keeps the fraction: base 40, span 20, position 3 of 8 gives 7.5, cut to 7, so 47.
    percent += static_cast<int>(std::trunc(static_cast<double>(position) / maximum * span_));
  }
  const std::uint64_t now = Now();
  if (now - lastShown_ > kProgressIntervalMs || percent != lastPercent_) {
    step_ = (step_ + 1) % 4;
    std::string shown = caption_;
    for (int i = 0; i < 3; ++i) shown += i < step_ ? "◆" : "◇";
    if (splash_) {
      if (hooks_.statusText) hooks_.statusText(shown);
      else GetAppUniqInitStatus().ShowStatus(shown);
    } else if (percent > 0) {
      Ring().SetProgress(percent, shown);
    }
    lastPercent_ = percent;
    lastShown_ = now;
  }
  // pumped_ lets the first report pump whatever the clock says.
  if (!pumped_ || now - lastPump_ > kProgressIntervalMs) {
    pumped_ = true;
    lastPump_ = now;
    if (hooks_.pump) hooks_.pump();
    else PumpCloudMessages();
  }
}

void TCloudProgress::ShowRingCaption(bool show) { Ring().SetShowCaption(show); }

void TCloudProgress::HideRing() { Ring().Hide(); }

void TCloudProgress::Reset() {
  caption_.clear();
  base_ = span_ = step_ = 0;
  lastPercent_ = -1;
  lastShown_ = lastPump_ = 0;
  pumped_ = false;
  splash_ = false;
}

}  // namespace corvell::cloud
