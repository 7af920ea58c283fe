#pragma once
// The settlement declaration form (view "01-08-01-00"): a three-page wizard (year and tax
// office, the adjustment sheet, the main sheet), or a saved declaration opened from the
// records view. The form lays the controls out and forwards its events to
// TJssbBbtxPresenter.
#include <memory>
#include <string>

#include "declview/viewbase.h"
#include "views/jssb/JssbPresenter.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;

namespace dunmere {
class TQMXSpeedButton;
class TQMXComboBox;
class TQMXRadioButton;
class TgsTesselDateEdit;
}  // namespace dunmere

class TFrmJssbBbtx : public Tfrm_ViewBase {
  Q_OBJECT

 public:
  TFrmJssbBbtx(QWidget* owner, std::string params);
  TFrmJssbBbtx(QWidget* owner, std::string params, std::unique_ptr<dunmere::jssb::IJssbEnv> env);
  ~TFrmJssbBbtx() override;

  dunmere::jssb::TJssbBbtxPresenter& Presenter() { return *presenter_; }

  QWidget* pnlHeader = nullptr;
  QWidget* pnlJsnfxz = nullptr;
  QLabel* lblHint = nullptr;
  QWidget* pnlBb = nullptr;
  QLabel* ImgBbState = nullptr;
  QLabel* lblFb = nullptr;
  QLabel* lblZb = nullptr;
  QLabel* lblJsnf = nullptr;
  QLabel* lblSwjg = nullptr;
  QWidget* pnlFooter = nullptr;
  dunmere::TQMXSpeedButton* btnStep = nullptr;
  dunmere::TQMXSpeedButton* btnSave = nullptr;
  dunmere::TQMXSpeedButton* btnCancel = nullptr;
  QStackedWidget* pgcBb = nullptr;
  QWidget* tsJsnfXz = nullptr;
  dunmere::TgsTesselDateEdit* dtJsnf = nullptr;
  dunmere::TQMXComboBox* cbbSwjg = nullptr;
  dunmere::TQMXSpeedButton* btnOK = nullptr;
  dunmere::TQMXSpeedButton* btnXzfq = nullptr;
  QWidget* tsFb = nullptr;
  QWidget* pnlFb = nullptr;
  QWidget* tsZb = nullptr;
  QWidget* pnlJhsx = nullptr;
  dunmere::TQMXRadioButton* rdZc = nullptr;
  dunmere::TQMXRadioButton* rdZcxbj = nullptr;
  dunmere::TQMXRadioButton* rdFzcxbj = nullptr;
  QWidget* pnlZb = nullptr;
  QWidget* pnlZbhj = nullptr;
  QPlainTextEdit* mmoBz = nullptr;
  QLabel* lblYbjfehj = nullptr;
  QTableWidget* FAdjGrid = nullptr;
  QTableWidget* FMainGrid = nullptr;

  // The handlers the controls run (public for tests).
  void btnOKClick();
  void btnXzfqClick();
  void btnStepClick();
  void btnSaveClick();
  void btnCancelClick();
  // Whether the form was closed by one of its own handlers.
  bool ClosedByForm() const { return closed_; }

  // The picture of the step image (1 adjustment sheet, 2 main sheet).
  int StepState() const { return stepState_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TViewLink;
  friend class TViewLink;
  void Build();
  void BuildGrids();
  void FillAdj();
  void FillMain();
  void RefreshLine(int line);
  void SetAdjCell(int row, int column);
  void SetMainCell(int line, int column);
  void AdjChanged(QTableWidgetItem* item);
  void MainChanged(QTableWidgetItem* item);
  void Layout();
  void PlaceStepButton();
  void SaveWidths();

  std::unique_ptr<dunmere::jssb::IJssbEnv> env_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::jssb::TJssbBbtxPresenter> presenter_;
  bool shown_ = false;
  bool filling_ = false;
  bool closed_ = false;
  int stepState_ = 1;
};
