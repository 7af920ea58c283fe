#pragma once
// TFrmHdsbsbjl: the assessed declaration records (views "01-04-02-00" and "01-06-03-00").
// A grid of 11 columns under a header row whose state and operation cells are merged; the
// silent fetch of every pending result 200 ms after opening, then the list; "获取反馈" with
// its messages; the clicks on the state, "查看", "缴款" and "作废"; WM_RECORDS_RELOAD reloads
// the current page. The form forwards its events to THdsbsbjlPresenter.
#include <memory>
#include <string>

#include "declview/pageviewbase.h"
#include "views/hdsbsbjl/HdsbsbjlPresenter.h"

class QLabel;
class QTableWidget;
class QTimer;

namespace dunmere {
class TQMXSpeedButton;
class TQMXComboBox;
class TgsTesselDateEdit;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb
}  // namespace dunmere

class TFrmHdsbsbjl : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  TFrmHdsbsbjl(QWidget* owner, std::string params);
  TFrmHdsbsbjl(QWidget* owner, std::string params, std::unique_ptr<dunmere::hdsb::IHdsbEnv> env,
               std::unique_ptr<dunmere::hdsbsbjl::IHdsbsbjlEnv> more);
  ~TFrmHdsbsbjl() override;

  dunmere::hdsbsbjl::THdsbsbjlPresenter& Presenter() { return *presenter_; }

  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  dunmere::jfgzsb::TTopPanel* pnlHead = nullptr;
  dunmere::TQMXSpeedButton* btnGetResponse = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  QLabel* lblZt = nullptr;
  dunmere::TQMXComboBox* cbbZt = nullptr;
  QLabel* lblSbrq = nullptr;
  dunmere::TgsTesselDateEdit* dtSbrqq = nullptr;
  QLabel* lblZhi = nullptr;
  dunmere::TgsTesselDateEdit* dtSbrqz = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnReset = nullptr;
  QWidget* pnlGrid = nullptr;
  QWidget* pnlHint = nullptr;
  QTableWidget* grid = nullptr;  // row 0 is the header row
  QTimer* tmrSearch = nullptr;

  // The handlers (public for tests); rows are data rows (grid row - 1).
  void btnGetResponseClick();
  void btnSearchClick();
  void btnResetClick();
  void lblExpandClick();
  void GridClick(int row, int column);
  void GridDblClick(int row, int column);
  bool Expanded() const { return expanded_; }

 protected:
  void ViewLoadData() override {}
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
  void FillRow(int row);
  void ApplyWidths();
  void EnsureCreated();

  std::unique_ptr<dunmere::hdsb::IHdsbEnv> env_;
  std::unique_ptr<dunmere::hdsbsbjl::IHdsbsbjlEnv> more_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::hdsbsbjl::THdsbsbjlPresenter> presenter_;
  bool expanded_ = true;
  bool shown_ = false;
  bool created_ = false;
};
