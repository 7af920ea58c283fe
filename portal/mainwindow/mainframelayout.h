#pragma once
// The main window's data and its layout arithmetic, free of Qt: the fields of the window,
// the size and place at creation, the frame's hit test, the label positions of a resize,
// the splitter limits, the left list's width from the skin and the status-bar text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/geometry.h"

namespace corvell {

// The process-wide window state: 0 normal, 2 maximised to the screen work area.
inline constexpr int kWindowStateNormal = 0;
inline constexpr int kWindowStateMaximized = 2;
// The form's own window state.
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// The window's fields in their declaration order. References to objects the window owns
// as widgets (zoom form, lists, presenters, banner) are kept by the window itself; the
// slots here hold what the other operations read and set. Three fields start-up reads and
// sets live as the window's own members: the pending locate request (inParam), menus
// enabled (menuEnabled) and post-show done (postStartDone).
struct TMainFrameFields {
  std::string ewmFuncCode;           // 1. function of the two-dimensional-code image
  std::string removingTab;           // 2. name of the tab being removed
  std::uint8_t closing = 0;          // 3. set at close step 7
  std::int64_t checkSpanDays = 15;   // 4. "CheckSpanDay"
  std::int32_t checkIntervalMs = 15000;  // 5. "checkTimeInterval" x 1000
  std::uint8_t firstClockCheck = 1;  // 6.
  void* companyChangeContent = nullptr;  // 7.
  std::uint8_t leftListShown = 1;    // 8. state of the collapse arrow
  std::uint8_t multiTab = 0;         // 9. [SysCofig] "MultiTab" = "1"
  std::uint8_t returnParent = 0;     // 10. [SysCofig] "ReturnParentForm" = "1" (multi-tab)
  void* reserved = nullptr;          // 11.
  std::uint8_t savedLeftListVisible = 0;  // 12. used by the work-area maximise
  std::uint8_t useEnvUpdater = 0;    // 13. [SysCofig] "NeedInstallerWendlow" = "1"
  std::uint8_t onUsbKey = 0;         // 14. started on the USB key
  std::uint8_t workAreaMode = 1;     // 15. 1 normal, 2 work area maximised
  void* zoomForm = nullptr;          // 16. the move and resize helper
  std::vector<void*> list;           // 17.
  std::int32_t asyncCheckFlag = -1;  // 18. and the taxpayer number of the check
  std::string asyncCheckNsrsbh;
  std::vector<std::string> strings1;  // 19.
  std::string lastCommandLine;       // 20. first argument already applied
  std::vector<std::string> strings2;  // 21.
  std::vector<void*> knownForms;     // 22. every work form registered as a tab
  std::uint8_t occasion10 = 1;       // 23. start-up programs still to run
  std::uint8_t occasion11 = 1;       //     plug-ins still to run
  void* navGuide[4] = {};            // 24. guide interfaces and objects
  std::string navPath = "首页";      // 25. ">>"-separated captions
  std::string text;                  // 26.
  std::uint8_t usbMonitorRegistered = 0;  // 27. and two bytes
  std::uint8_t byte27b = 0, byte27c = 0;
  // 28. the pending locate request: the window's inParam
  std::uint8_t workAreaMaximising = 0;  // 29.
  std::intptr_t hostAppWindow = 0;   // 30. "DLCS_apphandle"
  std::intptr_t hostWindow = 0;      //     "DLCS_hosthandle"
  // 31. menus enabled: the window's menuEnabled
  void* lastDeselectedItem = nullptr;  // 32.
  void* rememberedSelectedItem = nullptr;
  void* modalMenuItem = nullptr;      //     the left-menu item whose selection opened a modal run
  std::vector<std::string> strings3;  // 33. and three button-group infos and a value
  void* buttonGroups[3] = {};
  std::int32_t value33 = 0;
  void* badgeItem = nullptr;         // 34. message-centre badge item and its message id
  std::string badgeMessageId;
  void* realTime = nullptr;          // 35. real-time clock
  void* maxMenuItem = nullptr;       // 36. maximise and restore items, collection item,
  void* restoreMenuItem = nullptr;   //     banner, pointer, post-show done, trigger list
  void* collectionItem = nullptr;
  void* banner = nullptr;
  void* pointer36 = nullptr;
  // post-show done: the window's postStartDone
  void* triggerEvents = nullptr;
};

// The window's bounds at creation: 1010 wide, 720 high for frame "A02" and "A03" (else
// 688), centred on the work area and never left of or above 0.
win::TRect CreationBounds(std::string_view frameCode, const win::TRect& workArea);
// The window centred on the work area with its present size (same rule as creation).
win::TRect CenteredBounds(int width, int height, const win::TRect& workArea);

// Hit codes of the frame border.
inline constexpr int kHitLeft = 10, kHitRight = 11, kHitTop = 12, kHitTopLeft = 13, kHitTopRight = 14,
                     kHitBottom = 15, kHitBottomLeft = 16, kHitBottomRight = 17;
// The frame's hit test of a point in the edge panel's coordinates (width x height): the
// corner squares first (top-left, bottom-right, top-right, bottom-left), then the edges
// (top, left, right, bottom); -1 inside, outside the panel or when the window is not in the
// normal state.
int FrameHitTest(int width, int height, win::TPoint p, int windowState, int border = 3);
// The edges a hit code resizes (bit set of kEdge*), 0 for no code.
inline constexpr unsigned kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8;
unsigned EdgesOfHitCode(int hitCode);
// The system command of a mouse-down on the border: 61431 + hit code.
inline constexpr int kSysCommandSizeBase = 61431;
inline constexpr int kSysCommandMove = 61463;
enum class TSizingCursor { Arrow, WestEast, NorthSouth, NorthWestSouthEast, NorthEastSouthWest };
TSizingCursor CursorOfHitCode(int hitCode);

// The widths a splitter may give: the left list at most 300; the help pane only below 173.
inline constexpr int kMaxLeftListWidth = 300;
inline constexpr int kHelpPaneLimit = 173;
int LimitLeftListWidth(int wanted);
bool HelpSplitterAccepts(int size);
// The help pane's largest size the splitter keeps.
inline constexpr int kMaxHelpPaneSize = kHelpPaneLimit - 1;

// One label of the status bar: shown, left, top and width.
struct TLabelBox {
  bool visible = false;
  int left = 0;
  int top = 0;
  int width = 0;
};
struct TStatusLabels {
  TLabelBox about, telMe, reg, popQelvar, imgPopQelvar, appStatusBar;
};
// The positions of a resize to the window width: "关于" 25 pixels from the right, the
// telephone, registration and USB-key labels to its left.
void LayoutStatusLabels(int windowWidth, TStatusLabels& labels);

// The left list's width and tag after the skin's "MenuRightMergin": 0 or less hides the
// margin and gives the tag width when it lies between 181 and 249, else 195; a positive
// margin shows it and, the first time (tag 0), adds its width to the list and keeps the old
// width in the tag.
struct TMenuMerginLayout {
  bool shown = false;
  int listWidth = 0;
  int tag = 0;
};
TMenuMerginLayout LayoutMenuRightMergin(int mergin, int listWidth, int tag);

// The status text "n|text": panel n (1 to 5) gets the text; -1 when n is not a number or
// out of range. The text is what follows the first "|" (the whole text without one).
struct TStatusText {
  int number = -1;
  std::string text;
};
TStatusText ParseStatusText(std::string_view text);
// The panel index for a panel number (0 to 4), -1 for any other number.
int StatusPanelIndex(int number);

// An integer setting; the default for anything that is not a (signed) decimal number.
std::int64_t IntValueOf(std::string_view text, std::int64_t defaultValue);

}  // namespace corvell
