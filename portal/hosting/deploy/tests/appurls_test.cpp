// The application URL list: where it is read from, its lookups, its failures, and the
// binding classes over it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "deploy_fixture.h"
#include "win/text.h"

namespace corvell::deploy_test {
namespace {

// The first two codes differ only in case, which makes the order of the entries matter. "extra" is
// a key without an accessor, the second entry lacks several keys, and the third has an empty id.
const char* const kTwoEntries = R"({"Version":"3","appUrls":[
  {"id":"P01","appcode":"AB","desc":"First","url":"u1","ver":"1","md5":"m1","AppCenterID":"C1","extra":"kept"},
  {"id":"P02","appcode":"ab","desc":"Second","url":"u2"},
  {"id":"","appcode":"EM","desc":"No id"}]})";

using AppUrlsTest = DeployTest;

TEST_F(AppUrlsTest, ProgramFolderListWithoutMicroPortal) {
  WriteList(kTwoEntries);
  TAppUrlsHelper helper;
  ASSERT_TRUE(helper.HasList());
  EXPECT_EQ(helper.Root()->Get_Version(), "3");
  std::string id;
  auto entry = helper.FindByAppCode("Ab", id);  // codes compare ignoring case; the first wins
  ASSERT_TRUE(entry);
  EXPECT_EQ(id, "P01");
  EXPECT_EQ(entry->Get_desc(), "First");
  auto byId = helper.FindById("p02");
  ASSERT_TRUE(byId);
  EXPECT_EQ(byId->Get_desc(), "Second");
  EXPECT_FALSE(helper.FindById("P03"));
  EXPECT_FALSE(helper.FindByAppCode("ZZ", id));
  // The id still held "P01" from the first lookup, so a miss must clear it.
  EXPECT_EQ(id, "");
  // An entry with an empty id is found with an empty id.
  entry = helper.FindByAppCode("EM", id);
  // The id is empty here just as after a miss, so a caller has to test the returned entry, not the
  // id, to learn whether the code was found.
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Get_desc(), "No id");
  EXPECT_EQ(id, "");
}

TEST_F(AppUrlsTest, MicroPortalFolderHidesTheProgramFolder) {
  WriteList(kTwoEntries);
  AddMicroPortal("MP");
  // An existing but empty list is enough to hide the program folder. The two files are never
  // merged, so P01 must not be found even though the other file has it.
  Write("Apps/MP/AppComs/YYZX/AppUrls.json", R"({"appUrls":[]})");
  TAppUrlsHelper helper;
  EXPECT_TRUE(helper.HasList());
  EXPECT_EQ(TAppUrlsHelper::ChooseFile(), win::NativePath("Apps/MP/AppComs/YYZX/AppUrls.json", Dir().string()));
  std::string id;
  EXPECT_FALSE(helper.FindByAppCode("AB", id));
  EXPECT_FALSE(helper.FindById("P01"));
}

TEST_F(AppUrlsTest, MicroPortalWithoutItsOwnFileReadsTheProgramFolder) {
  WriteList(kTwoEntries);
  // The record alone does not decide: with no list in the micro-portal's folder the choice falls
  // back to the program folder.
  AddMicroPortal("MP");
  TAppUrlsHelper helper;
  EXPECT_TRUE(helper.FindById("P01"));
}

TEST_F(AppUrlsTest, FailuresLeaveNoList) {
  // The malformed text is cut off in the middle, and the array is valid JSON with the wrong root.
  // Byte 0x81 cannot start a UTF-8 character, and the quote after it is not a valid second byte in
  // GBK, so both readings fail.
  struct {
    const char* name;
    const char* text;  // nullptr: no file
  } const cases[] = {
      {"missing file", nullptr}, {"malformed", R"({"appUrls":[{"id":"P01")"},
      {"empty file", ""},        {"not an object", R"([{"id":"P01"}])"},
      {"not GBK either", "{\"id\":\"\x81\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file of the previous case, without which "missing file" would depend on its
    // place in the table.
    std::filesystem::remove_all(Dir() / "AppComs" / "YYZX");
    if (c.text) WriteList(c.text);
    TAppUrlsHelper helper;
    EXPECT_FALSE(helper.HasList());
    // Filled beforehand so that clearing the id is visible even when no list was loaded.
    std::string id = "x";
    EXPECT_FALSE(helper.FindByAppCode("AB", id));
    EXPECT_EQ(id, "");
    EXPECT_FALSE(helper.FindById("P01"));
  }
}

TEST_F(AppUrlsTest, MissingAppUrlsIsAnEmptyListAndTheFileIsNotWritten) {
  const std::string text = R"({"Version":"1"})";
  WriteList(text);
  TAppUrlsHelper helper;
  ASSERT_TRUE(helper.HasList());
  EXPECT_FALSE(helper.FindById("P01"));
  // Asking for the absent key gives an empty list instead of null, and it leaves an empty array in
  // the document held in memory.
  EXPECT_EQ(helper.Root()->Get_appUrls()->Count(), 0);
  EXPECT_EQ(helper.Root()->GetString("appUrls"), "[]");  // in memory only
  std::string onDisk;
  std::ifstream in(Dir() / "AppComs" / "YYZX" / "AppUrls.json", std::ios::binary);
  onDisk.assign(std::istreambuf_iterator<char>(in), {});
  // The comparison is byte for byte, so even a harmless reformatting of the file would be noticed.
  EXPECT_EQ(onDisk, text);
}

TEST_F(AppUrlsTest, GbkFileIsRead) {
  // The literal is UTF-8, so it is converted to get real GBK bytes on disk. The description is
  // compared as UTF-8 again, which shows that the loader converts the text and does not just
  // accept it.
  const auto gbk = win::Utf8ToGbk(R"({"appUrls":[{"id":"P01","appcode":"AB","desc":"申报"}]})");
  ASSERT_TRUE(gbk);
  WriteList(*gbk);
  TAppUrlsHelper helper;
  auto entry = helper.FindById("P01");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Get_desc(), "申报");
}

TEST_F(AppUrlsTest, EachLoaderReadsTheFileOnce) {
  WriteList(kTwoEntries);
  TAppUrlsHelper& shared = GetAppUrlsHelper();
  EXPECT_TRUE(shared.FindById("P01"));
  // Overwrites the file after the shared loader has read it. That loader must go on answering with
  // P01 and must not know NEW.
  WriteList(R"({"appUrls":[{"id":"NEW"}]})");
  EXPECT_EQ(&GetAppUrlsHelper(), &shared);
  EXPECT_TRUE(GetAppUrlsHelper().FindById("P01"));
  EXPECT_FALSE(GetAppUrlsHelper().FindById("NEW"));
  // A loader made later reads the file as it is then.
  TAppUrlsHelper later;
  EXPECT_TRUE(later.FindById("NEW"));
}

TEST_F(AppUrlsTest, EntryBindingReadsAndWritesEveryKey) {
  // The entry starts with none of the keys in the table below, so every getter can first be
  // checked for an empty result. "userData" and "unknown" are there to show that the many writes
  // leave other content alone.
  auto root = ParsePredownloadUrls(R"({"appUrls":[{"userData":[{"u":"1"}],"unknown":"x"}]})");
  ASSERT_TRUE(root);
  auto entry = root->AppUrlsList()->Entry(0);
  ASSERT_TRUE(entry);
  using TSet = void (IJsonAppUrlsType::*)(std::string_view);
  using TGet = std::string (IJsonAppUrlsType::*)();
  // Pairs each key with its getter and setter as member pointers. The spelling, including the
  // mixed case, is that of the JSON file, so a corrected key name would no longer read existing
  // lists.
  struct {
    const char* key;
    TGet get;
    TSet set;
  } const keys[] = {
      {"preFilename", &IJsonAppUrlsType::Get_preFilename, &IJsonAppUrlsType::Set_preFilename},
      {"beloneGroup", &IJsonAppUrlsType::Get_beloneGroup, &IJsonAppUrlsType::Set_beloneGroup},
      {"forced", &IJsonAppUrlsType::Get_forced, &IJsonAppUrlsType::Set_forced},
      {"bakUrl", &IJsonAppUrlsType::Get_bakUrl, &IJsonAppUrlsType::Set_bakUrl},
      {"desc", &IJsonAppUrlsType::Get_desc, &IJsonAppUrlsType::Set_desc},
      {"url", &IJsonAppUrlsType::Get_url, &IJsonAppUrlsType::Set_url},
      {"ver", &IJsonAppUrlsType::Get_ver, &IJsonAppUrlsType::Set_ver},
      {"md5", &IJsonAppUrlsType::Get_md5, &IJsonAppUrlsType::Set_md5},
      {"id", &IJsonAppUrlsType::Get_id, &IJsonAppUrlsType::Set_id},
      {"appcode", &IJsonAppUrlsType::Get_appcode, &IJsonAppUrlsType::Set_appcode},
      {"setupPath", &IJsonAppUrlsType::Get_setupPath, &IJsonAppUrlsType::Set_setupPath},
      {"qelvarSetupFile", &IJsonAppUrlsType::Get_qelvarSetupFile, &IJsonAppUrlsType::Set_qelvarSetupFile},
      {"InstallExe", &IJsonAppUrlsType::Get_InstallExe, &IJsonAppUrlsType::Set_InstallExe},
      {"AppCenterID", &IJsonAppUrlsType::Get_AppCenterID, &IJsonAppUrlsType::Set_AppCenterID},
      {"waitforsingle", &IJsonAppUrlsType::Get_waitforsingle, &IJsonAppUrlsType::Set_waitforsingle},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(((*entry).*k.get)(), "");
    ((*entry).*k.set)(std::string("v-") + k.key);
    // The value contains the key's own name, for example "v-url", so an accessor bound to the
    // wrong key shows up as a wrong value.
    EXPECT_EQ(((*entry).*k.get)(), std::string("v-") + k.key);
    EXPECT_EQ(entry->GetString(k.key), std::string("v-") + k.key);  // key names as written
  }
  auto userData = entry->Get_userData();
  ASSERT_EQ(userData->Count(), 1);
  EXPECT_EQ(userData->Item(0)->GetString("u"), "1");
  EXPECT_EQ(entry->GetString("unknown"), "x");
  // The source text has no Version, so this also shows that a setter adds a missing key and that
  // it appears in the text written out.
  root->Set_Version("9");
  EXPECT_EQ(nlohmann::json::parse(root->ToJsonText())["Version"], "9");
  // Each binding answers its own interface and the base binding's.
  EXPECT_TRUE(sorrel::QueryAs<IJsonAppUrlsType>(entry));
  EXPECT_TRUE(sorrel::QueryAs<brantle::IJsonDataBinding>(entry));
  // An entry must not pass for the root object, although both are bindings over the same document.
  EXPECT_FALSE(sorrel::QueryAs<IJsonPredownloadUrlsType>(entry));
  EXPECT_TRUE(sorrel::QueryAs<IJsonAppUrlsTypeList>(root->Get_appUrls()));
  EXPECT_TRUE(sorrel::QueryAs<IJsonUserDataTypeList>(userData));
  EXPECT_EQ(sorrel::GUIDToString(IJsonPredownloadUrlsType::IID), "{D901B47D-8E00-4E5B-9C4F-C008AD3BCA9B}");
}

}  // namespace
}  // namespace corvell::deploy_test
