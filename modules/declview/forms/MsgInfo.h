#pragma once
// The notice dialog: a server notice shown as a page, with its scripts, plugins and file
// or remote access switched off and no navigation away from the notice's own file.
#include <QUrl>
#include <QWebEnginePage>
#include <string_view>

#include "baseservice/operatornotice.h"
#include "forms/CustomDlgNew.h"

class QWebEngineView;

namespace dunmere {

// The page of a notice: only its own file (fragments aside) may be shown.
class TNoticePage : public QWebEnginePage {
 public:
  explicit TNoticePage(QObject* parent = nullptr);
  void SetNoticeUrl(const QUrl& url) { noticeUrl_ = url; }
  const QUrl& NoticeUrl() const { return noticeUrl_; }
  // Whether a navigation to the address is let through.
  bool Allows(const QUrl& url) const;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

 private:
  QUrl noticeUrl_;
};

class TfrmMsgInfo : public Tfrm_CustomDlgNew {
 public:
  explicit TfrmMsgInfo(QWidget* owner = nullptr);
  ~TfrmMsgInfo() override;

  // Shows the file in wb1 (a failure is ignored).
  void ShowFile(std::string_view fileName);

  QWebEngineView* wb1 = nullptr;
  TNoticePage* page = nullptr;  // wb1's page

 protected:
  // The base's showing, then the shadow off: the notice shows without a shadow.
  void showEvent(QShowEvent* e) override;
};

// Shows one notice modally: its content (Base64 of UTF-8 text, every "？" removed) is
// written to a new temporary ".html" file of the common functions and shown in a
// TfrmMsgInfo titled with the notice's title. Traced as "showMsgInfo"; a failure is
// logged as "[showMsgInfo]" + its text. Never throws. GUI thread.
void showMsgInfo(const baseservice::TTzggEntity& notice) noexcept;

}  // namespace dunmere
