#include "views/homepage/ViewHomepage.h"

#include <QCursor>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "baseservice/services.h"
#include "common/Graphics.h"
#include "forms/ViewUtils.h"

namespace dunmere {

TVuskPanel::TVuskPanel(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setMouseTracking(true);
}

void TVuskPanel::paintEvent(QPaintEvent*) {
  QPainter g(this);
  if (OnPaint) OnPaint(g);
}

void TVuskPanel::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove) OnMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
}

void TVuskPanel::mousePressEvent(QMouseEvent* e) { pressed_ = e->button() == Qt::LeftButton; }

void TVuskPanel::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressed_ = false;
  if (click && OnClick) OnClick();
}

void TTileLabel::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton;
  e->accept();
}

void TTileLabel::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressed_ = false;
  e->accept();
  if (click && OnClick) OnClick(this);
}

}  // namespace dunmere

namespace {

using dunmere::homepage::TFunction;
using dunmere::homepage::TLayoutControl;

constexpr corvell::TColor kFormColor = 16381684;
constexpr corvell::TColor kHoverColor = 16024898;
constexpr corvell::TColor kRings[] = {15987441, 16250357, 16447993};

QFont LabelFont(const TLayoutControl& c) {
  corvell::TFont font;
  font.SetName(c.fontName);
  font.SetSize(c.fontPoints);
  if (c.underline) font.SetStyle(corvell::TFontStyles{corvell::fsUnderline});
  return font.ToQFont();
}

QPalette TextPalette(QPalette p, corvell::TColor color) {
  p.setColor(QPalette::WindowText, corvell::ColorToQColor(color));
  return p;
}

}  // namespace

TfrmHomepage::TfrmHomepage(QWidget* owner, std::string params) : Tfrm_ViewBase(owner, std::move(params)) {
  setObjectName("frmHomepage");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, corvell::ColorToQColor(kFormColor));
  setPalette(pal);

  pnlBody = new dunmere::TVuskPanel(this);
  pnlBody->setObjectName("pnlBody");
  pnlBody->setGeometry(rect());
  pnlBody->OnPaint = [this](QPainter& g) { pnlBodyPaint(g); };
  pnlBody->OnMouseMove = [this](int x, int y) { pnlBodyMouseMove(x, y); };
  pnlBody->OnClick = [this] { pnlBodyClick(); };

  lbl3 = new QLabel("常用功能", pnlBody);
  lbl3->setObjectName("lbl3");
  {
    corvell::TFont f;
    f.SetName("微软雅黑");
    f.SetHeight(-16);
    lbl3->setFont(f.ToQFont());
  }
  lbl3->setPalette(TextPalette(lbl3->palette(), 3355443));
  lbl3->adjustSize();
  lbl3->move(37, 21);

  img6 = new QLabel(pnlBody);
  img6->setObjectName("img6");
  img6->setPixmap(QPixmap(":/Homepage/Marker.png"));
  img6->setGeometry(22, 25, 4, 16);

  tmrSysInit = new QTimer(this);
  tmrSysInit->setObjectName("tmrSysInit");
  tmrSysInit->setSingleShot(true);
  tmrSysInit->setInterval(500);
  connect(tmrSysInit, &QTimer::timeout, this, [this] { tmrSysInitTimer(); });

  OpenFunction = [](const TFunction& f) {
    sorrel::Ref<sorrel::IPlatformManager> pm;
    baseservice::GetPlatformManager(pm);
    pm->RunPortalFunction(0, f.code, f.params);
  };

  FormCreate();
  tmrSysInit->start();
}

TfrmHomepage::~TfrmHomepage() = default;

void TfrmHomepage::resizeEvent(QResizeEvent* e) {
  Tfrm_ViewBase::resizeEvent(e);
  pnlBody->setGeometry(rect());
}

void TfrmHomepage::FormCreate() {
  Tiles = nlohmann::json::array();
  LastPanelWidth = pnlBody->width();
  try {
    sorrel::Ref<baseservice::ICskzGz> rules;
    declview::GetCskzGz(rules);
    Zsms = rules->GetRule("zsms", "00");
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TfrmHomepage.FormCreate]") + e.what());
    Zsms = "00";
  }
  LoadLayout();
}

dunmere::homepage::TLayoutInput TfrmHomepage::LayoutInput(std::string areaCode, std::string subAppFolder) const {
  dunmere::homepage::TLayoutInput in;
  in.areaCode = std::move(areaCode);
  in.subAppFolder = std::move(subAppFolder);
  in.panelWidth = pnlBody->width();
  in.imageSize = [](const std::string& file) -> std::optional<std::pair<int, int>> {
    QImageReader reader(QString::fromStdString(file));
    QSize size = reader.size();
    if (!size.isValid()) return std::nullopt;
    return std::pair{size.width(), size.height()};
  };
  in.labelHeight = [](const TLayoutControl& c) {
    QFontMetrics m(LabelFont(c));
    return m.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop,
                          QString::fromStdString(c.caption)).height();
  };
  return in;
}

void TfrmHomepage::LoadLayout() {
  try {
    sorrel::Ref<sorrel::IPlatformManager> pm;
    baseservice::GetPlatformManager(pm);
    const std::string folder = pm->GetSubAppPath(pm->GetSubAppCode());
    dunmere::homepage::TLayoutResult r = dunmere::homepage::BuildLayoutFromFile(
        dunmere::homepage::LayoutFilePath(folder, Zsms), LayoutInput(pm->GetAreaCode(), folder));
    ApplyLayout(r);
  } catch (const std::exception& e) {
    declview::LogText(std::string("解析首页配置失败：") + e.what());
  }
}

void TfrmHomepage::ApplyLayout(const dunmere::homepage::TLayoutResult& r) {
  if (r.reset) {
    delete tileControls_;
    tileControls_ = new QObject(this);
    Tiles = r.tiles;
    for (const TLayoutControl& c : r.controls) {
      auto* label = new dunmere::TTileLabel(pnlBody, c.tag);
      label->setObjectName(QString::fromStdString(c.name));
      // The controls die with their layout's owner object.
      QObject::connect(tileControls_, &QObject::destroyed, label, [label] { delete label; });
      if (c.kind == TLayoutControl::Kind::Image) {
        label->IsImage = true;
        label->setPixmap(QPixmap(QString::fromStdString(c.imageFile)));
        label->setGeometry(c.left, c.top, c.imageWidth, c.imageHeight);
      } else {
        label->setFont(LabelFont(c));
        label->setPalette(TextPalette(label->palette(), c.fontColor));
        label->setText(QString::fromStdString(c.caption));
        label->adjustSize();
        label->move(c.left, c.top);
        if (c.handCursor) label->setCursor(Qt::PointingHandCursor);
      }
      if (c.clickable) label->OnClick = [this](dunmere::TTileLabel* s) { ControlClick(s); };
      label->show();
    }
  }
  if (!r.error.empty()) declview::LogText("解析首页配置失败：" + r.error);
  pnlBody->update();
}

void TfrmHomepage::pnlBodyPaint(QPainter& g) {
  if (pnlBody->width() != LastPanelWidth) {
    LoadLayout();
    LastPanelWidth = pnlBody->width();
  }
  for (const nlohmann::json& tile : Tiles) {
    const QRect r(tile.value("left", 0), tile.value("top", 0), tile.value("width", 0), tile.value("height", 0));
    const bool hovered = tile.value("hovered", false);
    dunmere::DrawRoundRectGP(g, hovered ? kHoverColor : corvell::clWhite, r, 5, 5);
    for (int k = 0; k < 3; ++k)
      dunmere::DrawRoundRectGP(g, kRings[k], r.adjusted(-(k + 1), -(k + 1), k + 1, k + 1), 5, 5);
  }
}

void TfrmHomepage::pnlBodyMouseMove(int x, int y) {
  if (dunmere::homepage::UpdateHover(Tiles, x, y)) {
    ++hoverRepaints_;
    pnlBody->update();
  }
  pnlBody->setCursor(dunmere::homepage::WantsHandCursor(Tiles) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TfrmHomepage::pnlBodyClick() {
  const QPoint p = pnlBody->mapFromGlobal(QCursor::pos());
  for (const TFunction& f : dunmere::homepage::PanelClickFunctions(Tiles, p.x(), p.y())) Open(f);
}

void TfrmHomepage::ControlClick(dunmere::TTileLabel* sender) {
  std::optional<TFunction> f =
      sender->IsImage ? dunmere::homepage::ImageClickFunction(Tiles, sender->Tag)
                      : dunmere::homepage::LabelClickFunction(Tiles, sender->Tag, sender->objectName().toStdString());
  if (f) Open(*f);
}

void TfrmHomepage::Open(const TFunction& f) {
  try {
    if (OpenFunction) OpenFunction(f);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TfrmHomepage.Open]") + e.what());
  }
}

void TfrmHomepage::HideMenus() {
  try {
    sorrel::Ref<sorrel::IPlatformManager> pm;
    baseservice::GetPlatformManager(pm);
    sorrel::Ref<baseservice::ISysDiffer> differ;
    baseservice::GetSysDiffer(differ);
    const std::string hide = differ->GetValue("hide_menu_code", "");
    if (!hide.empty()) pm->HidePortalMenus(hide, 0);
    sorrel::Ref<baseservice::ICskzGz> rules;
    declview::GetCskzGz(rules);
    if (rules->GetRule("zsms", "00") == "01") {
      const std::string dz = differ->GetValue("dz_hide_menu_code", "");
      if (!dz.empty()) pm->HidePortalMenus(dz, 0);
    }
    const std::string jkfs = differ->GetValue("jkfs", pm->GetAreaCode());
    const std::string codes = dunmere::homepage::JkfsHiddenMenuCodes(
        jkfs.empty() ? std::nullopt : std::optional<std::string>(jkfs));
    if (!codes.empty()) pm->HidePortalMenus(codes, 0);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TfrmHomepage.HideMenus]") + e.what());
  }
}

void TfrmHomepage::tmrSysInitTimer() {
  tmrSysInit->stop();
  HideMenus();
}

void TfrmHomepage::ViewActivated() { HideMenus(); }
