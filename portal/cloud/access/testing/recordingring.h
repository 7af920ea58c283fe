#pragma once
// A progress ring for the workflow's tests: records what the runs show on it.
#include <memory>
#include <string>
#include <vector>

#include "forms/progressring.h"

namespace corvell::cloud::testing {

class TRingRecorder : public IProgressRing {
 public:
  void SetProgress(int percent, const std::string& caption) override;
  void Hide() override;
  void SetFirstColor(TCakeColor c) override { first = c; }
  void SetSecondColor(TCakeColor c) override { second = c; }
  void SetKnobColor(TCakeColor c) override { knob = c; }
  void SetShowCaption(bool show) override { caption = show; }

  std::vector<int> percents;
  std::vector<std::string> captions;
  int hidden = 0;
  TCakeColor first = 0, second = 0, knob = 0;
  bool caption = false;
  bool visible = false;  // shown and not hidden since
};

// A new recording ring as the one the workflow's ring provider answers.
std::shared_ptr<TRingRecorder> InstallRecordingRing();
// No ring provider again; the recording ring is let go.
void RemoveRecordingRing();

}  // namespace corvell::cloud::testing
