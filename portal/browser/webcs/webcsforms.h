#pragma once
// The multi-process web windows: a work form docked in a portal window and a modal dialog,
// each with a web control of the library in its client panel, and ModuleWebShowProcWebCS,
// which shows an address in one of them (the main window's URL functions).
#include <memory>
#include <string>

#include "baseforms/customdlg.h"
#include "baseforms/customform.h"
#include "win/window.h"

class QLabel;
class QWidget;

namespace corvell::webcs {

class TWebCSShowMgr;

class Tfrm_WebCSFormShow : public Tfrm_CustomEx {
 public:
  Tfrm_WebCSFormShow(QWidget* owner, const std::string& params);
  ~Tfrm_WebCSFormShow() override;

  std::string url;
  std::string params;

  QWidget* pnlClient = nullptr;
  QWidget* pnlLoading = nullptr;  // white, hidden
  QLabel* imgLoading = nullptr;

  TWebCSShowMgr* Manager() const { return mgr_.get(); }

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void CentreImage();
  std::unique_ptr<TWebCSShowMgr> mgr_;
  bool opened_ = false;
};

class Tfrm_WebCSDlgShow : public Tfrm_CustomDlgNew {
 public:
  Tfrm_WebCSDlgShow();
  ~Tfrm_WebCSDlgShow() override;

  std::string url;
  std::string params;
  bool opened = false;

  TWebCSShowMgr* Manager() const { return mgr_.get(); }
  // Reads the style of the parameter text and applies it.
  void ChangeStyle();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  std::unique_ptr<TWebCSShowMgr> mgr_;
  bool styled_ = false;
};

// Shows the address: a modal dialog when the parameter text has isShowModal "1" (freed
// when it closes, then the main window comes to the foreground), else a work form docked in
// the parent through the module helper. Main thread.
void ModuleWebShowProcWebCS(QWidget* parent, const std::string& url, const std::string& params);

// Hooks the windows into the program, before the application object: the web-show
// service's ShowWebCS then opens these windows, and the remote-debugging setting is applied.
void PrepareWebCS();

}  // namespace corvell::webcs
