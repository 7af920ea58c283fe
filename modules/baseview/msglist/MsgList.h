#pragma once
// The notice list dialog (TfrmMsgList, "通知公告"): five notices a page with their number,
// title and publish date, page buttons 1 to 5 with "<" and ">", and an image in place of
// the list when there is no notice. The presenter decides; the dialog shows.
#include <QLabel>

#include <array>
#include <functional>

#include "forms/CustomDlgNew.h"
#include "msglist/MsgListPresenter.h"

namespace dunmere {
class TQMXSpeedButton;
}

namespace ashlow {

// A notice title: clickable, coloured and underlined under the mouse.
class TNoticeTitleLabel : public QLabel {
 public:
  explicit TNoticeTitleLabel(QWidget* parent = nullptr);
  std::function<void()> OnClick;
  // The colour ($00BBGGRR), the weight and the underline.
  void SetLook(int color, bool bold, bool underline);

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class TfrmMsgList : public dunmere::Tfrm_CustomDlgNew {
 public:
  explicit TfrmMsgList(QWidget* owner = nullptr);

  QWidget* pnlList = nullptr;
  QWidget* pnlPages = nullptr;
  QLabel* lblHeadNO = nullptr;     // "序号"
  QLabel* lblHeadTitle = nullptr;  // "消息标题"
  QLabel* lblHeadDate = nullptr;   // "发布日期"
  dunmere::TQMXSpeedButton* btnPrev = nullptr;  // "<"
  dunmere::TQMXSpeedButton* btnNext = nullptr;  // ">"
  QLabel* imgDefault = nullptr;

  TMsgListPresenter& Presenter() { return presenter_; }
  // Reads the current page into the rows.
  void LoadPage();
  // Makes the page current (the page buttons' and arrows' states follow) and loads it;
  // nothing for the current page.
  void ChangePage(int page);
  void TitleClick(int row);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ShowRows();
  void ShowButtons();
  TMsgListPresenter presenter_;
};

// Where the dialog's presenter gets its services and how it opens a notice; tests put
// their own in. The default reads and stores through ITzggService and opens with the
// notice viewer showMsgInfo.
using TMsgListDepsSource = TMsgListPresenter::TDeps (*)();
TMsgListDepsSource& MsgListDepsSource();
using TNoticeOpener = void (*)(const baseservice::TTzggEntity&);
TNoticeOpener& NoticeOpener();

// The export's work: traced as "showMsgList", keeps the application handle as the
// module's and shows the dialog modally; an exception is logged as "[showMsgList]" + its
// text. Always -1.
int32_t ShowMsgList(std::uintptr_t appHandle) noexcept;

}  // namespace ashlow
