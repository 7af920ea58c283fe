#pragma once
// TfrmHdsbbbtx: the assessed declaration form (views "01-04-01-00", "-01", "-02"). Stand
// alone it downloads the assessed items waiting to be declared, shows them with their check
// boxes, confirms and submits them; embedded in "申报明细" (ViewHdsbMx.h) it shows the
// items of one declaration and prints it or saves it as PDF. The decisions are
// THdsbbbtxPresenter's; the form lays the controls out and shows what it holds. GUI thread.
#include <QPixmap>

#include <memory>

#include "declview/viewbase.h"
#include "views/hdsb/HdsbEnv.h"
#include "views/hdsb/HdsbPresenter.h"

class QLabel;
class QTableWidget;
class QTimer;

namespace dunmere {
class TQMXSpeedButton;
}

class TfrmHdsbbbtx : public Tfrm_ViewBase, public dunmere::hdsb::IHdsbbbtxView {
  Q_OBJECT

 public:
  TfrmHdsbbbtx(QWidget* owner, std::string params);
  // With the surroundings given (tests); null: the real services'.
  TfrmHdsbbbtx(QWidget* owner, std::string params, std::unique_ptr<dunmere::hdsb::IHdsbEnv> env);
  ~TfrmHdsbbbtx() override;

  // Embedding (before showing).
  void SetRecord(int recordId, int sbms, int sbzt, std::string yzpzxh);

  QWidget* pnlHead = nullptr;
  QWidget* pnlSb = nullptr;
  dunmere::TQMXSpeedButton* btnDownload = nullptr;
  dunmere::TQMXSpeedButton* btnTjsb = nullptr;
  QWidget* pnlPrint = nullptr;
  dunmere::TQMXSpeedButton* btnPrint = nullptr;
  dunmere::TQMXSpeedButton* btnExport = nullptr;
  QWidget* pnlHint = nullptr;
  QLabel* lblHint = nullptr;
  QWidget* pnlBody = nullptr;
  QWidget* pnlGrid = nullptr;
  QTableWidget* FGrid = nullptr;
  QTimer* tmrInit = nullptr;
  QPixmap FIconDownloaded, FIconNotDownloaded;

  dunmere::hdsb::THdsbbbtxPresenter& Presenter() { return *presenter_; }
  dunmere::hdsb::IHdsbEnv& Env() { return *env_; }

  void btnDownloadClick();
  void btnTjsbClick();
  void btnPrintClick(int tag);
  // A click on a cell of the grid (row of the table, from 0).
  void GridCellClick(int row, int column);
  // The close query (FormCloseQuery): may the view close.
  bool FormCloseQuery();

 protected:
  void ViewCloseQuery(declview::TCloseQueryRec& rec) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FormCreate();
  void FormShow();
  void LoadColumns();
  void SaveColumns();
  void ItemsChanged() override;
  void ChecksChanged() override;
  void RowChanged(int index) override;
  void CloseView() override;
  void PaintRow(int index);

  std::unique_ptr<dunmere::hdsb::IHdsbEnv> env_;
  std::unique_ptr<dunmere::hdsb::THdsbbbtxPresenter> presenter_;
  bool shown_ = false;
  bool filling_ = false;
  bool leaveConfirmed_ = false;
};
