/*
 * Tests a stream over a named shared memory block that holds a zero-terminated text. Streams
 * opened under the same name share its bytes and its lock, and a child process can open the block
 * too. The usual order is to read the old text, seek to the start and write the new one. That seek
 * matters, because a write from the start replaces the whole text while a write further in keeps
 * what surrounds it. Reads stop at the end of the block, and writes that do not fit throw and
 * leave the content alone.
 */
#include "win/sharememstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <atomic>
#include <chrono>
#include <thread>

#include "child.h"
#include "objects_support.h"

namespace {

using platform_test::ExpectNothingLeft;
using platform_test::UniqueName;
using win::TSeekOrigin;
using win::TShareMemStream;

constexpr std::uint32_t kBlock = 10240;

std::string Prefix() { return UniqueName(""); }

// The bytes of the block from the start.
std::string Bytes(const TShareMemStream& s, size_t n) {
  // The explicit length keeps zero bytes in the result. The caller must keep n within the block's
  // capacity, since nothing checks it here.
  return std::string(static_cast<const char*>(s.Memory()), n);
}

// The portal's sequence: read the text, then rewrite it from the start.
void Rewrite(TShareMemStream& s, const std::string& text) {
  std::string old;
  s.ReadText(old);
  // Writing begins at the current position, so without this seek bytes of the old text could stay
  // in front of the new one.
  s.Seek(0, TSeekOrigin::soBeginning);
  s.WriteText(text);
}

TEST(ShareMemStream, SecondStreamSeesTheBlockExistAndTheFirstOnesText) {
  const std::string name = UniqueName("blk");
  {
    TShareMemStream a(name, kBlock, 0, win::FILE_MAP_WRITE);
    ASSERT_NE(a.Memory(), nullptr);
    EXPECT_FALSE(a.Existed());
    EXPECT_EQ(a.Capacity(), kBlock);
    // Starts non-empty so that the empty result proves ReadText cleared it.
    std::string text = "x";
    EXPECT_TRUE(a.ReadText(text));
    EXPECT_EQ(text, "");
    Rewrite(a, "K=V;");

    TShareMemStream b(name, kBlock, 0, win::FILE_MAP_WRITE);
    EXPECT_TRUE(b.Existed());
    // The second stream takes its size from the text already in the block: four characters,
    // without the ending zero.
    EXPECT_EQ(b.LogicalSize(), 4);
    EXPECT_TRUE(b.ReadText(text));
    EXPECT_EQ(text, "K=V;");
    EXPECT_NE(a.EventHandle(), nullptr);
  }
  ExpectNothingLeft(Prefix());
}

TEST(ShareMemStream, AWriteFromTheStartReplacesTheWholeText) {
  const std::string name = UniqueName("blk");
  TShareMemStream s(name, kBlock, 0, win::FILE_MAP_WRITE);
  Rewrite(s, "B=22222");
  Rewrite(s, "A=1");
  std::string text;
  EXPECT_TRUE(s.ReadText(text));
  EXPECT_EQ(text, "A=1");
  // "B=22222" filled seven bytes and "A=1" covers three. The other four must be zeroed too, not
  // just the one that ends the text.
  EXPECT_EQ(Bytes(s, 8), std::string("A=1\0\0\0\0\0", 8));
  EXPECT_EQ(s.IndexOfByte('2', 0), -1);
}

TEST(ShareMemStream, WritesAtTheEndOfTheBlock) {
  const std::string name = UniqueName("blk");
  TShareMemStream s(name, kBlock, 0, win::FILE_MAP_WRITE);
  Rewrite(s, "old");
  const std::string full(kBlock, 'x');
  std::string text;

  // WriteText needs room for the ending zero: 10,240 and 10,241 bytes are refused and leave
  // the old text.
  for (size_t n : {size_t{kBlock}, size_t{kBlock} + 1}) {
    s.Seek(0, TSeekOrigin::soBeginning);
    // The inner catch checks the message, then rethrows so that EXPECT_THROW still sees the
    // exception.
    EXPECT_THROW(
        {
          try {
            s.WriteText(std::string(n, 'y'));
          } catch (const win::EAccessViolation& e) {
            EXPECT_STREQ(e.what(), "write over common memory range");
            throw;
          }
        },
        win::EAccessViolation)
        << n;
    EXPECT_TRUE(s.ReadText(text));
    EXPECT_EQ(text, "old") << n;
  }
  // 10,239 bytes fit and read back.
  s.Seek(0, TSeekOrigin::soBeginning);
  // 10,239 characters and the ending zero fill the 10,240 bytes exactly. The returned count leaves
  // out the zero.
  EXPECT_EQ(s.WriteText(std::string(kBlock - 1, 'z')), kBlock - 1);
  EXPECT_TRUE(s.ReadText(text));
  EXPECT_EQ(text, std::string(kBlock - 1, 'z'));

  // A raw write of the whole block succeeds but leaves no zero byte: it reads as empty.
  s.Seek(0, TSeekOrigin::soBeginning);
  EXPECT_EQ(s.Write(full.data(), kBlock), kBlock);
  EXPECT_TRUE(s.ReadText(text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(s.IndexOfByte(0, 0), -1);
  // One byte more raises and changes nothing.
  s.Seek(0, TSeekOrigin::soBeginning);
  const std::string more(kBlock + 1, 'q');
  EXPECT_THROW(s.WriteBuf(more.data(), kBlock + 1), win::EAccessViolation);
  EXPECT_EQ(Bytes(s, kBlock), full);
}

TEST(ShareMemStream, AWriteAfterASeekKeepsTheBytesBefore) {
  const std::string name = UniqueName("blk");
  TShareMemStream s(name, kBlock, 0, win::FILE_MAP_WRITE);
  Rewrite(s, "0123456789");
  EXPECT_EQ(s.Seek(5, TSeekOrigin::soBeginning), 5);
  // "ab" replaces only bytes 5 and 6. No zero is written after it, so "789" still belongs to the
  // text.
  EXPECT_EQ(s.WriteText("ab"), 2);
  EXPECT_EQ(s.CurrentPosition(), 7);
  std::string text;
  // The position is 7 here, yet the whole text comes back: ReadText reads from the start of the
  // block.
  EXPECT_TRUE(s.ReadText(text));
  EXPECT_EQ(text, "01234ab789");
}

TEST(ShareMemStream, SeekRules) {
  const std::string name = UniqueName("blk");
  TShareMemStream s(name, kBlock, 0, win::FILE_MAP_WRITE);
  Rewrite(s, "abcdef");
  EXPECT_EQ(s.Seek(3, TSeekOrigin::soBeginning), 3);
  // A seek that would land before the start returns -1 and leaves the position alone. The same
  // holds for 3 - 4 below.
  EXPECT_EQ(s.Seek(-1, TSeekOrigin::soBeginning), -1);
  EXPECT_EQ(s.CurrentPosition(), 3);
  EXPECT_EQ(s.Seek(-4, TSeekOrigin::soCurrent), -1);
  EXPECT_EQ(s.CurrentPosition(), 3);
  EXPECT_EQ(s.Seek(2, TSeekOrigin::soCurrent), 5);
  // From the end: the end of the text.
  EXPECT_EQ(s.Seek(0, TSeekOrigin::soEnd), 6);
  // The text is six bytes long, so -2 lands on 4 and -7 would be -1, which is refused.
  EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 4);
  EXPECT_EQ(s.Seek(-7, TSeekOrigin::soEnd), -1);
  EXPECT_EQ(s.Size(), 6);
  // Seeking past the size moves the logical size.
  EXPECT_EQ(s.Seek(100, TSeekOrigin::soBeginning), 100);
  EXPECT_EQ(s.LogicalSize(), 100);
  // SetSize pulls a position at or past the new size back to size - 1.
  s.SetSize(50);
  // The position was 100, beyond the new size of 50, so it becomes 49.
  EXPECT_EQ(s.CurrentPosition(), 49);
}

TEST(ShareMemStream, ReadsAreBoundedByTheBlock) {
  const std::string name = UniqueName("blk");
  TShareMemStream s(name, 16, 0, win::FILE_MAP_WRITE);
  Rewrite(s, "hello");
  char buf[32] = {};
  s.Seek(2, TSeekOrigin::soBeginning);
  // 16 bytes less the position 2 leaves 14, which also brings the position to the end, so the next
  // read returns 0.
  EXPECT_EQ(s.Read(buf, 32), 14);  // to the end of the block, not of the text
  EXPECT_EQ(std::string(buf, 3), "llo");
  EXPECT_EQ(s.Read(buf, 1), 0);
  std::string t;
  s.Seek(10, TSeekOrigin::soBeginning);
  // 10 + 7 passes the 16 bytes, so nothing is read and the position stays. The next call asks for
  // the six that remain, and gets the zeros after the text as they are.
  EXPECT_FALSE(s.ReadString(t, 7));
  EXPECT_TRUE(s.ReadString(t, 6));
  EXPECT_EQ(t, std::string(6, '\0'));
  EXPECT_EQ(s.IndexOfByte('l', 0), 2);
  EXPECT_EQ(s.IndexOfByte('l', 4), -1);
  // A start index outside 0 to 15 finds nothing, even though the block contains zeros.
  EXPECT_EQ(s.IndexOfByte(0, 16), -1);
  EXPECT_EQ(s.IndexOfByte(0, -1), -1);
}

TEST(ShareMemStream, AFailedMappingReadsNothingAndRefusesWrites) {
  const std::string name = UniqueName("blk");
  // The block exists with 16 bytes: a view of 10,240 cannot be made.
  TShareMemStream small(name, 16, 0, win::FILE_MAP_WRITE);
  TShareMemStream s(name, kBlock, 0, win::FILE_MAP_WRITE);
  EXPECT_EQ(s.Memory(), nullptr);
  EXPECT_EQ(s.Capacity(), 0);
  std::string text = "x";
  // ReadText returns true even without a mapping, so its result cannot tell a failed mapping from
  // an empty text. Memory() can.
  EXPECT_TRUE(s.ReadText(text));
  EXPECT_EQ(text, "");
  char buf[4];
  EXPECT_EQ(s.Read(buf, 4), 0);
  EXPECT_THROW(s.WriteText("a"), win::EAccessViolation);
  EXPECT_THROW(s.Write("a", 1), win::EAccessViolation);
  // An empty write needs no room, so it returns 0 where the one-byte write throws.
  EXPECT_EQ(s.Write("", 0), 0);
  EXPECT_EQ(s.IndexOfByte(0, 0), -1);
}

TEST(ShareMemStream, TwoProcessesShareTheBlock) {
  const std::string name = UniqueName("blk");
  TShareMemStream s(name, kBlock, 0, win::FILE_MAP_WRITE);
  Rewrite(s, "P=1;");
  platform_test::Child child({OBJECTS_CHILD, "stream", name, "C=2;"});
  // The text is checked right after this line arrives, so the child has to write its own text
  // before it reports.
  EXPECT_EQ(child.ReadLine(), "existed 1 old P=1;");
  std::string text;
  EXPECT_TRUE(s.ReadText(text));
  EXPECT_EQ(text, "C=2;");
  child.CloseInput();
  EXPECT_EQ(child.Wait(), 0);
}

TEST(ShareMemStream, LockIsExclusiveBetweenThreads) {
  const std::string name = UniqueName("blk");
  TShareMemStream a(name, kBlock, 0, win::FILE_MAP_WRITE);
  // A second stream on the same name, so the lock has to work through the shared name and not
  // through one object.
  TShareMemStream b(name, kBlock, 0, win::FILE_MAP_WRITE);
  a.Lock();
  std::atomic<bool> got{false};
  std::thread t([&] {
    b.Lock();
    got = true;
    b.Unlock();
  });
  // Gives the thread time to reach b.Lock(), where it must wait while the first stream holds the
  // lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got.load());
  // Has to come before the join: the thread cannot finish until it gets the lock.
  a.Unlock();
  t.join();
  EXPECT_TRUE(got.load());
}

}  // namespace
