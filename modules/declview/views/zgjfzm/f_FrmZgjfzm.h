#pragma once
// The employee payment certificate (view "01-06-06-00", function "M7300-01-06-06-00"): one
// employee chosen by name or certificate number, a range of fee months, the employee's paid
// contributions from the authority in a grid, printed or saved as a PDF certificate. The
// form lays the controls out and forwards its events to TZgjfzmPresenter.
#include <memory>
#include <string>

#include "declview/viewbase.h"
#include "views/ViewPrompts.h"
#include "views/zgjfzm/ZgjfzmPresenter.h"

class QLabel;
class QTableWidget;

namespace dunmere {
class TIntelligentSearch;
class TQMXComboBox;
class TQMXSpeedButton;
class TgsTesselDateEdit;
}  // namespace dunmere

class TFrmZgjfzm : public Tfrm_ViewBase {
  Q_OBJECT

 public:
  // The real surroundings (services of the process).
  TFrmZgjfzm(QWidget* owner, std::string params);
  // Given surroundings and file choices (tests).
  TFrmZgjfzm(QWidget* owner, std::string params, std::unique_ptr<dunmere::zgjfzm::IZgjfzmEnv> env,
             std::unique_ptr<dunmere::IViewPrompts> prompts);
  ~TFrmZgjfzm() override;

  dunmere::zgjfzm::TZgjfzmPresenter& Presenter() { return *presenter_; }
  // The load on first showing ran.
  bool Loaded() const { return loaded_; }

  QWidget* pnlQuery = nullptr;
  QLabel* lblTitle = nullptr;
  dunmere::TIntelligentSearch* edtXm = nullptr;
  dunmere::TIntelligentSearch* edtZjhm = nullptr;
  dunmere::TQMXComboBox* cbbZjlx = nullptr;
  dunmere::TgsTesselDateEdit* dtFkssqq = nullptr;
  dunmere::TgsTesselDateEdit* dtFkssqz = nullptr;
  dunmere::TQMXSpeedButton* btnQuery = nullptr;
  dunmere::TQMXSpeedButton* btnPrint = nullptr;
  dunmere::TQMXSpeedButton* btnExport = nullptr;
  QWidget* pnlGrid = nullptr;
  QTableWidget* grdMain = nullptr;

  // The handlers the controls run (public for tests).
  void FormShow();
  void SearchCompleteSelect(void* object);
  void cbbZjlxChange();
  void btnQueryClick();
  // Both print buttons; the button's tag (property "tag") tells them apart.
  void btnPrintClick(QObject* sender);
  // The month of a picker as "yyyy-mm" ("" when it holds none).
  static std::string MonthText(dunmere::TgsTesselDateEdit* edit);

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Build();
  void Layout();
  void FillSearches();
  void FillGrid();
  void ApplyStates();
  void Guard(const std::function<void()>& handler);

  std::unique_ptr<dunmere::zgjfzm::IZgjfzmEnv> env_;
  std::unique_ptr<dunmere::IViewPrompts> prompts_;
  std::unique_ptr<dunmere::zgjfzm::TZgjfzmPresenter> presenter_;
  bool loaded_ = false;
  bool loadPosted_ = false;
};
