#pragma once
// The settlement declaration records (view "01-08-02-00"): the saved declarations filtered
// by tax office, year and state, the two counters, check marks, opening a declaration in
// the form and deleting those not submitted. The form lays the controls out and forwards
// its events to TJssbSbjlPresenter.
#include <memory>
#include <string>

#include "declview/pageviewbase.h"
#include "views/jssb/JssbPresenter.h"

class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace dunmere {
class TQMXSpeedButton;
class TQMXComboBox;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb
}  // namespace dunmere

class TFrmJssbSbjl : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  TFrmJssbSbjl(QWidget* owner, std::string params);
  TFrmJssbSbjl(QWidget* owner, std::string params, std::unique_ptr<dunmere::jssb::IJssbEnv> env);
  ~TFrmJssbSbjl() override;

  dunmere::jssb::TJssbSbjlPresenter& Presenter() { return *presenter_; }

  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  dunmere::jfgzsb::TTopPanel* pnlHead = nullptr;
  dunmere::TQMXSpeedButton* btnTjsb = nullptr;
  dunmere::TQMXSpeedButton* btnHqfk = nullptr;
  dunmere::TQMXSpeedButton* btnDel = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  dunmere::TQMXComboBox* cbbZgswjg = nullptr;
  dunmere::TQMXComboBox* cbbJsnf = nullptr;
  dunmere::TQMXComboBox* cbbSbzt = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  QLabel* lblZgswjgSL = nullptr;
  QLabel* lblZgswjgJia = nullptr;
  QLabel* lblYjssbSL = nullptr;
  QLabel* lblYjssbJia = nullptr;
  QWidget* pnlGrid = nullptr;
  QTableWidget* grid = nullptr;

  // The handlers the controls run (public for tests).
  void btnSearchClick();
  void btnDelClick();
  void lblExpandClick();
  void GridClick(int row, int column);
  void SetRowCheck(int row, bool checked);
  void SetHeaderCheck(bool checked);
  bool Expanded() const { return expanded_; }

 protected:
  void ViewLoadData() override;
  void StaffDataUpdated() override {}
  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TViewLink;
  friend class TViewLink;
  void Build();
  void Layout();
  void FillRows();
  void ShowChecks();
  void PlaceCounters();

  std::unique_ptr<dunmere::jssb::IJssbEnv> env_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::jssb::TJssbSbjlPresenter> presenter_;
  bool expanded_ = true;
  bool shown_ = false;
  bool filling_ = false;
};
