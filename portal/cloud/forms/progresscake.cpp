/*
 * Keeps the ring's state in step with its window: a changed percentage or caption is rendered into
 * a new frame at once, while a colour change waits for the next drawing.
 */
#include "forms/progresscake.h"

#include <QCoreApplication>

#include "forms/cakelayout.h"
#include "forms/frmprogresscake.h"

namespace corvell::cloud {

TProgressCake::TProgressCake() { window_ = new TfrmProgressCake(this); }

TProgressCake::~TProgressCake() {
  // Without the application (the process is ending) the window is left alone.
  if (window_ && QCoreApplication::instance()) {
    TfrmProgressCake* w = window_;
    // Both pointers are cut before the delete, so neither object can reach the other through them
    // while the window is being destroyed.
    window_ = nullptr;
    w->painter_ = nullptr;
    delete w;
  }
}

void TProgressCake::SetProgress(int percent, const std::string& caption) {
  // Draws by itself, so a call that changes both values renders two frames, the first still with
  // the old caption.
  SetPercent(percent);
  if (caption != caption_) {
    caption_ = caption;
    Repaint();
  }
  if (!window_) return;
  if (window_->isVisible()) {
    window_->raise();
  } else {
    window_->CentreOnScreen();
    window_->show();
  }
}

void TProgressCake::Hide() {
  if (window_) window_->hide();
}

void TProgressCake::SetPercent(int percent) {
  percent = ClampCakePercent(percent);
  if (percent == percent_) return;
  percent_ = percent;
  Repaint();
}

void TProgressCake::Repaint() {
  if (!window_) return;
  window_->SetFrame(RenderProgressCake(*this, window_->width(), window_->height()));
  ++renderCount_;
}

TProgressCake& ProgressCake() {
  static TProgressCake cake;
  return cake;
}

void UseProgressCake() {
  SetProgressRingProvider([]() -> IProgressRing* { return &ProgressCake(); });
}

}  // namespace corvell::cloud
