#pragma once
// The base forms of the work forms a sub-application docks in a tab of the main window:
// Tfrm_Custom, Tfrm_CustomEx (maximise, restore and close buttons on the tool bar) and
// TfrmWebShow (a work form hosting a browser).
//
// Create, Destroy and ShowModal run on the main thread whatever thread calls them. Every
// other member is used on the main thread.
#include <QPointer>
#include <QWidget>
#include <string>
#include <utility>

#include "baseforms/baseforms.h"

class QFrame;
class QToolBar;
class QToolButton;

namespace corvell {

class TTavrinBrowse;

class Tfrm_Custom : public QWidget, public TModuleFormFields {
 public:
  explicit Tfrm_Custom(QWidget* owner = nullptr);
  ~Tfrm_Custom() override;

  // Creates a form of class T (a descendant) on the main thread: new T(args...).
  template <class T, class... A>
  static T* Create(A&&... args) {
    return CreateOnMainThread<T>(std::forward<A>(args)...);
  }
  // Frees the form on the main thread (nothing for nullptr).
  static void Destroy(Tfrm_Custom* form) { DestroyOnMainThread(form); }
  // Shows the form modally (on the main thread) and answers its modal result.
  virtual int ShowModal();

  // The form's window; its messages reach WndProc.
  win::HWND Handle();
  virtual win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  virtual void ApplySkin();
  virtual void DoFormActivated() {}

  // The modal result a button sets; a modal form ends when it is set or the form closes.
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result);

  // Components.
  QFrame* Shape1 = nullptr;
  QToolBar* ModuleToolbar = nullptr;

  // Fields, in order: the kept tab record, those of TModuleFormFields, the parent forms.
  TTabRecordRef keptTabRecord = nullptr;  // message 1335
  QPointer<QWidget> curParentForm;
  QPointer<QWidget> mainFrameParentForm;

 protected:
  // The form's own part of the destruction: clears the kept record's close lock and tells
  // the main window (1302 funccode|address). The destructor runs it once.
  void FormDestroy();
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  // Input-method switching: the platform has no named input methods; nothing to do.
  void InstallImeHandler() {}

 private:
  void FormCreate();
  bool destroyed_ = false;
  bool handlerSet_ = false;
  int modalResult_ = mrNone;
  bool inModal_ = false;
  const QEvent* lastKey_ = nullptr;
  QPointer<QObject> lastKeyReceiver_;
};

class Tfrm_CustomEx : public Tfrm_Custom {
 public:
  explicit Tfrm_CustomEx(QWidget* owner = nullptr);
  void ApplySkin() override;
  // 1 normal (spToolPageMax shown), 2 maximised (spToolPageForm shown); others change no button.
  void SetToolButtonMode(int mode);
  int ToolButtonMode() const { return toolButtonMode_; }

  QFrame* pnlToolResize = nullptr;
  QToolButton* spToolPageForm = nullptr;
  QToolButton* spToolPageMax = nullptr;
  QToolButton* spToolPageClose = nullptr;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void PlaceToolResize();

 private:
  void spToolPageMaxClick();
  void spToolPageFormClick();
  void spToolPageCloseClick();
  int toolButtonMode_ = 1;
};

class TfrmWebShow : public Tfrm_CustomEx {
 public:
  explicit TfrmWebShow(QWidget* owner = nullptr);
  ~TfrmWebShow() override;
  void SetRefreshOnActivate(bool on) { refreshOnActivate_ = on; }
  // The browser (owned); created by the code that opens the page.
  TTavrinBrowse* browser = nullptr;
  // Runs on activation: refreshes the browser when asked to.
  void FormActivate();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  bool refreshOnActivate_ = false;
};

}  // namespace corvell
