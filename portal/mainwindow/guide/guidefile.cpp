/*
 * Turns a guide XML file into overlay forms and ordered steps held in memory, and filters those
 * steps against an INI record of what has been shown. LoadGuide checks the folder and file, reads
 * the ID and the forms, then hands the same path to LoadStepsFile, which needs that ID and those
 * forms in place. Looks are layered: defaults, then an inherited form, then the form's own
 * elements, then the step's. The value readers support this by leaving a field alone when its
 * attribute is absent, so the value from the layer below shows through. WriteHistory stores step
 * IDs that a later load will skip.
 */
#include "guide/guidefile.h"

#include <algorithm>
#include <climits>
#include <exception>

#include <pugixml.hpp>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/xmldoc.h"
#include "win/files.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

// Replaces each backslash followed by "n" with CR LF; a backslash before another character, or at
// the very end, is copied as it is. There is no escape for a literal pair: two backslashes and an
// "n" give one backslash and a line break.
std::string ReplaceBackslashN(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Keeps empty pieces, so positions stay meaningful: "1,,3" gives "1", "" and "3", a trailing comma
// adds an empty last piece, and an empty text gives one empty piece.
std::vector<std::string> SplitComma(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(',', start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// The program folder with a trailing "/".
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// No document element: pugixml's own verdict on the text (declaration and comments alone).
bool HasNoRootElement(const std::string& text) {
  // Parses the text a second time purely to obtain pugixml's status code, which tells a text
  // without a root from one that is malformed.
  pugi::xml_document doc;
  const auto r = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  return r.status == pugi::status_no_document_element;
}

// Parses a guide text; nullptr when it has no root element. Other faults raise.
std::unique_ptr<pugi::xml_document> ParseGuideText(const std::string& text) {
  try {
    auto doc = brantle::LoadXmlDocumentFromXML(text);
    // A missing root can show up as a document without an element or as an exception, so both
    // paths are mapped to nullptr. Callers can then report it apart from a syntax error, which
    // goes on up as an exception.
    if (!doc->document_element()) return nullptr;
    return doc;
  } catch (const std::exception&) {
    if (HasNoRootElement(text)) return nullptr;
    throw;
  }
}

}  // namespace

TNavFont DefaultNavFont() { return TNavFont{kGuideDefaultFontName, 12, 0xFF000000u}; }

// Lowest layer of every look. Only the mask, highlight, title and message styles get a font here;
// the pointer and scroll bar styles keep an empty one. The highlight starts hidden and becomes
// visible through a HighLight element, see ReadLook.
TContentCfg DefaultLook(const std::string& programFolder) {
  const std::string base = WithSlash(programFolder.empty() ? win::InstallDir() : programFolder);
  TContentCfg look;
  look.MaskImage = win::NativePath("Guide/Image/maskBackground.png", base);
  look.MaskStyle.AlphaBlend = 100;
  look.HighLightImage = win::NativePath("Guide/Image/HighLight.png", base);
  look.HighLightStyle.KeyColor = 0xFFFFFF;
  look.HighLightStyle.VerAlign = 1;
  look.HighLightStyle.HorAlign = 1;
  look.HighLightStyle.Visible = 0;
  look.PointerImage = win::NativePath("Guide/Image/Pointer.png", base);
  look.MsgBoxImage = win::NativePath("Guide/Image/MessageBox.png", base);
  look.MaskStyle.Font = DefaultNavFont();
  look.HighLightStyle.Font = DefaultNavFont();
  look.TitleStyle.Font = DefaultNavFont();
  look.MessageStyle.Font = DefaultNavFont();
  return look;
}

// ---- value readers ----
namespace guidexml {

// Walks direct children only and returns a null node when nothing matches. A null parent has no
// children, so it gives a null node too, and callers can test the result as a condition.
pugi::xml_node Child(const pugi::xml_node& parent, const char* name) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && std::string_view(n.name()) == name) return n;
  return {};
}

bool ReadText(const pugi::xml_node& node, const char* name, std::string& field) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return false;
  // Trimming comes before the line break replacement, so a "\n" pair at either end of the
  // attribute survives as a real CR LF instead of being trimmed away.
  std::string text = win::Trim(a.value());
  if (text.empty()) return false;
  field = ReplaceBackslashN(std::move(text));
  return true;
}

// Accepts an optional sign, then an optional "$", then digits up to the end of the text: "-$10"
// gives -16, while "$-10", "12px" and a lone "+" fail. The value is written only on success, which
// lets ReadInt pass the caller's field straight in and keep its old content on failure.
bool ParseInt(std::string_view raw, int& value) {
  const std::string text = win::Trim(raw);
  if (text.empty()) return false;
  std::size_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return false;
    v = v * base + d;
    // Checked after every digit, so the accumulator stays far below the limit of long long however
    // long the text is.
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (negative) v = -v;
  // Hexadecimal values fill all 32 bits ($FFFFFFFF is -1), decimal ones stay in range.
  if (base == 16 && v > INT_MAX) v -= 0x100000000LL;
  if (v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

bool ReadInt(const pugi::xml_node& node, const char* name, int& field) {
  std::string text;
  if (!ReadText(node, name, text)) return false;
  return ParseInt(text, field);
}

// Swaps the red and blue bytes and forces the alpha to FF; the top byte of the input is dropped.
// For example $0000FF, pure red with red in the low byte, becomes 0xFFFF0000.
std::uint32_t ColorToArgb(std::uint32_t bgr) {
  const std::uint32_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

bool ReadColor(const pugi::xml_node& node, const char* name, std::uint32_t& field) {
  int value = 0;
  if (!ReadInt(node, name, value)) return false;
  // Colours such as $FFFFFFFF arrive as negative integers; the cast to unsigned restores the same
  // 32 bits before the bytes are taken apart.
  field = ColorToArgb(static_cast<std::uint32_t>(value));
  return true;
}

// Pieces are matched to fields by position, and a fifth or later piece is ignored. With fields
// 1,2,3,4 the text "10,,30" gives 10,0,30,4: the empty piece becomes 0, the missing fourth keeps
// its value. The caller must supply room for four integers.
bool ReadRect(const pugi::xml_node& node, const char* name, int* fields) {
  std::string text;
  if (!ReadText(node, name, text)) return false;
  const auto parts = SplitComma(text);
  for (std::size_t i = 0; i < parts.size() && i < 4; ++i) {
    int v = 0;
    fields[i] = ParseInt(parts[i], v) ? v : 0;
  }
  return true;
}

bool ReadEdges(const pugi::xml_node& node, const char* name, TGuideEdges& field) {
  // Seeded with the current edges, so a short list such as "5,6" changes left and top and keeps
  // the inherited right and bottom.
  int v[4] = {field.Left, field.Top, field.Right, field.Bottom};
  if (!ReadRect(node, name, v)) return false;
  field = TGuideEdges{v[0], v[1], v[2], v[3]};
  return true;
}

// Reads the attribute directly instead of through ReadText, because absent and empty must differ
// here: absent means 1, while an attribute that is present but blank means 0.
std::uint8_t ReadVisible(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return 1;
  const std::string text = win::Trim(a.value());
  return text == "1" || win::SameTextAscii(text, "true") ? 1 : 0;
}

// The position in the list is the stored value, so the order of names at each call must match the
// numbering of the field it fills. {"VATop", "VAMid", "VABottom"} turns "vamid" into 1.
bool ReadEnum(const pugi::xml_node& node, const char* name, std::initializer_list<const char*> names,
              std::uint8_t& field) {
  std::string text;
  if (!ReadText(node, name, text)) return false;
  std::uint8_t index = 0;
  for (const char* candidate : names) {
    if (win::SameTextAscii(text, candidate)) {
      field = index;
      return true;
    }
    ++index;
  }
  return false;
}

}  // namespace guidexml

using namespace guidexml;

// Judges the text alone and does not touch the disk. Any second character ":" qualifies, so
// "C:guide.xml" counts as absolute as well.
bool IsGuideAbsolutePath(std::string_view path) {
  return (!path.empty() && path.front() == '/') || (path.size() >= 2 && path[1] == ':');
}

std::string GuideHistoryPath(const std::string& guideFile) {
  const std::size_t slash = guideFile.find_last_of("/\\");
  const std::size_t dot = guideFile.rfind('.');
  // A dot before the last separator belongs to a folder name, not to an extension: "a.b/guide"
  // becomes "a.b/guide.His", while "a.b/guide.xml" becomes "a.b/guide.His" by replacement.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return guideFile + ".His";
  return guideFile.substr(0, dot) + ".His";
}

// ---- TGuideFile ----
TGuideFile::TGuideFile(std::string programFolder)
    : programFolder_(WithSlash(programFolder.empty() ? win::InstallDir() : std::move(programFolder))),
      defaultLook_(DefaultLook(programFolder_)),
      sink_([](const std::string& text) { brantle::WriteDebugLog(text); }) {}

// For results that a caller may want through LastMsg(). The message is kept even when debug
// logging is off, whereas Log on its own leaves no trace then.
void TGuideFile::Record(const std::string& text) {
  lastMsg_ = text;
  Log(text);
}

void TGuideFile::Log(const std::string& text) const {
  if (!brantle::IsDebug() || !sink_) return;
  sink_(text);
}

// Leaves the ID, the paths and the last message alone, so history can still be read and written
// afterwards. Pointers from FindForm and references into the steps are invalid after this.
void TGuideFile::Clear() {
  forms_.clear();
  steps_.clear();
}

// Compares IDs exactly, including case, and returns the first match, so of two forms with the same
// ID the earlier one wins. The pointer refers into forms_ and does not survive a later push_back
// there.
const TFaceConfig* TGuideFile::FindForm(const std::string& id) const {
  for (const auto& f : forms_)
    if (f.ID == id) return &f;
  return nullptr;
}

std::string TGuideFile::FontFace(const std::string& name) const {
  // Without an installed-font test the name is accepted unchanged.
  if (fontInstalled_ && !fontInstalled_(name)) return kGuideDefaultFontName;
  return name;
}

// Overlays a font: each attribute that is absent or does not convert keeps what the caller put in,
// which is how buttons take over the font of their group.
void TGuideFile::ReadFont(const pugi::xml_node& node, TNavFont& font) const {
  std::string face;
  if (ReadText(node, "FontName", face)) font.Name = FontFace(face);
  ReadInt(node, "FontSize", font.Size);
  ReadColor(node, "FontColor", font.Color);
}

// Chooses among files that exist, so the field is never replaced by a path to a missing picture.
// An absolute candidate found through the guide folder wins outright; a relative one gives way to
// an existing file of that name under the program folder. Depends on folder_, which LoadGuideFile
// sets before any look is read.
bool TGuideFile::ReadPicture(const pugi::xml_node& node, const char* name, std::string& field) const {
  std::string value;
  if (!ReadText(node, name, value)) return false;
  const std::string underProgram = win::NativePath(value, programFolder_);
  const std::string candidate = brantle::GetExistsFullImagePath(folder_, value);
  if (!candidate.empty() && win::FileExists(candidate)) {
    if (IsGuideAbsolutePath(candidate)) {
      field = candidate;
    } else {
      field = win::FileExists(underProgram) ? underProgram : candidate;
    }
    return true;
  }
  if (win::FileExists(underProgram)) {
    field = underProgram;
    return true;
  }
  return false;
}

// Overlays one element's settings on the look passed in; elements that are absent leave their part
// untouched. LoadGuideFile calls it for forms and LoadStepsXmlImpl for steps, so both accept the
// same look elements.
void TGuideFile::ReadLook(const pugi::xml_node& node, TContentCfg& look) const {
  if (pugi::xml_node mask = Child(node, "MaskLayer")) {
    // The mask's AlphaBlend counts only together with an Image that was found; otherwise the
    // inherited picture and opacity stay as a pair.
    if (ReadPicture(mask, "Image", look.MaskImage)) {
      int alpha = look.MaskStyle.AlphaBlend;
      // Only the low eight bits are kept, so 300 becomes 44 (300 - 256).
      if (ReadInt(mask, "AlphaBlend", alpha)) look.MaskStyle.AlphaBlend = static_cast<std::uint8_t>(alpha & 0xFF);
    }
  }
  if (pugi::xml_node pointer = Child(node, "Pointer")) {
    ReadPicture(pointer, "Image", look.PointerImage);
    ReadEdges(pointer, "ExtendRect", look.PointerStyle.ExtendRect);
    ReadEdges(pointer, "Margins", look.PointerStyle.Margins);
  }
  if (pugi::xml_node box = Child(node, "MessageBox")) {
    ReadPicture(box, "Image", look.MsgBoxImage);
    // The size and margins of the whole box are stored in MessageStyle, the same style that the
    // Message element fills with its font and alignment further down.
    ReadInt(box, "Width", look.MessageStyle.Width);
    ReadInt(box, "Height", look.MessageStyle.Height);
    ReadEdges(box, "Margins", look.MessageStyle.Margins);
    auto textStyle = [this](const pugi::xml_node& n, TParamsCfg& style) {
      ReadEdges(n, "ExtendRect", style.ExtendRect);
      ReadFont(n, style.Font);
      ReadEnum(n, "VerAlign", {"VATop", "VAMid", "VABottom"}, style.VerAlign);
      ReadEnum(n, "HorAlign", {"HALeft", "HAMid", "HARight"}, style.HorAlign);
    };
    if (pugi::xml_node title = Child(box, "Title")) textStyle(title, look.TitleStyle);
    if (pugi::xml_node message = Child(box, "Message")) textStyle(message, look.MessageStyle);
    if (pugi::xml_node bar = Child(box, "ScrollBar")) {
      ReadEdges(bar, "ExtendRect", look.ScrollBarStyle.ExtendRect);
      ReadEdges(bar, "Margins", look.ScrollBarStyle.Margins);
    }
  }
  if (pugi::xml_node light = Child(node, "HighLight")) {
    ReadPicture(light, "Image", look.HighLightImage);
    int alpha = look.HighLightStyle.AlphaBlend;
    if (ReadInt(light, "AlphaBlend", alpha)) look.HighLightStyle.AlphaBlend = static_cast<std::uint8_t>(alpha & 0xFF);
    ReadFont(light, look.HighLightStyle.Font);
    ReadEdges(light, "ExtendRect", look.HighLightStyle.ExtendRect);
    ReadEdges(light, "Margins", look.HighLightStyle.Margins);
    // Assigned whenever a HighLight element is present, so an element without a Visible attribute
    // switches the highlight on, even if the inherited look had it off.
    look.HighLightStyle.Visible = ReadVisible(light, "Visible");
  }
}

// Turns exceptions into a recorded message and a false result. Whatever stage fails, forms and
// steps are emptied, so callers do not meet a partly loaded guide.
bool TGuideFile::LoadGuide(const std::string& folder, const std::string& fileName) {
  bool ok = false;
  try {
    ok = LoadGuideFile(folder, fileName);
  } catch (const std::exception& e) {
    Record(std::string("解析文件错误:") + e.what());
    ok = false;
  }
  if (!ok) Clear();
  return ok;
}

bool TGuideFile::LoadGuideFile(const std::string& folderArg, const std::string& fileNameArg) {
  std::string folder = win::Trim(folderArg);
  if (folder.empty()) folder = programFolder_;
  // Set first because ReadPicture resolves pictures against it while the forms and steps are being
  // read.
  folder_ = folder;
  if (!win::DirectoryExists(folder)) {
    Record("传入的路径不正确：" + folder);
    return false;
  }
  Clear();
  defaultLook_ = DefaultLook(programFolder_);
  id_.clear();
  lastMsg_.clear();

  const std::string name = win::Trim(fileNameArg);
  const std::string path = IsGuideAbsolutePath(name) ? win::NativePath(name) : win::NativePath(name, WithSlash(folder));
  // Cleared until the new file is known to exist; in between HistoryPath() falls back to the
  // shared file under the program folder instead of the previous guide's history.
  historyPath_.clear();
  if (name.empty() || !win::FileExists(path)) {
    Record("文件" + path + " 不存在！");
    return false;
  }
  filePath_ = path;
  historyPath_ = GuideHistoryPath(path);

  const auto bytes = win::ReadFileBytes(path);
  // The file may vanish or be unreadable after the existence check, so the read is tested on its
  // own.
  if (!bytes) {
    Record("文件" + path + " 不存在！");
    return false;
  }
  const auto doc = ParseGuideText(*bytes);
  if (!doc) {
    Log("未找到ＸＭＬ根结点！");
    return false;
  }
  const pugi::xml_node root = doc->document_element();
  ReadText(root, "ID", id_);
  if (id_.empty()) {
    Record("Guide中ID未定义");
    return false;
  }
  const pugi::xml_node forms = Child(root, "Forms");
  if (!forms) {
    Record("Guide中未找到Forms定义");
    return false;
  }
  // Every element under Forms counts as a form whatever its tag name, and one without an ID is
  // skipped without a message.
  for (pugi::xml_node f = forms.first_child(); f; f = f.next_sibling()) {
    if (f.type() != pugi::node_element) continue;
    TFaceConfig face;
    if (!ReadText(f, "ID", face.ID)) continue;
    face.Look = defaultLook_;
    std::string inherited;
    if (ReadText(f, "Inherited", inherited)) {
      // Only forms read earlier can be inherited, so a base must come first in the file. The look
      // is copied but the buttons are not. An unknown base is recorded and the form goes on with
      // the default look.
      if (const TFaceConfig* base = FindForm(inherited)) {
        face.Look = base->Look;
      } else {
        Record("Guide中未找到Inherited定义的被继承窗口！");
      }
    }
    ReadLook(f, face.Look);
    if (pugi::xml_node buttons = Child(f, "Buttons")) {
      // Button fonts start from the default font rather than the form's look, then take the
      // attributes of Buttons, then those of the single button.
      TNavFont buttonFont = DefaultNavFont();
      ReadFont(buttons, buttonFont);
      for (pugi::xml_node b = buttons.first_child(); b; b = b.next_sibling()) {
        if (b.type() != pugi::node_element) continue;
        TButtonState def;
        ReadText(b, "Action", def.Action);
        ReadText(b, "Caption", def.Caption);
        ReadPicture(b, "Image", def.Image);
        ReadEnum(b, "Container", {"RCForm", "RCMsgBox", "RCMsgArea"}, def.Container);
        ReadEnum(b, "VerAlign", {"VATop", "VAMid", "VABottom"}, def.Style.VerAlign);
        ReadEnum(b, "HorAlign", {"HALeft", "HAMid", "HARight"}, def.Style.HorAlign);
        ReadInt(b, "x", def.Style.X);
        ReadInt(b, "y", def.Style.Y);
        ReadInt(b, "Width", def.Style.Width);
        ReadInt(b, "Height", def.Style.Height);
        def.Style.Font = buttonFont;
        ReadFont(b, def.Style.Font);
        def.Enabled = 1;
        def.Visible = 1;
        face.Buttons.push_back(std::move(def));
      }
    }
    forms_.push_back(std::move(face));
  }
  // Forms and steps share one file, which is read again here for its steps. The count is dropped:
  // a guide with nothing new still loads successfully, with an empty step list.
  int count = 0;
  return LoadStepsFile(folder, path, count);
}

// Appends to the steps already loaded. The folder argument has no effect; the file name is used as
// given, apart from trimming and conversion to a native path.
bool TGuideFile::LoadStepsFile(const std::string& /*folder*/, const std::string& fileName, int& count) {
  const std::string path = win::NativePath(win::Trim(fileName));
  const auto bytes = path.empty() ? std::nullopt : win::ReadFileBytes(path);
  if (!bytes) {
    Log("传入的Steps文件" + fileName + " 不存在！");
    return false;
  }
  return LoadStepsXml(*bytes, count);
}

// Reports failure without clearing: steps appended before the failure remain, and it is LoadGuide
// that empties them on its own path.
bool TGuideFile::LoadStepsXml(const std::string& xmlText, int& count) {
  try {
    return LoadStepsXmlImpl(xmlText, count);
  } catch (const std::exception& e) {
    Record(std::string("解析文件错误:") + e.what());
    return false;
  }
}

std::set<std::string> TGuideFile::ReadHistory() const {
  std::set<std::string> ids;
  if (id_.empty()) return ids;
  for (const auto& line : win::GetPrivateProfileSection(id_, HistoryPath())) {
    const std::size_t eq = line.find('=');
    // Without a "=" the position is npos and the whole line is taken as the step ID.
    ids.insert(line.substr(0, eq));
  }
  return ids;
}

bool TGuideFile::LoadStepsXmlImpl(const std::string& xmlText, int& count) {
  // Steps refer to forms by ID and history is keyed by the guide ID, so both must be loaded first.
  // On this and the other early failures before the reset below, count keeps the caller's value.
  if (id_.empty() || forms_.empty()) {
    Log("请先执行parseConfig加载必要的界面配置！");
    return false;
  }
  const auto doc = ParseGuideText(xmlText);
  if (!doc) {
    Log("未找到ＸＭＬ根结点！");
    return false;
  }
  count = 0;
  const std::set<std::string> shown = ReadHistory();
  const pugi::xml_node root = doc->document_element();
  const pugi::xml_node stepsNode = Child(root, "GuideSteps");
  if (!stepsNode) {
    Record("Guide中未找到GuideSteps定义");
    return false;
  }
  // Marks where this call's steps begin, so that they alone can be taken back below without
  // touching steps from earlier calls.
  const std::size_t firstNew = steps_.size();
  std::set<std::string> fileIDs;
  for (pugi::xml_node s = stepsNode.first_child(); s; s = s.next_sibling()) {
    if (s.type() != pugi::node_element || std::string_view(s.name()) != "Step") continue;
    std::string id;
    if (!ReadText(s, "ID", id)) continue;
    // Recorded before any step is skipped, because the history cleanup at the end must also keep
    // the IDs of steps that are not shown this time.
    fileIDs.insert(id);
    TStepsCfg step;
    // The ID is known before the target is located, so located messages can name it.
    step.ID = id;
    ReadInt(s, "ShowFlag", step.ShowFlag);
    ReadText(s, "FindPath", step.FindPath);
    ReadText(s, "MenuPath", step.MenuPath);
    ReadText(s, "FunCaption", step.FunCaption);
    ReadText(s, "ShowParams", step.ShowParams);
    // The locator gets a step holding only the fields read so far and may change it, since it
    // takes a reference; the form, look and content follow later. With no locator set, all steps
    // with flag 2 are skipped.
    if (step.ShowFlag == 2 && !(locate_ && locate_(step))) {
      Log("步骤：" + id + "为无效导航点，忽略之");
      continue;
    }
    // Steps with flag 1 bypass the history and are not counted, so count is the number of steps
    // that are new to the user.
    if (step.ShowFlag != 1) {
      if (shown.count(id)) {
        Log("步骤：" + id + "已提示过，忽略之");
        continue;
      }
      ++count;
    }
    steps_.push_back(std::move(step));
    TStepsCfg& added = steps_.back();
    ReadText(s, "FormID", added.FormID);
    const TFaceConfig* form = FindForm(added.FormID);
    // A missing or unknown FormID ends the whole load with false. An empty ID cannot match, since
    // forms without an ID were never stored.
    if (!form) {
      Record("当前向导步骤：ID=" + id + " 未找到对应的FormID");
      return false;
    }
    added.Look = form->Look;
    ReadLook(s, added.Look);
    {
      TParamsCfg& hl = added.Look.HighLightStyle;
      // Starts from the form's highlight area, so "10,20" moves it while keeping the inherited
      // width and height.
      int area[4] = {hl.X, hl.Y, hl.Width, hl.Height};
      if (ReadRect(s, "LightArea", area)) {
        hl.X = area[0];
        hl.Y = area[1];
        hl.Width = area[2];
        hl.Height = area[3];
      }
    }
    if (pugi::xml_node content = Child(s, "Content")) {
      const std::string text = win::Trim(content.text().get());
      if (!text.empty()) added.Content = ReplaceBackslashN(text);
      ReadText(content, "Title", added.Title);
      ReadText(content, "URL", added.URL);
    }
    // Alignment written on the step element itself goes to the highlight style, after ReadLook has
    // applied the step's own look elements.
    ReadEnum(s, "VerAlign", {"VATop", "VAMid", "VABottom"}, added.Look.HighLightStyle.VerAlign);
    ReadEnum(s, "HorAlign", {"HALeft", "HAMid", "HARight"}, added.Look.HighLightStyle.HorAlign);
    ReadEnum(s, "ExecuteTime", {"ENone", "EBeforeShow", "EWhenNext"}, added.ExecuteTime);
    ReadEnum(s, "ExecuteType", {"ETNone", "ETClick", "ETMenuSelect", "ETDoExecuteFunc"}, added.ExecuteType);
    ReadText(s, "FuncCode", added.FuncCode);
    ReadText(s, "RunParams", added.RunParams);
    ReadText(s, "DesktopIcoNav", added.DesktopIcoNav);
  }
  if (count > 0) {
    Log("找到有效步数：" + std::to_string(count));
  } else {
    Record("当前所有向导步骤已经提示过，不需要再提示!");
    // With nothing new, the flag 1 steps go as well: three such steps beside five already shown
    // ones leave none from this call. The result is still true, so callers tell this case by
    // count.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(firstNew), steps_.end());
  }
  // Keeps the history from growing without end. The section is deleted and rewritten from the
  // snapshot in shown, keeping only IDs that still occur in this text: of 2001 entries with 40
  // still present, 40 remain.
  if (shown.size() > 2000) {
    const std::string path = HistoryPath();
    win::DeletePrivateProfileSection(id_, path);
    for (const auto& id : shown)
      if (fileIDs.count(id)) win::WritePrivateProfileString(id_, id, std::string_view("1"), path);
  }
  return true;
}

std::string TGuideFile::HistoryPath() const {
  if (!historyPath_.empty()) return historyPath_;
  return win::NativePath("Guide/GuideHis.dat", programFolder_);
}

// Marks one step as shown under the current guide ID. Without an ID there is no section to write
// to, so the call does nothing; a failed write is logged and not reported to the caller.
void TGuideFile::WriteHistory(const std::string& stepID) {
  if (id_.empty() || stepID.empty()) return;
  if (!win::WritePrivateProfileString(id_, stepID, std::string_view("1"), HistoryPath()))
    Log("向导浏览记录写入失败：" + HistoryPath());
}

// Marks the steps now in memory, flag 1 steps included; for those the entry has no effect on later
// loads, because their history is not consulted.
void TGuideFile::WriteAllHistory() {
  for (const auto& s : steps_) WriteHistory(s.ID);
}

}  // namespace corvell
