// The dictionary manager over a copy of the staged declaration folder ("M7") pointed at the
// authority peer, with the system parameters on the sandbox's keyed database and the
// manager's clock set by the tests; and the dictionaries, item tree and period rules it
// hands out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "declservice/testing/authoritybed.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/netcommobj.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/sysparam.h"
#include "declservice/sysparamimpl.h"
#include "declservice/testing/fakeprogress.h"
#include "sorrel/testing/declfolder.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace {

using declservice::ICbxmIntf;
using declservice::IDictionary;
using declservice::IDictMgr;
using declservice::IJfjsqrsjIntf;
using nlohmann::json;
using nlohmann::ordered_json;
using sim::authority::TAuthorityPeer;
using sorrel::Ref;
namespace fs = std::filesystem;

// This pointer and the next are borrowed from g_bed: they are set once its SetUp succeeds and
// nulled after its TearDown.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
TAuthorityPeer* g_peer = nullptr;
declservice::testing::TAuthorityBed g_bed;
fs::path g_m7;
// TestNow returns this at each call, so SetNow moves the time for managers and period rules that
// already exist.
win::TDateTime g_now = 0;

win::TDateTime TestNow() { return g_now; }

void SetNow(int year, int month, int day, int hour = 9, int minute = 0, int second = 0) {
  g_now = win::EncodeDateTime(year, month, day, hour, minute, second, 0);
}

struct TRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// The services the bed registers. Update reaches the system parameters through GetSysParamIntf,
// and the shortcut test reaches the manager through GetDictMgr.
const TRow kServices[] = {
    {&baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
    {&baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
    {&baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {&baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {&declservice::iid::ISysParamIntf, &declservice::SysParamServiceClass},
    {&declservice::iid::ISysParamDao, &declservice::SysParamDaoServiceClass},
    {&declservice::iid::IDictMgr, &declservice::DictMgrServiceClass},
};

// The local message table gives E001 a text of its own. The refusal test lets the authority send
// another text and expects this one.
const char* kMessages = R"({"xjxx":[{"code":"E001","message":"密码不正确"}],"hxxx":[]})";
const char* kPath = "/dkdj/rw/0002";
const char* kOffice = "13201000000";
// Written out here instead of taken from the manager's table, so a changed order or name there
// fails the tests. The nine kinds come first, then xzGz and jfjsfwGz.
const std::vector<std::string> kRuleOrder = {"swjgGz",   "sbjbjgGz", "bzzzlxGz", "gjhdqGz", "hjlxGz",  "cblxGz",
                                             "djzclxGz", "dwlsgxGz", "hyGz",     "xzGz",    "jfjsfwGz"};

class DictEnvironment : public ::testing::Environment {
 public:
  // A failed ASSERT leaves this function at once, so the pointers stay null and the test clock is
  // not installed.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(g_bed.SetUp("dunwick_dict", declservice::testing::ServiceRows(kServices), kMessages, {}, error)) << error;
    g_sandbox = g_bed.sandbox;
    g_peer = g_bed.peer;
    g_m7 = g_bed.m7;
    declservice::SetDictClock(&TestNow);
  }

  void TearDown() override {
    declservice::SetDictClock(nullptr);
    g_bed.TearDown();
    g_sandbox = nullptr;
    g_peer = nullptr;
  }
};
// Registered while globals are initialised, before the tests run. The test framework takes
// ownership of the object, so nothing here deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new DictEnvironment());

// ---- Helpers ----

std::string ReadBytes(const fs::path& file) {
  // Binary mode keeps the bytes as they are, which the comparisons of whole files rely on. A file
  // that cannot be opened reads as "".
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  // An output stream creates no folders, so they are made first.
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the manager reads the file.
  std::ofstream(file, std::ios::binary) << bytes;
}

fs::path RuleFile(const std::string& office) { return g_m7 / "Dictionary" / (office + "_规则文件.dat"); }

std::string LogText() {
  // The log is looked up by the real date, not by the test clock, which stands in 2024 for most
  // tests.
  return ReadBytes(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log");
}

// What the log gained since the mark.
std::string LogSince(size_t mark) {
  const std::string text = LogText();
  // substr throws when the start lies past the end. The limit covers a log shorter than the mark,
  // for example when the day changes and another file name applies.
  return text.substr(std::min(mark, text.size()));
}

Ref<IDictMgr> NewManager() {
  // Each call creates a separate object without a loaded office, apart from the one GetDictMgr
  // answers. Adopt takes over the reference that create returns, so it is not counted twice.
  Ref<IDictMgr> manager =
      sorrel::QueryAs<IDictMgr>(Ref<sorrel::IInterface>::Adopt(declservice::DictMgrServiceClass.create()));
  EXPECT_TRUE(manager);
  return manager;
}

Ref<declservice::ISysParamIntf> Params() {
  Ref<declservice::ISysParamIntf> params;
  declservice::GetSysParamIntf(params);
  return params;
}

std::string Param(const std::string& key) {
  std::string value;
  Params()->GetValue(key, value);
  return value;
}

std::string Mc(IDictionary* dictionary, const std::string& code) {
  // "unset" in a result means that the dictionary was null or that GetMc left the text alone; an
  // unknown code gives "" instead.
  std::string name = "unset";
  if (dictionary) dictionary->GetMc(code, name);
  return name;
}

std::string KindMc(IDictMgr& manager, const std::string& kind, const std::string& code) {
  Ref<IDictionary> dictionary;
  manager.GetDictionary(kind, dictionary);
  return dictionary ? Mc(dictionary.get(), code) : "<none>";
}

std::string ItemList(ICbxmIntf& tree, std::vector<std::string> codes, int32_t level) {
  std::string text;
  // Level -1 asks for the whole tree, 0 for the sub-items of one item and 1 for the details of one
  // sub-item.
  tree.GetCbxmList(codes, level, text);
  return text;
}

std::string SeedRule(const std::string& name) {
  return ordered_json::parse(TAuthorityPeer::DemoSeed())["rules"][name].dump();
}

using declservice::testing::TFakeProgress;

class DictMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNow(2024, 8, 15);
    g_peer->ClearReceived();
    g_peer->ClearScripts();
    fs::remove_all(g_m7 / "Dictionary" / (std::string(kOffice) + "_规则文件.dat"));
    // The parameters live in the database that all tests share. A gzwj_gxsj left at 20240815 would
    // make an unforced Update return 0 without asking.
    for (const char* key : {"gzwj_gxsj", "gzwj_xxgxsj", "gzwj_scxxgxsj"}) Params()->SetValue(key, "");
  }
  // A script left over would change the answer the next request gets.
  void TearDown() override { g_peer->ClearScripts(); }
};

// ---- The manager ----

TEST_F(DictMgrTest, BeforeLoadingNothingIsServedAndUpdateSendsNothing) {
  Ref<IDictMgr> manager = NewManager();
  Ref<IDictionary> swjg;
  manager->GetDictionary("swjg", swjg);
  // The kind table is empty before LoadGzwj, so even a valid kind gives null, while the tree and
  // the period rules below are real objects without entries.
  EXPECT_FALSE(swjg);
  Ref<ICbxmIntf> tree;
  manager->GetXzGz(tree);
  ASSERT_TRUE(tree);
  EXPECT_EQ(ItemList(*tree, {}, -1), "[]");
  Ref<IJfjsqrsjIntf> periods;
  manager->GetJfjsfwGz(periods);
  ASSERT_TRUE(periods);
  std::string first = "x", last = "x";
  // An office without a rule is not restricted: the answer is true, and both months are set to "".
  EXPECT_TRUE(periods->IsInPeriod(kOffice, first, last));
  EXPECT_EQ(first + "/" + last, "/");

  // Forced, so the once-a-day check cannot be what stops it: CreateBW refuses because no office is
  // loaded.
  EXPECT_EQ(manager->Update(nullptr, 100, true), -1);
  EXPECT_EQ(manager->GetErrorMsg(), "生成报文异常");
  EXPECT_TRUE(g_peer->Bodies(kPath).empty());
}

TEST_F(DictMgrTest, OfficeWithoutRuleFileHasEmptyDictionariesAndNoUnknownKind) {
  Ref<IDictMgr> manager = NewManager();
  const size_t mark = LogText().size();
  manager->LoadGzwj("13299000000");
  Ref<IDictionary> hjlx;
  manager->GetDictionary("hjlx", hjlx);
  ASSERT_TRUE(hjlx);
  // The start value "x" shows that the call really sets the text to "".
  std::string codes = "x";
  hjlx->GetDmList(codes);
  EXPECT_EQ(codes, "");
  EXPECT_EQ(Mc(hjlx.get(), "11"), "");
  EXPECT_EQ(KindMc(*manager, "abc", "11"), "<none>");
  Ref<ICbxmIntf> tree;
  manager->GetXzGz(tree);
  EXPECT_EQ(ItemList(*tree, {}, -1), "[]");
  // A missing rule file is a normal state, so it must not be logged as a failed load.
  EXPECT_EQ(LogSince(mark).find("加载规则文件异常"), std::string::npos);
}

TEST_F(DictMgrTest, UpdateAsksOncePerDayAndRewritesOnlyChangedRules) {
  Ref<IDictMgr> manager = NewManager();
  manager->LoadGzwj(kOffice);
  const fs::path file = RuleFile(kOffice);
  ASSERT_FALSE(fs::exists(file));

  // First run: every rule is asked for without a version and all eleven arrive.
  TFakeProgress progress;
  SetNow(2024, 8, 15, 9, 30, 5);
  EXPECT_EQ(manager->Update(&progress, 100, false), 1) << manager->GetErrorMsg();
  // The steps are 10, 70, 10 and 10. Position 100 shows that the whole share is used up.
  EXPECT_EQ(progress.GetPosition(), 100);
  std::vector<std::string> bodies = g_peer->Bodies(kPath);
  ASSERT_EQ(bodies.size(), 1u);
  ordered_json expected = {{"swjgdm", kOffice}, {"gzwjLb", ordered_json::array()}};
  for (const std::string& name : kRuleOrder) expected["gzwjLb"].push_back({{"name", name}, {"md5", ""}});
  // Compared as text, so the order of the members counts as well as the order of the rules.
  EXPECT_EQ(bodies[0], expected.dump());
  ASSERT_TRUE(fs::exists(file));
  const std::string firstFile = ReadBytes(file);
  const ordered_json written = ordered_json::parse(firstFile);
  EXPECT_EQ(written.size(), 11u);
  // Both sides go through json, which sorts the members, so their order plays no part here.
  for (const std::string& name : kRuleOrder)
    EXPECT_EQ(json::parse(written[name].dump()), json::parse(SeedRule(name))) << name;
  EXPECT_EQ(Param("gzwj_gxsj"), "20240815");
  EXPECT_EQ(Param("gzwj_xxgxsj"), "2024-08-15 09:30:05");
  EXPECT_EQ(KindMc(*manager, "sshy", "6510"), "软件开发");
  Ref<IDictionary> keptSshy;
  // Held across the next update to show that the manager drops its own reference and leaves this
  // object unchanged.
  manager->GetDictionary("sshy", keptSshy);

  // Same day, not forced: nothing is asked.
  g_peer->ClearReceived();
  TFakeProgress sameDay;
  EXPECT_EQ(manager->Update(&sameDay, 100, false), 0);
  // The first step gives 100 / 10.0 = 10, and the branch for a day already asked gives 100 * 9 /
  // 10 = 90 at once.
  EXPECT_EQ(sameDay.GetPosition(), 10 + 90);
  EXPECT_TRUE(g_peer->Bodies(kPath).empty());
  EXPECT_EQ(ReadBytes(file), firstFile);

  // Forced, one rule changed at the authority: only that one is replaced.
  ASSERT_TRUE(g_peer->SetRule(
      "hyGz", R"({"md5":"b2000000000000000000000000000009","gzLb":[{"dm":"6510","mc":"应用软件开发"}]})"));
  SetNow(2024, 8, 15, 10, 0, 0);
  // The day is already stored in gzwj_gxsj, so without force this call would return 0 and send
  // nothing.
  EXPECT_EQ(manager->Update(nullptr, 100, true), 1) << manager->GetErrorMsg();
  bodies = g_peer->Bodies(kPath);
  ASSERT_EQ(bodies.size(), 1u);
  const ordered_json asked = ordered_json::parse(bodies[0]);
  ASSERT_EQ(asked["gzwjLb"].size(), 11u);
  for (size_t i = 0; i < kRuleOrder.size(); ++i) {
    EXPECT_EQ(asked["gzwjLb"][i]["name"], kRuleOrder[i]);
    // The versions sent are the ones from the first answer; that is how the authority can tell
    // that hyGz alone is out of date.
    EXPECT_EQ(asked["gzwjLb"][i]["md5"], written[kRuleOrder[i]]["md5"]);
  }
  const ordered_json rewritten = ordered_json::parse(ReadBytes(file));
  EXPECT_EQ(rewritten["hyGz"]["md5"], "b2000000000000000000000000000009");
  for (const std::string& name : kRuleOrder) {
    if (name == "hyGz") continue;
    EXPECT_EQ(rewritten[name].dump(), written[name].dump()) << name;
  }
  EXPECT_EQ(KindMc(*manager, "sshy", "6510"), "应用软件开发");
  EXPECT_EQ(Mc(keptSshy.get(), "6510"), "软件开发");  // a kept dictionary keeps its rules
  // The stamp of the first run has moved here, and gzwj_xxgxsj below holds the time of the second
  // one.
  EXPECT_EQ(Param("gzwj_scxxgxsj"), "2024-08-15 09:30:05");
  EXPECT_EQ(Param("gzwj_xxgxsj"), "2024-08-15 10:00:00");

  // Forced, nothing changed: one request, the file stays.
  g_peer->ClearReceived();
  const std::string secondFile = ReadBytes(file);
  // Equal bytes alone would not show a rewrite with the same content, so the write time is
  // compared too.
  const auto stamp = fs::last_write_time(file);
  EXPECT_EQ(manager->Update(nullptr, 100, true), 0) << manager->GetErrorMsg();
  EXPECT_EQ(g_peer->Bodies(kPath).size(), 1u);
  EXPECT_EQ(ReadBytes(file), secondFile);
  EXPECT_EQ(fs::last_write_time(file), stamp);

  // Refused by the authority: the bracketed code text, the file stays.
  g_peer->ClearReceived();
  sim::authority::TCodeScript refusal;
  refusal.kind = sim::authority::TScriptKind::Error;
  refusal.code = "E001";
  refusal.message = "服务器的话";
  g_peer->AddScript("0002", refusal);
  EXPECT_EQ(manager->Update(nullptr, 100, true), -1);
  // The code is the authority's, but the text comes from the local message table and not from the
  // refusal.
  EXPECT_EQ(manager->GetErrorMsg(), "[E001]密码不正确");
  EXPECT_EQ(g_peer->Bodies(kPath).size(), 1u);
  EXPECT_EQ(ReadBytes(file), secondFile);

  // An answer whose data is no JSON.
  sim::authority::TCodeScript garbage;
  garbage.kind = sim::authority::TScriptKind::NotJsonData;
  g_peer->AddScript("0002", garbage);
  const size_t mark = LogText().size();
  EXPECT_EQ(manager->Update(nullptr, 100, true), -1);
  EXPECT_EQ(manager->GetErrorMsg(), "反馈报文异常");
  // The caller sees the fixed text, while the log names the method that failed. Parsing throws
  // before the rules are copied, so file and memory stay as they were.
  EXPECT_NE(LogSince(mark).find("[TDictMgr.ParseGzwj]异常："), std::string::npos);
  EXPECT_EQ(ReadBytes(file), secondFile);
  EXPECT_EQ(KindMc(*manager, "sshy", "6510"), "应用软件开发");
}

TEST_F(DictMgrTest, DamagedRuleFileIsLoggedAndLeavesTheRulesAsTheyWere) {
  Ref<IDictMgr> manager = NewManager();
  const std::string office = "13201000900";
  WriteBytes(RuleFile(office), "{\"hjlxGz\": [broken");
  size_t mark = LogText().size();
  manager->LoadGzwj(office);
  EXPECT_NE(LogSince(mark).find("加载规则文件异常："), std::string::npos);
  EXPECT_EQ(KindMc(*manager, "hjlx", "11"), "");  // empty at the first load

  // A file written in GBK is read too.
  const std::string rules = R"({"hjlxGz":{"md5":"1","gzLb":[{"dm":"11","mc":"本地城镇"}]}})";
  // In GBK these Chinese characters are not valid UTF-8, so ReadJsonFile takes its conversion
  // path.
  WriteBytes(RuleFile(office), *win::Utf8ToGbk(rules));
  manager->LoadGzwj(office);
  EXPECT_EQ(KindMc(*manager, "hjlx", "11"), "本地城镇");

  // Three kinds of damage: JSON that is an array and not an object, bytes that are no UTF-8, and
  // an empty file. The rules from the GBK load have to survive each of them.
  for (const std::string damaged : {"[1,2]", "\xff\xfe{", ""}) {
    WriteBytes(RuleFile(office), damaged);
    mark = LogText().size();
    manager->LoadGzwj(office);
    EXPECT_NE(LogSince(mark).find("加载规则文件异常："), std::string::npos) << damaged;
    EXPECT_EQ(KindMc(*manager, "hjlx", "11"), "本地城镇") << damaged;
  }
}

TEST_F(DictMgrTest, OfficeCodesThatLeaveTheFolderReadAndWriteNothing) {
  // Files a code with "..", "/" or "\" would name.
  const std::string rules = R"({"hjlxGz":{"md5":"1","gzLb":[{"dm":"11","mc":"外面"}]}})";
  // "../x" seen from the Dictionary folder would name this file and "a/b" the next one. If either
  // were read, code 11 would answer "外面" instead of "".
  WriteBytes(g_m7 / "x_规则文件.dat", rules);
  WriteBytes(g_m7 / "Dictionary" / "a" / "b_规则文件.dat", rules);
  std::set<std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(g_sandbox->Folder())) before.insert(entry.path().string());

  // The backslash form is listed because the manager builds its path with a backslash.
  // "13201000000." differs from a valid code by its last character, and "" would leave the file
  // name without an office.
  for (const std::string code : {"../x", "a/b", "..\\x", "13201000000.", ""}) {
    // A new manager for each code, so that no rules from an earlier round can hide a wrong result.
    Ref<IDictMgr> manager = NewManager();
    const size_t mark = LogText().size();
    manager->LoadGzwj(code);
    EXPECT_NE(LogSince(mark).find("加载规则文件异常："), std::string::npos) << code;
    EXPECT_EQ(KindMc(*manager, "hjlx", "11"), "") << code;
    EXPECT_EQ(manager->Update(nullptr, 100, true), -1) << code;
    EXPECT_EQ(manager->GetErrorMsg(), "生成报文异常") << code;
  }
  EXPECT_TRUE(g_peer->Bodies(kPath).empty());
  std::set<std::string> after;
  for (const auto& entry : fs::recursive_directory_iterator(g_sandbox->Folder())) {
    // The refused loads are logged, so the log may be new and is left out of the comparison.
    if (entry.path().string().find("/Log") != std::string::npos) continue;  // the service library's log
    after.insert(entry.path().string());
  }
  for (const std::string& path : after) EXPECT_TRUE(before.count(path)) << "new: " << path;
}

TEST_F(DictMgrTest, AreaNamesComeFromTheShippedFile) {
  Ref<IDictMgr> manager = NewManager();
  Ref<IDictionary> areas;
  manager->GetDqdmmc(areas);
  EXPECT_EQ(Mc(areas.get(), "320100"), "示范市");
  EXPECT_EQ(Mc(areas.get(), "320200"), "临江市");

  const fs::path file = g_m7 / "Dictionary" / "dqdmmc.dat";
  const fs::path aside = g_m7 / "dqdmmc.dat.aside";
  fs::rename(file, aside);
  // A second manager is needed because the first one keeps the area names it has read.
  Ref<IDictMgr> without = NewManager();
  Ref<IDictionary> empty;
  without->GetDqdmmc(empty);
  // Moved back before the ASSERT below, which could leave the test early and take the file from
  // the tests that follow.
  fs::rename(aside, file);
  ASSERT_TRUE(empty);
  std::string codes = "x";
  empty->GetDmList(codes);
  EXPECT_EQ(codes, "");
}

TEST_F(DictMgrTest, ShortcutsAnswerTheRegisteredManagersDictionaries) {
  const std::string office = "13201000800";
  WriteBytes(RuleFile(office), R"({"swjgGz":{"md5":"1","gzLb":[{"dm":"A1","mc":"甲局"}]},
    "xzGz":{"md5":"2","gzLb":[{"dm":"10212","mc":"养老"}]},
    "jfjsfwGz":{"md5":"3","gzLb":[{"swjgdm":"A1","kssbyf":"07","sbsc":"3"}]}})");
  Ref<IDictMgr> manager;
  // The registered manager, not one from NewManager: the shortcuts below must answer from the
  // office loaded into this object.
  declservice::GetDictMgr(manager);
  ASSERT_TRUE(manager);
  manager->LoadGzwj(office);
  Ref<IDictionary> swjg;
  declservice::GetSwjgDictionary(swjg);
  EXPECT_EQ(Mc(swjg.get(), "A1"), "甲局");
  Ref<IDictionary> sshy;
  declservice::GetSshyDictionary(sshy);
  // The file has no hyGz rule, so the shortcut gives a dictionary without entries and the name is
  // "".
  EXPECT_EQ(Mc(sshy.get(), "6510"), "");
  Ref<ICbxmIntf> tree;
  declservice::GetXzGzDictionary(tree);
  std::string name;
  tree->GetCbxmMc({"10212"}, name);
  EXPECT_EQ(name, "养老");
  Ref<IJfjsqrsjIntf> periods;
  declservice::GetJfjsfwGzDictionary(periods);
  std::string first, last;
  EXPECT_TRUE(periods->IsInPeriod("A1", first, last));
  // The fixture's date is in August 2024. Three months from 07 run to 07 + 3 - 1 = 09, so the
  // period is open.
  EXPECT_EQ(first + "/" + last, "202407/202409");
}

// ---- Dictionaries ----

TEST(Dictionary, LooksUpCodesAndNamesIgnoringAsciiCase) {
  Ref<IDictionary> d = declservice::NewJSONDictionary(
      R"([{"dm":"a","mc":"甲","yxbz":"Y","sjdm":"S"},{"dm":"b","mc":"乙"},{"dm":"A","mc":"重复"},{"dm":3,"mc":null}])");
  EXPECT_EQ(Mc(d.get(), "a"), "甲");
  EXPECT_EQ(Mc(d.get(), "A"), "甲");  // a repeated code keeps its first name
  EXPECT_EQ(Mc(d.get(), "3"), "");
  EXPECT_EQ(Mc(d.get(), "zz"), "");
  std::string text;
  d->GetDm("乙", text);
  EXPECT_EQ(text, "b");
  d->GetDm("重复", text);
  // The entry "A" was dropped as a repeat of "a", so its name cannot be found either.
  EXPECT_EQ(text, "");
  d->GetDmList(text);
  // Each entry ends with a line break, the last one too. The number 3 is listed as text, and its
  // null name makes an empty line in the list of names.
  EXPECT_EQ(text, "a\r\nb\r\n3\r\n");
  d->GetMcList(text);
  EXPECT_EQ(text, "甲\r\n乙\r\n\r\n");

  EXPECT_TRUE(d->AddItem("c", "丙"));
  // "B" counts as the existing "b", so the item is refused and the old name stays, as the lookup
  // below shows.
  EXPECT_FALSE(d->AddItem("B", "另一个"));
  EXPECT_EQ(Mc(d.get(), "C"), "丙");
  EXPECT_EQ(Mc(d.get(), "b"), "乙");

  d->GetItem("A", text);
  EXPECT_EQ(json::parse(text), json::parse(R"({"dm":"a","mc":"甲","yxbz":"Y","sjdm":"S"})"));
  d->GetItem("c", text);  // added, not loaded: no entry
  EXPECT_EQ(text, "");
  d->GetYxbz("a", text);
  EXPECT_EQ(text, "Y");
  d->GetYxbz("b", text);
  EXPECT_EQ(text, "");

  Ref<IDictionary> none = declservice::NewJSONDictionary("not json");
  none->GetDmList(text);
  EXPECT_EQ(text, "");
}

// ---- Insurance items ----

const char* kItems = R"([
  {"dm":"10212","mc":"养老","zspmLb":[
    {"dm":"102121000","mc":"企业养老","zszmLb":[{"dm":"102121001","mc":"单位缴纳"},{"dm":"102121002","mc":"个人缴纳"}]},
    {"dm":"102122000","mc":"机关养老","zszmLb":null}]},
  {"dm":"10213","mc":"医疗","zspmLb":[{"dm":"102121000","mc":"另一个企业养老"}]},
  {"dm":"10214","mc":"失业"}])";

TEST(ItemTree, NamesPathsOfOneToThreeCodes) {
  // The code 102121000 stands under both 10212 and 10213 with different names, so the path has to
  // decide which name is returned.
  Ref<ICbxmIntf> tree = declservice::NewCbxm(kItems);
  struct TCase {
    std::vector<std::string> codes;
    std::string name;
  };
  const TCase cases[] = {
      {{"10212"}, "养老"},
      {{"10212", "102121000"}, "企业养老"},
      {{"10212", "102121000", "102121002"}, "个人缴纳"},
      {{"10213", "102121000"}, "另一个企业养老"},
      {{"", "10214"}, "失业"},  // an empty first code: the next code starts the path
      {{"", "102121000"}, ""},  // a sub-item alone is no path
      {{"10212", ""}, ""},
      {{"10299"}, ""},
      {{}, ""},
  };
  for (const TCase& c : cases) {
    // "unset" would show up in the comparison if an unknown path left the text untouched.
    std::string name = "unset";
    tree->GetCbxmMc(c.codes, name);
    EXPECT_EQ(name, c.name) << ::testing::PrintToString(c.codes);
  }
  std::string name;
  tree->GetZspmMc("102121000", name);
  EXPECT_EQ(name, "企业养老");  // the first item holding it
  tree->GetZspmMc("102199000", name);
  EXPECT_EQ(name, "");
}

TEST(ItemTree, ListsItemsSubItemsAndDetailsByLevel) {
  Ref<ICbxmIntf> tree = declservice::NewCbxm(kItems);
  const json items = json::parse(kItems);
  EXPECT_EQ(json::parse(ItemList(*tree, {}, -1)), items);
  EXPECT_EQ(json::parse(ItemList(*tree, {"10212"}, 0)), items[0]["zspmLb"]);
  EXPECT_EQ(json::parse(ItemList(*tree, {"10212", "102121000"}, 1)), items[0]["zspmLb"][0]["zszmLb"]);
  EXPECT_EQ(ItemList(*tree, {"10212", "102122000"}, 1), "[]");  // null list
  EXPECT_EQ(ItemList(*tree, {"10214"}, 0), "[]");               // no list
  EXPECT_EQ(ItemList(*tree, {"10299"}, 0), "[]");
  // A level needs one more code than its number: level 1 with a single code finds nothing, and
  // level 2 below lies under the deepest list.
  EXPECT_EQ(ItemList(*tree, {"10212"}, 1), "[]");
  EXPECT_EQ(ItemList(*tree, {"10212", "102121000"}, 2), "[]");
}

// ---- Declaration periods ----

TEST(Periods, IsInPeriodFollowsTheOfficeChainAndCrossesTheYearEnd) {
  // xybz "Y" sends the search on to the office in sjdm, and "N" ends it. CHILD reaches the rule of
  // SUP; GRAND stops at MID, which has no rule. LOOPA, LOOPB and SELF point back to themselves,
  // and the search must still end.
  Ref<IDictionary> swjg = declservice::NewJSONDictionary(R"([
    {"dm":"OWN","xybz":"N"}, {"dm":"CHILD","xybz":"Y","sjdm":"SUP"}, {"dm":"SUP","xybz":"N"},
    {"dm":"GRAND","xybz":"Y","sjdm":"MID"}, {"dm":"MID","xybz":"N","sjdm":"SUP"},
    {"dm":"LOOPA","xybz":"Y","sjdm":"LOOPB"}, {"dm":"LOOPB","xybz":"Y","sjdm":"LOOPA"},
    {"dm":"SELF","xybz":"Y","sjdm":"SELF"}])");
  // The last month is the first plus sbsc minus 1. YEAREND starts in 11 and lasts 4, so it ends in
  // month 14, which is February of the next year. The "x" of BAD counts as 0, so its period ends
  // in 06, before it starts, and contains no month.
  Ref<IJfjsqrsjIntf> periods = declservice::NewJfjsqrsj(R"([
    {"swjgdm":"OWN","kssbyf":"07","sbsc":"3"}, {"swjgdm":"SUP","kssbyf":"05","sbsc":"2"},
    {"swjgdm":"YEAREND","kssbyf":"11","sbsc":"4"}, {"swjgdm":"BAD","kssbyf":"07","sbsc":"x"},
    {"swjgdm":"LONG","kssbyf":"01","sbsc":"25"}, {"swjgdm":"HUGE","kssbyf":"01","sbsc":"2147483647"}])",
                                                        swjg);
  struct TCase {
    const char* office;
    int year, month;
    bool result;
    const char* first;
    const char* last;
  };
  // In January 2025 YEAREND still answers the period begun in 2024; from March it answers the one
  // that starts in November 2025. HUGE adds 2147483646 months, which is 178956970 years and 6
  // months, so it ends in 17895899407. As text that sorts before "202406", hence false.
  const TCase cases[] = {
      {"OWN", 2024, 8, true, "202407", "202409"},
      {"OWN", 2024, 10, false, "202407", "202409"},
      {"NONE", 2024, 8, true, "", ""},
      {"CHILD", 2024, 6, true, "202405", "202406"},
      {"GRAND", 2024, 6, true, "", ""},
      {"LOOPA", 2024, 6, true, "", ""},
      {"SELF", 2024, 6, true, "", ""},
      {"YEAREND", 2024, 12, true, "202411", "202502"},
      {"YEAREND", 2025, 1, true, "202411", "202502"},
      {"YEAREND", 2025, 2, true, "202411", "202502"},
      {"YEAREND", 2025, 3, false, "202511", "202602"},
      {"YEAREND", 2025, 11, true, "202511", "202602"},
      {"BAD", 2024, 7, false, "202407", "202406"},
      {"own", 2024, 9, true, "202407", "202409"},
      {"LONG", 2024, 6, true, "202401", "202601"},
      {"HUGE", 2024, 6, false, "202401", "17895899407"},  // answers at once; months compare as text
  };
  for (const TCase& c : cases) {
    // The period rules take their month from DictNow at each call, so one object serves all the
    // dates in the table.
    SetNow(c.year, c.month, 10);
    declservice::SetDictClock(&TestNow);
    std::string first = "x", last = "x";
    EXPECT_EQ(periods->IsInPeriod(c.office, first, last), c.result) << c.office << " " << c.year << "-" << c.month;
    EXPECT_EQ(first + "/" + last, std::string(c.first) + "/" + c.last) << c.office << " " << c.year << "-" << c.month;
  }
  std::string rule;
  periods->GetRule("SUP", rule);
  EXPECT_EQ(json::parse(rule), json::parse(R"({"swjgdm":"SUP","kssbyf":"05","sbsc":"2"})"));
  // CHILD gets its period from SUP, but GetRule does not follow the chain and answers "".
  periods->GetRule("CHILD", rule);  // the office's own rule only
  EXPECT_EQ(rule, "");
}

}  // namespace
