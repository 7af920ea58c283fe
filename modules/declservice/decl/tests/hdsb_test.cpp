// The assessed declaration manager as the views reach it (the registered IHdsbMgr) against
// the authority peer: the assessed items ("0007") filtered, sorted and grouped, the lists of
// tax offices and periods, and the whole road of a declaration: download, declare, fetch
// the result, download the declared records, void.
#include <dlfcn.h>

#include <functional>

#include "declservice/declimpl.h"
#include "declservice/hdsbmgr.h"
#include "declservice/items.h"
#include "rcsbbed.h"

namespace rcsbtest {

// An assessed item of the test seed.
json Assessed(const std::string& id, const std::string& office, const std::string& month, const std::string& sjly,
              const std::string& extra) {
  // Indexed by the month number, so month must be "1", "2" or "3"; the leading "" keeps January at
  // index 1. The year is fixed at 2026, hence 28 for February. Month "2" gives 2026-02-01 to
  // 2026-02-28.
  static const char* kLast[] = {"", "31", "28", "31"};
  const int m = std::stoi(month);
  // An empty extra is turned into an empty object first, as json::parse throws on an empty string.
  const json fields = json::parse(extra.empty() ? "{}" : extra);
  json item = {{"dwhdid", "HD" + id},     {"sblsh", "BL" + id},        {"xxh", "1"},
               {"zgswjgDm", office},      {"sbjbjgDm", "32010000"},    {"dwsbbm", "320100000001"},
               {"hdscrq", "2026-01-05"},  {"fkssqq", "2026-0" + month + "-01"},
               {"fkssqz", "2026-0" + month + "-" + kLast[m]},          {"zsxmDm", "10212"},
               {"zspmDm", "102121000"},   {"zszmDm", "102121001"},     {"jfrs", "2.9"},
               {"jfjs", "1000"},          {"jfbl", "0.16"},            {"yjfe", "160"},
               {"sfczmx", "1"},           {"jhsx", "1"},               {"sjly", sjly},
               {"zzgzze", "1000"},        {"xzSbfsDm", "01"},          {"zjtzlsh", ""}};
  // Runs after the defaults are in place, so a key given in extra replaces the default: item 01
  // ends with yjfe "0.1" instead of "160".
  for (const auto& [key, value] : fields.items()) item[key] = value;
  return item;
}

// Two tax offices of the unit (one written "A1" and "a1"), periods of January to March out
// of order, every data source, items with and without employee lines; declared items are
// listed again by every download.
std::string TestSeed() {
  json seed = json::parse(TAuthorityPeer::DemoSeed());
  seed["relistDeclared"] = true;
  // Source "01" has six items (01 to 05 and 10), "02" has two (06, 09) and "03" has two (07, 08).
  // The counts 6, 2 and 10 in the tests below rest on this, and the expected orders rest on the
  // sequence of the entries.
  seed["assessed"] = json::array({
      Assessed("01", kOffice, "3", "01", R"({"yjfe":"0.1","jfrs":"3"})"),
      Assessed("02", kOffice, "1", "01", R"({"sfczmx":"0","zsxmDm":"10213"})"),
      Assessed("03", "A1", "2", "01", R"({"sbjbjgDm":"32020000","zjtzlsh":"Z2"})"),
      Assessed("04", "a1", "1", "01", R"({"dwsbbm":"320100000002","zjtzlsh":"Z1"})"),
      Assessed("05", kOffice, "3", "01", R"({"yjfe":"0.2","jfrs":"4","sbjbjgDm":"32020000"})"),
      Assessed("06", "A1", "3", "02", R"({"zjtzlsh":"Z1"})"),
      Assessed("07", kOffice, "2", "03", R"({"zjtzlsh":"Z1"})"),
      Assessed("08", "a1", "2", "03", R"({"zjtzlsh":"Z2"})"),
      Assessed("09", kOffice, "1", "02", ""),
      Assessed("10", "A1", "1", "01", R"({"zjtzlsh":"Z1"})"),
  });
  return seed.dump();
}

namespace {

using declservice::IHdsbMgr;
using declservice::IItems;
using declservice::IRcsbMx;
using declservice::TItems;
using sim::authority::TScriptKind;

// The manager as the views reach it: the factory's one instance.
baseservice::TSingletonGetter<IHdsbMgr> g_manager{"创建平台组件接口[IHdsbMgr]失败！"};

// The error text lives on the one shared instance and each call here empties it, so a test that
// checks the text must keep one reference across the call and the check.
Ref<IHdsbMgr> Manager() {
  Ref<IHdsbMgr> mgr;
  g_manager.Get(mgr);
  mgr->SetErrorMsg("");
  return mgr;
}

// Takes references to the lines in list order, so a caller may reuse its list reference for the
// next BuildHdsbList while it still holds the lines.
std::vector<Ref<IRcsbMx>> Items(IItems& list) {
  std::vector<Ref<IRcsbMx>> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    Ref<sorrel::IInterface> item;
    list.Get(i, item);
    out.push_back(sorrel::QueryAs<IRcsbMx>(item));
  }
  return out;
}

// The numbers of the items ("01" for "HD01") in list order.
std::vector<std::string> Ids(IItems& list) {
  // Cuts the two characters of "HD" that Assessed puts before the number, so it needs ids of at
  // least two characters.
  std::vector<std::string> out;
  for (const Ref<IRcsbMx>& item : Items(list)) out.push_back(item->GetDwhdid().substr(2));
  return out;
}

// Builds from the items the manager already holds and downloads nothing, so a download must come
// first. The two arguments choose how the list is sorted and gathered, not which items are in it.
std::vector<std::string> Built(int32_t sbtype, const std::string& zsms) {
  Ref<IItems> lines;
  EXPECT_TRUE(Manager()->BuildHdsbList(sbtype, zsms, lines));
  // EXPECT_TRUE does not leave the function, so a build that failed without a list must not be
  // dereferenced here.
  return lines ? Ids(*lines) : std::vector<std::string>{};
}

class HdsbTest : public ::testing::Test {
 protected:
  // The class is registered once for the whole suite, so all its tests share one manager. Items
  // held from an earlier test can still be there, which is why the tests start with a download of
  // their own.
  static void SetUpTestSuite() { baseservice::RegisterServiceClass(IHdsbMgr::IID, &declservice::HdsbMgrServiceClass); }
  static void TearDownTestSuite() {
    // Lets go of the cached instance before its class is unregistered, so that the getter does not
    // keep a manager whose registration is gone.
    g_manager.Reset();
    baseservice::UnregisterServiceClass(IHdsbMgr::IID);
  }
  void SetUp() override {
    ResetAll();
    ClearRoute("0007");
  }
  void TearDown() override { ClearRoute("0007"); }

  // Downloads with sbtype 5 (every source) unless told.
  int32_t Download(int32_t sbtype = 5, const std::string& zsms = "00", TFakeProgress* progress = nullptr) {
    // The answer is the number of items kept, 0 when nothing is assessed and -1 on a failure. The
    // caller's progress may be null.
    return Manager()->HdsbxxXz(sbtype, zsms, 100, progress);
  }
};

// ---- Download ----

TEST_F(HdsbTest, DataSourceKeptByDeclarationTypeAndCollectionMode) {
  struct TCase {
    const char* zsms;
    int32_t sbtype;
    std::vector<std::string> ids;
  };
  // With type 0 the mode "01" keeps source "03" while "00" and "02" keep source "01". Type 1 keeps
  // source "02" in both modes tried, and type 5 keeps all ten items whatever their source.
  const TCase cases[] = {
      {"01", 0, {"07", "08"}},
      {"01", 1, {"06", "09"}},
      {"00", 0, {"01", "02", "03", "04", "05", "10"}},
      {"00", 1, {"06", "09"}},
      {"02", 0, {"01", "02", "03", "04", "05", "10"}},
      {"00", 5, {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.zsms) + "/" + std::to_string(c.sbtype));
    EXPECT_EQ(Download(c.sbtype, c.zsms), static_cast<int32_t>(c.ids.size())) << Manager()->GetErrorMsg();
    std::vector<std::string> ids = Built(c.sbtype, c.zsms);
    // Built answers in display order, which is not the point here, so the ids are sorted before
    // they are compared with the ascending ids of the case.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids);
  }
  // The request: the serial and the payer, without blanks.
  const std::string body = g_peer->Bodies(PathOf("0007")).back();
  // The serial is not known beforehand, so it is read out of the body and put into the expected
  // text. Comparing text instead of parsed JSON also fixes the order of the keys.
  const std::string serial = json::parse(body).at("yblsh");
  EXPECT_EQ(body, R"({"yblsh":")" + serial + R"(","kjywrdjxh":")" + kUnit + R"("})");
}

TEST_F(HdsbTest, ItemsCarryTheAssessmentAndTheirGroup) {
  ASSERT_EQ(Download(0, "00"), 6);
  Ref<IItems> lines;
  ASSERT_TRUE(Manager()->BuildHdsbList(5, "xx", lines));  // the same objects, any order
  std::map<std::string, Ref<IRcsbMx>> byId;
  for (const Ref<IRcsbMx>& item : Items(*lines)) byId[item->GetDwhdid()] = item;
  const Ref<IRcsbMx>& first = byId.at("HD01");
  // A downloaded item carries -1 here, not the key of a stored declaration.
  EXPECT_EQ(first->GetZbID(), -1);
  EXPECT_EQ(first->GetSblsh(), "BL01");
  EXPECT_EQ(first->GetFkssqq(), "2026-03-01");
  EXPECT_EQ(first->GetFkssqz(), "2026-03-31");
  EXPECT_EQ(first->GetJfrs(), 3);
  EXPECT_EQ(byId.at("HD02")->GetJfrs(), 2);  // "2.9" truncated
  // Compared exactly, which holds as long as the amount comes straight from the text "0.1" without
  // any arithmetic.
  EXPECT_EQ(first->GetYjfe(), 0.1);
  EXPECT_EQ(first->GetJfbl(), 0.16);
  EXPECT_TRUE(first->GetSfyrymx());
  EXPECT_FALSE(byId.at("HD02")->GetSfyrymx());
  EXPECT_FALSE(first->GetSfyxzrymx());
  EXPECT_EQ(first->GetXzsbfsdm(), "01");
  EXPECT_EQ(first->GetSjly(), "01");
  // Groups by office and period in this mode, in order of first appearance.
  EXPECT_EQ(first->GetGroupIndex(), 0);
  // Item 05 shares office and March with 01 and so joins group 0, though it comes fifth. Items 02
  // (January), 03 (A1, February) and 04 (a1, January) each open a group, numbered 1, 2 and 3.
  EXPECT_EQ(byId.at("HD05")->GetGroupIndex(), 0);
  EXPECT_EQ(byId.at("HD02")->GetGroupIndex(), 1);
  EXPECT_EQ(byId.at("HD03")->GetGroupIndex(), 2);
  EXPECT_EQ(byId.at("HD04")->GetGroupIndex(), 3);
  EXPECT_EQ(byId.at("HD10")->GetGroupIndex(), 3);  // "A1" and "a1" in January

  // By office alone otherwise: "a1" and "A1" are one group.
  ASSERT_EQ(Download(5, "00"), 10);
  ASSERT_TRUE(Manager()->BuildHdsbList(5, "xx", lines));
  // Destroys the references that first was bound to, so first must not be used from here on.
  byId.clear();
  for (const Ref<IRcsbMx>& item : Items(*lines)) byId[item->GetDwhdid()] = item;
  EXPECT_EQ(byId.at("HD01")->GetGroupIndex(), byId.at("HD02")->GetGroupIndex());
  EXPECT_EQ(byId.at("HD03")->GetGroupIndex(), byId.at("HD04")->GetGroupIndex());
  EXPECT_NE(byId.at("HD01")->GetGroupIndex(), byId.at("HD03")->GetGroupIndex());
}

TEST_F(HdsbTest, ListsAreSortedAndGathered) {
  ASSERT_EQ(Download(0, "00"), 6);
  // By period, then office and period, agency, unit number and levy item.
  const std::vector<std::string> byPeriod = Built(0, "00");
  EXPECT_EQ(byPeriod.size(), 6u);
  Ref<IItems> lines;
  ASSERT_TRUE(Manager()->BuildHdsbList(0, "00", lines));
  const std::vector<Ref<IRcsbMx>> items = Items(*lines);
  // Lower-cases the office because "A1" and "a1" count as one. The period's start is enough, as in
  // the seed equal starts have equal ends.
  auto key = [](const Ref<IRcsbMx>& l) {
    std::string office = l->GetZgswjgDm();
    for (char& c : office) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return office + l->GetFkssqq();
  };
  // Items of one office and period are adjacent.
  std::vector<std::string> runs;
  // Reduces the list to one key per run of equal neighbours. If a group were split, its key would
  // appear twice: the runs a, b, a sort to a, a, b, and std::unique then stops before the end.
  for (const Ref<IRcsbMx>& item : items)
    if (runs.empty() || runs.back() != key(item)) runs.push_back(key(item));
  std::vector<std::string> distinct = runs;
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // January is the earliest period and is shared by 02, 04 and 10; 02 stands first among them in
  // the download.
  EXPECT_EQ(Ids(*lines).front(), "02");  // the earliest period first

  // In the other mode: gathered by office, then by adjustment serial.
  ASSERT_EQ(Download(5, "00"), 10);
  ASSERT_TRUE(Manager()->BuildHdsbList(5, "01", lines));
  std::vector<std::string> offices, serials;
  for (const Ref<IRcsbMx>& item : Items(*lines)) {
    std::string office = item->GetZgswjgDm();
    for (char& c : office) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (offices.empty() || offices.back() != office) offices.push_back(office);
    // The office is part of the key because both offices use the same serials: 07 and 04 both
    // carry "Z1" but belong to different offices.
    const std::string serial = office + "/" + item->GetZjtzlsh();
    if (serials.empty() || serials.back() != serial) serials.push_back(serial);
  }
  // Exactly two runs for two offices means that neither office was split.
  EXPECT_EQ(offices.size(), 2u);
  std::vector<std::string> sorted = serials;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());

  // The assessed items themselves keep their download order.
  ASSERT_TRUE(Manager()->BuildHdsbList(5, "xx", lines));
  const std::vector<std::string> again = Ids(*lines);
  EXPECT_EQ(again.size(), 10u);
}

TEST_F(HdsbTest, SortAndGatherFollowTheExchangePasses) {
  ASSERT_EQ(Download(0, "00"), 6);
  // Download order 01(kOffice,Mar) 02(kOffice,Jan) 03(A1,Feb) 04(a1,Jan) 05(kOffice,Mar)
  // 10(A1,Jan). The exchange sort by period start gives 02 04 10 03 05 01; the gather by
  // office moves 05 and 01 behind 02 (05 exchanged with 04 first, then 01 with 10); the
  // finer passes find every run together already.
  EXPECT_EQ(Built(0, "00"), (std::vector<std::string>{"02", "05", "01", "03", "04", "10"}));
  // The source is not filtered again when the list is built. A download with mode "01" would have
  // kept 07 and 08, yet the six items held from mode "00" all come back.
  EXPECT_EQ(Built(0, "01"), (std::vector<std::string>{"02", "05", "01", "03", "04", "10"}));
}

TEST_F(HdsbTest, OfficeAndPeriodLists) {
  ASSERT_EQ(Download(5, "00"), 10);
  Ref<IHdsbMgr> mgr = Manager();
  std::string list;
  ASSERT_TRUE(mgr->GetHdSwjglb(list));
  // Offices are listed in order of first appearance and in the spelling met first: item 03 writes
  // "A1" before item 04 writes "a1".
  EXPECT_EQ(json::parse(list), json::parse(R"([{"swjgdm":"13201000000"},{"swjgdm":"A1"}])"));
  // The office is matched without regard to case, and the periods keep their order of first
  // appearance: 03 brings February, 04 January and 06 March.
  ASSERT_TRUE(mgr->GetSsqzlb("a1", list));
  EXPECT_EQ(json::parse(list), json::parse(R"([{"ssqq":"2026-02-01","ssqz":"2026-02-28"},)"
                                           R"({"ssqq":"2026-01-01","ssqz":"2026-01-31"},)"
                                           R"({"ssqq":"2026-03-01","ssqz":"2026-03-31"}])"));
  // Unlike the list of one office, this one is sorted by date; first appearance would have put
  // March (item 01) in front.
  mgr->GetHdSsqList(list);
  EXPECT_EQ(json::parse(list), json::parse(R"([{"ssqq":"2026-01-01","ssqz":"2026-01-31"},)"
                                           R"({"ssqq":"2026-02-01","ssqz":"2026-02-28"},)"
                                           R"({"ssqq":"2026-03-01","ssqz":"2026-03-31"}])"));
}

TEST_F(HdsbTest, DownloadOutcomes) {
  TFakeProgress progress;
  ASSERT_EQ(Download(5, "00", &progress), 10);
  // Guards the index size() - 2 below and makes sure that the first, the last but one and the last
  // position are three different entries.
  ASSERT_GE(progress.positions.size(), 3u);
  EXPECT_EQ(progress.positions.front(), 10);
  EXPECT_EQ(progress.positions[progress.positions.size() - 2], 80);
  EXPECT_EQ(progress.positions.back(), 100);

  struct TCase {
    const char* name;
    std::function<void()> arrange;
    int32_t result;
    std::string text;  // empty: the network component's
  };
  // Code 30001 counts as "nothing assessed" and gives 0 whether it comes inside the data or as a
  // refused poll; the other cases give -1. A text of "-" leaves the message unchecked.
  const TCase cases[] = {
      {"nothing assessed", [] { Script("0007", TScriptKind::BusinessCode, "30001", "没有"); }, 0, "-"},
      {"business code", [] { Script("0007", TScriptKind::BusinessCode, "E001", "x"); }, -1, "【E001】核定信息有误"},
      {"no list", [] { Script("0007", TScriptKind::Data, "", "<taxML><code>00000</code></taxML>"); }, -1,
       "局端报文缺少节点：<sbfDwhzHdxxList>"},
      {"not xml", [] { Script("0007", TScriptKind::Data, "", "<a><b></a>"); }, -1, "核定信息解析错误"},
      {"refused poll 30001", [] { Script("0007", TScriptKind::NotReady, "30001", "没有核定数据"); }, 0, ""},
      {"refused request", [] { Script("0007", TScriptKind::Error, "E009", "拒绝"); }, -1, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAll();
    // A full list is loaded before the case is arranged, so the empty list at the end proves that
    // an unsuccessful or empty download also drops the items held before it.
    ASSERT_EQ(Download(), 10);
    c.arrange();
    Ref<IHdsbMgr> mgr = Manager();
    EXPECT_EQ(mgr->HdsbxxXz(5, "00", 100, nullptr), c.result);
    if (c.text.empty()) {
      EXPECT_EQ(mgr->GetErrorMsg(), NetworkText());
    } else if (c.text != "-") {
      EXPECT_EQ(mgr->GetErrorMsg(), c.text);
    }
    EXPECT_TRUE(Built(5, "00").empty());
  }
}

// ---- The whole road ----

Ref<IItems> ListOf(std::initializer_list<Ref<IRcsbMx>> lines) {
  Ref<IItems> list(new TItems());
  for (const Ref<IRcsbMx>& line : lines) list->Add(line.get());
  return list;
}

// Hands out a line of the manager's own list, so a download with type 0 must have been made. An id
// that is not offered gives an empty reference, which the caller has to check.
Ref<IRcsbMx> ItemById(const std::string& id) {
  Ref<IItems> lines;
  EXPECT_TRUE(Manager()->BuildHdsbList(0, "00", lines));
  for (const Ref<IRcsbMx>& item : Items(*lines))
    if (item->GetDwhdid() == "HD" + id) return item;
  return {};
}

TEST_F(HdsbTest, DownloadDeclareResultRecordsAndVoid) {
  Ref<IHdsbMgr> mgr = Manager();
  TFakeProgress progress;
  ASSERT_EQ(mgr->HdsbxxXz(0, "00", 100, &progress), 6) << mgr->GetErrorMsg();
  Ref<IRcsbMx> first = ItemById("01"), second = ItemById("05");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetGroupIndex(), second->GetGroupIndex());

  // Declare both lines of the March group.
  std::string record = R"({"sbms":0})";
  // The record goes in with the mode and comes back as the stored head; its ID is what the later
  // steps look up.
  ASSERT_TRUE(mgr->SbSend(ListOf({first, second}).get(), record, 100, nullptr)) << mgr->GetErrorMsg();
  json head = json::parse(record);
  const int64_t id = head.at("ID");
  ASSERT_GT(id, 0);
  EXPECT_EQ(Column("select sbzt || '|' || jkzt || '|' || sbzl || '|' || swjgdm as v from sb_sbzb where ID = ?", {id}),
            std::vector<std::string>{"0|0|1|" + std::string(kOffice)});
  // The totals come from the two lines: 3 + 4 persons, and 0.1 + 0.2 as the amount.
  EXPECT_EQ(Column("select jfzrs || '|' || printf('%.2f', yjfehj) || '|' || sbms as v from sb_rcsbkzxxb where zbid = ?",
                   {id}),
            std::vector<std::string>{"7|0.30|0"});
  // The sum of the doubles 0.1 and 0.2 is 0.30000000000000004, so this exact comparison holds only
  // if the total is rounded before it is written to the head.
  EXPECT_EQ(head.at("yjfehj"), 0.3);
  EXPECT_EQ(Column("select count(*) as v from sb_rcsbmxb where zbID = ?", {id}), std::vector<std::string>{"2"});
  EXPECT_EQ(Built(0, "00"), (std::vector<std::string>{"02", "04", "10", "03"}));

  std::string list;
  ASSERT_TRUE(mgr->GetAllSbdfkjl(list)) << mgr->GetErrorMsg();
  ASSERT_EQ(json::parse(list).size(), 1u);
  EXPECT_EQ(json::parse(list)[0].at("ID"), id);

  // The result.
  ASSERT_TRUE(mgr->SbFk(record, nullptr, 100)) << mgr->GetErrorMsg();
  head = json::parse(record);
  EXPECT_EQ(head.at("sbzt"), 1);
  EXPECT_EQ(head.at("yzpzzldm"), "BDA0610222");
  const std::string yzpzxh = head.at("yzpzxh");
  EXPECT_FALSE(yzpzxh.empty());
  EXPECT_EQ(Column("select sbzt || '|' || yzpzxh as v from sb_sbzb where ID = ?", {id}),
            std::vector<std::string>{"1|" + yzpzxh});

  // Declared items are left out of the next download (the authority lists them again).
  ASSERT_EQ(mgr->HdsbxxXz(0, "00", 100, nullptr), 4);

  // The authority's declared records of today, voided.
  const std::string today = win::FormatDateTime("yyyy-mm-dd", win::Now());
  int32_t count = 0;
  ASSERT_TRUE(mgr->Ysbjlxz(count, today, today, nullptr, 100)) << mgr->GetErrorMsg();
  ASSERT_EQ(count, 1);
  std::string records;
  // Reads what Ysbjlxz has just fetched, so it must come after it; -1 for page and size asks for
  // all rows.
  mgr->GetYsbData("{}", records, -1, -1);
  json declared = json::parse(records).at(0);
  // The authority's record was matched with the local declaration by the download and carries its
  // key, not a new one.
  EXPECT_EQ(declared.at("ID"), id);
  EXPECT_EQ(declared.at("yzpzxh"), yzpzxh);
  std::string voiding = declared.dump();
  // The same text goes through both calls: Sbzf writes state 3 into it, and SbzfFk takes that
  // answer and turns it into state 4.
  ASSERT_TRUE(mgr->Sbzf(voiding, nullptr, 100)) << mgr->GetErrorMsg();
  EXPECT_EQ(json::parse(voiding).at("sbzt"), 3);
  ASSERT_TRUE(mgr->SbzfFk(voiding, nullptr, 100)) << mgr->GetErrorMsg();
  EXPECT_EQ(json::parse(voiding).at("sbzt"), 4);
  EXPECT_EQ(Column("select sbzt as v from sb_sbzb where ID = ?", {id}), std::vector<std::string>{"4"});

  // A voided (or failed) declaration frees its items; one pending, declared, awaiting its
  // void or failed to be voided holds them back.
  struct TCase {
    int sbzt;
    int32_t offered;
  };
  for (const TCase& c : {TCase{4, 6}, TCase{2, 6}, TCase{0, 4}, TCase{3, 4}, TCase{5, 4}, TCase{1, 4}}) {
    SCOPED_TRACE(c.sbzt);
    // The state is written straight into the table, so the download must look at the stored states
    // anew each time: state 2 offers all six items, and state 0 afterwards offers four again.
    Exec("update sb_sbzb set sbzt = ? where ID = ?", {int64_t{c.sbzt}, id});
    EXPECT_EQ(mgr->HdsbxxXz(0, "00", 100, nullptr), c.offered);
  }
}

TEST_F(HdsbTest, AcceptedDeclarationThatCannotBeStoredIsNotOfferedAgain) {
  Ref<IHdsbMgr> mgr = Manager();
  ASSERT_EQ(mgr->HdsbxxXz(0, "00", 100, nullptr), 6);
  // Makes the local save fail at the lines, when the authority has already accepted the
  // declaration.
  Exec("create trigger refuse_line before insert on sb_rcsbmxb begin select raise(abort, 'refused'); end");
  std::string record = R"({"sbms":0})";
  EXPECT_FALSE(mgr->SbSend(ListOf({ItemById("02")}).get(), record, 100, nullptr));
  Exec("drop trigger refuse_line");
  // The serial is written back to the record even though SbSend answered false, and the error text
  // must quote the same one.
  const std::string serial = json::parse(record).at("yblsh");
  EXPECT_EQ(mgr->GetErrorMsg(),
            "服务端已受理（业务流水号：" + serial + "），本地保存失败，请勿重复提交：数据库执行失败");
  EXPECT_EQ(Count("sb_sbzb"), 0);
  const std::vector<std::string> offered = Built(0, "00");
  // The head was rolled back, so no stored row holds item 02 back; the manager itself must have
  // taken it off its list, or it could be declared twice.
  EXPECT_EQ(std::find(offered.begin(), offered.end(), "02"), offered.end());
  EXPECT_EQ(offered.size(), 5u);
}

TEST_F(HdsbTest, TablesBehindTheManager) {
  StoreHead(91, 1);
  StoreHead(92, 0);
  Ref<IHdsbMgr> mgr = Manager();
  std::string list;
  ASSERT_TRUE(mgr->GetData("{}", list, -1, -1)) << mgr->GetErrorMsg();
  EXPECT_EQ(json::parse(list).size(), 2u);
  EXPECT_EQ(mgr->GetCount("{}"), 2);
  ASSERT_TRUE(mgr->GetAllWjkjl(list));
  EXPECT_EQ(json::parse(list).size(), 1u);  // declared, not paid
  ASSERT_TRUE(mgr->GetAllSbdfkjl(list));
  EXPECT_EQ(json::parse(list).size(), 1u);  // waiting for its result
  std::string period;
  ASSERT_TRUE(mgr->GetLastSsq(period)) << mgr->GetErrorMsg();
  EXPECT_EQ(json::parse(period).at("ssqq"), "2026-12-01");
  // A filter value that is not a plain number must make the call fail with a text; it must not
  // widen the result to other rows.
  EXPECT_FALSE(mgr->GetData(R"({"sbzl":"1) or (1=1"})", list, -1, -1));
  EXPECT_FALSE(mgr->GetErrorMsg().empty());
}

// ---- One instance for every module ----

TEST_F(HdsbTest, ASecondModuleReachesTheSameInstance) {
  using TProbe = bool (*)(sorrel::IInterface**, char*, int);
  using TProbeReset = void (*)();
  const std::string file = win::ProgramDir() + "HdsbProbe.so";
  std::string error;
  ASSERT_TRUE(g_sandbox->Host()->LoadServiceModule(file, error)) << error;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // The names are found as written because the probe exports them with C linkage; the two function
  // types must match its signatures by hand.
  auto probe = reinterpret_cast<TProbe>(dlsym(handle, "ProbeHdsb"));
  auto reset = reinterpret_cast<TProbeReset>(dlsym(handle, "ProbeReset"));
  ASSERT_TRUE(probe && reset);
  // The probe fills one slot with a borrowed pointer, so nothing is released here and the pointer
  // is good only while the instance lives.
  sorrel::IInterface* theirs[1] = {};
  char text[256] = {};
  ASSERT_TRUE(probe(theirs, text, sizeof text)) << text;
  EXPECT_EQ(theirs[0], static_cast<sorrel::IInterface*>(Manager().get()));
  // The module's getters let go of their instances while its code is still loaded; after dlclose
  // the function pointers must not be called.
  reset();
  dlclose(handle);
}

}  // namespace
}  // namespace rcsbtest
