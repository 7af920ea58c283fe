// The report core over the fixture templates of this folder: loading, datasets, memos and
// the page layout. Headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/ReportCore.h"
#include "report_fixtures.h"

namespace {

using namespace dunmere;
using report_test::Fixture;
using report_test::TThreeVouchers;

// Keeps the order of the boxes, so a comparison checks the sequence of the output as well as its
// content.
std::vector<std::string> Texts(const TPreparedPage& page) {
  std::vector<std::string> out;
  for (const TPreparedBox& b : page.Boxes) out.push_back(b.Text);
  return out;
}

bool Holds(const TPreparedPage& page, const std::string& text) {
  for (const TPreparedBox& b : page.Boxes)
    if (b.Text == text) return true;
  return false;
}

TEST(ReportCore, ThreePageTemplatesTakeTheirOwnDatasetsAndMemos) {
  TThreeVouchers v;
  // The message reads the last error only when there is one, as back() on an empty vector is
  // undefined.
  ASSERT_TRUE(v.report.PrepareReport()) << (v.report.Errors().empty() ? "" : v.report.Errors().back());
  const auto& pages = v.report.PreparedPages();
  // An ASSERT, because the indexing below would run past the end if a page were missing.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].TemplateName, "Page1");
  EXPECT_EQ(pages[1].TemplateName, "Page12");
  EXPECT_EQ(pages[2].TemplateName, "Page13");
  EXPECT_EQ(v.beforePrintRuns, 1);
  // Page 1: its number, two rows, its total.
  EXPECT_TRUE(Holds(pages[0], "A0001"));
  EXPECT_TRUE(Holds(pages[0], "养老保险"));
  EXPECT_TRUE(Holds(pages[0], "医疗保险"));
  EXPECT_TRUE(Holds(pages[0], "金额合计(小写)：1,234.50"));
  // Page 2: the second number and the one row of "myDataSet2", nothing of the others.
  EXPECT_TRUE(Holds(pages[1], "A0002"));
  EXPECT_TRUE(Holds(pages[1], "工伤保险"));
  EXPECT_TRUE(Holds(pages[1], "300.00"));
  EXPECT_FALSE(Holds(pages[1], "A0001"));
  EXPECT_FALSE(Holds(pages[1], "养老保险"));
  // Title, number, name (3) + 1 row (3) + total (1).
  EXPECT_EQ(pages[1].Boxes.size(), 7u);
  EXPECT_TRUE(Holds(pages[2], "A0003"));
  // Three heading boxes, three rows of three and one total make 13.
  EXPECT_EQ(pages[2].Boxes.size(), 3u + 3u * 3u + 1u);

  // Preparing again runs the handler again and gives the same pages.
  ASSERT_TRUE(v.report.PrepareReport());
  EXPECT_EQ(v.beforePrintRuns, 2);
  // Still three pages, not six: a second preparation replaces the earlier pages instead of adding
  // to them.
  EXPECT_EQ(v.report.PreparedPages().size(), 3u);
}

// Template lengths are pixels at 96 per inch, prepared ones millimetres, hence the factor 25.4 /
// 96. Converted values are compared with a tolerance, values taken over directly with DOUBLE_EQ.
TEST(ReportCore, BoxesAreInMillimetresFromThePaperCorner) {
  TThreeVouchers v;
  ASSERT_TRUE(v.report.PrepareReport());
  const TPreparedPage& p = v.report.PreparedPages()[0];
  EXPECT_DOUBLE_EQ(p.Width, 210);
  EXPECT_DOUBLE_EQ(p.Height, 297);
  // "Yhdcxjspzxh": Left 0, Top 50 px in the header at the top margin.
  const TPreparedBox& number = p.Boxes[1];
  EXPECT_EQ(number.Text, "A0001");
  EXPECT_DOUBLE_EQ(number.Left, 10);
  EXPECT_NEAR(number.Top, 10 + 50 * 25.4 / 96, 1e-9);
  EXPECT_NEAR(number.Width, 400 * 25.4 / 96, 1e-9);
  // The first row below the header (120 px), the second below it (30 px).
  EXPECT_NEAR(p.Boxes[3].Top, 10 + 120 * 25.4 / 96, 1e-9);
  // 150 is the 120 px header plus one 30 px row, which puts this box at 49.69 mm.
  EXPECT_NEAR(p.Boxes[6].Top, 10 + 150 * 25.4 / 96, 1e-9);
  EXPECT_TRUE(p.Boxes[3].Frame);
  EXPECT_EQ(p.Boxes[5].HAlign, THAlign::haRight);
  const TPreparedBox& title = p.Boxes[0];
  EXPECT_TRUE(title.FontBold);
  EXPECT_DOUBLE_EQ(title.FontSize, 16);
  EXPECT_EQ(title.HAlign, THAlign::haCenter);
  // The core keeps the template's font name, although DrawPreparedPage draws with its own family.
  EXPECT_EQ(title.FontName, "宋体");
}

TEST(ReportCore, BandsThatDoNotFitStartANewPageOfTheSameTemplate) {
  // Header, master and footer of 96 px (25.4 mm) each, 12 rows, A4 with 10 mm margins:
  // 277 mm hold the header and 9 rows (254 mm) but not a tenth row.
  TfrxReport report;
  ASSERT_TRUE(report.LoadFromFile(Fixture("paging.fr3")));
  TClientDataSet data;
  data.AddFieldDef("id", TFieldKind::ftInteger, 0, true);
  data.Open();
  for (int i = 1; i <= 12; ++i) data.Append({std::to_string(i)});
  // The dataset wrapper holds the address of data, so data has to stay alive until the preparation
  // is done.
  TfrxDBDataset ds{"frxDBDataset", "myDataSet", &data};
  report.AddDataSet(&ds);
  ASSERT_TRUE(report.PrepareReport());
  const auto& pages = report.PreparedPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(Texts(pages[0]), (std::vector<std::string>{"表头", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  // The header is not repeated on the continuation page, and the footer follows the last row:
  // three rows and the footer take 4 * 25.4 = 101.6 mm of the 277.
  EXPECT_EQ(Texts(pages[1]), (std::vector<std::string>{"10", "11", "12", "表尾"}));
  EXPECT_EQ(pages[1].TemplateName, "Page1");
  // The new page starts at the top margin; the unknown element between the bands added
  // neither space nor text.
  EXPECT_DOUBLE_EQ(pages[1].Boxes[0].Top, 10);
  EXPECT_NEAR(pages[0].Boxes[1].Top, 10 + 25.4, 1e-9);
  EXPECT_FALSE(Holds(pages[0], "不打印"));
}

// With no rows the master band yields nothing, yet the page itself is still produced.
TEST(ReportCore, EmptyDatasetPrintsHeaderAndFooterOnly) {
  TfrxReport report;
  ASSERT_TRUE(report.LoadFromFile(Fixture("paging.fr3")));
  TClientDataSet data;
  data.AddFieldDef("id", TFieldKind::ftInteger);
  data.Open();
  TfrxDBDataset ds{"frxDBDataset", "myDataSet", &data};
  report.AddDataSet(&ds);
  ASSERT_TRUE(report.PrepareReport());
  ASSERT_EQ(report.PreparedPages().size(), 1u);
  EXPECT_EQ(Texts(report.PreparedPages()[0]), (std::vector<std::string>{"表头", "表尾"}));
}

// One way to fail. The load flag tells at which stage the error arises: false when loading already
// fails, true when the template loads and the preparation fails.
struct TFailCase {
  const char* name;
  const char* file;  // in the fixture folder; "" for a missing file
  bool load;         // LoadFromFile's answer
  std::string error; // the error's beginning
};

class ReportFailures : public ::testing::TestWithParam<TFailCase> {};

TEST_P(ReportFailures, GiveFalseAndTheirText) {
  const TFailCase& c = GetParam();
  const std::string path = Fixture(*c.file ? c.file : "none.fr3");
  TfrxReport report;
  EXPECT_EQ(report.LoadFromFile(path), c.load);
  // After a failed load the preparation is not tried, so the single error counted below comes from
  // the loader.
  if (c.load) {
    EXPECT_FALSE(report.PrepareReport());
  }
  ASSERT_EQ(report.Errors().size(), 1u);
  // rfind from position 0 is a prefix test. It leaves open what follows the fixed text, such as
  // the details of a format error.
  EXPECT_EQ(report.Errors()[0].rfind(c.error, 0), 0u) << report.Errors()[0];
  EXPECT_TRUE(report.PreparedPages().empty());
  EXPECT_FALSE(report.Prepared());
  if (!*c.file) {
    // Here the whole text is known, since the path is the one passed in.
    EXPECT_EQ(report.Errors()[0], "模板文件不存在：" + path);
  }
  report.ClearErrors();
  EXPECT_TRUE(report.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportFailures,
                         ::testing::Values(TFailCase{"MissingDataset", "missing_dataset.fr3", true,
                                                     "数据集不存在：myDataSet9"},
                                           TFailCase{"NotXml", "not_xml.fr3", false, "模板文件格式错误："},
                                           TFailCase{"NoFile", "", false, "模板文件不存在："}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReportCore, MissingDatasetTextIsExact) {
  TfrxReport report;
  ASSERT_TRUE(report.LoadFromFile(Fixture("missing_dataset.fr3")));
  EXPECT_FALSE(report.PrepareReport());
  EXPECT_EQ(report.Errors().back(), "数据集不存在：myDataSet9");
}

TEST(ReportCore, FindMemoOfAnAbsentNameIsNullAndPreparingSucceeds) {
  TThreeVouchers v;
  EXPECT_EQ(v.report.FindMemo("Yhdcxjspzxh4"), nullptr);
  EXPECT_EQ(v.report.FindMemo(""), nullptr);
  ASSERT_NE(v.report.FindMemo("Yhdcxjspzxh3"), nullptr);
  EXPECT_EQ(v.report.FindMemo("Yhdcxjspzxh3")->Name, "Yhdcxjspzxh3");
  // Replaces any handler set before. It looks for a memo the template lacks, so the null test is
  // what keeps it from writing through a null pointer.
  v.report.OnBeforePrint = [](TfrxReport& r) {
    if (TfrxMemo* m = r.FindMemo("nsrmc9")) m->Text = "never";
  };
  EXPECT_TRUE(v.report.PrepareReport());
  EXPECT_EQ(v.report.PreparedPages().size(), 3u);
}

// The dataset offers only "code" where the template asks for "id". The error names the dataset
// along with the field, so the faulty binding can be found.
TEST(ReportCore, FieldTheDatasetLacksFailsThePreparation) {
  TfrxReport report;
  ASSERT_TRUE(report.LoadFromFile(Fixture("paging.fr3")));
  TClientDataSet data;
  data.AddFieldDef("code", TFieldKind::ftString);
  data.Open();
  data.Append({"x"});
  TfrxDBDataset ds{"frxDBDataset", "myDataSet", &data};
  report.AddDataSet(&ds);
  EXPECT_FALSE(report.PrepareReport());
  EXPECT_EQ(report.Errors().back(), "字段不存在：myDataSet.id");
}

// Covers how odd attribute values are read: an unreadable margin falls back to its default of 10,
// negative lengths become 0, and a height of "nan" becomes 0 too.
TEST(ReportCore, TemplateTextAttributesAndDefaults) {
  TfrxReport report;
  ASSERT_TRUE(report.LoadFromText(R"(<x>
    <TfrxReportPage Name="L" PaperWidth="210" PaperHeight="297" Orientation="poLandscape" LeftMargin="5"
                    TopMargin="abc" BottomMargin="-3">
      <TfrxHeader Height="nan"><Group><TfrxMemoView Name="Deep" Text="a&#13;&#10;b" Width="-5"/></Group></TfrxHeader>
      <TfrxFooter Height="10"><TfrxMemoView Name="NoText" Left="1"/></TfrxFooter>
    </TfrxReportPage>
    <Other/>
    <TfrxReportPage/>
  </x>)"));
  // Two pages: the element Other between them is passed over, and a page without attributes still
  // counts.
  ASSERT_EQ(report.Pages().size(), 2u);
  const TfrxReportPage& p = report.Pages()[0];
  // Landscape swaps the stated sides, so 210 x 297 becomes 297 x 210; the prepared page further
  // down has the swapped width.
  EXPECT_DOUBLE_EQ(p.PaperWidth, 297);
  EXPECT_DOUBLE_EQ(p.PaperHeight, 210);
  EXPECT_TRUE(p.Landscape);
  EXPECT_DOUBLE_EQ(p.LeftMargin, 5);
  EXPECT_DOUBLE_EQ(p.TopMargin, 10);
  EXPECT_DOUBLE_EQ(p.BottomMargin, 0);
  ASSERT_EQ(p.Bands.size(), 2u);
  EXPECT_DOUBLE_EQ(p.Bands[0].Height, 0);
  // The memo sits inside a Group element and still belongs to the band.
  ASSERT_EQ(p.Bands[0].Memos.size(), 1u);
  EXPECT_DOUBLE_EQ(p.Bands[0].Memos[0]->Width, 0);
  // A memo without a Text attribute is not kept.
  EXPECT_TRUE(p.Bands[1].Memos.empty());
  const TfrxReportPage& d = report.Pages()[1];
  EXPECT_DOUBLE_EQ(d.PaperWidth, 210);
  EXPECT_DOUBLE_EQ(d.PaperHeight, 297);
  EXPECT_DOUBLE_EQ(d.RightMargin, 10);
  ASSERT_TRUE(report.PrepareReport());
  // The second page has no bands and yet gives a prepared page.
  ASSERT_EQ(report.PreparedPages().size(), 2u);
  // The carriage return and line feed of the attribute arrive as a single line feed.
  EXPECT_EQ(report.PreparedPages()[0].Boxes[0].Text, "a\nb");
  EXPECT_DOUBLE_EQ(report.PreparedPages()[0].Width, 297);
  // Loading again replaces the templates and drops the prepared pages.
  ASSERT_TRUE(report.LoadFromText("<r/>"));
  EXPECT_TRUE(report.Pages().empty());
  EXPECT_FALSE(report.Prepared());
  EXPECT_TRUE(report.PreparedPages().empty());
}

// 400 px are 105.8 mm, more than the 50 mm paper, so neither band can fit. The first is placed on
// the fresh page with no blank page before it, and the second opens another page instead of
// breaking further without end.
TEST(ReportCore, BandHigherThanThePageStandsAlone) {
  TfrxReport report;
  ASSERT_TRUE(report.LoadFromText(R"(<r><TfrxReportPage PaperHeight="50">
      <TfrxHeader Height="400"><m Text="h"/></TfrxHeader>
      <TfrxMasterData Height="400"><m Text="m"/></TfrxMasterData>
    </TfrxReportPage></r>)"));
  ASSERT_TRUE(report.PrepareReport());
  ASSERT_EQ(report.PreparedPages().size(), 2u);
  EXPECT_EQ(Texts(report.PreparedPages()[1]), (std::vector<std::string>{"m"}));
}

TEST(ClientDataSet, RowsFieldsAndState) {
  TClientDataSet d;
  d.AddFieldDef("zsxmmc", TFieldKind::ftString, 40);
  d.AddFieldDef("id", TFieldKind::ftInteger, 0, true);
  // Rows are refused until the dataset is open.
  EXPECT_THROW(d.Append({"x"}), std::logic_error);
  d.Open();
  d.Append({std::string(100, 'x')});
  d.Append({"b", "2"});
  // A row longer than the field list is refused and not stored, so the count below stays at 2. The
  // shorter row above was accepted, and its absent value reads as empty text.
  EXPECT_THROW(d.Append({"a", "1", "extra"}), std::logic_error);
  EXPECT_EQ(d.RecordCount(), 2);
  EXPECT_EQ(d.Value(0, 0).size(), 100u);  // sizes are not enforced
  EXPECT_EQ(d.Value(0, 1), "");
  // Field names are matched without regard to case.
  EXPECT_EQ(d.FieldIndex("ID"), 1);
  EXPECT_EQ(d.FieldIndex("none"), -1);
  // A row past the end gives empty text, not an exception.
  EXPECT_EQ(d.Value(5, 0), "");
  d.EmptyDataSet();
  EXPECT_EQ(d.RecordCount(), 0);
  // Emptying removes the rows but leaves the dataset open.
  EXPECT_TRUE(d.Active());
}

}  // namespace
