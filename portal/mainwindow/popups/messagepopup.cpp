#include "mainwindow/popups/messagepopup.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <exception>

#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "brantle/strcipher.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/popups/messagepopuprules.h"
#include "win/debugout.h"

namespace corvell {
namespace {

constexpr const char* kTcfkFuncCode = "01004-02-01";
constexpr const char* kHistoryFuncCode = "01011-01-01";
constexpr unsigned kTitleColour = 0x5C63FF;  // $00BBGGRR values
constexpr unsigned kCurrentColour = 0x432AEF;
constexpr unsigned kHoverColour = 0x323C4C;
constexpr unsigned kPageBackColour = 0xFAFAFA;
constexpr unsigned kPageTextColour = 0x333333;
constexpr unsigned kLinkColour = 0x424242;

QPointer<TfrmMessagePopup> gPopup;
bool gShown = false;

QColor Bgr(unsigned c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

void SetColours(QWidget* w, unsigned back, unsigned text, bool fill = true) {
  QPalette p = w->palette();
  if (fill) {
    p.setColor(QPalette::Window, Bgr(back));
    p.setColor(QPalette::Button, Bgr(back));
    w->setAutoFillBackground(true);
  }
  p.setColor(QPalette::WindowText, Bgr(text));
  p.setColor(QPalette::ButtonText, Bgr(text));
  w->setPalette(p);
}

void LogError(const std::string& text) {
  const std::string line = "[TfrmMessagePopup.UpdatePageMessageInfo]" + text;
  brantle::WriteDebugLog(line);
  brantle::WriteLog(line);
}

// Draws the arrow: a filled triangle with its tip at the arrow point.
class TArrowBox : public QWidget {
 public:
  TArrowBox(TfrmMessagePopup* popup, QWidget* parent) : QWidget(parent), popup_(popup) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int h = height();
    const QPoint tip = mapFrom(popup_->parentWidget(), popup_->ArrowPoint());
    const QPoint points[3] = {QPoint(tip.x(), 0), QPoint(tip.x() - h, h), QPoint(tip.x() + h, h)};
    p.setPen(Qt::NoPen);
    p.setBrush(Bgr(kTitleColour));
    p.drawPolygon(points, 3);
  }

 private:
  TfrmMessagePopup* popup_;
};

}  // namespace

// ---- the popup base ----

TfrmPopupBase::TfrmPopupBase(QWidget* parent, const QRect& anchor) : QWidget(parent), anchor_(anchor) {
  setWindowTitle(QStringLiteral("自定义弹出窗口"));
  // No background of its own: the parent shows through where the popup paints nothing.
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  timer_ = new QTimer(this);
  timer_->setInterval(100);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { LeaveTimerTick(); });
  CursorPos = [this]() -> QPoint {
    QWidget* p = parentWidget();
    return p ? p->mapFromGlobal(QCursor::pos()) : QCursor::pos();
  };
}

TfrmPopupBase::~TfrmPopupBase() {
  closing_ = true;
  timer_->stop();
}

void TfrmPopupBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_->start();
}

void TfrmPopupBase::ShowPopup() {
  show();
  raise();
}

void TfrmPopupBase::ClosePopup() { hide(); }

void TfrmPopupBase::LeaveTimerTick() {
  timer_->stop();
  if (closing_) return;
  try {
    const QPoint pos = CursorPos ? CursorPos() : QPoint();
    if (!geometry().contains(pos) && !anchor_.contains(pos)) ClosePopup();
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("[TfrmPopupBase.Timer]") + e.what());
  }
  if (isVisible()) timer_->start();
}

// ---- the message popup ----

TfrmMessagePopup::TfrmMessagePopup(QWidget* parent) : TfrmPopupBase(parent, QRect()) {
  setObjectName(QStringLiteral("frmMessagePopup"));
  setWindowTitle(QStringLiteral("未读消息弹出窗口"));
  resize(344, 335);
  CharWidth = [this](std::string_view ch) {
    return QFontMetrics(font()).horizontalAdvance(QString::fromUtf8(ch.data(), static_cast<int>(ch.size())));
  };
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  pbArrow = new TArrowBox(this, this);
  pbArrow->setObjectName(QStringLiteral("pbArrow"));
  pbArrow->setFixedHeight(10);
  outer->addWidget(pbArrow);
  pnlTitleArea = new QWidget(this);
  pnlTitleArea->setObjectName(QStringLiteral("pnlTitleArea"));
  pnlTitleArea->setFixedHeight(34);
  SetColours(pnlTitleArea, kTitleColour, 0xFFFFFF);
  lblTitile = new QLabel(QStringLiteral("您共有 0 条未查阅信息"), pnlTitleArea);
  lblTitile->setObjectName(QStringLiteral("lblTitile"));
  SetColours(lblTitile, kTitleColour, 0xFFFFFF, false);
  (new QHBoxLayout(pnlTitleArea))->addWidget(lblTitile);
  outer->addWidget(pnlTitleArea);
  pnlClient = new QWidget(this);
  pnlClient->setObjectName(QStringLiteral("pnlClient"));
  SetColours(pnlClient, 0xFFFFFF, 0);
  clientStack_ = new QStackedLayout(pnlClient);
  pnlNoData = new QWidget(pnlClient);
  pnlNoData->setObjectName(QStringLiteral("pnlNoData"));
  imgNoData = new QLabel(pnlNoData);
  imgNoData->setObjectName(QStringLiteral("imgNoData"));
  imgNoData->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(pnlNoData))->addWidget(imgNoData);
  pnlMessagesArea = new QWidget(pnlClient);
  pnlMessagesArea->setObjectName(QStringLiteral("pnlMessagesArea"));
  auto* rowsLayout = new QVBoxLayout(pnlMessagesArea);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  for (int i = 0; i < 5; ++i) {
    TRow& r = rows[i];
    r.area = new QWidget(pnlMessagesArea);
    r.area->setObjectName(QStringLiteral("pnlMessage%1Area").arg(i + 1));
    r.area->setFixedHeight(50);
    auto* h = new QHBoxLayout(r.area);
    h->setContentsMargins(0, 0, 0, 0);
    r.type = new QLabel(r.area);
    r.type->setFixedWidth(50);
    QFont bold = r.type->font();
    bold.setBold(true);
    r.type->setFont(bold);
    SetColours(r.type, 0xFFFFFF, 0x777777, false);
    r.type->setAlignment(Qt::AlignCenter);
    r.content = new QLabel(r.area);
    r.content->setCursor(Qt::PointingHandCursor);
    r.content->setProperty("tag", i);
    SetColours(r.content, 0xFFFFFF, 0x555555, false);
    r.content->installEventFilter(this);
    r.date = new QLabel(r.area);
    r.date->setFixedWidth(50);
    h->addWidget(r.type);
    h->addWidget(r.content, 1);
    h->addWidget(r.date);
    rowsLayout->addWidget(r.area);
  }
  clientStack_->addWidget(pnlNoData);
  clientStack_->addWidget(pnlMessagesArea);
  outer->addWidget(pnlClient, 1);
  pnlPageArea = new QWidget(this);
  pnlPageArea->setObjectName(QStringLiteral("pnlPageArea"));
  pnlPageArea->setFixedHeight(40);
  SetColours(pnlPageArea, kPageBackColour, kPageTextColour);
  auto* pages = new QHBoxLayout(pnlPageArea);
  const auto button = [&](const QString& caption, const char* name, int tag) {
    auto* b = new QPushButton(caption, pnlPageArea);
    b->setObjectName(name);
    b->setFlat(true);
    b->setProperty("tag", tag);
    b->setFixedSize(24, 24);
    b->installEventFilter(this);
    QObject::connect(b, &QPushButton::clicked, this, [this, b] { PageButtonClick(b); });
    pages->addWidget(b);
    return b;
  };
  btnPagePrev = button(QStringLiteral("←"), "btnPagePrev", kPrevPageTag);
  for (int i = 0; i < 5; ++i) {
    const QByteArray name = QByteArray("btnPage") + QByteArray::number(i + 1);
    pageButtons[i] = button(QString::number(i + 1), name.constData(), i + 1);
  }
  btnPageNext = button(QStringLiteral("→"), "btnPageNext", kNextPageTag);
  pages->addStretch(1);
  lblHistoryMessage = new QLabel(QStringLiteral("查看历史 >"), pnlPageArea);
  lblHistoryMessage->setObjectName(QStringLiteral("lblHistoryMessage"));
  lblHistoryMessage->setCursor(Qt::PointingHandCursor);
  lblHistoryMessage->installEventFilter(this);
  pages->addWidget(lblHistoryMessage);
  outer->addWidget(pnlPageArea);
  ButtonColours(pageButtons[0], kPageBackColour, kCurrentColour);
  for (QPushButton* b : pageButtons) b->setFont(QFont(QStringLiteral("宋体")));
  hide();
}

int TfrmMessagePopup::ArrowHeight() const { return pbArrow->height(); }

bool TfrmMessagePopup::NoDataInFront() const { return clientStack_->currentWidget() == pnlNoData; }

void TfrmMessagePopup::ButtonColours(QPushButton* b, unsigned back, unsigned text) {
  SetColours(b, back, text);
  b->setProperty("backColour", back);
  b->setProperty("textColour", text);
}

bool TfrmMessagePopup::Greyed(QPushButton* b) const {
  const int tag = b->property("tag").toInt();
  return tag > 0 && PageTagGreyed(tag, pageCount_);
}

void TfrmMessagePopup::ButtonLeave(QPushButton* b) {
  if (Greyed(b)) return;
  if (b->property("tag").toInt() == currentPage_)
    ButtonColours(b, kCurrentColour, 0xFFFFFF);
  else
    ButtonColours(b, kPageBackColour, kPageTextColour);
}

void TfrmMessagePopup::ShowPage(int n) {
  if (n == currentPage_) return;
  if (n > 0) {
    const bool ok = UpdatePageMessageInfo(n);
    if (ok) currentPage_ = n;
    clientStack_->setCurrentWidget(total_ <= 0 ? pnlNoData : pnlMessagesArea);
    if (!ok) return;
  }
  RenumberPageButtons(currentPage_);
  for (QPushButton* b : pageButtons)
    if (!Greyed(b)) ButtonLeave(b);
}

bool TfrmMessagePopup::UpdatePageMessageInfo(int n) {
  try {
    brantle::IMessageCenter* centre = brantle::GetMessageCenter();
    if (!centre) {
      LogError("no message centre");
      return false;
    }
    brantle::TCenterPage page;
    std::string error;
    if (!centre->QueryPage(PageQueryParams(n), page, error)) {
      LogError(error);
      return false;
    }
    list_ = std::move(page);
    haveList_ = true;
    for (int i = 0; i < 5; ++i) {
      TRow& r = rows[i];
      r.content->setProperty("tag", i);
      if (i < static_cast<int>(list_.items.size())) {
        const brantle::TCenterPageItem& item = list_.items[static_cast<std::size_t>(i)];
        r.messageId = item.id;
        r.type->setText(QString::fromStdString(TypeTextLines(item.type)));
        const int limit = r.content->width() - 30;
        r.content->setText(QString::fromStdString(CutTitle(item.title, limit, CharWidth)));
        r.content->setToolTip(QString::fromStdString(item.title));
        r.date->setText(QString::fromStdString(MessageDateText(item.time)));
      } else {
        r.messageId.clear();
        r.type->clear();
        r.content->clear();
        r.content->setToolTip(QString());
        r.date->clear();
      }
    }
    SetTotal(list_.total);
    if (total_ < 1) clientStack_->setCurrentWidget(pnlNoData);
    return true;
  } catch (const std::exception& e) {
    LogError(e.what());
    return false;
  }
}

void TfrmMessagePopup::SetTotal(int t) {
  if (t < 0 || t == total_) return;
  total_ = t;
  lblTitile->setText(QString::fromStdString("您共有 " + std::to_string(t) + " 条未查阅信息"));
  SetPageCount(MessagePageCount(t));
}

void TfrmMessagePopup::SetPageCount(int c) {
  if (c == pageCount_) return;
  pageCount_ = c;
  if (c < currentPage_ && c > 0) ShowPage(c);
  if (c - pageButtons[0]->property("tag").toInt() <= 4) {
    for (QPushButton* b : pageButtons) {
      if (b->property("tag").toInt() > c)
        ButtonColours(b, kPageBackColour, 0x808080);
      else
        ButtonColours(b, b->property("backColour").toUInt(), 0);
    }
  }
  for (QPushButton* b : pageButtons) b->setFont(QFont(QStringLiteral("宋体")));
}

void TfrmMessagePopup::RenumberPageButtons(int p) {
  std::array<int, 5> tags{};
  for (int i = 0; i < 5; ++i) tags[i] = pageButtons[i]->property("tag").toInt();
  tags = RenumberPageTags(tags, p);
  for (int i = 0; i < 5; ++i) {
    QPushButton* b = pageButtons[i];
    b->setProperty("tag", tags[i]);
    b->setText(QString::number(tags[i]));
    if (PageTagGreyed(tags[i], pageCount_))
      ButtonColours(b, kPageBackColour, 0x808080);
    else
      ButtonColours(b, b->property("backColour").toUInt(), 0);
  }
}

void TfrmMessagePopup::ClosePopup() {
  TfrmPopupBase::ClosePopup();
  currentPage_ = -1;
}

void TfrmMessagePopup::PageButtonClick(QPushButton* b) {
  const int tag = b->property("tag").toInt();
  if (tag == kPrevPageTag) {
    if (currentPage_ > 1) ShowPage(currentPage_ - 1);
  } else if (tag == kNextPageTag) {
    if (currentPage_ < pageCount_) ShowPage(currentPage_ + 1);
  } else if (tag != currentPage_ && !Greyed(b)) {
    ShowPage(tag);
  }
}

void TfrmMessagePopup::OpenMessage(int row) {
  if (!haveList_ || row < 0 || row >= 5 || rows[row].messageId.empty()) return;
  const std::string& id = rows[row].messageId;
  const brantle::TCenterPageItem* item = nullptr;
  for (const auto& it : list_.items)
    if (it.id == id) item = &it;
  if (!item) return;
  std::string params = brantle::SetParamValue("", "msgID", item->id);
  params = brantle::SetParamValue(params, "bizCode", item->bizCode);
  auto& hooks = FuncExecHooks();
  brantle::IMessageCenter* centre = brantle::GetMessageCenter();
  if (item->bizCode == "tcfk") {
    if (hooks.executeDiffAppsFunc("", kTcfkFuncCode, params, false, false) == 0 && centre) {
      const std::string json = MarkReadJson(item->id, item->bizCode);
      if (!json.empty()) centre->Op5(std::u16string(json.begin(), json.end()));
    }
  } else if (item->bizCode == "xtbg") {
    std::string code;
    try {
      code = brantle::Base64DecryptStr(item->link);
    } catch (const std::exception& e) {
      brantle::WriteLog(std::string("[TfrmMessagePopup.OpenMessage]") + e.what());
      return;
    }
    // The decoded function runs only with the operator's right to it.
    if (!code.empty() && CheckFuncRight(code)) hooks.executeDiffAppsFunc("", code, params, false, false);
  } else if (centre) {
    centre->OpenMessage(params);
  }
}

void TfrmMessagePopup::ShowHistory() {
  hide();
  try {
    std::string params = "bizCode=;searchKey=;needRemind=1;";
    FuncExecHooks().executeDiffAppsFunc("", kHistoryFuncCode, params, false, false);
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("[TfrmMessagePopup.lblHistoryMessageClick]") + e.what());
  }
  RefreshMessageBadge();
  ClosePopup();
}

bool TfrmMessagePopup::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (auto* b = qobject_cast<QPushButton*>(watched)) {
    const int tag = b->property("tag").toInt();
    if (tag > 0 && t == QEvent::Enter && !Greyed(b) && tag != currentPage_) ButtonColours(b, kHoverColour, 0xFFFFFF);
    if (tag > 0 && t == QEvent::Leave) ButtonLeave(b);
  } else if (auto* l = qobject_cast<QLabel*>(watched)) {
    if (t == QEvent::Enter || t == QEvent::Leave) {
      const bool in = t == QEvent::Enter;
      QFont f = l->font();
      f.setUnderline(in);
      l->setFont(f);
      SetColours(l, 0xFFFFFF, in ? kTitleColour : kLinkColour, false);
    } else if (t == QEvent::MouseButtonRelease) {
      if (l == lblHistoryMessage)
        ShowHistory();
      else
        OpenMessage(l->property("tag").toInt());
      return true;
    }
  }
  return TfrmPopupBase::eventFilter(watched, event);
}

// ---- free functions ----

void ShowMessagePopup(QWidget* mainWindow, int x, int y, const QRect& anchor) {
  if (!mainWindow) return;
  if (!gPopup) {
    gPopup = new TfrmMessagePopup(mainWindow);
    QObject::connect(gPopup, &QObject::destroyed, [] { gShown = false; });
  }
  TfrmMessagePopup* p = gPopup;
  p->SetAnchor(anchor);
  if (p->parentWidget() != mainWindow) p->setParent(mainWindow);
  const int arrow = p->ArrowHeight();
  p->move(MessagePopupLeft(x, p->width(), arrow, mainWindow->width()), y);
  p->SetArrowPoint(QPoint(x, y));
  p->ShowPage(1);
  p->ShowPopup();
  gShown = true;
}

TfrmMessagePopup* MessagePopup() { return gPopup; }
bool MessagePopupShown() { return gShown && gPopup; }

void FreeMessagePopup() {
  try {
    delete gPopup.data();
  } catch (...) {
  }
  gShown = false;
}

std::function<void()>& MessageBadgeRefresher() {
  static std::function<void()> refresher = [] {
    if (Tfrm_MainFrame* f = MainFrame()) f->RefreshMessageCenter("");
  };
  return refresher;
}

void RefreshMessageBadge() {
  if (auto& refresh = MessageBadgeRefresher()) refresh();
}

}  // namespace corvell
