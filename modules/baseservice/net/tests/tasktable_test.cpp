/*
 * Checks how XML text or an XML file becomes a TTaskTable and how tasks are then found by id.
 * Parsing fills in defaults, trims texts and reports a fault through the table's error text, while
 * the tasks read before the fault stay available. Loading from a file also reports through its
 * return value whether that worked. The tests share one sample document, and each fills a table of
 * its own.
 */
#include "baseservice/tasktable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

using namespace ashmeld;

namespace {
// The irregularities are deliberate: blanks around an id, leading slashes, an unreadable and an
// empty number, and a T4 that repeats T1's id in capitals.
const char* kXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Tasks>
  <!-- a comment before the first task -->
  <T1><TaskID> 00ab </TaskID><Request><URL>/dkdj/a</URL><Accept-Encoding>GZIP</Accept-Encoding>
      <Req-zip>GZIP</Req-zip></Request></T1>
  <T2><TaskID>0024</TaskID><Request><URL>dkdj/b</URL></Request>
      <AutoResponse><Delay>x</Delay><Interval></Interval><URL>//dkdj/c</URL></AutoResponse></T2>
  <T3><TaskID>0025</TaskID><AutoResponse><Attempt>0</Attempt></AutoResponse></T3>
  <T4><TaskID>00AB</TaskID><Request><URL>other</URL></Request></T4>
</Tasks>)";
}

TEST(TaskTable, ParsesTasksAndDefaults) {
    TTaskTable t;
    ParseTaskTable(kXml, t);
    EXPECT_TRUE(t.error.empty());
    // Four elements give three tasks, since 00AB equals the earlier 00ab.
    ASSERT_EQ(t.tasks.size(), 3u);

    auto a = t.Find("00ab");  // ids ignore case; the first of a repeated id wins
    ASSERT_TRUE(a);
    EXPECT_EQ(a->TaskID, "00ab");
    EXPECT_EQ(a->Request.URL, "dkdj/a");
    EXPECT_EQ(a->Request.AcceptEncoding, "GZIP");
    EXPECT_EQ(a->Request.ReqZip, "GZIP");
    EXPECT_FALSE(a->HasAutoResponse);

    auto b = t.Find("0024");
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->HasAutoResponse);
    EXPECT_EQ(b->Delay, 2000);     // "x"
    EXPECT_EQ(b->Attempt, 3);      // missing
    EXPECT_EQ(b->Interval, 2000);  // empty
    EXPECT_EQ(b->AutoResponse.URL, "/dkdj/c");  // only one leading "/" removed

    auto c = t.Find("0025");
    ASSERT_TRUE(c);
    // A given 0 is a value and is not replaced by the default of 3.
    EXPECT_EQ(c->Attempt, 0);
    EXPECT_FALSE(t.Find("9999"));
}

TEST(TaskTable, BrokenXmlKeepsErrorText) {
    TTaskTable t;
    ParseTaskTable("<Tasks><T1>", t);
    // rfind with start 0 tests for a prefix; the text after it comes from the parser and is left
    // open.
    EXPECT_EQ(t.error.rfind("[TNetCommBase.Init]异常：", 0), 0u);
}

TEST(TaskTable, MissingFileThenPresent) {
    auto p = std::filesystem::path("tasktable_test.xml");
    // The relative name lands in the working folder, where an earlier run may have left it.
    std::filesystem::remove(p);
    TTaskTable t;
    EXPECT_FALSE(LoadTaskTable(p.string(), t));
    { std::ofstream(p) << kXml; }
    EXPECT_TRUE(LoadTaskTable(p.string(), t));
    EXPECT_TRUE(t.Find("0024"));
    std::filesystem::remove(p);
}

TEST(TaskTable, DescribeAndCount) {
    TTaskTable t;
    ParseTaskTable("<Tasks><T><TaskID>1</TaskID><Describe> 下载 </Describe></T>"
                   "<T><TaskID>1</TaskID><Describe>second</Describe></T></Tasks>", t);
    // count includes the repeated id, although Find returns the first of the two.
    EXPECT_EQ(t.count, 2u);
    ASSERT_TRUE(t.Find("1"));
    EXPECT_EQ(t.Find("1")->Describe, "下载");
}

TEST(TaskTable, TasksBeforeAFaultStay) {
    struct Case {
        const char* xml;
        std::vector<const char*> found, missing;
    } cases[] = {
        // The second task is cut off inside its element.
        {"<Tasks><A><TaskID>0001</TaskID></A><B><TaskID>0002</TaskID>", {"0001"}, {"0002"}},
        // The second task is closed; the fault comes after it.
        {"<Tasks><A><TaskID>0001</TaskID></A><B><TaskID>0002</TaskID></B><C><TaskID>0003</Task", {"0001", "0002"},
         {"0003"}},
        // Nothing readable.
        {"<Tasks", {}, {"0001"}},
    };
    for (const Case& c : cases) {
        TTaskTable t;
        ParseTaskTable(c.xml, t);
        // The error is set even where tasks were read, so it does not mean that the table is
        // empty.
        EXPECT_EQ(t.error.rfind("[TNetCommBase.Init]异常：", 0), 0u) << c.xml;
        for (const char* id : c.found) EXPECT_TRUE(t.Find(id)) << c.xml << " " << id;
        for (const char* id : c.missing) EXPECT_FALSE(t.Find(id)) << c.xml << " " << id;
    }
}
