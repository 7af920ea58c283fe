#pragma once
// The base of the list views that show their records page by page: a view (Tfrm_ViewBase)
// with the page bar at its bottom and the page table of declview/pagetable.h. A derived
// view sets RecordCount after its query, calls CalcPageCount, shows the record count with
// ShowRecordCount and calls SetCurrentPage, which it overrides to load the page (calling
// the base's). GUI thread only.
#include <string>
#include <string_view>

#include "declview/pagetable.h"
#include "declview/viewbase.h"

class QLabel;
class QResizeEvent;

namespace dunmere {
class TQMXEdit;
class TQMXSpeedButton;
}  // namespace dunmere
namespace tessel {
class TTesselImage;
}  // namespace tessel

// Outside any namespace, as Tfrm_ViewBase: the window class is "Tfrm_PageViewBase".
class Tfrm_PageViewBase : public Tfrm_ViewBase, public declview::TPageTable {
  Q_OBJECT

 public:
  explicit Tfrm_PageViewBase(QWidget* owner);
  Tfrm_PageViewBase(QWidget* owner, std::string params);
  ~Tfrm_PageViewBase() override;

  bool SetCurrentPage(int page) override;
  // Reads the page size and shows it in edtPageSize.
  void LoadPageSize() override;
  // Takes the page size from edtPageSize (the text given is not used by the form: the
  // edit's text is). A text that is not a number shows PageSize again.
  void ApplyPageSize();
  bool ApplyPageSize(std::string_view text) override;
  // lblPageRecCount := "共%d条记录" with RecordCount.
  void ShowRecordCount();

  // The page bar.
  QWidget* pnlPageContrl = nullptr;
  QWidget* pnlPageInfo = nullptr;
  tessel::TTesselImage* imgPagePrev = nullptr;
  QLabel* lblPageInfo = nullptr;
  tessel::TTesselImage* imgPageNext = nullptr;
  QLabel* lblPageRecCount = nullptr;
  QLabel* lblCountPerPage = nullptr;
  dunmere::TQMXEdit* edtPageSize = nullptr;
  dunmere::TQMXSpeedButton* btnSetPageSize = nullptr;

  // The handlers of the bar.
  void imgPagePrevClick();
  void imgPageNextClick();
  void btnSetPageSizeClick();

 protected:
  void ShowPageInfo() override;
  // Runs at the end of the constructor: LoadPageSize.
  virtual void FormCreate();
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildPageBar();
};
