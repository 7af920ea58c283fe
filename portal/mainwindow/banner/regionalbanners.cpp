/*
 * Builds two banner layouts from Qt widgets and fills them from the navigation view model,
 * together with a drop-down for choosing the company's industry. Each constructor creates the
 * controls, and the base class then binds the model to them; the overrides here add sizes, colours
 * and texts after the base call. In the first banner the channel bar's binding collects
 * ChannelWidth, from which the resize step works out the space left of the bar. A click on the
 * industry text opens the drop-down, whose callback stores the choice through the banner deal and
 * shows the stored name again. Event filters pass presses and double clicks on the banner's areas
 * to the base class.
 */
#include "banner/regionalbanners.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

#include "banner/pngbuttons.h"
#include "brantle/config.h"
#include "brantle/datavo.h"
#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "menubar/MenuBar.h"
#include "menubar/TvMenus.h"
#include "panel/VuskPanel.h"
#include "startup/commonfuncs2.h"
#include "viewmodel/execprop.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/widgets.h"

namespace corvell {
namespace {

// Message a TMRWYAppBanner sends to its own window to have pnlAppBannerResize run; the handler is
// installed at the end of its constructor.
constexpr win::UINT kResizeLayoutMsg = 2025;
// Height of one industry line, used only to work out the drop-down's size in Setup.
constexpr int kIndustryItemSize = 32;

template <typename T>
T* Named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QHBoxLayout* Row(QWidget* w) {
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

QVBoxLayout* Column(QWidget* w) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return l;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, const char* family, int px, QColor colour) {
  auto* l = Named(new QLabel(text, parent), name);
  QFont f(QString::fromUtf8(family));
  f.setPixelSize(px);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  return l;
}

// Settings common to the bars of this unit. Overflow is switched off here, so a bar that needs
// another overflow style has to set it after this call.
void SetUpBar(TMenuBar* bar, TMenuItemAlign align, bool autoPopup, TPopupPosion popup = ppDownRight) {
  TMenuContainer& c = bar->Menus().MenuContainer();
  c.SetDisplayStyle(dsExpand);
  c.SetAutoPopup(autoPopup);
  c.SetPopupPosion(popup);
  c.SetMultiSelect(false);
  c.SetOverflowStyle(osNone);
  c.SetAutoWidth(true);
  c.SetItemAlign(align);
}

// The industry entry an item of the drop-down carries.
class TIndustryEntry : public TObject {
 public:
  // The entry is held by value, so it stays valid after the vector given to Setup is gone.
  explicit TIndustryEntry(nav::TIndustry e) : entry(std::move(e)) {}
  const char* ClassName() const override { return "TIndustryEntry"; }
  nav::TIndustry entry;
};

// Answers nullptr both for a missing item and for an item whose data is not a command, so callers
// need one test only.
TExecPropModel* CommandOf(TTvMenuItem* item) { return item ? dynamic_cast<TExecPropModel*>(item->Data()) : nullptr; }

bool ItemMatches(TTvMenuItem* item, const std::string& appCode, const std::string& code) {
  TExecPropModel* cmd = CommandOf(item);
  return cmd && ChannelCommandMatches(cmd->AppCode, cmd->FuncCode, cmd->Params, appCode, code);
}

// Answers an empty code when there is no micro portal; the callers pass that on to the parameter
// lookup as it is.
std::string MicroPortalCode() {
  brantle::TSubAppInfo* info = brantle::GetMicroPortalInfo();
  return info ? std::string(info->SubAppCode.str()) : std::string();
}

// Selects the item without running its selection event.
void SelectQuietly(TTvMenuItem* item) {
  // A moved-from std::function has an unspecified state, so the handler is also cleared explicitly
  // before the selection changes.
  auto handler = std::move(item->OnSelected);
  item->OnSelected = nullptr;
  try {
    item->SetSelected(true);
  } catch (...) {
    // The handler goes back on the failure path too; otherwise the item would stay deaf to later
    // clicks.
    item->OnSelected = std::move(handler);
    throw;
  }
  item->OnSelected = std::move(handler);
}

// Sets a label's text: auto-sized, widened to the text width + 2 when it comes out narrower.
void ShowLabelText(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
  // Measured with the label's own font, so the font must be set before this is called. A text 80
  // wide needs 82, and a label that came out at 78 is fixed to 82.
  const int need = QFontMetrics(label->font()).horizontalAdvance(text) + 2;
  if (label->width() < need) label->setFixedWidth(need);
}

}  // namespace

// ---- rules ----

TSelectHYSize SelectHYSize(int count, int widestTitle, int itemSize, int maxHeight) {
  // The lines' height is capped first and the 14 for the frame is added afterwards, so the result
  // can exceed maxHeight by 14. With 32 per line and a cap of 310, 5 lines give 161 + 14 = 175 and
  // 20 lines give 310 + 14 = 324. A widest title of 100 stays at the minimum width of 155, while
  // one of 130 gives 170.
  TSelectHYSize s;
  s.height = std::min(maxHeight, count * itemSize + 1) + 14;
  s.width = std::max(155, widestTitle + 40);
  return s;
}

// Width of the empty area before the channel bar. Align 1 centres the bar: a banner of 1020 with
// channels of 800 leaves 110, and channels wider than the banner leave 0 instead of a negative
// width. Align 0 uses the indent, and other values keep the current width.
int ChannelLeftAreaWidth(int align, int bannerWidth, int channelWidth, int indent, int current) {
  if (align == 1) return std::max(0, (bannerWidth - channelWidth) / 2);
  if (align == 0) return indent;
  return current;
}

// A command matches in one of three ways, tried in this order: same application and childViewID
// parameter, its function code, or its funccode parameter. Only the first way looks at the
// application code.
bool ChannelCommandMatches(const std::string& cmdAppCode, const std::string& cmdFuncCode,
                           const std::string& cmdParams, const std::string& appCode, const std::string& code) {
  if (win::SameTextAscii(cmdAppCode, appCode) &&
      win::SameTextAscii(brantle::ReadParamValue(cmdParams, "childViewID"), code))
    return true;
  // The emptiness tests here and below keep a command without a function code from matching an
  // empty code.
  if (!cmdFuncCode.empty() && win::SameTextAscii(cmdFuncCode, code)) return true;
  const std::string funcParam = brantle::ReadParamValue(cmdParams, "funccode");
  return !funcParam.empty() && win::SameTextAscii(funcParam, code);
}

// ---- TfrmSelectHY ----

TfrmSelectHY::TfrmSelectHY(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmSelectHY"));
  VuskPanel1 = Named(new TVuskPanel(this), "VuskPanel1");
  Column(this)->addWidget(VuskPanel1);
  mbHySelect = Named(new TMenuBar(VuskPanel1), "mbHySelect");
  SetUpBar(mbHySelect, miaTop, false);
  // Replaces the osNone that SetUpBar has just set, so it must stay after that call.
  mbHySelect->Menus().MenuContainer().SetOverflowStyle(osWrap);
  Column(VuskPanel1)->addWidget(mbHySelect);
  // Installed on the application because wheel events go to whichever child lies under the
  // pointer; eventFilter then picks out those that belong to this window.
  qApp->installEventFilter(this);
  hide();
}

TfrmSelectHY::~TfrmSelectHY() {
  // qApp is null once the application object is gone, which can happen before this window is
  // destroyed.
  if (qApp) qApp->removeEventFilter(this);
  // The items hold plain pointers to the entries in data_. Members are destroyed right after this
  // body and the child bar only later, so the items have to go first.
  mbHySelect->Menus().ClearMenus();
}

// Fills the list anew and sizes the window for it. It can be called again: the old items, entries
// and callback are replaced. An empty list gives the minimum width and a height of 15.
void TfrmSelectHY::Setup(const std::vector<nav::TIndustry>& lines, const std::string& current, int maxHeight,
                         TSelectEvent onSelect) {
  TTvMenus& menus = mbHySelect->Menus();
  menus.BeginUpdate();
  // The items go before data_ is cleared, since they point at its entries.
  menus.ClearMenus();
  data_.clear();
  onSelect_ = std::move(onSelect);
  const QFontMetrics fm(mbHySelect->font());
  int widest = 0;
  for (const nav::TIndustry& line : lines) {
    data_.push_back(std::make_unique<TIndustryEntry>(line));
    TTvMenuItem* item = menus.Add();
    item->SetTitle(line.name);
    // The item gets a plain pointer; data_ keeps the ownership. The entry is allocated separately,
    // so the pointer survives when the vector grows.
    item->SetData(data_.back().get());
    if (win::SameTextAscii(line.name, current)) SelectQuietly(item);
    // Attached after the current industry has been marked, so that filling the list does not
    // report a choice.
    item->OnSelected = [this, item](TObject*, bool&) { ItemSelected(item); };
    widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(line.name)));
  }
  menus.EndUpdate();
  const TSelectHYSize s = SelectHYSize(static_cast<int>(lines.size()), widest, kIndustryItemSize, maxHeight);
  resize(s.width, s.height);
}

// Here x is the horizontal centre and y the top edge: with a width of 155, x = 500 puts the left
// edge at 423. The selection is matched to the current name on each opening, because the window is
// reused without a new Setup.
void TfrmSelectHY::ShowAt(int x, int y, const std::string& current) {
  move(x - width() / 2, y);
  TTvMenus& menus = mbHySelect->Menus();
  for (int i = 0; i < menus.Count(); ++i) {
    TTvMenuItem* item = menus.Items(i);
    if (!win::SameTextAscii(item->Title(), current)) {
      if (item->Selected()) item->SetSelected(false);
    } else if (!item->Selected()) {
      // Marking the current line through the normal event would count as a choice and hide the
      // window again.
      SelectQuietly(item);
    }
  }
  show();
  // The window has to become active, since changeEvent closes it when it loses the activation.
  activateWindow();
  setFocus();
}

// Reports the entry and closes the list; an item without an entry only closes it. The callback
// must not call Setup, which would replace onSelect_ while it runs and free the entry it was
// given.
void TfrmSelectHY::ItemSelected(TTvMenuItem* item) {
  auto* entry = item ? dynamic_cast<TIndustryEntry*>(item->Data()) : nullptr;
  if (entry && onSelect_) onSelect_(entry->entry);
  hide();
}

// Makes the tool window behave like a popup: a click into another window takes the activation away
// and closes the list.
void TfrmSelectHY::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) hide();
}

// Sees the events of the whole application, so it takes only wheel events on this window or its
// children, and only while the list is visible. Everything else goes on untouched.
bool TfrmSelectHY::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && isVisible()) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (w == this || isAncestorOf(w))) {
      auto* we = static_cast<QWheelEvent*>(event);
      TTvMenus& menus = mbHySelect->Menus();
      // Turning the wheel towards the user gives a negative delta, for example -120, and moves the
      // list down by 10. The size of the delta is not used, only its sign.
      const int step = we->angleDelta().y() < 0 ? 10 : -10;
      menus.SetVerScrollPostion(menus.VerScrollPostion() + step);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- TMRWYAppBanner ----

TMRWYAppBanner::TMRWYAppBanner(QWidget* owner) : TbaseAppBanner(owner) {
  setObjectName("TMRWYAppBanner");
  resize(1020, height());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));  // 15724527 = $EFEFEF
  setPalette(pal);
  QVBoxLayout* outer = Column(this);
  pnlAppBanner = Named(new QWidget(this), "pnlAppBanner");
  // Of these 129, the channel bar's background takes 41 at the bottom, which leaves 88 for
  // pnlNavbar_Main until the model sets another bar height.
  pnlAppBanner->setFixedHeight(129);
  outer->addWidget(pnlAppBanner);
  outer->addStretch(1);
  QVBoxLayout* banner = Column(pnlAppBanner);

  pnlNavbar_right = Named(new TVuskPanel(pnlAppBanner), "pnlNavbar_right");
  // This panel and the left one start hidden and are not put in the banner's layout, so they take
  // no space; the visible controls sit in pnlNavbar_Main.
  pnlNavbar_right->hide();
  shpToolbarHeader = Named(new QWidget(pnlNavbar_right), "shpToolbarHeader");
  shpSysbarHeader = Named(new QWidget(pnlNavbar_right), "shpSysbarHeader");
  shpToolbarHeader->setFixedHeight(0);
  shpSysbarHeader->setFixedHeight(0);
  pnlRightArea = Named(new TVuskPanel(pnlNavbar_right), "pnlRightArea");
  pnlRightArea->hide();
  vuskpnlMini = Named(new QWidget(pnlRightArea), "vuskpnlMini");
  vuskpnlMini->setFixedWidth(142);
  pnlNavbar_Left = Named(new TVuskPanel(pnlAppBanner), "pnlNavbar_Left");
  pnlNavbar_Left->setFixedWidth(0);
  pnlNavbar_Left->hide();

  pnlNavbar_Main = Named(new TVuskPanel(pnlAppBanner), "pnlNavbar_Main");
  pnlNavbar_Main->SetTransparent(true);
  banner->addWidget(pnlNavbar_Main, 1);
  QHBoxLayout* main = Row(pnlNavbar_Main);
  Img_logo = Named(new TImage(pnlNavbar_Main), "Img_logo");
  Img_logo->SetAutoSize(true);
  Img_logo->SetCenter(true);
  Img_logo->SetTransparent(true);
  shpLeft = Named(new QWidget(pnlNavbar_Main), "shpLeft");
  shpLeft->setFixedWidth(10);
  lbl_qymc_top = Named(new QLabel(QStringLiteral("企业名称"), pnlNavbar_Main), "lbl_qymc_top");
  lbl_qymc_top->hide();
  pnlChannel = Named(new TVuskPanel(pnlNavbar_Main), "pnlChannel");
  main->addWidget(Img_logo);
  main->addWidget(shpLeft);
  main->addWidget(pnlChannel, 1);

  QVBoxLayout* channel = Column(pnlChannel);
  IMGNavbar_Cap = Named(new TImage(pnlChannel), "IMGNavbar_Cap");
  IMGNavbar_Cap->hide();
  pnlHead = Named(new QWidget(pnlChannel), "pnlHead");
  pnlHead->setFixedHeight(26);
  QHBoxLayout* head = Row(pnlHead);
  btnSysMenu = MakePngButton(pnlHead, "btnSysMenu", 32, 20);
  SetPngButton(btnSysMenu, false);
  Shape4 = Named(new QWidget(pnlHead), "Shape4");
  NavigatorToolBar = Named(new TMenuBar(pnlHead), "NavigatorToolBar");
  NavigatorToolBar->setFixedWidth(180);
  SetUpBar(NavigatorToolBar, miaTop, true);
  Sysbar = Named(new TMenuBar(pnlHead), "Sysbar");
  Sysbar->setFixedWidth(48);
  SetUpBar(Sysbar, miaLeft, true);
  head->addStretch(1);
  head->addWidget(PngButtonWidget(btnSysMenu));
  head->addWidget(Shape4);
  head->addWidget(NavigatorToolBar);
  head->addWidget(Sysbar);

  auto* title = Named(new QWidget(pnlChannel), "pnlTitleLine");
  QHBoxLayout* titleRow = Row(title);
  const QColor grey(0x80, 0x80, 0x80);
  Label2 = Named(new QLabel(title), "Label2");
  Label2->setFixedWidth(11);
  lblTitleInfo = Label(title, "lblTitleInfo", QString(), "微软雅黑", 16, grey);
  lblHyMc = Label(title, "lblHyMc", QString(), "微软雅黑", 14, grey);
  lblHyMc->setCursor(Qt::PointingHandCursor);
  pnlEditHYMC = Named(new QWidget(title), "pnlEditHYMC");
  pnlEditHYMC->setFixedWidth(25);
  btnHyDropDown = MakePngButton(pnlEditHYMC, "btnHyDropDown", 8, 9);
  // pnlEditHYMC has no layout, so its children are placed by hand: the button at 2 and the closing
  // bracket at 13. SetIndustryName moves the bracket when the button disappears.
  PngButtonWidget(btnHyDropDown)->move(2, 10);
  // The click is given once here. Later calls pass only the visibility, and SetPngButton then
  // keeps this handler.
  SetPngButton(btnHyDropDown, true, [this] { lblHyMcClick(); });
  Label1 = Label(pnlEditHYMC, "Label1", QStringLiteral(")"), "微软雅黑", 14, grey);
  Label1->move(13, 0);
  // Never shown by this code: the combo box serves as the store of the industries, with the name
  // as text and the code as item data.
  xpModifyHY = Named(new QComboBox(pnlEditHYMC), "xpModifyHY");
  xpModifyHY->hide();
  edtFocuse = Named(new QLineEdit(pnlEditHYMC), "edtFocuse");
  // Placed outside the panel's area, so the edit exists without being seen.
  edtFocuse->move(-200, -200);
  titleRow->addWidget(Label2);
  titleRow->addWidget(lblTitleInfo);
  titleRow->addWidget(lblHyMc);
  titleRow->addWidget(pnlEditHYMC);
  titleRow->addStretch(1);

  pnlEdit = Named(new QWidget(pnlChannel), "pnlEdit");
  pnlOtherToolArea = Named(new QWidget(pnlEdit), "pnlOtherToolArea");
  pnlOtherToolArea->setFixedHeight(22);
  OtherToolbar = Named(new TMenuBar(pnlOtherToolArea), "OtherToolbar");
  OtherToolbar->setCursor(Qt::PointingHandCursor);
  SetUpBar(OtherToolbar, miaLeft, false);
  Row(pnlOtherToolArea)->addWidget(OtherToolbar);
  Column(pnlEdit)->addWidget(pnlOtherToolArea);
  channel->addWidget(IMGNavbar_Cap);
  channel->addWidget(pnlHead);
  channel->addWidget(title);
  channel->addWidget(pnlEdit, 1);

  pnlNavBarBackground = Named(new QWidget(pnlAppBanner), "pnlNavBarBackground");
  pnlNavBarBackground->setFixedHeight(41);
  // Without this the background colour that SetViewModelToBackGround puts into the palette would
  // not be painted.
  pnlNavBarBackground->setAutoFillBackground(true);
  QHBoxLayout* bottom = Row(pnlNavBarBackground);
  pnlLeftArea = Named(new QWidget(pnlNavBarBackground), "pnlLeftArea");
  pnlLeftArea->setFixedWidth(105);
  NavigatorChannelBar = Named(new TMenuBar(pnlNavBarBackground), "NavigatorChannelBar");
  SetUpBar(NavigatorChannelBar, miaLeft, true, ppDownLeft);
  bottom->addWidget(pnlLeftArea);
  bottom->addWidget(NavigatorChannelBar, 1);
  banner->addWidget(pnlNavBarBackground);

  // Areas whose mouse events eventFilter handles. The bars and buttons are not among them, so
  // their clicks reach them as usual.
  for (QWidget* w : std::initializer_list<QWidget*>{pnlRightArea, Img_logo, pnlChannel, IMGNavbar_Cap, Label2,
                                                    lblTitleInfo, pnlEdit, pnlOtherToolArea, pnlHead, lblHyMc,
                                                    pnlEditHYMC, Label1})
    w->installEventFilter(this);
  NavigatorChannelBar->Menus().ClearMenus();
  // Lets a message trigger the layout step; both message parameters are ignored, and other
  // messages get the default handling. The handler captures this banner and is tied to its window
  // handle.
  win::SetWindowHandler(win::HandleOf(this),
                        [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
                          if (msg == kResizeLayoutMsg) {
                            pnlAppBannerResize();
                            return 0;
                          }
                          return win::DefWindowProc(h, msg, w, l);
                        });
}

TMRWYAppBanner::~TMRWYAppBanner() = default;

QWidget* TMRWYAppBanner::btnHyDropDownWidget() const { return PngButtonWidget(btnHyDropDown); }

std::string TMRWYAppBanner::GetTitleInfo() { return lblTitleInfo->text().toStdString(); }

void TMRWYAppBanner::SetTitleInfo(const std::string& text) { lblTitleInfo->setText(QString::fromStdString(text)); }

// Reads the industries back from the hidden combo box, code first and then name, reversing the
// addItem call in SetViewModelToControls.
std::vector<nav::TIndustry> TMRWYAppBanner::IndustryLines() const {
  std::vector<nav::TIndustry> lines;
  for (int i = 0; i < xpModifyHY->count(); ++i)
    lines.push_back({xpModifyHY->itemData(i).toString().toStdString(), xpModifyHY->itemText(i).toStdString()});
  return lines;
}

bool TMRWYAppBanner::SetViewModelToControls() {
  // The industries are fetched again on each binding until the box holds at least 10. If loading
  // fails, the entries already there are kept.
  if (xpModifyHY->count() < 10 && GetBannerDeal()) {
    std::vector<nav::TIndustry> list;
    if (GetBannerDeal()->LoadIndustries(list)) {
      xpModifyHY->clear();
      for (const nav::TIndustry& e : list)
        xpModifyHY->addItem(QString::fromStdString(e.name), QString::fromStdString(e.code));
    }
  }
  // The base call binds the bars, so the visibility rules and the layout step below have to follow
  // it.
  const bool r = TbaseAppBanner::SetViewModelToControls();
  const std::string app = MicroPortalCode();
  // The channel row is visible only for the value "1", which is also the default. The company line
  // below works the other way round: only "0" hides it.
  pnlNavBarBackground->setVisible(brantle::GetSubAppIndividuationParam(app, "ShowNavChannel", "1") == "1");
  if (brantle::GetSubAppIndividuationParam(app, "showQYXX", "1") == "0") {
    for (QWidget* w : {pnlEdit, pnlEditHYMC, static_cast<QWidget*>(lblHyMc), static_cast<QWidget*>(lblTitleInfo)})
      w->hide();
  }
  // Runs pnlAppBannerResize through the window handler, now that the binding has determined
  // ChannelWidth; the handler does not read the two 3s.
  win::SendMessage(win::HandleOf(this), kResizeLayoutMsg, 3, 3);
  return r;
}

// Rebuilds the channel bar: clear, bind the model's actions, add the tail item, style, then settle
// ChannelWidth. A std::exception is logged, handed to the extra text and answered as false.
bool TMRWYAppBanner::SetViewModelToNavigatebar() {
  bool r = true;
  ChannelWidth = 0;
  // BuildCount catches a call made while a binding is running, for instance from OnChannelBinding.
  // The inner call only raises the count to 2 and answers true before the bar is rebuilt; the
  // outer one does the work at its end.
  if (++BuildCount > 1) return true;  // the running binding starts over
  TMenuBar* bar = NavigatorChannelBar;
  IActionList* list = GetViewModel() ? GetViewModel()->GetChannelBar() : nullptr;
  try {
    try {
      bar->Menus().ClearMenus();
      bar->hide();
      if (list && GetBannerDeal()) {
        GetBannerDeal()->BindActionList(bar, list, 5);
        GetBannerDeal()->SetPopMenuMore(GetMorePopupMenu(), list, 5);
        // The tail item is added after the bound actions so that it stands last.
        TTvMenuItem* tail = bar->Menus().Add();
        GetBannerDeal()->BindItem(tail, list->GetTailAction(), 5);
      }
      // Called while the bar is still hidden and before the styling loop, so items added here are
      // styled with the others when there is a list.
      if (OnChannelBinding) OnChannelBinding();
    } catch (...) {
      // The bar was hidden for the binding and must come back even when that fails; the outer
      // handler then does the logging.
      bar->show();
      throw;
    }
    bar->show();
    if (list) {
      pnlNavBarBackground->setFixedHeight(std::max(0, list->GetHeight()));
      if (GetBannerDeal())
        GetBannerDeal()->ApplyDivider(&bar->Menus().MenuContainer().Divider(), list->GetDivider(), 1);
      TTvMenus& menus = bar->Menus();
      for (int i = 0; i < menus.Count(); ++i) {
        TTvMenuItem* item = menus.Items(i);
        StyleChannelItem(item, list->GetBackImage(), true);
        // Paints a selected item's background one pixel beyond its rectangle on each side: Left 10
        // and Right 110 give x = 9 and a width of 102. An item that is not selected is left as
        // drawn.
        item->OnPaint = [item](TObject*, QPainter* canvas, const TRect& rect) {
          if (!item->Selected()) return;
          const TBarMenuStyle& s = item->Styles().SelectedStyle();
          const TColor c = s.Color();
          // TColor keeps red in the lowest byte, so the bytes are taken apart for QColor: 0xEF8000
          // becomes red 0, green 0x80, blue 0xEF.
          canvas->fillRect(QRect(rect.Left - 1, rect.Top - 1, rect.Right - rect.Left + 2, rect.Bottom - rect.Top + 2),
                           QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
          // The title is drawn after the fill, which would otherwise cover it.
          item->DrawTitle(canvas);
        };
        // Has to follow StyleChannelItem, which switches the divider on for each item.
        if (i == menus.Count() - 1) item->SetShowDivider(false);
      }
      // The list's own width can only raise the sum: items of 800 with a list width of 900 give
      // 900, with 600 they stay at 800. A sum of 0 stays 0, and pnlAppBannerResize then leaves the
      // left area alone.
      if (ChannelWidth > 0 && list->GetWidth() > 0 && list->GetWidth() > ChannelWidth) ChannelWidth = list->GetWidth();
    }
  } catch (const std::exception& e) {
    r = false;
    WriteBannerLog(std::string("SetViewModelToNavigatebar异常！") + e.what());
    SetExtraText(std::string("接口数据给导航栏赋值发生异常. ") + e.what());
  }
  // A count still above 0 means another binding was asked for meanwhile. With one inner call it
  // goes 1, 2 and back to 1; it is then reset to 0 and the bar is built once more, however many
  // calls came in.
  if (--BuildCount > 0) {
    BuildCount = 0;
    r = SetViewModelToNavigatebar();
  }
  return r;
}

// Gives the three states of an item their colours from the pictures and one common size from the
// normal picture, so the item does not change its size when hovered or selected. Without pictures
// only the divider is set.
void TMRWYAppBanner::StyleChannelItem(TTvMenuItem* item, IImageModel* pictures, bool hideIcons) {
  if (!item) return;
  item->SetShowDivider(true);
  if (!pictures) return;
  const IImageProperty* normal = pictures->GetNormal();
  const int n = normal ? normal->GetWidth() : 0;
  const auto style = [&](TBarMenuStyle& s, const IImageProperty* picture) {
    s.SetSize(n);
    // A state without a picture keeps its present colour but still gets the common size.
    if (picture) s.SetColor(static_cast<TColor>(picture->GetColor()));
    s.SetTransparent(false);
    s.SetMargins(TBarMargins());
    if (hideIcons) s.Icon().SetVisible(false);
  };
  style(item->Styles().NormalStyle(), normal);
  style(item->Styles().FocusedStyle(), pictures->GetFocused());
  style(item->Styles().SelectedStyle(), pictures->GetSelected());
  // SetViewModelToNavigatebar puts the sum back to 0 before its items are styled.
  ChannelWidth += n;
}

bool TMRWYAppBanner::SetViewModelToToolbar() {
  const bool r = TbaseAppBanner::SetViewModelToToolbar();
  IActionList* list = GetViewModel() ? GetViewModel()->GetToolBar() : nullptr;
  if (list) {
    TTvMenus& menus = NavigatorToolBar->Menus();
    // Runs after the base has filled the bar; unlike the channel items, these keep their icons.
    for (int i = 0; i < menus.Count(); ++i) StyleChannelItem(menus.Items(i), list->GetBackImage(), false);
  }
  return r;
}

bool TMRWYAppBanner::SetViewModelToOtherToolbar() {
  // Emptied before the base call, so items of an earlier model do not remain when the new one
  // brings none.
  OtherToolbar->Menus().ClearMenus();
  const bool r = TbaseAppBanner::SetViewModelToOtherToolbar();
  IActionList* list = GetViewModel() ? GetViewModel()->GetSecondToolBar() : nullptr;
  if (list) {
    TTvMenus& menus = OtherToolbar->Menus();
    for (int i = 0; i < menus.Count(); ++i) StyleChannelItem(menus.Items(i), list->GetBackImage(), false);
  }
  return r;
}

bool TMRWYAppBanner::SetViewModelToBackGround() {
  const bool r = TbaseAppBanner::SetViewModelToBackGround();
  IActionList* list = GetViewModel() ? GetViewModel()->GetChannelBar() : nullptr;
  if (list && list->GetBackColor()) {
    // The model's colour also has red in the lowest byte, hence the shifts.
    const std::uint32_t c = list->GetBackColor()->GetColor();
    QPalette p = pnlNavBarBackground->palette();
    p.setColor(QPalette::Window, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    pnlNavBarBackground->setPalette(p);
  }
  QPalette own = palette();
  // Read after the base call, so the banner takes over the colour the main panel has by then.
  own.setColor(QPalette::Window, pnlNavbar_Main->palette().color(QPalette::Window));
  setPalette(own);
  return r;
}

// Sets the space before the channel bar from the alignment in the model. It does nothing to that
// space before a binding has produced a width or when there is no channel list.
void TMRWYAppBanner::pnlAppBannerResize() {
  if (ChannelWidth > 0) {
    IActionList* list = GetViewModel() ? GetViewModel()->GetChannelBar() : nullptr;
    if (list) {
      pnlLeftArea->setFixedWidth(ChannelLeftAreaWidth(list->GetAlign(), pnlAppBanner->width(), ChannelWidth,
                                                      list->GetIndent(), pnlLeftArea->width()));
    }
  }
  NavigatorToolBar->move(0, NavigatorToolBar->y());
}

void TMRWYAppBanner::resizeEvent(QResizeEvent* event) {
  TbaseAppBanner::resizeEvent(event);
  // A centred bar depends on the banner's width, so the left area is worked out again on each
  // resize.
  pnlAppBannerResize();
}

// The prompt for a missing company goes to the label only. GetCompanyName stays empty, which
// SetIndustryName and lblHyMcClick use as the sign that no company is chosen.
void TMRWYAppBanner::SetCompanyName(const std::string& name) {
  TbaseAppBanner::SetCompanyName(name);
  ShowLabelText(lblTitleInfo, QString::fromStdString(name.empty() ? "您还没有选择企业，请选择企业" : name));
}

// Shows the industry in brackets and decides whether it can be changed. It relies on the company
// name, so SetCompanyName has to be called first.
void TMRWYAppBanner::SetIndustryName(const std::string& name) {
  TbaseAppBanner::SetIndustryName(name);
  // Without a company there is no industry to show: text, button and bracket disappear, and the
  // panel shrinks to a gap of 5.
  if (GetCompanyName().empty()) {
    lblHyMc->clear();
    SetPngButton(btnHyDropDown, false);
    Label1->hide();
    pnlEditHYMC->setFixedWidth(5);
    return;
  }
  SetPngButton(btnHyDropDown, true);
  Label1->show();
  pnlEditHYMC->setFixedWidth(25);
  Label1->move(13, Label1->y());
  lblHyMc->setCursor(Qt::PointingHandCursor);
  // Unless the setting is "1", an industry found for the company among the loaded ones is stored
  // and then locked. If none is found or storing fails, the button stays and the user can choose.
  if (brantle::GetSysConfigParam("SysCofig", "CanChangeHY", "0") != "1" && GetBannerDeal()) {
    nav::TIndustry found;
    if (GetBannerDeal()->FindCompanyIndustry(IndustryLines(), found) && GetBannerDeal()->SetCompanyIndustry(found)) {
      // The name is read back from the company data after storing, so the label shows what was
      // actually kept there.
      TbaseAppBanner::SetIndustryName(brantle::GetCompanyInfoVO().getStringParameter("HYMC"));
      SetPngButton(btnHyDropDown, false);
      // The hidden button's width is taken out of the panel: 28 - 8 = 20. The bracket moves to 2,
      // where the button was.
      pnlEditHYMC->setFixedWidth(28 - btnHyDropDownWidget()->width());
      Label1->move(2, Label1->y());
      lblHyMc->setCursor(Qt::ArrowCursor);
    }
  }
  // Unlike the company prompt, this one is stored as the industry name itself, so GetIndustryName
  // answers it afterwards.
  if (GetIndustryName().empty()) TbaseAppBanner::SetIndustryName("请设置所属行业");
  // The opening bracket is part of this text; Label1 holds the closing one.
  ShowLabelText(lblHyMc, QString::fromStdString("(" + GetIndustryName()));
  // The tooltip carries the name without the bracket, and lblHyMcClick reads the current industry
  // from it.
  lblHyMc->setToolTip(QString::fromStdString(GetIndustryName()));
}

void TMRWYAppBanner::lblHyMcClick() {
  // A hidden drop-down button marks a locked industry. isHidden() looks at the button's own state,
  // whereas isVisible() would also be false when a parent is hidden.
  if (GetCompanyName().empty() || btnHyDropDownWidget()->isHidden()) return;
  const std::string current = lblHyMc->toolTip().toStdString();
  if (!IndustrySelector) {
    // Created at the first click and then kept. The industries are taken over at that moment;
    // later clicks only move the window and update its selection. At 32 per line, 9 lines fit
    // under the 310 and the tenth reaches the cap.
    IndustrySelector = new TfrmSelectHY(this);
    IndustrySelector->Setup(IndustryLines(), current, 310,
                            [this](const nav::TIndustry& entry) { IndustrySelected(entry); });
  }
  // Horizontal middle of the label and the panel beside it taken together: widths of 100 and 25
  // give 50 + 12 = 62. The list starts 4 above the label's lower edge.
  const QPoint p = lblHyMc->mapToGlobal(
      QPoint(lblHyMc->width() / 2 + pnlEditHYMC->width() / 2, lblHyMc->height() - 4));
  IndustrySelector->ShowAt(p.x(), p.y(), current);
}

// The label changes only when the choice could be stored, and it shows the name from the company
// data rather than the one in the entry.
void TMRWYAppBanner::IndustrySelected(const nav::TIndustry& entry) {
  if (GetBannerDeal() && GetBannerDeal()->SetCompanyIndustry(entry))
    SetIndustryName(brantle::GetCompanyInfoVO().getStringParameter("HYMC"));
}

// Deselects the channel items except those whose function code is the given one. The application
// code is not used, and a selected item without a command is deselected as well.
void TMRWYAppBanner::ClearChannelSelection(const std::string&, const std::string& funcCode) {
  TTvMenus& menus = NavigatorChannelBar->Menus();
  for (int i = 0; i < menus.Count(); ++i) {
    TTvMenuItem* item = menus.Items(i);
    if (!item->Selected()) continue;
    TExecPropModel* cmd = CommandOf(item);
    if (cmd && win::SameTextAscii(cmd->FuncCode, funcCode)) continue;
    item->SetSelected(false);
  }
}

// Selects the first matching item that is not yet selected, without running its command. A match
// that is already selected is passed over and the search goes on.
void TMRWYAppBanner::SelectChannelItem(const std::string& appCode, const std::string& code) {
  TTvMenus& menus = NavigatorChannelBar->Menus();
  for (int i = 0; i < menus.Count(); ++i) {
    TTvMenuItem* item = menus.Items(i);
    if (item->Selected() || !ItemMatches(item, appCode, code)) continue;
    SelectQuietly(item);
    return;
  }
}

// Finds the command of a matching item that is not selected; when the only match is already
// selected the answer is nullptr.
TExecPropModel* TMRWYAppBanner::FindChannelCommand(const std::string& appCode, const std::string& code) {
  TTvMenus& menus = NavigatorChannelBar->Menus();
  for (int i = 0; i < menus.Count(); ++i) {
    TTvMenuItem* item = menus.Items(i);
    if (item->Selected() || !ItemMatches(item, appCode, code)) continue;
    TExecPropModel* cmd = CommandOf(item);
    // Writes the item's title into the command itself, so the added MenuTitle stays in its
    // parameters after the call. ItemMatches has already made sure that there is a command.
    cmd->Params = brantle::SetParamValue(cmd->Params, "MenuTitle", item->Title());
    return cmd;
  }
  return nullptr;
}

// Sorts the mouse events of the watched areas: a release on the industry text, its panel or the
// bracket opens the list, while presses elsewhere go to the main window.
bool TMRWYAppBanner::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  const QEvent::Type t = event->type();
  const bool clickTarget = w == lblHyMc || w == pnlEditHYMC || w == Label1;
  if (clickTarget && t == QEvent::MouseButtonRelease) {
    lblHyMcClick();
    return true;
  }
  if (w == lblHyMc && (t == QEvent::Enter || t == QEvent::Leave)) {
    QFont f = lblHyMc->font();
    // The underline appears only while the industry can be changed, by the same test as in
    // lblHyMcClick. The event then goes on to the base.
    f.setUnderline(t == QEvent::Enter && !btnHyDropDownWidget()->isHidden());
    lblHyMc->setFont(f);
  }
  if (t == QEvent::MouseButtonDblClick && (w != pnlEditHYMC && w != Label1)) {
    // The sender is lbl_qymc_top whichever area was hit, so the receiver cannot tell the areas
    // apart.
    DoBannerDblClick(lbl_qymc_top);
    return true;
  }
  if (t == QEvent::MouseButtonPress && !clickTarget) {
    auto* e = static_cast<QMouseEvent*>(event);
    // The position is relative to the watched widget, which is therefore passed along as the
    // sender.
    const QPoint p = e->position().toPoint();
    DoBannerMouseDown(w, static_cast<int>(e->button()), p.x(), p.y());
    return true;
  }
  return TbaseAppBanner::eventFilter(watched, event);
}

// ---- TSHAppBanner and TGDAppBanner ----

TSHAppBanner::TSHAppBanner(QWidget* owner, bool gd) : TbaseAppBanner(owner), gd_(gd) {
  setObjectName(gd ? "TGDAppBanner" : "TSHAppBanner");
  resize(width(), 168);
  // The system row and the right area share the banner's height of 89: in the gd form 25 + 64 fill
  // it exactly, otherwise 20 leaves 69.
  const int sysHeight = gd ? 25 : 20;
  QVBoxLayout* outer = Column(this);
  pnlAppBanner = Named(new QWidget(this), "pnlAppBanner");
  pnlAppBanner->setFixedHeight(89);
  outer->addWidget(pnlAppBanner);
  Panel1 = Named(new QWidget(this), "Panel1");
  // The channel bar sits in this hidden panel, so it can be bound without being seen.
  Panel1->hide();
  NavigatorChannelBar = Named(new TMenuBar(Panel1), "NavigatorChannelBar");
  NavigatorChannelBar->hide();
  SetUpBar(NavigatorChannelBar, miaLeft, true);
  outer->addWidget(Panel1);
  outer->addStretch(1);
  QHBoxLayout* banner = Row(pnlAppBanner);

  pnlNavbar_Left = Named(new TVuskPanel(pnlAppBanner), "pnlNavbar_Left");
  pnlNavbar_Left->setFixedWidth(0);
  pnlNavbar_Main = Named(new TVuskPanel(pnlAppBanner), "pnlNavbar_Main");
  pnlNavbar_right = Named(new TVuskPanel(pnlAppBanner), "pnlNavbar_right");
  pnlNavbar_right->setFixedWidth(528);
  banner->addWidget(pnlNavbar_Left);
  banner->addWidget(pnlNavbar_Main, 1);
  banner->addWidget(pnlNavbar_right);

  QVBoxLayout* right = Column(pnlNavbar_right);
  shpToolbarHeader = Named(new QWidget(pnlNavbar_right), "shpToolbarHeader");
  shpSysbarHeader = Named(new QWidget(pnlNavbar_right), "shpSysbarHeader");
  shpToolbarHeader->setFixedHeight(0);
  shpSysbarHeader->setFixedHeight(0);
  shpToolbarHeader->hide();
  shpSysbarHeader->hide();
  pnlNavBar_Sys = Named(new TVuskPanel(pnlNavbar_right), "pnlNavBar_Sys");
  pnlNavBar_Sys->setFixedHeight(sysHeight);
  pnlNavBar_Sys->SetTransparent(true);
  pnlRightArea = Named(new TVuskPanel(pnlNavbar_right), "pnlRightArea");
  pnlRightArea->SetTransparent(true);
  if (gd) pnlRightArea->setFixedHeight(64);
  right->addWidget(shpToolbarHeader);
  right->addWidget(shpSysbarHeader);
  right->addWidget(pnlNavBar_Sys);
  right->addWidget(pnlRightArea, 1);

  QHBoxLayout* sys = Row(pnlNavBar_Sys);
  sys->addStretch(1);
  // The two forms differ here: gd shows a company line, the other has btnQelvar. Code that uses
  // one of these controls must check gd_ first.
  if (gd) {
    lblQyMC = Label(pnlNavBar_Sys, "lblQyMC", QString(), "宋体", 12, Qt::white);
    sys->addWidget(lblQyMC);
  } else {
    btnQelvar = MakePngButton(pnlNavBar_Sys, "btnQelvar", 45, 20);
    SetPngButton(btnQelvar, false);
    sys->addWidget(PngButtonWidget(btnQelvar));
  }
  btnSysMenu = MakePngButton(pnlNavBar_Sys, "btnSysMenu", 32, 20);
  Shape4 = Named(new QWidget(pnlNavBar_Sys), "Shape4");
  Shape4->setFixedWidth(6);
  Sysbar = Named(new TMenuBar(pnlNavBar_Sys), "Sysbar");
  Sysbar->setFixedWidth(48);
  SetUpBar(Sysbar, miaLeft, true);
  sys->addWidget(PngButtonWidget(btnSysMenu));
  sys->addWidget(Shape4);
  sys->addWidget(Sysbar);

  QHBoxLayout* tools = Row(pnlRightArea);
  NavigatorToolBar = Named(new TMenuBar(pnlRightArea), "NavigatorToolBar");
  SetUpBar(NavigatorToolBar, miaRight, true);
  vuskpnlMini = Named(new QWidget(pnlRightArea), "vuskpnlMini");
  vuskpnlMini->hide();
  shp2 = Named(new QWidget(pnlRightArea), "shp2");
  shp2->setFixedWidth(24);
  VuskPanel1 = Named(new TVuskPanel(pnlRightArea), "VuskPanel1");
  // Takes its share of the right panel's 528. Together with the 24 of shp2 this leaves the tool
  // bar 528 - 188 - 24 = 316, or 64 in the gd form.
  VuskPanel1->setFixedWidth(gd ? 440 : 188);
  VuskPanel1->SetTransparent(true);
  QVBoxLayout* second = Column(VuskPanel1);
  shp1 = Named(new QWidget(VuskPanel1), "shp1");
  shp1->setFixedHeight(gd ? 25 : 9);
  OtherToolbar = Named(new TMenuBar(VuskPanel1), "OtherToolbar");
  OtherToolbar->setCursor(Qt::PointingHandCursor);
  SetUpBar(OtherToolbar, miaLeft, false);
  bvl1 = Named(new QWidget(VuskPanel1), "bvl1");
  bvl1->hide();
  second->addWidget(shp1);
  if (gd) {
    lblNsrsbhUser = Label(VuskPanel1, "lblNsrsbhUser", QString(), "宋体", 12, Qt::white);
    second->addWidget(lblNsrsbhUser);
  }
  second->addWidget(OtherToolbar, 1);
  tools->addWidget(NavigatorToolBar, 1);
  tools->addWidget(vuskpnlMini);
  tools->addWidget(VuskPanel1);
  tools->addWidget(shp2);

  QHBoxLayout* main = Row(pnlNavbar_Main);
  Img_logo = Named(new TImage(pnlNavbar_Main), "Img_logo");
  Img_logo->hide();
  shpLeft = Named(new QWidget(pnlNavbar_Main), "shpLeft");
  shpLeft->setFixedWidth(1);
  pnlChannel = Named(new TVuskPanel(pnlNavbar_Main), "pnlChannel");
  pnlChannel->setFixedWidth(601);
  pnlChannel->SetTransparent(true);
  main->addWidget(Img_logo);
  main->addWidget(shpLeft);
  main->addWidget(pnlChannel);
  main->addStretch(1);
  QHBoxLayout* channel = Row(pnlChannel);
  IMGNavbar_Cap = Named(new TImage(pnlChannel), "IMGNavbar_Cap");
  IMGNavbar_Cap->hide();
  lbl_qymc_top = Named(new QLabel(pnlChannel), "lbl_qymc_top");
  lbl_qymc_top->hide();
  lblSysName = Label(pnlChannel, "lblSysName", QString(), "微软雅黑", 25, Qt::white);
  // Still receives the application title in SetViewModelToControls, but it is hidden and in no
  // layout; the title seen is imgTavrinTitle.
  lblSysName->hide();
  imgTavrinTitle = Named(new TImage(pnlChannel), "imgTavrinTitle");
  imgTavrinTitle->setFixedWidth(gd ? 497 : 473);
  imgTavrinTitle->SetTransparent(true);
  channel->addWidget(imgTavrinTitle);
  channel->addStretch(1);

  // The bars and buttons are left out so that pressing them does not count as pressing the banner.
  for (QWidget* w : std::initializer_list<QWidget*>{pnlNavBar_Sys, pnlRightArea, shp2, VuskPanel1, Img_logo,
                                                    pnlChannel, IMGNavbar_Cap, imgTavrinTitle})
    w->installEventFilter(this);
}

TSHAppBanner::~TSHAppBanner() = default;

TPNGImageButtonEx* TSHAppBanner::GetBtnQelvarMenu() {
  if (gd_) return TbaseAppBanner::GetBtnQelvarMenu();  // none: the base's log line
  return btnQelvar;
}

bool TSHAppBanner::SetViewModelToControls() {
  // The base call comes first because the steps below depend on the bound bars and settle the
  // final visibility.
  const bool r = TbaseAppBanner::SetViewModelToControls();
  std::string title;
  GetAppTitle(title);
  lblSysName->setText(QString::fromStdString(title));
  const std::string app = MicroPortalCode();
  const std::string picture = brantle::GetSubAppIndividuationParam(app, "TavrinTitle", "");
  if (!picture.empty()) {
    // The configured name is resolved against the sub-application's folder. When the setting is
    // empty or the file does not exist, the picture already shown stays.
    const std::string file = win::NativePath(picture, brantle::GetSubAppPath(app));
    if (win::FileExists(file)) {
      imgTavrinTitle->Picture().LoadFromFile(file);
      imgTavrinTitle->SetStretch(true);
    }
  }
  SetPngButton(btnSysMenu, false);
  // Checked after the binding: without items in the second tool bar its whole panel goes and the
  // tool bar gets the space.
  if (OtherToolbar->Menus().Count() == 0) {
    VuskPanel1->hide();
    shp1->hide();
    shp2->show();
  }
  if (gd_) {
    brantle::TDataVO& company = brantle::GetCompanyInfoVO();
    std::string number = company.getStringParameter("SHXYDM");
    // QYSBH stands in when the company has no SHXYDM, so the brackets are empty only if both are
    // missing.
    if (number.empty()) number = company.getStringParameter("QYSBH");
    lblQyMC->setText(QString::fromStdString("企业：" + company.getStringParameter("QYMC") + "（" + number + "）"));
    lblNsrsbhUser->setText(
        QString::fromStdString("用户名：" + brantle::GetUserInfoVO().getStringParameter("GD_YHM")));
  }
  return r;
}

// A press on a watched area is passed on with its position relative to that area and goes no
// further. A double click is passed on with the area as sender, except on shp2, where it takes the
// base's handling.
bool TSHAppBanner::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (event->type() == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint p = e->position().toPoint();
    DoBannerMouseDown(w, static_cast<int>(e->button()), p.x(), p.y());
    return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick && w != shp2) {
    DoBannerDblClick(watched);
    return true;
  }
  return TbaseAppBanner::eventFilter(watched, event);
}

}  // namespace corvell
