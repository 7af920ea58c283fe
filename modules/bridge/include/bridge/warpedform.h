#pragma once
// The host form of the bridge: a module work form that wraps a view window of the view
// module, keeps it sized, forwards activation and close questions to it and follows it when
// it is made anew or closes.
#include "baseforms/customform.h"
#include "win/window.h"

namespace bridge {

// The portal's busy query (main window -> form); 999 answers "busy".
inline constexpr win::UINT WM_FORM_BUSY_QUERY = 1331;
inline constexpr win::LRESULT kFormBusy = 999;

class Tfrm_DKDJWarpedCustom : public corvell::Tfrm_CustomEx {
 public:
  Tfrm_DKDJWarpedCustom(QWidget* owner, win::HWND viewWindow);
  ~Tfrm_DKDJWarpedCustom() override;

  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;
  void DoFormActivated() override;

  win::HWND ViewWindow() const { return viewWindow_; }
  bool Asked() const { return asked_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormShow();
  void FormResize();
  bool FormCloseQuery();
  // Sends the view the close query; its CanClose.
  bool AskView();

  win::HWND viewWindow_ = 0;
  bool asked_ = false;
};

}  // namespace bridge
