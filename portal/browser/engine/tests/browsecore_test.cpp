// The in-process browser's rules without the engine: local page split, download name, parked list.
#include "browser/engine/browsecore.h"

#include <gtest/gtest.h>

namespace corvell::engine {
namespace {

// The last separator cuts off the file and the one before it cuts off the folder above the domain.
// The domain keeps its own trailing separator as written, and Host() drops it. "/index.html" has
// only one separator, so its domain is a bare "/" with an empty host.
TEST(BrowseCore, LocalPagesSplitIntoFolderDomainAndFile) {
  struct TCase {
    const char* path;
    const char* webpath;
    const char* webfile;
    const char* domain;
    const char* host;
  };
  const TCase cases[] = {
      {"/srv/web/app/index.html", "/srv/web/", "index.html", "app/", "app"},
      {"D:\\web\\app\\index.html", "D:\\web\\", "index.html", "app\\", "app"},
      {"D:\\web/app\\main.htm", "D:\\web/", "main.htm", "app\\", "app"},
      {"/a/b/c/d/p.html", "/a/b/c/", "p.html", "d/", "d"},
      {"index.html", "", "index.html", "", ""},
      {"/index.html", "", "index.html", "/", ""},
  };
  for (const TCase& c : cases) {
    const TLocalPageSplit s = SplitLocalPage(c.path);
    EXPECT_EQ(s.webpath, c.webpath) << c.path;
    EXPECT_EQ(s.webfile, c.webfile) << c.path;
    EXPECT_EQ(s.domain, c.domain) << c.path;
    EXPECT_EQ(s.Host(), c.host) << c.path;
    // A split counts as valid exactly when it yields a host, so a bare file name is refused.
    EXPECT_EQ(s.Valid(), *c.host != '\0') << c.path;
  }
}

// Only the text after the last separator of either kind survives; an empty rest or ".." becomes
// "download".
TEST(BrowseCore, DownloadsAreProposedInTheFolderUnderTheBareName) {
  const std::pair<const char*, const char*> cases[] = {
      {"../../x.sh", "/home/u/Downloads/x.sh"},
      {"..\\..\\evil.exe", "/home/u/Downloads/evil.exe"},
      {"report.pdf", "/home/u/Downloads/report.pdf"},
      {"../", "/home/u/Downloads/download"},
      {"..", "/home/u/Downloads/download"},
      {"", "/home/u/Downloads/download"},
  };
  for (const auto& [suggested, expected] : cases)
    EXPECT_EQ(ProposedDownloadPath("/home/u/Downloads", suggested), expected) << suggested;
  EXPECT_EQ(ProposedDownloadPath("/home/u/Downloads/", "a.txt"), "/home/u/Downloads/a.txt");
}

TEST(BrowseCore, ParkedViewsLeaveOnlyWhenOlderThanTheAge) {
  TParkedList list;
  int a = 0, b = 0;
  list.Park(&a, 1000);
  list.Park(&b, 3000);
  EXPECT_TRUE(list.TakeOlderThan(6000, 5000).empty());  // exactly 5000: kept
  // At 6001 the first view is 5001 old and leaves, while the second is 3001 old and stays.
  EXPECT_EQ(list.TakeOlderThan(6001, 5000), std::vector<void*>{&a});
  // The remaining view was parked at 3000, so an unsigned difference from 500 would wrap to a huge
  // age.
  EXPECT_EQ(list.TakeOlderThan(500, 5000).size(), 0u);  // a clock behind the tick frees nothing
  EXPECT_EQ(list.TakeAll(), std::vector<void*>{&b});
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
}  // namespace corvell::engine
