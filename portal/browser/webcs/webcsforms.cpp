/*
 * Shows web pages of the multi-process browser either in a docked work form or in a modal dialog,
 * chosen by the parameter text. PrepareWebCS registers the hook through which requests reach
 * ModuleWebShowProcWebCS, which builds the window and fills in its address. Each window owns a
 * TWebCSShowMgr; the first show event asks it to open the page in the client panel, and page
 * events come back through the callbacks set in the constructors. The address must therefore be
 * assigned between construction and showing.
 */
#include "browser/webcs/webcsforms.h"

#include <QBoxLayout>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QFrame>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <exception>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "browser/webcs/mutiprocinf.h"
#include "browser/webcs/webcsconfig.h"
#include "browser/webcs/webcsmutilproc.h"
#include "browser/webshow.h"
#include "startup/paramstr.h"
#include "veyra/ui.h"
#include "win/paths.h"
#include "win/widgets.h"

namespace corvell::webcs {
namespace {

void Log(const std::string& text) { brantle::WriteDebugLog(text); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The file <folder>\<name> (a relative folder below the installation).
std::string FileIn(const std::string& folder, const std::string& name) {
  if (folder.empty()) return win::NativePath(name);
  return win::NativePath(name, win::NativePath(folder));
}

}  // namespace

// ---------------------------------------------------------------- Tfrm_WebCSFormShow

Tfrm_WebCSFormShow::Tfrm_WebCSFormShow(QWidget* owner, const std::string& p) : Tfrm_CustomEx(owner), params(p) {
  setObjectName(QStringLiteral("frm_WebCSFormShow"));
  ModuleToolbar->hide();
  pnlToolResize->hide();
  auto* box = qobject_cast<QBoxLayout*>(layout());
  // The client panels take the form's whole height (in place of the base form's filler).
  if (box && box->count() > 0 && box->itemAt(box->count() - 1)->spacerItem()) delete box->takeAt(box->count() - 1);
  pnlClient = new QWidget(this);
  pnlClient->setObjectName(QStringLiteral("pnlClient"));
  pnlLoading = new QWidget(this);
  pnlLoading->setObjectName(QStringLiteral("pnlLoading"));
  pnlLoading->setAutoFillBackground(true);
  QPalette pal = pnlLoading->palette();
  pal.setColor(QPalette::Window, Qt::white);
  pnlLoading->setPalette(pal);
  pnlLoading->hide();
  imgLoading = new QLabel(pnlLoading);
  imgLoading->setObjectName(QStringLiteral("imgLoading"));
  // Both panels get stretch 1, but a hidden widget takes no room in a layout, so whichever panel
  // is visible fills the form.
  if (box) {
    box->addWidget(pnlClient, 1);
    box->addWidget(pnlLoading, 1);
  }
  // The loading picture needs both loadingimg and BaseDir. A missing file leaves the client panel
  // showing, and an unreadable picture throws before the panels are swapped, so the form stays
  // usable after the catch.
  try {
    const std::string img = ReadParamValue(params, "loadingimg");
    const std::string base = ReadParamValue(params, "BaseDir");
    if (!img.empty() && !base.empty()) {
      const std::string file = FileIn(base, img);
      if (win::FileExists(file)) {
        QPixmap pm(Q(file));
        if (pm.isNull()) throw std::runtime_error("not a picture: " + file);
        imgLoading->setPixmap(pm);
        // The label is in no layout; it needs the picture's size before CentreImage can calculate
        // with it.
        imgLoading->resize(pm.size());
        pnlClient->hide();
        pnlLoading->show();
        CentreImage();
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("FormCreate  Load img Err: ") + e.what());
  }
  mgr_ = std::make_unique<TWebCSShowMgr>();
  mgr_->onTitleChanged = [](const std::string&) {};
  mgr_->onLoaded = [this] {
    // isHidden tests the panel's own flag, not whether it is on screen, so the swap also happens
    // when the page finishes loading while the form itself is not visible.
    if (!pnlLoading->isHidden()) {
      pnlLoading->hide();
      pnlClient->show();
    }
  };
}

// Takes the manager out of the event table before the base class deletes the panels; an event
// arriving after that finds no window.
Tfrm_WebCSFormShow::~Tfrm_WebCSFormShow() { mgr_.reset(); }

// A 200x100 picture in an 800x600 panel goes to (300, 250). A picture larger than the panel gets
// negative offsets and is cropped evenly on both sides.
void Tfrm_WebCSFormShow::CentreImage() {
  imgLoading->move((pnlLoading->width() - imgLoading->width()) / 2, (pnlLoading->height() - imgLoading->height()) / 2);
}

void Tfrm_WebCSFormShow::showEvent(QShowEvent* e) {
  Tfrm_CustomEx::showEvent(e);
  RunGuarded("Tfrm_WebCSFormShow.FormShow", [this] {
    CentreImage();
    // One web control per form: a later show (the tab shown again) keeps the page.
    if (opened_) return;
    // Set before the call, so a failed opening is not repeated by the next show.
    opened_ = true;
    mgr_->OpenWebCS(pnlClient, url, params);
  });
}

void Tfrm_WebCSFormShow::resizeEvent(QResizeEvent* e) {
  Tfrm_CustomEx::resizeEvent(e);
  RunGuarded("Tfrm_WebCSFormShow.FormResize", [this] {
    setUpdatesEnabled(false);
    // The web control is a plain child of the panel without a layout, so it is found by its class
    // name and sized by hand; the first match ends the search.
    for (QObject* child : pnlClient->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w && QString::fromLatin1(w->metaObject()->className()).compare(QLatin1String(kWebControlClassName),
                                                                        Qt::CaseInsensitive) == 0) {
        w->setGeometry(pnlClient->rect());
        break;
      }
    }
    CentreImage();
    setUpdatesEnabled(true);
  });
}

// ---------------------------------------------------------------- Tfrm_WebCSDlgShow

Tfrm_WebCSDlgShow::Tfrm_WebCSDlgShow() : Tfrm_CustomDlgNew(nullptr) {
  setObjectName(QStringLiteral("frm_WebCSDlgShow"));
  // The starting size also serves as the default in ChangeStyle: a style that gives only width 800
  // yields 800x720.
  resize(1010, 720);
  mgr_ = std::make_unique<TWebCSShowMgr>();
  mgr_->onTitleChanged = [this](const std::string& title) { SetTitle(title); };
  mgr_->onCloseRequested = [this] { done(mrOk); };
}

Tfrm_WebCSDlgShow::~Tfrm_WebCSDlgShow() { mgr_.reset(); }

// Applies the style step by step; when one throws, the earlier steps stay applied and the dialog
// still opens. The title set here is only the first one, as onTitleChanged replaces it when the
// page reports its own.
void Tfrm_WebCSDlgShow::ChangeStyle() {
  Log("begin Tfrm_WebCSDlgShow.ChangeStyle ");
  try {
    const TWebCSDlgStyle s = ReadDlgStyle(params);
    resize(s.width.value_or(width()), s.height.value_or(height()));
    sbtn_restore->hide();
    sbtn_Max->setVisible(s.showMax);
    sbtn_Close->setVisible(s.showClose);
    SetTitle(s.title);
    pnl_bottom->setVisible(!s.hideBottomBar);
    if (!s.logo.empty()) {
      const std::string file = FileIn(s.baseDir, s.logo);
      if (win::FileExists(file)) {
        btn_SysTitile->setIcon(QIcon(Q(file)));
      } else {
        char line[2048];
        std::snprintf(line, sizeof line, "未找到文件路径[%s]，本次logo 图标加载取消", file.c_str());
        Log(line);
      }
    }
    pnl_Titile->setVisible(!s.hideTitleBar);
    if (s.fullScreen && !IsMaximisedState()) sbtn_MaxClick();
  } catch (const std::exception& e) {
    char line[4096];
    std::snprintf(line, sizeof line, "Tfrm_WebCSDlgShow.ChangeStyle Params:[%s] err :[%s]", params.c_str(), e.what());
    Log(line);
  }
  Log("end Tfrm_WebCSDlgShow.ChangeStyle");
}

void Tfrm_WebCSDlgShow::showEvent(QShowEvent* e) {
  Tfrm_CustomDlgNew::showEvent(e);
  RunGuarded("Tfrm_WebCSDlgShow.FormShow", [this] {
    if (!styled_) {
      styled_ = true;
      ChangeStyle();
    }
  });
  // The page opens once the dialog is up (the first activation).
  if (!opened) {
    opened = true;
    // The zero timer defers the opening to the next turn of the event loop. With the dialog as
    // context object, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
      RunGuarded("Tfrm_WebCSDlgShow.FormActivate", [this] { mgr_->OpenWebCS(pnl_client, url, params); });
    });
  }
}

// ---------------------------------------------------------------- showing

void ModuleWebShowProcWebCS(QWidget* parent, const std::string& url, const std::string& params) {
  const auto head = [&](const char* pattern) {
    // The first pass only measures; the second writes into a string of that length, with one more
    // byte for the terminator. A formatting error gives an empty line.
    const int n = std::snprintf(nullptr, 0, pattern, url.c_str(), params.c_str());
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::snprintf(out.data(), out.size() + 1, pattern, url.c_str(), params.c_str());
    return out;
  };
  Log(head("begin ModuleWebShowProcWebCS  Url:[%s],aFuncParams:[%s]"));
  try {
    // Only the exact text "1" selects the dialog; a missing value or "true" gives the docked form.
    if (ReadParamValue(params, "isShowModal") != "1") {
      auto* form = new Tfrm_WebCSFormShow(parent, params);
      form->url = url;
      // When the helper answers false the form still belongs to this function and is deleted
      // before the error is logged.
      if (!veyra::ModuleFormShowProc(parent, form, params, false, "", "", true)) {
        delete form;
        throw std::runtime_error("the form could not be shown");
      }
    } else {
      auto* dlg = new Tfrm_WebCSDlgShow();
      dlg->url = url;
      dlg->params = params;
      try {
        dlg->ShowModal();
      } catch (...) {
        delete dlg;
        throw;
      }
      delete dlg;
      // The main window to the foreground (restored when minimised).
      const win::HWND main = brantle::GetMainFrameHandle();
      if (main != 0 && win::IsWindow(main)) win::ActivateWindow(main);
    }
  } catch (const std::exception& e) {
    Log(std::string("ModuleWebShowProcWebCS err :") + e.what());
  }
  Log(head("end ModuleWebShowProcWebCS  Url:[%s],aFuncParams:[%s]"));
}

void PrepareWebCS() {
  // The setting ends up in an environment variable, which has to be in place before Qt WebEngine
  // starts.
  ApplyRemoteDebuggingSetting();
  SetShowWebCSProc([](win::HWND window, const std::string& url, const std::string& params) {
    ModuleWebShowProcWebCS(win::WidgetOf(window), url, params);
  });
}

}  // namespace corvell::webcs
