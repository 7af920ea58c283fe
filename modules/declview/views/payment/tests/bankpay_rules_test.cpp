// The bank-side vouchers' rules without widgets: the online payment's signature, address
// and pay run; the merchant keys; the voucher printer's grouping, template expansion,
// datasets and memos.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "brantle/keys.h"
#include "sorrel/codec.h"
#include "views/payment/MerKey.h"
#include "views/payment/YhjkdPrint.h"
#include "views/payment/YlPay.h"

namespace {

namespace fs = std::filesystem;
using namespace dunmere;
using namespace dunmere::payment;
using nlohmann::json;

// A folder of its own for each object, removed with everything in it when the object goes, so
// tests neither share files nor leave them behind.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "bankpay.XXXXXX").string();
    // mkdtemp replaces the six X in place and creates the folder, so it needs a writable buffer;
    // the name is copied into path_ before that buffer ends.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a file system error, which a destructor must not let
    // out.
    fs::remove_all(path_, ec);
  }
  // Ends with a slash because the code under test appends relative paths directly, as in "/m7/" +
  // "AppComs/...".
  std::string Folder() const { return path_.string() + "/"; }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  // Callers name files several folders deep, and opening a stream does not create folders.
  fs::create_directories(path.parent_path());
  // Binary, since the key files hold enciphered bytes that must reach the disk unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).string());
  // The order of a directory walk is unspecified; sorted, two listings can be compared as a whole.
  std::sort(out.begin(), out.end());
  return out;
}

// ---- Signature and address ----

const TYlPayValues kSample{"91350200MA31AB2C3D", "350204240300001234", "13502040000", "898350273990001",
                           "3F2504E04F8911D39A0C0305E82C3301", "6", "dunlin", "2", "20240315143005"};
// The signature of kSample under the key used in the first test. The address and pay run tests
// build on the same values, so changing one of them changes this too.
constexpr const char* kSampleSign = "02ece09b0780da1a3284247038cd7d7bb728e24a";

TEST(YlSign, DigestOfTheValuesAndTheKey) {
  EXPECT_EQ(MakeYlSign(kSample.InOrder(), "Kx7pQ2mZ"), kSampleSign);
  // The well-known SHA-1 example for "abc"; an empty key adds nothing to the input.
  EXPECT_EQ(MakeYlSign({"abc"}, ""), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Values "a" and "b" with the key "c" run together to "abc", so the digest is the same.
  EXPECT_EQ(MakeYlSign({"a", "b"}, "c"), MakeYlSign({"abc"}, ""));  // no separators
  // The digest is over the GBK bytes: "青松" + "k" computed apart.
  EXPECT_EQ(MakeYlSign({"青松"}, "k"), "8fe96bea9c8468e8b26a4d8362ebb40530b1f866");
  EXPECT_THROW(MakeYlSign({"\xF0\x9F\x98\x80"}, "k"), std::runtime_error);  // no GBK form
}

TEST(YlSign, PayAddress) {
  const std::string expected =
      "https://pay.example.invalid/pay?payerRegistrationCode=91350200MA31AB2C3D&payableVoucherNo=350204240300001234"
      "&taxAuthorityCode=13502040000&merId=898350273990001&reqMsgId=3F2504E04F8911D39A0C0305E82C3301"
      "&payPlatformId=6&payPlatformCode=dunlin&payWay=2&timestamp=20240315143005&sign=" +
      std::string(kSampleSign);
  // The address without and with its own "?" must give the same result, so the mark is added once
  // at most.
  EXPECT_EQ(MakeYlPayUrl("https://pay.example.invalid/pay", kSample, kSampleSign), expected);
  EXPECT_EQ(MakeYlPayUrl("https://pay.example.invalid/pay?", kSample, kSampleSign), expected);
  // An empty address still gets its "?". The 23 characters are that mark, the 21 letters of the
  // name and the "=".
  EXPECT_EQ(MakeYlPayUrl("", kSample, "s").substr(0, 23), "?payerRegistrationCode=");
  TYlPayValues raw = kSample;
  raw.payableVoucherNo = "a&b c";  // values are not encoded
  // The closing "&" in the searched text makes sure the value ends just where the next pair
  // begins.
  EXPECT_NE(MakeYlPayUrl("x", raw, "s").find("&payableVoucherNo=a&b c&"), std::string::npos);
}

// ---- The pay run ----

class FakePayEnv : public IYlPayEnv {
 public:
  // The maps use std::less<> so that find takes a string_view directly, without building a string
  // for each lookup. The values match kSample, and so the signature computed for it holds here.
  std::map<std::string, std::string, std::less<>> differ{{"merId", "898350273990001"},
                                                         {"yldz", "https://pay.example.invalid/pay"}};
  std::map<std::string, std::string, std::less<>> keys{{"898350273990001", "Kx7pQ2mZ"}};
  std::map<std::string, std::string, std::less<>> texts{{"dzsphm", "350204240300001234"}};
  // A name that was never set has no entry, which the failure tests tell apart from one set to
  // false.
  std::map<std::string, bool, std::less<>> booleans;
  bool openerAnswer = true;
  std::vector<std::string> opened, errors, logs;

  std::string PayerCode() override { return "91350200MA31AB2C3D"; }
  std::string TaxOffice() override { return "13502040000"; }
  std::string GlobalText(std::string_view name, std::string_view d) override {
    auto it = texts.find(name);
    // The default is for a name that has no entry; a text set to "" comes back as "".
    return it == texts.end() ? std::string(d) : it->second;
  }
  void SetGlobalBoolean(std::string_view name, bool value) override { booleans[std::string(name)] = value; }
  std::string SysDiffer(std::string_view code) override {
    auto it = differ.find(code);
    return it == differ.end() ? "" : it->second;
  }
  std::string NewSerial() override { return "3F2504E04F8911D39A0C0305E82C3301"; }
  std::string NowText() override { return "20240315143005"; }
  std::string MerKey(std::string_view merId) override {
    auto it = keys.find(merId);
    // An unknown number gives "", which is how the pay run learns that there is no key and stops
    // before signing.
    return it == keys.end() ? "" : it->second;
  }
  bool OpenUrl(const std::string& url) override {
    // Recorded before the answer, so a refused opening still counts as one attempt.
    opened.push_back(url);
    return openerAnswer;
  }
  void ShowError(std::string_view text) override { errors.emplace_back(text); }
  void Log(const std::string& text) override { logs.push_back(text); }
};

TEST(YlPayRun, OpensTheSignedAddressAndMarksTheClick) {
  FakePayEnv env;
  EXPECT_TRUE(RunYlPay(env));
  ASSERT_EQ(env.opened.size(), 1u);
  // The environment hands out the values of kSample, so the opened address must equal the one
  // built directly from them.
  EXPECT_EQ(env.opened[0], MakeYlPayUrl("https://pay.example.invalid/pay", kSample, kSampleSign));
  EXPECT_EQ(env.booleans["clickYljk"], true);
  EXPECT_TRUE(env.errors.empty());
  env.texts.clear();  // no voucher number: "" is sent
  env.opened.clear();
  EXPECT_TRUE(RunYlPay(env));
  // Unlike the merchant number, the voucher number may be empty: the pair is sent with nothing
  // after "=" and the run still succeeds.
  EXPECT_NE(env.opened.at(0).find("&payableVoucherNo=&"), std::string::npos);
}

TEST(YlPayRun, FailuresLeaveThePreviewAndTheFlag) {
  struct TCase {
    const char* name;
    std::function<void(FakePayEnv&)> edit;
    size_t opens;
    const char* error;
    const char* log;
  };
  // Without a key nothing is opened and the merchant number is logged, empty brackets standing for
  // an empty one. A refusing opener is asked once and shows another message; a null log means that
  // the log is not compared.
  const TCase cases[] = {
      {"no key", [](FakePayEnv& e) { e.keys.clear(); }, 0, kSignFailed,
       "[TfrxPreviewForm.btnSdyljkClick]异常：商户号[898350273990001]没有商户密钥"},
      {"no merId", [](FakePayEnv& e) { e.differ.erase("merId"); }, 0, kSignFailed,
       "[TfrxPreviewForm.btnSdyljkClick]异常：商户号[]没有商户密钥"},
      {"opener refuses", [](FakePayEnv& e) { e.openerAnswer = false; }, 1, kOpenFailed, nullptr},
  };
  for (const TCase& c : cases) {
    FakePayEnv env;
    c.edit(env);
    EXPECT_FALSE(RunYlPay(env)) << c.name;
    EXPECT_EQ(env.opened.size(), c.opens) << c.name;
    EXPECT_EQ(env.errors, std::vector<std::string>{c.error}) << c.name;
    // Uses count because operator[] would add the entry and hide whether the run had set it.
    EXPECT_EQ(env.booleans.count("clickYljk"), 0u) << c.name;
    if (c.log) {
      EXPECT_EQ(env.logs, std::vector<std::string>{c.log}) << c.name;
    }
    // Whatever is logged, the merchant key must not be in it.
    for (const std::string& line : env.logs) EXPECT_EQ(line.find("Kx7pQ2mZ"), std::string::npos);
  }
}

// ---- Merchant keys ----

std::string Encipher(std::string clear, const std::string& passPhrase) {
  // The cipher key is derived from the pass phrase, and the text is then transformed in place,
  // which is why it is taken by value and returned.
  std::string key8;
  EXPECT_TRUE(sorrel::codec::DesKeyOfText(passPhrase, key8));
  EXPECT_TRUE(sorrel::codec::DesEcbTransform(clear, key8, true));
  return clear;
}

class MerKeyFiles : public ::testing::Test {
 protected:
  void PutKeys(const std::string& area, const std::string& clear, const std::string& pass = "DunlinMk") {
    // Each area has its own folder below Difference, and the area name is the one part of the path
    // that changes.
    WriteFile(dir.Path() / "AppComs/Difference" / area / "merKey.dat", Encipher(clear, pass));
  }
  // The default pass phrase is the one PutKeys uses; a test passes another to make the two
  // disagree.
  void Load(std::string_view area, std::string_view pass = "DunlinMk") {
    table.Load(dir.Folder(), area, pass, [this](const std::string& t) { logs.push_back(t); });
  }
  TempDir dir;
  TmerKey table;
  std::vector<std::string> logs;
};

TEST_F(MerKeyFiles, EntriesInOrderFirstOfTwoEqualIdsCounts) {
  PutKeys("3502", R"([{"merId":"898350273990001","key":"Kx7pQ2mZ"},{"merId":"898350273990002","key":"Qa1"},)"
                  R"({"merId":"898350273990001","key":"later"}])");
  // Taken before the load and compared afterwards, to show that no deciphered copy is written
  // beside the file.
  const auto before = FilesBelow(dir.Path());
  Load("3502");
  EXPECT_TRUE(logs.empty());
  // The repeated number is kept as an entry of its own, so the count is 3 and not 2; the lookup
  // stops at the first match, and the key "later" is never returned.
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.GetKey("898350273990001"), "Kx7pQ2mZ");
  EXPECT_EQ(table.GetKey("898350273990002"), "Qa1");
  EXPECT_EQ(table.GetKey("000"), "");
  EXPECT_EQ(FilesBelow(dir.Path()), before);  // deciphered in memory only
}

TEST_F(MerKeyFiles, MissingFileOrAreaThatNamesNone) {
  PutKeys("3502", R"([{"merId":"1","key":"k"}])");
  WriteFile(dir.Path() / "x/merKey.dat", ReadFile(dir.Path() / "AppComs/Difference/3502/merKey.dat"));
  // An area without a file, an empty one and names with separators or ".." all end alike: no
  // entries and one log line with the area as given. A path part therefore cannot lead out of the
  // Difference folder.
  for (const char* area : {"4403", "", "../x", "..", "a/b", "a\\b"}) {
    logs.clear();
    // A new table for each area, so that a count of 0 cannot be the work of an earlier load.
    TmerKey fresh;
    fresh.Load(dir.Folder(), area, "DunlinMk", [this](const std::string& t) { logs.push_back(t); });
    EXPECT_EQ(fresh.Count(), 0) << area;
    EXPECT_EQ(logs, std::vector<std::string>{std::string("当前地区") + area + "没有配置银联商户密钥"}) << area;
  }
  // A refused area gives an empty path rather than a shortened or corrected one.
  EXPECT_EQ(MerKeyFileOf("/m7/", "../x"), "");
  EXPECT_EQ(MerKeyFileOf("/m7/", "3502"), "/m7/AppComs/Difference/3502/merKey.dat");
}

TEST_F(MerKeyFiles, WrongPassPhraseOrBadContentIsLoggedWithoutTheKeys) {
  // The word at the end of the key is a marker to search for in the log line.
  PutKeys("1", R"([{"merId":"898350273990001","key":"Kx7pQ2mZSecret"}])");
  // Deciphered under another pass phrase, the content is no usable list: no entry is kept and one
  // line is logged.
  Load("1", "OtherKey");
  EXPECT_EQ(table.Count(), 0);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].rfind("[TmerKey.Load]异常：", 0), 0u) << logs[0];
  EXPECT_EQ(logs[0].find("Secret"), std::string::npos);

  // An element without its texts stops the load, keeping what came before.
  logs.clear();
  // The second element has no key, so the load ends there: "a" stays, "c" is never reached, and
  // the count is 1.
  PutKeys("2", R"([{"merId":"a","key":"1"},{"merId":"b"},{"merId":"c","key":"3"}])");
  Load("2");
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(table.GetKey("a"), "1");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].rfind("[TmerKey.Load]异常：", 0), 0u);

  logs.clear();
  PutKeys("3", R"({"merId":"a","key":"1"})");  // not an array
  Load("3");
  // The load before left one entry in this table; 0 shows that a new load drops the old entries
  // even when it fails itself.
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(logs.size(), 1u);
}

TEST_F(MerKeyFiles, PassPhraseIsAnInstallationSetting) {
  TempDir install;
  // The installation has no settings file yet, so the built-in pass phrase applies.
  EXPECT_EQ(brantle::MerKeyPassPhrase(install.Folder()), "DunlinMk");
  // Once the file has an entry in its [Keys] section, that value replaces the built-in one.
  WriteFile(install.Path() / "AppComs/Main/ZevoStatic.cfg", "[Keys]\nMerKeyPassPhrase=SiteMkey\n");
  EXPECT_EQ(brantle::MerKeyPassPhrase(install.Folder()), "SiteMkey");
}

// ---- Voucher grouping and template ----

json Line(const std::string& dzsphm, const std::string& sjje, const std::string& zsxm = "10212",
          const std::string& zspm = "102121000") {
  // Office and date are made from the voucher number, "off-B" and "2024-03-B" for B, so a test can
  // tell from any text which voucher it came from.
  return json{{"dzsphm", dzsphm}, {"zsjgDm", "off-" + dzsphm}, {"jkqx", "2024-03-" + dzsphm},
              {"sjje", sjje},     {"zsxmDm", zsxm},            {"zspmDm", zspm}};
}

TEST(VoucherGroups, ByNumberInOrderOfFirstAppearance) {
  // Numbers in the order B, A, B, C give the groups B, A, C: the third line joins the first group
  // and does not open a new one. Its total is 100.00 + 200.50 = 300.50.
  json lines = json::array({Line("B", "100.00"), Line("A", "1,000.10"), Line("B", "200.50"), Line("C", "x")});
  // The second line of B now names another office, to show that a group keeps that of its first
  // line.
  lines[2]["zsjgDm"] = "other";
  const auto groups = GroupVouchers(lines);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].dzsphm, "B");
  EXPECT_EQ(groups[0].zsjgDm, "off-B");  // the first line's
  EXPECT_EQ(groups[0].jehj.ToString(2), "300.50");
  EXPECT_EQ(groups[0].mxlb.size(), 2u);
  // The thousands separator in "1,000.10" is accepted when the amount is read.
  EXPECT_EQ(groups[1].jehj.ToString(2), "1000.10");
  EXPECT_EQ(groups[2].jehj.ToString(2), "0.00");  // not an amount counts 0
  EXPECT_TRUE(GroupVouchers(json::array()).empty());
  // An object is no list of lines and gives no groups, like the empty array.
  EXPECT_TRUE(GroupVouchers(json::object()).empty());
  EXPECT_EQ(GroupVouchers(json::array({Line("b", "1"), Line("B", "1")})).size(), 2u);  // exact match
}

TEST(VoucherGroups, LowerCaseCodesWhenTheMixedOnesAreEmpty) {
  EXPECT_EQ(LineZsxmDm(json{{"zsxmDm", ""}, {"zsxmdm", "1"}}), "1");
  EXPECT_EQ(LineZsxmDm(json{{"zsxmDm", "2"}, {"zsxmdm", "1"}}), "2");
  EXPECT_EQ(LineZspmDm(json{{"zspmdm", "3"}}), "3");
  // A number in the JSON is read as its text, so codes may come in either form.
  EXPECT_EQ(LineText(json{{"n", 12}}, "n"), "12");
}

TEST(VoucherTemplate, PagesCopiedWithSuffixes) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(R"(<R><TfrxReportPage Name="P">
      <TfrxHeader Name="H"><M Name="Yhdcxjspzxh" Text=""/></TfrxHeader>
      <TfrxMasterData Name="D" DataSet="frxDBDataset" DataSetName="myDataSet"><M Name="f" DataField="zsxmmc"/></TfrxMasterData>
      <TfrxFooter Name="F"><M Name="jehjxx" Text=""/></TfrxFooter><Other Name="O"/></TfrxReportPage></R>)"));
  // Three vouchers need two copies, since the page of the template serves the first one.
  ExpandVoucherTemplate(doc, 3);
  const auto pages = doc.document_element().children("TfrxReportPage");
  std::vector<std::string> names;
  for (pugi::xml_node p : pages) names.push_back(p.attribute("Name").value());
  EXPECT_EQ(names, (std::vector<std::string>{"P", "P2", "P3"}));
  pugi::xml_node third = doc.document_element().find_child_by_attribute("TfrxReportPage", "Name", "P3");
  EXPECT_STREQ(third.child("TfrxHeader").attribute("Name").value(), "H3");
  // The suffix reaches the memos inside a band too; names must differ between pages, because the
  // printer fills the memos by name.
  EXPECT_STREQ(third.child("TfrxHeader").child("M").attribute("Name").value(), "Yhdcxjspzxh3");
  EXPECT_STREQ(third.child("TfrxMasterData").attribute("DataSetName").value(), "myDataSet3");
  // The memo has no DataSet of its own in the template. The copy is bound explicitly to the
  // dataset of its page, or it could show another voucher's lines.
  EXPECT_STREQ(third.child("TfrxMasterData").child("M").attribute("DataSet").value(), "frxDBDataset3");
  EXPECT_STREQ(third.child("TfrxFooter").child("M").attribute("Name").value(), "jehjxx3");
  EXPECT_STREQ(third.child("Other").attribute("Name").value(), "O");  // not a band
  // The first page is left as it was.
  pugi::xml_node first = doc.document_element().child("TfrxReportPage");
  EXPECT_STREQ(first.child("TfrxMasterData").attribute("DataSetName").value(), "myDataSet");

  pugi::xml_document none;
  // A template without a report page has nothing to copy, so even a single voucher throws.
  ASSERT_TRUE(none.load_string("<R><Page/></R>"));
  EXPECT_THROW(ExpandVoucherTemplate(none, 1), std::runtime_error);
  // The index counts from 0 and the suffix from 1, with the 1 left out: index 0 gives "", index 2
  // gives "3".
  EXPECT_EQ(GroupSuffix(0), "");
  EXPECT_EQ(GroupSuffix(2), "3");
}

// ---- The printer ----

class FakePrintEnv : public IYhjkdPrintEnv {
 public:
  std::string folder;
  int serial = 0;
  std::vector<std::string> logs;
  std::string SubAppPath() override { return folder; }
  // Counts up, so that two prints in one test never get the same serial.
  std::string NewSerial() override { return "SERIAL" + std::to_string(++serial); }
  std::string CbxmMc(const std::vector<std::string>& path) override {
    std::string name = "名";
    // The name shows the path that was asked for, such as "名/10213/102131000", which lets a page
    // text prove that both codes arrived.
    for (const auto& p : path) name += "/" + p;
    return name;
  }
  std::string SwjgMc(std::string_view code) override { return "局" + std::string(code); }
  std::string CompanyNsrsbh() override { return "91320100MA00000001"; }
  std::string CompanyName() override { return "青松示范科技有限公司"; }
  // 300.5 has an exact binary form, so the comparison with == is reliable. Other amounts all give
  // one fixed text.
  std::string AmountToCapital(double amount) override { return amount == 300.5 ? "叁佰元伍角" : "金额"; }
  std::string TodayText() override { return "2024年03月15日"; }
  void Log(const std::string& text) override { logs.push_back(text); }
};

class VoucherPrinter : public ::testing::Test {
 protected:
  VoucherPrinter() {
    env->folder = dir.Folder();
    // Works on a copy of the installed template, so that tests can change or delete it without
    // touching the source tree.
    WriteFile(dir.Path() / kVoucherTemplate,
              ReadFile(fs::path(CORVELL_SOURCE_DIR) / "install/AppModules/DUNLIN/M7" / kVoucherTemplate));
  }
  std::vector<std::string> Texts(const TPreparedPage& page) {
    std::vector<std::string> out;
    for (const auto& b : page.Boxes) out.push_back(b.Text);
    return out;
  }
  bool Has(const TPreparedPage& page, const std::string& text) {
    for (const auto& b : page.Boxes)
      if (b.Text == text) return true;
    return false;
  }
  // The order of these members matters: the printer is built from env, and its callback uses dir,
  // shown and shows, so they are declared before it and outlive it.
  TempDir dir;
  std::shared_ptr<FakePrintEnv> env = std::make_shared<FakePrintEnv>();
  std::vector<TPreparedPage> shown;
  int shows = 0;
  // Takes the place of the preview: it prepares the report and copies the pages out, so tests can
  // examine them after the print has ended.
  TYhjkdPrint printer{env, [this](TfrxReport& r) {
                        ++shows;
                        // The template file is gone while the preview shows.
                        EXPECT_TRUE(fs::is_empty(dir.Path() / "TEMP"));
                        if (!r.PrepareReport()) return false;
                        shown = r.PreparedPages();
                        return true;
                      }};
};

TEST_F(VoucherPrinter, OnePagePerVoucherFilledThroughTheSuffixes) {
  json lines = json::array({Line("B", "100.00"), Line("A", "50"), Line("B", "200.50", "10213", "102131000"),
                            Line("C", "7")});
  // PrintJkpz takes the lines as JSON text, while PrintJkpzLines in the tests below takes them
  // parsed.
  ASSERT_TRUE(printer.PrintJkpz(lines.dump())) << printer.GetErrorMsg();
  EXPECT_EQ(shows, 1);
  // Four lines with three different numbers give three pages, and B's two lines share the first.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(Has(shown[0], "B"));
  EXPECT_TRUE(Has(shown[0], "金额合计(小写)：300.50"));
  EXPECT_TRUE(Has(shown[0], "金额合计(大写)：叁佰元伍角"));
  EXPECT_TRUE(Has(shown[0], "局off-B"));
  EXPECT_TRUE(Has(shown[0], "2024年03月15日"));
  EXPECT_TRUE(Has(shown[0], "91320100MA00000001"));
  EXPECT_TRUE(Has(shown[0], "青松示范科技有限公司"));
  EXPECT_TRUE(Has(shown[0], "名/10212"));
  EXPECT_TRUE(Has(shown[0], "名/10213/102131000"));
  EXPECT_TRUE(Has(shown[0], "200.50"));
  EXPECT_TRUE(Has(shown[1], "A"));
  // The amount came as "50" and is printed with two decimals.
  EXPECT_TRUE(Has(shown[1], "金额合计(小写)：50.00"));
  EXPECT_TRUE(Has(shown[1], "2024-03-A"));
  EXPECT_TRUE(Has(shown[2], "C"));
  EXPECT_TRUE(Has(shown[2], "局off-C"));
  // Nothing of the first voucher may turn up on the third page, which would happen if a copy kept
  // the names of the original.
  EXPECT_FALSE(Has(shown[2], "B"));
  EXPECT_TRUE(env->logs.empty()) << env->logs.front();
  EXPECT_TRUE(fs::is_empty(dir.Path() / "TEMP"));

  // The datasets stay until the next print.
  ASSERT_EQ(printer.Tables().size(), 3u);
  // The tables are numbered like the pages: position 1 belongs to the second voucher and carries
  // the suffix 2, position 0 has none.
  EXPECT_EQ(printer.Tables()[1].first, "ClientDataSet2");
  EXPECT_EQ(printer.DataSets()[0]->UserName, "myDataSet");
  EXPECT_EQ(printer.DataSets()[2]->Name, "frxDBDataset3");
  const TClientDataSet& b = *printer.Tables()[0].second;
  ASSERT_EQ(b.RecordCount(), 2);
  // The id counts the lines of a voucher from 0, so its second line has "1".
  EXPECT_EQ(b.Value(1, b.FieldIndex("id")), "1");
  EXPECT_EQ(b.Value(1, b.FieldIndex("yjfe")), "200.50");
}

TEST_F(VoucherPrinter, FailuresSayWhy) {
  // An empty list and unreadable text are told apart: the first has its own message, the second
  // the general print failure.
  EXPECT_FALSE(printer.PrintJkpzLines(json::array()));
  EXPECT_EQ(printer.GetErrorMsg(), kNoVouchers);
  EXPECT_FALSE(printer.PrintJkpz("not json"));
  EXPECT_EQ(printer.GetErrorMsg(), kPrintFailed);

  // Valid XML without a TfrxReportPage: the expansion throws, and the printer turns that into the
  // build message and a log line.
  WriteFile(dir.Path() / kVoucherTemplate, "<TfrxReport><Page/></TfrxReport>");
  EXPECT_FALSE(printer.PrintJkpzLines(json::array({Line("A", "1")})));
  EXPECT_EQ(printer.GetErrorMsg(), kBuildFailed);
  EXPECT_EQ(env->logs.back().rfind(kBuildLog, 0), 0u);

  fs::remove(dir.Path() / kVoucherTemplate);
  EXPECT_FALSE(printer.PrintJkpzLines(json::array({Line("A", "1")})));
  // The message ends with the full path, so that the user can see which file was looked for.
  EXPECT_EQ(printer.GetErrorMsg(), std::string(kNoTemplate) + dir.Folder() + kVoucherTemplate);
  // None of the failures above may get as far as showing a report.
  EXPECT_EQ(shows, 0);
  // is_empty throws for a folder that does not exist, and these failures may come before TEMP is
  // made.
  if (fs::exists(dir.Path() / "TEMP")) {
    EXPECT_TRUE(fs::is_empty(dir.Path() / "TEMP"));
  }
}

TEST_F(VoucherPrinter, AMissingMemoIsLoggedAndTheOtherVouchersFilled) {
  std::string text = ReadFile(dir.Path() / kVoucherTemplate);
  const auto at = text.find("Name=\"skxjrq\"");
  ASSERT_NE(at, std::string::npos);
  // The 13 characters are the whole attribute: Name=, two quotes and the six letters. The memo
  // stays in the template under another name.
  text.replace(at, 13, "Name=\"other\"");
  WriteFile(dir.Path() / kVoucherTemplate, text);
  ASSERT_TRUE(printer.PrintJkpzLines(json::array({Line("A", "1"), Line("B", "2")})));
  // One line for each voucher, the second naming the memo with its page suffix. The print itself
  // succeeds, so a changed template costs one field and not the whole voucher.
  ASSERT_EQ(env->logs.size(), 2u);
  EXPECT_EQ(env->logs[0], std::string(kBeforePrintLog) + "找不到报表对象：skxjrq");
  EXPECT_EQ(env->logs[1], std::string(kBeforePrintLog) + "找不到报表对象：skxjrq2");
  ASSERT_EQ(shown.size(), 2u);
  // The second page is filled although the first one had already met the lost memo.
  EXPECT_TRUE(Has(shown[1], "B"));
}

TEST_F(VoucherPrinter, AReportThatCannotBeShownIsAFailure) {
  // A printer of its own whose callback refuses at once, as a preview that cannot open would.
  TYhjkdPrint refusing{env, [](TfrxReport&) { return false; }};
  EXPECT_FALSE(refusing.PrintJkpzLines(json::array({Line("A", "1")})));
  EXPECT_EQ(refusing.GetErrorMsg(), kPrintFailed);
  EXPECT_EQ(env->logs.back().rfind(kPrintLog, 0), 0u);
  // The temporary template is removed after a failed showing too, not just after a successful one.
  EXPECT_TRUE(fs::is_empty(dir.Path() / "TEMP"));
}

}  // namespace
