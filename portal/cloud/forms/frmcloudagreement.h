#pragma once
// The data service agreement dialog (TfrmCloudAgreement, unit f_CloudAgreement): the
// agreement page of the cloud's web host in a browser filling the client area, an offline
// panel with "刷新" when the page cannot be loaded, and "关闭". Shown modally; the caller
// reads the open time (creation to close) after it closed.
#include <QElapsedTimer>
#include <cstdint>
#include <string>

#include "baseforms/customdlg.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QWebEngineView;

namespace corvell::cloud {

// The page path on the agreement host.
inline constexpr char kCloudAgreementPath[] = "/17mr/staticPage/views/index.html";
// The host when [Cloud] "AgreementHost" of SysConfig.ini does not name one.
inline constexpr char kDefaultAgreementHost[] = "http://127.0.0.1:18621";
// The window message the dialog posts to itself when shown; it brings it to the front.
inline constexpr unsigned kMsgBringToFront = 6025;

// The host of SysConfig.ini (without a trailing "/") followed by the page path.
std::string CloudAgreementUrl();

class TfrmCloudAgreement : public Tfrm_CustomDlgNew {
 public:
  // Without an owner the application's main form becomes the owner.
  explicit TfrmCloudAgreement(QWidget* owner = nullptr);

  // Milliseconds from creation to close (0 until the dialog closed).
  std::int64_t OpenTime() const { return openTime_; }

  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;

  void btnRefreshClick();
  void done(int r) override;

  // Components.
  QWidget* pnl1 = nullptr;
  QWebEngineView* WebBrowser1 = nullptr;
  QTextEdit* rchAgreement = nullptr;
  QWidget* pnlOfflineHint = nullptr;
  QWidget* pnlOfflineHintSub = nullptr;
  QLabel* imgOffline = nullptr;
  QLabel* lblOffline = nullptr;
  QPushButton* btnRefresh = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void WebBrowser1LoadFinished(bool ok);
  void CentreOfflineHint();
  QElapsedTimer opened_;
  std::int64_t openTime_ = 0;
  bool closed_ = false;
};

}  // namespace corvell::cloud
