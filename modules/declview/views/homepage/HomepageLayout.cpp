/*
 * Turns the home page's XML into tile positions and control descriptions, then answers which
 * function a mouse position or a clicked control stands for. BuildLayoutFromFile reads the text,
 * BuildLayoutFromText parses it, and BuildTiles fills the result in document order. The tiles
 * array is the shared state: the build stores function codes in it, UpdateHover writes the hover
 * flags, and the click functions look the codes up again by position, or by tag and label name.
 * The remaining functions choose the layout file, the menu codes to hide and the argument text of
 * the promotion program, and touch no tiles.
 */
#include "views/homepage/HomepageLayout.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <pugixml.hpp>

namespace dunmere::homepage {
namespace {

using nlohmann::json;

constexpr int kTileGap = 20;
constexpr int kRowGap = 18;
constexpr int kMainColor = 3355443;
constexpr int kSubColor = 10066329;
constexpr const char* kFont = "微软雅黑";

// Backslashes are converted in the second part only; the folder keeps its own. "app" with
// "img\a.png" gives "app/img/a.png", and an empty folder adds no leading slash.
std::string JoinPath(std::string_view folder, std::string_view rest) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  for (char c : rest) out += c == '\\' ? '/' : c;
  return out;
}

// The element's value for the area: its child "area_<code>", else "default", else empty.
// A missing element reads as empty; the element's own text is not read.
std::string ValueOf(const pugi::xml_node& node, const std::string& areaCode) {
  if (!node) return {};
  if (pugi::xml_node area = node.child(("area_" + areaCode).c_str())) return area.text().get();
  if (pugi::xml_node def = node.child("default")) return def.text().get();
  return {};
}

// Only the exact text "0" hides an item, so a missing "visible" element or an empty value leaves
// it shown.
bool Visible(const pugi::xml_node& item, const std::string& areaCode) {
  return ValueOf(item.child("visible"), areaCode) != "0";
}

// Turns the two characters backslash and "n" into one line break. A backslash before another
// character, or at the end of the text, is kept as it is.
std::string Caption(std::string text) {
  std::string out;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\\' && k + 1 < text.size() && text[k + 1] == 'n') {
      out += '\n';
      ++k;
    } else {
      out += text[k];
    }
  }
  return out;
}

// The whole text must be a number that fits an int: "12" and "-3" pass, while "12px", " 12", "+12"
// and an overflowing value give nullopt.
std::optional<int> ToInt(std::string_view s) {
  int v = 0;
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Throws instead of falling back to a default; BuildLayoutFromText catches it and puts the message
// into the result's error.
int RootInt(const pugi::xml_node& root, const char* name) {
  pugi::xml_attribute a = root.attribute(name);
  std::optional<int> v = a ? ToInt(a.value()) : std::nullopt;
  if (!v) throw std::runtime_error(std::string("根节点属性\"") + name + "\"缺失或不是整数");
  return *v;
}

// BuildTiles writes and LabelClickFunction reads with the keys made here, so both sides must use
// the same prefixes.
std::string FuncKey(std::string_view prefix, std::string_view name) {
  return std::string(prefix) + std::string(name);
}

void BuildTiles(const pugi::xml_document& doc, const TLayoutInput& in, TLayoutResult& r) {
  pugi::xml_node root = doc.document_element();
  if (!root) throw std::runtime_error("没有根节点");
  const int left = RootInt(root, "left");
  const int top = RootInt(root, "top");
  const int itemW = RootInt(root, "itemwidth");
  const int itemH = RootInt(root, "itemheight");
  // Set only after all four attributes were read. A bad root therefore leaves reset false, and the
  // page keeps the layout it already shows.
  r.reset = true;

  // Two counters run side by side: i numbers the nodes and goes into the control names, next
  // numbers the tiles really placed and becomes the tag.
  int x = left, y = top, next = 0, i = -1;
  for (pugi::xml_node tile = root.first_child(); tile; tile = tile.next_sibling()) {
    if (tile.type() != pugi::node_element && tile.type() != pugi::node_comment) continue;
    // Comments and hidden tiles use up a number too. A tile, a comment and another tile give
    // "img_0" and "img_2", with tags 0 and 1.
    ++i;
    if (tile.type() == pugi::node_comment) continue;
    if (!Visible(tile, in.areaCode)) continue;

    // Wraps when the tile and the gap to its right don't fit. With left 20, width 280 and a panel
    // of 640, tiles stand at 20 and 320; the third would need 620 + 280 + 20 = 920 and starts a
    // new row.
    if (in.panelWidth < x + itemW + kTileGap) {
      y += itemH + kRowGap;
      x = left;
    }
    json obj = {{"left", x}, {"top", y}, {"width", itemW}, {"height", itemH}, {"hovered", false}};
    std::string tileCode;
    if (pugi::xml_node fc = tile.child("funccode")) {
      tileCode = ValueOf(fc, in.areaCode);
      obj["funccode"] = tileCode;
      obj["funcparams"] = ValueOf(fc.child("param"), in.areaCode);
    }
    // Controls are collected here first, so a picture that fails to load drops its whole tile and
    // leaves no control whose tag points at a missing entry.
    std::vector<TLayoutControl> made;
    const std::string index = std::to_string(i);
    if (pugi::xml_node image = tile.child("image")) {
      TLayoutControl c;
      c.kind = TLayoutControl::Kind::Image;
      c.name = "img_" + index;
      c.left = x + 20;
      c.top = y + 20;
      c.imageFile = JoinPath(in.subAppFolder, image.text().get());
      std::optional<std::pair<int, int>> size = in.imageSize ? in.imageSize(c.imageFile) : std::nullopt;
      if (!size) throw std::runtime_error("无法加载图片" + c.imageFile);
      c.imageWidth = size->first;
      c.imageHeight = size->second;
      c.clickable = !tileCode.empty();
      c.tag = next;
      made.push_back(std::move(c));
    }
    if (pugi::xml_node labels = tile.child("labels")) {
      TLayoutControl main;
      main.name = "lbl_" + index;
      main.left = x + 80;
      main.top = y + 23;
      main.caption = Caption(ValueOf(labels.child("main").child("caption"), in.areaCode));
      main.fontName = kFont;
      main.fontPoints = 11;
      main.fontColor = kMainColor;
      main.clickable = !tileCode.empty();
      main.tag = next;
      // Each label starts below the measured height of the one before. With y 100 and heights 20
      // and 16, the main label is at 123, the first sub label at 123 + 20 + 4 = 147 and the second
      // at 147 + 16 + 1 = 164.
      int subTop = main.top + (in.labelHeight ? in.labelHeight(main) : 0) + 4;
      made.push_back(main);
      int j = -1;
      for (pugi::xml_node sub = labels.child("sub").first_child(); sub; sub = sub.next_sibling()) {
        if (sub.type() != pugi::node_element) continue;
        // Hidden sub labels are counted as well, so a label's name doesn't depend on which of its
        // neighbours the area shows.
        ++j;
        if (!Visible(sub, in.areaCode)) continue;
        TLayoutControl s;
        s.name = "lbl_" + index + "_" + std::to_string(j);
        s.left = x + 80;
        s.top = subTop;
        s.caption = Caption(ValueOf(sub.child("caption"), in.areaCode));
        s.fontName = kFont;
        s.fontPoints = 9;
        s.fontColor = kSubColor;
        s.tag = next;
        // The element's presence alone makes the label look and act like a link. If its value is
        // empty for the area, LabelClickFunction falls back to the tile's function.
        if (pugi::xml_node fc = sub.child("funccode")) {
          s.handCursor = true;
          s.underline = true;
          s.clickable = true;
          obj[FuncKey("funccode_", s.name)] = ValueOf(fc, in.areaCode);
          obj[FuncKey("funcparams_", s.name)] = ValueOf(fc.child("param"), in.areaCode);
        } else {
          s.clickable = !tileCode.empty();
        }
        subTop = s.top + (in.labelHeight ? in.labelHeight(s) : 0) + 1;
        made.push_back(std::move(s));
      }
    }
    r.tiles.push_back(std::move(obj));
    for (TLayoutControl& c : made) r.controls.push_back(std::move(c));
    ++next;
    x += itemW + kTileGap;
  }
}

// Str and Int read a missing key or a value of another type as empty or 0, so the hit tests and
// lookups don't throw on an incomplete tile object.
std::string Str(const json& tile, const std::string& key) {
  auto it = tile.find(key);
  return it != tile.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int Int(const json& tile, const char* key) {
  auto it = tile.find(key);
  return it != tile.end() && it->is_number_integer() ? it->get<int>() : 0;
}

}  // namespace

std::string LayoutFileName(std::string_view zsms) {
  return zsms == "01" ? "homepage_dz.xml" : "homepage_qz.xml";
}

std::string LayoutFilePath(std::string_view subAppFolder, std::string_view zsms) {
  return JoinPath(subAppFolder, "AppComs/Difference/" + LayoutFileName(zsms));
}

TLayoutResult BuildLayoutFromText(std::string_view xml, const TLayoutInput& input) {
  TLayoutResult r;
  pugi::xml_document doc;
  // Comments have to be asked for, as pugixml's default flags drop them and the tile numbering in
  // BuildTiles would shift.
  pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_comments, pugi::encoding_auto);
  if (!parsed) {
    r.error = std::string("XML格式错误：") + parsed.description() + "（位置 " + std::to_string(parsed.offset) + "）";
    return r;
  }
  // The result is filled by reference, so tiles finished before an exception stay in it next to
  // the error text.
  try {
    BuildTiles(doc, input, r);
  } catch (const std::exception& e) {
    r.error = e.what();
    // An empty error means success to the caller, so an exception without a message needs some
    // text.
    if (r.error.empty()) r.error = "未知错误";
  }
  return r;
}

TLayoutResult BuildLayoutFromFile(const std::string& path, const TLayoutInput& input) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    TLayoutResult r;
    r.error = "无法读取文件" + path;
    return r;
  }
  std::ostringstream ss;
  ss << f.rdbuf();
  return BuildLayoutFromText(ss.str(), input);
}

bool PointInTile(const json& tile, int x, int y) {
  const int l = Int(tile, "left"), t = Int(tile, "top");
  return l < x && x < l + Int(tile, "width") && t < y && y < t + Int(tile, "height");
}

// The flag is written to each tile, but true is returned only when one differs from before, which
// lets the page skip needless repaints.
bool UpdateHover(json& tiles, int x, int y) {
  bool changed = false;
  for (json& tile : tiles) {
    const bool in = PointInTile(tile, x, y);
    auto it = tile.find("hovered");
    const bool was = it != tile.end() && it->is_boolean() && it->get<bool>();
    if (in != was) changed = true;
    tile["hovered"] = in;
  }
  return changed;
}

bool WantsHandCursor(const json& tiles) {
  for (const json& tile : tiles) {
    auto it = tile.find("hovered");
    if (it != tile.end() && it->is_boolean() && it->get<bool>() && !Str(tile, "funccode").empty()) return true;
  }
  return false;
}

std::vector<TFunction> PanelClickFunctions(const json& tiles, int x, int y) {
  std::vector<TFunction> out;
  for (const json& tile : tiles) {
    if (!PointInTile(tile, x, y)) continue;
    std::string code = Str(tile, "funccode");
    if (!code.empty()) out.push_back({code, Str(tile, "funcparams")});
  }
  return out;
}

std::optional<TFunction> ImageClickFunction(const json& tiles, int tag) {
  if (!tiles.is_array() || tag < 0 || tag >= static_cast<int>(tiles.size())) return std::nullopt;
  const json& tile = tiles[static_cast<size_t>(tag)];
  std::string code = Str(tile, "funccode");
  if (code.empty()) return std::nullopt;
  return TFunction{code, Str(tile, "funcparams")};
}

// A sub label "lbl_2_0" is looked up under "funccode_lbl_2_0". The main label "lbl_2" gets no such
// key in the build, so it ends up with the tile's function.
std::optional<TFunction> LabelClickFunction(const json& tiles, int tag, std::string_view labelName) {
  if (!tiles.is_array() || tag < 0 || tag >= static_cast<int>(tiles.size())) return std::nullopt;
  const json& tile = tiles[static_cast<size_t>(tag)];
  std::string own = Str(tile, FuncKey("funccode_", labelName));
  if (!own.empty()) return TFunction{own, Str(tile, FuncKey("funcparams_", labelName))};
  return ImageClickFunction(tiles, tag);
}

// Bits 1 and 4 each keep one menu code visible. 7 and 5 hide nothing, 4 hides the first code, 1
// hides the second, and 0 or 2 hides both, joined by a comma.
std::string JkfsHiddenMenuCodes(const std::optional<std::string>& jkfs) {
  int v = 7;
  if (jkfs) {
    std::string_view s = *jkfs;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // ToInt refuses a leading plus sign, so it is taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (std::optional<int> n = ToInt(s)) v = *n;
  }
  std::string out;
  if ((v & 1) == 0) out = "M7300-01-06-05-00";
  if ((v & 4) == 0) {
    if (!out.empty()) out += ',';
    out += "M7300-01-05-02-00";
  }
  return out;
}

std::string PromotionArguments(std::string_view areaCode, std::string_view nsrsbh) {
  std::string area(areaCode);
  // Pads to 6 characters (code points); a code of 6 or more stays as it is.
  size_t points = 0;
  // UTF-8 continuation bytes have the top bits 10 and are not counted. "3502" has 4 characters and
  // becomes "350200".
  for (unsigned char c : area) points += (c & 0xC0) != 0x80;
  if (points < 6) area.append(6 - points, '0');
  return "ChannelId=dkdj;AreaCode=" + area + ";Mode=start;RegNsrsbh=" + std::string(nsrsbh);
}

}  // namespace dunmere::homepage
