/*
 * Checks the wide-string list, the file stream and the string and file helpers against fixed
 * inputs and literal results. The list tests fill a TStringListW and read it back through Items,
 * so one comparison covers content, order and count. TBytesStream stands in for a file where the
 * exact bytes matter, while TempDir gives each file test a folder of its own. Failures are tested
 * by exception type and often by message text too, so a change of wording breaks these tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/unicode/ClassesW.h"
#include "controls/unicode/SysUtilsW.h"
#include "win/files.h"

namespace dunmere {
namespace {

// A stream over bytes in memory, for the list's stream forms.
class TBytesStream : public win::TStream {
 public:
  std::string bytes;
  std::int64_t pos = 0;
  // Clamps the request to the bytes left. The outer max gives 0 instead of a negative size when
  // Seek has put the position past the end.
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t n = std::max<std::int64_t>(0, std::min<std::int64_t>(count, bytes.size() - pos));
    std::memcpy(buffer, bytes.data() + pos, static_cast<size_t>(n));
    pos += n;
    return n;
  }
  // Overwrites from the position and grows the string when the data runs over its end, because
  // replace cuts the erased length to what is there. With 3 bytes held and pos 2, writing 3 bytes
  // leaves 5. A position beyond the end makes replace throw.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    bytes.replace(static_cast<size_t>(pos), static_cast<size_t>(count), static_cast<const char*>(buffer),
                  static_cast<size_t>(count));
    pos += count;
    return count;
  }
  // Moves relative to the start, the current position or the end, without a range check; Read
  // copes with a position past the end.
  std::int64_t Seek(std::int64_t offset, win::TSeekOrigin origin) override {
    pos = (origin == win::TSeekOrigin::soBeginning ? 0 : origin == win::TSeekOrigin::soCurrent ? pos
                                                                                              : static_cast<std::int64_t>(bytes.size())) +
          offset;
    return pos;
  }
  void SetSize(std::int64_t n) override { bytes.resize(static_cast<size_t>(n)); }
};

class TempDir {
 public:
  TempDir() {
    // Must be a writable array, since mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/classesw-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::u16string File(const char* name) const { return Utf8ToWide(path_ + "/" + name); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::u16string> Items(const TStringsW& list) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

TEST(StringListW, TextSplitsByTheListRules) {
  // The case with a NUL passes its length, 3, because building the string from the literal alone
  // would stop at the zero and lose the b.
  struct Case {
    std::u16string text;
    std::vector<std::u16string> items;
  } cases[] = {
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\r\nb\r\n", {u"a", u"b"}},  // a trailing break adds no empty item
      {u"a\nb\rc", {u"a", u"b", u"c"}},
      {u"a\u2028b", {u"a", u"b"}},
      {u"a\r\n\u2028b", {u"a", u"b"}},  // CR LF and a line separator right after end one line
      {u"a\r\n\r\nb", {u"a", u"", u"b"}},
      {std::u16string(u"a\0b", 3), {u"a", u"b"}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    TStringListW list;
    list.SetText(c.text);
    EXPECT_EQ(Items(list), c.items) << WideToUtf8(c.text);
  }
  TStringListW list;
  list.Add(u"张三");
  list.Add(u"b");
  // Text ends the last item with CR LF as well. Since SetText adds no empty item for a trailing
  // break, the text can be read back without gaining one.
  EXPECT_EQ(list.Text(), u"张三\r\nb\r\n");
}

TEST(StringListW, SortedListsAndDuplicates) {
  TStringListW list;
  list.SetSorted(true);
  list.Add(u"b");
  list.Add(u"A");
  list.Add(u"c");
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"A", u"b", u"c"}));
  // A write at a chosen position could break the order, so a sorted list refuses both Put and
  // Insert, even for a valid index.
  EXPECT_THROW(list.Put(0, u"x"), std::logic_error);
  EXPECT_THROW(list.Insert(0, u"x"), std::logic_error);
  try {
    list.Put(0, u"x");
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Operation not allowed on sorted list");
  }
  // Ignored duplicates leave the list as it was; refused ones throw.
  EXPECT_EQ(list.Add(u"B"), 1);
  // Add answered 1, the place of the existing b, so the comparison ignores case, and ignoring
  // duplicates is the mode in force before SetDuplicates is called.
  EXPECT_EQ(list.Count(), 3);
  list.SetDuplicates(win::TDuplicates::dupError);
  try {
    list.Add(u"b");
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "String list does not allow duplicates");
  }
  // Accepted duplicates: Find answers the first.
  list.SetDuplicates(win::TDuplicates::dupAccept);
  // With these two the list has five items: A, three that compare equal at 1 to 3, and c at 4.
  // Find must therefore answer 1 for b, and for the absent bb it returns false with 4, the place
  // where it would be inserted.
  list.Add(u"b");
  list.Add(u"B");
  int index = -1;
  EXPECT_TRUE(list.Find(u"b", index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.IndexOf(u"B"), 1);
  EXPECT_FALSE(list.Find(u"bb", index));
  EXPECT_EQ(index, 4);
  // Case-sensitive: ordinal UTF-16 order.
  list.SetCaseSensitive(true);
  EXPECT_EQ(list[0], u"A");
  // While case was ignored this would have found the A at 0.
  EXPECT_EQ(list.IndexOf(u"a"), -1);
}

TEST(StringListW, IndexErrorsNameTheIndex) {
  TStringListW list;
  list.Add(u"a");
  try {
    (void)list.Get(3);
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
  EXPECT_THROW(list.Delete(-1), std::out_of_range);
  EXPECT_THROW(list.Insert(2, u"x"), std::out_of_range);
  // An index equal to the count is valid for Insert and appends; one past it, as above, is out of
  // range.
  EXPECT_NO_THROW(list.Insert(1, u"x"));
  EXPECT_THROW(list.Exchange(0, 5), std::out_of_range);
}

TEST(StringListW, CapacityGrowsInTheListSteps) {
  TStringListW list;
  std::vector<int> seen;
  for (int i = 0; i < 80; ++i) {
    list.Add(u"x");
    if (seen.empty() || seen.back() != list.Capacity()) seen.push_back(list.Capacity());
  }
  // A full list grows by 4 up to 12, then by 16 up to 76, and then by 19, a quarter of 76. The
  // 77th item forces that last step, so 80 additions are enough to see it.
  EXPECT_EQ(seen, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
}

TEST(StringListW, OperationsObjectsAndEvents) {
  TStringListW list;
  int changes = 0, changings = 0;
  list.OnChange = [&](TStringsW*) { ++changes; };
  list.OnChanging = [&](TStringsW*) { ++changings; };
  int a = 1, b = 2;
  list.AddObject(u"name=value", &a);
  list.AddObject(u"other", &b);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(changings, 2);
  EXPECT_EQ(list.IndexOfName(u"NAME"), 0);
  EXPECT_EQ(list.Names(0), u"name");
  EXPECT_EQ(list.IndexOfObject(&b), 1);
  list.Exchange(0, 1);
  EXPECT_EQ(list[0], u"other");
  EXPECT_EQ(list.GetObject(0), &b);
  // The exchange left "other" first, and this moves it back to the end. The object checks prove
  // that both operations carry the object along with its string.
  list.Move(0, 1);
  EXPECT_EQ(list[1], u"other");
  EXPECT_EQ(list.GetObject(1), &b);

  // Inside an update only the outermost begin and end notify.
  changes = changings = 0;
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add(u"x");
  // The list was name=value, other, x, so this leaves other and x, which the copy below relies on.
  list.Delete(0);
  list.EndUpdate();
  // The inner EndUpdate has run, but one level is still open, so nothing has been notified yet.
  EXPECT_EQ(changes, 0);
  list.EndUpdate();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(changings, 1);

  TStringListW copy;
  copy.Assign(list);
  EXPECT_EQ(Items(copy), Items(list));
  EXPECT_EQ(copy.GetObject(0), &b);
  // Assigning a list to itself must not clear it before copying.
  copy.Assign(copy);
  EXPECT_EQ(copy.Count(), 2);

  TStringListW unsorted;
  for (const char16_t* s : {u"d", u"b", u"a", u"c", u"b"}) unsorted.Add(s);
  unsorted.Sort();
  EXPECT_EQ(Items(unsorted), (std::vector<std::u16string>{u"a", u"b", u"b", u"c", u"d"}));
  // The comparison receives indexes into the list, not strings. Negating the result turns the
  // order around, so d comes first.
  unsorted.CustomSort([](const TStringListW& l, int i, int j) { return -l.Strings(i).compare(l.Strings(j)); });
  EXPECT_EQ(unsorted[0], u"d");
}

TEST(StringListW, StreamsAreUtf16WithByteOrderMark) {
  TStringListW list;
  list.Add(u"a");
  list.Add(u"张");
  TBytesStream stream;
  list.SaveToStream(stream);
  // The 14 bytes are the mark (2), a (2), CR LF (4), U+5F20 as 20 5F (2) and CR LF (4), low byte
  // first. The length is given because the literal holds zeros, and the literal is split after
  // \xFE so that the a is not read as another hex digit.
  EXPECT_EQ(stream.bytes, std::string("\xFF\xFE" "a\0\r\0\n\0\x20\x5F\r\0\n\0", 14));
  // Saving left the position at the end, so without the rewind there would be nothing to read.
  stream.pos = 0;
  TStringListW back;
  back.LoadFromStream(stream);
  EXPECT_EQ(Items(back), Items(list));  // the byte-order mark does not become text

  TempDir dir;
  list.SaveToFile(dir.File("列表.txt"));
  EXPECT_EQ(win::ReadFileBytes(dir.Path() + "/列表.txt").value(), stream.bytes);
  TStringListW fromFile;
  fromFile.LoadFromFile(dir.File("列表.txt"));
  EXPECT_EQ(Items(fromFile), Items(list));
  EXPECT_THROW(list.SaveToFile(dir.File("missing/x.txt")), EFCreateError);
}

TEST(FileStreamW, CreatesOpensAndReportsFailures) {
  TempDir dir;
  const std::u16string name = dir.File("数据.bin");
  {
    // The inner block closes this handle before the next block opens the file; while it is open,
    // even a read-only open is refused.
    TFileStreamW f(name, fmCreate);
    EXPECT_EQ(f.Write("abc", 3), 3);
    EXPECT_EQ(f.Size(), 3);
    // Created files are not shared.
    EXPECT_THROW(TFileStreamW(name, fmOpenRead | fmShareDenyWrite), EFOpenError);
  }
  {
    TFileStreamW f(name, fmOpenRead | fmShareDenyWrite);
    char buf[4] = {};
    // Asks for one byte more than the file holds. The fourth byte of the zeroed buffer stays 0 and
    // ends the string for the comparison below.
    EXPECT_EQ(f.Read(buf, 4), 3);
    EXPECT_STREQ(buf, "abc");
    TFileStreamW second(name, fmOpenRead | fmShareDenyWrite);  // deny-write opens share
    EXPECT_THROW(TFileStreamW(name, fmOpenReadWrite | fmShareExclusive), EFOpenError);
  }
  try {
    TFileStreamW f(dir.File("missing.txt"), fmOpenRead);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    const std::string expected = "Cannot open file \"" + dir.Path() + "/missing.txt\". ";
    // Only the part up to the file name is compared literally, since the reason after it comes
    // from the system. The next two checks require that some reason follows and that it has no
    // closing full stop.
    EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
    EXPECT_GT(std::string(e.what()).size(), expected.size());
    EXPECT_NE(std::string(e.what()).back(), '.');
  }
  try {
    TFileStreamW f(dir.File("no/such/folder.txt"), fmCreate);
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + dir.Path() + "/no/such/folder.txt\". ", 0), 0u);
  }
}

TEST(SysUtilsW, StringsHandlesAndMessages) {
  const char16_t text[] = u"张三";
  EXPECT_EQ(WStrLen(text), 2u);
  EXPECT_EQ(WStrEnd(text), text + 2);
  EXPECT_EQ(WStrLen(nullptr), 0u);
  char16_t* copy = WStrNew(text);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"张三");
  uint32_t size = 0;
  // WStrNew keeps the size of the block in the four bytes before the text: two characters and the
  // terminator at 2 bytes each, plus the 4 of the size itself, make 10.
  std::memcpy(&size, reinterpret_cast<char*>(copy) - 4, 4);
  EXPECT_EQ(size, 3 * 2 + 4u);
  WStrDispose(copy);
  EXPECT_EQ(WStrNew(u""), nullptr);
  EXPECT_EQ(WStrNew(nullptr), nullptr);

  TempDir dir;
  EXPECT_EQ(WideFileOpen(dir.File("x"), 0x50), INVALID_HANDLE_VALUE_W);
  // The file does not exist yet, but the error is about the parameter, so the mode is checked
  // before the file is looked up.
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideFileOpen(dir.File("x"), 3), INVALID_HANDLE_VALUE_W);
  const THandleW h = WideFileCreate(dir.File("x"));
  ASSERT_NE(h, INVALID_HANDLE_VALUE_W);
  WideFileClose(h);
  const THandleW r = WideFileOpen(dir.File("x"), fmOpenRead | fmShareDenyNone);
  EXPECT_NE(r, INVALID_HANDLE_VALUE_W);
  WideFileClose(r);

  const std::u16string msg = WideSysErrorMessage(win::ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(msg.empty());
  // The last character must lie above the space (32), so trailing blanks and line breaks have been
  // trimmed from the system's message.
  EXPECT_GE(msg.back(), 33);
  EXPECT_NE(msg.back(), u'.');
  // The folder a does not exist, so the dots are resolved in the text of the path and not on disk.
  EXPECT_EQ(WideExpandFileName(Utf8ToWide(dir.Path() + "/a/../b/./c")), Utf8ToWide(dir.Path() + "/b/c"));
  EXPECT_EQ(WideExpandFileName(u"rel").front(), u'/');

  // U+1F600 is a surrogate pair in UTF-16 and must become one four-byte sequence, not two of three
  // bytes.
  EXPECT_EQ(WideToUtf8(u"a张\U0001F600"), "a张\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWide("a张\xF0\x9F\x98\x80"), u"a张\U0001F600");
  // The byte FF cannot occur in UTF-8. It becomes a single U+FFFD and decoding goes on with the b.
  EXPECT_EQ(Utf8ToWide("a\xFF" "b"), u"a\uFFFDb");
}

}  // namespace
}  // namespace dunmere
