#pragma once
// The pop-up of the type-ahead search: a frameless white window with the edit at the top and
// the list of matches below it. It takes the font, ShowMaxCount, BorderColor, BitMap, Text
// and OnCompleteSelect of CurrentSearch. Qt closes it on a press outside it (the loss of its
// activation); closing releases its balloon.
#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

#include "controls/common/ControlTypes.h"
#include "controls/search/SearchRules.h"
#include "controls/unicode/ClassesW.h"
#include "win/window.h"

namespace dunmere {

class TControlMsgHint;
class TIntelligentSearch;
class TTessamEditW;
class Tfrm_IntelligentSearchPop;

// Posted to the pop-up itself when it was shown: show the hint balloon.
inline constexpr win::UINT CM_SEARCHPOPSHOWN = 0x8101;

// The rows' height in pixels.
inline constexpr int kSearchRowHeight = 17;
// The pop-up's size before placement (its width then becomes the control's).
inline constexpr int kSearchPopDesignWidth = 240;
inline constexpr int kSearchPopDesignHeight = 220;

// The list of matches: its keys go to the pop-up first.
class TSearchListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TSearchListBox(Tfrm_IntelligentSearchPop* owner);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Gaining the focus selects no row by itself (the first Down selects the first row).
  void focusInEvent(QFocusEvent* event) override;

 private:
  Tfrm_IntelligentSearchPop* owner_;
};

class Tfrm_IntelligentSearchPop : public QWidget, public corvell::TObject {
  Q_OBJECT

 public:
  Tfrm_IntelligentSearchPop();
  ~Tfrm_IntelligentSearchPop() override;
  const char* ClassName() const override { return "Tfrm_IntelligentSearchPop"; }

  THintType HintType() const { return hintType_; }
  void SetHintType(THintType v);
  const std::u16string& HintText() const { return hintText_; }
  void SetHintText(std::u16string_view v);
  bool HintChanged() const { return hintChanged_; }

  TTessamEditW* Edit = nullptr;
  TSearchListBox* lstListView = nullptr;

  // The candidates in the order added (with their objects), their initials, and the current
  // filter result (with the objects).
  TStringListW Candidates;
  std::vector<std::string> Initials;
  TStringListW Matches;
  // Set while the focus went to the list by a key of the edit: text copied from the list
  // into the edit does not filter.
  bool Navigating = false;
  TControlMsgHint* Balloon() const;

  void AddCandidate(std::u16string_view text, void* object);
  void ClearCandidates();

  // Places the pop-up at the control, shows it with the control's font and text, focuses the
  // edit, filters and posts CM_SEARCHPOPSHOWN to itself.
  void ShowFor(TIntelligentSearch* control);
  // Filters the candidates by the edit's text into Matches and the list.
  void RefreshMatches();
  // The selected row's text becomes CurrentSearch's Text, OnCompleteSelect gets its object,
  // and the pop-up closes. Nothing without a selected row.
  void Choose();
  // The frame colour: the control's BorderColor, or the error colour when the control is
  // enabled and this pop-up's hint is an error with a text.
  corvell::TColor FrameColor() const;

  // The keys of the edit and of the list; key set to 0 when it was used.
  void EditKeyDown(int& key);
  void lstListViewKeyDown(int& key);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  win::LRESULT Dispatch(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
  void ShowBalloon();
  void ReleaseBalloon();
  void LayoutControls();
  void EditChange();
  int ControlHeight() const;

  THintType hintType_ = htErr;
  std::u16string hintText_;
  bool hintChanged_ = false;
  TSearchCandidates filterData_;
  QPointer<TControlMsgHint> balloon_;
  win::HWND boundHandle_ = 0;
};

}  // namespace dunmere
