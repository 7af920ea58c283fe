/*
 * Carries the framework's status texts to the labels, footer logo and banner of the main window.
 * InstallMainFrameStatusView wraps the window in a view that gView owns and registers a plain
 * pointer to it with the framework. Each setter checks that its widget exists, so calls made while
 * parts are missing do nothing.
 */
#include "startup/framestatusview.h"

#include <QLabel>
#include <QPointer>

#include <memory>

#include "mainwindow/appbanner.h"
#include "mainwindow/mainframe.h"
#include "startup/framework.h"

namespace corvell {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

class TMainFrameStatusView final : public IMainFrameStatusView {
 public:
  explicit TMainFrameStatusView(Tfrm_MainFrame* frame) : frame_(frame) {}

  void ClearCompanyLabels() override {
    if (!frame_) return;
    if (frame_->lbl_qymc_bottom) frame_->lbl_qymc_bottom->clear();
    if (QLabel* top = BannerLabel()) top->clear();
  }
  void SetFootLogoVisible(bool visible) override {
    if (frame_ && frame_->imgFootLogo) frame_->imgFootLogo->setVisible(visible);
  }
  void SetBannerCompanyLabel(const std::string& text) override {
    if (QLabel* top = BannerLabel()) top->setText(Q(text));
  }
  void SetBottomCompanyLabel(const std::string& text) override {
    if (frame_ && frame_->lbl_qymc_bottom) frame_->lbl_qymc_bottom->setText(Q(text));
  }
  void SetBannerCompany(const std::string& name, const std::string& industry) override {
    if (!frame_) return;
    if (IAppBannerIntf* banner = frame_->GetAppBanner()) {
      banner->SetCompanyName(name);
      banner->SetIndustryName(industry);
    }
  }
  void SetStatusLabel(const std::string& text, int rightMargin) override {
    if (!frame_ || !frame_->lblAppStatusBar) return;
    QLabel* label = frame_->lblAppStatusBar;
    label->setText(Q(text));
    // The label must take its new size before its width is used. In a window 1000 wide, a label of
    // 180 with margin 20 lands at x = 800, so its right edge keeps the margin.
    label->adjustSize();
    label->move(frame_->width() - label->width() - rightMargin, label->y());
  }

 private:
  QLabel* BannerLabel() {
    if (!frame_) return nullptr;
    IAppBannerIntf* banner = frame_->GetAppBanner();
    return banner ? banner->Getlbl_qymc_top() : nullptr;
  }
  // Becomes null by itself when the window is destroyed, which is what the null checks rely on.
  QPointer<Tfrm_MainFrame> frame_;
};

std::unique_ptr<TMainFrameStatusView> gView;

}  // namespace

void InstallMainFrameStatusView(Tfrm_MainFrame* frame) {
  // The framework must let go of its pointer before gView deletes the old view.
  SetMainFrameStatusView(nullptr);
  gView.reset();
  if (!frame) return;
  gView = std::make_unique<TMainFrameStatusView>(frame);
  SetMainFrameStatusView(gView.get());
  // Runs from the QObject destructor, when the window's own members are already gone, so it only
  // drops the view and does not touch the frame.
  QObject::connect(frame, &QObject::destroyed, [] {
    SetMainFrameStatusView(nullptr);
    gView.reset();
  });
}

}  // namespace corvell
