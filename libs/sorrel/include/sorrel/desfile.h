#pragma once
// The DES file cipher and the checked containers of protected configuration files.
//
// A checked container is a file of 32 ASCII upper-case hexadecimal digits (the MD5 of the
// payload) followed by the payload: the plain file enciphered with DES-ECB in 8-byte blocks,
// a final 1 to 7 bytes stored as they are; no header, length or padding.
//
// File names are native paths (they pass through win::NativePath, so elements match
// case-insensitively). Key texts are UTF-8. Nothing here logs anything. No Qt.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorrel::codec {

// The DES key of a key text: its first 8 UTF-16 code units, or all of them padded with "?",
// the low byte of each (DesKeyOfText). The round keys are the crypto library's schedule.
class TSubKey {
 public:
  explicit TSubKey(std::string_view keyText);
  // False when the key text is not valid UTF-8 (no key could be made).
  bool Valid() const { return valid_; }
  // The 8 key bytes.
  const std::string& KeyBytes() const { return key8_; }

 private:
  std::string key8_;
  bool valid_ = false;
};

// One DES block cipher of a key text. A block is four 16-bit code units, each made of two
// consecutive bytes with the first one as the high half (the same bit sequence as the 8
// bytes in file order).
class TDes {
 public:
  using TBlock = std::array<char16_t, 4>;
  explicit TDes(std::string_view keyText);
  const std::string& KeyText() const { return keyText_; }
  // False when the key is unusable or the cipher cannot be had; the block is then unchanged.
  bool EncryptBlock(TBlock& block) const { return Transform(block, true); }
  bool DecryptBlock(TBlock& block) const { return Transform(block, false); }
  // Whole 8-byte blocks of the bytes in place; a final 1 to 7 bytes stay as they are.
  bool Transform(std::string& bytes, bool encrypt) const;

 private:
  bool Transform(TBlock& block, bool encrypt) const;
  std::string keyText_;
  TSubKey subKey_;
};

// One file transform. Created, it validates: the source must exist, an existing target is
// deleted, the target's folder must exist or be creatable as one new folder, and the
// target is created empty (mode 0600). A failed validation clears the ok flag and drops
// the key. Mode 0 (decipher) is the only mode.
class TFileDES {
 public:
  TFileDES(std::string_view source, std::string_view target, std::string_view keyText, int32_t mode);
  bool Ok() const { return ok_; }
  // Deciphers the source into the target; false when the ok flag is false, the mode is
  // not 0 or anything fails (the target may then hold a partial result).
  bool Decrypt();

 private:
  std::string source_, target_, keyText_;
  int32_t mode_;
  bool ok_ = true;
};

// False at once when both names are equal (exact text), else the TFileDES transform.
bool DesDecryptFile(std::string_view source, std::string_view target, std::string_view keyText);
// Deciphers the source into the target. Equal names: false unless deleteSource, then the
// file is deciphered in place through the sibling "tmp_" + "yyyyMMddhhmmsszzz" + "_" +
// name, which replaces it. With deleteSource the source is deleted after success (the
// result is that deletion's success). On failure a target left behind is deleted.
bool DesDecryptFileEx(std::string_view source, std::string_view target, std::string_view keyText,
                      bool deleteSource);

// The file's bytes; false when it does not exist or cannot be read.
bool ReadFileToString(std::string_view file, std::string& bytes);
// False for empty bytes (nothing is written) or on any failure. Otherwise creates the
// file's folder chain, gives an existing file that lacks it its owner's write permission
// back, and replaces the content (through a temporary file and a rename). A new file gets
// mode 0600.
bool WriteStringToFile(std::string_view file, std::string_view bytes);
// The text cut to `length` characters (code points), or lengthened to it by repeating the
// fill text (a blank when it is empty) at its end or at its start.
void PadText(std::string_view text, std::string_view fill, int32_t length, std::string& result, bool fillAtEnd);
// MD5 of the bytes as 32 upper-case hexadecimal digits.
void MD5HexUpper(std::string_view bytes, std::string& text);

// Results of DecryptCheckedFile.
enum : int32_t {
  kCheckedOk = 0,            // the target file was written
  kCheckedNoContainer = 1,   // the container does not exist
  kCheckedBadDigest = 2,     // the stored digest does not match the payload (nothing written)
  kCheckedDecryptFailed = 3, // deciphering failed; a partly written target was deleted
  kCheckedNoTarget = 4,      // deciphering reported success but the target does not exist
  kCheckedDecryptError = 6,  // an exception while deciphering
  kCheckedPrepareError = -1, // an exception while preparing the work folder or reading
};

// The work folder of the container reader: the installation folder + "TempLQMH/".
std::string CheckedWorkFolder();
// A new file name in the work folder: random 0-998 + prefix + "yyyymmddhhnnsszzz" + extension.
std::string CheckedWorkFileName(std::string_view prefix, std::string_view extension);

// Checks the container's digest and deciphers its payload into the target. The payload
// goes through a file "<0-998>tmpSour_<yyyymmddhhnnsszzz>.app" (mode 0600) of the work
// folder, deleted after a successful decipher and left there after a failed one.
int32_t DecryptCheckedFile(std::string_view container, std::string_view target, std::string_view keyText);

}  // namespace sorrel::codec
