#pragma once
// The logic of the period dialog (Tfrm_CloudDataRestore) of the manual backup and restore,
// free of widgets: the mode's texts, the year box's items, the default checks, the cells'
// texts and colours, the summary text, and the flows of a year change and of the execute
// button over the workflow's two callbacks. The form implements ICloudDataRestoreView and
// forwards its events; the model tells the view what to show.
//
// Colours are $00BBGGRR values; the form converts them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access/clouddialogs.h"

namespace corvell::cloud {

// The summary's prefix "\cf1\fs18[" + the company name holds at most this many characters.
inline constexpr std::size_t kPeriodSummaryPrefixMax = 90;
// The summary frame (%s: the summary text).
inline constexpr const char* kPeriodSummaryFrame =
    "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
    "\\'ce\\'a2\\'c8\\'ed\\'d1\\'c5\\'ba\\'da;}} {\\colortbl ;\\red0\\green0\\blue0;\\red226\\green34\\blue33;}"
    "\\viewkind4\\uc1\\pard\\lang2052\\f0  %s\\par \\par }";

inline constexpr std::uint32_t kPeriodTextRed = 0x000000FF;    // clRed
inline constexpr std::uint32_t kPeriodTextBlack = 0x00000000;  // clBlack

// What the mode changes: the column headers 1 to 3, the title, the execute button and the
// text of column 3.
struct TPeriodDialogTexts {
  std::string columns[4];
  std::string title;
  std::string executeButton;
  std::string direction;
};

// One item of the year box: its text ("2024年 ") and the year.
struct TPeriodYearItem {
  std::string text;
  int year = 0;
  bool operator==(const TPeriodYearItem&) const = default;
};

// What the dialog shows, as the model asks for it.
class ICloudDataRestoreView {
 public:
  virtual ~ICloudDataRestoreView() = default;
  // The rich text of the summary box.
  virtual void ShowRichText(const std::string& rtf) = 0;
  // The year box's items; the item at index `selected` is selected.
  virtual void ShowYearItems(const std::vector<TPeriodYearItem>& items, int selected) = 0;
  // The year of the selected item; -1 when none is selected.
  virtual int SelectedYear() = 0;
  // The tree: emptied, or one root node per row of the model (in order).
  virtual void ClearTree() = 0;
  virtual void ShowRows() = 0;
  virtual void SetYearBoxEnabled(bool enabled) = 0;
  virtual void SetDialogEnabled(bool enabled) = 0;
  // The dialog is shown again (after a failed run).
  virtual void ShowAgain() = 0;
  // An information box.
  virtual void ShowInfo(const std::string& text) = 0;
};

class TCloudDataRestoreModel {
 public:
  // ---- pure pieces
  static TPeriodDialogTexts Texts(bool backup);
  // The current year and the ten years before it, newest first.
  static std::vector<TPeriodYearItem> YearItems(int currentYear);
  // Every row is checked exactly when its status is 2 or 5.
  static void ApplyDefaultChecks(TRestoreInfoList& rows);
  // "\cf1\fs18[" + the company name, cut to kPeriodSummaryPrefixMax characters (code points);
  // "\", "{" and "}" of the name are escaped after the cut.
  static std::string SummaryPrefix(const std::string& companyName);
  // The summary text (flag: no data; failure: the rows could not be read).
  static std::string SummaryText(bool backup, const std::string& companyName, const TRestoreInfoList& rows,
                                 bool flag, bool failure);
  // The text in the summary frame.
  static std::string SummaryRtf(const std::string& text);
  static std::string CellText(bool backup, const TRestoreInfo& row, int column);
  // Column 1: red for statuses 1 and 4, else black; the other columns have no colour of
  // their own (nullopt).
  static std::optional<std::uint32_t> CellColor(const TRestoreInfo& row, int column);

  // ---- the dialog
  explicit TCloudDataRestoreModel(ICloudDataRestoreView* view = nullptr) : view_(view) {}
  void SetView(ICloudDataRestoreView* view) { view_ = view; }
  void SetCompanyName(std::string name) { companyName_ = std::move(name); }

  // Stores the mode, the header text, a copy of the rows and both callbacks.
  void Setup(bool backup, std::string header, TRestoreInfoList rows, TPeriodDialogCallback execute,
             TPeriodDialogCallback year);

  // The show: the header text, the year box (currentYear first, selected), the loaded year,
  // the default checks and the summary.
  void FormShow(int currentYear);
  // The year box's choice (also of the item already chosen).
  void YearSelChange();
  // The execute button.
  void ExecuteClick();
  // A node's check box changed.
  void SetChecked(std::size_t row, bool checked);

  bool Backup() const { return backup_; }
  const std::string& Header() const { return header_; }
  const TRestoreInfoList& Rows() const { return rows_; }
  int LoadedYear() const { return loadedYear_; }
  const std::string& Summary() const { return summary_; }  // the last summary text (unframed)
  const TPeriodDialogTexts& ModeTexts() const { return texts_; }

 private:
  void WriteSummary(bool flag, bool failure);
  void DefaultChecks();
  ICloudDataRestoreView* view_ = nullptr;
  bool backup_ = false;
  std::string header_;
  std::string companyName_;
  TRestoreInfoList rows_;
  TPeriodDialogCallback execute_, year_;
  int loadedYear_ = -1;
  std::string summary_;
  TPeriodDialogTexts texts_ = Texts(false);
};

}  // namespace corvell::cloud
