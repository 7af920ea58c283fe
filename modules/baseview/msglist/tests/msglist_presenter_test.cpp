// The notice list's decisions over a fake notice store: the shown title, the paging and its
// buttons, the empty image and the click that marks a notice read.
#include <gtest/gtest.h>

#include "msglist/MsgListPresenter.h"

namespace {

using namespace ashlow;
using baseservice::TTzggEntity;

// Appends whole strings, so a multi-byte character stays intact.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The cases lie on both sides of the 26-character limit. Twelve Chinese characters take 24 GBK
// bytes and a thirteenth would need 26, so byte 25 stays unused; with a leading "a" the same
// twelve fill exactly 1 + 24 = 25.
TEST(NoticeTitleText, CutsLongTitlesAtGbkBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {Repeat("通", 25), Repeat("通", 25)},
      {Repeat("通", 26), Repeat("通", 12) + "..."},
      {Repeat("a", 25), Repeat("a", 25)},
      {Repeat("a", 26), Repeat("a", 25) + "..."},
      {"a" + Repeat("通", 25), "a" + Repeat("通", 12) + "..."},
      {"", ""},
  };
  for (const auto& [title, shown] : cases) EXPECT_EQ(NoticeTitleText(title), shown) << title;
}

// A store of notices, newest first, with the read flag.
struct TFakeStore {
  std::vector<TTzggEntity> notices;
  // Counts the calls of read, so a test can show that a refused page change read nothing.
  int reads = 0;
  std::vector<TTzggEntity> stored;
  std::vector<std::string> opened;
  explicit TFakeStore(int count) {
    // Counts down to put the newest first: with 12 notices, index 0 holds notice 12.
    for (int i = count; i >= 1; --i) {
      TTzggEntity n;
      n.xxId = std::to_string(i);
      n.bt = "通知" + std::to_string(i);
      n.fbgxsj = "2026-12-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " 10:00:00";
      // Odd notices are read and even ones unread, the reverse of the dialog test's data.
      n.sfyd = i % 2;
      notices.push_back(n);
    }
  }
  // The functions capture this, so the store must outlive the presenter; the tests declare it
  // first for that reason.
  TMsgListPresenter::TDeps Deps() {
    return {[this](std::vector<TTzggEntity>& list, std::string&, int32_t page, int32_t size) {
              ++reads;
              // Pages count from 1: page 3 of size 5 covers indexes 10 to 14, and with twelve
              // notices only 10 and 11 are added.
              for (int i = (page - 1) * size; i < page * size && i < static_cast<int>(notices.size()); ++i)
                list.push_back(notices[i]);
              return true;
            },
            [this](const std::vector<TTzggEntity>& list, std::string& error) {
              // Records the notices but reports failure, which shows that a click goes through
              // whatever the store answers.
              stored.insert(stored.end(), list.begin(), list.end());
              error = "ignored";
              return false;
            },
            [this](const TTzggEntity& n) { opened.push_back(n.xxId); }};
  }
};

TEST(MsgListPresenter, PagesOverTwelveNotices) {
  TFakeStore store(12);
  TMsgListPresenter list(store.Deps());
  list.Load();
  EXPECT_FALSE(list.ShowsEmptyImage());
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list.Rows()[i].no, std::to_string(i + 1));
    EXPECT_EQ(list.Rows()[i].title, "通知" + std::to_string(12 - i));
    // Row i holds notice 12 - i, and the even ones are unread.
    EXPECT_EQ(list.Rows()[i].bold, (12 - i) % 2 == 0);
  }
  EXPECT_EQ(list.Rows()[0].date, "2026-12-12");

  EXPECT_TRUE(list.GoTo(3));
  EXPECT_EQ(list.Rows()[0].no, "11");
  EXPECT_EQ(list.Rows()[1].no, "12");
  EXPECT_EQ(list.Rows()[1].title, "通知1");
  for (int i = 2; i < 5; ++i) {
    // These rows were filled on page 1, so blanks prove that Load resets them.
    EXPECT_EQ(list.Rows()[i].no, "");
    EXPECT_EQ(list.Rows()[i].title, "");
    EXPECT_FALSE(list.Rows()[i].bold);
    EXPECT_EQ(list.Rows()[i].index, -1);
  }
  EXPECT_TRUE(list.PrevEnabled());
  EXPECT_TRUE(list.NextEnabled());
  EXPECT_TRUE(list.IsCurrentButton(3));
  EXPECT_FALSE(list.IsCurrentButton(1));

  // The current page loads nothing.
  const int reads = store.reads;
  EXPECT_FALSE(list.GoTo(3));
  // An unchanged count shows the refusal came before any read.
  EXPECT_EQ(store.reads, reads);

  // Beyond the last notice: empty rows, no empty image; ">" ends on page 5.
  EXPECT_TRUE(list.Next());
  EXPECT_TRUE(list.Next());
  EXPECT_EQ(list.Page(), 5);
  EXPECT_FALSE(list.NextEnabled());
  // Next asks for page 6 here, which GoTo refuses.
  EXPECT_FALSE(list.Next());
  EXPECT_EQ(list.Rows()[0].no, "");
  // The image depends on page 1 being empty, not on the current page being empty.
  EXPECT_FALSE(list.ShowsEmptyImage());

  EXPECT_TRUE(list.GoTo(1));
  EXPECT_FALSE(list.PrevEnabled());
  // Prev asks for page 0, which is refused just like a page past the end.
  EXPECT_FALSE(list.Prev());
  EXPECT_TRUE(list.NextEnabled());
}

TEST(MsgListPresenter, NoNoticeShowsTheEmptyImage) {
  TFakeStore store(0);
  TMsgListPresenter list(store.Deps());
  list.Load();
  // Load on page 1 with no notices is the one case that sets the flag.
  EXPECT_TRUE(list.ShowsEmptyImage());
}

TEST(MsgListPresenter, ClickOpensAndMarksUnreadNoticesRead) {
  TFakeStore store(3);  // "3" and "1" read, "2" unread
  TMsgListPresenter list(store.Deps());
  list.Load();
  // Row 1 is the second row, notice 2, the only unread one of the three.
  ASSERT_TRUE(list.Rows()[1].bold);

  EXPECT_TRUE(list.Click(1));
  EXPECT_EQ(store.opened, std::vector<std::string>{"2"});
  EXPECT_FALSE(list.Rows()[1].bold);
  ASSERT_EQ(store.stored.size(), 1u);  // the store's failure is ignored
  EXPECT_EQ(store.stored[0].xxId, "2");
  EXPECT_EQ(store.stored[0].sfyd, 1);
  // The stored copy carries the other fields along with the changed flag.
  EXPECT_EQ(store.stored[0].bt, "通知2");

  // Read ones (also the one just read) are opened without a write.
  EXPECT_TRUE(list.Click(0));
  EXPECT_TRUE(list.Click(1));
  EXPECT_EQ(store.opened, (std::vector<std::string>{"2", "3", "2"}));
  // The second click on row 1 wrote nothing although the first store failed: the flag in memory
  // decides, not the store's answer.
  EXPECT_EQ(store.stored.size(), 1u);

  // An empty row does nothing.
  EXPECT_FALSE(list.Click(3));
  // Row 7 lies outside 0..4 and must be refused before the row array is accessed.
  EXPECT_FALSE(list.Click(7));
  EXPECT_EQ(store.opened.size(), 3u);
}

}  // namespace
