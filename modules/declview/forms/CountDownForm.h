#pragma once
// TFrmCountDown: the "反馈提示" prompt of the declaration views. It counts a number of
// seconds down in its text and then answers OK by itself; "立即获取" answers OK at once,
// "取消" and the close picture answer cancel. TUIServiceEx::ShowCountDown shows it
// modally. GUI thread only.
#include <functional>
#include <string>
#include <string_view>

#include "forms/BaseForm.h"

class QTextEdit;
class QTimer;
class QLabel;

namespace dunmere {

class TQMXSpeedButton;

class TFrmCountDown : public TfrmBase {
 public:
  explicit TFrmCountDown(QWidget* owner = nullptr);
  ~TFrmCountDown() override;

  // One second: shows the next number or, at 0, stops and answers OK.
  void tmrCountDownTimer();
  void btnOkClick();
  void btnCancelClick();
  void pnlTitleMouseDown();

  int Remaining = 0;        // seconds left
  std::string TextFormat;   // UTF-8, with one "%d"
  int NumberPos = -1;       // place of the "%d" in TextFormat (UTF-16 units), -1: none

  QWidget* shpTitleLine = nullptr;
  QLabel* imgIcon = nullptr;
  QTextEdit* mmoText = nullptr;
  TQMXSpeedButton* btnCancel = nullptr;
  TQMXSpeedButton* btnOk = nullptr;
  QTimer* tmrCountDown = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // Escape does not close the prompt (it ends only through its buttons, the close
  // picture or the count-down).
  void reject() override {}
};

class TUIServiceEx {
 public:
  // Shows the prompt with the format's "%d" counting from seconds down to 1, one a
  // second; the title replaces "反馈提示" when not empty. Answers 1 (OK: by itself or by
  // "立即获取") or 2 (cancel). 0 or fewer seconds answer 1 at once without showing.
  static int ShowCountDown(std::string_view format, int seconds, std::string_view title);

  // Called with every prompt right after it is made (tests shorten its timer with it).
  static void SetCreatedHook(std::function<void(TFrmCountDown&)> hook);
};

}  // namespace dunmere
