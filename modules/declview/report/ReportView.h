#pragma once
// The report engine's Qt half: one painter routine for a prepared page (report/
// ReportCore.h), the modal preview TfrxPreviewForm, printing through the system print
// dialog and PDF export. Text is drawn in "WenQuanYi Micro Hei" whatever a memo's font
// name (its size and weight are kept): it is the face whose characters survive in the
// text layer of a PDF. GUI thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPageLayout>

#include "report/ReportCore.h"

class QLabel;
class QPainter;
class QPrinter;
class QPrintPreviewWidget;
class QRectF;
class QToolButton;

namespace dunmere {

// Draws the page into the target rectangle (the whole paper, in the painter's
// coordinates), scaled alike in both directions by the target's width.
void DrawPreparedPage(QPainter& painter, const TPreparedPage& page, const QRectF& target);

// Draws the pages on an active printer, one printer page each. Without a layout each page
// gets its own paper size and no margins; with one (the user's page setup) every page is
// fitted into the layout's paint rectangle.
void PaintPreparedPages(QPrinter& printer, const std::vector<TPreparedPage>& pages,
                        const std::optional<QPageLayout>& layout = std::nullopt);

// The system print dialog for the printer: true when the user accepted it. Replaceable
// (null restores QPrintDialog), so tests can accept with a printer that writes a PDF file.
using TPrintDialogFunc = std::function<bool(QPrinter& printer, QWidget* parent)>;
void SetPrintDialogFunc(TPrintDialogFunc func);

// Prepares the report (when it is not prepared yet), asks the print dialog and prints.
// False when the preparation failed (report's errors) or the dialog was cancelled.
bool PrintReport(TfrxReport& report, QWidget* parent = nullptr);
// The prepared pages through the print dialog; false when cancelled or there are none.
bool PrintPreparedPages(const std::vector<TPreparedPage>& pages, QWidget* parent,
                        const std::optional<QPageLayout>& layout = std::nullopt);
// Writes the report's pages (prepared first when not yet) as a PDF file, each page in its
// prepared size, through a temporary file renamed over the target. False with
// "PDF文件写入失败：" + path in the report's errors when it cannot be written (no file is
// left), or when the preparation failed.
bool ExportToPdf(TfrxReport& report, const std::string& path);

class TfrxPreviewForm;
// The pay button's handler (null: the button does nothing).
using TPreviewPayHandler = std::function<void(TfrxPreviewForm& form)>;
void SetPreviewPayHandler(TPreviewPayHandler handler);
// Called with each preview once its modal loop runs (tests act on it there; they end the
// loop by closing the form). Null: none.
using TPreviewShowHook = std::function<void(TfrxPreviewForm& form)>;
void SetPreviewShowHook(TPreviewShowHook hook);

// Prepares the report and shows the modal preview; false when the preparation failed.
bool ShowReport(TfrxReport& report, QWidget* parent = nullptr);
// Shows the modal preview of the report's prepared pages.
void ShowPreparedReport(TfrxReport& report, QWidget* parent = nullptr);

// The preview: the pages and a toolbar (print, zoom, page setup, page navigation, the
// online pay button "缴款" and "关闭").
class TfrxPreviewForm : public QDialog {
 public:
  explicit TfrxPreviewForm(std::vector<TPreparedPage> pages, QWidget* parent = nullptr);
  ~TfrxPreviewForm() override;

  QPrintPreviewWidget* Preview = nullptr;
  QToolButton* btnPrint = nullptr;
  QToolButton* btnZoomIn = nullptr;
  QToolButton* btnZoomOut = nullptr;
  QToolButton* btnWholePage = nullptr;
  QToolButton* btnPageWidth = nullptr;
  QToolButton* btnPageSetup = nullptr;
  QToolButton* btnFirst = nullptr;
  QToolButton* btnPrior = nullptr;
  QToolButton* btnNext = nullptr;
  QToolButton* btnLast = nullptr;
  QLabel* lblPage = nullptr;  // "%d/%d"
  QToolButton* btnSdyljk = nullptr;
  QToolButton* btnClose = nullptr;

  const std::vector<TPreparedPage>& Pages() const { return pages_; }
  int CurrentPage() const;
  int PageCount() const;

  // Handlers.
  void btnPrintClick();
  void btnPageSetupClick();
  void btnSdyljkClick();

 private:
  // The pay button is shown only where bank-side vouchers are paid online ("sdmsylzf")
  // and while a fresh voucher is being printed (the global "yhdjkpzdy").
  void FormCreate();
  void ShowPageNumber();
  void Paint(QPrinter* printer);

  std::vector<TPreparedPage> pages_;
  std::unique_ptr<QPrinter> printer_;
  std::optional<QPageLayout> layout_;
};

}  // namespace dunmere
