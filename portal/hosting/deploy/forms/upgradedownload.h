#pragma once
// The manual upgrade download dialog "软件升级" (TfrmUpgradeDownload): after a failed
// automatic upgrade it offers one or two links to a manual upgrade package, or the
// service page. Call SetProductVers and SetNoticeType, then InitDownloadLinks, then
// ShowModal. What it shows is decided by DecideUpgradeLinks (deploy/upgradelinks.h).
#include <functional>
#include <string>
#include <string_view>

#include "baseforms/customdlg.h"
#include "deploy/upgradelinks.h"

class QLabel;

namespace tessel {
class TModalSpeedButton;
}

namespace corvell {

class TfrmUpgradeDownload : public Tfrm_CustomDlgNew {
 public:
  explicit TfrmUpgradeDownload(QWidget* owner = nullptr);
  ~TfrmUpgradeDownload() override;

  void SetProductVers(std::string_view text) { productVers_ = text; }
  void SetNoticeType(std::string_view text) { noticeType_ = text; }
  // Matches the rules and fills captions, visibility and the tip.
  void InitDownloadLinks();
  // Applies a decision (InitDownloadLinks does this with the one it reads).
  void ApplyLinks(const TUpgradeLinkView& view);
  const TUpgradeLinkView& Links() const { return view_; }

  // Event handlers.
  void lblUrlDownloadClick();
  void lblwtURLClick();
  void lblUrlDownloadMouseEnter(QLabel* label);
  void lblUrlDownloadMouseLeave(QLabel* label);
  void btnBtnCenterClick();

  // Hands an address to the desktop; tests replace it. The default opens it with
  // QDesktopServices.
  static std::function<void(const std::string&)>& OpenLinkHook();

  // Components.
  QLabel* img1 = nullptr;
  QLabel* lblUrlDownload = nullptr;
  QLabel* img2 = nullptr;
  QLabel* lblwtURL = nullptr;
  tessel::TModalSpeedButton* btnBtnCenter = nullptr;
  QLabel* lblUpgradeTips = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void OpenLink(const std::string& target);

  std::string productVers_;
  std::string noticeType_;
  TUpgradeLinkView view_;
};

}  // namespace corvell
