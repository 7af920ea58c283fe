#pragma once
// The popups of the main window: a borderless child popup that shows its parent through
// itself and closes when the cursor leaves it and its anchor, and the popup of unread
// messages of the message centre, five a page, opened under the message button.
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

#include "brantle/msgcenter.h"

class QLabel;
class QPushButton;
class QStackedLayout;

namespace corvell {

class TfrmPopupBase : public QWidget {
 public:
  // anchor: in the parent's client coordinates.
  TfrmPopupBase(QWidget* parent, const QRect& anchor);
  ~TfrmPopupBase() override;

  void SetAnchor(const QRect& anchor) { anchor_ = anchor; }
  const QRect& Anchor() const { return anchor_; }
  void ShowPopup();
  // Hides the popup (the leave timer's close).
  virtual void ClosePopup();
  QTimer* LeaveTimer() const { return timer_; }
  // One tick of the leave timer.
  void LeaveTimerTick();
  // The cursor position in the parent's client coordinates (replaceable: tests).
  std::function<QPoint()> CursorPos;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QRect anchor_;
  QTimer* timer_ = nullptr;
  bool closing_ = false;
};

class TfrmMessagePopup : public TfrmPopupBase {
 public:
  explicit TfrmMessagePopup(QWidget* parent);

  void ShowPage(int n);
  bool UpdatePageMessageInfo(int n);
  void SetTotal(int t);
  void SetPageCount(int c);
  void RenumberPageButtons(int p);
  void ClosePopup() override;

  // A click on the row's content: opens its message.
  void OpenMessage(int row);
  // "查看历史 >".
  void ShowHistory();
  // A click on a page button (its tag: a page, -1 back, -2 forward).
  void PageButtonClick(QPushButton* button);

  // Whether page button i (0..4) is greyed (its page lies beyond the last).
  bool PageButtonGreyed(int i) const { return Greyed(pageButtons[static_cast<std::size_t>(i)]); }
  int CurrentPage() const { return currentPage_; }
  int Total() const { return total_; }
  int PageCount() const { return pageCount_; }
  bool NoDataInFront() const;
  const QPoint& ArrowPoint() const { return arrow_; }
  void SetArrowPoint(const QPoint& p) { arrow_ = p; }
  int ArrowHeight() const;
  // The width of one character on the form's canvas (replaceable: tests).
  std::function<int(std::string_view ch)> CharWidth;

  QWidget* pbArrow = nullptr;
  QWidget* pnlTitleArea = nullptr;
  QLabel* lblTitile = nullptr;
  QWidget* pnlClient = nullptr;
  QWidget* pnlNoData = nullptr;
  QLabel* imgNoData = nullptr;
  QWidget* pnlMessagesArea = nullptr;
  QWidget* pnlPageArea = nullptr;
  QPushButton* btnPagePrev = nullptr;
  QPushButton* btnPageNext = nullptr;
  std::array<QPushButton*, 5> pageButtons{};
  QLabel* lblHistoryMessage = nullptr;
  struct TRow {
    std::string messageId;
    QWidget* area = nullptr;
    QLabel* type = nullptr;
    QLabel* content = nullptr;
    QLabel* date = nullptr;
  };
  std::array<TRow, 5> rows{};

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ButtonLeave(QPushButton* b);
  void ButtonColours(QPushButton* b, unsigned back, unsigned text);
  bool Greyed(QPushButton* b) const;
  QStackedLayout* clientStack_ = nullptr;
  bool haveList_ = false;
  brantle::TCenterPage list_;
  QPoint arrow_;
  int currentPage_ = 0;
  int total_ = 0;
  int pageCount_ = 0;
};

// Shows the popup under the message button: its arrow at (x, y) in the main window's
// client coordinates, closing when the cursor leaves it and the anchor.
void ShowMessagePopup(QWidget* mainWindow, int x, int y, const QRect& anchor);
// The popup (nullptr before the first show and after it is gone) and whether it was shown.
TfrmMessagePopup* MessagePopup();
bool MessagePopupShown();
void FreeMessagePopup();
// The message centre's badge refresh with empty arguments (the main window's
// RefreshMessageCenter; replaceable: tests).
void RefreshMessageBadge();
std::function<void()>& MessageBadgeRefresher();

}  // namespace corvell
