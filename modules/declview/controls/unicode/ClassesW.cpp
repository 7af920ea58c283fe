/*
 * Implements a wide string list in two layers and the stream that loads it from a file. The
 * abstract list builds editing, searching and text operations on a few virtual storage calls; the
 * concrete list keeps strings and object pointers together, optionally in sorted order. On
 * loading, UTF-16LE bytes become one string that SetText cuts into items; saving joins the items
 * and writes them back. Changes to the concrete list are bracketed by Changing and Changed, which
 * stay silent inside an update block. In a sorted list, lookup and adding both go through Find,
 * which relies on the order given by CompareStrings.
 */
#include "controls/unicode/ClassesW.h"

#include <unicode/uchar.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "win/files.h"

namespace dunmere {

// ---- comparison ----

std::u16string FoldCaseW(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char32_t c : WideToCodePoints(s)) {
    const UChar32 f = u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT);
    // Folding works on whole code points, because a surrogate pair has to be folded as one
    // character. A result above U+FFFF is split again: U+10400 folds to U+10428, whose offset
    // 0x428 gives 0xD800 + 1 and 0xDC00 + 0x28.
    if (f >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((f - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((f - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(f);
    }
  }
  return out;
}

int CompareWide(std::u16string_view a, std::u16string_view b, bool caseSensitive) {
  if (caseSensitive) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  const std::u16string fa = FoldCaseW(a), fb = FoldCaseW(b);
  const int c = fa.compare(fb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

[[noreturn]] void ListIndexError(int index) {
  throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}
[[noreturn]] void SortedListError() {
  throw std::logic_error("Operation not allowed on sorted list");
}
[[noreturn]] void DuplicateError() {
  throw std::logic_error("String list does not allow duplicates");
}

}  // namespace

// ---- TStringsW ----

void* TStringsW::GetObject(int index) const {
  (void)index;
  return nullptr;
}

void TStringsW::Put(int index, std::u16string_view s) {
  void* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

void TStringsW::PutObject(int index, void* object) {
  (void)index;
  (void)object;
}

void TStringsW::InsertObject(int index, std::u16string_view s, void* object) {
  Insert(index, s);
  PutObject(index, object);
}

int TStringsW::Add(std::u16string_view s) {
  const int index = Count();
  Insert(index, s);
  return index;
}

int TStringsW::AddObject(std::u16string_view s, void* object) {
  const int index = Add(s);
  PutObject(index, object);
  return index;
}

void TStringsW::Exchange(int index1, int index2) {
  BeginUpdate();
  try {
    const std::u16string s = Get(index1);
    void* o = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, o);
  } catch (...) {
    // The update block is closed before the exception goes on; otherwise the counter would stay
    // above 0 and later change events would stay silent.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringsW::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  BeginUpdate();
  try {
    const std::u16string s = Get(curIndex);
    void* o = GetObject(curIndex);
    Delete(curIndex);
    // newIndex counts in the list after the removal: moving 0 to 2 in a, b, c first leaves b, c
    // and then gives b, c, a.
    InsertObject(newIndex, s, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStringsW::CompareStrings(std::u16string_view a, std::u16string_view b) const {
  return CompareWide(a, b, false);
}

int TStringsW::IndexOf(std::u16string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

std::u16string TStringsW::Names(int index) const {
  const std::u16string s = Get(index);
  const size_t p = s.find(nameValueSeparator_);
  return p == std::u16string::npos ? std::u16string() : s.substr(0, p);
}

int TStringsW::IndexOfName(std::u16string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::u16string s = Get(i);
    const size_t p = s.find(nameValueSeparator_);
    // An item without a separator has no name and is passed over, so an item "size" is not found
    // by the name size, while "size=5" is.
    if (p != std::u16string::npos && CompareStrings(std::u16string_view(s).substr(0, p), name) == 0)
      return i;
  }
  return -1;
}

int TStringsW::IndexOfObject(const void* object) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

std::u16string TStringsW::Text() const {
  std::u16string out;
  for (int i = 0; i < Count(); ++i) {
    out += Get(i);
    out += u"\r\n";
  }
  return out;
}

void TStringsW::SetText(std::u16string_view text) {
  BeginUpdate();
  try {
    Clear();
    size_t p = 0;
    while (p < text.size()) {
      const size_t start = p;
      while (p < text.size() && text[p] != u'\0' && text[p] != u'\n' && text[p] != u'\r' &&
             text[p] != u'\u2028')
        ++p;
      Add(text.substr(start, p - start));
      // A null character ends its line alone, so a CR LF after it ends another, empty line: a,
      // null, CR, LF, b gives a, an empty item and b.
      if (p < text.size() && text[p] == u'\0') {
        ++p;
        continue;
      }
      // The three tests run in this order, so CR LF counts as one break but LF CR as two: a, LF,
      // CR, b gives a, an empty item and b.
      if (p < text.size() && text[p] == u'\r') ++p;
      if (p < text.size() && text[p] == u'\n') ++p;
      if (p < text.size() && text[p] == u'\u2028') ++p;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringsW::Assign(const TStringsW& source) {
  if (&source == this) return;
  BeginUpdate();
  try {
    Clear();
    nameValueSeparator_ = source.nameValueSeparator_;
    // Only the object pointers are copied, not what they point to. AddObject is virtual, so a
    // sorted destination places each item by its own order and duplicate rule and may end up with
    // fewer items than the source.
    for (int i = 0; i < source.Count(); ++i) AddObject(source.Get(i), source.GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringsW::BeginUpdate() {
  // The state call comes before the count goes up, and in EndUpdate after it has gone down.
  // TStringListW thus sees UpdateCount() == 0 both times and fires one OnChanging and one OnChange
  // for the whole block, nested blocks included.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStringsW::EndUpdate() {
  if (updateCount_ == 0) return;
  --updateCount_;
  if (updateCount_ == 0) SetUpdateState(false);
}

void TStringsW::LoadFromStream(win::TStream& stream) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const std::int64_t n = stream.Read(buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // Pairs are formed only after all chunks have been joined, so a code unit split between two
  // reads stays whole. The bytes 20 5F become 0x5F20; the unsigned casts keep bytes from 0x80 up
  // from being sign-extended into the other half.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  std::u16string_view view(text);
  if (!view.empty() && view.front() == u'\uFEFF') view.remove_prefix(1);
  SetText(view);
}

namespace {

std::string Utf16LeBytes(std::u16string_view text) {
  std::string out;
  out.reserve(2 + text.size() * 2);
  out += '\xFF';
  out += '\xFE';
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

void WriteAll(win::TStream& stream, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const std::int64_t n =
        stream.Write(bytes.data() + done, static_cast<std::int64_t>(bytes.size() - done));
    // Write may take only part of the data, hence the loop. TFileStreamW::Write reports failure as
    // 0, which would repeat forever without this check.
    if (n <= 0) throw std::runtime_error("Stream write error");
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void TStringsW::SaveToStream(win::TStream& stream) const { WriteAll(stream, Utf16LeBytes(Text())); }

void TStringsW::LoadFromFile(std::u16string_view fileName) {
  TFileStreamW stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TStringsW::SaveToFile(std::u16string_view fileName) const {
  const std::u16string full = WideExpandFileName(fileName);
  // Cleared so that an older error is not reported if the write fails without setting errno; EIO
  // stands in for that case.
  errno = 0;
  if (!win::WriteFileAtomic(WideToUtf8(full), Utf16LeBytes(Text()), false)) {
    const win::DWORD code = win::ErrorFromErrno(errno ? errno : EIO);
    throw EFCreateError("Cannot create file \"" + WideToUtf8(full) + "\". " +
                        WideToUtf8(WideSysErrorMessage(code)));
  }
}

// ---- TStringListW ----

void TStringListW::Check(int index, int limit) const {
  if (index < 0 || index >= limit) ListIndexError(index);
}

std::u16string TStringListW::Get(int index) const { return Strings(index); }

const std::u16string& TStringListW::Strings(int index) const {
  Check(index, Count());
  return items_[static_cast<size_t>(index)].s;
}

void* TStringListW::GetObject(int index) const {
  Check(index, Count());
  return items_[static_cast<size_t>(index)].object;
}

void TStringListW::Put(int index, std::u16string_view s) {
  if (sorted_) SortedListError();
  Check(index, Count());
  Changing();
  items_[static_cast<size_t>(index)].s.assign(s);
  Changed();
}

void TStringListW::PutObject(int index, void* object) {
  Check(index, Count());
  Changing();
  items_[static_cast<size_t>(index)].object = object;
  Changed();
}

int TStringListW::Add(std::u16string_view s) { return AddObject(s, nullptr); }

int TStringListW::AddObject(std::u16string_view s, void* object) {
  int index;
  if (!sorted_) {
    index = Count();
  } else if (Find(s, index)) {
    switch (duplicates_) {
      case win::TDuplicates::dupIgnore:
        // The existing item stays as it is: the caller's object is not stored, and the returned
        // index is that of the old item.
        return index;
      case win::TDuplicates::dupError:
        DuplicateError();
      case win::TDuplicates::dupAccept:
        break;
    }
  }
  InsertItem(index, s, object);
  return index;
}

void TStringListW::Insert(int index, std::u16string_view s) { InsertObject(index, s, nullptr); }

void TStringListW::InsertObject(int index, std::u16string_view s, void* object) {
  if (sorted_) SortedListError();
  Check(index, Count() + 1);
  InsertItem(index, s, object);
}

void TStringListW::Grow() {
  int delta;
  // Starting from 0 the capacity runs 4, 8, 12, 28, 44, 60, 76, 95.
  if (capacity_ > 64) delta = capacity_ / 4;
  else if (capacity_ > 8) delta = 16;
  else delta = 4;
  SetCapacity(capacity_ + delta);
}

void TStringListW::SetCapacity(int capacity) {
  if (capacity < Count()) ListIndexError(capacity);
  items_.reserve(static_cast<size_t>(capacity));
  capacity_ = capacity;
}

void TStringListW::InsertItem(int index, std::u16string_view s, void* object) {
  Changing();
  if (Count() == capacity_) Grow();
  items_.insert(items_.begin() + index, TItem{std::u16string(s), object});
  Changed();
}

void TStringListW::Delete(int index) {
  Check(index, Count());
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringListW::Clear() {
  if (items_.empty() && capacity_ == 0) return;
  Changing();
  items_.clear();
  items_.shrink_to_fit();
  capacity_ = 0;
  Changed();
}

void TStringListW::Exchange(int index1, int index2) {
  Check(index1, Count());
  Check(index2, Count());
  Changing();
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  Changed();
}

int TStringListW::CompareStrings(std::u16string_view a, std::u16string_view b) const {
  return CompareWide(a, b, caseSensitive_);
}

bool TStringListW::Find(std::u16string_view s, int& index) const {
  bool found = false;
  int l = 0, h = Count() - 1;
  while (l <= h) {
    const int i = (l + h) / 2;
    const int c = CompareStrings(items_[static_cast<size_t>(i)].s, s);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        found = true;
        // h is already i - 1, so setting l to i ends the loop on this match. With duplicates
        // accepted the search goes on to the left and l stops at the first equal item. Looking for
        // b in a, c ends with l = 1, the place to insert it.
        if (duplicates_ != win::TDuplicates::dupAccept) l = i;
      }
    }
  }
  index = l;
  return found;
}

int TStringListW::IndexOf(std::u16string_view s) const {
  if (!sorted_) return TStringsW::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

void TStringListW::QuickSort(int l, int r, const TStringListSortCompareW& compare) {
  int i;
  do {
    i = l;
    int j = r;
    int p = (l + r) / 2;
    do {
      while (compare(*this, i, p) < 0) ++i;
      while (compare(*this, j, p) > 0) --j;
      if (i <= j) {
        if (i != j) std::swap(items_[static_cast<size_t>(i)], items_[static_cast<size_t>(j)]);
        // compare takes indexes, so p has to follow the pivot item when a swap moves it; otherwise
        // later comparisons would use a different item.
        if (p == i) p = j;
        else if (p == j) p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) QuickSort(l, j, compare);
    l = i;
  } while (i < r);
}

void TStringListW::CustomSort(const TStringListSortCompareW& compare) {
  if (sorted_ || Count() <= 1) return;
  Changing();
  QuickSort(0, Count() - 1, compare);
  Changed();
}

void TStringListW::Sort() {
  CustomSort([](const TStringListW& list, int a, int b) {
    return list.CompareStrings(list.items_[static_cast<size_t>(a)].s,
                               list.items_[static_cast<size_t>(b)].s);
  });
}

void TStringListW::SetSorted(bool on) {
  if (on == sorted_) return;
  if (on) Sort();
  sorted_ = on;
}

void TStringListW::SetCaseSensitive(bool on) {
  if (on == caseSensitive_) return;
  caseSensitive_ = on;
  if (sorted_) {
    // CustomSort does nothing on a sorted list, so the flag is lowered for the new sort. The order
    // can really change: a, B without regard to case becomes B, a by code units.
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}

void TStringListW::SetUpdateState(bool updating) {
  if (updating) Changing();
  else Changed();
}

void TStringListW::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringListW::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

// ---- TFileStreamW ----

TFileStreamW::TFileStreamW(std::u16string_view fileName, uint32_t mode) : fileName_(fileName) {
  if (mode == fmCreate) {
    handle_ = WideFileCreate(fileName);
    if (handle_ < 0)
      throw EFCreateError("Cannot create file \"" + WideToUtf8(WideExpandFileName(fileName)) +
                          "\". " + WideToUtf8(WideSysErrorMessage(win::GetLastError())));
  } else {
    handle_ = WideFileOpen(fileName, mode);
    if (handle_ < 0)
      throw EFOpenError("Cannot open file \"" + WideToUtf8(WideExpandFileName(fileName)) +
                        "\". " + WideToUtf8(WideSysErrorMessage(win::GetLastError())));
  }
}

TFileStreamW::~TFileStreamW() { WideFileClose(handle_); }

std::int64_t TFileStreamW::Read(void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  ssize_t n;
  // A read interrupted by a signal is repeated. Other errors return 0, which callers cannot tell
  // from the end of the file.
  do n = ::read(handle_, buffer, static_cast<size_t>(count));
  while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : n;
}

std::int64_t TFileStreamW::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  ssize_t n;
  do n = ::write(handle_, buffer, static_cast<size_t>(count));
  while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : n;
}

std::int64_t TFileStreamW::Seek(std::int64_t offset, win::TSeekOrigin origin) {
  // Indexed by the value of TSeekOrigin, so the order here has to match that enumeration.
  static constexpr int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const off_t r = ::lseek(handle_, offset, kWhence[static_cast<int>(origin)]);
  return r < 0 ? -1 : r;
}

void TFileStreamW::SetSize(std::int64_t newSize) {
  if (::ftruncate(handle_, newSize) != 0)
    throw std::runtime_error("Stream write error");
  // ftruncate leaves the file position alone; from beyond a shortened end, the next write would
  // leave a gap of zeros.
  if (Position() > newSize) Seek(newSize, win::TSeekOrigin::soBeginning);
}

}  // namespace dunmere
