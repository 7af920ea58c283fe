#pragma once
// Wide (UTF-16) string lists and a file stream opened by wide name, with the class library's
// string list contract. No Qt.
//
// Errors: an index out of range throws std::out_of_range "List index out of bounds (<i>)";
// Put and Insert on a sorted list throw std::logic_error "Operation not allowed on sorted
// list"; a refused duplicate throws std::logic_error "String list does not allow
// duplicates". The file stream throws EFCreateError / EFOpenError.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "controls/unicode/SysUtilsW.h"
#include "win/stream.h"
#include "win/stringlist.h"

namespace dunmere {

class TStringsW;
using TNotifyEventW = std::function<void(TStringsW* sender)>;

// The abstract list: every operation is built on the storage primitives of a descendant.
class TStringsW {
 public:
  virtual ~TStringsW() = default;

  virtual int Count() const = 0;
  virtual std::u16string Get(int index) const = 0;
  virtual void* GetObject(int index) const;  // nullptr unless a descendant stores objects
  virtual void Put(int index, std::u16string_view s);
  virtual void PutObject(int index, void* object);
  virtual void Insert(int index, std::u16string_view s) = 0;
  virtual void InsertObject(int index, std::u16string_view s, void* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual int Add(std::u16string_view s);
  virtual int AddObject(std::u16string_view s, void* object);
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);
  virtual int IndexOf(std::u16string_view s) const;
  int IndexOfName(std::u16string_view name) const;
  int IndexOfObject(const void* object) const;
  std::u16string Names(int index) const;

  std::u16string operator[](int index) const { return Get(index); }

  // Items each followed by CR LF.
  virtual std::u16string Text() const;
  // Replaces the items: a line ends at CR, LF, a null character or U+2028; a CR LF pair (and
  // a line separator right after it) ends one line; a final break starts no empty line.
  virtual void SetText(std::u16string_view text);

  // A copy of another wide list's items and objects (the same list: nothing).
  virtual void Assign(const TStringsW& source);

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  char16_t NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char16_t c) { nameValueSeparator_ = c; }

  // The rest of the stream as UTF-16LE code units (a leading byte-order mark is skipped, an
  // odd last byte ignored), set as Text.
  virtual void LoadFromStream(win::TStream& stream);
  // U+FEFF and Text as UTF-16LE.
  virtual void SaveToStream(win::TStream& stream) const;
  void LoadFromFile(std::u16string_view fileName);
  // Through a temporary file of the same folder renamed over the target, so a failed save
  // leaves the old file.
  void SaveToFile(std::u16string_view fileName) const;

 protected:
  // Called by BeginUpdate / EndUpdate when the counter leaves or reaches 0.
  virtual void SetUpdateState(bool updating) { (void)updating; }
  virtual int CompareStrings(std::u16string_view a, std::u16string_view b) const;

 private:
  int updateCount_ = 0;
  char16_t nameValueSeparator_ = u'=';
};

using TStringListSortCompareW = std::function<int(const class TStringListW& list, int index1, int index2)>;

class TStringListW : public TStringsW {
 public:
  TStringListW() = default;
  ~TStringListW() override = default;

  int Count() const override { return static_cast<int>(items_.size()); }
  std::u16string Get(int index) const override;
  const std::u16string& Strings(int index) const;
  void* GetObject(int index) const override;
  void Put(int index, std::u16string_view s) override;
  void PutObject(int index, void* object) override;
  int Add(std::u16string_view s) override;
  int AddObject(std::u16string_view s, void* object) override;
  void Insert(int index, std::u16string_view s) override;
  void InsertObject(int index, std::u16string_view s, void* object) override;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int index1, int index2) override;
  int IndexOf(std::u16string_view s) const override;
  // Binary search (the list must be sorted): true when found; index is the first match when
  // duplicates are accepted, else the match or the place it would be inserted.
  bool Find(std::u16string_view s, int& index) const;
  virtual void Sort();
  virtual void CustomSort(const TStringListSortCompareW& compare);

  // The allocated item count: it grows by a quarter above 64 items, by 16 above 8, else
  // by 4. Setting it below Count is an index error.
  int Capacity() const { return capacity_; }
  void SetCapacity(int capacity);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  win::TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(win::TDuplicates d) { duplicates_ = d; }
  // Off: UTF-16 units compared in order after Unicode simple case folding; on: as they are.
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on);

  // Fired outside BeginUpdate/EndUpdate, before and after each change.
  TNotifyEventW OnChange;
  TNotifyEventW OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  int CompareStrings(std::u16string_view a, std::u16string_view b) const override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct TItem {
    std::u16string s;
    void* object = nullptr;
  };
  void Check(int index, int limit) const;
  void Grow();
  void InsertItem(int index, std::u16string_view s, void* object);
  void QuickSort(int l, int r, const TStringListSortCompareW& compare);

  std::vector<TItem> items_;
  int capacity_ = 0;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  win::TDuplicates duplicates_ = win::TDuplicates::dupIgnore;
};

// Unicode simple case folding of one code unit sequence, for comparisons ignoring case.
std::u16string FoldCaseW(std::u16string_view s);
// The class library's wide comparison: <0, 0, >0 by UTF-16 units, folded when ignoring case.
int CompareWide(std::u16string_view a, std::u16string_view b, bool caseSensitive);

class EFCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EFOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file stream opened by wide name. fmCreate (0xFFFF) creates the file anew; any other mode
// opens it with that mode. Failures: 'Cannot create file "<full path>". <message>' or
// 'Cannot open file "<full path>". <message>'.
class TFileStreamW : public win::TStream {
 public:
  TFileStreamW(std::u16string_view fileName, uint32_t mode);
  ~TFileStreamW() override;
  TFileStreamW(const TFileStreamW&) = delete;
  TFileStreamW& operator=(const TFileStreamW&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, win::TSeekOrigin origin) override;
  void SetSize(std::int64_t newSize) override;

  THandleW Handle() const { return handle_; }
  const std::u16string& FileName() const { return fileName_; }

 private:
  THandleW handle_ = INVALID_HANDLE_VALUE_W;
  std::u16string fileName_;
};

}  // namespace dunmere
