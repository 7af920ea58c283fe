/*
 * Shows the home page: it builds widgets from the computed layout, paints the tiles, and passes
 * clicks on to the platform. The constructor wires the panel and the replaceable hooks, then
 * FormCreate loads the layout and may start the promotion program; a one-shot timer later
 * refreshes the payer's data, hides menus and shows the latest notice. Tiles is shared by
 * painting, hover and click handling, and each control's tag is an index into it, so both are
 * replaced together in ApplyLayout. Failures in these steps are logged and the page stays usable.
 */
#include "views/homepage/ViewHomepage.h"

#include <QCoreApplication>
#include <QCursor>
#include <filesystem>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "baseservice/operatornotice.h"
#include "baseservice/services.h"
#include "declservice/getters.h"
#include "forms/MsgInfo.h"
#include "utils/NoticeUtils.h"
#include "views/UpdateYgcbxx.h"
#include "win/process.h"
#include "common/Graphics.h"
#include "forms/ViewUtils.h"

// The pictures of a static library are registered by hand.
static void InitHomepageResources() { Q_INIT_RESOURCE(Homepage); }

namespace dunmere {

// Mouse tracking makes Qt send move events with no button held, which the hover effect depends on.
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

// A click needs both the press and the release of the left button, with the release inside the
// panel. The pressed flag is cleared before the handler runs.
void TVuskPanel::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  pressed_ = false;
  if (click && OnClick) OnClick();
}

// Accepting the event keeps Qt from handing it on to the parent panel, which would otherwise run
// the tile's function a second time through its own click handling.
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

// Used both to measure a label in LayoutInput and to display it in ApplyLayout. The two must
// agree, or the stacked labels would overlap or drift apart.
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

// One start hook for all pages, created on first use. While it is empty, StartPromotionOnce starts
// the program through win::CreateProcess.
TfrmHomepage::TProgramStart& ProgramStart() {
  static TfrmHomepage::TProgramStart start;
  return start;
}

}  // namespace

// Has to be called before a page is constructed to affect it, because the constructor already
// reaches StartPromotionOnce.
void TfrmHomepage::SetProgramStart(TProgramStart start) { ProgramStart() = std::move(start); }

TfrmHomepage::TfrmHomepage(QWidget* owner, std::string params) : Tfrm_ViewBase(owner, std::move(params)) {
  setObjectName("frmHomepage");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, corvell::ColorToQColor(kFormColor));
  setPalette(pal);

  // Comes before the other widgets and FormCreate: the heading and marker are its children, and
  // the layout is built for its width.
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
  // The picture path on the next line can be found only once the resources are registered.
  InitHomepageResources();
  img6->setPixmap(QPixmap(":/Homepage/Marker.png"));
  img6->setGeometry(22, 25, 4, 16);

  // Puts the downloads, menu changes and notice off until the event loop runs, so constructing the
  // page doesn't wait for them.
  tmrSysInit = new QTimer(this);
  tmrSysInit->setObjectName("tmrSysInit");
  tmrSysInit->setSingleShot(true);
  tmrSysInit->setInterval(500);
  connect(tmrSysInit, &QTimer::timeout, this, [this] { tmrSysInitTimer(); });

  // The three hooks are plain members that can be replaced after construction; an empty one is
  // skipped where it would be called.
  OpenFunction = [](const TFunction& f) {
    sorrel::Ref<sorrel::IPlatformManager> pm;
    baseservice::GetPlatformManager(pm);
    pm->RunPortalFunction(0, f.code, f.params);
  };

  UpdateEmployees = [](int mode, const std::string& caption) { return dunmere::ShowUpdateYgcbxx(mode, caption); };
  ShowNotice = [](const baseservice::TTzggEntity& notice) { dunmere::showMsgInfo(notice); };

  FormCreate();
  tmrSysInit->start();
}

TfrmHomepage::~TfrmHomepage() = default;

// Only resizes the panel. The tiles are laid out again by the next paint, when it sees that the
// width has changed.
void TfrmHomepage::resizeEvent(QResizeEvent* e) {
  Tfrm_ViewBase::resizeEvent(e);
  pnlBody->setGeometry(rect());
}

void TfrmHomepage::FormCreate() {
  Tiles = nlohmann::json::array();
  // Remembers the width the first layout is built for, so the first paint rebuilds only if the
  // panel has been resized since.
  LastPanelWidth = pnlBody->width();
  try {
    sorrel::Ref<baseservice::ICskzGz> rules;
    declview::GetCskzGz(rules);
    Zsms = rules->GetRule("zsms", "00");
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TfrmHomepage.FormCreate]") + e.what());
    // With "00" the layout file is "homepage_qz.xml", so the page still gets tiles when the rule
    // can't be read.
    Zsms = "00";
  }
  LoadLayout();
  StartPromotionOnce();
}

dunmere::homepage::TLayoutInput TfrmHomepage::LayoutInput(std::string areaCode, std::string subAppFolder) const {
  dunmere::homepage::TLayoutInput in;
  in.areaCode = std::move(areaCode);
  in.subAppFolder = std::move(subAppFolder);
  in.panelWidth = pnlBody->width();
  in.imageSize = [](const std::string& file) -> std::optional<std::pair<int, int>> {
    // Asks for the picture's dimensions only; the pixmap itself is loaded in ApplyLayout. An
    // unreadable file gives an invalid size, which ends the build with an error.
    QImageReader reader(QString::fromStdString(file));
    QSize size = reader.size();
    if (!size.isValid()) return std::nullopt;
    return std::pair{size.width(), size.height()};
  };
  in.labelHeight = [](const TLayoutControl& c) {
    // The rectangle is far larger than a caption needs and word wrap is not asked for, so only the
    // caption's own line breaks add lines to the height.
    QFontMetrics m(LabelFont(c));
    return m.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop,
                          QString::fromStdString(c.caption)).height();
  };
  return in;
}

// A file or XML problem comes back in the result and is logged by ApplyLayout; the catch here is
// for service calls that throw, in which case the current layout stays.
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

// Without reset the old tiles and controls stay and only the error is logged. With reset and an
// error, the part that was built is shown and the error is logged as well.
void TfrmHomepage::ApplyLayout(const dunmere::homepage::TLayoutResult& r) {
  if (r.reset) {
    // Deleting the owner emits destroyed, which deletes each label connected to it below. This has
    // to come before the new labels are made.
    delete tileControls_;
    tileControls_ = new QObject(this);
    Tiles = r.tiles;
    for (const TLayoutControl& c : r.controls) {
      // The label is a child of the panel, so the layout's coordinates apply directly. It is also
      // the context of the connection below, so if the panel deletes it first, Qt drops the
      // connection and it isn't deleted twice.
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
      // A child widget added to a parent that is already visible stays hidden until it is shown.
      label->show();
    }
  }
  if (!r.error.empty()) declview::LogText("解析首页配置失败：" + r.error);
  pnlBody->update();
}

void TfrmHomepage::pnlBodyPaint(QPainter& g) {
  // The width is stored after the rebuild whether or not it succeeded, so a broken file is tried
  // once per width change and not on each paint.
  if (pnlBody->width() != LastPanelWidth) {
    LoadLayout();
    LastPanelWidth = pnlBody->width();
  }
  for (const nlohmann::json& tile : Tiles) {
    const QRect r(tile.value("left", 0), tile.value("top", 0), tile.value("width", 0), tile.value("height", 0));
    const bool hovered = tile.value("hovered", false);
    dunmere::DrawRoundRectGP(g, hovered ? kHoverColor : corvell::clWhite, r, 5, 5);
    // Draws three outlines, each one pixel further out. A tile at 20, 20 sized 280 by 60 gets
    // rings from 19, 19 sized 282 by 62 up to 17, 17 sized 286 by 66.
    for (int k = 0; k < 3; ++k)
      dunmere::DrawRoundRectGP(g, kRings[k], r.adjusted(-(k + 1), -(k + 1), k + 1, k + 1), 5, 5);
  }
}

void TfrmHomepage::pnlBodyMouseMove(int x, int y) {
  // Repaints only when a tile was entered or left, not on each mouse move.
  if (dunmere::homepage::UpdateHover(Tiles, x, y)) {
    ++hoverRepaints_;
    pnlBody->update();
  }
  pnlBody->setCursor(dunmere::homepage::WantsHandCursor(Tiles) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The panel's click carries no position, so the current cursor position is mapped into panel
// coordinates. The functions are copied out of Tiles before the first one opens, so a rebuild
// meanwhile doesn't disturb the loop.
void TfrmHomepage::pnlBodyClick() {
  const QPoint p = pnlBody->mapFromGlobal(QCursor::pos());
  for (const TFunction& f : dunmere::homepage::PanelClickFunctions(Tiles, p.x(), p.y())) Open(f);
}

// The label's object name is the control name from the layout, and LabelClickFunction needs it to
// find a sub label's own function.
void TfrmHomepage::ControlClick(dunmere::TTileLabel* sender) {
  std::optional<TFunction> f =
      sender->IsImage ? dunmere::homepage::ImageClickFunction(Tiles, sender->Tag)
                      : dunmere::homepage::LabelClickFunction(Tiles, sender->Tag, sender->objectName().toStdString());
  if (f) Open(*f);
}

// Exceptions end here, so when one click hits several functions, a failing one doesn't stop the
// rest.
void TfrmHomepage::Open(const TFunction& f) {
  try {
    if (OpenFunction) OpenFunction(f);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TfrmHomepage.Open]") + e.what());
  }
}

// Hides menus from up to three sources: the general list, a second list when the rule "zsms" is
// "01", and the codes derived from "jkfs". Nothing is shown again here, and an exception skips the
// sources after it while menus already hidden stay so.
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
    // An empty setting is passed as missing, which counts as 7 and hides nothing.
    const std::string codes = dunmere::homepage::JkfsHiddenMenuCodes(
        jkfs.empty() ? std::nullopt : std::optional<std::string>(jkfs));
    if (!codes.empty()) pm->HidePortalMenus(codes, 0);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TfrmHomepage.HideMenus]") + e.what());
  }
}

void TfrmHomepage::tmrSysInitTimer() {
  tmrSysInit->stop();
  RefreshRegistrationData();
  HideMenus();
  ShowLatestNotice();
}

// Runs on each activation. The refresh returns early while the payer is unchanged, but the menus
// are hidden again each time.
void TfrmHomepage::ViewActivated() {
  RefreshRegistrationData();
  HideMenus();
}

void TfrmHomepage::RefreshRegistrationData() {
  // The declaration managers are not re-entrant: the waiting messages run below and the
  // employees' popup may activate the host again.
  if (refreshing_) return;
  refreshing_ = true;
  // Resets the flag on every way out, including the early return for an unchanged payer and an
  // exception; otherwise no later refresh would run.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{refreshing_};
  try {
    sorrel::Ref<baseservice::IKjywrInfo> payer;
    baseservice::GetKjywrInfo(payer);
    const std::string djxh = payer->GetDJXH();
    if (djxh == LastDjxh) return;

    sorrel::Ref<declservice::ISysParamIntf> params;
    declservice::GetSysParamIntf(params);
    params->SetDjxh(djxh);
    sorrel::Ref<declservice::IDictMgr> dict;
    declservice::GetDictMgr(dict);
    dict->LoadGzwj(payer->GetZGSWJG());
    std::string error;

    sorrel::Ref<sorrel::IUIService> ui;
    declview::GetUIService(ui);
    sorrel::Ref<sorrel::ICustomProgress> progress;
    ui->GetProgress(progress);
    // Closes the progress window if an exception leaves the block before the normal Close below.
    struct Closer {
      sorrel::ICustomProgress* p;
      ~Closer() {
        if (p) p->Close();
      }
    } closer{progress.get()};
    if (progress) progress->Show("参保登记信息更新中", 100, "进度");

    sorrel::Ref<declservice::ICompanyService> company;
    declservice::GetCompanyService(company);
    // The download gets the first half of the progress bar and the rule update the second. A
    // failure is only noted, so the rule update still runs and both messages can appear together,
    // one per line.
    if (!company->DownLoadCbxx(false, progress.get(), 50)) error = "参保登记信息下载失败：" + company->GetErrorMsg();
    if (progress) progress->SetPosition(50);
    QCoreApplication::processEvents();
    if (progress) progress->SetText("规则文件更新中");
    if (dict->Update(progress.get(), 50, false) == -1) {
      if (!error.empty()) error += "\n";
      error += "规则文件下载失败：" + dict->GetErrorMsg();
    }
    if (progress) progress->SetPosition(100);
    QCoreApplication::processEvents();
    if (progress) progress->Close();
    // The window is already closed, before the employees' update opens its own; clearing the
    // pointer keeps the destructor from closing it twice.
    closer.p = nullptr;

    if (UpdateEmployees) UpdateEmployees(0, "职工参保登记信息更新中");
    // Also reached when a download reported an error, so the same payer isn't fetched again on the
    // next activation. An exception skips this line and the next activation tries again.
    LastDjxh = djxh;
    if (!error.empty()) ui->ShowError(error, 0);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TfrmHomepage.RefreshRegistrationData]") + e.what());
  }
}

void TfrmHomepage::ShowLatestNotice() {
  try {
    sorrel::Ref<baseservice::ITzggService> notices;
    baseservice::GetTzggService(notices);
    baseservice::TTzggEntity notice;
    std::string error;
    if (!notices->getLatestData(notice, error) || notice.sfyd != 0) return;
    if (ShowNotice) ShowNotice(notice);
    // Marked only after it was shown, so if showing throws, the stored notice stays unmarked and
    // can come up again.
    notice.sfyd = 1;
    if (!notices->addOrUpdateData({dunmere::CopyTzggEntity(notice)}, error))
      declview::LogText("[TfrmHomepage.ShowLatestNotice]" + error);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TfrmHomepage.ShowLatestNotice]") + e.what());
  }
}

// The "bsxzsCalled" entry in the user's configuration makes this happen once. It is written only
// after a successful start, so a missing program or a failed start is tried again when the next
// page is created.
void TfrmHomepage::StartPromotionOnce() {
  try {
    sorrel::Ref<sorrel::IPlatformManager> pm;
    baseservice::GetPlatformManager(pm);
    sorrel::Ref<sorrel::IBaseFuncs> funcs;
    baseservice::GetBaseFuncs(funcs);
    const std::string config = pm->GetSubAppUserConfigFile("M7");
    std::string called = funcs->ReadIniValue(config, "sys", "bsxzsCalled", "");
    if (called == "y" || called == "Y") return;
    const std::string program = pm->GetPlatformPath() + win::ProgramFileName("Lurewell\\Lurewell.exe");
    std::error_code ec;
    // The overload with an error code reports a missing or unreadable path as false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(program, ec)) return;
    sorrel::Ref<baseservice::IKjywrInfo> payer;
    baseservice::GetKjywrInfo(payer);
    const std::string args = dunmere::homepage::PromotionArguments(pm->GetAreaCode(), payer->GetKJYWRBM());
    // The whole text goes over as one argument, with its parts separated by semicolons.
    const bool started =
        ProgramStart() ? ProgramStart()(program, {args}) : win::CreateProcess(program, {args}) != 0;
    if (!started) {
      declview::LogText("[TfrmHomepage.StartPromotionOnce]" + program);
      return;
    }
    funcs->WriteIniValue(config, "sys", "bsxzsCalled", "y");
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TfrmHomepage.StartPromotionOnce]") + e.what());
  }
}
