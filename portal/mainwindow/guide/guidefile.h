#pragma once
// Guide files and their history, free of Qt.
//
// A guide file is an XML document (UTF-8, or GBK when its declaration says so) whose root
// carries the guide's ID and holds the looks of the overlay ("Forms") and the ordered steps
// ("GuideSteps"). The history file is an INI file beside it: section = guide ID, key = step
// ID, value "1" for every step the user has passed, so that the next load shows only what
// is new.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "guide/funnavintf.h"

namespace pugi {
class xml_node;
}

namespace corvell {

inline constexpr const char* kGuideDefaultFontName = "宋体";

// Four edges (left, top, right, bottom).
struct TGuideEdges {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TGuideEdges&, const TGuideEdges&) = default;
};

// A rectangle (x, y, width, height).
struct TGuideRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool IsEmpty() const { return Width <= 0 && Height <= 0; }
  friend bool operator==(const TGuideRect&, const TGuideRect&) = default;
};

struct TNavFont {
  std::string Name;
  int Size = 0;
  std::uint32_t Color = 0;  // ARGB
  friend bool operator==(const TNavFont&, const TNavFont&) = default;
};
// "宋体", 12 points, opaque black.
TNavFont DefaultNavFont();

struct TParamsCfg {
  std::uint8_t VerAlign = 0;  // 0 top, 1 middle, 2 bottom
  std::uint8_t HorAlign = 0;  // 0 left, 1 middle, 2 right
  int X = 0, Y = 0;
  int Width = 0, Height = 0;
  int KeyColor = 0;  // $00BBGGRR
  std::uint8_t AlphaBlend = 0;
  TGuideEdges Margins;
  TGuideEdges ExtendRect;
  TNavFont Font;
  std::uint8_t Visible = 0;
  friend bool operator==(const TParamsCfg&, const TParamsCfg&) = default;
};

// The complete look of the overlay.
struct TContentCfg {
  std::string MaskImage;
  TParamsCfg MaskStyle;
  std::string HighLightImage;
  TParamsCfg HighLightStyle;
  std::string PointerImage;
  TParamsCfg PointerStyle;
  std::string MsgBoxImage;
  TParamsCfg TitleStyle;
  TParamsCfg MessageStyle;
  TParamsCfg ScrollBarStyle;
  friend bool operator==(const TContentCfg&, const TContentCfg&) = default;
};
// The default look with its pictures under the program folder ("Guide/Image/...").
TContentCfg DefaultLook(const std::string& programFolder);

// A loaded picture as the guide needs to know it; the overlay supplies the real one.
class TGuidePicture {
 public:
  virtual ~TGuidePicture() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

inline constexpr std::uint8_t kContainerForm = 0;     // RCForm
inline constexpr std::uint8_t kContainerMsgBox = 1;   // RCMsgBox
inline constexpr std::uint8_t kContainerMsgArea = 2;  // RCMsgArea

struct TButtonState {
  std::uint8_t State = 0;  // 0 normal, 1 hovered, 2 pressed
  std::string Action;
  int StateWidth = 0, StateHeight = 0;
  TGuideRect Bounds;
  std::uint8_t Enabled = 0, Visible = 0;
  std::string Image;
  std::string Caption;
  std::shared_ptr<TGuidePicture> Picture;
  std::uint8_t IsScrollPart = 0;
  int Rotation = 0;
  TNavButtonFilter OnVisible;
  TParamsCfg Style;
  std::uint8_t Container = kContainerForm;
  TNavButtonActionEvent OnClick;
};

struct TFaceConfig {
  std::string ID;
  TContentCfg Look;
  std::vector<TButtonState> Buttons;
};

inline constexpr std::uint8_t kExecNone = 0;        // ENone
inline constexpr std::uint8_t kExecBeforeShow = 1;  // EBeforeShow
inline constexpr std::uint8_t kExecWhenNext = 2;    // EWhenNext

struct TStepsCfg {
  std::string ID;
  std::string FormID;
  std::string Title;
  std::string Content;
  std::string URL;
  TContentCfg Look;
  std::string MenuPath;
  std::uint8_t ExecuteTime = kExecNone;
  std::uint8_t ExecuteType = 0;  // ETNone, ETClick, ETMenuSelect, ETDoExecuteFunc
  std::string FindPath;
  std::string FuncCode;
  std::string RunParams;
  int ShowFlag = 0;  // 0 once, 1 always, 2 once and only when its target is found at load
  std::string FunCaption;
  std::string DesktopIcoNav;
  std::string ShowParams;
};

// ---- value readers (attributes of one element) ----
namespace guidexml {

// The direct child element of that exact name (comments are never matched).
pugi::xml_node Child(const pugi::xml_node& parent, const char* name);
// Text: trimmed; empty or absent leaves the field; "\n" pairs become CR LF. True when set.
bool ReadText(const pugi::xml_node& node, const char* name, std::string& field);
// Decimal, or hexadecimal after a leading "$". Nullopt-like: false when it does not convert.
bool ParseInt(std::string_view text, int& value);
bool ReadInt(const pugi::xml_node& node, const char* name, int& field);
// A $00BBGGRR value stored as opaque ARGB.
bool ReadColor(const pugi::xml_node& node, const char* name, std::uint32_t& field);
std::uint32_t ColorToArgb(std::uint32_t bgr);
// Up to four integers separated by ","; a piece that does not convert gives 0; missing
// pieces leave their fields.
bool ReadRect(const pugi::xml_node& node, const char* name, int* fields /* 4 */);
bool ReadEdges(const pugi::xml_node& node, const char* name, TGuideEdges& field);
// 1 when absent, "1" or "true" (any case); else 0.
std::uint8_t ReadVisible(const pugi::xml_node& node, const char* name);
// The index of the name among names (ASCII case ignored); the field is left for others.
bool ReadEnum(const pugi::xml_node& node, const char* name, std::initializer_list<const char*> names,
              std::uint8_t& field);

}  // namespace guidexml

// True for "/..." and for drive names ("C:\...", a ':' as the second character).
bool IsGuideAbsolutePath(std::string_view path);
// The history file of a guide file: the text after the last "." of its name replaced by
// "His" (".His" appended when the name has none).
std::string GuideHistoryPath(const std::string& guideFile);

// The guide's content: forms, steps, history, messages.
class TGuideFile {
 public:
  using FontInstalledTest = std::function<bool(const std::string& family)>;
  using LocateStep = std::function<bool(TStepsCfg& step)>;
  using LogSink = std::function<void(const std::string& text)>;

  // programFolder: where "Guide/..." lies (the installation folder when empty).
  explicit TGuideFile(std::string programFolder = {});

  bool LoadGuide(const std::string& folder, const std::string& fileName);
  bool LoadStepsFile(const std::string& folder, const std::string& fileName, int& count);
  bool LoadStepsXml(const std::string& xmlText, int& count);

  // ---- history ----
  // The history path in force: that of the loaded file, else "Guide/GuideHis.dat" under the
  // program folder.
  std::string HistoryPath() const;
  void WriteHistory(const std::string& stepID);
  void WriteAllHistory();
  std::set<std::string> ReadHistory() const;

  // ---- messages ----
  // Sets the last message and logs it.
  void Record(const std::string& text);
  // Written to the log sink while the core library's debug flag is on.
  void Log(const std::string& text) const;
  const std::string& LastMsg() const { return lastMsg_; }
  void ClearLastMsg() { lastMsg_.clear(); }

  // Discards forms and steps.
  void Clear();

  const std::string& ID() const { return id_; }
  void ClearID() { id_.clear(); }
  std::vector<TFaceConfig>& Forms() { return forms_; }
  std::vector<TStepsCfg>& Steps() { return steps_; }
  const TFaceConfig* FindForm(const std::string& id) const;
  const std::string& Folder() const { return folder_; }
  const std::string& FilePath() const { return filePath_; }
  const std::string& ProgramFolder() const { return programFolder_; }
  const TContentCfg& DefaultContent() const { return defaultLook_; }

  // Reads the look elements of a form or step element into the look.
  void ReadLook(const pugi::xml_node& node, TContentCfg& look) const;
  // The font face, or "宋体" when that family is not installed.
  std::string FontFace(const std::string& name) const;
  // A picture path by the guide's rules (folder, then program folder); false leaves it.
  bool ReadPicture(const pugi::xml_node& node, const char* name, std::string& field) const;

  // Seams: the font test (all installed by default), the locate of show-flag-2 steps
  // (nothing found by default), the log sink (the core library's debug log by default).
  void SetFontInstalledTest(FontInstalledTest test) { fontInstalled_ = std::move(test); }
  void SetLocateStep(LocateStep locate) { locate_ = std::move(locate); }
  void SetLogSink(LogSink sink) { sink_ = std::move(sink); }

 private:
  bool LoadGuideFile(const std::string& folder, const std::string& fileName);
  bool LoadStepsXmlImpl(const std::string& xmlText, int& count);
  void ReadFont(const pugi::xml_node& node, TNavFont& font) const;

  std::string programFolder_;
  std::string id_;
  std::vector<TFaceConfig> forms_;
  std::vector<TStepsCfg> steps_;
  std::string folder_;
  std::string filePath_;
  std::string historyPath_;
  std::string lastMsg_;
  TContentCfg defaultLook_;
  FontInstalledTest fontInstalled_;
  LocateStep locate_;
  LogSink sink_;
};

}  // namespace corvell
