/*
 * Exercises a repository that maps class names to addresses. Lookup ignores case, the first
 * registration of a name stays, and threads registering and finding at the same time must neither
 * lose an entry nor see a wrong one. The tests only compare addresses, so plain ints and chars
 * serve as the registered classes. Two tests construct the implementation directly, while the last
 * gets its object from the exported class record and queries it for interfaces.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "baseservice/classrepository.h"

namespace {

using baseservice::TClassRepositoryServiceImpl;

TEST(ClassRepository, FirstRegistrationOfANameWins) {
  sorrel::Ref<baseservice::IClassRepository> repo(new TClassRepositoryServiceImpl());
  static const int first = 1, second = 2;
  repo->Register(&first, "dunlin_view_01-01-01-00");
  repo->Register(&second, "DUNLIN_VIEW_01-01-01-00");
  EXPECT_EQ(repo->Find("dunlin_view_01-01-01-00"), &first);
  EXPECT_EQ(repo->Find("Dunlin_View_01-01-01-00"), &first);
  EXPECT_EQ(repo->Find("dunlin_view_01-01-01-01"), nullptr);
}

TEST(ClassRepository, ThreadsRegisteringAndFindingAtOnceLoseNothing) {
  sorrel::Ref<baseservice::IClassRepository> repo(new TClassRepositoryServiceImpl());
  constexpr int kThreads = 8, kPerThread = 500;
  // One distinct address for each of the 8 * 500 = 4000 names, so a mix-up between two entries
  // shows as a wrong pointer.
  static char classes[kThreads][kPerThread];
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string name = "view_" + std::to_string(t) + "_" + std::to_string(i);
        repo->Register(&classes[t][i], name);
        if (repo->Find(name) != &classes[t][i]) ++wrong;
        // A name another thread may be registering right now: found whole or not at all.
        const int u = (t + 1) % kThreads;
        const void* other = repo->Find("VIEW_" + std::to_string(u) + "_" + std::to_string(i));
        if (other && other != &classes[u][i]) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // Looking again after the join catches an entry that its own thread found but a concurrent
  // insertion dropped later.
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kPerThread; ++i)
      ASSERT_EQ(repo->Find("view_" + std::to_string(t) + "_" + std::to_string(i)), &classes[t][i]);
}

TEST(ClassRepository, AnswersItsInterfacesByIdentifier) {
  sorrel::Ref<sorrel::IInterface> object =
      sorrel::Ref<sorrel::IInterface>::Adopt(baseservice::ClassRepositoryServiceClass.create());
  ASSERT_TRUE(object);
  EXPECT_TRUE(sorrel::QueryAs<baseservice::IClassRepository>(object));
  EXPECT_TRUE(sorrel::QueryAs<baseservice::IBusinessObject>(object));
  EXPECT_STREQ(baseservice::ClassRepositoryServiceClass.className, "TClassRepositoryServiceImpl");
}

}  // namespace
