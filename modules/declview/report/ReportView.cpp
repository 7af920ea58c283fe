/*
 * Turns prepared report pages into printer output, PDF files and a modal preview. Printer and
 * preview go through PaintPreparedPages, PDF export goes straight to DrawPreparedPage, so the
 * three share one box drawing routine. The preview form keeps its own copy of the pages and an
 * optional page setup, which it hands both to its repaint and to printing. The print dialog, pay
 * handler and show hook are process-wide replaceable functions, looked up at the moment of use.
 * Pages must be prepared before they are read: PrintReport and ExportToPdf do this when needed,
 * ShowReport each time, while ShowPreparedReport relies on its caller.
 */
#include "report/ReportView.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "baseservice/datavo.h"
#include "baseservice/services.h"
#include "declservice/getters.h"
#include "declservice/sysparam.h"
#include "declview/frame.h"
#include "win/files.h"

namespace dunmere {
namespace {

// Painter units: hundredths of a millimetre.
constexpr double kUnitsPerMm = 100.0;
const char* const kFontFamily = "WenQuanYi Micro Hei";

// The static is built on first call, so a setter may run during another unit's static
// initialisation. The reference lets the setter assign the same object that readers see; the two
// accessors below work alike.
TPrintDialogFunc& PrintDialogFunc() {
  static TPrintDialogFunc f;
  return f;
}
TPreviewPayHandler& PayHandler() {
  static TPreviewPayHandler h;
  return h;
}
TPreviewShowHook& ShowHook() {
  static TPreviewShowHook h;
  return h;
}

// Wraps handlers that Qt calls from its event loop, because an exception must not travel through
// Qt's signal delivery. The failure goes to the log under the handler's name and the form stays
// open.
void Guarded(const char* where, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    declview::LogText(std::string("[") + where + "]异常：" + e.what());
  } catch (...) {
    declview::LogText(std::string("[") + where + "]异常：未知错误");
  }
}

// QPageSize is given upright and the orientation carries the turn: a 297 x 210 page becomes size
// 210 x 297 with Landscape. Sides below 1 mm are raised to 1 so that the layout gets a usable
// size. The zero margins keep the paint origin at the paper corner, from which the boxes are
// measured.
QPageLayout PageLayoutOf(const TPreparedPage& page) {
  const double w = std::max(1.0, page.Width), h = std::max(1.0, page.Height);
  const bool landscape = w > h;
  const QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter, QString(),
                       QPageSize::ExactMatch);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter);
}

// The target of a page in the device's paint rectangle: the whole paper without a layout
// of the user's; fitted and centred into it with one.
QRectF PageTarget(QPrinter& printer, const TPreparedPage& page, bool fitted) {
  // paintRectPixels is offset by the margins, but a painter on the printer already has its origin
  // at that corner. Moving the rectangle to (0, 0) keeps the margins from being counted twice.
  const QRectF paint = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
      -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
  // A page without a positive size takes this branch too, which keeps the divisions below away
  // from zero.
  if (!fitted || page.Width <= 0 || page.Height <= 0) {
    const double perMm = printer.resolution() / 25.4;
    return QRectF(0, 0, page.Width * perMm, page.Height * perMm);
  }
  // The smaller ratio keeps the whole page visible. For a 210 x 297 page on A4 with 10 mm margins
  // the ratios are 190/210 = 0.905 and 277/297 = 0.933; 0.905 wins, the drawing is 190 x 268.7 mm,
  // and about 4.1 mm stay free above and below.
  const double scale = std::min(paint.width() / page.Width, paint.height() / page.Height);
  const QSizeF size(page.Width * scale, page.Height * scale);
  return QRectF(QPointF((paint.width() - size.width()) / 2, (paint.height() - size.height()) / 2), size);
}

int Alignment(THAlign a) {
  switch (a) {
    case THAlign::haCenter:
      return Qt::AlignHCenter;
    case THAlign::haRight:
      return Qt::AlignRight;
    default:
      return Qt::AlignLeft;
  }
}

bool DefaultPrintDialog(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

// An empty function means the system dialog, which is how passing null to SetPrintDialogFunc
// restores it.
bool AskPrinter(QPrinter& printer, QWidget* parent) {
  const TPrintDialogFunc& f = PrintDialogFunc();
  return f ? f(printer, parent) : DefaultPrintDialog(printer, parent);
}

// The parent widget owns the button, and its place in the bar follows the order of the calls. The
// object name is plain Latin-1 and the caption UTF-8, hence the two conversions.
QToolButton* ToolButton(QWidget* parent, QHBoxLayout* bar, const char* name, const char* text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(QString::fromUtf8(text));
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setAutoRaise(true);
  bar->addWidget(b);
  return b;
}

}  // namespace

// ---------------------------------------------------------------- painting

void DrawPreparedPage(QPainter& painter, const TPreparedPage& page, const QRectF& target) {
  if (page.Width <= 0 || target.width() <= 0) return;
  // The translation and scale apply to this page alone; without the matching restore they would
  // pile up on the next page drawn with the same painter.
  painter.save();
  painter.translate(target.topLeft());
  // Device pixels per painter unit. A 210 mm page at 1200 dpi has a target 9921 pixels wide, so
  // the scale is 9921 / 210 / 100 = 0.472, and a box 10 mm from the left (1000 units) lands at
  // pixel 472.
  const double scale = target.width() / page.Width / kUnitsPerMm;
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(QRectF(0, 0, page.Width * kUnitsPerMm, page.Height * kUnitsPerMm), Qt::white);
  for (const TPreparedBox& b : page.Boxes) {
    const QRectF r(b.Left * kUnitsPerMm, b.Top * kUnitsPerMm, b.Width * kUnitsPerMm, b.Height * kUnitsPerMm);
    if (b.Frame) {
      QPen pen(Qt::black);
      pen.setWidthF(0.2 * kUnitsPerMm);  // 0.2 mm
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(r);
    }
    // Tested after the frame, so a box without text still shows its border.
    if (b.Text.empty()) continue;
    QFont font(QString::fromLatin1(kFontFamily));
    // Points to painter units (1 pt = 25.4 / 72 mm).
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(b.FontSize * 25.4 / 72.0 * kUnitsPerMm))));
    font.setBold(b.FontBold);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int pad = static_cast<int>(0.5 * kUnitsPerMm);
    const QRectF inner = r.adjusted(pad, 0, -pad, 0);
    // TextDontClip lets text that is too long for its box run over the edge instead of being cut
    // off.
    int flags = Alignment(b.HAlign) | Qt::AlignVCenter | Qt::TextDontClip;
    if (b.WordWrap) flags |= Qt::TextWordWrap;
    painter.drawText(inner, flags, QString::fromStdString(b.Text));
  }
  painter.restore();
}

void PaintPreparedPages(QPrinter& printer, const std::vector<TPreparedPage>& pages,
                        const std::optional<QPageLayout>& layout) {
  if (pages.empty()) return;
  // A printer takes its layout before painting begins (the preview's printer is active
  // already and keeps the one it has); a page of another size than the first is fitted.
  if (printer.printerState() != QPrinter::Active) printer.setPageLayout(layout ? *layout : PageLayoutOf(pages.front()));
  const TPreparedPage& first = pages.front();
  QPainter painter;
  // The exception reaches the caller. In the preview Guarded turns it into a log entry;
  // PrintReport passes it on.
  if (!painter.begin(&printer)) throw std::runtime_error("打印机无法打开");
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) printer.newPage();
    // The printer's paper comes from the first page, so that page is the reference, with 0.01 mm
    // of tolerance for rounding. After an A4 portrait page, a 297 x 210 page is scaled by 210/297
    // = 0.707 to 210 x 148.5 mm and centred on the upright paper.
    const bool sameSize = std::abs(pages[i].Width - first.Width) < 0.01 && std::abs(pages[i].Height - first.Height) < 0.01;
    DrawPreparedPage(painter, pages[i], PageTarget(printer, pages[i], layout.has_value() || !sameSize));
  }
  painter.end();
}

void SetPrintDialogFunc(TPrintDialogFunc func) { PrintDialogFunc() = std::move(func); }

bool PrintPreparedPages(const std::vector<TPreparedPage>& pages, QWidget* parent,
                        const std::optional<QPageLayout>& layout) {
  if (pages.empty()) return false;
  QPrinter printer(QPrinter::HighResolution);
  // Set before the dialog opens, so the dialog starts from the report's paper or the user's page
  // setup.
  printer.setPageLayout(layout ? *layout : PageLayoutOf(pages.front()));
  printer.setFromTo(1, static_cast<int>(pages.size()));
  if (!AskPrinter(printer, parent)) return false;
  PaintPreparedPages(printer, pages, layout);
  return true;
}

// Pages that are already prepared are printed as they are; a change made to the report since then
// does not show until it is prepared again.
bool PrintReport(TfrxReport& report, QWidget* parent) {
  if (!report.Prepared() && !report.PrepareReport()) return false;
  return PrintPreparedPages(report.PreparedPages(), parent);
}

bool ExportToPdf(TfrxReport& report, const std::string& path) {
  if (!report.Prepared() && !report.PrepareReport()) return false;
  const auto& pages = report.PreparedPages();
  // The document is built in memory first, so a painting failure leaves the target file untouched.
  // The inner block destroys painter, writer and buffer, in that order, before the bytes are read.
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Dunmere"));
    // The first page's layout has to be set before the painter begins. A4 stands in when the
    // report has no prepared pages, since front() on an empty vector is undefined.
    writer.setPageLayout(pages.empty() ? QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF())
                                       : PageLayoutOf(pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) {
      report.AddError("PDF文件写入失败：" + path);
      return false;
    }
    const double perMm = writer.resolution() / 25.4;
    for (size_t i = 0; i < pages.size(); ++i) {
      if (i > 0) {
        // A new layout takes effect with the next page, so it must come before newPage. That is
        // how each PDF page keeps its own size, where the printer path fits a differing page
        // instead.
        writer.setPageLayout(PageLayoutOf(pages[i]));
        writer.newPage();
      }
      DrawPreparedPage(painter, pages[i], QRectF(0, 0, pages[i].Width * perMm, pages[i].Height * perMm));
    }
    painter.end();
  }
  // An empty result counts as a failure, so no empty file replaces an existing one.
  if (bytes.isEmpty() || !win::WriteFileAtomic(path, std::string_view(bytes.constData(), bytes.size()), false)) {
    report.AddError("PDF文件写入失败：" + path);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- preview

void SetPreviewPayHandler(TPreviewPayHandler handler) { PayHandler() = std::move(handler); }
void SetPreviewShowHook(TPreviewShowHook hook) { ShowHook() = std::move(hook); }

TfrxPreviewForm::TfrxPreviewForm(std::vector<TPreparedPage> pages, QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)), printer_(std::make_unique<QPrinter>(QPrinter::ScreenResolution)) {
  setObjectName(QStringLiteral("frxPreviewForm"));
  setWindowTitle(QString::fromUtf8("预览"));
  resize(1000, 720);
  // Must precede the creation of the preview widget and its first paint, which work from this
  // printer's layout.
  if (!pages_.empty()) printer_->setPageLayout(PageLayoutOf(pages_.front()));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* toolbar = new QWidget(this);
  toolbar->setObjectName(QStringLiteral("ToolBar"));
  auto* bar = new QHBoxLayout(toolbar);
  bar->setContentsMargins(4, 2, 4, 2);
  btnPrint = ToolButton(toolbar, bar, "btnPrint", "打印");
  btnZoomIn = ToolButton(toolbar, bar, "btnZoomIn", "放大");
  btnZoomOut = ToolButton(toolbar, bar, "btnZoomOut", "缩小");
  btnWholePage = ToolButton(toolbar, bar, "btnWholePage", "整页");
  btnPageWidth = ToolButton(toolbar, bar, "btnPageWidth", "页宽");
  btnPageSetup = ToolButton(toolbar, bar, "btnPageSetup", "页面设置");
  btnFirst = ToolButton(toolbar, bar, "btnFirst", "首页");
  btnPrior = ToolButton(toolbar, bar, "btnPrior", "上一页");
  lblPage = new QLabel(toolbar);
  lblPage->setObjectName(QStringLiteral("lblPage"));
  bar->addWidget(lblPage);
  btnNext = ToolButton(toolbar, bar, "btnNext", "下一页");
  btnLast = ToolButton(toolbar, bar, "btnLast", "末页");
  bar->addStretch(1);
  btnSdyljk = ToolButton(toolbar, bar, "btnSdyljk", "缴款");
  btnClose = ToolButton(toolbar, bar, "btnClose", "关闭");
  outer->addWidget(toolbar);

  Preview = new QPrintPreviewWidget(printer_.get(), this);
  Preview->setObjectName(QStringLiteral("Preview"));
  outer->addWidget(Preview, 1);
  // Painting happens on the widget's request: updatePreview leads here, and Paint supplies the
  // pages.
  connect(Preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) {
    Guarded("TfrxPreviewForm.Paint", [&] { Paint(p); });
  });
  connect(Preview, &QPrintPreviewWidget::previewChanged, this, [this] { ShowPageNumber(); });

  connect(btnPrint, &QToolButton::clicked, this, [this] { Guarded("TfrxPreviewForm.btnPrintClick", [this] { btnPrintClick(); }); });
  connect(btnZoomIn, &QToolButton::clicked, this, [this] { Preview->zoomIn(); });
  connect(btnZoomOut, &QToolButton::clicked, this, [this] { Preview->zoomOut(); });
  connect(btnWholePage, &QToolButton::clicked, this, [this] { Preview->fitInView(); });
  connect(btnPageWidth, &QToolButton::clicked, this, [this] { Preview->fitToWidth(); });
  connect(btnPageSetup, &QToolButton::clicked, this,
          [this] { Guarded("TfrxPreviewForm.btnPageSetupClick", [this] { btnPageSetupClick(); }); });
  connect(btnFirst, &QToolButton::clicked, this, [this] {
    Preview->setCurrentPage(1);
    ShowPageNumber();
  });
  connect(btnPrior, &QToolButton::clicked, this, [this] {
    // Page numbers start at 1. Prior on page 1 stays on 1, and next on page 3 of 3 stays on 3.
    Preview->setCurrentPage(std::max(1, Preview->currentPage() - 1));
    ShowPageNumber();
  });
  connect(btnNext, &QToolButton::clicked, this, [this] {
    Preview->setCurrentPage(std::min(Preview->pageCount(), Preview->currentPage() + 1));
    ShowPageNumber();
  });
  connect(btnLast, &QToolButton::clicked, this, [this] {
    Preview->setCurrentPage(Preview->pageCount());
    ShowPageNumber();
  });
  connect(btnSdyljk, &QToolButton::clicked, this,
          [this] { Guarded("TfrxPreviewForm.btnSdyljkClick", [this] { btnSdyljkClick(); }); });
  connect(btnClose, &QToolButton::clicked, this, [this] { reject(); });

  // Comes after the toolbar is built because it sets the pay button's visibility; the first
  // updatePreview then needs the paint connection made above.
  FormCreate();
  Preview->updatePreview();
  ShowPageNumber();
}

// Members are destroyed before the QWidget base deletes its children. Left to that order, Preview
// would outlive printer_ while still holding its raw pointer.
TfrxPreviewForm::~TfrxPreviewForm() {
  // The preview widget paints from the printer: it goes first.
  delete Preview;
  Preview = nullptr;
}

// Decides once, at construction. The button starts from hidden, and an exception from the services
// is logged and leaves it so, which means the preview still opens when they fail.
void TfrxPreviewForm::FormCreate() {
  bool visible = false;
  try {
    sorrel::Ref<baseservice::ISysDiffer> differ;
    baseservice::GetSysDiffer(differ);
    const std::string online = differ->GetValue("sdmsylzf", "");
    // Exactly one letter counts: "Y" and "y" pass, "yes" does not. The global parameters are
    // fetched only after this test passes.
    if (online.size() == 1 && (online[0] == 'Y' || online[0] == 'y')) {
      sorrel::Ref<declservice::ISysParamIntf> params;
      declservice::GetSysParamIntf(params);
      sorrel::Ref<baseservice::IDataVO> bag;
      params->GetGlobalParams(bag);
      visible = bag && bag->GetBoolean("yhdjkpzdy", false);
    }
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TfrxPreviewForm.FormCreate]异常：") + e.what());
  }
  btnSdyljk->setVisible(visible);
}

int TfrxPreviewForm::CurrentPage() const { return Preview ? Preview->currentPage() : 0; }
int TfrxPreviewForm::PageCount() const { return Preview ? Preview->pageCount() : 0; }

void TfrxPreviewForm::ShowPageNumber() {
  if (!Preview || !lblPage) return;
  lblPage->setText(QStringLiteral("%1/%2").arg(Preview->currentPage()).arg(Preview->pageCount()));
}

void TfrxPreviewForm::Paint(QPrinter* printer) {
  if (printer) PaintPreparedPages(*printer, pages_, layout_);
}

// Prints through a fresh high-resolution printer, not the preview's screen-resolution one; layout_
// is what carries the user's page setup across.
void TfrxPreviewForm::btnPrintClick() { PrintPreparedPages(pages_, this, layout_); }

void TfrxPreviewForm::btnPageSetupClick() {
  QPageSetupDialog dialog(printer_.get(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The accepted dialog has written its choice into printer_. Once layout_ holds a value, pages
  // are fitted into its paint rectangle for the rest of the form's life; cancelling leaves the
  // earlier state as it was.
  layout_ = printer_->pageLayout();
  Preview->updatePreview();
  ShowPageNumber();
}

void TfrxPreviewForm::btnSdyljkClick() {
  if (const TPreviewPayHandler& h = PayHandler()) h(*this);
}

// ---------------------------------------------------------------- showing

void ShowPreparedReport(TfrxReport& report, QWidget* parent) {
  TfrxPreviewForm form(report.PreparedPages(), parent);
  if (const TPreviewShowHook& hook = ShowHook()) {
    TPreviewShowHook copy = hook;
    // A zero timer fires only when an event loop runs, so the hook is called inside exec() below.
    // With the form as context the call is dropped if the form is gone first, and the copy keeps
    // the hook valid if it is replaced meanwhile.
    QTimer::singleShot(0, &form, [&form, copy] { copy(form); });
  }
  form.exec();
}

// Prepares even when the report already is, unlike PrintReport, so the preview shows its current
// data.
bool ShowReport(TfrxReport& report, QWidget* parent) {
  if (!report.PrepareReport()) return false;
  ShowPreparedReport(report, parent);
  return true;
}

}  // namespace dunmere
