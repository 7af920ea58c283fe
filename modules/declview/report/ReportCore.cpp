/*
 * Turns an XML print template and in-memory tables of texts into pages of text boxes measured in
 * millimetres. A load parses the XML into page templates; PrepareReport then finds the source of
 * each master memo's text and hands every band with its texts to TPageLayout, which places the
 * boxes and starts new pages. Templates must be loaded and datasets added and filled before the
 * preparation, or at the latest in its OnBeforePrint handler. The prepared pages are replaced only
 * when the whole layout succeeds, while error texts pile up across calls until they are cleared.
 */
#include "report/ReportCore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include <pugixml.hpp>

namespace dunmere {
namespace {

// An inch is 25.4 mm and 96 pixels, so a band 96 pixels high takes 25.4 mm.
constexpr double kMmPerPixel = 25.4 / 96.0;
// Slack in millimetres for rounding in the summed heights, so a band that ends exactly on the
// bottom margin stays on its page.
constexpr double kEpsilon = 1e-6;

// Folds only A to Z; every other byte, such as those of Chinese names in UTF-8, must match
// exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

double Number(const pugi::xml_node& node, const char* name, double defaultValue) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return defaultValue;
  std::string_view t = a.value();
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  // std::from_chars does not accept a leading plus sign, so "+5" would otherwise count as
  // unreadable.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text has to be one finite number: "12px", "1e999" and "inf" all give the default.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return defaultValue;
  return v;
}

// The clamp comes after the default is chosen: "-5" gives 0, while an unreadable text gives the
// default. Memo positions use Number instead and may be negative.
double Size(const pugi::xml_node& node, const char* name, double defaultValue) {
  return std::max(0.0, Number(node, name, defaultValue));
}

// A missing attribute reads as "" and so is false. Blanks are not trimmed, so " 1" is false too.
bool Flag(const pugi::xml_node& node, const char* name) {
  const std::string_view t = node.attribute(name).value();
  return t == "1" || EqualsNoCase(t, "true");
}

// Case matters here, unlike in Flag: "center" falls through to the left.
THAlign Alignment(const pugi::xml_node& node) {
  const std::string_view t = node.attribute("HAlign").value();
  if (t == "Center") return THAlign::haCenter;
  if (t == "Right") return THAlign::haRight;
  return THAlign::haLeft;
}

// Collects memos in document order, an outer one before those inside it. A nested memo's position
// is taken as it stands, without adding its parent's. The band's DataSetName must be set before
// the call, because memos inherit it.
void ReadMemos(const pugi::xml_node& parent, TfrxBand& band) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    // The presence of the attribute decides, not its value: an element with Text="" is still a
    // memo and can draw an empty frame.
    if (n.attribute("Text") || n.attribute("DataField")) {
      auto m = std::make_unique<TfrxMemo>();
      m->Name = n.attribute("Name").value();
      m->Left = Number(n, "Left", 0);
      m->Top = Number(n, "Top", 0);
      m->Width = Size(n, "Width", 0);
      m->Height = Size(n, "Height", 0);
      m->Text = n.attribute("Text").value();
      m->DataField = n.attribute("DataField").value();
      // Only a missing attribute inherits the band's dataset; one that is present but empty stays
      // empty.
      m->DataSetName = n.attribute("DataSetName") ? n.attribute("DataSetName").value() : band.DataSetName;
      m->FontName = n.attribute("FontName").value();
      m->FontSize = Size(n, "FontSize", 10);
      m->FontBold = Flag(n, "FontBold");
      m->HAlign = Alignment(n);
      m->WordWrap = Flag(n, "WordWrap");
      m->Frame = Flag(n, "Frame");
      band.Memos.push_back(std::move(m));
    }
    ReadMemos(n, band);
  }
}

TfrxReportPage ReadPage(const pugi::xml_node& node) {
  TfrxReportPage page;
  page.Name = node.attribute("Name").value();
  page.PaperWidth = Size(node, "PaperWidth", 210);
  page.PaperHeight = Size(node, "PaperHeight", 297);
  page.Landscape = std::string_view(node.attribute("Orientation").value()) == "poLandscape";
  // Swaps only a page that is higher than wide: 210 x 297 becomes 297 x 210, while a template that
  // already says 297 x 210 is left alone.
  if (page.Landscape && page.PaperWidth < page.PaperHeight) std::swap(page.PaperWidth, page.PaperHeight);
  page.LeftMargin = Size(node, "LeftMargin", 10);
  page.TopMargin = Size(node, "TopMargin", 10);
  page.RightMargin = Size(node, "RightMargin", 10);
  page.BottomMargin = Size(node, "BottomMargin", 10);
  for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
    const std::string_view tag = n.name();
    TfrxBand band;
    if (tag == "TfrxHeader") band.Kind = TBandKind::bkHeader;
    else if (tag == "TfrxMasterData") band.Kind = TBandKind::bkMasterData;
    else if (tag == "TfrxFooter") band.Kind = TBandKind::bkFooter;
    else continue;
    band.Name = n.attribute("Name").value();
    band.Height = Size(n, "Height", 0);
    band.DataSet = n.attribute("DataSet").value();
    band.DataSetName = n.attribute("DataSetName").value();
    // Comes after DataSetName is read, since the memos take it as their default.
    ReadMemos(n, band);
    // Bands own their memos through unique_ptr, so they can only be moved; the memos themselves
    // keep their addresses.
    page.Bands.push_back(std::move(band));
  }
  return page;
}

// Drops the "\r" of each pair, so "a\r\nb" becomes "a\nb"; a lone "\r" stays.
std::string LineBreaks(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

// One page template's pages.
class TPageLayout {
 public:
  // Opens the first page at once, so a template without bands still yields one blank page. Both
  // arguments are kept by reference and must outlive the layout.
  TPageLayout(const TfrxReportPage& page, std::vector<TPreparedPage>& out) : page_(page), out_(out) { NewPage(); }

  // Needs one text per memo, in the same order, since texts is indexed without a check.
  void Place(const TfrxBand& band, const std::vector<std::string>& texts) {
    const double h = PixelsToMm(band.Height);
    const double bottom = page_.PaperHeight - page_.BottomMargin;
    // On a 297 mm page with margins of 10 mm the limit is 287. Bands of 25.4 mm start at 10; after
    // ten of them y_ is 264, and 264 + 25.4 = 289.4 opens a new page. A band too high for any page
    // is placed when the page is still empty, which avoids a blank page before it.
    if (bandsOnPage_ > 0 && y_ + h > bottom + kEpsilon) NewPage();
    // Taken only after the possible NewPage, whose push_back may move the pages and leave an
    // earlier reference dangling.
    TPreparedPage& p = out_.back();
    for (size_t i = 0; i < band.Memos.size(); ++i) {
      const TfrxMemo& m = *band.Memos[i];
      TPreparedBox b;
      b.Left = page_.LeftMargin + PixelsToMm(m.Left);
      b.Top = y_ + PixelsToMm(m.Top);
      b.Width = PixelsToMm(m.Width);
      b.Height = PixelsToMm(m.Height);
      b.Text = LineBreaks(texts[i]);
      b.FontName = m.FontName;
      b.FontSize = m.FontSize;
      b.FontBold = m.FontBold;
      b.HAlign = m.HAlign;
      b.WordWrap = m.WordWrap;
      b.Frame = m.Frame;
      p.Boxes.push_back(std::move(b));
    }
    y_ += h;
    ++bandsOnPage_;
  }

 private:
  void NewPage() {
    TPreparedPage p;
    p.TemplateName = page_.Name;
    p.Width = page_.PaperWidth;
    p.Height = page_.PaperHeight;
    p.Landscape = page_.Landscape;
    out_.push_back(std::move(p));
    y_ = page_.TopMargin;
    bandsOnPage_ = 0;
  }

  const TfrxReportPage& page_;
  std::vector<TPreparedPage>& out_;
  double y_ = 0;
  int bandsOnPage_ = 0;
};

// Headers and footers show their Text even where a memo names a DataField.
std::vector<std::string> StaticTexts(const TfrxBand& band) {
  std::vector<std::string> texts;
  for (const auto& m : band.Memos) texts.push_back(m->Text);
  return texts;
}

}  // namespace

double PixelsToMm(double pixels) { return pixels * kMmPerPixel; }

// ---------------------------------------------------------------- TClientDataSet

void TClientDataSet::AddFieldDef(std::string name, TFieldKind kind, int size, bool required) {
  FieldDefs.push_back({std::move(name), kind, size, required});
}

void TClientDataSet::Open() {
  rows_.clear();
  active_ = true;
}

void TClientDataSet::Close() {
  rows_.clear();
  active_ = false;
}

void TClientDataSet::EmptyDataSet() { rows_.clear(); }

void TClientDataSet::Append(std::vector<std::string> values) {
  if (!active_) throw std::logic_error("数据集未打开");
  if (values.size() > FieldDefs.size()) throw std::logic_error("数据集字段数不足");
  // Pads the record with "" up to the current number of fields.
  values.resize(FieldDefs.size());
  rows_.push_back(std::move(values));
}

// With two fields of the same name the first one wins.
int TClientDataSet::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < FieldDefs.size(); ++i)
    if (EqualsNoCase(FieldDefs[i].Name, name)) return static_cast<int>(i);
  return -1;
}

// Returns a reference: either the shared empty string or the cell itself, which stays valid only
// until the rows change. A record appended before more fields were defined is shorter, and its
// missing fields read as "".
const std::string& TClientDataSet::Value(int record, int field) const {
  static const std::string empty;
  if (record < 0 || record >= RecordCount() || field < 0) return empty;
  const auto& row = rows_[static_cast<size_t>(record)];
  return static_cast<size_t>(field) < row.size() ? row[static_cast<size_t>(field)] : empty;
}

// ---------------------------------------------------------------- TfrxReport

bool TfrxReport::Fail(std::string text) {
  errors_.push_back(std::move(text));
  return false;
}

bool TfrxReport::LoadFromFile(const std::string& path) {
  std::error_code ec;
  // The error_code form reports trouble as false instead of throwing. A folder also ends up here.
  if (!std::filesystem::is_regular_file(path, ec)) {
    Clear();
    return Fail("模板文件不存在：" + path);
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result r = doc.load_file(path.c_str());
  if (!r) {
    Clear();
    // The file can still vanish or become unreadable after the check above, so these two results
    // get the same text as a missing file.
    if (r.status == pugi::status_file_not_found || r.status == pugi::status_io_error)
      return Fail("模板文件不存在：" + path);
    return Fail(std::string("模板文件格式错误：") + r.description());
  }
  Clear();
  // Looks only at direct children of the root. A well-formed file without any such element loads
  // successfully with no pages.
  for (pugi::xml_node n = doc.document_element().child("TfrxReportPage"); n; n = n.next_sibling("TfrxReportPage"))
    pages_.push_back(ReadPage(n));
  return true;
}

bool TfrxReport::LoadFromText(std::string_view xml) {
  // Clearing comes before parsing, so xml must not be a view into this report's own memo texts.
  Clear();
  pugi::xml_document doc;
  const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size());
  if (!r) return Fail(std::string("模板文件格式错误：") + r.description());
  for (pugi::xml_node n = doc.document_element().child("TfrxReportPage"); n; n = n.next_sibling("TfrxReportPage"))
    pages_.push_back(ReadPage(n));
  return true;
}

void TfrxReport::Clear() {
  // Destroys the memos, so pointers obtained from FindMemo are invalid afterwards.
  pages_.clear();
  prepared_.clear();
  isPrepared_ = false;
}

void TfrxReport::AddDataSet(TfrxDBDataset* dataSet) {
  // Ignores null and a pointer already in the list. Two datasets may share a UserName; FindDataSet
  // then returns the one added first.
  if (dataSet && std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end())
    dataSets_.push_back(dataSet);
}

TfrxDBDataset* TfrxReport::FindDataSet(std::string_view userName) const {
  for (TfrxDBDataset* d : dataSets_)
    if (d->UserName == userName) return d;
  return nullptr;
}

// The memo can be changed through the pointer, for instance by OnBeforePrint to set its Text
// before the layout reads it.
TfrxMemo* TfrxReport::FindMemo(std::string_view name) {
  for (auto& page : pages_)
    for (auto& band : page.Bands)
      for (auto& m : band.Memos)
        if (m->Name == name) return m.get();
  return nullptr;
}

bool TfrxReport::PrepareReport() {
  // Dropped before the handler runs, so an exception from it leaves no old pages behind.
  prepared_.clear();
  isPrepared_ = false;
  if (OnBeforePrint) OnBeforePrint(*this);
  // Pages are collected here and moved to prepared_ at the end; a failure halfway leaves prepared_
  // empty.
  std::vector<TPreparedPage> out;
  for (const TfrxReportPage& page : pages_) {
    TPageLayout layout(page, out);
    // The kind sets the order first and the document second, so a footer written above the master
    // band is still laid out after it.
    for (const TBandKind kind : {TBandKind::bkHeader, TBandKind::bkMasterData, TBandKind::bkFooter}) {
      for (const TfrxBand& band : page.Bands) {
        if (band.Kind != kind) continue;
        if (kind != TBandKind::bkMasterData) {
          layout.Place(band, StaticTexts(band));
          continue;
        }
        const TfrxDBDataset* own = nullptr;
        if (!band.DataSetName.empty()) {
          own = FindDataSet(band.DataSetName);
          if (!own || !own->DataSet) return Fail("数据集不存在：" + band.DataSetName);
        }
        // Where each memo's text comes from: its Text (field -1) or a field of a dataset.
        struct TSource {
          const TClientDataSet* data = nullptr;
          int field = -1;
          bool ownRecord = false;
        };
        // Resolved once per band, ahead of the record loop, so a missing dataset or field is
        // reported even when the band has no records.
        std::vector<TSource> sources;
        for (const auto& m : band.Memos) {
          TSource s;
          if (!m->DataField.empty()) {
            const TfrxDBDataset* d = FindDataSet(m->DataSetName);
            if (!d || !d->DataSet) return Fail("数据集不存在：" + m->DataSetName);
            s.data = d->DataSet;
            s.field = d->DataSet->FieldIndex(m->DataField);
            if (s.field < 0) return Fail("字段不存在：" + m->DataSetName + "." + m->DataField);
            // False whenever the band has no dataset of its own; its memos then read the first
            // record of the dataset they name.
            s.ownRecord = d == own;
          }
          sources.push_back(s);
        }
        // An open but empty dataset gives 0, so the band does not appear at all, while a band
        // naming no dataset appears once.
        const int records = own ? own->DataSet->RecordCount() : 1;
        for (int r = 0; r < records; ++r) {
          std::vector<std::string> texts;
          for (size_t i = 0; i < band.Memos.size(); ++i) {
            const TSource& s = sources[i];
            // With three records, a memo on the band's own dataset shows records 0, 1 and 2 in
            // turn; one on another dataset shows its record 0 three times, or "" if that is empty.
            texts.push_back(s.field < 0 ? band.Memos[i]->Text : s.data->Value(s.ownRecord ? r : 0, s.field));
          }
          layout.Place(band, texts);
        }
      }
    }
  }
  prepared_ = std::move(out);
  isPrepared_ = true;
  return true;
}

}  // namespace dunmere
