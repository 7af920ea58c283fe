#pragma once
// The drop-down calendar of the date edit: a frameless white pop-up with rounded corners,
// a header with the year and month captions between the year and month arrows, a
// week-day header and a grid of day, month or year cells drawn as captions in circles.
// Clicking a caption shows the month or year page; clicking a cell zooms in on a page
// coarser than the calendar's mode, else picks the cell's date (the owner may refuse it)
// and hides the pop-up. A press outside hides it too. GUI thread only.
#include <QWidget>

#include <array>
#include <functional>

#include "controls/dateedit/CalendarInfo.h"
#include "tessel/tvcontrols.h"
#include "win/geometry.h"

class QLabel;
class QPainter;

namespace dunmere {

class TCalendarLabel;

class TgsXPCalendarForm : public QWidget, public corvell::TObject {
  Q_OBJECT

 public:
  // The owner's callbacks: a date picked on the calendar's mode page (may clear canSelect),
  // a cell caption about to be drawn (may draw it and set Handled), the pop-up hidden.
  using TSelectDateCallback = std::function<void(win::TDateTime date, bool& canSelect)>;
  using TDrawCaptionCallback = std::function<void(QPainter& canvas, const win::TRect& rect, TCalendarData& data)>;
  using THiddenCallback = std::function<void()>;

  static constexpr int kClientWidth = 317;
  static constexpr int kClientHeight = 271;

  explicit TgsXPCalendarForm(QWidget* owner = nullptr);
  ~TgsXPCalendarForm() override;
  const char* ClassName() const override { return "TgsXPCalendarForm"; }

  TCalendarInfo& Calendar() { return calendar_; }
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor value);
  // True from showing to hiding.
  bool Shown() const { return shown_; }

  void SetOwnerCallbacks(TSelectDateCallback select, TDrawCaptionCallback draw, THiddenCallback hidden);

  // The components.
  QWidget* pnlHeaderArea() const { return header_; }
  tessel::TTesselImage* imgPrevYear() const { return prevYear_; }
  tessel::TTesselImage* imgPrevMonth() const { return prevMonth_; }
  tessel::TTesselImage* imgNextMonth() const { return nextMonth_; }
  tessel::TTesselImage* imgNextYear() const { return nextYear_; }
  QLabel* lbl_Year() const;
  QLabel* lbl_Month() const;
  QWidget* pnl_Month() const { return monthPanel_; }
  QWidget* pnlWeekArea() const { return weekArea_; }
  QLabel* WeekLabel(int column) const;
  tessel::TTesselGridPanel* pnlDateArea() const { return grid_; }

  // Shows the calendar's date, captions and colours again.
  void Refresh();

  // A click on the cell (what a mouse release over it does).
  void CellClick(int row, int column);

  // Loads an arrow picture of the library's resources into the image; a failure is written
  // to the debug output and leaves the picture empty.
  static void LoadArrow(tessel::TTesselImage* image, const char* name);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Relayout();
  void UpdateRegion();
  void FillGrid();
  void DrawCell(QPainter& canvas, const win::TRect& rect, int row, int column);
  void GridMouseMove(int x, int y);
  void GridMouseUp(Qt::MouseButton button, int x, int y);
  void Navigate(int months);
  void Guarded(const char* where, const std::function<void()>& f);

  TCalendarInfo calendar_;
  TColor borderColor_ = 0xE8E5E4;
  bool shown_ = false;
  bool shrunk_ = false;
  bool wasActive_ = false;
  TSelectDateCallback onSelect_;
  TDrawCaptionCallback onDraw_;
  THiddenCallback onHidden_;

  QWidget* header_ = nullptr;
  tessel::TTesselImage* prevYear_ = nullptr;
  tessel::TTesselImage* prevMonth_ = nullptr;
  tessel::TTesselImage* nextMonth_ = nullptr;
  tessel::TTesselImage* nextYear_ = nullptr;
  QWidget* captionArea_ = nullptr;
  TCalendarLabel* yearLabel_ = nullptr;
  QWidget* monthPanel_ = nullptr;
  TCalendarLabel* monthLabel_ = nullptr;
  QWidget* weekArea_ = nullptr;
  std::array<QLabel*, 7> weekLabels_{};
  tessel::TTesselGridPanel* grid_ = nullptr;
};

}  // namespace dunmere
