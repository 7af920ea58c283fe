#pragma once
// The home page's decisions without widgets: the tile layout read from its XML file, the
// tile hit tests and functions, the menu codes a region hides and the promotion program's
// argument text. The page (TfrmHomepage) turns the control descriptions into labels and
// pictures and asks these functions what the mouse means.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace dunmere::homepage {

// One picture or label to be made for a tile, in panel coordinates.
struct TLayoutControl {
  enum class Kind { Image, Label };
  Kind kind = Kind::Label;
  std::string name;       // "img_" + i, "lbl_" + i, "lbl_" + i + "_" + j
  int left = 0;
  int top = 0;
  std::string imageFile;  // pictures: the file to load (sized to the picture)
  int imageWidth = 0;
  int imageHeight = 0;
  std::string caption;    // labels: the text, "\n" already a line break
  std::string fontName;   // labels
  int fontPoints = 0;
  int fontColor = 0;      // the platform's colour value
  bool underline = false;
  bool handCursor = false;
  bool clickable = false; // gets the page's click handler
  int tag = 0;            // the tile's index in the tile array
};

// What the page needs to build a layout.
struct TLayoutInput {
  std::string areaCode;
  int panelWidth = 0;
  std::string subAppFolder;  // picture paths are relative to it (a separator is added)
  // The picture's size, nullopt when the file cannot be loaded (fails the build).
  std::function<std::optional<std::pair<int, int>>(const std::string& file)> imageSize;
  // The height a label gets with its font and caption.
  std::function<int(const TLayoutControl& label)> labelHeight;
};

struct TLayoutResult {
  bool reset = false;  // the old tiles and controls were dropped (root attributes were read)
  nlohmann::json tiles = nlohmann::json::array();
  std::vector<TLayoutControl> controls;
  std::string error;   // empty when the whole file was built
};

// "homepage_dz.xml" for rule "01", else "homepage_qz.xml".
std::string LayoutFileName(std::string_view zsms);
// The layout file: folder + "AppComs/Difference/" + LayoutFileName (a separator is added).
std::string LayoutFilePath(std::string_view subAppFolder, std::string_view zsms);

// Builds the layout from the XML text. On an error the result holds what was built before it
// (nothing, with reset false, when the document or its root attributes are bad).
TLayoutResult BuildLayoutFromText(std::string_view xml, const TLayoutInput& input);
// The same from a file; a file that cannot be read is an error with reset false.
TLayoutResult BuildLayoutFromFile(const std::string& path, const TLayoutInput& input);

// ---- Tiles and the mouse ----
// Inside when left < x < left + width and top < y < top + height.
bool PointInTile(const nlohmann::json& tile, int x, int y);
// Sets each tile's "hovered"; true when any of them changed.
bool UpdateHover(nlohmann::json& tiles, int x, int y);
// True when some hovered tile has a non-empty "funccode".
bool WantsHandCursor(const nlohmann::json& tiles);

struct TFunction {
  std::string code;
  std::string params;
  bool operator==(const TFunction&) const = default;
};
// A click on the panel: the functions of every tile hit that has one.
std::vector<TFunction> PanelClickFunctions(const nlohmann::json& tiles, int x, int y);
// A click on a tile's picture.
std::optional<TFunction> ImageClickFunction(const nlohmann::json& tiles, int tag);
// A click on a label: its own function when the tile holds one for the label's name, else
// the tile's.
std::optional<TFunction> LabelClickFunction(const nlohmann::json& tiles, int tag, std::string_view labelName);

// ---- Start-up chores ----
// The menu codes the "jkfs" switch hides, comma-separated, "" for none. A missing or
// non-numeric value counts as 7.
std::string JkfsHiddenMenuCodes(const std::optional<std::string>& jkfs);
// "ChannelId=dkdj;AreaCode=" + area code padded with "0" to 6 characters +
// ";Mode=start;RegNsrsbh=" + the payer's code.
std::string PromotionArguments(std::string_view areaCode, std::string_view nsrsbh);

}  // namespace dunmere::homepage
