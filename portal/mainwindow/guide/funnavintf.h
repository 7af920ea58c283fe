#pragma once
// The step guide as modules receive it: IFunctionNavInterface and its variant for the
// assistant's guides, IFunctionNavInterfaceEx. Header only, free of Qt headers; a module
// includes it and takes a guide from the program's export GetFunNavigation.
//
// Texts are UTF-8. Colours given through the interface are $00BBGGRR values. The guide's
// reference count is the owner's business: a guide made with an owner lives until its
// owner ends it and AddRef/Release count nothing; a guide made without an owner is freed
// by its last Release. Everything runs on the GUI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "sorrel/intf.h"

class QWidget;

namespace corvell {

class IFunctionNavInterface;

// A button whose action has no fixed meaning: (the guide, Action, Result (cleared before
// the call), Caption). A button's own OnClick has the same type.
using TNavButtonActionEvent = std::function<void(IFunctionNavInterface* sender, const std::string& action,
                                                 std::string& result, const std::string& caption)>;
// Whether a button is shown: (Action, Caption, which may be changed). A button's own
// OnVisible has the same type.
using TNavButtonFilter = std::function<bool(const std::string& action, std::string& caption)>;
// May replace the address the open-web action opens: (the guide, URL, NewURL).
using TNavOpenURLHook = std::function<void(IFunctionNavInterface* sender, const std::string& url, std::string& newUrl)>;
// The assistant's filter of found controls: (ShowParams) → accepted.
using TNavAgentFilter = std::function<bool(const std::string& showParams)>;

// A font as the interface passes it: face name, size in points, colour $00BBGGRR.
struct TNavFontRec {
  std::string Name;
  int Size = 0;
  std::uint32_t Color = 0;
};

// Placement and style of one layer.
struct TNavLayerStyle {
  std::uint8_t VerAlign = 0;  // 0 top, 1 middle, 2 bottom
  std::uint8_t HorAlign = 0;  // 0 left, 1 middle, 2 right
  int X = 0, Y = 0, Width = 0, Height = 0;
  int KeyColor = 0;    // $00BBGGRR
  int AlphaBlend = 0;  // its low byte is used
  int Margins[4] = {0, 0, 0, 0};     // left, top, right, bottom
  int ExtendRect[4] = {0, 0, 0, 0};  // left, top, right, bottom
  TNavFontRec Font;
};

// A button to put on the overlay.
struct TNavButtonDef {
  std::string Action;
  std::string Caption;
  std::uint8_t Container = 0;  // 0 the guide area, 1 the message box, 2 the message text
  std::uint8_t VerAlign = 0;
  std::uint8_t HorAlign = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  TNavFontRec Font;
  std::uint8_t Enabled = 1;
  std::uint8_t Visible = 1;
  std::string Image;  // picture path; "" takes the default button picture
  TNavButtonFilter OnVisible;
  TNavButtonActionEvent OnClick;
};

class IFunctionNavInterface : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{0E900BF8-1F69-4AAD-A2D6-9266960DAC42}");

  virtual std::string GetLastMsg() = 0;  // the last recorded message
  virtual std::string GetGuideID() = 0;
  virtual TNavButtonActionEvent GetOnButtonAction() = 0;
  virtual void SetOnButtonAction(TNavButtonActionEvent event) = 0;
  virtual std::string GetTitle() = 0;
  virtual void SetTitle(const std::string& value) = 0;
  virtual std::string GetMessage() = 0;
  virtual void SetMessage(const std::string& value) = 0;
  virtual void SetButtonFilter(TNavButtonFilter filter) = 0;
  virtual TNavButtonFilter GetButtonFilter() = 0;
  virtual TNavOpenURLHook GetOnOpenURL() = 0;
  virtual void SetOnOpenURL(TNavOpenURLHook hook) = 0;
  virtual bool IsActive() = 0;
  // Attaches to a target window; nullptr detaches.
  virtual void SetTarget(QWidget* control) = 0;
  // A left click at the centre of the highlighted area.
  virtual void ClickTarget() = 0;
  virtual bool LoadGuide(const std::string& folder, const std::string& fileName) = 0;
  // Shows the first step. Without a target it raises std::runtime_error("向导中未设置目标窗口").
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // Start on the control (raises as Start does).
  virtual void StartOn(QWidget* control) = 0;
  virtual void NextStep() = 0;
  virtual void PriorStep() = 0;
  virtual bool SetMaskLayer(const std::string& fileName, const TNavLayerStyle& style) = 0;
  virtual bool SetPointer(const std::string& fileName, const TNavLayerStyle& style) = 0;
  virtual bool SetMessageBox(const std::string& fileName, const TNavLayerStyle& style) = 0;
  virtual bool SetHighLight(const std::string& fileName, const TNavLayerStyle& style) = 0;
  virtual bool SetTitleStyle(const TNavLayerStyle& style) = 0;
  virtual bool AddButton(const TNavButtonDef& def) = 0;
  virtual void ClearButtons() = 0;
  virtual void HighlightControl(QWidget* control) = 0;
  virtual void SetHighlightRect(int x, int y, int width, int height) = 0;
  virtual bool HighlightPath(const std::string& findPath) = 0;
  virtual void PlaceHighlight(int x, int y, int width, int height, std::uint8_t verAlign, std::uint8_t horAlign) = 0;
  virtual void Refresh() = 0;
  // Shows the overlay without steps (raises as Start does without a control or main form).
  virtual void ShowCustom(QWidget* control) = 0;
  virtual void ProbeControlAtCursor(std::string& classPath, std::string& findPath, std::string& namePath,
                                    std::string& menuPath) = 0;
  virtual bool LoadStepsFile(const std::string& folder, const std::string& fileName, int& count) = 0;
  virtual bool LoadStepsXml(const std::string& xmlText, int& count) = 0;

 protected:
  ~IFunctionNavInterface() = default;
};

class IFunctionNavInterfaceEx : public IFunctionNavInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{3D0BE0CE-B60B-4D65-9DD4-EAEBE52B03C2}");

  virtual void SetAgentFilter(TNavAgentFilter filter) = 0;
  virtual TNavAgentFilter GetAgentFilter() = 0;

 protected:
  ~IFunctionNavInterfaceEx() = default;
};

}  // namespace corvell
