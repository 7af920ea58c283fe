#include "access/testing/recordingring.h"

namespace corvell::cloud::testing {
namespace {

// The ring the tests look at (the provider is a plain function).
std::shared_ptr<TRingRecorder> gRing;
IProgressRing* RecordingRing() { return gRing.get(); }

}  // namespace

void TRingRecorder::SetProgress(int percent, const std::string& text) {
  percents.push_back(percent);
  captions.push_back(text);
  visible = true;
}

void TRingRecorder::Hide() {
  ++hidden;
  visible = false;
}

std::shared_ptr<TRingRecorder> InstallRecordingRing() {
  gRing = std::make_shared<TRingRecorder>();
  SetProgressRingProvider(&RecordingRing);
  return gRing;
}

void RemoveRecordingRing() {
  SetProgressRingProvider(nullptr);
  gRing.reset();
}

}  // namespace corvell::cloud::testing
