#pragma once
// TfrmBase: the older borderless form of the declaration views: a title bar with a
// stretched picture, a title text and a close picture, a hidden operation panel and a drop
// shadow. In the run environments "Qelvar2" and "97" it takes its colours, its title
// picture and those of the skinned controls it holds from the skin file "SysSkin.ini"
// (forms/SysSkin.h) at every showing. GUI thread only.
#include <string>

#include <QDialog>

#include "baseforms/formshadow.h"
#include "common/Graphics.h"

class QLabel;

namespace dunmere {

// A picture control: draws its picture at the top left, centred or stretched. A picture
// without alpha that is transparent drops its bottom-left colour.
class TFormImage : public QWidget {
 public:
  explicit TFormImage(QWidget* parent);
  corvell::TPicture& Picture() { return picture_; }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool Center() const { return center_; }
  void SetCenter(bool v);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  corvell::TPicture picture_;
  bool stretch_ = false;
  bool center_ = false;
};

// Loads a picture file: a name ending in ".png" (any case) as PNG, any other through the
// image reader. False, picture unchanged, when it cannot be read.
bool LoadSkinPicture(const std::string& fileName, corvell::TPicture& picture);

// Brings the window to the front: a minimised window is shown normal first. True when it
// is the active window afterwards.
bool ForceForeground(QWidget* window);

class TfrmBase : public QDialog {
 public:
  // The system command that drags the form with the mouse.
  static constexpr unsigned SC_DRAGMOVE = 0xF017;

  explicit TfrmBase(QWidget* owner = nullptr);
  ~TfrmBase() override;

  // The form's colours ($00BBGGRR): background, text and title text.
  corvell::TColor Color() const { return color_; }
  void SetColor(corvell::TColor v);
  corvell::TColor FontColor() const { return fontColor_; }
  void SetFontColor(corvell::TColor v);
  corvell::TColor TitleFontColor() const { return titleFontColor_; }
  void SetTitleFontColor(corvell::TColor v);

  // Restyles the form and the skinned controls it holds from the skin file (see above).
  virtual void SetXPControls();

  // The handlers of the title bar.
  void imgSysCloseClick();
  void imgSysCloseMouseMove();
  void imgSysMouseMove();
  void imgSysMouseDown();

  // Components.
  QWidget* pnlTitle = nullptr;
  TFormImage* imgSys = nullptr;
  QLabel* lblSysTitle = nullptr;
  TFormImage* imgSysClose = nullptr;
  QWidget* pnlBody = nullptr;  // the client area between title and operation panel
  QWidget* pnlOper = nullptr;
  TFormImage* imgOper = nullptr;
  corvell::TFormShadow* Shadow = nullptr;  // owned

 protected:
  void FormCreate();
  void FormShow();
  void FormActivate();
  void FormDestroy();
  // Sends the form the system command (the drag command starts a window move).
  virtual void SysCommand(unsigned command);
  // Places the close picture at the right of the title: gap to the right edge and top.
  void SetCloseImagePlace(int rightGap, int top);

  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void RestyleControls();
  void PlaceTitle();
  int closeRightGap_ = 0;
  int closeTop_ = 0;
  bool centred_ = false;
  corvell::TColor color_ = corvell::clWhite;
  corvell::TColor fontColor_ = corvell::clBlack;
  corvell::TColor titleFontColor_ = corvell::clWhite;
};

}  // namespace dunmere
