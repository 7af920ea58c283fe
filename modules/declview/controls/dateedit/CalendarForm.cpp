/*
 * Builds the pop-up calendar's widgets and keeps them in step with the date, page and colours held
 * by calendar_. Clicks on arrows, captions and cells change calendar_, whose events lead back
 * here: a page change runs Relayout, which resizes the pop-up and reshapes the grid, and a date
 * change runs Refresh, which renews texts and colours. Cells are not widgets; DrawCell paints them
 * from calendar_ whenever the grid asks. Callbacks of the owner are copied before they are called,
 * so replacing them from inside a call does not destroy the running function.
 */
#include "controls/dateedit/CalendarForm.h"

#include <QBitmap>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "common/Catching.h"
#include "common/QtPaint.h"
#include "controls/dateedit/DateEditRules.h"
#include "tessel/gridlayout.h"
#include "win/debugout.h"

namespace dunmere {

// A caption of the header: hand cursor, 0xFA8542 under the mouse, a click action.
class TCalendarLabel : public QLabel {
 public:
  explicit TCalendarLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    SetColor(kNormal);
  }
  // May stay empty; a release on the caption then does nothing.
  std::function<void()> OnClick;

  static constexpr TColor kNormal = 0x353535;
  static constexpr TColor kHot = 0xFA8542;
  // Starts from the current palette so that the other colour roles are kept.
  void SetColor(TColor color) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, corvell::ColorToQColor(color));
    setPalette(pal);
  }

 protected:
  void enterEvent(QEnterEvent*) override { SetColor(kHot); }
  void leaveEvent(QEvent*) override { SetColor(kNormal); }
  // Qt sends the release to the widget that got the press, even when the mouse has left it. The
  // rect() test therefore lets the user cancel a click by dragging off the caption. The handler is
  // copied so that OnClick may be reassigned while it runs.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()) || !OnClick) return;
    const auto handler = OnClick;
    corvell::Catching("TgsXPCalendarForm.CaptionClick", handler);
  }
};

namespace {

constexpr int kArrowWidth = 20;
constexpr int kHeaderHeight = 28;
constexpr int kYearLabelWidth = 90;  // on day pages; the month caption follows it

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A size in pixels does not vary with the screen's DPI as a point size would, which suits the
// fixed pixel geometry used here.
QFont ArialPixels(int pixels) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(pixels);
  return f;
}

// A plain child widget does not fill itself with the Window colour by default, so the palette
// alone would change nothing visible without auto-fill.
void SetBackground(QWidget* w, TColor color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, corvell::ColorToQColor(color));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

}  // namespace

// Picture 0 is the normal arrow and picture 1 the one under the mouse: "PrevYear" loads
// PrevYear.png and PrevYearHot.png. Each load has its own try block, so one failure does not keep
// the other picture from loading.
void TgsXPCalendarForm::LoadArrow(tessel::TTesselImage* image, const char* name) {
  const QString base = QStringLiteral(":/dunmere/dateedit/") + QLatin1String(name);
  for (int i = 0; i < 2; ++i) {
    const QString path = base + (i == 1 ? QStringLiteral("Hot.png") : QStringLiteral(".png"));
    try {
      image->Picture(i).LoadFromFile(path.toStdString());
    } catch (const std::exception& e) {
      win::OutputDebugString(std::string("[TgsXPCalendarForm.LoadArrow]") + e.what());
    }
  }
}

// The widgets must exist before the calendar's events are connected at the end, because Refresh
// and Relayout use them without null checks. Each widget has a Qt parent inside the pop-up, which
// deletes it.
TgsXPCalendarForm::TgsXPCalendarForm(QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("gsXPCalendarForm"));
  setWindowTitle(QStringLiteral("日历窗口"));
  setFont(ArialPixels(12));
  SetBackground(this, corvell::clWhite);
  resize(kClientWidth, kClientHeight);

  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("pnlHeaderArea"));
  header_->setGeometry(33, 12, 245, kHeaderHeight);
  // Makes one arrow as a child of header_, with the hover switch between its two pictures. The
  // click action is set afterwards, as it differs for each arrow.
  auto arrow = [&](const char* name, const char* picture, int x) {
    auto* image = new tessel::TTesselImage(header_);
    image->setObjectName(QLatin1String(name));
    image->setGeometry(x, 0, kArrowWidth, kHeaderHeight);
    image->setCursor(Qt::PointingHandCursor);
    LoadArrow(image, picture);
    image->OnMouseEnter = [image](corvell::TObject*) { image->SetImageIndex(1); };
    image->OnMouseLeave = [image](corvell::TObject*) { image->SetImageIndex(0); };
    return image;
  };
  prevYear_ = arrow("imgPrevYear", "PrevYear", 0);
  prevMonth_ = arrow("imgPrevMonth", "PrevMonth", kArrowWidth);
  nextMonth_ = arrow("imgNextMonth", "NextMonth", 245 - 2 * kArrowWidth);
  nextYear_ = arrow("imgNextYear", "NextYear", 245 - kArrowWidth);
  // The year page shows a decade, so there the year arrows move ten years (120 months); on the
  // other pages they move one year.
  prevYear_->OnClick = [this](corvell::TObject*) { Navigate(calendar_.ShowMode() == cmYears ? -120 : -12); };
  nextYear_->OnClick = [this](corvell::TObject*) { Navigate(calendar_.ShowMode() == cmYears ? 120 : 12); };
  prevMonth_->OnClick = [this](corvell::TObject*) { Navigate(-1); };
  nextMonth_->OnClick = [this](corvell::TObject*) { Navigate(1); };

  captionArea_ = new QWidget(header_);
  captionArea_->setObjectName(QStringLiteral("pnlCaptionArea"));
  // Between two arrows of 20 pixels on each side, 245 - 80 = 165 pixels are left. On day pages the
  // year takes 90 of them and the month 75.
  captionArea_->setGeometry(2 * kArrowWidth, 0, 245 - 4 * kArrowWidth, kHeaderHeight);
  yearLabel_ = new TCalendarLabel(captionArea_);
  yearLabel_->setObjectName(QStringLiteral("lbl_Year"));
  yearLabel_->setFont(ArialPixels(12));
  yearLabel_->OnClick = [this] { calendar_.SetShowMode(cmYears); };
  monthPanel_ = new QWidget(captionArea_);
  monthPanel_->setObjectName(QStringLiteral("pnl_Month"));
  monthLabel_ = new TCalendarLabel(monthPanel_);
  monthLabel_->setObjectName(QStringLiteral("lbl_Month"));
  monthLabel_->setFont(ArialPixels(12));
  monthLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  monthLabel_->OnClick = [this] { calendar_.SetShowMode(cmMonths); };

  weekArea_ = new QWidget(this);
  weekArea_->setObjectName(QStringLiteral("pnlWeekArea"));
  weekArea_->setGeometry(22, 45, 273, 30);
  // The order starts on Sunday and must match the columns made by TCalendarInfo::BuildDays;
  // Refresh also relies on it when it colours columns 0 and 6 as weekend.
  static const char* const kDays[7] = {"日", "一", "二", "三", "四", "五", "六"};
  // The start of 5 and width of 263 match the grid's area inside its padding (273 - 2 * 5), so the
  // headings stand over their day columns.
  const auto edges = tessel::BandEdges(5, 263, std::vector<double>(7, 100.0 / 7));
  for (int i = 0; i < 7; ++i) {
    auto* label = new QLabel(QString::fromUtf8(kDays[i]), weekArea_);
    label->setObjectName(QStringLiteral("lblWeek%1").arg(i));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ArialPixels(12));
    label->setGeometry(edges[i], 0, edges[i + 1] - edges[i], 30);
    weekLabels_[static_cast<size_t>(i)] = label;
  }

  grid_ = new tessel::TTesselGridPanel(this);
  grid_->setObjectName(QStringLiteral("pnlDateArea"));
  grid_->setGeometry(22, 80, 273, 175);
  grid_->SetPadding({5, 0, 5, 0});
  // The captions painted by DrawCell do not use this font; they set their own of 12 pixels.
  grid_->Font().SetName("Arial");
  grid_->Font().SetHeight(-15);
  grid_->OnBeforeDrawCell = [this](QPainter& p, const win::TRect& r, int row, int col) { DrawCell(p, r, row, col); };
  grid_->OnMouseMove = [this](corvell::TObject*, int x, int y) { GridMouseMove(x, y); };
  // Position (-1, -1) matches no cell, so this clears the highlight. SetHover returns true just
  // when a mark changed, which saves needless repaints.
  grid_->OnMouseLeave = [this](corvell::TObject*) {
    if (calendar_.SetHover(-1, -1)) grid_->update();
  };
  grid_->OnMouseUp = [this](corvell::TObject*, Qt::MouseButton b, int x, int y) { GridMouseUp(b, x, y); };

  // SetDate fires nothing if the date is already today's, and it never fires the mode event, so
  // the first layout and refresh are called directly.
  calendar_.OnChange = [this](corvell::TObject*) { Refresh(); };
  calendar_.OnCalendarModeChange = [this](corvell::TObject*) { Relayout(); };
  calendar_.SetDate(win::Date());
  Relayout();
  Refresh();
  // Qt holds back the resize event of a widget that is not yet shown, so the first mask is made
  // here.
  UpdateRegion();
}

// The calendar's handlers capture this and onHidden_ belongs to the owner, so they are dropped
// before teardown goes on.
TgsXPCalendarForm::~TgsXPCalendarForm() {
  calendar_.OnChange = nullptr;
  calendar_.OnCalendarModeChange = nullptr;
  onHidden_ = nullptr;
}

// Defined here because the header merely declares TCalendarLabel; the conversion to QLabel needs
// the full class.
QLabel* TgsXPCalendarForm::lbl_Year() const { return yearLabel_; }
QLabel* TgsXPCalendarForm::lbl_Month() const { return monthLabel_; }
QLabel* TgsXPCalendarForm::WeekLabel(int column) const {
  return column >= 0 && column < 7 ? weekLabels_[static_cast<size_t>(column)] : nullptr;
}

void TgsXPCalendarForm::SetBorderColor(TColor value) {
  borderColor_ = value;
  update();
}

// Replaces all three callbacks together. An empty one is allowed, since each is tested before it
// is called.
void TgsXPCalendarForm::SetOwnerCallbacks(TSelectDateCallback select, TDrawCaptionCallback draw,
                                          THiddenCallback hidden) {
  onSelect_ = std::move(select);
  onDraw_ = std::move(draw);
  onHidden_ = std::move(hidden);
}

// Qt does not support exceptions that leave an event handler, so the work of the resize, paint and
// hide events goes through here.
void TgsXPCalendarForm::Guarded(const char* where, const std::function<void()>& f) {
  corvell::Catching(where, f);
}

void TgsXPCalendarForm::Refresh() {
  const win::TDateTime date = calendar_.Date();
  if (calendar_.ShowMode() == cmYears) {
    int y, m, d;
    win::DecodeDate(date, y, m, d);
    // A date in 2024 gives the caption 2020 to 2029. For years 1 to 9 rounding down would give
    // year 0, which is no valid date, hence the lower limit of 1.
    const int first = std::max(1, y - y % 10);
    const int last = std::min(9999, first + 9);
    yearLabel_->setText(Q(win::FormatDateTime(calendar_.YearFmt(), win::EncodeDate(first, 1, 1)) + "－" +
                          win::FormatDateTime(calendar_.YearFmt(), win::EncodeDate(last, 1, 1))));
  } else {
    yearLabel_->setText(Q(win::FormatDateTime(calendar_.YearFmt(), date)));
  }
  monthLabel_->setText(Q(win::FormatDateTime(calendar_.MonthFmt(), date)));
  SetBackground(grid_, calendar_.BackColor());
  grid_->SetColor(calendar_.BackColor());
  SetBackground(header_, calendar_.MonthBackColor());
  SetBackground(weekArea_, calendar_.WeekBackColor());
  for (int i = 0; i < 7; ++i) {
    QLabel* label = weekLabels_[static_cast<size_t>(i)];
    QPalette pal = label->palette();
    const TColor c = i == 0 || i == 6 ? calendar_.WeekendTextColor() : calendar_.WeekdayTextColor();
    pal.setColor(QPalette::WindowText, corvell::ColorToQColor(c));
    label->setPalette(pal);
  }
  grid_->update();
}

// Day pages show the week-day header; the other pages hide it, move the grid up into its place and
// shorten the pop-up by the same amount. That is 30 + 5 = 35 pixels: the grid goes from y 80 to 45
// and the height from 271 to 236.
void TgsXPCalendarForm::Relayout() {
  const bool days = calendar_.ShowMode() == cmDays;
  const int shift = weekArea_->height() + 5;
  const int captionWidth = captionArea_->width();
  prevMonth_->setVisible(days);
  nextMonth_->setVisible(days);
  monthPanel_->setVisible(days);
  weekArea_->setVisible(days);
  if (days) {
    yearLabel_->setGeometry(0, 0, kYearLabelWidth, kHeaderHeight);
    yearLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    monthPanel_->setGeometry(kYearLabelWidth, 0, captionWidth - kYearLabelWidth, kHeaderHeight);
    monthLabel_->setGeometry(0, 0, monthPanel_->width(), kHeaderHeight);
    // shrunk_ records whether the height has been reduced, so going from years to months, or
    // calling Relayout twice, does not change it again.
    if (shrunk_) {
      shrunk_ = false;
      grid_->move(grid_->x(), weekArea_->y() + weekArea_->height() + 5);
      resize(width(), height() + shift);
    }
  } else {
    yearLabel_->setGeometry(0, 0, captionWidth, kHeaderHeight);
    yearLabel_->setAlignment(Qt::AlignCenter);
    if (!shrunk_) {
      shrunk_ = true;
      grid_->move(grid_->x(), weekArea_->y());
      resize(width(), height() - shift);
    }
  }
  // The grid gets the new page's columns and rows before it is repainted, so its positions agree
  // with the calendar's cells.
  FillGrid();
  Refresh();
}

// Gives the lines equal percentages: seven columns get about 14.3 each, four get 25. The old lines
// are cleared first, as they would otherwise remain beside the new ones.
void TgsXPCalendarForm::FillGrid() {
  auto fill = [](tessel::TCellCollection& c, int count) {
    c.Clear();
    for (int i = 0; i < count; ++i) c.Add()->SetValue(100.0 / count);
  };
  fill(grid_->ColumnCollection(), calendar_.ColCount());
  fill(grid_->RowCollection(), calendar_.RowCount());
}

// In a mask, color1 pixels are visible and color0 pixels are cut away. The bitmap has the current
// size, so it must be made again after every resize.
void TgsXPCalendarForm::UpdateRegion() {
  QBitmap mask(size());
  mask.fill(Qt::color0);
  QPainter p(&mask);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::color1);
  p.drawRoundedRect(QRectF(0, 0, width() - 2, height() - 2), 10, 10);
  p.end();
  setMask(mask);
}

void TgsXPCalendarForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Guarded("TgsXPCalendarForm.Resize", [this] {
    UpdateRegion();
    update();
    Refresh();
  });
}

void TgsXPCalendarForm::paintEvent(QPaintEvent*) {
  Guarded("TgsXPCalendarForm.Paint", [this] {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor c = corvell::ColorToQColor(borderColor_);
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    // The 2-pixel pen is centred on the rectangle's edge, so the border reaches from 0 to width -
    // 2, just as far as the mask. At a width of 317 both end at 315; change the two together.
    p.drawRoundedRect(QRectF(1, 1, width() - 4, height() - 4), 10, 10);
    // Smoothing is off for the separator, which lies at 12 + 28 + 1 = 41, above the week area at
    // 45.
    p.setRenderHint(QPainter::Antialiasing, false);
    const int y = header_->y() + header_->height() + 1;
    p.fillRect(QRect(1, y, width() - 4, 1), c);
  });
}

// wasActive_ starts afresh so that the activation of an earlier showing cannot close this one.
void TgsXPCalendarForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  shown_ = true;
  wasActive_ = false;
}

void TgsXPCalendarForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Reports one hiding per showing. shown_ is cleared before the callback, so the owner already
  // reads Shown() as false there.
  if (!shown_) return;
  shown_ = false;
  if (calendar_.SetHover(-1, -1)) grid_->update();
  if (onHidden_) {
    const THiddenCallback handler = onHidden_;
    Guarded("TgsXPCalendarForm.Hidden", handler);
  }
}

// The pop-up may be visible without having been activated yet, so it closes only if it was active
// during this showing and then lost that state.
void TgsXPCalendarForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) {
    wasActive_ = true;
  } else if (wasActive_ && isVisible()) {
    hide();  // losing the activation closes the pop-up
  }
}

// IncMonth limits the day and the range, so 31 January moved by one month becomes the last day of
// February. The display follows through OnChange.
void TgsXPCalendarForm::Navigate(int months) {
  calendar_.SetDate(IncMonth(calendar_.Date(), months));
}

// A point outside the rows or columns clears the highlight. SetHover also refuses empty cells and
// days of neighbouring months, though CellClick accepts such days.
void TgsXPCalendarForm::GridMouseMove(int x, int y) {
  const tessel::TCellItem* col = grid_->GetPointColumnCell({x, y});
  const tessel::TCellItem* row = grid_->GetPointRowCell({x, y});
  const bool changed = col && row ? calendar_.SetHover(row->Index(), col->Index()) : calendar_.SetHover(-1, -1);
  if (changed) grid_->update();
}

void TgsXPCalendarForm::GridMouseUp(Qt::MouseButton button, int x, int y) {
  if (button != Qt::LeftButton) return;
  const tessel::TCellItem* col = grid_->GetPointColumnCell({x, y});
  const tessel::TCellItem* row = grid_->GetPointRowCell({x, y});
  if (col && row) CellClick(row->Index(), col->Index());
}

void TgsXPCalendarForm::CellClick(int row, int column) {
  const TCalendarData* cell = calendar_.Cell(row, column);
  if (!cell || cell->Caption.empty()) return;
  const win::TDateTime date = cell->Date;  // the cells are rebuilt below
  const TCalendarMode shown = calendar_.ShowMode();
  const TCalendarMode mode = calendar_.CalendarMode();
  // The comparison and the step down need the enum values to rise by one from days to months to
  // years. With mode days, a click on the year page leads to months, the next to days, and just
  // the click on a day picks.
  if (shown > mode) {
    calendar_.SetShowMode(static_cast<TCalendarMode>(shown - 1));
    calendar_.SetDate(date);
    return;
  }
  if (shown == mode && onSelect_) {
    bool canSelect = true;
    const TSelectDateCallback handler = onSelect_;
    // A refusal leaves both the date and the pop-up as they were. Otherwise the date is set before
    // hide(), so the owner's hidden callback finds the new date.
    handler(date, canSelect);
    if (!canSelect) return;
  }
  calendar_.SetDate(date);
  hide();
}

// Works on a copy, so what the owner changes in data lasts for this painting alone. If Handled
// stays false, a changed caption or font colour is still used below.
void TgsXPCalendarForm::DrawCell(QPainter& canvas, const win::TRect& rect, int row, int column) {
  const TCalendarData* source = calendar_.Cell(row, column);
  if (!source) return;
  TCalendarData data = *source;
  data.Handled = false;
  if (onDraw_) {
    const TDrawCaptionCallback handler = onDraw_;
    handler(canvas, rect, data);
    if (data.Handled) return;
  }
  if (data.Caption.empty()) return;
  const QFont font = ArialPixels(12);
  canvas.setFont(font);
  TColor text = data.FontColor;
  const QFontMetrics fm(font);
  // The circle is sized from a sample text for the page and not from the cell's own caption, so
  // "1" and "28" get the same circle width.
  const win::TRect box = CalendarCircleBox(rect, fm.horizontalAdvance(QString::fromUtf8(CircleSampleText(calendar_.ShowMode()))));
  const QRect qbox = corvell::ToQRect(box);
  canvas.setRenderHint(QPainter::Antialiasing, true);
  auto circle = [&](TColor fill, const QPen& pen) {
    canvas.setBrush(corvell::ColorToQColor(fill));
    canvas.setPen(pen);
    // The half-pixel inset puts the middle of a 1-pixel pen on pixel centres and keeps the outline
    // inside the box.
    canvas.drawEllipse(QRectF(qbox).adjusted(0.5, 0.5, -0.5, -0.5));
  };
  // One state wins when several apply: hover, then selected, then today. A cell with none keeps
  // its FontColor and gets no circle.
  if (data.Hover) {
    circle(calendar_.HoverBackColor(), Qt::NoPen);
    text = calendar_.HoverTextColor();
  } else if (data.Selected) {
    circle(calendar_.SelectBackColor(), Qt::NoPen);
    text = calendar_.SelectTextColor();
  } else if (data.Today) {
    circle(calendar_.TodayBackColor(), QPen(corvell::ColorToQColor(calendar_.TodayTextColor()), 1));
    text = calendar_.TodayTextColor();
  }
  canvas.setPen(corvell::ColorToQColor(text));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawText(qbox.translated(1, 0), Qt::AlignCenter, QString::fromStdString(data.Caption));
}

}  // namespace dunmere
