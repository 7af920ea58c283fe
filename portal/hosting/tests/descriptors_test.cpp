/*
 * Loads small descriptor files through the container and compares the frame's tables, the
 * published values and the error texts with what each file should give. Enciphered .app files fill
 * the list of sub-applications, and plain .trd files fill a separate list of external ones. The
 * tests write their files first and then load, either one file or the whole folder, because
 * loading reads the folder as it is at that moment. The container and the frame's tables are
 * shared state, so a test that changes the frame fetches a new container. The last tests cover the
 * XML helpers and the base descriptor that is shipped.
 */
#include <pugixml.hpp>

#include "brantle/cfgcipher.h"
#include "brantle/xmldoc.h"
#include "hosting_fixture.h"
#include "win/files.h"
#include "win/text.h"

namespace corvell::testing {
namespace {

using brantle::FrameTables;

// Loads a folder with one base, two ordinary and one external descriptor, and checks every list
// that results. A1 may not be upgraded, so it is missing from the update products. M7 is listed
// there under its OUTPRODUCTCODE, quoted because that contains a space.
TEST_F(HostingTest, FixtureInstallationLoadsIndexListsAndDescriptors) {
  WriteApp("base.app", Descriptor("01", "<MICROPORTAL>true</MICROPORTAL>"));
  WriteApp("m7.app", Descriptor("M7", "<OUTPRODUCTCODE>OUT M7</OUTPRODUCTCODE>"));
  WriteApp("a1.app", Descriptor("A1", "<CANUPGRADE>false</CANUPGRADE>"));
  // Its content could not be deciphered, so the load succeeds only because a file of this name is
  // passed over.
  WriteApp("application.app", "not a descriptor");
  WriteRaw("ext.trd", "<APP><SUBAPPCODE>X1</SUBAPPCODE><ROOTPATH>Ext</ROOTPATH></APP>");
  std::string err;
  ASSERT_TRUE(c_->LoadAppBaseCfgFiles(err)) << err;
  // The index has "01" first, whatever the order of reading, and the record list follows the same
  // order.
  EXPECT_EQ(FrameTables().gsSubInfoIndexs, (std::vector<std::string>{"01", "A1", "M7"}));
  ASSERT_EQ(FrameTables().gsSubAppInfoList.size(), 3u);
  EXPECT_EQ(FrameTables().gsSubAppInfoList[1]->SubAppCode.str(), "A1");
  // Files are read by name: a1, base, m7.
  EXPECT_EQ(Bag("DLCS_UpdateProduct"), "P01=1.0.01,\"OUT M7=1.0.M7\"");
  // These lists keep the order of reading: a1.app, base.app, m7.app give A1, 01, M7.
  EXPECT_EQ(Bag("DLCS_ALLAppCodeLst"), "A1,01,M7");
  EXPECT_EQ(Bag("DLCS_ALLSubAppPathLst"), "Apps\\A1\\,Apps\\01\\,Apps\\M7\\");
  ASSERT_EQ(c_->LoadedDescriptors.Count(), 3);
  EXPECT_EQ(c_->LoadedDescriptors[0], "A1=" + Main() + "a1.app");
  EXPECT_EQ(FrameTables().gsBaseAppProductCode, "P01");
  EXPECT_EQ(c_->CurAppCfg.BaseAppConfig, "base.app");
  // The same record as in the list, not a copy, so a change to one is seen through the other.
  EXPECT_EQ(FrameTables().gsMicroPortalInfo, brantle::GetpSubAppInfo("01"));
  ASSERT_TRUE(c_->Load3rdAppInfo(err)) << err;
  EXPECT_EQ(FrameTables().gs3rdInfoIndexs, (std::vector<std::string>{"X1"}));
}

// Only the first two characters of the code count: "M7X" is registered as M7, while the paths and
// the product code keep the longer text.
TEST_F(HostingTest, RecordFieldsModulesAndDefaults) {
  const std::string path = WriteApp("m7.app", Descriptor("M7X", "<SYSCONFIG></SYSCONFIG><ENABLE>1</ENABLE>"
                                                                "<VISIBLE>yes</VISIBLE>"));
  std::string err, root, code, upgrade;
  ASSERT_TRUE(c_->LoadAppCfgFile(path, err, root, code, upgrade)) << err;
  const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo("M7");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->SubAppCode.str(), "M7");
  // The descriptor's SYSCONFIG is empty, and an empty value gets the default file name just as a
  // missing one would.
  EXPECT_EQ(rec->DifferXml.str(), "SysDifference.XML");
  EXPECT_EQ(rec->SysConfigFile.str(), "SysConfig.ini");
  EXPECT_EQ(rec->DifferDir.str(), "AppComs\\Difference");
  EXPECT_TRUE(rec->Enabled);
  EXPECT_FALSE(rec->Visible);  // "yes" does not convert: the default
  EXPECT_EQ(rec->Kind, 2);
  EXPECT_EQ(rec->TagVO.getStringParameter("InnerTag_AppRefFuncsLoaded"), "none");
  EXPECT_EQ(rec->TagVO.getStringParameter("BaseAppPath"), brantle::GetAppPath());
  ASSERT_EQ(rec->Modules.size(), 1u);  // <OTHER/> is not a module
  EXPECT_EQ(rec->Modules[0]->ModuleType.str(), "VIEW");
  EXPECT_EQ(rec->Modules[0]->LibraryPath.str(), brantle::GetAppPath() + "Apps\\M7X\\libM7X.so");
  // The view entry exists even without a MAINVIEW element and then holds defaults.
  const brantle::TAppViewEntity* e = brantle::GetAppMainViewCfgHash("M7");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->MenuBarVisible);  // no MAINVIEW
  EXPECT_EQ(upgrade, "PM7X=1.0.M7X");
}

// Success and registration are separate: a descriptor for another frame is skipped, which returns
// true but registers nothing.
struct CaseRow {
  const char* name;
  const char* frame;
  std::string plain;
  bool result;
  bool registered;
};

// The third argument of Descriptor lists the frames it is made for; a null pointer leaves the
// default. A02 is also accepted under A03, but A01 is not accepted under A02. A micro portal must
// name the frame itself, so "A02" fails under A03 and "A02,A03" passes. An empty list fits no
// frame here. Only a broken descriptor makes the load return false.
TEST_F(HostingTest, FrameAcceptanceTable) {
  const CaseRow rows[] = {
      {"a01 under a02", "A02", Descriptor("B1", "", "A01"), true, false},
      {"a02 under a03", "A03", Descriptor("B1", "", "A02"), true, true},
      {"micro a02 under a03", "A03", Descriptor("B1", "<MICROPORTAL>true</MICROPORTAL>", "A02"), true, false},
      {"micro a02,a03 under a03", "A03", Descriptor("B1", "<MICROPORTAL>true</MICROPORTAL>", "A02,A03"), true, true},
      {"empty list under a01", "A01", Descriptor("B1", "", ""), true, false},
      {"default list under a02", "A02", Descriptor("B1"), true, true},
      {"missing MODULES", "A01", Descriptor("B1", "", nullptr, false), false, false},
      {"no root element", "A01", "<?xml version=\"1.0\"?>", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh container for each row, otherwise B1 from one row would still be registered in the
    // next. c_ must be fetched again, since the old container is gone.
    FreeAppContainer();
    c_ = GetAppContainer();
    brantle::SetFrameAppCode(row.frame);
    const std::string path = WriteApp("b1.app", row.plain);
    std::string err, root, code, upgrade;
    EXPECT_EQ(c_->LoadAppCfgFile(path, err, root, code, upgrade), row.result) << err;
    EXPECT_EQ(brantle::GetpSubAppInfo("B1") != nullptr, row.registered);
    // A skipped or broken descriptor must not leave a view entry behind either.
    if (!row.registered) {
      EXPECT_EQ(brantle::GetAppMainViewCfgHash("B1"), nullptr);
    }
  }
}

// The published code list covers the descriptors that were read, the table only those that were
// accepted. B1 is made for A01 and the frame is A02, so it appears in the first and not in the
// second.
TEST_F(HostingTest, SkippedDescriptorStillListedInCodes) {
  brantle::SetFrameAppCode("A02");
  FreeAppContainer();
  c_ = GetAppContainer();
  WriteApp("b1.app", Descriptor("B1", "", "A01"));
  std::string err;
  ASSERT_TRUE(c_->LoadAppBaseCfgFiles(err)) << err;
  EXPECT_EQ(Bag("DLCS_ALLAppCodeLst"), "B1");
  EXPECT_TRUE(FrameTables().gsSubAppInfoList.empty());
}

TEST_F(HostingTest, DuplicatesAreReportedAndLoadingGoesOn) {
  WriteApp("a.app", Descriptor("M7"));
  std::string dupCode = Descriptor("M7");
  // Same code, new product code: only the code collides with a.app.
  dupCode.replace(dupCode.find("PM7"), 3, "PZZ");
  WriteApp("b.app", dupCode);
  std::string dupProduct = Descriptor("M8");
  // The other way round: a new code M8 with the product code of M7.
  dupProduct.replace(dupProduct.find("PM8"), 3, "PM7");
  WriteApp("c.app", dupProduct);
  WriteApp("d.app", Descriptor("M9"));
  std::string err, root, code, upgrade;
  ASSERT_TRUE(c_->LoadAppCfgFile(Main() + "a.app", err, root, code, upgrade));
  // A duplicate is reported through err, yet the result stays true, so that one bad file does not
  // keep the others from loading.
  EXPECT_TRUE(c_->LoadAppCfgFile(Main() + "b.app", err, root, code, upgrade));
  EXPECT_NE(err.find("70017018"), std::string::npos) << err;
  EXPECT_NE(err.find("系统编码"), std::string::npos) << err;
  EXPECT_TRUE(code.empty());  // the code was registered already
  EXPECT_TRUE(c_->LoadAppCfgFile(Main() + "c.app", err, root, code, upgrade));
  EXPECT_NE(err.find("子系统产品编码"), std::string::npos) << err;
  EXPECT_EQ(brantle::GetpSubAppInfo("M8"), nullptr);
  EXPECT_TRUE(c_->LoadAppCfgFile(Main() + "d.app", err, root, code, upgrade));
  // Only the first holder of a code or product code remains, and d.app after the two duplicates is
  // still loaded.
  EXPECT_EQ(FrameTables().gsSubInfoIndexs, (std::vector<std::string>{"M7", "M9"}));
}

// Two kinds of failure are told apart: data that cannot be deciphered, and data whose check value
// does not agree. Each one fails the load and leaves one line in an ini file, from which the
// report is made later.
TEST_F(HostingTest, DecipherFailuresAreRecordedWithTheirKind) {
  std::string checkDiffers = brantle::GetEncryptCfgMemToMem(Descriptor("M7"), brantle::ConfigFileKey());
  checkDiffers[4] ^= 0x01;  // the vector: only the check value's first byte changes
  struct Row {
    const char* file;
    std::string bytes;
    const char* kindText;
  } rows[] = {{"bad.app", "ZCF1 short", "0-解密失败"}, {"check.app", checkDiffers, "-1-校验码不一致"}};
  const std::string ini = (dir_ / "TempDecrpty" / "DecrptyAppError.ini").string();
  std::size_t n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    WriteRaw(row.file, row.bytes);
    std::string err, root, code, upgrade;
    EXPECT_FALSE(c_->LoadAppCfgFile(Main() + row.file, err, root, code, upgrade));
    EXPECT_NE(err.find("70017021"), std::string::npos) << err;
    const auto lines = win::GetPrivateProfileSection("DecrptyAppError", ini);
    // Each row adds exactly one line, so the expected count grows with the loop.
    ASSERT_EQ(lines.size(), ++n);
    EXPECT_NE(lines.back().find(row.kindText), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(row.file), std::string::npos);
    // The entry has to fit on one line, or the ini file could not be read back entry by entry.
    EXPECT_EQ(lines.back().find('\n'), std::string::npos);
  }
  // The file keeps the newest 1,000 entries.
  {
    // Fills the section to its limit with K0 to K999. Two more failures make 1,002, so the oldest
    // two, K0 and K1, are dropped: K2 becomes the first line and the new ones take places 998 and
    // 999.
    std::string text = "[DecrptyAppError]\r\n";
    for (int i = 0; i < 1000; ++i) text += "K" + std::to_string(i) + "=old " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(win::WriteFileAtomic(ini, text));
    for (int i = 0; i < 2; ++i) {
      std::string err, root, code, upgrade;
      EXPECT_FALSE(c_->LoadAppCfgFile(Main() + rows[0].file, err, root, code, upgrade));
    }
    const auto lines = win::GetPrivateProfileSection("DecrptyAppError", ini);
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines[0], "K2=old 2");
    EXPECT_NE(lines[998].find(rows[0].kindText), std::string::npos);
    EXPECT_NE(lines[999].find(rows[0].kindText), std::string::npos);
    // Starts over with just one failure of each kind, so that the report below has two entries and
    // not a thousand.
    std::filesystem::remove(ini);
    for (const auto& row : rows) {
      std::string err, root, code, upgrade;
      EXPECT_FALSE(c_->LoadAppCfgFile(Main() + row.file, err, root, code, upgrade));
    }
  }
  // One start's failures are sent together later, and the folder goes.
  TrackDecryptAppCfg();
  const auto reports = brantle::WendlowReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].eventKey, "Rdcj_DecryptAppCfg");
  EXPECT_NE(reports[0].params.find("解密App失败热点采集"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TempDecrpty"));
  // A failing load publishes nothing.
  std::string err;
  // Both unreadable files are still in the folder, so loading the folder fails and the code list
  // stays empty.
  EXPECT_FALSE(c_->LoadAppBaseCfgFiles(err));
  EXPECT_TRUE(Bag("DLCS_ALLAppCodeLst").empty());
}

// A base file that belongs only to another frame's entry is left out of the load, and its name is
// compared without regard to case. As soon as an entry of the own frame names the same file, it is
// no longer foreign.
TEST_F(HostingTest, OtherFramesBaseConfigIsNotLoaded) {
  c_->AppCfgs = {{"Other", "A02", "other.app", "", false}, {"Corvell", "A01", "mine.app", "", true}};
  WriteApp("other.app", Descriptor("O1"));
  WriteApp("mine.app", Descriptor("N1"));
  std::string err;
  ASSERT_TRUE(c_->LoadAppBaseCfgFiles(err)) << err;
  EXPECT_EQ(brantle::GetpSubAppInfo("O1"), nullptr);
  EXPECT_NE(brantle::GetpSubAppInfo("N1"), nullptr);
  EXPECT_TRUE(c_->IsOtherFrameBaseConfig("OTHER.APP"));
  c_->AppCfgs.push_back({"Corvell", "A01", "other.app", "", true});
  EXPECT_FALSE(c_->IsOtherFrameBaseConfig("other.app"));
}

// Loads in the order M7, A1, 01 and still expects 01, A1, M7, so each record is inserted at its
// place and not appended.
TEST_F(HostingTest, InsertIndexPutsBaseFirst) {
  for (const char* code : {"M7", "A1", "01"}) WriteApp(std::string(code) + "x.app", Descriptor(code));
  std::string err, root, code, upgrade;
  for (const char* name : {"M7x.app", "A1x.app", "01x.app"})
    ASSERT_TRUE(c_->LoadAppCfgFile(Main() + name, err, root, code, upgrade)) << err;
  EXPECT_EQ(FrameTables().gsSubInfoIndexs, (std::vector<std::string>{"01", "A1", "M7"}));
}

// Builds a plain, not enciphered, descriptor of an external application. Its code is repeated in
// the name and the root path, so the records can be told apart.
std::string Trd(const std::string& code) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><APP><SUBAPPCODE>" + code + "</SUBAPPCODE><SUBAPPNAME>T" + code +
         "</SUBAPPNAME><ROOTPATH>Ext\\" + code + "</ROOTPATH><ICON>i.png</ICON><BELONGCHILDVIEW>CV</BELONGCHILDVIEW>"
         "<DISPLAYINDEX>3</DISPLAYINDEX></APP>";
}

// Nine files are more than any limit used here. "4" loads four, text that is no number falls back
// to 8, and zero or a negative number loads none and still succeeds.
TEST_F(HostingTest, ExternalDescriptorLimits) {
  for (int i = 1; i <= 9; ++i) WriteRaw("t" + std::to_string(i) + ".trd", Trd("T" + std::to_string(i)));
  struct Row {
    const char* limit;
    std::size_t loaded;
  } rows[] = {{"4", 4}, {"abc", 8}, {"0", 0}, {"-2", 0}};
  std::string err;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.limit);
    ASSERT_TRUE(c_->Load3rdAppInfo(err));  // something to release
    SysConfig("SysCofig", "MaxSupport3rdAppCount", row.limit);
    EXPECT_TRUE(c_->Load3rdAppInfo(err)) << err;
    EXPECT_EQ(FrameTables().gs3rdAppInfoList.size(), row.loaded);
    EXPECT_EQ(FrameTables().gs3rdInfoIndexs.size(), row.loaded);
    // Back to 8, so that the first load of the next row has records again.
    SysConfig("SysCofig", "MaxSupport3rdAppCount", "8");
  }
  SysConfig("SysCofig", "MaxSupport3rdAppCount", "1");
  ASSERT_TRUE(c_->Load3rdAppInfo(err));
  // With a limit of 1 the first file by name, t1.trd, is the one that is taken.
  const brantle::TSubAppInfo* rec = brantle::Getp3rdAppInfo("T1");
  ASSERT_NE(rec, nullptr);
  // The descriptor gives neither a type nor frames, so these are the defaults for external
  // applications.
  EXPECT_EQ(rec->AppType.str(), "900");
  EXPECT_EQ(rec->BaseAppFrameCodes.str(), "A01");
  EXPECT_EQ(rec->ChildViewParams.str(), "BELONGCHILDVIEW=CV;DISPLAYINDEX=3");
  const std::string full = brantle::GetAppPath() + "Ext\\T1\\i.png";
  // The full icon path is used up to 99 bytes; a longer one is replaced by the path relative to
  // the installation, so the result depends on where the test directory lies.
  EXPECT_EQ(rec->Icon.str(), full.size() > 99 ? std::string("Ext\\T1\\i.png") : full);
}

// Unlike a duplicate among the .app files, an external application with a code already in use
// fails the load, and no external record remains.
TEST_F(HostingTest, ExternalDescriptorWithKnownCodeFails) {
  WriteApp("m7.app", Descriptor("M7"));
  std::string err, root, code, upgrade;
  ASSERT_TRUE(c_->LoadAppCfgFile(Main() + "m7.app", err, root, code, upgrade));
  WriteRaw("a.trd", Trd("M7"));
  EXPECT_FALSE(c_->Load3rdAppInfo(err));
  EXPECT_NE(err.find("70017018"), std::string::npos) << err;
  EXPECT_TRUE(FrameTables().gs3rdAppInfoList.empty());
  // Removed so that the next failure comes from the file that is not XML.
  std::filesystem::remove(Main() + "a.trd");
  WriteRaw("b.trd", "not xml <");
  EXPECT_FALSE(c_->Load3rdAppInfo(err));
  EXPECT_NE(err.find("7001701"), std::string::npos) << err;
}

TEST_F(HostingTest, DynLoadTakesOnlyNewDescriptors) {
  WriteApp("a.app", Descriptor("A1"));
  std::string err;
  ASSERT_TRUE(c_->LoadAppBaseCfgFiles(err)) << err;
  std::vector<std::string> codes;
  ASSERT_TRUE(c_->DynLoadSubAppInfo(codes, err));
  EXPECT_TRUE(codes.empty());
  WriteApp("b.app", Descriptor("B2"));
  std::vector<std::string> configured;
  // Called for a newly loaded code; returning 0 lets the load go on. It refers to a local vector,
  // so it is removed again right after the load.
  SetLoadSubAppConfig([&](std::string_view code, std::string&) {
    configured.emplace_back(code);
    return 0;
  });
  ASSERT_TRUE(c_->DynLoadSubAppInfo(codes, err)) << err;
  SetLoadSubAppConfig(nullptr);
  EXPECT_EQ(codes, (std::vector<std::string>{"B2"}));
  EXPECT_EQ(configured, codes);
  // The published list is extended, not replaced by the new code.
  EXPECT_EQ(Bag("DLCS_ALLAppCodeLst"), "A1,B2");
  EXPECT_EQ(c_->LoadedDescriptors.Count(), 2);
}

// The default is for a missing element, an empty name or an empty node; an element that is there
// but empty gives an empty text. Text is trimmed, raw text is not. Values that do not convert,
// such as "x" or "4x", give the default and not a part of the value.
TEST(XmlHelpers, ChildValuesAndFallbacks) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<R><T>  a b </T><E/><B1>TRUE</B1><B2>0</B2><B3>x</B3><I>42</I><I2>4x</I2></R>"));
  const pugi::xml_node r = doc.document_element();
  EXPECT_EQ(ReadXmlChildText(r, "T", "d"), "a b");
  EXPECT_EQ(ReadXmlChildRaw(r, "T", "d"), "  a b ");
  EXPECT_EQ(ReadXmlChildText(r, "E", "d"), "");
  EXPECT_EQ(ReadXmlChildText(r, "missing", "d"), "d");
  EXPECT_EQ(ReadXmlChildText(r, "", "d"), "d");
  EXPECT_EQ(ReadXmlChildText(pugi::xml_node(), "T", "d"), "d");
  EXPECT_TRUE(ReadXmlChildBool(r, "B1", false));
  EXPECT_FALSE(ReadXmlChildBool(r, "B2", true));
  EXPECT_TRUE(ReadXmlChildBool(r, "B3", true));
  EXPECT_EQ(ReadXmlChildInt(r, "I", 0), 42);
  EXPECT_EQ(ReadXmlChildInt(r, "I2", 7), 7);
  // Empty text takes the default, but "1" is false even with a default of true: only the word
  // counts here.
  EXPECT_TRUE(IsTrueText("", true));
  EXPECT_TRUE(IsTrueText("True", false));
  EXPECT_FALSE(IsTrueText("1", true));
}

// The text is turned into real GBK bytes first, so the declaration is true and the loader has to
// convert. Without a declaration the bytes are read as UTF-8.
TEST(XmlDocument, GbkDeclarationIsConverted) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"GBK\"?><R><N>系统</N></R>";
  const auto gbk = win::Utf8ToGbk(utf8);
  ASSERT_TRUE(gbk);
  auto doc = brantle::LoadXmlDocumentFromXML(*gbk);
  EXPECT_STREQ(doc->document_element().child("N").text().get(), "系统");
  auto plain = brantle::LoadXmlDocumentFromXML("<R><N>系统</N></R>");
  EXPECT_STREQ(plain->document_element().child("N").text().get(), "系统");
  // Bytes that are not valid in the declared encoding raise an error, as does XML that is not well
  // formed, so the caller never gets a half-read document.
  EXPECT_THROW(brantle::LoadXmlDocumentFromXML("<?xml version=\"1.0\" encoding=\"gb2312\"?><R>\xFF\xFF</R>"),
               std::runtime_error);
  EXPECT_THROW(brantle::LoadXmlDocumentFromXML("<R>"), std::runtime_error);
}

}  // namespace
}  // namespace corvell::testing

namespace corvell::testing {
namespace {

// Uses the staged base descriptor and its static configuration, not the ones made by the fixture,
// so a mistake in the shipped files shows up here.
TEST_F(HostingTest, ShippedBaseDescriptorIsTheMicroPortal) {
  const std::filesystem::path shipped = std::filesystem::path(CORVELL_STAGE_DIR) / "AppComs" / "Main" / "Base.app";
  ASSERT_TRUE(std::filesystem::exists(shipped));
  std::filesystem::copy_file(shipped, Main() + "Base.app");
  std::filesystem::copy_file(std::filesystem::path(CORVELL_STAGE_DIR) / "AppComs" / "Main" / "ZevoStatic.cfg",
                             Main() + "ZevoStatic.cfg");
  std::string err;
  ASSERT_TRUE(c_->LoadAppBaseCfgFiles(err)) << err;
  const brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo("01");
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(rec->MicroPortal);
  // Its one module is "01099", which start-up calls for the login and company steps.
  ASSERT_EQ(rec->Modules.size(), 1u);
  EXPECT_EQ(rec->Modules[0]->ModuleCode.str(), "01099");
  EXPECT_TRUE(rec->Modules[0]->Enabled);
  EXPECT_FALSE(rec->FunConfig.empty());
  EXPECT_FALSE(rec->MenuConfig.empty());
  // Loading it must also set the frame's pointer to the micro portal, to this very record.
  EXPECT_EQ(brantle::FrameTables().gsMicroPortalInfo, rec);
}

}  // namespace
}  // namespace corvell::testing
