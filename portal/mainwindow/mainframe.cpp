/*
 * Runs the portal's frameless main window from its construction to the end of the process. The
 * constructor builds the widget tree, hands the controls to the menu presenters and the tab
 * manager and then runs FormCreate, which reads the configuration, applies the skin and restores
 * the window state. Qt events come in through the event overrides and eventFilter and go to
 * handlers, mostly inside RunHandler, which logs exceptions. Work outside the window goes through
 * the function table of MainFrameHooks. The handlers share the fields record, the process-wide
 * maximised state and leftListWidth_, from which the splitter and its arrow are placed. Closing
 * goes through FormCloseQuery, which either refuses or runs the whole shutdown and terminates the
 * process.
 */
#include "mainwindow/mainframe.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/skin.h"
#include "brantle/records.h"
#include "banner/baseappbanner.h"
#include "hosting/appcontainer.h"
#include "banner/pngbuttons.h"
#include "listmenu/ListMenu.h"
#include "mainwindow/mainframeexports.h"
#include "mainwindow/zoomform.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/envupdate.h"
#include "mainwindow/shutdown.h"
#include "navigation/navdispatch.h"
#include "tabstrip/TabStrip.h"
#include "startup/commonfuncs2.h"
#include "startup/framework.h"
#include "startup/paramstr.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/process.h"
#include "listmenu/ListMenuPanel.h"
#include "menu/menumodel.h"
#include "win/kernel.h"
#include "win/widgets.h"

namespace corvell {
namespace {

// Set by CreateMainFrame once the constructor has returned and cleared by the destructor.
// MainFrame() therefore gives null while FormCreate is running.
Tfrm_MainFrame* gMainFrame = nullptr;
// Kept apart from Qt's own window state, because maximising here means setting the geometry to the
// work area and not calling showMaximized. Read it through MaximizedState.
int gWindowState = kWindowStateNormal;
bool gEnvUpdateBaseFlag = false;

constexpr win::UINT WM_SYSCOMMAND = 0x0112;
// Posted by FormResize to the window itself after each completed layout.
constexpr win::UINT WM_MAXIMIZE_AGAIN = 2049;
constexpr win::UINT WM_REFRESH_SKIN = 1303;

// The low byte is red and the third byte blue, the reverse of the usual RRGGBB notation.
// 0x00CC8800 gives red 0x00, green 0x88 and blue 0xCC, a blue tone.
QColor ColorOf(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// A child widget shows its parent's background unless it fills its own, so the palette colour
// needs autoFillBackground to become visible.
void SetBackColor(QWidget* w, std::uint32_t bgr) {
  if (!w) return;
  QPalette p = w->palette();
  p.setColor(QPalette::Window, ColorOf(bgr));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

void SetFontColor(QWidget* w, std::uint32_t bgr) {
  if (!w) return;
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, ColorOf(bgr));
  w->setPalette(p);
}

// A frame panel whose border width and colour the skin sets.
void SetBorder(QFrame* f, int width, std::uint32_t bgr) {
  if (!f) return;
  f->setFrameShape(width > 0 ? QFrame::Box : QFrame::NoFrame);
  f->setLineWidth(std::max(0, width));
  // A plain QFrame box is drawn in the WindowText colour, so that role carries the border colour
  // here.
  QPalette p = f->palette();
  p.setColor(QPalette::WindowText, ColorOf(bgr));
  f->setPalette(p);
}

std::string Skin(std::string_view section, std::string_view key, std::string_view def) {
  return MainFrameHooks().skinParam(section, key, def);
}

// The parent owns the new widget and deletes it, so the frame's fields are plain pointers that
// must not be deleted by hand.
template <class W>
W* Make(QWidget* parent, const char* name) {
  auto* w = new W(parent);
  w->setObjectName(name);
  return w;
}

// A layout without margins and spacing.
template <class L>
L* Flat(QWidget* w) {
  auto* l = new L(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text = "") {
  auto* l = Make<QLabel>(parent, name);
  l->setText(QString::fromUtf8(text));
  return l;
}

// std::thread::id can be written to a stream but has no conversion to a string, hence the detour.
std::string ThreadIdText() {
  std::ostringstream os;
  os << std::this_thread::get_id();
  return os.str();
}

// The status bar with owner-drawn panels: a frame in the core library's frame border
// colour, the text inset by 3 and 1 pixels, single line, vertically centred.
class TStatusPanelBar : public QWidget {
 public:
  explicit TStatusPanelBar(QWidget* parent) : QWidget(parent) {
    setObjectName("sbar");
    setMinimumHeight(20);
  }
  // Painted as they stand. SetStatusText writes the same text into statusTexts_, which
  // StatusPanelText reads, so a change made here alone would not be seen by readers of the panel
  // texts.
  std::string texts[5];
  Qt::Alignment alignments[5] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft};
  int widths[5] = {250, 250, 150, 150, 0};
  std::uint32_t borderColor = 0x00CACACA;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    int left = 0;
    for (int i = 0; i < 5; ++i) {
      // The last panel takes whatever width is left. In a bar 1000 pixels wide the panels start at
      // 0, 250, 500, 650 and 800, and the last is 200 wide. In a bar narrower than 800 the rest
      // would be negative and is held at 0.
      const int w = (i == 4 || widths[i] <= 0) ? std::max(0, width() - left) : widths[i];
      // drawRect puts its right and bottom strokes one pixel beyond the given size, so the
      // rectangle is one smaller each way. The first panel then covers x 0 to 249 and the next
      // begins at 250.
      const QRect r(left, 0, w - 1, height() - 1);
      p.setPen(ColorOf(borderColor));
      p.drawRect(r);
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(r.adjusted(3, 1, -3, -1), int(alignments[i] | Qt::AlignVCenter | Qt::TextSingleLine),
                 QString::fromStdString(texts[i]));
      left += w;
    }
  }
};

}  // namespace

}  // namespace corvell

namespace corvell {
namespace {

// The window's shortcut event: a key pressed anywhere in the window is offered to the
// active work form's shortcuts first (FormShortCut); a key the form takes goes no further.
// A key event travels up its receiver's parents while they ignore it; it is offered once,
// at its first receiver.
class TFormShortCutFilter : public QObject {
 public:
  // The filter is a child of the frame and goes with it. It is installed on the application and so
  // sees the events of other windows too, which is why eventFilter compares the receiver's window
  // with the frame.
  explicit TFormShortCutFilter(Tfrm_MainFrame* frame) : QObject(frame), frame_(frame) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    // Events are told apart by address, and a later key event may be created at the same address.
    // Forgetting the pointer at key release keeps such an event from being taken for the one
    // already offered.
    if (t == QEvent::KeyRelease) offered_ = nullptr;
    if (t != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != frame_ || !frame_->formTabs) return false;
    // Example: a key typed into an edit is offered there; if the edit ignores it, Qt passes the
    // same event to the panel around it. The panel is an ancestor of the first receiver, so the
    // event is not offered again. A repeated key that reuses the address but arrives at the edit
    // itself fails the test w != receiver_ and is offered as a new one.
    if (event == offered_ && receiver_ && w != receiver_ && w->isAncestorOf(receiver_)) return false;
    offered_ = event;
    receiver_ = w;
    const int key = static_cast<QKeyEvent*>(event)->keyCombination().toCombined();
    bool handled = false;
    // If the form's handler throws, RunHandler logs it and handled stays false, so the key goes on
    // its normal way.
    Tfrm_MainFrame::RunHandler("FormShortCut", [&] { handled = frame_->formTabs->FormShortCut(key); });
    return handled;
  }

 private:
  Tfrm_MainFrame* frame_;
  const QEvent* offered_ = nullptr;
  QPointer<QWidget> receiver_;
};

}  // namespace
}  // namespace corvell

using namespace corvell;

// The order matters. BuildControls comes first because the presenters get copies of the control
// pointers; formTabs must exist before FormCreate and before the key filter is installed; the
// filter comes last, since from then on it sees every key event of the application.
Tfrm_MainFrame::Tfrm_MainFrame(QWidget* parent) : QMainWindow(parent) {
  setObjectName("frm_MainFrame");
  setWindowFlag(Qt::FramelessWindowHint, true);
  BuildControls();
  {
    pnl_ListBox->resize(195, pnl_ListBox->height());  // the splitter's first size
    corvell::TMenuViewHost host;
    host.window = this;
    host.bar = mnbrLeftMenu;
    host.listPanel = pnl_ListBox;
    // The presenter keeps the address of this field. FormCreate later assigns a fresh
    // TMainFrameFields to the same object, which resets the value but leaves the address valid.
    // Turning fields into something reallocated would break the presenter.
    host.currentItem = &fields.rememberedSelectedItem;
    host.modalItem = &fields.modalMenuItem;
    host.bottomPanel = pnlMenuBottom;
    menuPresenter_ = std::make_unique<corvell::TMenuViewPresenter>(host);
    corvell::TMenuBarControls c;
    c.leftMenu = mnbrLeftMenu;
    c.captionLabel = lblMenuCaption;
    c.logoImage = imgMenuLogo;
    c.tipButton = pngbtnMenuCaptionTip;
    c.captionBottomImage = imgMenuCaptionBottom;
    c.leftBarBackImage = imgLeftBarBack;
    c.captionPanel = pnlMenuCaption;
    c.listPanel = pnl_ListBox;
    c.bottomPanel = pnlMenuBottom;
    c.bottomClientPanel = pnlMenuBottomClient;
    c.headerPanel = pnlMenuHeader;
    c.resizeButton = pngbtnMenuResize;
    c.codeImage = imgERWM;
    c.codePanel = vuskpnlERWM;
    c.tempLeftPanel = pnlMenuTempLeft;
    c.menuBody = vuskpnlMenuBodybkg;
    c.rightMarginPanel = pnlMenuRightMergin;
    menuBarPresenter_ = std::make_unique<corvell::TAppMenuBarPresenter>(c);
  }
  formTabs = std::make_unique<corvell::TWorkFormTabs>(*this);
  // The remembered selected item is a left-menu item.
  corvell::FormTabHooks().menuItemName = [](void* item) {
    // The hook passes the item as void*, so the cast holds for pointers stored from a TTvMenuItem
    // and for nothing else. Null gives an empty name.
    return item ? static_cast<corvell::TTvMenuItem*>(item)->Name() : std::string();
  };
  mu_Main = new QMenuBar(this);
  setMenuBar(mu_Main);
  tm_LoadDefault = new QTimer(this);
  tm_LoadDefault->setSingleShot(false);
  connect(tm_LoadDefault, &QTimer::timeout, this,
          [this] { RunHandler("tm_LoadDefaultTimer", [this] { tm_LoadDefaultTimer(); }); });
  actCloseAllWindows = new QAction(QString::fromUtf8("关闭所有窗口"), this);
  addAction(actCloseAllWindows);
  connect(actCloseAllWindows, &QAction::triggered, this, [this] {
    // Each work form is asked to close and may refuse; the tabs of those that close go
    // when they report their end.
    formTabs->CloseAllSheets();
  });
  menuEnabled = true;
  auto* help = new QAction(this);
  help->setShortcut(Qt::Key_F1);
  addAction(help);
  connect(help, &QAction::triggered, this, [this] { RunHandler("ExecHelpFunc", [this] { ExecHelpFunc(); }); });
  // These start-up steps are guarded one by one: an exception in one is logged and the next still
  // runs, so the constructor completes and the window exists even when part of its set-up failed.
  RunHandler("FormCreate", [this] { FormCreate(); });
  RunHandler("BindFuncExecControls", [this] { BindFuncExecControls(); });
  RunHandler("BindShutdownControls", [this] { corvell::BindShutdownControls(*this); });
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(new TFormShortCutFilter(this));
}

// Creates the widgets from the outside in, because the parent given at creation decides ownership,
// coordinates and stacking. Widgets left out of a layout (the caption links, the splitter arrow,
// pnlBroswer, the status labels) get their place from other methods, so moving one of them to
// another parent also means changing the method that places it.
void Tfrm_MainFrame::BuildControls() {
  pnl_all = Make<QWidget>(this, "pnl_all");
  auto* all = Flat<QVBoxLayout>(pnl_all);
  pnl_head = Make<QWidget>(pnl_all, "pnl_head");
  auto* head = new QHBoxLayout(pnl_head);
  Img_head = MakeLabel(pnl_head, "Img_head");
  lbl_xtmc = MakeLabel(pnl_head, "lbl_xtmc");
  lbl_xtmc2 = MakeLabel(pnl_head, "lbl_xtmc2");
  for (QWidget* w : {(QWidget*)Img_head, (QWidget*)lbl_xtmc, (QWidget*)lbl_xtmc2}) {
    head->addWidget(w);
    w->installEventFilter(this);  // the header moves the window
  }
  pnl_head->hide();
  pnlBannerArea = Make<QWidget>(pnl_all, "pnlBannerArea");
  PopMenuMore = new corvell::TTavrinPopupMenu(this);
  PopMenuMore->setObjectName("PopMenuMore");
  pnlBoarder = Make<QFrame>(pnl_all, "pnlBoarder");
  auto* boarder = Flat<QVBoxLayout>(pnlBoarder);
  pnlCompanyChange = Make<QWidget>(pnlBoarder, "pnlCompanyChange");
  pnlAppEdge = Make<QWidget>(pnlBoarder, "pnlAppEdge");
  // Without tracking, Qt reports mouse moves just while a button is held. eventFilter needs them
  // earlier, to show the sizing cursor as the mouse passes over the edge.
  pnlAppEdge->setMouseTracking(true);
  pnlAppEdge->installEventFilter(this);
  boarder->addWidget(pnlCompanyChange);
  boarder->addWidget(pnlAppEdge, 1);
  auto* edge = new QVBoxLayout(pnlAppEdge);
  edge->setContentsMargins(3, 3, 3, 3);  // the frame's resizing border
  edge->setSpacing(0);
  pnlBroswer = Make<QWidget>(pnlAppEdge, "pnlBroswer");
  // Not added to the layout below: pnl_BodyResize lays it over pnl_Body by copying that panel's
  // geometry. This works because both have pnlAppEdge as parent and so share coordinates.
  pnlBroswer->hide();
  pnlAppCaption = Make<QWidget>(pnlAppEdge, "pnlAppCaption");
  auto* caption = new QHBoxLayout(pnlAppCaption);
  caption->setContentsMargins(4, 0, 4, 0);
  imgAppCaption = MakeLabel(pnlAppCaption, "imgAppCaption");
  lblAppUserInfo = MakeLabel(pnlAppCaption, "lblAppUserInfo");
  caption->addWidget(imgAppCaption);
  caption->addWidget(lblAppUserInfo);
  caption->addStretch(1);
  // The links stand by position, from the right edge (LayoutCaptionLinks).
  lblExit = MakeLabel(pnlAppCaption, "lblExit", "退出");
  lblLink = MakeLabel(pnlAppCaption, "lblLink", "|");
  lblLongOut = MakeLabel(pnlAppCaption, "lblLongOut", "注销");
  lblSeparate4 = MakeLabel(pnlAppCaption, "lblSeparate4", "|");
  lblHelp = MakeLabel(pnlAppCaption, "lblHelp", "帮助");
  lblSeparate2 = MakeLabel(pnlAppCaption, "lblSeparate2", "|");
  lblDeveloperURL = MakeLabel(pnlAppCaption, "lblDeveloperURL", "连线软件开发商");
  lblSeparate = MakeLabel(pnlAppCaption, "lblSeparate", "|");
  lblPopupAffiche = MakeLabel(pnlAppCaption, "lblPopupAffiche", "通知公告");
  for (QLabel* l : {lblExit, lblLink, lblLongOut, lblSeparate4, lblHelp, lblSeparate2, lblDeveloperURL, lblSeparate,
                    lblPopupAffiche})
    l->adjustSize();
  // The clickable texts, without their separators. eventFilter puts the same colour value back
  // when the mouse leaves a link, so the two places have to be changed together.
  for (QLabel* l : {lblPopupAffiche, lblLongOut, lblHelp, lblExit, lblDeveloperURL}) {
    SetFontColor(l, 0x00CC8800);
    l->setCursor(Qt::PointingHandCursor);
    l->installEventFilter(this);
  }
  pnl_Body = Make<QWidget>(pnlAppEdge, "pnl_Body");
  pnl_Body->installEventFilter(this);
  edge->addWidget(pnlAppCaption);
  edge->addWidget(pnl_Body, 1);
  auto* body = Flat<QHBoxLayout>(pnl_Body);
  AppSplitter = Make<QSplitter>(pnl_Body, "AppSplitter");
  AppSplitter->setOrientation(Qt::Horizontal);
  AppSplitter->setChildrenCollapsible(false);
  body->addWidget(AppSplitter);
  pnl_ListBox = Make<QWidget>(AppSplitter, "pnl_ListBox");
  // MoveAppSplitter limits the width as well, but this maximum also holds while the user is
  // dragging the splitter.
  pnl_ListBox->setMaximumWidth(kMaxLeftListWidth);
  auto* list = Flat<QVBoxLayout>(pnl_ListBox);
  // Header: the caption panel with logo, caption, tip button and bottom picture (placed by
  // position: the caption's left margin moves it).
  pnlMenuHeader = Make<QWidget>(pnl_ListBox, "pnlMenuHeader");
  pnlMenuHeader->setFixedHeight(40);
  pnlMenuCaption = Make<QWidget>(pnlMenuHeader, "pnlMenuCaption");
  Flat<QVBoxLayout>(pnlMenuHeader)->addWidget(pnlMenuCaption);
  imgMenuLogo = MakeLabel(pnlMenuCaption, "imgMenuLogo");
  imgMenuLogo->setGeometry(10, 4, 48, 32);
  lblMenuCaption = MakeLabel(pnlMenuCaption, "lblMenuCaption", "xx 子系统");
  lblMenuCaption->setGeometry(66, 0, 110, 38);
  pngbtnMenuCaptionTip = corvell::CreateImageButton(pnlMenuCaption, "pngbtnMenuCaptionTip");
  pngbtnMenuCaptionTip->setGeometry(176, 12, 16, 16);
  pngbtnMenuCaptionTip->hide();
  imgMenuCaptionBottom = MakeLabel(pnlMenuCaption, "imgMenuCaptionBottom");
  imgMenuCaptionBottom->setGeometry(0, 38, 195, 2);
  imgMenuCaptionBottom->setScaledContents(true);
  // Body: the temporary left panel, the left bar background and the left menu.
  vuskpnlMenuBodybkg = Make<QWidget>(pnl_ListBox, "vuskpnlMenuBodybkg");
  vuskpnlMenuBodybkg->setAutoFillBackground(true);
  vuskpnlMenuBodybkg->installEventFilter(this);
  auto* bodyRow = Flat<QHBoxLayout>(vuskpnlMenuBodybkg);
  pnlMenuTempLeft = Make<QWidget>(vuskpnlMenuBodybkg, "pnlMenuTempLeft");
  pnlMenuTempLeft->setFixedWidth(0);
  imgLeftBarBack = MakeLabel(vuskpnlMenuBodybkg, "imgLeftBarBack");
  imgLeftBarBack->setScaledContents(true);
  imgLeftBarBack->setFixedWidth(0);
  mnbrLeftMenu = new corvell::TMenuBar(vuskpnlMenuBodybkg);
  mnbrLeftMenu->setObjectName("mnbrLeftMenu");
  bodyRow->addWidget(pnlMenuTempLeft);
  bodyRow->addWidget(imgLeftBarBack);
  bodyRow->addWidget(mnbrLeftMenu, 1);
  // The code picture and the bottom with the resize button.
  vuskpnlERWM = Make<QWidget>(pnl_ListBox, "vuskpnlERWM");
  imgERWM = MakeLabel(vuskpnlERWM, "imgERWM");
  Flat<QVBoxLayout>(vuskpnlERWM)->addWidget(imgERWM);
  pnlMenuBottom = new corvell::TMenuBottomPanel(pnl_ListBox);
  pnlMenuBottom->setObjectName("pnlMenuBottom");
  pnlMenuBottom->setFixedHeight(40);
  pnlMenuBottomClient = Make<QWidget>(pnlMenuBottom, "pnlMenuBottomClient");
  pnlMenuBottomClient->setGeometry(0, 0, 195, 40);
  pngbtnMenuResize = corvell::CreateImageButton(pnlMenuBottom, "pngbtnMenuResize");
  pngbtnMenuResize->setGeometry(160, 5, 24, 24);
  // The button covers x 160 to 183, inside the area of the 195-pixel client panel, so it has to
  // lie above that panel to be seen and clicked.
  pngbtnMenuResize->raise();
  list->addWidget(pnlMenuHeader);
  list->addWidget(vuskpnlMenuBodybkg, 1);
  list->addWidget(vuskpnlERWM, 0, Qt::AlignHCenter);
  list->addWidget(pnlMenuBottom);
  pnlMenuRightMergin = Make<QWidget>(pnl_ListBox, "pnlMenuRightMergin");
  pnlMenuRightMergin->hide();
  pnl_ClientParent = Make<QWidget>(AppSplitter, "pnl_ClientParent");
  AppSplitter->addWidget(pnl_ListBox);
  AppSplitter->addWidget(pnl_ClientParent);
  // The right pane takes the extra width when the window grows; the menu list keeps its own.
  AppSplitter->setStretchFactor(1, 1);
  AppSplitter->setSizes({195, 800});
  // The signal comes from dragging. MoveAppSplitter calls setSizes, which does not emit it, so the
  // handler does not call itself. FormResize follows because the arrow is placed by the new
  // leftListWidth_.
  connect(AppSplitter, &QSplitter::splitterMoved, this, [this](int pos, int) {
    RunHandler("AppSplitterMoved", [&] {
      MoveAppSplitter(pos);
      FormResize();
    });
  });
  // A child of pnl_Body outside its layout, so that it can float over the splitter. FormResize
  // moves and raises it, and eventFilter paints it.
  AppSplitterArrow = Make<QWidget>(pnl_Body, "AppSplitterArrow");
  AppSplitterArrow->setFixedSize(6, 40);
  AppSplitterArrow->installEventFilter(this);
  auto* clientParent = Flat<QVBoxLayout>(pnl_ClientParent);
  pnlTools = Make<QWidget>(pnl_ClientParent, "pnlTools");
  pnlTools->setFixedHeight(33);
  auto* tools = Flat<QVBoxLayout>(pnlTools);
  pnl_MultTab = Make<QWidget>(pnlTools, "pnl_MultTab");
  auto* mult = Flat<QHBoxLayout>(pnl_MultTab);
  pcWindows = Make<corvell::TTabStrip>(pnl_MultTab, "pcWindows");
  pcWindows->setTabsClosable(true);
  pcWindows->setToolTip(QString::fromUtf8("双击鼠标左键可以关闭当前业务窗口"));
  tsFirstPage = Make<QWidget>(this, "tsFirstPage");
  tsFirstPage->hide();
  pnl_status = MakeLabel(pnl_MultTab, "pnl_status");
  pngbtnStatusPageMax = Make<QPushButton>(pnl_MultTab, "pngbtnStatusPageMax");
  pngbtnStatusPageMax->setToolTip(QString::fromUtf8("最大化"));
  pngbtnStatusPageReset = Make<QPushButton>(pnl_MultTab, "pngbtnStatusPageReset");
  pngbtnStatusPageReset->setToolTip(QString::fromUtf8("还原"));
  mult->addWidget(pcWindows, 1);
  mult->addWidget(pnl_status);
  mult->addWidget(pngbtnStatusPageMax);
  mult->addWidget(pngbtnStatusPageReset);
  pnlNavBar = Make<QFrame>(pnlTools, "pnlNavBar");
  auto* nav = new QHBoxLayout(pnlNavBar);
  nav->setContentsMargins(4, 0, 4, 0);
  lblNavHome = MakeLabel(pnlNavBar, "lblNavHome", "首页");
  lblNavHome->installEventFilter(this);
  pnlNavFuncMenusArea = Make<QWidget>(pnlNavBar, "pnlNavFuncMenusArea");
  lblNavFuncMenuCaptions = MakeLabel(pnlNavFuncMenusArea, "lblNavFuncMenuCaptions", "＞功能菜单名");
  pngbtnPageClose = Make<QPushButton>(pnlNavBar, "pngbtnPageClose");
  pngbtnPageClose->setToolTip(QString::fromUtf8("关闭当前业务窗口"));
  pngbtnPageMax = Make<QPushButton>(pnlNavBar, "pngbtnPageMax");
  pngbtnPageMax->setToolTip(QString::fromUtf8("最大化"));
  pngbtnPageReset = Make<QPushButton>(pnlNavBar, "pngbtnPageReset");
  pngbtnPageReset->setToolTip(QString::fromUtf8("还原"));
  for (QPushButton* b : {pngbtnPageMax, pngbtnStatusPageMax})
    connect(b, &QPushButton::clicked, this, [this] { RunHandler("pngbtnPageMaxClick", [this] { pngbtnPageMaxClick(); }); });
  for (QPushButton* b : {pngbtnPageReset, pngbtnStatusPageReset})
    connect(b, &QPushButton::clicked, this,
            [this] { RunHandler("pngbtnPageResetClick", [this] { pngbtnPageResetClick(); }); });
  pnlRightUser = Make<QWidget>(pnlNavBar, "pnlRightUser");
  auto* user = Flat<QHBoxLayout>(pnlRightUser);
  lblUsr = MakeLabel(pnlRightUser, "lblUsr");
  lblCurTime = MakeLabel(pnlRightUser, "lblCurTime");
  user->addWidget(lblUsr);
  user->addWidget(lblCurTime);
  pnlRightUser->hide();  // shown by ShowUserAndTime
  // Created stopped; ShowUserAndTime starts it once the panel is wanted.
  tmrTime = new QTimer(this);
  tmrTime->setInterval(1000);
  connect(tmrTime, &QTimer::timeout, this,
          [this] { lblCurTime->setText(QString::fromStdString(corvell::chrome::ClockText(Now()))); });
  // A replaceable clock. The timer calls Now at each tick, so a function assigned later takes
  // effect with the next tick. localtime_r fills a buffer of its own instead of the shared one
  // that localtime returns.
  Now = [] {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
  };
  for (QWidget* w : {(QWidget*)lblNavHome, pnlNavFuncMenusArea}) nav->addWidget(w);
  nav->addStretch(1);
  for (QWidget* w : {(QWidget*)pngbtnPageClose, (QWidget*)pngbtnPageMax, (QWidget*)pngbtnPageReset, pnlRightUser})
    nav->addWidget(w);
  tools->addWidget(pnl_MultTab);
  tools->addWidget(pnlNavBar);
  pnl_Client = Make<QWidget>(pnl_ClientParent, "pnl_Client");
  clientParent->addWidget(pnlTools);
  clientParent->addWidget(pnl_Client, 1);
  auto* client = Flat<QVBoxLayout>(pnl_Client);
  pnl_Menu = Make<QWidget>(pnl_Client, "pnl_Menu");
  pnl_MenuTop = Make<QWidget>(pnl_Client, "pnl_MenuTop");
  tbMainMenu = Make<QWidget>(pnl_Menu, "tbMainMenu");
  tbMainMenu->installEventFilter(this);
  pnl_Menu->hide();
  pnl_MenuTop->hide();
  HelpSplitter = Make<QSplitter>(pnl_Client, "HelpSplitter");
  HelpSplitter->setOrientation(Qt::Vertical);
  pnlGuide = Make<QWidget>(HelpSplitter, "pnlGuide");
  pnlHelpInfo = Make<QWidget>(HelpSplitter, "pnlHelpInfo");
  pnlHelpInfo->setMaximumHeight(kMaxHelpPaneSize);
  auto* help = Flat<QVBoxLayout>(pnlHelpInfo);
  cbHelp = Make<QWidget>(pnlHelpInfo, "cbHelp");
  tbHelp = Make<QWidget>(cbHelp, "tbHelp");
  tbtnHelp = Make<QToolButton>(tbHelp, "tbtnHelp");
  connect(tbtnHelp, &QToolButton::clicked, this, [this] {
    RunHandler("tbtnHelpClick", [this] { pnlHelpInfo->setVisible(!pnlHelpInfo->isVisible()); });
  });
  pnlHelpTitle = MakeLabel(pnlHelpInfo, "pnlHelpTitle", "帮助信息");
  wbHelp = Make<QWidget>(pnlHelpInfo, "wbHelp");
  help->addWidget(cbHelp);
  help->addWidget(pnlHelpTitle);
  help->addWidget(wbHelp, 1);
  HelpSplitter->addWidget(pnlGuide);
  HelpSplitter->addWidget(pnlHelpInfo);
  HelpSplitter->hide();
  client->addWidget(HelpSplitter, 1);
  pnlAppStatusBar = Make<QWidget>(pnl_all, "pnlAppStatusBar");
  pnlAppStatusBar->setFixedHeight(26);
  lblAppStatusBar = MakeLabel(pnlAppStatusBar, "lblAppStatusBar");
  imgAppStatusBar = MakeLabel(pnlAppStatusBar, "imgAppStatusBar");
  // The picture is created after lblAppStatusBar and would cover it, so it is sent to the back of
  // the panel.
  imgAppStatusBar->lower();
  lblAbout = MakeLabel(pnlAppStatusBar, "lblAbout", "关于");
  lblAbout->installEventFilter(this);
  lblSeparate3 = MakeLabel(pnlAppStatusBar, "lblSeparate3", "|");
  lbl_qymc_bottom = MakeLabel(pnlAppStatusBar, "lbl_qymc_bottom", "企业名称");
  imgFootLogo = MakeLabel(pnlAppStatusBar, "imgFootLogo");
  imgPopQelvar = MakeLabel(pnlAppStatusBar, "imgPopQelvar");
  imgPopQelvar->setFixedWidth(16);
  lblPopQelvar = MakeLabel(pnlAppStatusBar, "lblPopQelvar", "拔出U盘");
  lblTelMe = MakeLabel(pnlAppStatusBar, "lblTelMe");
  lblReg = MakeLabel(pnlAppStatusBar, "lblReg", "实名注册");
  // These labels stand by position and get no size from a layout, while the placing code computes
  // with their widths. lblTelMe has no text yet and is sized in FormCreate.
  for (QLabel* l : {lblAbout, lblSeparate3, lblPopQelvar, lblReg}) l->adjustSize();
  imgPopQelvar->hide();
  lblPopQelvar->hide();
  lblTelMe->hide();
  lblReg->hide();
  lbl_qymc_bottom->move(8, 4);
  sbar = new corvell::TStatusPanelBar(pnl_all);
  all->addWidget(pnl_head);
  all->addWidget(pnlBannerArea);
  all->addWidget(pnlBoarder, 1);
  all->addWidget(pnlAppStatusBar);
  all->addWidget(sbar);
  setCentralWidget(pnl_all);
  tmrcheckSvrTime = new QTimer(this);
  tmrcheckSvrTime->setObjectName("tmrcheckSvrTime");
  CreateCompanyTimers();
  tmrSpyPop = new QTimer(this);
  tmrSpyPop->setObjectName("tmrSpyPop");
  tmrSpyPop->setInterval(1500);
  connect(tmrSpyPop, &QTimer::timeout, this, [this] { RunHandler("tmrSpyPopTimer", [this] { tmrSpyPopTimer(); }); });
  // Replaceable like Now, so the widget under the mouse can be supplied without moving a real
  // cursor.
  WidgetUnderCursor = [] { return QApplication::widgetAt(QCursor::pos()); };
}

// The guard around handlers that Qt calls: an exception must not travel through Qt's event loop.
// For a std::exception the log holds its message without the handler's name; the name appears for
// other exception types, which carry no message.
void Tfrm_MainFrame::RunHandler(const char* name, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("系统异常:") + e.what() + ";ThreadId:" + corvell::ThreadIdText());
  } catch (...) {
    brantle::WriteLog(std::string("系统异常:") + name + ";ThreadId:" + corvell::ThreadIdText());
  }
}

int Tfrm_MainFrame::MaximizedState() { return corvell::gWindowState; }
void Tfrm_MainFrame::SetMaximizedState(int state) { corvell::gWindowState = state; }

// Depends on its numbered order. The fields record is emptied early, so a value stored in it
// before step 3 would be lost. The tab mode is read before the skin, the state is set to normal
// before it is toggled, and the labels are filled before FormResize places them.
void Tfrm_MainFrame::FormCreate() {
  using namespace corvell;
  const auto start = std::chrono::steady_clock::now();
  // Milliseconds since entry, so the logged figures are running totals. The cost of one section is
  // the difference between two entries.
  const auto elapsed = [&] {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  auto& hooks = MainFrameHooks();
  brantle::WriteDebugLog("begin Tfrm_MainFrame.FormCreate.");
  // 2. Silent mode: the window is a tool window of the host.
  if (brantle::IsSilenceMode()) setWindowFlag(Qt::Tool, true);
  // 3. Fields.
  fields = TMainFrameFields{};
  fields.onUsbKey = brantle::ISRunAtQelvar() ? 1 : 0;
  // The move and resize helper of the frameless window.
  if (!zoomForm_) zoomForm_ = new TZoomForm(this);
  zoomForm_->Attach(pnl_all);
  zoomForm_->SetActive(true);
  fields.zoomForm = zoomForm_;
  fields.triggerEvents = &triggerEvents_;
  // Brings the page buttons in line with the default mode just put into the record.
  SetPageButtonsState(fields.workAreaMode);
  brantle::WriteDebugLog("Begin Tfrm_MainFrame.FormCreate consume：" + elapsed());
  // 4. The environment updater.
  fields.useEnvUpdater = brantle::GetSysConfigParam("SysCofig", "NeedInstallerWendlow", "1") == "1";
  if (fields.useEnvUpdater && !brantle::isDsSystem()) {
    std::string area;
    GetAreaCode(area);
    hooks.envUpdaterAreaCode(area);
  }
  // 5. Size and place.
  setMinimumSize(400, 300);
  const win::TRect b = CreationBounds(brantle::GetFrameAppCode(), hooks.workArea());
  // The size comes before the place, because CenterOnWorkArea computes from the current width and
  // height.
  resize(int(b.Width()), int(b.Height()));
  CenterOnWorkArea();
  // 6. Closing waits for the start-up sequence.
  HostState().gsMainCloseEnabled = false;
  // 7. Tab mode.
  fields.multiTab = brantle::GetSysConfigParam("SysCofig", "MultiTab", "0") == "1";
  // ReturnParentForm counts in tab mode alone. ApplySkin, which follows, chooses between tab strip
  // and navigation bar by fields.multiTab, so that field has to be filled by now.
  fields.returnParent = fields.multiTab && brantle::GetSysConfigParam("SysCofig", "ReturnParentForm", "0") == "1";
  // 8. The skin.
  ApplySkin();
  // 9. The caption picture.
  try {
    // The picture is optional: an empty setting, a missing file or an exception leaves the label
    // without one and start-up goes on.
    const std::string capImg = brantle::GetSysConfigParam("MainView", "CapImg", "");
    if (!capImg.empty()) {
      const std::string file = win::NativePath(capImg, win::ProgramDir());
      if (win::FileExists(file)) imgAppCaption->setPixmap(QPixmap(QString::fromStdString(file)));
    }
  } catch (...) {
  }
  brantle::WriteDebugLog(" 4 Tfrm_MainFrame.FormCreate consume：" + elapsed());
  // 10.
  setMinimumWidth(800);
  fields.ewmFuncCode = hooks.microPortalParam("FuncEWMFuncCode", "");
  brantle::WriteDebugLog("End Tfrm_MainFrame.FormCreate consume：" + elapsed());
  // 11. Home caption, window state, the handle.
  SetCurNavCaption("");
  // Step 14 toggles the state instead of setting it, so it has to start from a known value. From
  // normal, one toggle leads to maximised.
  SetMaximizedState(kWindowStateNormal);
  // Handle also installs WndProc as the message handler on its first call, so from here on the
  // window can receive messages sent to the registered handle.
  brantle::SetMainFrameHandle(Handle());
  // 12. The clock check.
  fields.checkSpanDays = IntValueOf(hooks.individuationParam("CheckSpanDay", "15"), 15);
  // The setting is in seconds and the timer wants milliseconds: 15 becomes 15000.
  fields.checkIntervalMs = int(IntValueOf(hooks.individuationParam("checkTimeInterval", "15"), 15) * 1000);
  tmrcheckSvrTime->setInterval(fields.checkIntervalMs);
  // 13. Telephone and registration labels.
  for (auto [label, key] : {std::pair{lblTelMe, "TelMe"}, std::pair{lblReg, "realNameReg"}}) {
    const std::string text = hooks.individuationParam(key, "");
    // BuildControls hid both labels, so one without a configured text simply stays hidden.
    if (text.empty()) continue;
    QFont f = lblAbout->font();
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    label->setFont(f);
    label->setText(QString::fromStdString(text));
    label->adjustSize();
    label->show();
  }
  // After the labels above, because the layout takes their visibility and width into account.
  FormResize();
  // 14. The last window state.
  if (brantle::GetUserConfigParam("MainView", "MaxWindowState", "1") == "1") hooks.toggleMaximized(*this);
  // 15. The host windows of silent mode.
  auto& bag = brantle::GetMainFrameDataVO();
  fields.hostAppWindow = std::intptr_t(IntValueOf(bag.getStringParameter("DLCS_apphandle"), 0));
  fields.hostWindow = std::intptr_t(IntValueOf(bag.getStringParameter("DLCS_hosthandle"), 0));
  // 16. The USB-disk monitor.
  if (fields.onUsbKey) hooks.startQelvarMonitor();
  brantle::WriteDebugLog("End Tfrm_MainFrame.FormCreate.");
}

// Runs at start-up and again from RefreshSkin. It must not rely on what an earlier run left
// behind, so both branches of a choice set the shown and the hidden side.
void Tfrm_MainFrame::ApplySkin() {
  using namespace corvell;
  // 1. Font and colours of the frame from the skin values.
  const brantle::TSysSkinValues& sv = brantle::SysSkinValues();
  QFont font = this->font();
  font.setPointSize(sv.giSysFontSize);
  setFont(font);
  SetFontColor(this, sv.gclSysFontColor);
  SetBackColor(this, sv.gclFrameBackColor);
  SetBackColor(pnlAppEdge, sv.gclFrameBackColor);
  SetBackColor(pnl_Menu, sv.gclFrameMenuBarColor);
  SetBackColor(pnl_MenuTop, sv.gclFrameMenuBarColor);
  SetFontColor(tbMainMenu, sv.gclFrameMenuFontColor);
  for (QWidget* w : {(QWidget*)HelpSplitter, (QWidget*)pnlHelpTitle, cbHelp}) SetBackColor(w, sv.gclFrameBarColor);
  SetBackColor(sbar, sv.gclFrameBackColor);
  // The field has a general widget type. The cast is right because BuildControls creates sbar as a
  // TStatusPanelBar; SetStatusText relies on the same fact.
  static_cast<TStatusPanelBar*>(sbar)->borderColor = sv.gcFrameBoderColor;
  pnlTools->setFixedHeight(33);
  // 2. Tab mode.
  if (fields.multiTab) {
    // Hidden, disabled and squeezed to height 0, so the unused bar takes neither input nor room in
    // pnlTools. The other branch does the same to the tab strip.
    pnlNavBar->hide();
    pnlNavBar->setEnabled(false);
    pnlNavBar->setFixedHeight(0);
    pnl_MultTab->show();
    pnl_MultTab->setEnabled(true);
    pnl_MultTab->setFixedHeight(33);
    if (brantle::GetSysConfigParam("SysCofig", "MultiTabPos", "0") == "1") pcWindows->setShape(QTabBar::RoundedSouth);
  } else {
    pnl_MultTab->hide();
    pnl_MultTab->setEnabled(false);
    pnl_MultTab->setFixedHeight(0);
    pnlNavBar->show();
    pnlNavBar->setEnabled(true);
    pnlNavBar->setFixedHeight(26);
    lblNavFuncMenuCaptions->clear();
  }
  // 3. The system font for the direct children.
  if (!sv.gsSysFont.empty() && sv.gsSysFont != "宋体") {
    // Setting the family on the direct children is enough, since Qt hands it down to widgets
    // without a family of their own. The rest of each font is kept because a copy is changed.
    for (QWidget* child : pnl_all->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      QFont f = child->font();
      f.setFamily(QString::fromStdString(sv.gsSysFont));
      child->setFont(f);
    }
  }
  // 4. Tab strip: close buttons; the sheets in the skin's tab colours.
  pcWindows->setTabsClosable(true);
  pcWindows->SetSkinColors(0xF9F1E6, 0xF0F0F0, 0x000000);
  // 5. The skin file.
  const int qymcSize = int(IntValueOf(Skin("StatusBar", "StatusQymcFontSize", "11"), 11));
  if (Skin("StatusBar", "CompanyNamePos", "bottom") != "bottom") {
    // GetAppBanner creates a banner when there is none. With the company name at the top, applying
    // the skin may therefore be what brings the banner into being during FormCreate.
    if (QLabel* top = GetAppBanner()->Getlbl_qymc_top()) {
      SetFontColor(top, brantle::ColorFromText(Skin("StatusBar", "StatusQymcColor", "$EEEEEE"), 0xEEEEEE));
      QFont f = top->font();
      f.setPointSize(qymcSize);
      top->setFont(f);
    }
  } else {
    SetFontColor(lbl_qymc_bottom, brantle::ColorFromText(Skin("StatusBar", "StatusQymcColor", "$454546"), 0x454546));
    QFont f = lbl_qymc_bottom->font();
    f.setPointSize(qymcSize);
    lbl_qymc_bottom->setFont(f);
  }
  SetBackColor(pnlNavBar, brantle::ColorFromText(Skin("mainview", "NavBarBackColor", "$00F0F0F0"), 0x00F0F0F0));
  const bool navBorder = Skin("mainview", "ShowNavBarBoarder", "0") == "1";
  const std::uint32_t navBorderColor = brantle::ColorFromText(Skin("mainview", "NavBarBoarderColor", "$00D8D8D8"), 0x00D8D8D8);
  SetBorder(pnlNavBar, navBorder ? 1 : 0, navBorderColor);
  // Cleared first, since an earlier skin may have set the margin. isVisibleTo tells whether the
  // list would be seen within the frame, so it gives a useful answer in FormCreate too, when the
  // window is not on screen yet and isVisible would be false.
  pnl_Client->setContentsMargins(QMargins());
  if (navBorder && pnl_ListBox->isVisibleTo(this)) pnl_Client->setContentsMargins(1, 1, 1, 1);
  if (Skin("StatusBar", "HideStatusBar", "0") == "1") {
    pnlAppStatusBar->hide();
  } else {
    pnlAppStatusBar->show();
    // A key in the skin file wins over the system configuration. Its presence is asked for
    // separately, so a "0" in the skin is respected and the configuration is read when the skin
    // says nothing at all.
    const std::string showPop = MainFrameHooks().skinHasKey("StatusBar", "ShowPopQelvar")
                                    ? Skin("StatusBar", "ShowPopQelvar", "1")
                                    : brantle::GetSysConfigParam("StatusBar", "ShowPopQelvar", "1");
    const bool pop = showPop == "1" && (brantle::ISRunAtQelvar() || brantle::ISRunAtQelvar4());
    imgPopQelvar->setVisible(pop);
    lblPopQelvar->setVisible(pop);
    const std::string back = brantle::GetExistsFullImagePath("", Skin("StatusBar", "BackImage", ""));
    if (!back.empty()) imgAppStatusBar->setPixmap(QPixmap(QString::fromStdString(back)));
  }
  const int boarderWidth = int(IntValueOf(Skin("mainview", "boarderwidth", "0"), 0));
  SetBorder(pnlBoarder, boarderWidth,
            boarderWidth ? brantle::ColorFromText(Skin("mainview", "boarderColor", "$00FFFFFF"), 0x00FFFFFF) : 0);
  const int mergin = int(IntValueOf(Skin("mainview", "MenuRightMergin", "0"), 0));
  // The tag returned by one call is an input of the next, so it has to be stored. The list width
  // comes from the same result and is applied by MoveAppSplitter at the end.
  const TMenuMerginLayout m = LayoutMenuRightMergin(mergin, leftListWidth_, listBoxTag);
  listBoxTag = m.tag;
  pnlMenuRightMergin->setVisible(m.shown);
  if (m.shown) {
    pnlMenuRightMergin->setFixedWidth(mergin);
    SetBackColor(pnlMenuRightMergin, brantle::ColorFromText(Skin("mainview", "MenuRightMerginColor", "$00FFFFFF"), 0x00FFFFFF));
  }
  MoveAppSplitter(m.listWidth);
}

// Stores the limited width in leftListWidth_, which FormResize reads for the arrow, and gives the
// remainder to the right pane. If 250 is within the limit, sizes of 195 and 800 become 250 and
// 745. Before the first layout both sizes can be 0; the total is then raised to w + 1, so the
// right pane still gets one pixel.
void Tfrm_MainFrame::MoveAppSplitter(int listWidth) {
  const int w = corvell::LimitLeftListWidth(listWidth);
  leftListWidth_ = w;
  QList<int> sizes = AppSplitter->sizes();
  const int total = std::max(sizes.value(0) + sizes.value(1), w + 1);
  AppSplitter->setSizes({w, total - w});
}

// A size that HelpSplitterAccepts refuses changes nothing and returns false, so the caller can
// tell that the pane kept its height.
bool Tfrm_MainFrame::MoveHelpSplitter(int size) {
  if (!corvell::HelpSplitterAccepts(size)) return false;
  pnlHelpInfo->setFixedHeight(std::max(0, size));
  return true;
}

// The flag and the list's visibility change together, because the arrow's paint code chooses its
// direction by the flag. The update call makes the turned arrow appear.
void Tfrm_MainFrame::ToggleLeftList() {
  fields.leftListShown = fields.leftListShown ? 0 : 1;
  pnl_ListBox->setVisible(fields.leftListShown != 0);
  AppSplitterArrow->update();
}

// Called for each show event, not once per window, so it sets its values anew and can run
// repeatedly.
void Tfrm_MainFrame::FormShow() {
  try {
    for (QWidget* w : {(QWidget*)mnbrLeftMenu, (QWidget*)lblMenuCaption, (QWidget*)imgERWM}) {
      QPalette p = w->palette();
      p.setColor(QPalette::Window, pnl_ListBox->palette().color(QPalette::Window));
      w->setPalette(p);
    }
    const std::string hide = corvell::MainFrameHooks().individuationParam("HideTitle", "0");
    if (hide != "1") {
      std::string title;
      corvell::GetAppTitle(title);
      lbl_xtmc->setText(QString::fromStdString(title));
      lbl_xtmc2->setText(QString::fromStdString(title));
    }
    lblDeveloperURL->setText(QString::fromStdString(
        brantle::GetSysConfigParam("ForeignWordBook", "DeveloperName", "连线软件开发商")));
    lblDeveloperURL->adjustSize();
    if (fields.onUsbKey)
      win::WritePrivateProfileString("Info", "ZevoExit", "0", win::NativePath("ZevoOut.ini", win::ProgramDir()));
    inParam.clear();
    // Hiding comes before placing: LayoutCaptionLinks looks at which links are visible, so with
    // the order reversed a link hidden here would still have been counted.
    HideCaptionLinks();
    LayoutCaptionLinks();
    RefreshMessageCenter("");
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[Tfrm_MainFrame.FormShow]") + e.what());
  }
}

// Places whatever stands by position instead of in a layout. resizing_ makes a nested call return
// at once, for instance when a step in here leads to another resizeEvent.
void Tfrm_MainFrame::FormResize() {
  if (resizing_) return;
  resizing_ = true;
  // The former value is restored at the end, not plain true. ToggleMaximized switches updates off
  // before the resize that leads here, and they must stay off until it has finished.
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  try {
    tbMainMenu->resize(pnl_Client->width() + 4, tbMainMenu->height());
    corvell::TStatusLabels l;
    // Asks for visibility relative to the parent, so a label counts as visible before the window
    // is shown. LayoutStatusLabels changes the boxes in place; the moves below carry the result
    // back to the widgets.
    const auto box = [](QWidget* w) {
      return corvell::TLabelBox{w->isVisibleTo(w->parentWidget()), w->x(), w->y(), w->width()};
    };
    l.about = box(lblAbout);
    l.telMe = box(lblTelMe);
    l.reg = box(lblReg);
    l.popQelvar = box(lblPopQelvar);
    l.imgPopQelvar = box(imgPopQelvar);
    l.appStatusBar = box(lblAppStatusBar);
    corvell::LayoutStatusLabels(width(), l);
    lblAbout->move(l.about.left, l.about.top);
    lblTelMe->move(l.telMe.left, l.telMe.top);
    lblReg->move(l.reg.left, l.reg.top);
    if (l.popQelvar.visible) {
      lblPopQelvar->move(l.popQelvar.left, lblPopQelvar->y());
      imgPopQelvar->move(l.imgPopQelvar.left, imgPopQelvar->y());
    }
    lblAppStatusBar->move(l.appStatusBar.left, lblAppStatusBar->y());
    // The separator keeps 10 pixels from the About label. With About at 900 and a separator 5 wide
    // it stands at 885.
    lblSeparate3->move(l.about.left - 10 - lblSeparate3->width(), l.about.top);
    LayoutCaptionLinks();
    if (banner_) ArrangeChannelBar();
    // The collapse arrow, centred vertically on the splitter.
    AppSplitterArrow->move(pnl_ListBox->isVisible() ? leftListWidth_ : 0,
                           std::max(0, (pnl_Body->height() - AppSplitterArrow->height()) / 2));
    // The arrow overlaps the splitter, a sibling, and would be covered by it without being raised.
    AppSplitterArrow->raise();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[Tfrm_MainFrame.FormResize]") + e.what());
  }
  setUpdatesEnabled(updates);
  resizing_ = false;
  // Posted and not sent, so that it is taken up after the present resize has come to its end.
  win::PostMessage(Handle(), corvell::WM_MAXIMIZE_AGAIN, 0, 0);
}

// Runs when the window becomes active. In the normal state the window is put back into the middle
// of the work area each time; in the maximised state its position is left alone.
void Tfrm_MainFrame::FormActivate() {
  if (zoomForm_ && zoomForm_->Busy()) return;  // the helper is applying its outline
  auto& hooks = corvell::MainFrameHooks();
  hooks.forceForegroundWindow(Handle());
  hooks.guideTrigger(true);
  if (MaximizedState() == corvell::kWindowStateNormal) {
    const win::TRect b = corvell::CenteredBounds(width(), height(), hooks.workArea());
    move(b.Left, b.Top);
  }
  FormResize();
  if (corvell::IsHelpAgentEnabled()) corvell::FormTabHooks().refreshAssistant();
  if (menuBarPresenter_) menuBarPresenter_->Refresh();
}

void Tfrm_MainFrame::AppRestore() {
  auto& hooks = corvell::MainFrameHooks();
  hooks.guideTrigger(true);
  if (MaximizedState() != corvell::kWindowStateNormal) {
    const win::TRect wa = hooks.workArea();
    setGeometry(wa.Left, wa.Top, int(wa.Width()), int(wa.Height()));
    // The second flip undoes the first, so the list ends as it began, but the splitter has had to
    // lay out its panes again.
    pnl_ListBox->setVisible(!pnl_ListBox->isVisible());
    pnl_ListBox->setVisible(!pnl_ListBox->isVisible());
  }
}

// The text carries its own panel number. A number that StatusPanelIndex does not know gives a
// negative index and is ignored. Panel number 2 is also mirrored in pnl_status beside the tab
// strip.
void Tfrm_MainFrame::SetStatusText(const std::string& text) {
  const corvell::TStatusText st = corvell::ParseStatusText(text);
  const int index = corvell::StatusPanelIndex(st.number);
  if (index < 0) return;
  statusTexts_[index] = st.text;
  auto* bar = static_cast<corvell::TStatusPanelBar*>(sbar);
  bar->texts[index] = st.text;
  bar->update();
  if (st.text.empty()) {
    // Width 0 takes the empty label out of the row, so the tab strip gets the room back.
    if (st.number == 2) pnl_status->setFixedWidth(0);
    return;
  }
  if (st.number == 1) corvell::MainFrameHooks().showStatusBarInfo(st.text);
  if (st.number == 2) {
    pnl_status->setText(QString::fromStdString(st.text));
    // The text width plus 10 pixels of air: a text 80 pixels wide gives a label of 90.
    pnl_status->setFixedWidth(pnl_status->fontMetrics().horizontalAdvance(QString::fromStdString(st.text)) + 10);
  }
}

std::string Tfrm_MainFrame::StatusPanelText(int index) const {
  return (index >= 0 && index < 5) ? statusTexts_[index] : std::string();
}

// An empty text leaves the former user information standing, so it cannot be used to clear the
// label.
void Tfrm_MainFrame::SetUserInfoText(const std::string& text) {
  if (!text.empty()) lblAppUserInfo->setText(QString::fromStdString(text));
}

void Tfrm_MainFrame::CollapseCompanyPanel() {
  if (fields.companyChangeContent) pnlCompanyChange->setFixedHeight(0);
}

void Tfrm_MainFrame::MaxWorkArea(const std::string& mode) {
  if (mode == "max") {
    // Mode 2 means the area is already enlarged. Going on would save the list as hidden, because
    // it has been hidden by now, and the way back would no longer bring it up.
    if (fields.workAreaMode == 2) return;
    fields.savedLeftListVisible = pnl_ListBox->isVisibleTo(this) ? 1 : 0;
    pnlBannerArea->hide();
    pnlAppCaption->hide();
    pnl_ListBox->hide();
  } else {
    pnlBannerArea->show();
    pnlAppCaption->show();
    // Uses the visibility saved when the area was enlarged, so a list the user had collapsed
    // before stays collapsed.
    pnl_ListBox->setVisible(fields.savedLeftListVisible != 0);
  }
}

void Tfrm_MainFrame::CloseDockedBulletin() {
  try {
    if (auto& close = corvell::FormTabHooks().closeDockedBulletin) close();
  } catch (...) {
  }
}

// Records the address of the page in helpUrl_ and does nothing while the help area is hidden. The
// page name is appended to a prefix: "a.htm" becomes help_a.htm in the help folder of the current
// sub-application or, without one, of the program.
void Tfrm_MainFrame::ShowHelpPage(const std::string& page) {
  if (!HelpSplitter->isVisibleTo(this)) return;
  const std::string& cur = corvell::HostState().gsCurSubAppPath;
  const std::string base = cur.empty() ? win::ProgramDir() : cur;
  helpUrl_ = win::NativePath("help\\help_" + page, base);
}

void Tfrm_MainFrame::SetHelpPaneShown(bool shown) {
  // The property doubles as the pane's state: 0 for shown, 1 for hidden. ShowHelpPane reads it
  // back to decide whether the information pane may appear.
  tbtnHelp->setProperty("imageIndex", shown ? 0 : 1);
  tbtnHelp->setToolTip(QString::fromUtf8(shown ? "隐藏帮助信息" : "显示帮助信息"));
  HelpSplitter->setCursor(shown ? Qt::SplitVCursor : Qt::ArrowCursor);
  pnlHelpTitle->move(46, pnlHelpTitle->y());
  if (shown) {
    if (auto* rec = formTabs->Record(pcWindows->currentIndex()); rec && formTabs->IsKnownForm(rec->Form))
      win::SendMessage(win::HandleOf(rec->Form), 1286, 0, 0);
    corvell::MainFrameHooks().processMessages();
  }
}

void Tfrm_MainFrame::ShowHelpPane(bool hasHelp, const std::string& page) {
  HelpSplitter->setVisible(hasHelp);
  cbHelp->setVisible(hasHelp);
  pnlHelpTitle->setVisible(hasHelp);
  if (hasHelp) ShowHelpPage(page);
  // A property that was never set reads as 0, so until SetHelpPaneShown is called the pane counts
  // as shown.
  pnlHelpInfo->setVisible(hasHelp && tbtnHelp->property("imageIndex").toInt() == 0);
}

// Coordinates are relative to pnlAppEdge. The maximised state goes into the test as well, and
// EdgeMouseDown takes a negative code as no edge.
int Tfrm_MainFrame::EdgeHitTest(int x, int y) const {
  return corvell::FrameHitTest(pnlAppEdge->width(), pnlAppEdge->height(), win::Point(x, y), MaximizedState());
}

// Turns the edge code into a sizing command by adding a base value; SysCommand takes the base off
// again, so both must use the same constant.
void Tfrm_MainFrame::EdgeMouseDown(int x, int y) {
  const int code = EdgeHitTest(x, y);
  if (code >= 0) win::SendMessage(Handle(), corvell::WM_SYSCOMMAND, win::WPARAM(corvell::kSysCommandSizeBase + code), 0);
}

void Tfrm_MainFrame::CaptionMouseDown(bool rightButton) {
  if (!rightButton && MaximizedState() == corvell::kWindowStateNormal)
    win::SendMessage(Handle(), corvell::WM_SYSCOMMAND, win::WPARAM(corvell::kSysCommandMove), 0);
}

void Tfrm_MainFrame::CaptionDoubleClick() {
  if (MaximizedState() == corvell::kWindowStateNormal)
    MaximizeToWorkArea();
  else
    MarkNormalState();
}

// Hands moving and sizing over to the window system. The command is remembered before the check
// for a native window, so lastSysCommand_ is set even if there is nothing to move yet.
void Tfrm_MainFrame::SysCommand(int command) {
  lastSysCommand_ = command;
  QWindow* w = windowHandle();
  if (!w) return;
  if (command == corvell::kSysCommandMove) {
    w->startSystemMove();
    return;
  }
  const unsigned e = corvell::EdgesOfHitCode(command - corvell::kSysCommandSizeBase);
  // Zero edges means the command was not a sizing command, and it ends here.
  if (!e) return;
  Qt::Edges edges;
  // A corner has two bits set, so the tests are independent of each other: left and top together
  // give the top left corner.
  if (e & corvell::kEdgeLeft) edges |= Qt::LeftEdge;
  if (e & corvell::kEdgeTop) edges |= Qt::TopEdge;
  if (e & corvell::kEdgeRight) edges |= Qt::RightEdge;
  if (e & corvell::kEdgeBottom) edges |= Qt::BottomEdge;
  w->startSystemResize(edges);
}

void Tfrm_MainFrame::MaximizeToWorkArea() {
  if (zoomForm_) zoomForm_->SetActive(false);
  SetMaximizedState(corvell::kWindowStateMaximized);
  FitToWorkArea();
  brantle::SetUserConfigParam("MainView", "MaxWindowState", "1");
}

void Tfrm_MainFrame::FitToWorkArea() {
  const win::TRect wa = corvell::MainFrameHooks().workArea();
  const QRect bounds(wa.Left, wa.Top, int(wa.Width()), int(wa.Height()));
  // With the bounds already right there is no setGeometry, so a repeated call causes neither a new
  // resizeEvent nor another message from FormResize.
  if (geometry() != bounds) setGeometry(bounds);
  // The banner is held through an interface and need not be a widget; the cast gives null then,
  // and also when there is no banner.
  if (auto* banner = dynamic_cast<QWidget*>(banner_.get())) banner->resize(width(), banner->height());
}

void Tfrm_MainFrame::CenterOnWorkArea() {
  const win::TRect b = corvell::CenteredBounds(width(), height(), corvell::MainFrameHooks().workArea());
  move(b.Left, b.Top);
}

// Remembers the wanted state even while the window is hidden, but changes the geometry just for a
// visible window.
void Tfrm_MainFrame::SetWindowState(corvell::TWindowState state) {
  using corvell::TWindowState;
  formWindowState_ = state;
  if (!isVisible()) return;
  switch (state) {
    case TWindowState::wsNormal: {
      // A minimised window has to be brought back first, so that the geometry set afterwards
      // applies to a window on screen.
      if (isMinimized()) showNormal();
      // Centred on the work area with its origin (the window lands on the work area's screen
      // even when a panel lies at its left or top).
      const win::TRect b = corvell::CreationBounds(brantle::GetFrameAppCode(), corvell::MainFrameHooks().workArea());
      setGeometry(b.Left, b.Top, int(b.Width()), int(b.Height()));
      break;
    }
    case TWindowState::wsMinimized:
      showMinimized();
      break;
    case TWindowState::wsMaximized:
      if (isMinimized()) showNormal();
      FitToWorkArea();
      break;
  }
}

void Tfrm_MainFrame::MinimizeApp() { showMinimized(); }

void Tfrm_MainFrame::CloseMainFrame() { close(); }

void Tfrm_MainFrame::ApplicationMinimize() { corvell::MainFrameHooks().guideTrigger(false); }

// Changes the recorded state and the user's setting; the geometry is left as it is. SetWindowState
// is what moves and sizes the window.
void Tfrm_MainFrame::MarkNormalState() {
  SetMaximizedState(corvell::kWindowStateNormal);
  brantle::SetUserConfigParam("MainView", "MaxWindowState", "0");
}

void Tfrm_MainFrame::DoSystemMenuAction(const std::string& name) {
  if (name == "AppExit") {
    close();
  } else if (name == "AppLogout") {
    AppLogout();
  } else if (name == "AppChangeCompany") {
    if (menuEnabled) corvell::MainFrameHooks().changeCompany();
  }
}

void Tfrm_MainFrame::AppLogout() {
  auto& hooks = corvell::MainFrameHooks();
  std::string params;
  // The other processes are told after the change of company went through, with the parameters
  // that it filled in.
  if (hooks.reInitCompany(params)) hooks.tellOtherProcess(params);
}

// The key names a configuration entry, and its value is the code of the function to run. On
// failure the function leaves its reason in the buffer under ExecuteMsg, which is then shown or
// logged.
void Tfrm_MainFrame::ExecNamedFunc(const char* key) {
  auto& hooks = corvell::MainFrameHooks();
  const std::string code = brantle::GetSysConfigParam("NameConfig", key, "");
  std::string buffer;
  buffer.reserve(5120);
  if (!hooks.executeFunc(ClientPanelHandle(), code, buffer))
    corvell::ShowInfoOrLog(corvell::ReadParamValue(buffer, "ExecuteMsg"));
}

void Tfrm_MainFrame::ExecHelpFunc() { ExecNamedFunc("FuncAppHelpCode"); }
void Tfrm_MainFrame::ExecAboutFunc() { ExecNamedFunc("FuncAppAboutCode"); }

void Tfrm_MainFrame::OpenDeveloperURL() {
  auto& hooks = corvell::MainFrameHooks();
  std::string url = brantle::GetSysConfigParam("ForeignWordBook", "JszcURL", "");
  if (url.empty()) url = brantle::GetSysConfigParam("ForeignWordBook", "SoftwareDevelopersURL", "——");
  const std::string& code = corvell::HostState().gsCurSubAppCode;
  if (!code.empty()) {
    // The address found so far serves as the default for both settings. A sub-application without
    // its own entries yields the same address twice, so the speed test cannot lose it.
    const std::string a = brantle::GetSubAppIndividuationParam(code, "serviceUrl", url);
    const std::string b = brantle::GetSubAppIndividuationParam(code, "serviceUrl2", url);
    url = hooks.testNetSpeed(a, b);
  }
  // The dashes are the placeholder for no address; one of them is the default given above.
  if (url.empty() || url == "——" || url == "--") return;
  hooks.openUrl(url);
}

// The order is company rights, then the cached function configuration, then user rights, then the
// menus built from them. If the company step fails, the old rights and menus stay in place.
void Tfrm_MainFrame::RefreshRights() {
  if (!banner_) return;
  auto& hooks = corvell::MainFrameHooks();
  std::ostringstream os;
  os << static_cast<const void*>(banner_.get());
  brantle::WriteDebugLog("FlashAppForm in AppBanner " + os.str());
  brantle::WriteDebugLog("FlashAppForm hd=" + std::to_string(Handle()));
  std::string params = "ReFlashAuth=1;", out;
  if (!hooks.filterCompanyAuthrz(params, out)) return;
  hooks.resetFuncConfigHash();
  // The user step starts from a copy of the parameters as the company step left them.
  std::string userParams = params, userOut;
  hooks.filterUserAuthrz(userParams, userOut);
  hooks.loadAppNavBarView();
}

// A callback shows the bulletin if the user asked for pop-ups on new entries. Other texts first
// import, and show the bulletin if the import succeeded.
void Tfrm_MainFrame::BulletinCommand(const std::string& text) {
  auto& hooks = corvell::MainFrameHooks();
  std::string out;
  if (text == "callback") {
    if (brantle::GetUserConfigParam("RunParameter", "AffichePopupNewRec", "") == "1") hooks.showBulletin(out);
  } else if (hooks.importBulletin(out)) {
    hooks.showBulletin(out);
  }
}

void Tfrm_MainFrame::RefreshSkin() {
  ApplySkin();
  auto& hooks = corvell::MainFrameHooks();
  // The count is read afresh on each pass because processMessages runs in between and may close
  // tabs. IsKnownForm is asked before a form pointer is used.
  for (int i = 0; i < pcWindows->count(); ++i) {
    if (auto* rec = formTabs->Record(i); rec && formTabs->IsKnownForm(rec->Form))
      win::SendMessage(win::HandleOf(rec->Form), corvell::WM_REFRESH_SKIN, 0, 0);
    hooks.processMessages();
  }
}

// Works in two phases. Up to the point where canClose turns true the method may refuse, and a
// std::exception there counts as a refusal. After it there is no way back: the steps run in fixed
// order, each in its own guard, and the last one terminates the process. The numbered log entries
// show how far a shutdown got.
void Tfrm_MainFrame::FormCloseQuery(bool& canClose) {
  using namespace corvell;
  auto& hooks = MainFrameHooks();
  const auto log = [](const char* label) { brantle::WriteDebugLog(label); };
  // Each step runs in its own guard: a failure is logged and the next step runs.
  const auto guard = [](const char* step, const std::function<void()>& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      brantle::WriteDebugLog(std::string("Tfrm_MainFrame.FormCloseQuery err :") + step + " " + e.what());
    } catch (...) {
      brantle::WriteDebugLog(std::string("Tfrm_MainFrame.FormCloseQuery err :") + step);
    }
  };
  canClose = false;
  try {
    log("FormCloseQuery 0");
    // FormCreate sets this flag to false, so closing is refused until the start-up sequence has
    // released it.
    if (!HostState().gsMainCloseEnabled) return;
    log("FormCloseQuery 1");
    // In silent mode nobody could answer a question, so it is switched off before it is looked at.
    if (brantle::IsSilenceMode()) SetMainCloseQuery(false);
    if (MainCloseQuery() && hooks.closeQuestion() == 3) return;
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("Tfrm_MainFrame.FormCloseQuery err :") + e.what());
    return;
  }
  // From here the process ends whatever the steps below do.
  canClose = true;
  log("FormCloseQuery 1.1 ");
  guard("ReleaseInstanceMutex", [&] { hooks.releaseInstanceMutex(); });
  log("FormCloseQuery 1.1 ");
  log("FormCloseQuery 2");
  guard("EnvUpdater", [&] {
    // The pauses add up: with five tabs this step waits 5 x 30 + 500 = 650 ms, besides the time of
    // the calls themselves.
    for (int i = pcWindows->count() - 1; i >= 0; --i) {
      hooks.envUpdaterPageClosed(i);
      hooks.pause(30);
    }
    hooks.envUpdaterReplayNotices();
    hooks.pause(500);
  });
  log("FormCloseQuery 3");
  guard("WLXAppCABack", [&] {
    if (brantle::ISRunAtQelvar() || brantle::ISRunAtQelvar4()) {
      log("WLXAppCABack");
      brantle::WriteDebugLog("WLXAppCABack ret=" + hooks.wlxAppCABack(Handle()));
    } else {
      log("未运行WLXAppCABack");
    }
  });
  log("FormCloseQuery 4");
  guard("CheckAndAutoEnableCloud", [&] { hooks.checkAndAutoEnableCloud(); });
  log("FormCloseQuery 5");
  guard("UploadModifiyData", [&] { hooks.uploadModifiyData(); });
  log("FormCloseQuery 6");
  guard("FreeAllViews", [&] { hooks.freeAllViews(); });
  log("FormCloseQuery 7");
  guard("AutoBackupLocalDB", [&] { hooks.autoBackupLocalDB(); });
  log("FormCloseQuery 8");
  log("FormCloseQuery 9");
  log("FormCloseQuery 10");
  guard("WriteSubAppVerInfo", [&] { hooks.writeSubAppVerInfo(); });
  guard("RunBRELMWhenClose", [&] { hooks.runBRELMWhenClose(); });
  log("FormCloseQuery 10.1");
  guard("DoMyDestory", [&] { hooks.doMyDestory(); });
  log("FormCloseQuery 11");
  guard("ProcessMessages", [&] { hooks.processMessages(); });
  guard("MenuSkinOff", [&] { hooks.menuSkinOff(); });
  // Set after the views have been freed and pending messages handled, so code that runs during
  // those steps still sees the field as it was.
  fields.closing = 1;
  log("FormCloseQuery 12");
  guard("CloseAssistant", [&] {
    if (IsHelpAgentEnabled()) hooks.closeAssistant();
  });
  log("FormCloseQuery 13");
  guard("DoExcAppOnStartup", [&] { hooks.doExcAppOnStartup(1); });
  log("FormCloseQuery 14");
  guard("EnvUpdaterPortalCloses", [&] {
    if (fields.useEnvUpdater) hooks.envUpdaterPortalCloses();
  });
  log("FormCloseQuery 15");
  guard("InvokeWLXAPIOnClose", [&] { InvokeWLXAPIOnClose(true); });
  log("FormCloseQuery 16");
  // The notice goes up before the database connections are closed and comes down afterwards, so it
  // covers the time in which the process must not be killed.
  guard("SplashText", [&] { hooks.splashText("正在关闭数据库，请勿强制终止软件 ..."); });
  guard("CloseAllDBConn", [&] { hooks.closeAllDBConn(); });
  guard("CloseSplash", [&] { hooks.closeSplash(); });
  log("FormCloseQuery 17");
  guard("ClearZevoportalTempDir", [&] { hooks.clearTempDir(); });
  log("FormCloseQuery 18");
  guard("SaveLoginNsrsbh", [&] { hooks.saveLoginNsrsbh(brantle::GetCompanyInfoVO().getStringParameter("QYSBH")); });
  // Next to last, because the steps before it still write log entries. A new step that logs
  // belongs above it.
  guard("FreeZevoLog", [&] { hooks.freeZevoLog(); });
  // A normal close ends the process with exit code 0.
  guard("Terminate", [&] { hooks.terminate(0); });
}

void Tfrm_MainFrame::closeEvent(QCloseEvent* event) {
  // Stays false when the query refuses, and the event is then ignored and the window remains.
  bool canClose = false;
  RunHandler("FormCloseQuery", [&] { FormCloseQuery(canClose); });
  if (canClose)
    event->accept();
  else
    event->ignore();
}

void Tfrm_MainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  RunHandler("FormResize", [this] { FormResize(); });
}

void Tfrm_MainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  RunHandler("FormShow", [this] { FormShow(); });
}

// ActivationChange is sent on gaining and on losing activation, hence the question for
// isActiveWindow. A state change without the minimised flag counts as a restore, whatever the
// state before it was.
void Tfrm_MainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  RunHandler("changeEvent", [&] {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
      FormActivate();
    } else if (event->type() == QEvent::WindowStateChange) {
      if (windowState() & Qt::WindowMinimized)
        ApplicationMinimize();
      else
        AppRestore();
    }
  });
}

// Chooses the action by the watched object. Controls with a behaviour of their own, among them the
// labels of the header and lblNavHome, have to be tested before the general QLabel branch, which
// would otherwise treat them as links. handled becomes true just for the arrow's painting and the
// header's double click; other events go on to their widget after the action here.
bool Tfrm_MainFrame::eventFilter(QObject* watched, QEvent* event) {
  bool handled = false;
  RunHandler("eventFilter", [&] {
    const QEvent::Type t = event->type();
    if (watched == pnlAppEdge) {
      if (t == QEvent::MouseMove) {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        switch (corvell::CursorOfHitCode(EdgeHitTest(p.x(), p.y()))) {
          case corvell::TSizingCursor::WestEast: pnlAppEdge->setCursor(Qt::SizeHorCursor); break;
          case corvell::TSizingCursor::NorthSouth: pnlAppEdge->setCursor(Qt::SizeVerCursor); break;
          case corvell::TSizingCursor::NorthWestSouthEast: pnlAppEdge->setCursor(Qt::SizeFDiagCursor); break;
          case corvell::TSizingCursor::NorthEastSouthWest: pnlAppEdge->setCursor(Qt::SizeBDiagCursor); break;
          default: pnlAppEdge->unsetCursor(); break;
        }
      } else if (t == QEvent::MouseButtonPress) {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        EdgeMouseDown(p.x(), p.y());
      }
    } else if (watched == tbMainMenu) {
      if (t == QEvent::MouseButtonPress)
        CaptionMouseDown(static_cast<QMouseEvent*>(event)->button() == Qt::RightButton);
      else if (t == QEvent::MouseButtonDblClick)
        CaptionDoubleClick();
    } else if (watched == AppSplitterArrow) {
      // 0 is normal, 1 hover and 2 pressed. The value indexes the three-element colour tables in
      // the paint branch, so it must stay within 0 to 2.
      const auto setState = [this](int state) {
        arrowState_ = state;
        AppSplitterArrow->update();
      };
      if (t == QEvent::Enter) {
        setState(1);
      } else if (t == QEvent::Leave) {
        setState(0);
      } else if (t == QEvent::MouseButtonPress) {
        setState(2);
      } else if (t == QEvent::MouseButtonRelease) {
        setState(1);
        ToggleLeftList();
      } else if (t == QEvent::Paint) {
        // Gradient and border by state: normal, hover, pressed.
        static constexpr std::uint32_t kFrom[] = {0x00F0DCC4, 0x00A0E2FF, 0x0072C1FE};
        static constexpr std::uint32_t kTo[] = {0x00F1CEA6, 0x0082CBFF, 0x009CE1FC};
        static constexpr std::uint32_t kBorder[] = {0x00EFCEAA, 0x0089D0FE, 0x0089D0FE};
        // Painting from a filter works because the widget's own paint event is being delivered at
        // this moment. Marking it as handled keeps the default painting from following.
        QPainter p(AppSplitterArrow);
        const int w = AppSplitterArrow->width(), h = AppSplitterArrow->height();
        QLinearGradient g(0, 0, w, 0);
        g.setColorAt(0, corvell::ColorOf(kFrom[arrowState_]));
        g.setColorAt(1, corvell::ColorOf(kTo[arrowState_]));
        p.fillRect(AppSplitterArrow->rect(), g);
        p.setPen(corvell::ColorOf(kBorder[arrowState_]));
        p.drawRect(0, 0, w - 1, h - 1);
        QPolygon tri;
        // The tip points to where the list will go. For the arrow's 6 x 40 pixels a shown list
        // gives the corners (4,17), (4,23) and (1,20), a tip to the left; a hidden one gives
        // (1,17), (1,23) and (4,20), a tip to the right.
        if (fields.leftListShown)
          tri << QPoint(w - 2, h / 2 - 3) << QPoint(w - 2, h / 2 + 3) << QPoint(1, h / 2);
        else
          tri << QPoint(1, h / 2 - 3) << QPoint(1, h / 2 + 3) << QPoint(w - 2, h / 2);
        p.setBrush(corvell::ColorOf(0x009F6935));
        p.setPen(Qt::NoPen);
        p.drawPolygon(tri);
        handled = true;
      }
    } else if (watched == Img_head || watched == lbl_xtmc || watched == lbl_xtmc2) {
      // The cast is made before the event type is known. me may be read just after t has been
      // found to be a mouse event, as both conditions below do.
      auto* me = static_cast<QMouseEvent*>(event);
      if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
        const QPoint p = me->position().toPoint();
        Img_headMouseDown(static_cast<QWidget*>(watched), p.x(), p.y());
      } else if (t == QEvent::MouseButtonDblClick) {
        Img_headDblClick();
        handled = true;
      }
    } else if (watched == vuskpnlMenuBodybkg) {
      if (t == QEvent::Resize) vuskpnlMenuBodybkgCanResize();
    } else if (watched == pnl_Body) {
      // A move matters as much as a resize, because pnl_BodyResize copies position and size.
      if (t == QEvent::Resize || t == QEvent::Move) pnl_BodyResize();
    } else if (watched == lblNavHome) {
      if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        lblNavHomeClick();
    } else if (auto* label = qobject_cast<QLabel*>(watched)) {
      if (t == QEvent::Enter || t == QEvent::Leave) {
        QFont f = label->font();
        f.setUnderline(t == QEvent::Enter);
        label->setFont(f);
        corvell::SetFontColor(label, t == QEvent::Enter ? 0x002572FF : 0x00CC8800);
      } else if (t == QEvent::MouseButtonRelease) {
        if (label == lblExit) close();
        else if (label == lblLongOut) AppLogout();
        else if (label == lblHelp) ExecHelpFunc();
        else if (label == lblAbout) ExecAboutFunc();
        else if (label == lblDeveloperURL) OpenDeveloperURL();
        else if (label == lblPopupAffiche) {
          std::string out;
          corvell::MainFrameHooks().showBulletin(out);
        }
      }
    }
  });
  return handled || QMainWindow::eventFilter(watched, event);
}

// Undoes the registrations that point at this window before its members go. Each is compared
// first, so a frame that is not the registered one does not clear another frame's entry.
Tfrm_MainFrame::~Tfrm_MainFrame() {
  if (corvell::gMainFrame == this) {
    corvell::gMainFrame = nullptr;
    brantle::SetMainFrameHandle(0);
  } else if (brantle::GetMainFrameHandle() == win::HandleOf(this)) {
    // FormCreate registers the handle of a frame made without CreateMainFrame too; such a frame is
    // recognised by its handle.
    brantle::SetMainFrameHandle(0);
  }
  if (&corvell::MainFrameServices() == this) corvell::SetMainFrameServices(nullptr);
  // The navigation hooks hold lambdas that captured this frame, so leaving them in place would let
  // a later menu command call into a destroyed object.
  if (navHooksBound_) corvell::ResetNavigationHooks();
  try {
    UnregisterMessageCenter();
  } catch (...) {
  }
  if (bannerBars_ && corvell::BannerBars() == bannerBars_.get()) corvell::SetBannerBars(nullptr);
  // A widget banner is also a child of pnlBannerArea. Deleting it here takes it out of that
  // parent, so the widget tree does not delete it a second time.
  banner_.reset();
}

// Binds the navigation commands to this frame on the first call and from then on just returns the
// dispatcher. The flag also tells the destructor that there is something to reset.
corvell::INavigateDispatch* Tfrm_MainFrame::GetNavigateDispatch() {
  if (!navHooksBound_) {
    navHooksBound_ = true;
    corvell::TNavigationHooks& h = corvell::NavigationHooks();
    h.changeCompany = [](corvell::TTvMenuItem*) {
      if (corvell::MainFrameHooks().changeCompany) corvell::MainFrameHooks().changeCompany();
    };
    h.reLoginWithGDAccount = [this](corvell::TTvMenuItem*) { ReLoginWithGDAccount(); };
    h.gotoA01Frame = [this](corvell::TTvMenuItem*) { GotoA01Frame(); };
    h.executeSettingFunc = [this](corvell::TTvMenuItem* item) { ExecuteSettingFunc(item); };
    h.toggleMaximized = [this](corvell::TTvMenuItem*) { ToggleMaximized(); };
    h.showSystemMenu = [this](corvell::TTvMenuItem* item) { ShowSystemMenu(item); };
    h.moreChannelItemClick = [this](corvell::TTvMenuItem*) { MoreChannelItemClick(); };
    h.showMessagePopupAtItem = [this](corvell::TTvMenuItem* item) { ShowMessagePopupAtItem(item); };
    h.minimizeApp = [this](corvell::TTvMenuItem*) { MinimizeApp(); };
    h.closeMainFrame = [this](corvell::TTvMenuItem*) { CloseMainFrame(); };
    h.isMaximized = [this] { return isMaximized(); };
    h.activeMainWindow = [this]() -> QWidget* { return isActiveWindow() ? this : nullptr; };
    h.channelItemList = [this]() -> std::vector<std::string>& { return channelItemList_; };
    h.rememberItem = [this](const std::string& id, corvell::TTvMenuItem* item) {
      // The items are remembered for later use: UpdateMaxRestoreItems shows one of the maximise
      // and restore items and hides the other.
      if (corvell::nav::SameId(id, "ZEVO-MESSAGE")) fields.badgeItem = item;
      else if (corvell::nav::SameId(id, "ZEVO-NAVMORE")) moreMenuItem_ = item;
      else if (corvell::nav::SameId(id, "ZEVO-MAX")) fields.maxMenuItem = item;
      else if (corvell::nav::SameId(id, "ZEVO-RESTORE")) fields.restoreMenuItem = item;
    };
    h.setBannerAreaHeight = [this](int height) {
      if (pnlBannerArea) pnlBannerArea->setFixedHeight(height);
    };
    h.setSysMenuButton = [this](bool visible, bool bindClick) {
      std::function<void()> click;
      if (bindClick && banner_)
        click = [this, sender = corvell::PngButtonObject(banner_->GetBtnSysMenu())] { ShowSystemMenu(sender); };
      corvell::SetPngButton(banner_ ? banner_->GetBtnSysMenu() : nullptr, visible, std::move(click));
    };
    h.showQelvarDataTool = [](corvell::TTvMenuItem*) { corvell::ShowQelvarDataTool(); };
    h.setQelvarButton = [this](bool visible) {
      std::function<void()> click;
      if (visible)
        click = [] {
          // Looked up at the click and not at binding, so a hook replaced in the meantime is the
          // one that runs.
          if (corvell::NavigationHooks().showQelvarDataTool) corvell::NavigationHooks().showQelvarDataTool(nullptr);
        };
      corvell::SetPngButton(banner_ ? banner_->GetBtnQelvarMenu() : nullptr, visible, std::move(click));
    };
    h.bindBannerModel = [this] { return banner_ ? banner_->SetViewModelToControls() : false; };
  }
  return corvell::GetNavigateDispatch();
}

void Tfrm_MainFrame::CloseAllWorkForms() {
  try {
    actCloseAllWindows->trigger();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[Tfrm_MainFrame.CloseAllWorkForms]") + e.what());
  }
}

void Tfrm_MainFrame::CloseAllWorkTabs() {
  formTabs->ClearFormTabs();
  // -1 stands for no active page now that the tabs are gone.
  corvell::HostState().gsActiveTabPageIndex = -1;
}

void Tfrm_MainFrame::ShowFormAgain(const std::string& viewKey, std::uintptr_t formHandle) {
  QWidget* form = win::WidgetOf(static_cast<win::HWND>(formHandle));
  if (!form) {
    brantle::WriteDebugLog("ShowFormAgain: no form for " + viewKey);
    return;
  }
  // Goes from form to tab record to sheet position. A form without a sheet ends with a negative
  // index and is given the current sub-application's parent instead.
  const int index = formTabs->TabSheetIndexOf(formTabs->Record(formTabs->FindTabByForm(form)));
  if (index >= 0) {
    pcWindows->setCurrentIndex(index);
  } else if (QWidget* parent = corvell::HostState().gsCurSubAppParentForm; parent && form->parentWidget() != parent) {
    // Qt hides a widget when its parent changes, so the show call at the end is needed here even
    // for a form that was visible.
    form->setParent(parent);
  }
  form->show();
}

void Tfrm_MainFrame::SubAppLoaded(const std::string& code) {
  // A code is listed once however often it is loaded, while the notice below goes out on each
  // load.
  if (std::find(loadedSubApps.begin(), loadedSubApps.end(), code) == loadedSubApps.end()) loadedSubApps.push_back(code);
  corvell::NotifyEnvUpdatePage(code, false, true);
}

void Tfrm_MainFrame::SetToolPanelVisible(bool visible) { pnlTools->setVisible(visible); }

// The browse control has no pop-up area on this window yet.
void Tfrm_MainFrame::HideBrowsePopup() {}

void Tfrm_MainFrame::HideBrowserPanel() { pnlBroswer->hide(); }

void Tfrm_MainFrame::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

win::HWND Tfrm_MainFrame::ClientPanelHandle() { return win::HandleOf(pnl_Client); }

bool Tfrm_MainFrame::IsLeftMenuShown() { return pnlTools->isVisibleTo(this) && pnl_ListBox->isVisibleTo(this); }

win::HWND Tfrm_MainFrame::BrowserPanelHandle() { return win::HandleOf(pnlBroswer); }

void Tfrm_MainFrame::ShowWindow() {
  if (!brantle::IsSilenceMode()) show();
}

void Tfrm_MainFrame::SetHomeCaption(const std::string& caption) { SetCurNavCaption(caption); }

void Tfrm_MainFrame::SetCurNavCaption(const std::string& text) {
  lblNavHome->setText(QString::fromStdString(text.empty() ? std::string("首页") : text));
}

// Joins the home caption and the labels beside it into one path: home text "首页" and a label "＞A"
// give "首页＞A". The fixed caption label is left out. While the left menu or the tool panel is
// hidden the value is just "首页".
void Tfrm_MainFrame::UpdateCurNavCaption() {
  std::string value = "首页";
  if (IsLeftMenuShown()) {
    value = lblNavHome->text().toStdString();
    for (QLabel* l : pnlNavFuncMenusArea->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
      if (l != lblNavFuncMenuCaptions) value += l->text().trimmed().toStdString();
  }
  brantle::GetMainFrameDataVO().setStringParameter("CurNavCaption", value);
  brantle::WriteLog("============CurNavCaption:" + value);
}

void Tfrm_MainFrame::lblNavHomeClick() {
  formTabs->CloseWorkTabs(true, true);
  lblNavFuncMenuCaptions->clear();
  formTabs->pcWindowsChange();
}

void Tfrm_MainFrame::pnl_BodyResize() { pnlBroswer->setGeometry(pnl_Body->geometry()); }

void Tfrm_MainFrame::RunTriggerEvents() { triggerEvents_.RunEvents(); }

void Tfrm_MainFrame::SetMenuCaption(const std::string& text) { lblMenuCaption->setText(QString::fromStdString(text)); }

std::string Tfrm_MainFrame::MenuCaption() { return lblMenuCaption->text().toStdString(); }

void Tfrm_MainFrame::SetMenuCaptionLeft(int left) { lblMenuCaption->move(left, lblMenuCaption->y()); }

int Tfrm_MainFrame::QueryWorkFormBusy() { return formTabs->IsActiveFormBusy(); }

// An empty key stands for the first sheet; otherwise the sheet is looked up by name.
void Tfrm_MainFrame::ActivateWorkTab(const std::string& key) {
  formTabs->ActivateSheet(key.empty() ? 0 : formTabs->FindTabByName(key));
}

std::string Tfrm_MainFrame::ActiveWorkTabKey() {
  const brantle::TWorkFormTab* rec = formTabs->Record(formTabs->ActiveIndex());
  return rec ? std::string(brantle::TabText(rec->Name)) : std::string();
}

int Tfrm_MainFrame::ActiveWorkTabIndex() { return formTabs->ActiveIndex(); }

int Tfrm_MainFrame::WorkTabPageCount() { return formTabs->Count(); }

void Tfrm_MainFrame::ReshowActiveWorkForm() {
  const brantle::TWorkFormTab* rec = formTabs->Record(formTabs->ActiveIndex());
  if (!rec || !formTabs->IsKnownForm(rec->Form)) return;
  // Hiding and showing makes the form go through its show handling again, and raise brings it
  // above its siblings.
  rec->Form->hide();
  rec->Form->show();
  rec->Form->raise();
}

void Tfrm_MainFrame::SetFormTabCaption(const std::string& name, const std::string& caption) {
  formTabs->SetFormTabCaption(name, caption);
}

void Tfrm_MainFrame::SetPageCloseEnabled(bool enabled) { pngbtnPageClose->setEnabled(enabled); }

void Tfrm_MainFrame::SetWindowEnabled(bool enabled) { setEnabled(enabled); }


// The first call installs WndProc. The messages the frame sends to itself take their target from
// here, so the handler is in place before the first of them.
win::HWND Tfrm_MainFrame::Handle() {
  const win::HWND h = win::HandleOf(this);
  if (!handlerSet_) {
    handlerSet_ = true;
    win::SetWindowHandler(h, [this](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) {
      return WndProc(hw, m, w, l);
    });
  }
  return h;
}

// WndProc: mainframe_msgs.cpp.

// The banner of the registered class of that name (the current one for an empty name); a
// name of another class replaces the banner; a name no class is registered under keeps it.
// Without a banner, "TAppStandardBanner" is created.
corvell::IAppBannerIntf* Tfrm_MainFrame::GetAppBanner(const std::string& typeName) {
  const corvell::TBannerClass* cls = nullptr;
  if (!typeName.empty()) {
    cls = corvell::GetBannerByType(typeName);
    if (!cls) {
      if (banner_) brantle::WriteLog("[Tfrm_MainFrame.GetAppBanner] no banner class " + typeName);
    } else if (banner_ && !win::SameTextAscii(bannerClassName_, cls->ClassName)) {
      // The bars are withdrawn from the bounds export before the banner they describe is
      // destroyed.
      SetBannerBars(nullptr);
      banner_.reset();
      bannerClassName_.clear();
    }
  }
  if (banner_) return banner_.get();
  if (!cls) cls = corvell::GetBannerByType("TAppStandardBanner");
  try {
    if (cls && cls->Create) {
      banner_.reset(cls->Create(this));
      if (banner_) bannerClassName_ = cls->ClassName;
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[Tfrm_MainFrame.GetAppBanner]") + e.what());
  }
  // Reached when no class was found, or when creating the banner threw or gave null. The standard
  // banner fills in, so the result is not null. The frame owns it, and a later call with another
  // class name destroys it, so callers should not keep the pointer.
  if (!banner_) {
    banner_ = std::make_unique<corvell::TAppStandardBanner>(this);
    bannerClassName_ = "TAppStandardBanner";
  }
  SetUpBanner();
  return banner_.get();
}

namespace {

// The top-level items of a banner bar as the bounds export searches them.
corvell::TBarItems ItemsOf(QWidget* frame, corvell::TMenuBar* bar) {
  corvell::TBarItems items;
  if (!bar || !frame) return items;
  // The origin is the bar's top left corner in the frame, while the item rectangles stay relative
  // to the bar. With the bar at x 300 an item starting at 20 stands at 320 in the frame.
  const QPoint origin = bar->mapTo(frame, QPoint(0, 0));
  items.origin = win::Point(origin.x(), origin.y());
  corvell::TTvMenus& menus = bar->Menus();
  for (int i = 0; i < menus.Count(); ++i)
    if (corvell::TTvMenuItem* item = menus.Items(i); item && item->Visible())
      items.items.push_back({item->Name(), item->BodyRect()});
  return items;
}

}  // namespace

// The banner's channel and tool bars for the bounds export.
class Tfrm_MainFrame::TBannerBarsOfFrame : public corvell::IBannerBars {
 public:
  // Holds the frame and not the banner. Each query reads the current banner, so replacing the
  // banner needs no new object.
  explicit TBannerBarsOfFrame(Tfrm_MainFrame& frame) : frame_(frame) {}
  corvell::TBarItems ChannelBarItems() override {
    return frame_.banner_ ? ItemsOf(&frame_, frame_.banner_->GetNavigatorChannelBar()) : corvell::TBarItems{};
  }
  corvell::TBarItems ToolBarItems() override {
    return frame_.banner_ ? ItemsOf(&frame_, frame_.banner_->GetNavigatorToolBar()) : corvell::TBarItems{};
  }

 private:
  Tfrm_MainFrame& frame_;
};

// Links a new banner to the frame. The mouse handlers let it move and maximise the window, which
// has no title bar of its own. A banner that is not a TbaseAppBanner skips that part but still
// gets the overflow menu and the bounds export.
void Tfrm_MainFrame::SetUpBanner() {
  auto* banner = dynamic_cast<corvell::TbaseAppBanner*>(banner_.get());
  if (banner) {
    banner->setParent(pnlBannerArea);
    if (pnlBannerArea) {
      // The layout is made for the first banner and reused by its successors, since a widget keeps
      // the layout it has.
      if (!pnlBannerArea->layout()) {
        auto* l = new QVBoxLayout(pnlBannerArea);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
      }
      pnlBannerArea->layout()->addWidget(banner);
    }
    banner->show();
    banner->OnBannerMouseDown = [this](QWidget* sender, int, int x, int y) { Img_headMouseDown(sender, x, y); };
    banner->OnBannerDblClick = [this](QObject*) { Img_headDblClick(); };
    banner->HostPanel = pnlBannerArea;
    banner->AppPath = brantle::GetAppPath();
  }
  banner_->SetMorePopupMenu(PopMenuMore);
  if (!bannerBars_) bannerBars_ = std::make_unique<TBannerBarsOfFrame>(*this);
  SetBannerBars(bannerBars_.get());
}

// x and y are relative to the sender. Before each move the helper is switched on or off by the
// current state, so a maximised window is not dragged by it.
void Tfrm_MainFrame::Img_headMouseDown(QWidget* sender, int x, int y) {
  if (!zoomForm_) return;
  zoomForm_->SetActive(MaximizedState() != corvell::kWindowStateMaximized);
  zoomForm_->StartMove(sender, x, y);
}

void Tfrm_MainFrame::Img_headDblClick() {
  if (zoomForm_) zoomForm_->SetActive(false);
  ToggleMaximized();
}

// Keeps four things in step: the recorded state, the geometry, the zoom helper and the saved user
// setting. The state is changed before the geometry because the resize runs handlers at once, and
// they should find the new value.
void Tfrm_MainFrame::ToggleMaximized() {
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  try {
    if (MaximizedState() == corvell::kWindowStateMaximized) {
      if (zoomForm_) zoomForm_->SetActive(true);
      SetMaximizedState(corvell::kWindowStateNormal);
      SetWindowState(corvell::TWindowState::wsNormal);
    } else {
      SetMaximizedState(corvell::kWindowStateMaximized);
      SetWindowState(corvell::TWindowState::wsMaximized);
      if (zoomForm_) zoomForm_->SetActive(false);
    }
  } catch (...) {
    // Updates are restored before the exception goes on; otherwise the window would stop
    // repainting.
    setUpdatesEnabled(updates);
    throw;
  }
  setUpdatesEnabled(updates);
  brantle::SetUserConfigParam("MainView", "MaxWindowState",
                              MaximizedState() == corvell::kWindowStateMaximized ? "1" : "0");
  if (mnbrLeftMenu) {
    const bool shown = !mnbrLeftMenu->isHidden();
    // Hiding and showing makes the menu lay itself out for the new height. isHidden looks at the
    // menu's own flag, so a menu that was hidden before stays hidden.
    mnbrLeftMenu->hide();
    if (shown) mnbrLeftMenu->show();
  }
  UpdateMaxRestoreItems();
}

namespace {

std::optional<bool> gHideAbout;

// Taken once per process: the custom skin, then the micro portal's system configuration when
// it has the key, then the portal's.
bool HideAbout() {
  // The first answer is kept, so later changes of the configuration have no effect until
  // ResetHideAboutDecision empties the store.
  if (!gHideAbout) {
    const std::string skin = brantle::GetCustomSkinConfigParam("individuation", "hideabout", "");
    std::optional<std::string> micro;
    if (const brantle::TSubAppInfo* mp = brantle::GetMicroPortalInfo()) {
      // Used as the default to tell a missing key from an empty value. The literal is split
      // because the a and b of "absent" are hexadecimal digits and would otherwise become part of
      // the \x01 escape.
      static constexpr const char* kAbsent = "\x01" "absent";
      std::string v = brantle::GetSubAppSysConfigParam(mp->SubAppCode.str(), "SysCofig", "hideabout", kAbsent);
      if (v != kAbsent) micro = std::move(v);
    }
    gHideAbout = corvell::chrome::HideAboutOf(skin, micro, brantle::GetSysConfigParam("SysCofig", "hideabout", "0"));
  }
  return *gHideAbout;
}

}  // namespace

void corvell::ResetHideAboutDecision() { gHideAbout.reset(); }

void Tfrm_MainFrame::HideCaptionLinks() {
  const auto hidden = [](const char* key) { return brantle::GetSysConfigParam("SysCofig", key, "0") == "1"; };
  const auto pair = [](QLabel* link, QLabel* separator, bool hide) {
    // A link is hidden here but not shown again, and the separator follows whatever the link's
    // state is. A second call with a changed setting therefore does not bring a link back.
    if (hide) link->hide();
    separator->setVisible(link->isVisibleTo(link->parentWidget()));
  };
  pair(lblExit, lblLink, hidden("hideexit"));
  pair(lblLongOut, lblSeparate4,
       hidden("hidelogout") || brantle::GetMainFrameDataVO().getStringParameter("DLCS_HIDELOGOUT") == "1");
  pair(lblAbout, lblSeparate3, HideAbout());
  pair(lblHelp, lblSeparate2, hidden("hidehelp"));
  pair(lblDeveloperURL, lblSeparate, hidden("hideurl"));
  if (hidden("hideaffiche")) lblPopupAffiche->hide();
}

void Tfrm_MainFrame::LayoutCaptionLinks() {
  using corvell::chrome::TLink;
  const auto link = [this](QLabel* l, QLabel* separator) {
    // The separator's width goes in with its link, so the two are placed as a unit. The bulletin
    // link has no separator and passes just its width.
    return TLink{l->isVisibleTo(pnlAppCaption), l->width(), separator ? separator->width() : 0};
  };
  const corvell::chrome::TLinkLefts r =
      corvell::chrome::LayoutCaptionLinks(width(), link(lblExit, lblLink), link(lblLongOut, lblSeparate4),
                                          link(lblHelp, lblSeparate2), link(lblDeveloperURL, lblSeparate),
                                          lblPopupAffiche->width());
  // The lefts are the window's; the labels stand in the caption panel.
  const int origin = pnlAppCaption->mapTo(this, QPoint(0, 0)).x();
  const auto place = [&](QLabel* l, int left) {
    // Example: with the caption panel starting at x 3 in the window, a left of 900 becomes 897. A
    // label 16 high in a panel 30 high gets top 7; one taller than the panel is held at 0.
    l->move(left - origin, std::max(0, (pnlAppCaption->height() - l->height()) / 2));
  };
  place(lblExit, r.exit);
  place(lblLink, r.link);
  place(lblLongOut, r.logout);
  place(lblSeparate4, r.separate4);
  place(lblHelp, r.help);
  place(lblSeparate2, r.separate2);
  place(lblDeveloperURL, r.developer);
  place(lblSeparate, r.separate);
  place(lblPopupAffiche, r.affiche);
}

// 1 is the normal work area and 2 the enlarged one. Other values are stored in the record but
// leave the buttons as they are.
void Tfrm_MainFrame::SetPageButtonsState(int state) {
  fields.workAreaMode = static_cast<std::uint8_t>(state);
  if (state != 1 && state != 2) return;
  const bool normal = state == 1;
  for (QPushButton* b : {pngbtnPageMax, pngbtnStatusPageMax}) {
    b->move(b->x(), normal ? 9 : -20);
    b->setVisible(normal);
  }
  for (QPushButton* b : {pngbtnPageReset, pngbtnStatusPageReset}) {
    b->move(b->x(), normal ? -20 : 9);
    b->setVisible(!normal);
  }
}

void Tfrm_MainFrame::pngbtnPageMaxClick() {
  // Has to come before the state change: MaxWorkArea returns at once when the mode is already 2,
  // and SetPageButtonsState sets that mode.
  MaxWorkArea("max");
  SetPageButtonsState(2);
}

void Tfrm_MainFrame::pngbtnPageResetClick() {
  MaxWorkArea("reset");
  SetPageButtonsState(1);
  // The flag is set while SetWorkAreaState is calling, so a reset requested by message skips this
  // extra layout.
  if (!forWorkAreaMessage_ && pnl_ListBox) {
    // A new layout of the left menu panel.
    const int w = pnl_ListBox->width();
    pnl_ListBox->resize(std::max(0, w - 1), pnl_ListBox->height());
    pnl_ListBox->resize(w, pnl_ListBox->height());
  }
}

void Tfrm_MainFrame::SetWorkAreaState(const std::string& text) {
  forWorkAreaMessage_ = true;
  try {
    if (text == "max")
      pngbtnPageMaxClick();
    else
      pngbtnPageResetClick();
  } catch (...) {
    // Cleared on the failure path too, since a flag left set would suppress the extra layout at
    // the user's next click.
    forWorkAreaMessage_ = false;
    throw;
  }
  forWorkAreaMessage_ = false;
}

void Tfrm_MainFrame::ShowUserAndTime() {
  if (corvell::MainFrameHooks().microPortalParam("ShowUserAndTime", "0") != "1") return;
  pnlRightUser->show();
  lblUsr->setText(QString::fromStdString(
      corvell::chrome::WelcomeText(brantle::GetUserInfoVO().getStringParameter("GD_YHM_XM"))));
  lblCurTime->setText(QString::fromStdString(corvell::chrome::ClockText(Now())));
  lblUsr->adjustSize();
  lblCurTime->adjustSize();
  // The two labels stand side by side, with 2 pixels to spare: widths of 120 and 130 give 252.
  pnlRightUser->setFixedWidth(lblUsr->width() + lblCurTime->width() + 2);
  tmrTime->start();
}

void Tfrm_MainFrame::UpdateMaxRestoreItems() {
  const bool maximized = MaximizedState() == corvell::kWindowStateMaximized;
  // The field is null until the navigation hook rememberItem has reported the item, and a window
  // without such an item is left as it is.
  if (auto* max = static_cast<corvell::TTvMenuItem*>(fields.maxMenuItem)) max->SetVisible(!maximized);
  if (auto* restore = static_cast<corvell::TTvMenuItem*>(fields.restoreMenuItem)) restore->SetVisible(maximized);
}

// The timer repeats, so its handler is called every 100 ms until the timer is stopped.
void Tfrm_MainFrame::EnableLoadDefault() {
  tm_LoadDefault->setInterval(100);
  tm_LoadDefault->start();
}

// start on a running timer begins the wait anew, so a repeated call puts the next tick off.
void Tfrm_MainFrame::RestartLoadDefault(int milliseconds) {
  tm_LoadDefault->setInterval(milliseconds);
  tm_LoadDefault->start();
}

void Tfrm_MainFrame::ResetProductDataFlag() { corvell::ResetEnvUpdateBaseFlag(); }

void Tfrm_MainFrame::KillSubProcMainProcesses() { corvell::KillOttermereProcesses(); }

void Tfrm_MainFrame::ReplayNotices() {
  if (auto& replay = corvell::MainFrameHooks().envUpdaterReplayNotices) replay();
}

namespace corvell {

Tfrm_MainFrame* MainFrame() { return gMainFrame; }

// Gives one frame per process: a second call returns the existing one. The handle registrations
// follow the constructor because they need the finished window.
Tfrm_MainFrame* CreateMainFrame() {
  if (gMainFrame) return gMainFrame;
  gMainFrame = new Tfrm_MainFrame();
  brantle::SetMainFrameHandle(gMainFrame->Handle());
  // The lookup reads the global at each call, so it gives null once the frame is destroyed and not
  // a stale pointer.
  SetPopupMainFormLookup([] { return static_cast<QWidget*>(gMainFrame); });
  // Modules' function calls get the work area as parent and the application handle.
  brantle::SetFuncExecuteParent(gMainFrame->ClientPanelHandle());
  brantle::SetModuleAppHandle(static_cast<std::intptr_t>(AppHandle()));
  return gMainFrame;
}

void InvokeWLXAPIOnClose(bool flag) {
  auto& hooks = MainFrameHooks();
  if (flag) {
    try {
      hooks.doSyncCompanyToTVCommon("RecordLoginNsr=0");
    } catch (const std::exception& e) {
      brantle::WriteDebugLog(std::string("InvokeWLXAPIOnClose err :") + e.what());
    }
    // The named event is a signal to whoever has it open. Once set, it stays signalled for those
    // holders after this handle is closed; with no other holder it disappears with the handle.
    if (win::HANDLE h = win::CreateEvent(nullptr, true, false, "LQMH30_SafeExit")) {
      win::SetEvent(h);
      win::CloseHandle(h);
    }
  }
  const std::string kind = brantle::GetZevoStaticParam("QelvarDeviceType", "QELVARDEVICE");
  const std::string type = brantle::GetZevoStaticParam("EXECDEVICETYPE", "");
  const auto lower = [](std::string t) {
    // The cast matters for bytes above 127: tolower is undefined for negative values other than
    // EOF, and a plain char may be negative.
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  // An empty device type is left out first, so two empty settings do not count as a match.
  // Otherwise the comparison ignores case.
  if (!type.empty() && lower(type) == lower(kind)) hooks.backUpMirrorToPrivate();
}

void ResetEnvUpdateBaseFlag() { gEnvUpdateBaseFlag = false; }
bool EnvUpdateBaseFlag() { return gEnvUpdateBaseFlag; }
void SetEnvUpdateBaseFlag(bool on) { gEnvUpdateBaseFlag = on; }

}  // namespace corvell
