#pragma once
// The progress ring of long cloud runs as the cloud workflow sees it: a small interface
// free of Qt, so code that does not link Qt Widgets reports progress through it. The
// Qt painter of forms/progresscake.h implements it; the program installs it once with
// corvell::cloud::UseProgressCake() (forms/progresscake.h) and the workflow calls
//
//   corvell::cloud::ProgressRing().SetProgress(percent, caption);
//   corvell::cloud::ProgressRing().Hide();
//
// Until a ring is installed ProgressRing() answers a ring that shows nothing, so the
// workflow runs headless (tools, tests) unchanged. GUI thread only.
#include <cstdint>
#include <string>

namespace corvell::cloud {

// A colour $00BBGGRR, as the platform's RGB macro builds it.
using TCakeColor = std::uint32_t;

constexpr TCakeColor CakeRGB(int r, int g, int b) {
  return static_cast<TCakeColor>(r & 0xFF) | (static_cast<TCakeColor>(g & 0xFF) << 8) |
         (static_cast<TCakeColor>(b & 0xFF) << 16);
}
constexpr int CakeRed(TCakeColor c) { return static_cast<int>(c & 0xFF); }
constexpr int CakeGreen(TCakeColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int CakeBlue(TCakeColor c) { return static_cast<int>((c >> 16) & 0xFF); }

class IProgressRing {
 public:
  // Percent clamped to 0..100; caption UTF-8. Shows the ring (or brings it to the front).
  virtual void SetProgress(int percent, const std::string& caption) = 0;
  virtual void Hide() = 0;
  // Stored; used from the next drawing on.
  virtual void SetFirstColor(TCakeColor colour) = 0;
  virtual void SetSecondColor(TCakeColor colour) = 0;
  virtual void SetKnobColor(TCakeColor colour) = 0;
  // Whether the caption is shown in its dark box under the ring.
  virtual void SetShowCaption(bool show) = 0;

 protected:
  ~IProgressRing() = default;
};

// The ring progress goes to: the installed provider's, else one that shows nothing.
IProgressRing& ProgressRing();

// Installs the function that gives the ring (asked at every ProgressRing() call, so it
// may create the ring on first use); nullptr goes back to the ring that shows nothing.
using TProgressRingProvider = IProgressRing* (*)();
void SetProgressRingProvider(TProgressRingProvider provider);

}  // namespace corvell::cloud
