#pragma once
// TProgressCake: the painter of the progress ring. It owns the ring's window
// (TfrmProgressCake, forms/frmprogresscake.h), draws every frame into an image of the
// window's size and hands it to the window, which shows it translucently. One per
// process (ProgressCake()); the cloud workflow reaches it through IProgressRing
// (forms/progressring.h) once UseProgressCake() is called. GUI thread only; creating a
// painter needs the QApplication.
#include <string>

#include "forms/progressring.h"

namespace corvell::cloud {

class TfrmProgressCake;

class TProgressCake : public IProgressRing {
 public:
  // Creates its window: hidden, 500 x 300, centred on the screen.
  TProgressCake();
  virtual ~TProgressCake();
  TProgressCake(const TProgressCake&) = delete;
  TProgressCake& operator=(const TProgressCake&) = delete;

  // Sets the percentage (clamped to 0..100) and the caption, each drawn again when it
  // changed; brings the window to the front when it is visible, otherwise shows it
  // (without taking the focus).
  void SetProgress(int percent, const std::string& caption) override;
  void Hide() override;
  void SetFirstColor(TCakeColor colour) override { firstColor_ = colour; }
  void SetSecondColor(TCakeColor colour) override { secondColor_ = colour; }
  void SetKnobColor(TCakeColor colour) override { knobColor_ = colour; }
  void SetShowCaption(bool show) override { showCaption_ = show; }
  // Clamps to 0..100; stores and draws again when it changed.
  virtual void SetPercent(int percent);

  // Draws the current state into a new frame and hands it to the window (nothing once
  // the window is gone). The window asks for it whenever it is shown.
  void Repaint();

  int Percent() const { return percent_; }
  int Diameter() const { return diameter_; }
  int PercentFontSize() const { return percentFontSize_; }
  const std::string& Suffix() const { return suffix_; }
  const std::string& Prefix() const { return prefix_; }
  const std::string& Caption() const { return caption_; }
  int CaptionFontSize() const { return captionFontSize_; }
  TCakeColor FirstColor() const { return firstColor_; }
  TCakeColor SecondColor() const { return secondColor_; }
  TCakeColor KnobColor() const { return knobColor_; }
  bool ShowCaption() const { return showCaption_; }

  // The window (null once it was destroyed, e.g. with the application).
  TfrmProgressCake* Window() const { return window_; }
  // How many frames were drawn.
  int RenderCount() const { return renderCount_; }

 private:
  friend class TfrmProgressCake;
  void WindowGone() { window_ = nullptr; }

  TfrmProgressCake* window_ = nullptr;
  int percent_ = 0;
  int diameter_ = 200;
  int percentFontSize_ = 55;
  std::string suffix_ = "%";
  std::string prefix_;
  std::string caption_;
  int captionFontSize_ = 16;
  TCakeColor firstColor_ = CakeRGB(65, 186, 99);
  TCakeColor secondColor_ = CakeRGB(100, 200, 50);
  TCakeColor knobColor_ = CakeRGB(25, 212, 32);
  bool showCaption_ = false;
  int renderCount_ = 0;
};

// The process-wide painter, created on first call (with its hidden window). The
// application must exist.
TProgressCake& ProgressCake();

// Makes ProgressRing() answer ProgressCake() (created on its first use). Called once by
// the program after the QApplication exists.
void UseProgressCake();

}  // namespace corvell::cloud
