#pragma once
// The base of the cloud workflow's small dialogs: a base dialog owned by the application's
// main form (when none is given) that, when shown, posts message 6025 to itself and answers
// it by coming to the front.
#include <string>

#include "baseforms/customdlg.h"

class QPushButton;

namespace corvell::cloud {

class TCloudFrontDialog : public Tfrm_CustomDlgNew {
 public:
  // Without an owner the application's main form becomes the owner.
  explicit TCloudFrontDialog(QWidget* owner = nullptr);

  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;

  // The main form's widget (nullptr before there is one).
  static QWidget* MainForm();

 protected:
  void showEvent(QShowEvent* e) override;
  // A button of the bottom bar (the base dialogs' look: 90 x 30 unless sized otherwise).
  QPushButton* BottomButton(const char* name, const char* text, int width = 100, int height = 32);
  // Colours a button as TColor values (red in the low byte) in every state.
  static void ColourButton(QPushButton* button, unsigned back, unsigned font);
};

}  // namespace corvell::cloud
