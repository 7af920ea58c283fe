#pragma once
// TTabStrip: the work-form tab strip over QTabBar. Each sheet keeps a pointer to its record
// (not owned) and a hint; the change event runs only while attached; double-clicks,
// right-button presses on a tab and the close buttons are reported to their handlers.
// Sheets are removed only by their owner (a close button never removes a sheet itself).
#include <QTabBar>

#include <cstdint>
#include <functional>

namespace corvell {

// No Q_OBJECT: the events are plain callbacks, so the header needs no moc.
class TTabStrip : public QTabBar {
 public:
  explicit TTabStrip(QWidget* parent = nullptr);

  // Appends a sheet with the caption, its record and hint; the new sheet's index.
  int AddSheet(const QString& caption, void* record, const QString& hint);
  void* Record(int index) const;
  void SetRecord(int index, void* record);
  // The sheet that points to the record (-1 for nullptr or none).
  int IndexOfRecord(const void* record) const;

  // The change event: attached by default; detached, a change of the current sheet runs
  // nothing.
  void SetChangeAttached(bool attached) { changeAttached_ = attached; }
  bool ChangeAttached() const { return changeAttached_; }

  // The skin: active and inactive sheet colours, the font colour ($00BBGGRR values).
  void SetSkinColors(std::uint32_t activeColor, std::uint32_t inactiveColor, std::uint32_t fontColor);

  std::function<void()> OnChange;
  std::function<void()> OnDoubleClick;
  // A right-button press on a sheet (its index).
  std::function<void(int index)> OnRightPress;
  // The close button of a sheet (its index).
  std::function<void(int index)> OnCloseButton;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool changeAttached_ = true;
};

}  // namespace corvell
