#pragma once
// The frameless base dialog of the portal (Tfrm_CustomDlgNew): a body panel with a 35-pixel
// title bar, a 50-pixel bottom bar and the client panel between them, a drop shadow,
// maximise by its button or a double click on the title bar, moving by the title bar; and
// TfrmWebShowDlg, such a dialog hosting a browser.
//
// Create, Destroy and ShowModal run on the main thread whatever thread calls them.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <string>
#include <string_view>
#include <utility>

#include "baseforms/baseforms.h"
#include "baseforms/formshadow.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace corvell {

class TTavrinBrowse;

class Tfrm_CustomDlgNew : public QDialog, public TModuleFormFields {
 public:
  explicit Tfrm_CustomDlgNew(QWidget* owner = nullptr);
  ~Tfrm_CustomDlgNew() override;

  template <class T, class... A>
  static T* Create(A&&... args) {
    return CreateOnMainThread<T>(std::forward<A>(args)...);
  }
  static void Destroy(Tfrm_CustomDlgNew* form) { DestroyOnMainThread(form); }
  virtual int ShowModal();

  win::HWND Handle();
  virtual win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  virtual void ApplySkin();

  void SetTitle(std::string_view text);
  // The maximise button's click (also a double click on the title bar, its button, label
  // and right panel).
  void sbtn_MaxClick();
  bool IsMaximisedState() const { return maximised_; }

  // Components.
  QWidget* pnlBody = nullptr;
  QWidget* pnl_Titile = nullptr;
  QToolButton* btn_SysTitile = nullptr;
  QLabel* lblSysTitle = nullptr;
  QWidget* vuskPnlTopRight = nullptr;
  QToolButton* sbtn_restore = nullptr;
  QToolButton* sbtn_Max = nullptr;
  QToolButton* sbtn_Close = nullptr;
  QWidget* pnl_client = nullptr;
  QWidget* pnl_bottom = nullptr;

  // Fields, in order.
  TFormShadow* shadow = nullptr;  // owned
  bool maxAllowedAtCreate = false;
  // then those of TModuleFormFields, then:
  std::string skinScheme;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void InstallImeHandler() {}
  // F1's help request (the key handler's step): message 1296 to the portal's main window
  // through the core library. Dialogs of other modules send it their own way.
  virtual void ExecHelp();
  // The form's own part of the destruction: frees the shadow. The destructor runs it.
  void FormDestroy();

 private:
  void FormCreate();
  void TitleMouseDown();
  bool handlerSet_ = false;
  bool maximised_ = false;
  bool centred_ = false;
  QRect normalBounds_;
};

class TfrmWebShowDlg : public Tfrm_CustomDlgNew {
 public:
  explicit TfrmWebShowDlg(QWidget* owner = nullptr);
  ~TfrmWebShowDlg() override;
  TTavrinBrowse* browser = nullptr;  // owned

 protected:
  void showEvent(QShowEvent* e) override;
};

}  // namespace corvell
