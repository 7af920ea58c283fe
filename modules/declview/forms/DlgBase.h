#pragma once
// The borderless dialog bases of the declaration views:
//  - Tfrm_DlgBase: a title panel that drags the window, optional maximise and restore
//    buttons, a close button and a bottom panel;
//  - Tfrm_CustomedDlg (forms/CustomedDlg.h): the white look with the form shadow, the base
//    of every confirmation, detail and choice dialog.
// Creation steps: each class's constructor runs its own part of the form's creation
// (FormCreate), the destructor its part of the destruction (FormDestroy); FormShow runs
// on every showing. Derived dialogs that override FormShow call the base's first. The
// title picture named by GetTitleImageFile is loaded at the first showing, when the
// derived class's answer counts. GUI thread only.
#include <string>

#include <QDialog>
#include <QImage>

#include "win/window.h"

class QLabel;
class QToolButton;

namespace dunmere {

// A panel that draws a picture stretched over itself (or its colour without one).
class TPicturePanel : public QWidget {
 public:
  explicit TPicturePanel(QWidget* parent);
  const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& picture);
  void SetColor(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QImage picture_;
  QColor colour_;
};

class Tfrm_DlgBase : public QDialog {
 public:
  // The system command the title panel sends to drag the form.
  static constexpr win::WPARAM SC_DRAGMOVE = 0xF012;

  explicit Tfrm_DlgBase(QWidget* owner = nullptr);
  ~Tfrm_DlgBase() override;

  // The form's window handle; its messages reach WndProc.
  win::HWND Handle();
  virtual win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

  // The file of the title background picture; the base answers an empty name.
  virtual void GetTitleImageFile(std::string& fileName);
  // Gives the form the screen's work area.
  virtual void MaximizeToWorkArea();

  // The handlers of the title bar.
  void pnl_TitileMouseDown();
  void pnl_TitileDblClick();
  void btn_CloseClick();

  // Components.
  QWidget* pnlBackground = nullptr;
  TPicturePanel* pnl_Titile = nullptr;
  QToolButton* btn_SysTitile = nullptr;
  QLabel* lblSysTitle = nullptr;
  QWidget* pnlSysTools = nullptr;
  QToolButton* btn_Restore = nullptr;
  QToolButton* btn_Max = nullptr;
  QToolButton* btn_Close = nullptr;
  QWidget* pnl_Bottom = nullptr;

 protected:
  virtual void FormShow();
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  // Loads the picture GetTitleImageFile names into the title panel when the file exists;
  // a picture that cannot be read leaves the panel's picture.
  void LoadTitlePicture();

 private:
  bool handlerSet_ = false;
  bool titleLoaded_ = false;
  QRect normalBounds_;
};

}  // namespace dunmere
