#pragma once
// The report engine's core, free of Qt: print templates, the datasets a report reads and
// the layout of its pages. The Qt half (report/ReportView.h) draws, previews, prints and
// exports the prepared pages.
//
// ---- Template format ----
// A template is an XML file (UTF-8). The root element may have any name; each of its child
// elements "TfrxReportPage" is a page template, in document order. Attributes:
//   TfrxReportPage  Name; PaperWidth, PaperHeight (mm, default 210 x 297); Orientation
//                   "poPortrait" (default) or "poLandscape" (width and height are swapped
//                   when needed so that the page is wider than high); LeftMargin,
//                   TopMargin, RightMargin, BottomMargin (mm, default 10 each).
//   Bands, the page's child elements "TfrxHeader", "TfrxMasterData", "TfrxFooter":
//                   Name; Height (pixels of 96 per inch); for the master band DataSet (the
//                   dataset's Name, informative) and DataSetName (the dataset's UserName).
//   Memos, every element inside a band (at any depth) with a Text or DataField attribute:
//                   Name; Left, Top, Width, Height (pixels of 96 per inch, relative to the
//                   band; Left counts from the page's left margin); Text; DataField;
//                   DataSetName (default: the band's); FontName; FontSize (points,
//                   default 10); FontBold; HAlign "Left" (default), "Center" or "Right";
//                   WordWrap; Frame ("1" draws a box). Booleans are "1" or "True" (any
//                   case); anything else is false.
// Every other element and attribute is ignored. A number that cannot be read (or is not
// finite) takes its default; negative sizes count as 0.
//
// ---- Layout ----
// Per page template, in document order: a new page; the page's headers from the top
// margin; then each master band once per record of the dataset whose UserName equals the
// band's DataSetName (once when the band names none); then the footers. A band that does
// not fit above the bottom margin starts a new page of the same template (the header is
// not repeated); a band higher than the page stands alone on its page. A memo of a master
// band with a DataField shows that field of the band's record (of the first record of
// another dataset it names, "" when that one is empty); every other memo shows its Text.
// "\r\n" in a text is one line break.
//
// Errors (Errors(), in the order they happened):
//   "模板文件不存在：" + path, "模板文件格式错误：" + the parser's description,
//   "数据集不存在：" + name (a DataSetName with no dataset of that UserName),
//   "字段不存在：" + dataset + "." + field (a DataField the dataset lacks).
// GUI thread (or any one thread); nothing here is shared between threads.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dunmere {

// ---- Datasets ----
enum class TFieldKind { ftString, ftInteger, ftFloat };

struct TFieldDef {
  std::string Name;
  TFieldKind Kind = TFieldKind::ftString;
  int Size = 0;          // informative: texts are never cut
  bool Required = false; // informative
};

// An in-memory table of texts: field definitions, then Open, then rows.
class TClientDataSet {
 public:
  std::vector<TFieldDef> FieldDefs;

  void AddFieldDef(std::string name, TFieldKind kind, int size = 0, bool required = false);
  // Makes the table of the field definitions, empty. Opening again empties it.
  void Open();
  void Close();
  bool Active() const { return active_; }
  void EmptyDataSet();
  // A record of texts in field order; missing trailing values are "". Throws
  // std::logic_error when the table is not open or there are more values than fields.
  void Append(std::vector<std::string> values);
  int RecordCount() const { return static_cast<int>(rows_.size()); }
  // The field's index (ASCII case ignored), -1 when there is none.
  int FieldIndex(std::string_view name) const;
  // The text at the record and field index; "" outside the table.
  const std::string& Value(int record, int field) const;

 private:
  bool active_ = false;
  std::vector<std::vector<std::string>> rows_;
};

// A dataset as a report sees it: Name as "frxDBDataset2", UserName as "myDataSet2" (the
// name templates use), and the table (not owned).
struct TfrxDBDataset {
  std::string Name;
  std::string UserName;
  TClientDataSet* DataSet = nullptr;
};

// ---- Template model ----
enum class THAlign { haLeft, haCenter, haRight };

struct TfrxMemo {
  std::string Name;
  double Left = 0, Top = 0, Width = 0, Height = 0;  // pixels
  std::string Text;
  std::string DataField;
  std::string DataSetName;
  std::string FontName;
  double FontSize = 10;  // points
  bool FontBold = false;
  THAlign HAlign = THAlign::haLeft;
  bool WordWrap = false;
  bool Frame = false;
};

enum class TBandKind { bkHeader, bkMasterData, bkFooter };

struct TfrxBand {
  TBandKind Kind = TBandKind::bkMasterData;
  std::string Name;
  double Height = 0;  // pixels
  std::string DataSet;
  std::string DataSetName;
  std::vector<std::unique_ptr<TfrxMemo>> Memos;
};

struct TfrxReportPage {
  std::string Name;
  double PaperWidth = 210, PaperHeight = 297;  // mm, after the orientation
  bool Landscape = false;
  double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;
  std::vector<TfrxBand> Bands;  // document order
};

// ---- Prepared pages (millimetres from the paper's top left corner) ----
struct TPreparedBox {
  double Left = 0, Top = 0, Width = 0, Height = 0;
  std::string Text;
  std::string FontName;
  double FontSize = 10;  // points
  bool FontBold = false;
  THAlign HAlign = THAlign::haLeft;
  bool WordWrap = false;
  bool Frame = false;
};

struct TPreparedPage {
  std::string TemplateName;
  double Width = 210, Height = 297;
  bool Landscape = false;
  std::vector<TPreparedBox> Boxes;
};

// Pixels of 96 per inch in millimetres.
double PixelsToMm(double pixels);

class TfrxReport {
 public:
  // Replaces the templates by the file's (the prepared pages are dropped). False with
  // the error text when the file is missing or is no template.
  bool LoadFromFile(const std::string& path);
  // The same from a template's text.
  bool LoadFromText(std::string_view xml);
  // Drops templates and prepared pages; datasets, handler and errors stay.
  void Clear();

  const std::vector<std::string>& Errors() const { return errors_; }
  void ClearErrors() { errors_.clear(); }
  void AddError(std::string text) { errors_.push_back(std::move(text)); }

  // The datasets are not owned and must outlive their use.
  void AddDataSet(TfrxDBDataset* dataSet);
  void ClearDataSets() { dataSets_.clear(); }
  TfrxDBDataset* FindDataSet(std::string_view userName) const;

  const std::vector<TfrxReportPage>& Pages() const { return pages_; }
  // The first memo of that name in document order; nullptr when there is none.
  TfrxMemo* FindMemo(std::string_view name);

  // Run once at the start of each preparation.
  std::function<void(TfrxReport&)> OnBeforePrint;

  // Lays out the pages anew. False (no pages, the error added) when a dataset or field is
  // missing; an exception of OnBeforePrint passes through (no pages).
  bool PrepareReport();
  const std::vector<TPreparedPage>& PreparedPages() const { return prepared_; }
  // True after a successful preparation, until the next load, clear or failed one.
  bool Prepared() const { return isPrepared_; }

 private:
  bool Fail(std::string text);

  std::vector<TfrxReportPage> pages_;
  std::vector<TfrxDBDataset*> dataSets_;
  std::vector<std::string> errors_;
  std::vector<TPreparedPage> prepared_;
  bool isPrepared_ = false;
};

}  // namespace dunmere
