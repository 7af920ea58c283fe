/*
 * Runs a step guide over a target window: it decides which pictures, buttons, text and highlighted
 * area are current, and leaves windows, timers and drawing to virtual methods. Start, NextStep and
 * PriorStep share one path: ApplyStep merges the form's and the step's look into look_,
 * LocateTarget sets the text and finds the area to highlight, and Paint shows the result.
 * stepIndex_ is the position in the guide, while current_ names the step that was applied
 * successfully and is -1 otherwise. Mouse input arrives in overlay coordinates, is made relative
 * to the guide area, and ends in scrolling or in RunButtonAction.
 */
#include "guide/guidecore.h"

#include "guide/guidelayout.h"

#include <algorithm>
#include <stdexcept>

#include "browser/webshow.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

std::uint32_t Argb(std::uint32_t bgr) { return guidexml::ColorToArgb(bgr); }

// Start of a span of length size within the reference. Both halves are integer divisions: start
// 10, length 101, size 20 and offset 0 centre at 10 + 50 - 10 = 50. The offset is added for end
// alignment too, so a negative one moves the span inwards there.
int Aligned(int refStart, int refSize, int size, int offset, std::uint8_t align, int current) {
  switch (align) {
    case 0:
      return refStart + offset;
    case 1:
      return refStart + refSize / 2 - size / 2 + offset;
    case 2:
      return refStart + refSize - size + offset;
    default:
      return current;
  }
}

bool IsAction(const std::string& action, const char* name) { return win::SameTextAscii(action, name); }

}  // namespace

TGuideRect PlaceInside(const TGuideRect& reference, const TGuideRect& current, int x, int y, int width, int height,
                       std::uint8_t verAlign, std::uint8_t horAlign) {
  // A style without a size asks for no placement, so an area found earlier, such as a control's
  // bounds, survives.
  if (width <= 0 || height <= 0) return current;
  TGuideRect r = current;
  r.Width = width;
  r.Height = height;
  r.Y = Aligned(reference.Y, reference.Height, height, y, verAlign, current.Y);
  r.X = Aligned(reference.X, reference.Width, width, x, horAlign, current.X);
  return r;
}

// Starts from the current parameters so that fields the interface style does not carry keep their
// values.
TParamsCfg ParamsFromLayerStyle(const TNavLayerStyle& s, const TParamsCfg& current) {
  TParamsCfg p = current;
  p.VerAlign = s.VerAlign;
  p.HorAlign = s.HorAlign;
  p.X = s.X;
  p.Y = s.Y;
  p.Width = s.Width;
  p.Height = s.Height;
  p.KeyColor = s.KeyColor;
  // Values outside 0 to 255 wrap: 256 becomes 0 and -1 becomes 255.
  p.AlphaBlend = static_cast<std::uint8_t>(s.AlphaBlend & 0xFF);
  p.Margins = TGuideEdges{s.Margins[0], s.Margins[1], s.Margins[2], s.Margins[3]};
  p.ExtendRect = TGuideEdges{s.ExtendRect[0], s.ExtendRect[1], s.ExtendRect[2], s.ExtendRect[3]};
  p.Font = TNavFont{s.Font.Name, s.Font.Size, Argb(s.Font.Color)};
  return p;
}

std::vector<std::string> SplitGuidePath(const std::string& path) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // The bound includes path.size() because a trailing comma puts start exactly there. substr
  // accepts that position and yields an empty item, which is dropped: "a, ,b," gives "a" and "b".
  while (start <= path.size()) {
    const std::size_t comma = path.find(',', start);
    const std::size_t end = comma == std::string::npos ? path.size() : comma;
    std::string item = win::Trim(std::string_view(path).substr(start, end - start));
    if (!item.empty()) items.push_back(std::move(item));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

TGuideCore::TGuideCore(std::string programFolder) : file_(std::move(programFolder)) {
  // The callback captures this, which holds because the class cannot be copied or moved. It goes
  // through the virtual LocateTarget, so an overriding search is used here as well.
  file_.SetLocateStep([this](TStepsCfg& step) { return LocateTarget(step); });
}

TGuideCore::~TGuideCore() = default;

// Calls the virtual LoadPicture, which has no body in this class, so it must not run from this
// class's own constructor. Any buttons already present are discarded.
void TGuideCore::CreateGuide() {
  const std::string& base = file_.ProgramFolder();
  struct Part {
    const char* action;
    const char* picture;
    int rotation;
  } parts[] = {{"PageDown", "Guide/Image/scrollBtn.png", 180},
               {"PageUp", "Guide/Image/scrollBtn.png", 0},
               {"PagePos", "Guide/Image/scrollMid.png", 0}};
  buttons_.clear();
  for (const auto& p : parts) {
    TButtonState b;
    b.Action = p.action;
    b.Image = win::NativePath(p.picture, base);
    b.Picture = LoadPicture(b.Image);
    if (b.Picture) {
      b.StateWidth = b.Picture->Width();
      // A button picture stacks three states of equal height, so one 96 pixels high gives states
      // of 32.
      b.StateHeight = b.Picture->Height() / 3;
    }
    b.IsScrollPart = 1;
    b.Rotation = p.rotation;
    b.Enabled = 1;
    b.Visible = 1;
    // Evaluated each time ButtonShown asks, so the scroll parts appear and vanish with the line
    // counts and need no update of their own.
    b.OnVisible = [this](const std::string&, std::string&) { return totalLines_ > visibleLines_; };
    buttons_.push_back(std::move(b));
  }
  ApplyLook(file_.DefaultContent());
}

// The top line -1 tells the drawing side that wrapping and positions are out of date;
// SetMessageLines ends that state by setting it to 0.
void TGuideCore::MarkLayout() {
  topLine_ = -1;
  ++layoutMarks_;
}

// The pointer goes into the file's step vector and is valid just until that list changes, so fetch
// it again after anything that may load or clear steps.
TStepsCfg* TGuideCore::CurrentStep() {
  auto& steps = file_.Steps();
  if (current_ < 0 || current_ >= static_cast<int>(steps.size())) return nullptr;
  return &steps[static_cast<std::size_t>(current_)];
}

void TGuideCore::ClearCurrent() { current_ = -1; }

void TGuideCore::SetTitle(const std::string& value) {
  // Equal text returns early, since marking the layout would also throw away the reader's scroll
  // position.
  if (value == title_) return;
  title_ = value;
  MarkLayout();
}

void TGuideCore::SetMessage(const std::string& value) {
  if (value == message_) return;
  message_ = value;
  MarkLayout();
}

bool TGuideCore::LoadGuide(const std::string& folder, const std::string& fileName) {
  // The steps are replaced: no step of the old list stays current.
  ClearCurrent();
  return file_.LoadGuide(folder, fileName);
}

bool TGuideCore::LoadStepsFile(const std::string& folder, const std::string& fileName, int& count) {
  return file_.LoadStepsFile(folder, fileName, count);
}

bool TGuideCore::LoadStepsXml(const std::string& xmlText, int& count) { return file_.LoadStepsXml(xmlText, count); }

// ---- looks, pictures, buttons ----
void TGuideCore::PlaceHighlightBy(const TParamsCfg& s) {
  // An area without any size counts as not set, and the style is then placed in the whole guide
  // area, whose origin is 0,0 in these coordinates. Otherwise the style is placed against the area
  // already there: a control at 100,50 of 80 x 20 with a centred style of 100 x 40 gives 90,40.
  // Repeated calls therefore build on each other, which is why LocateTarget clears the area first.
  const TGuideRect reference =
      (highlight_.Width <= 0 && highlight_.Height <= 0) ? TGuideRect{0, 0, guideArea_.Width, guideArea_.Height} : highlight_;
  highlight_ = PlaceInside(reference, highlight_, s.X, s.Y, s.Width, s.Height, s.VerAlign, s.HorAlign);
}

// Merges a look over the one in force. A picture and its style are taken together, and just when
// the picture file exists, so a step that names no pointer keeps the earlier pointer and its
// style. The title and scroll bar styles have no picture and are replaced each time.
void TGuideCore::ApplyLook(const TContentCfg& look) {
  auto take = [](const std::string& path) {
    const std::string p = win::Trim(path);
    return !p.empty() && win::FileExists(p);
  };
  if (take(look.MaskImage)) {
    look_.MaskImage = look.MaskImage;
    look_.MaskStyle = look.MaskStyle;
  }
  if (take(look.HighLightImage)) {
    look_.HighLightImage = look.HighLightImage;
    look_.HighLightStyle = look.HighLightStyle;
  }
  if (take(look.PointerImage)) {
    look_.PointerImage = look.PointerImage;
    look_.PointerStyle = look.PointerStyle;
  }
  if (take(look.MsgBoxImage)) {
    look_.MsgBoxImage = look.MsgBoxImage;
    look_.MessageStyle = look.MessageStyle;
  }
  look_.TitleStyle = look.TitleStyle;
  look_.ScrollBarStyle = look.ScrollBarStyle;
  PlaceHighlightBy(look_.HighLightStyle);
  LoadChangedPictures();
}

void TGuideCore::LoadChangedPictures() {
  const std::string* paths[4] = {&look_.MaskImage, &look_.HighLightImage, &look_.PointerImage, &look_.MsgBoxImage};
  for (int i = 0; i < 4; ++i) {
    const std::string path = win::Trim(*paths[i]);
    // Comparing with the path last loaded avoids reading the same file at each step. After a
    // failure loadedPaths_ stays unchanged, so the next call tries the new path again.
    if (path == loadedPaths_[i]) continue;
    auto picture = win::FileExists(path) ? LoadPicture(path) : nullptr;
    if (!picture) {
      Record(std::string("向导:") + kLayerNames[i] + "图片" + path + "不存在");
      continue;
    }
    pictures_[i] = std::move(picture);
    loadedPaths_[i] = path;
  }
}

bool TGuideCore::CreateButton(TButtonState def) {
  // A definition without a font size takes the message text's size at the time of creation; a
  // later change of look does not reach the button.
  if (def.Style.Font.Size <= 0) def.Style.Font.Size = look_.MessageStyle.Font.Size;
  std::string image = win::Trim(def.Image);
  if (image.empty()) image = "Guide\\Image\\button.png";
  if (image.size() > 2 && !IsGuideAbsolutePath(image))
    image = win::NativePath(image, file_.ProgramFolder());
  else
    image = win::NativePath(image);
  def.Image = image;
  def.Picture = win::FileExists(image) ? LoadPicture(image) : nullptr;
  // Checked before the button is added, so a failure leaves the list as it was.
  if (!def.Picture) return false;
  def.StateWidth = def.Picture->Width();
  def.StateHeight = def.Picture->Height() / 3;
  def.Enabled = 1;
  def.Visible = 1;
  // Forced to 0 so that a definition cannot pass as a scroll part, which ClearButtons would keep
  // and RunButtonAction would ignore.
  def.IsScrollPart = 0;
  // A size of 0 means one state of the picture: a 120 x 90 picture makes a 120 x 30 button.
  if (def.Style.Width == 0) def.Style.Width = def.StateWidth;
  if (def.Style.Height == 0) def.Style.Height = def.StateHeight;
  buttons_.push_back(std::move(def));
  return true;
}

// Translates the definition and leaves the picture, default sizes and flags to CreateButton, so
// buttons added by modules and buttons of a form follow the same rules.
bool TGuideCore::AddButton(const TNavButtonDef& d) {
  TButtonState b;
  b.Action = d.Action;
  b.Caption = d.Caption;
  b.Container = d.Container;
  b.Style.VerAlign = d.VerAlign;
  b.Style.HorAlign = d.HorAlign;
  b.Style.X = d.X;
  b.Style.Y = d.Y;
  b.Style.Width = d.Width;
  b.Style.Height = d.Height;
  b.Style.Font = TNavFont{d.Font.Name, d.Font.Size, Argb(d.Font.Color)};
  b.Image = d.Image;
  b.OnVisible = d.OnVisible;
  b.OnClick = d.OnClick;
  return CreateButton(std::move(b));
}

// Removes the guide's buttons but keeps the scroll parts, which are built once in CreateGuide.
// Button indexes shift here, so a stored one such as hovered_ or repeating_ needs a range check
// before use.
void TGuideCore::ClearButtons() {
  std::vector<TButtonState> kept;
  for (auto& b : buttons_)
    if (b.IsScrollPart) kept.push_back(std::move(b));
  buttons_ = std::move(kept);
}

bool TGuideCore::ButtonShown(const TButtonState& b) {
  if (b.Visible != 1) return false;
  std::string caption = b.Caption;
  // A button's own OnVisible replaces the guide's filter rather than adding to it, and scroll
  // parts never reach that filter. Both receive a copy of the caption, so this test leaves the
  // button itself unchanged.
  if (b.OnVisible) {
    if (!b.OnVisible(b.Action, caption)) return false;
  } else if (!b.IsScrollPart && buttonFilter_) {
    if (!buttonFilter_(b.Action, caption)) return false;
  }
  if (!b.Picture || b.Picture->Width() == 0 || b.Picture->Height() == 0) return false;
  // ShowCustomSteps also sets the index to 0, so this button stays hidden there too.
  if (IsAction(b.Action, "ACPreView") && stepIndex_ == 0) return false;
  return true;
}

// The style is applied even when the picture is missing; the result tells just whether the file
// exists. The path is merely noted in look_, and LoadChangedPictures loads it when it sees the
// difference from loadedPaths_.
bool TGuideCore::SetLayer(Layer layer, const std::string& fileName, const TNavLayerStyle& style) {
  const std::string path = win::Trim(fileName).empty() ? std::string() : win::NativePath(win::Trim(fileName));
  const bool exists = !path.empty() && win::FileExists(path);
  switch (layer) {
    case kMask:
      if (exists) look_.MaskImage = path;
      look_.MaskStyle = ParamsFromLayerStyle(style, look_.MaskStyle);
      break;
    case kHighLight:
      if (exists) look_.HighLightImage = path;
      look_.HighLightStyle = ParamsFromLayerStyle(style, look_.HighLightStyle);
      break;
    case kPointer:
      if (exists) look_.PointerImage = path;
      look_.PointerStyle = ParamsFromLayerStyle(style, look_.PointerStyle);
      break;
    case kMsgBox:
      if (exists) look_.MsgBoxImage = path;
      look_.MessageStyle = ParamsFromLayerStyle(style, look_.MessageStyle);
      break;
  }
  return exists;
}

bool TGuideCore::SetMaskLayer(const std::string& f, const TNavLayerStyle& s) { return SetLayer(kMask, f, s); }
bool TGuideCore::SetPointer(const std::string& f, const TNavLayerStyle& s) { return SetLayer(kPointer, f, s); }
bool TGuideCore::SetMessageBox(const std::string& f, const TNavLayerStyle& s) { return SetLayer(kMsgBox, f, s); }
bool TGuideCore::SetHighLight(const std::string& f, const TNavLayerStyle& s) { return SetLayer(kHighLight, f, s); }

bool TGuideCore::SetTitleStyle(const TNavLayerStyle& style) {
  look_.TitleStyle = ParamsFromLayerStyle(style, look_.TitleStyle);
  return true;
}

void TGuideCore::SetHighlightRect(int x, int y, int width, int height) {
  highlight_ = TGuideRect{x + 1, y + 1, width, height};
}

bool TGuideCore::HighlightPath(const std::string& findPath) {
  // Without widgets there is nothing to find.
  (void)findPath;
  // SearchControl passes this on, so a step with a FindPath is recorded as not found unless a
  // derived class overrides one of the two.
  return false;
}

void TGuideCore::PlaceHighlight(int x, int y, int width, int height, std::uint8_t verAlign, std::uint8_t horAlign) {
  TParamsCfg s;
  s.X = x;
  s.Y = y;
  s.Width = width;
  s.Height = height;
  s.VerAlign = verAlign;
  s.HorAlign = horAlign;
  PlaceHighlightBy(s);
}

void TGuideCore::Refresh() {
  MarkLayout();
  Paint();
}

void TGuideCore::ProbeControlAtCursor(std::string& classPath, std::string& findPath, std::string& namePath,
                                      std::string& menuPath) {
  classPath.clear();
  findPath.clear();
  namePath.clear();
  menuPath.clear();
}

// ---- locating ----
bool TGuideCore::LocateTarget(TStepsCfg& step) {
  // Cleared before the search so that placement starts from the guide area and not from the
  // previous step's area. The text is set before the search as well, so it is right even if
  // nothing is found.
  highlight_ = {};
  SetTitle(step.Title);
  SetMessage(step.Content);
  ForgetFoundControl();
  return SearchTarget(step);
}

bool TGuideCore::SearchTarget(TStepsCfg& step) {
  if (!step.DesktopIcoNav.empty()) {
    // Another program's icon view cannot be read: a desktop icon is never found.
    Record("图标\"" + step.DesktopIcoNav + "\"导航失败！");
    return false;
  }
  const bool found = !step.FindPath.empty();
  if (found && !SearchControl(step)) {
    Record("步骤:" + step.ID + " 无法按路径：" + step.FindPath + " 找到对应控件！");
    return false;
  }
  // ApplyLook takes this style just together with an existing picture. Copying it here makes the
  // step's own placement count even when the step names no picture.
  look_.HighLightStyle = step.Look.HighLightStyle;
  // A menu path is resolved inside a found control, so without a FindPath it is ignored and the
  // style alone places the area.
  if (!found || step.MenuPath.empty()) {
    PlaceHighlightBy(look_.HighLightStyle);
    return true;
  }
  const TGuideRect r = ResolveMenuPath(step);
  // The resolved area already includes its offsets, so the highlight style is not applied on top.
  if (r.Width > 0) {
    highlight_ = r;
    return true;
  }
  Record("步骤:" + step.ID + " 按菜单路径：" + step.MenuPath + "找到了一个无效区域!");
  // SearchControl may have set the whole control as the area; clearing it avoids pointing at the
  // wrong place.
  highlight_ = {};
  return false;
}

// ---- stepping ----
bool TGuideCore::ApplyStep(int index) {
  // Dropped first and set again as the last action, so each failing return leaves no current step.
  ClearCurrent();
  MarkLayout();
  auto& steps = file_.Steps();
  if (index < 0 || index >= static_cast<int>(steps.size())) return false;
  const TStepsCfg& step = steps[static_cast<std::size_t>(index)];
  // Buttons are rebuilt just when the form changes, so buttons added by a module last through
  // steps of the same form. The starting methods clear shownFormID_ to force a rebuild.
  if (step.FormID != shownFormID_) {
    const TFaceConfig* form = file_.FindForm(step.FormID);
    if (!form) {
      Record("步骤ID=" + step.ID + "未找到对应的FormID");
      return false;
    }
    ClearButtons();
    for (const auto& def : form->Buttons) CreateButton(def);
    ApplyLook(form->Look);
    shownFormID_ = step.FormID;
  }
  ApplyLook(step.Look);
  current_ = index;
  return true;
}

// Returns true once the first step names a desktop icon, even if that icon is not found, so that
// Start does not fall back to a target window.
bool TGuideCore::DesktopStart() {
  auto& steps = file_.Steps();
  if (steps.empty()) {
    Record("没有步骤可以向导!");
    return false;
  }
  highlight_ = {};
  buttonFilter_ = nullptr;
  ClearCurrent();
  shownFormID_.clear();
  file_.ClearLastMsg();
  stepIndex_ = 0;
  if (steps[0].DesktopIcoNav.empty()) return false;
  DetachTarget();
  // Set before LocateTarget, because placement without a control is measured against this area.
  guideArea_ = WorkArea();
  if (!LocateTarget(steps[0])) {
    Log("无法获取桌面图标：" + steps[0].DesktopIcoNav);
  } else if (ApplyStep(0)) {
    active_ = true;
    ShowOverlay();
    MarkLayout();
    Paint();
    StartTracking(400);
  }
  return true;
}

// Drops the button filter, as Stop does, so a module has to set its filter after Start returns.
// The other hooks are kept.
void TGuideCore::Start() {
  if (DesktopStart()) return;
  buttonFilter_ = nullptr;
  ClearCurrent();
  shownFormID_.clear();
  file_.ClearLastMsg();
  highlight_ = {};
  stepIndex_ = 0;
  if (file_.Steps().empty()) {
    Record("未找到可展示的向导步骤");
    return;
  }
  if (!HasTarget()) throw std::runtime_error(kNoTarget);
  // Refreshes the guide area to the target's present bounds before anything is placed in it.
  ReattachTarget();
  if (!ApplyStep(0)) return;
  // The result is ignored on purpose: a step whose control is missing is still shown with its
  // text, and the failure has been recorded.
  LocateTarget(file_.Steps()[0]);
  active_ = true;
  ShowOverlay();
  FocusTarget();
  MarkLayout();
  Paint();
}

// No step is applied here. If no steps are loaded, a press on an "ACNext" button moves the index
// from 0 to 1, past the end, and closes the guide.
void TGuideCore::ShowCustomSteps() {
  shownFormID_.clear();
  file_.ClearLastMsg();
  file_.ClearID();
  stepIndex_ = 0;
  active_ = true;
  ShowOverlay();
  FocusTarget();
  MarkLayout();
  Paint();
}

void TGuideCore::Stop() {
  StopTracking();
  // Forgotten before file_.Clear() below, so CurrentStep cannot refer to a guide that has been
  // cleared.
  ClearCurrent();
  CloseMenuPopup();
  HideOverlay();
  highlight_ = {};
  active_ = false;
  buttonFilter_ = nullptr;
  file_.Clear();
}

void TGuideCore::NextStep() {
  CloseMenuPopup();
  file_.ClearLastMsg();
  if (TStepsCfg* step = CurrentStep()) {
    // The step being left is written to the history before its click, which may change the
    // target's state.
    file_.WriteHistory(step->ID);
    if (step->ExecuteTime == kExecWhenNext) ClickTarget();
  }
  ++stepIndex_;
  auto& steps = file_.Steps();
  // Going past the last step ends the guide: with 3 steps, index 2 becomes 3 and Stop runs.
  if (stepIndex_ >= static_cast<int>(steps.size())) {
    Stop();
    return;
  }
  const std::string id = steps[static_cast<std::size_t>(stepIndex_)].ID;
  if (!ApplyStep(stepIndex_)) {
    Record("步骤ID=" + id + "配置有错误！当前向导已终止！");
    Stop();
    return;
  }
  // Must follow ApplyStep, whose merged look placed an area of its own; this call clears that and
  // places the step's real one.
  LocateTarget(steps[static_cast<std::size_t>(stepIndex_)]);
  Paint();
  // This click comes after the paint, so the step is already on screen when the target reacts.
  if (TStepsCfg* step = CurrentStep(); step && step->ExecuteTime == kExecBeforeShow) ClickTarget();
}

// Going back writes no history and performs no clicks. From the first step the index becomes -1
// and the guide stops.
void TGuideCore::PriorStep() {
  CloseMenuPopup();
  file_.ClearLastMsg();
  --stepIndex_;
  auto& steps = file_.Steps();
  if (stepIndex_ < 0 || steps.empty()) {
    Stop();
    return;
  }
  // The index can lie beyond the list if fewer steps were loaded meanwhile: with 3 steps, 7
  // becomes 2.
  if (stepIndex_ >= static_cast<int>(steps.size())) stepIndex_ = static_cast<int>(steps.size()) - 1;
  const std::string id = steps[static_cast<std::size_t>(stepIndex_)].ID;
  if (!ApplyStep(stepIndex_)) {
    Record("步骤ID=" + id + "配置有错误！当前向导已终止！");
    Stop();
    return;
  }
  LocateTarget(steps[static_cast<std::size_t>(stepIndex_)]);
  Paint();
}

// ---- button actions ----
void TGuideCore::OpenWeb(const std::string& url) {
  IncMultiProcWebBrowser(0, url.c_str(), 0, "OpenMode=2;HideToolBar=0", "", "");
}

void TGuideCore::OpenStepURL() {
  TStepsCfg* step = CurrentStep();
  if (!step) return;
  std::string url = step->URL;
  if (openUrlHook_) {
    // The hook leaves this empty to keep the step's own address.
    std::string replaced;
    openUrlHook_(this, url, replaced);
    if (!replaced.empty()) url = replaced;
  }
  OpenWeb(url);
}

void TGuideCore::RunButtonAction(std::size_t index) {
  if (index >= buttons_.size() || buttons_[index].IsScrollPart) return;
  // The handlers may change the button list: work on copies.
  const std::string action = buttons_[index].Action;
  const std::string caption = buttons_[index].Caption;
  const TNavButtonActionEvent onClick = buttons_[index].OnClick;
  if (IsAction(action, "ACNext") || IsAction(action, "ACStart")) {
    NextStep();
  } else if (IsAction(action, "ACPreView")) {
    PriorStep();
  } else if (IsAction(action, "ACFinished")) {
    // The history is written before Stop, which clears the guide file it comes from.
    file_.WriteAllHistory();
    Stop();
  } else if (IsAction(action, "ACFinishedAndCloseAPP")) {
    file_.WriteAllHistory();
    Stop();
    // Called last, when the overlay is hidden and the history written, since it may end the
    // program.
    if (terminator_) terminator_();
  } else if (IsAction(action, "ACClose")) {
    Stop();
  } else if (IsAction(action, "ACOpenWeb")) {
    OpenStepURL();
  } else {
    std::string result;
    // The button's own handler wins over the guide's general one, and the two are not both called.
    // The fixed actions above reach neither.
    if (onClick) {
      onClick(this, action, result, caption);
    } else if (onButtonAction_) {
      onButtonAction_(this, action, result, caption);
    }
  }
  // Also reached after Stop, so an override of Paint has to cope with an inactive guide.
  Paint();
}

}  // namespace corvell

namespace corvell {

void TGuideCore::SetMessageLines(std::vector<std::string> lines, int visible) {
  messageLines_ = std::move(lines);
  totalLines_ = static_cast<int>(messageLines_.size());
  // Limited to the line count: 10 lines with room for 15 gives 10, and equal counts hide the
  // scroll parts.
  visibleLines_ = std::clamp(visible, 0, totalLines_);
  topLine_ = 0;
}

std::vector<std::string> TGuideCore::ShownMessageLines() const {
  // The top line may be -1 while the layout is marked, so it is raised to 0 before use as an
  // index.
  return VisibleLinesFrom(messageLines_, std::max(topLine_, 0), visibleLines_);
}

// The range is kept so that ScrollLines and DragThumbTo can move the thumb without a new layout.
void TGuideCore::SetThumbRange(int lowest, int highest) {
  thumbLowest_ = lowest;
  thumbHighest_ = highest;
  for (auto& b : buttons_)
    if (b.IsScrollPart && IsAction(b.Action, "PagePos"))
      b.Bounds.Y = ThumbTopFor(std::max(topLine_, 0), totalLines_, lowest, highest);
}

void TGuideCore::ScrollLines(int delta) {
  if (totalLines_ <= visibleLines_) return;
  topLine_ = ScrolledTop(std::max(topLine_, 0), delta, totalLines_);
  for (auto& b : buttons_)
    if (b.IsScrollPart && IsAction(b.Action, "PagePos"))
      b.Bounds.Y = ThumbTopFor(topLine_, totalLines_, thumbLowest_, thumbHighest_);
  Paint();
}

void TGuideCore::DragThumbTo(int y) {
  int thumbTop = 0;
  // The line and the thumb's top come from one call, so the text and the thumb agree.
  topLine_ = TopLineForThumb(y, thumbLowest_, thumbHighest_, totalLines_, &thumbTop);
  for (auto& b : buttons_)
    if (b.IsScrollPart && IsAction(b.Action, "PagePos")) b.Bounds.Y = thumbTop;
  Paint();
}

void TGuideCore::MouseMoveAt(int x, int y) {
  // Returning before the hover test keeps hovered_ on the thumb while the pointer strays, so
  // MouseRelease resets the right button.
  if (dragging_) {
    DragThumbTo(y - guideArea_.Y);
    return;
  }
  // Hit testing follows the rule of drawing: a button not drawn cannot be hovered or pressed.
  const THoverResult r =
      HoverTest(buttons_, x - guideArea_.X, y - guideArea_.Y, [this](const TButtonState& b) { return ButtonShown(b); });
  hovered_ = r.Index;
  if (r.Changed) Paint();
}

bool TGuideCore::MousePressAt(int x, int y) {
  const THoverResult r =
      HoverTest(buttons_, x - guideArea_.X, y - guideArea_.Y, [this](const TButtonState& b) { return ButtonShown(b); });
  hovered_ = r.Index;
  if (hovered_ < 0) return false;
  pressY_ = y;
  TButtonState& b = buttons_[static_cast<std::size_t>(hovered_)];
  b.State = 2;
  if (b.IsScrollPart) {
    if (totalLines_ > visibleLines_) {
      const bool down = IsAction(b.Action, "PageDown"), up = IsAction(b.Action, "PageUp");
      if (IsAction(b.Action, "PagePos")) {
        dragging_ = true;
      } else if (down || up) {
        repeating_ = hovered_;
        // The first line scrolls at once, the next after 500 ms, and RepeatTick then shortens the
        // interval to 200 ms. A timer already running is not restarted.
        if (!RepeatTimerRunning()) StartRepeatTimer(500);
        ScrollLines(down ? 1 : -1);
        // ScrollLines has already painted.
        return true;
      }
    }
  }
  Paint();
  return true;
}

void TGuideCore::RepeatTick() {
  // Repeating ends when the button is gone, has left the pressed state 2, or all lines fit. The
  // index is checked first because the list may have shrunk since the press.
  const bool acts = repeating_ >= 0 && repeating_ < static_cast<int>(buttons_.size()) &&
                    buttons_[static_cast<std::size_t>(repeating_)].State == 2 && totalLines_ > visibleLines_;
  if (!acts) {
    repeating_ = -1;
    StopRepeatTimer();
    return;
  }
  StartRepeatTimer(200);
  ScrollLines(IsAction(buttons_[static_cast<std::size_t>(repeating_)].Action, "PageDown") ? 1 : -1);
}

void TGuideCore::MouseRelease() {
  // Dragging and repeating end before any action runs, since an action may replace the buttons or
  // stop the guide.
  dragging_ = false;
  repeating_ = -1;
  StopRepeatTimer();
  // With no button under the pointer there is no action, so moving off before letting go cancels
  // the press.
  if (hovered_ < 0 || hovered_ >= static_cast<int>(buttons_.size())) {
    Paint();
    return;
  }
  const std::size_t index = static_cast<std::size_t>(hovered_);
  buttons_[index].State = 1;
  if (!buttons_[index].IsScrollPart)
    RunButtonAction(index);  // paints
  else
    Paint();
}

}  // namespace corvell
