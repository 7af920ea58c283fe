#pragma once
// The step guide's state and decisions, free of Qt: the current look and pictures, the
// guide and highlighted areas, the buttons, stepping forwards and backwards, the history
// written on the way and the button actions. The overlay widget (TFunNavigation) derives
// from it and supplies the window: showing, the target, pictures, timers, clicks.
//
// Geometry is in overlay coordinates; the highlighted area and button bounds are relative
// to the guide area.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guide/funnavintf.h"
#include "guide/guidefile.h"

namespace corvell {

// Places a rectangle of width × height inside the reference by the alignments (0 start,
// 1 middle, 2 end) and the offsets; an alignment above 2 leaves that coordinate of
// `current`. Width or height of 0 or less leaves `current` as it is.
TGuideRect PlaceInside(const TGuideRect& reference, const TGuideRect& current, int x, int y, int width, int height,
                       std::uint8_t verAlign, std::uint8_t horAlign);
// The interface's layer style as the guide keeps it (colours to ARGB, alpha's low byte).
TParamsCfg ParamsFromLayerStyle(const TNavLayerStyle& style, const TParamsCfg& current);
// The items of a control or menu path: split at ",", trimmed, empty ones dropped.
std::vector<std::string> SplitGuidePath(const std::string& path);

class TGuideCore : public IFunctionNavInterfaceEx {
 public:
  // The layers, in the order of the pictures.
  enum Layer { kMask = 0, kHighLight = 1, kPointer = 2, kMsgBox = 3 };
  static constexpr const char* kLayerNames[4] = {"BackGroundImg", "HightLigtBox", "Pointer", "MsgBox"};
  static constexpr const char* kNoTarget = "向导中未设置目标窗口";

  explicit TGuideCore(std::string programFolder = {});
  virtual ~TGuideCore();
  TGuideCore(const TGuideCore&) = delete;
  TGuideCore& operator=(const TGuideCore&) = delete;

  // ---- IFunctionNavInterface (the parts that need no window) ----
  std::string GetLastMsg() override { return file_.LastMsg(); }
  std::string GetGuideID() override { return file_.ID(); }
  TNavButtonActionEvent GetOnButtonAction() override { return onButtonAction_; }
  void SetOnButtonAction(TNavButtonActionEvent event) override { onButtonAction_ = std::move(event); }
  std::string GetTitle() override { return title_; }
  void SetTitle(const std::string& value) override;
  std::string GetMessage() override { return message_; }
  void SetMessage(const std::string& value) override;
  void SetButtonFilter(TNavButtonFilter filter) override { buttonFilter_ = std::move(filter); }
  TNavButtonFilter GetButtonFilter() override { return buttonFilter_; }
  TNavOpenURLHook GetOnOpenURL() override { return openUrlHook_; }
  void SetOnOpenURL(TNavOpenURLHook hook) override { openUrlHook_ = std::move(hook); }
  bool IsActive() override { return active_; }
  bool LoadGuide(const std::string& folder, const std::string& fileName) override;
  void Start() override;
  void Stop() override;
  void NextStep() override;
  void PriorStep() override;
  bool SetMaskLayer(const std::string& fileName, const TNavLayerStyle& style) override;
  bool SetPointer(const std::string& fileName, const TNavLayerStyle& style) override;
  bool SetMessageBox(const std::string& fileName, const TNavLayerStyle& style) override;
  bool SetHighLight(const std::string& fileName, const TNavLayerStyle& style) override;
  bool SetTitleStyle(const TNavLayerStyle& style) override;
  bool AddButton(const TNavButtonDef& def) override;
  void ClearButtons() override;
  void SetHighlightRect(int x, int y, int width, int height) override;
  bool HighlightPath(const std::string& findPath) override;
  void PlaceHighlight(int x, int y, int width, int height, std::uint8_t verAlign, std::uint8_t horAlign) override;
  void Refresh() override;
  void ProbeControlAtCursor(std::string& classPath, std::string& findPath, std::string& namePath,
                            std::string& menuPath) override;
  bool LoadStepsFile(const std::string& folder, const std::string& fileName, int& count) override;
  bool LoadStepsXml(const std::string& xmlText, int& count) override;
  void SetAgentFilter(TNavAgentFilter filter) override { agentFilter_ = std::move(filter); }
  TNavAgentFilter GetAgentFilter() override { return agentFilter_; }

  // ---- the guide's own operations ----
  // Runs the action of the button at that index of Buttons() (a scroll part does nothing),
  // then paints. Exceptions of handlers pass to the caller.
  void RunButtonAction(std::size_t index);
  // Creates a button from a definition: false (and nothing added) when its picture cannot
  // be loaded.
  bool CreateButton(TButtonState def);
  // Whether the button is shown now (its flags, its own OnVisible, the guide's filter, its
  // picture, and "ACPreView" not on the first step).
  bool ButtonShown(const TButtonState& button);
  // The terminator of "ACFinishedAndCloseAPP".
  void SetTerminator(std::function<void()> terminator) { terminator_ = std::move(terminator); }

  // ---- state, for the painting and tracking parts and for tests ----
  TGuideFile& GuideFile() { return file_; }
  const TContentCfg& Look() const { return look_; }
  const std::string& ShownFormID() const { return shownFormID_; }
  const std::shared_ptr<TGuidePicture>& Picture(Layer layer) const { return pictures_[layer]; }
  const std::string& LoadedPicturePath(Layer layer) const { return loadedPaths_[layer]; }
  std::vector<TButtonState>& Buttons() { return buttons_; }
  const TGuideRect& GuideArea() const { return guideArea_; }
  void SetGuideArea(const TGuideRect& area) { guideArea_ = area; }
  const TGuideRect& HighlightArea() const { return highlight_; }
  void SetHighlightArea(const TGuideRect& area) { highlight_ = area; }
  int StepIndex() const { return stepIndex_; }
  // The current step, or nullptr.
  TStepsCfg* CurrentStep();
  bool FirstShow() const { return firstShow_; }
  void SetFirstShow(bool on) { firstShow_ = on; }
  // The top visible message line; -1 while the layout is to be rebuilt.
  int TopLine() const { return topLine_; }
  void SetTopLine(int line) { topLine_ = line; }
  int TotalLines() const { return totalLines_; }
  int VisibleLines() const { return visibleLines_; }
  void SetLineCounts(int total, int visible) {
    totalLines_ = total;
    visibleLines_ = visible;
  }
  // How often the layout was marked, and frames painted by the default Paint.
  int LayoutMarks() const { return layoutMarks_; }
  int PaintCount() const { return paintCount_; }
  void MarkLayout();

  // ---- scrolling and the mouse on the buttons (overlay coordinates) ----
  // The wrapped message lines and how many fit; the top line becomes 0.
  void SetMessageLines(std::vector<std::string> lines, int visible);
  // The message lines from the top line on, padded with empty lines.
  std::vector<std::string> ShownMessageLines() const;
  // The thumb's range of tops (guide-area coordinates).
  void SetThumbRange(int lowest, int highest);
  int ThumbLowest() const { return thumbLowest_; }
  int ThumbHighest() const { return thumbHighest_; }
  // Scrolls by lines (positive towards the end) when not all lines fit; repaints.
  void ScrollLines(int delta);
  // The thumb dragged to that vertical position in the guide area; repaints.
  void DragThumbTo(int y);
  bool DraggingThumb() const { return dragging_; }
  // The hover test at a cursor position; repaints when a state changed.
  void MouseMoveAt(int x, int y);
  // A press: true when it was on a shown button.
  bool MousePressAt(int x, int y);
  void MouseRelease();
  // A tick of the scroll parts' repeat timer.
  void RepeatTick();

 protected:
  // Builds the scroll parts and applies the default look; called once by the overlay's
  // constructor, when its pictures can be loaded.
  void CreateGuide();

  // ---- what the overlay supplies ----
  virtual bool HasTarget() const = 0;
  // Attaches to the same target again (the guide area becomes its current bounds).
  virtual void ReattachTarget() = 0;
  virtual void DetachTarget() = 0;
  virtual void ShowOverlay() = 0;
  virtual void HideOverlay() = 0;
  virtual void FocusTarget() = 0;
  // A picture from a file; nullptr when it cannot be loaded.
  virtual std::shared_ptr<TGuidePicture> LoadPicture(const std::string& path) = 0;
  // The screen's work area (the guide area of desktop mode).
  virtual TGuideRect WorkArea() = 0;
  virtual void StartTracking(int intervalMs) { (void)intervalMs; }
  virtual void StopTracking() {}
  // The scroll parts' repeat timer (started with an interval, its interval changed, stopped).
  virtual void StartRepeatTimer(int intervalMs) { (void)intervalMs; }
  virtual void StopRepeatTimer() {}
  virtual bool RepeatTimerRunning() const { return false; }
  // Closes a menu pop-up the guide opened.
  virtual void CloseMenuPopup() {}
  // Composes and shows one frame. Default: counts the frame.
  virtual void Paint() { ++paintCount_; }
  // Points at the step's target: the title and message of the step, then the search.
  // True when the target was found; the step is shown either way.
  virtual bool LocateTarget(TStepsCfg& step);
  // The search inside LocateTarget: a desktop icon (never found: there is no icon view to
  // read), else the control path, then the menu path inside the control found, else the
  // placement by the step's highlight style. Failures are recorded.
  virtual bool SearchTarget(TStepsCfg& step);
  // The control search of a step: highlights the control its FindPath names. Default:
  // HighlightPath.
  virtual bool SearchControl(TStepsCfg& step) { return HighlightPath(step.FindPath); }
  // The step's MenuPath resolved in the control found: the highlighted area it gives
  // (guide-area coordinates, offsets included), empty (width 0) when none. Default: none.
  virtual TGuideRect ResolveMenuPath(TStepsCfg& step) {
    (void)step;
    return {};
  }
  // Forgets the control found for the step.
  virtual void ForgetFoundControl() {}
  // Opens the address in the portal's browser window.
  virtual void OpenWeb(const std::string& url);
  // The part of ShowCustom after the target is settled.
  void ShowCustomSteps();

  // Applies the step at that index: its form's buttons and look, then its own look.
  bool ApplyStep(int index);
  void ApplyLook(const TContentCfg& look);
  // Loads the layer pictures whose path differs from the one loaded (a picture that cannot be
  // loaded is recorded and the old one kept).
  void LoadChangedPictures();
  void PlaceHighlightBy(const TParamsCfg& style);
  // The desktop start; true when it took over the start.
  bool DesktopStart();
  void OpenStepURL();
  void Record(const std::string& text) { file_.Record(text); }
  void Log(const std::string& text) { file_.Log(text); }

 private:
  bool SetLayer(Layer layer, const std::string& fileName, const TNavLayerStyle& style);
  void ClearCurrent();

  TGuideFile file_;
  TContentCfg look_;
  std::string shownFormID_;
  std::array<std::string, 4> loadedPaths_;
  std::array<std::shared_ptr<TGuidePicture>, 4> pictures_;
  TGuideRect guideArea_;
  TGuideRect highlight_;
  int stepIndex_ = 0;
  int current_ = -1;
  std::string title_, message_;
  int topLine_ = -1;
  int totalLines_ = 0, visibleLines_ = 0;
  int layoutMarks_ = 0;
  std::vector<std::string> messageLines_;
  int thumbLowest_ = 0, thumbHighest_ = 0;
  bool dragging_ = false;
  int pressY_ = 0;
  int hovered_ = -1;
  int repeating_ = -1;
  int paintCount_ = 0;
  std::vector<TButtonState> buttons_;
  TNavButtonActionEvent onButtonAction_;
  TNavButtonFilter buttonFilter_;
  TNavOpenURLHook openUrlHook_;
  TNavAgentFilter agentFilter_;
  std::function<void()> terminator_;
  bool active_ = false;
  bool firstShow_ = true;
};

}  // namespace corvell
