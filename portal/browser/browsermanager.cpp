/*
 * Shows web pages inside a parent widget, either as closable tabs or as widgets stacked over each
 * other. OpenPage trims the address, NewPage builds a holder with a browser and a status line and
 * hooks the browser's callbacks, and only then does navigation start; the callbacks then drive
 * caption, status text and script. The manager owns the pages, and each page deletes its holder.
 * Closing waits for the browser to stop while serving events, so other code can run in the middle
 * of it, and pages are looked up again afterwards.
 */
#include "browser/browsermanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "brantle/log.h"
#include "browser/browserpagerules.h"
#include "browser/vuskbrowser.h"

namespace corvell {
namespace {

// Tab margins (image 0, outer 10, top 10, tab 5, inner 28) and the frame colour 13290186.
const char* const kTabStyle =
    "QTabWidget { background: white; }"
    "QTabWidget::pane { border: 1px solid #cacaca; background: white; }"
    "QTabWidget::tab-bar { left: 10px; }"
    "QTabBar::tab { margin-top: 10px; margin-right: 5px; padding-left: 0px; padding-right: 28px;"
    " border: 1px solid #cacaca; background: white; min-height: 22px; }";

constexpr int kStatusLineHeight = 24;
// Longest time ClosePage spends waiting for a busy browser to stop.
constexpr int kStopWaitMs = 2000;

// Keeps widgets filling their parent's client area (the parent of the pages has no layout).
class TClientAlign final : public QObject {
 public:
  explicit TClientAlign(QWidget* parent) : QObject(parent), parent_(parent) { parent->installEventFilter(this); }
  // Sizes the widget at once, because the filter acts only on the parent's next resize.
  void Add(QWidget* w) {
    widgets_.push_back(w);
    w->setGeometry(parent_->rect());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent_ && event->type() == QEvent::Resize) {
      // Entries whose widget has been deleted read as null and must go before the loop below
      // dereferences them.
      widgets_.erase(std::remove_if(widgets_.begin(), widgets_.end(), [](const QPointer<QWidget>& w) { return !w; }),
                     widgets_.end());
      for (const auto& w : widgets_) w->setGeometry(parent_->rect());
    }
    // The event is only observed, so the parent still handles its own resize.
    return false;
  }

 private:
  QWidget* parent_;
  std::vector<QPointer<QWidget>> widgets_;
};

}  // namespace

// ---- TBrowserPage ----

TBrowserPage::TBrowserPage(TBrowserManager* manager, QWidget* holder) : manager_(manager), holder_(holder) {
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  browser_ = new TVuskBrowser(holder);
  browser_->BrowserPage = this;
  // The stretch factor gives the browser all the height that the fixed status line leaves.
  layout->addWidget(browser_, 1);
  statusLine_ = new QLabel(holder);
  statusLine_->setObjectName(QStringLiteral("StatusLine"));
  statusLine_->setFixedHeight(kStatusLineHeight);
  statusLine_->setFrameShape(QFrame::NoFrame);
  statusLine_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  statusLine_->setStyleSheet(manager->UseTabs() ? QStringLiteral("color: black; background: white;")
                                                : QStringLiteral("color: black;"));
  // The label exists even when hidden, so the callbacks can write to it without asking.
  statusLine_->setVisible(manager->ShowStatusLine());
  layout->addWidget(statusLine_);
  // Stays unset without tabs; SetCaption and ActivePage rely on that.
  if (manager->UseTabs()) tabSheet_ = holder;
}

TBrowserPage::~TBrowserPage() {
  // The callbacks capture this page, so they are cleared before the holder, and the browser inside
  // it, is destroyed.
  UnhookEvents();
  delete holder_.data();
}

void TBrowserPage::HookEvents(bool withTabs) {
  TVuskBrowser* b = browser_.data();
  // A page that asks to close its window closes through the manager, after the view's
  // own call has returned.
  b->OnCloseQuery = [this](bool& canClose) {
    canClose = false;
    // The holder is the timer's context: if the page is destroyed first, its holder goes with it
    // and the lambda never runs on a dead page.
    QTimer::singleShot(0, holder_.data(), [this] { manager_->ClosePageObj(this); });
  };
  b->OnDocumentComplete = [this, withTabs](const std::string&) {
    if (withTabs) {
      SetCaption(NewTabText(browser_->Title(), currentUrl_));
      statusLine_->clear();
    }
    InjectScript();
  };
  // Without tabs only the close and document-complete callbacks are set; caption, progress and
  // new-window handling belong to tab mode.
  if (!withTabs) return;
  b->OnNewWindow = [this](const std::string& url, bool& cancel) {
    // The browser's own window is refused and the address opens as another page, without
    // parameters and so without an injected script.
    cancel = true;
    manager_->OpenPage(url, "", false, "");
  };
  b->OnBeforeNavigate = [this](const std::string& url, bool&) {
    // The address serves as the caption until a title arrives, and is what NewTabText gets later.
    currentUrl_ = url;
    SetCaption(url);
  };
  b->OnNavigateComplete = [this](const std::string&) { SetCaption(NewTabText(browser_->Title(), currentUrl_)); };
  b->OnTitleChange = [this](const std::string& title) {
    if (!title.empty()) SetCaption(title);
  };
  b->OnProgressChange = [this](int percent) {
    if (browser_->Busy() && percent < 100)
      statusLine_->setText(QString::fromStdString(LoadingStatusText(percent)));
    else
      statusLine_->clear();
  };
  b->OnCommandStateChange = [this](bool back, bool forward) {
    canGoBack_ = back;
    canGoForward_ = forward;
  };
}

// Clears all the callbacks whichever mode set them. ClosePage calls it and the destructor calls it
// again, which does nothing new.
void TBrowserPage::UnhookEvents() {
  if (!browser_) return;
  browser_->OnBeforeNavigate = nullptr;
  browser_->OnNavigateComplete = nullptr;
  browser_->OnDocumentComplete = nullptr;
  browser_->OnTitleChange = nullptr;
  browser_->OnNewWindow = nullptr;
  browser_->OnProgressChange = nullptr;
  browser_->OnCommandStateChange = nullptr;
  browser_->OnCloseQuery = nullptr;
  browser_->BrowserPage = nullptr;
}

void TBrowserPage::Open(const std::string& caption, const std::string& url, const std::string& params) {
  currentUrl_ = url;
  // Must be stored before navigation starts, since InjectScript reads it when the document
  // completes.
  params_ = params;
  SetCaption(NewTabText(caption, url));
  OpenCurrentUrl();
}

void TBrowserPage::SetCaption(const std::string& text) {
  caption_ = text;
  QTabWidget* tabs = manager_->TabControl();
  if (!tabs || !tabSheet_) return;
  // Looked up each time because closing a tab shifts the others. It is -1 while the holder has not
  // been added yet.
  const int index = tabs->indexOf(tabSheet_);
  if (index >= 0) tabs->setTabText(index, QString::fromStdString(TabCaptionText(text)));
}

void TBrowserPage::OpenCurrentUrl() {
  if (!browser_) return;
  try {
    browser_->Navigate(currentUrl_);
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("[TBrowserPage.OpenCurrentUrl] ") + e.what());
  }
}

// Runs the script from the page's parameters once. A call made while the browser is busy returns
// without setting the flag, so a later document-complete tries again; once past that check the
// flag is set even if the script fails or throws, and there is no second attempt.
void TBrowserPage::InjectScript() {
  if (!browser_ || params_.empty() || browser_->Busy() || scriptInjected_) return;
  try {
    const std::string script = PageScriptOfParams(params_);
    const std::string language = PageScriptLanguageOfParams(params_);
    if (!script.empty() && !browser_->ExecScript(script, language))
      brantle::WriteDebugLog("[TBrowserPage.InjectScript] the script did not run (language " + language + ")");
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("[TBrowserPage.InjectScript] ") + e.what());
  }
  scriptInjected_ = true;
}

// ---- TBrowserManager ----

TBrowserManager::TBrowserManager(QWidget* parent, bool showStatusLine, bool useTabs)
    : parent_(parent), showStatusLine_(showStatusLine) {
  // A null tabs_ is how the other methods recognise the mode without tabs.
  if (!useTabs) return;
  tabs_ = new QTabWidget(parent);
  tabs_->setObjectName(QStringLiteral("BrowserTabs"));
  tabs_->setTabsClosable(true);
  tabs_->setAutoFillBackground(true);
  QPalette p = tabs_->palette();
  p.setColor(QPalette::Window, Qt::white);
  tabs_->setPalette(p);
  tabs_->setStyleSheet(QString::fromLatin1(kTabStyle));
  ClientAlign(tabs_);
  tabs_->show();
  // A tab's close button or a double click on a tab closes that tab, as the active one.
  QObject::connect(tabs_.data(), &QTabWidget::tabCloseRequested, tabs_.data(), [this](int index) {
    // CloseActivePage works on the current tab, so the clicked one has to become current first.
    tabs_->setCurrentIndex(index);
    CloseActivePage();
  });
  QObject::connect(tabs_.data(), &QTabWidget::tabBarDoubleClicked, tabs_.data(), [this](int index) {
    // A double click on the empty part of the bar reports -1.
    if (index < 0) return;
    tabs_->setCurrentIndex(index);
    CloseActivePage();
  });
}

TBrowserManager::~TBrowserManager() {
  // Set first so that CloseActivePage does nothing during teardown. The pages go before tabs_
  // because their holders are its children: deleting tabs_ first would destroy the browsers with
  // their callbacks still set.
  closing_ = true;
  pages_.clear();
  delete tabs_.data();
  delete align_.data();
}

void TBrowserManager::ClientAlign(QWidget* w) {
  // A parent with a layout sizes the widget itself; otherwise one shared TClientAlign, created on
  // first use, does it.
  if (!parent_) return;
  if (parent_->layout()) {
    parent_->layout()->addWidget(w);
    return;
  }
  if (!align_) align_ = new TClientAlign(parent_);
  static_cast<TClientAlign*>(align_.data())->Add(w);
}

TBrowserPage* TBrowserManager::NewPage() {
  QWidget* holder = new QWidget(tabs_ ? static_cast<QWidget*>(tabs_.data()) : parent_.data());
  holder->setObjectName(QStringLiteral("BrowserPage"));
  // The page joins pages_ before its callbacks are hooked, so a callback that closes it can find
  // it by index.
  pages_.push_back(std::make_unique<TBrowserPage>(this, holder));
  TBrowserPage* page = pages_.back().get();
  if (tabs_) {
    const int index = tabs_->addTab(holder, QString());
    tabs_->setCurrentIndex(index);
  } else {
    ClientAlign(holder);
    holder->show();
    // Without tabs the newest page lies on top, matching ActivePage, which returns the last one.
    holder->raise();
  }
  page->HookEvents(tabs_ != nullptr);
  return page;
}

TBrowserPage* TBrowserManager::OpenPage(const std::string& url, const std::string& caption, bool reuse,
                                        const std::string& params) {
  const auto first = url.find_first_not_of(" \t\r\n");
  // A blank address creates no page. Otherwise a new page is made even when reuse is true; that
  // flag only records the initial address.
  if (first == std::string::npos) return nullptr;
  const auto last = url.find_last_not_of(" \t\r\n");
  const std::string address = url.substr(first, last - first + 1);
  TBrowserPage* page = NewPage();
  page->Open(caption, address, params);
  // Loading is asynchronous: the page is there when Open returns.
  if (reuse && IndexOfPage(page) >= 0) page->SetInitUrl(address);
  return IndexOfPage(page) >= 0 ? page : nullptr;
}

void TBrowserManager::ClosePage(int index) {
  if (index < 0 || index >= PageCount()) return;
  TBrowserPage* page = pages_[static_cast<std::size_t>(index)].get();
  // Events served in the loop may delete the browser, which this pointer then reports as null.
  QPointer<TVuskBrowser> browser = page->Browser();
  if (browser) browser->Stop();
  QElapsedTimer waited;
  waited.start();
  while (browser && browser->Busy() && waited.elapsed() < kStopWaitMs) {
    browser->Stop();
    QThread::msleep(10);
    QCoreApplication::processEvents();
  }
  // Still busy after the limit: one last pause, then the page is closed anyway.
  if (browser && browser->Busy()) QThread::msleep(100);
  // The events served meanwhile may have closed the page already.
  index = IndexOfPage(page);
  if (index < 0) return;
  page->UnhookEvents();
  pages_.erase(pages_.begin() + index);
  // Moves to the tab on the left: closing 2 selects 1, closing 0 selects the new 0.
  if (tabs_ && tabs_->count() > 0) tabs_->setCurrentIndex(std::max(0, index - 1));
}

void TBrowserManager::ClosePageObj(TBrowserPage* page) { ClosePage(IndexOfPage(page)); }

void TBrowserManager::CloseActivePage() {
  if (closing_) return;
  // ClosePage serves events, so another click on a close button can arrive before this call ends;
  // the flag makes that nested call return. Reset lowers it on every way out.
  closing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{closing_};
  if (!tabs_) return;
  TBrowserPage* page = ActivePage();
  if (!page) return;
  // Closing the last tab hides the parent first, before the wait in ClosePage.
  if (tabs_->count() <= 1 && parent_) parent_->hide();
  ClosePageObj(page);
}

void TBrowserManager::DeletePagesFrom(int index) {
  // Goes from the end so that the remaining indexes stay valid: with four pages, index 1 closes 3,
  // 2, 1. A negative index closes them all.
  for (int i = PageCount() - 1; i >= std::max(index, 0); --i) ClosePage(i);
}

int TBrowserManager::IndexOfPage(const TBrowserPage* page) const {
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].get() == page) return static_cast<int>(i);
  // ClosePage ignores -1, so ClosePageObj does nothing for a page already gone.
  return -1;
}

TBrowserPage* TBrowserManager::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[static_cast<std::size_t>(index)].get() : nullptr;
}

TBrowserPage* TBrowserManager::ActivePage() const {
  if (!tabs_) return pages_.empty() ? nullptr : pages_.back().get();
  // Matches by widget, so the answer does not depend on tab positions.
  QWidget* current = tabs_->currentWidget();
  for (const auto& p : pages_)
    if (p->TabSheet() && p->TabSheet() == current) return p.get();
  return nullptr;
}

}  // namespace corvell
