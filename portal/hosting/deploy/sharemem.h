#pragma once
// A named memory block with a named event beside it ("sharemem_" + the name), over the
// platform layer's kernel objects. The objects are the user's own; nothing widens them.
// The installer's progress block is named by InstallerBlockName, used by the portal and
// by the installer alike.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "win/kernel.h"

namespace corvell {

inline constexpr std::uint32_t kShareMemCopyOnWrite = 1;
inline constexpr std::uint32_t kShareMemWrite = 2;
inline constexpr std::uint32_t kShareMemRead = 4;
inline constexpr std::size_t kInstallerBlockSize = 1024;

// "inno_" + the package path in lower case with "/" made "\", "\\\" and then "\\" made
// "\", then every "\" and ":" made "_".
std::string InstallerBlockName(std::string_view packagePath);

class EShareMemory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Identifier of the block's interface: {80F92525-9B87-4ACA-820E-DF63C07C8C27}.
inline constexpr const char* kIShareMemoryFileGuid = "{80F92525-9B87-4ACA-820E-DF63C07C8C27}";

class TShareMemoryFile {
 public:
  // Creates or opens the event and the mapping; raises EShareMemory with the system's
  // message when either cannot be made. A new mapping opened for writing is all zeros.
  TShareMemoryFile(std::string name, std::uint32_t flags, std::size_t size);
  ~TShareMemoryFile();
  TShareMemoryFile(const TShareMemoryFile&) = delete;
  TShareMemoryFile& operator=(const TShareMemoryFile&) = delete;

  const std::string& GetName() const { return name_; }
  bool GetExisted() const { return existed_; }
  void* GetMemory() const { return view_; }
  std::size_t GetSize() const { return size_; }
  win::HANDLE GetEvent() const { return event_; }
  int GetTag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  void* GetData() const { return data_; }
  void SetData(void* data) { data_ = data; }
  // Waits for the event; when it was signalled, resets it and answers true.
  bool WaitFor(std::uint32_t milliseconds);
  void Signal();

  // The block's text up to its first NUL (or its end).
  std::string ReadText() const;
  // Writes the text and a NUL (cut to the block's size).
  void WriteText(std::string_view text);

 private:
  std::string name_;
  void* view_ = nullptr;
  std::size_t size_ = 0;
  win::HANDLE mapping_ = nullptr;
  win::HANDLE event_ = nullptr;
  bool existed_ = false;
  int tag_ = 0;
  void* data_ = nullptr;
};

}  // namespace corvell
