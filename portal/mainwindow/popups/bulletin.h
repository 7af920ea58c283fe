#pragma once
// The bulletin window: a frameless, stay-on-top tool window with one tab "公告资讯" that the
// bulletin module fills. It floats over the main window at its normal size (state 2) or
// docks onto the main window's work area (state 3, following it), and it only ever hides.
#include <QWidget>

#include <set>

#include "startup/bulletinform.h"
#include "win/geometry.h"

class QFrame;
class QTabWidget;
class QToolButton;

namespace corvell {

inline constexpr int kBulletinNormalWidth = 645;
inline constexpr int kBulletinNormalHeight = 463;

// The floating bounds: centred over the main window at the normal size.
win::TRect BulletinRestoreBounds(const win::TRect& mainWindow);

class Tfrm_bulletin : public QWidget, public IBulletinForm {
 public:
  // mainFrame: the main window it floats over and docks onto (its "pnlAppEdge").
  explicit Tfrm_bulletin(QWidget* mainFrame);
  ~Tfrm_bulletin() override;

  // IBulletinForm.
  win::HWND Handle() override;
  void SetShowState(int state) override;
  int ShowState() const override { return state_; }
  void ShowForm() override;
  void AlignToMainFrame() override;

  int LastFloatingState() const { return lastFloatingState_; }
  int NormalWidth() const { return normalWidth_; }
  int NormalHeight() const { return normalHeight_; }
  int HalfHeight() const { return halfHeight_; }

  // The buttons' operations.
  void Maximize();  // only in state 2: docks
  void Restore();   // floats centred over the main window
  void CloseButton();  // hides
  // Frees the forms the module placed into the window, from the last to the first.
  void FreeEmbeddedForms();
  void ApplySkin();

  QWidget* pnl_tab = nullptr;
  QTabWidget* tab_bulletin = nullptr;
  QWidget* pnl_resize = nullptr;
  QToolButton* sp_bulletinForm = nullptr;
  QToolButton* sp_bulletinMax = nullptr;
  QToolButton* sp_bulletinClose = nullptr;
  QFrame* sp_left = nullptr;
  QFrame* sp_top = nullptr;
  QFrame* sp_down = nullptr;
  QFrame* sp_right = nullptr;
  QFrame* Shape1 = nullptr;
  QFrame* Shape5 = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* mainFrame_;
  std::set<QObject*> own_;
  int normalWidth_ = kBulletinNormalWidth;
  int normalHeight_ = kBulletinNormalHeight;
  int halfHeight_ = 0;
  int state_ = 1;
  int lastFloatingState_ = 1;
};

// Creates the bulletin window over the main window and installs it: the bulletin module's
// exports receive its handle, a work-form registration closes it while docked, and the
// main window's moves, resizes and splitter keep it aligned. Freed by FreeBulletinForm.
Tfrm_bulletin* InstallBulletinForm(QWidget* mainFrame);
// The installed window, nullptr when there is none.
Tfrm_bulletin* BulletinForm();
void FreeBulletinForm();
// The main window's CloseDockedBulletin: hides the window when it is docked.
void CloseDockedBulletinForm();

}  // namespace corvell
