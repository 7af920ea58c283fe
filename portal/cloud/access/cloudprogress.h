#pragma once
// The progress display of the cloud runs: the engines report (maximum, position) of their
// current step; the run maps it into its own range of the whole (base, span) and shows the
// caption with a three-diamond animation on the progress ring, or, while the splash-progress
// flag is set, as the splash's status text. One display per 100 ms unless the percentage
// changed; pending window messages are processed at most every 100 ms so that the ring and
// the status text are painted during long transfers. Free of Qt: the message pump is a hook
// the program installs (forms/cloudpump.h). GUI thread only.
#include <cstdint>
#include <functional>
#include <string>

namespace corvell::cloud {

class IProgressRing;

// Where the display goes; unset members take the defaults: the system's millisecond tick
// count, ProgressRing(), the splash's status text and the installed message pump.
struct TCloudProgressHooks {
  std::function<std::uint64_t()> ticks;
  std::function<IProgressRing&()> ring;
  std::function<void(const std::string&)> statusText;
  std::function<void()> pump;
};

inline constexpr std::uint64_t kProgressIntervalMs = 100;

class TCloudProgress {
 public:
  explicit TCloudProgress(TCloudProgressHooks hooks = {});
  void SetHooks(TCloudProgressHooks hooks);

  // Keeps caption, base and trunc(span * factor) as the span in use (returned); the last
  // display is now and no percentage was shown yet.
  int SetProgressRange(const std::string& caption, int base, double factor, int span);
  // Percent := base + trunc(position / maximum * span) (base alone for maximum <= 0); text
  // is not used. Shown when the percentage changed or more than 100 ms passed since the last
  // display: caption + "◆◇◇" / "◆◆◇" / "◆◆◆" / "◇◇◇" in turn, as the status text with the
  // splash flag, else on the ring when the percentage is above 0. Then the pump when more
  // than 100 ms passed since it last ran.
  void OnOperationProgress(const std::string& text, int maximum, int position);

  // Whether progress goes to the status text instead of the ring.
  void SetSplashProgress(bool on) { splash_ = on; }
  bool SplashProgress() const { return splash_; }
  // The ring's caption box on/off (the runs switch it on).
  void ShowRingCaption(bool show);
  // Hides the ring (the end of every run).
  void HideRing();

  // State, for the runs' logs and tests.
  int Base() const { return base_; }
  int Span() const { return span_; }
  const std::string& Caption() const { return caption_; }
  int LastPercent() const { return lastPercent_; }
  int AnimationStep() const { return step_; }
  // Back to the state after construction (the hooks stay).
  void Reset();

 private:
  std::uint64_t Now() const;
  IProgressRing& Ring() const;

  TCloudProgressHooks hooks_;
  std::string caption_;
  int base_ = 0;
  int span_ = 0;
  int step_ = 0;
  int lastPercent_ = -1;
  std::uint64_t lastShown_ = 0;
  std::uint64_t lastPump_ = 0;
  bool pumped_ = false;
  bool splash_ = false;
};

// The message pump of long runs (processes pending window messages); the program installs
// the Qt one (forms/cloudpump.h). nullptr: none. PumpCloudMessages runs the installed one.
using TCloudMessagePump = void (*)();
void SetCloudMessagePump(TCloudMessagePump pump);
void PumpCloudMessages();

}  // namespace corvell::cloud
