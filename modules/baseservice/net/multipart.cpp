// The multipart writer and the two answer readers (see baseservice/multipart.h).
#include "baseservice/multipart.h"

#include <pugixml.hpp>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "baseservice/netutils.h"
#include "win/text.h"

namespace baseservice {
namespace {

// Writes named items as a GBK multipart form body and reads XML answers back into items and binary
// data. The item list is shared by the encoder and the readers: kind 1 marks an item whose value
// is a file name, and kind 0 is plain text. The encoder draws its boundary when the items are
// cleared and uses it for both the content type and the body. On the reading side, ParseRaw
// converts the raw text to UTF-8, parses it, and splits the root's children into the decoded data
// and ordinary items.
std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::string ToGbk(std::string_view utf8, const char* what) {
  win::ConvError error;
  std::optional<std::string> gbk = win::Utf8ToGbk(utf8, &error);
  if (!gbk)
    throw std::runtime_error(std::string("多部分表单的") + what + "无法转换为GBK编码，位置：" +
                             std::to_string(error.offset));
  return std::move(*gbk);
}

std::string ReadWholeFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("无法打开文件[" + fileName + "]。");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("读取文件[" + fileName + "]失败。");
  return bytes;
}

void WriteWholeFile(const std::string& fileName, std::string_view bytes) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("无法创建文件[" + fileName + "]。");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test below also catches errors that appear only then, such
  // as a full disk.
  out.close();
  if (!out) throw std::runtime_error("写入文件[" + fileName + "]失败。");
}

void WriteBytes(std::iostream& stream, std::string_view bytes) {
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!stream) throw std::runtime_error("写入数据流失败。");
}

std::string ReadStreamFromStart(std::iostream& stream) {
  // A seek fails on a stream whose fail bit is set, so the state is cleared before rewinding.
  stream.clear();
  stream.seekg(0, std::ios::beg);
  std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  stream.clear();
  return bytes;
}

// The encoding the XML declaration names, upper case ("" without one).
std::string DeclaredEncoding(std::string_view text) {
  size_t start = 0;
  // A UTF-8 byte order mark may precede the declaration and is skipped.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  if (text.substr(start, 5) != "<?xml") return {};
  const size_t end = text.find("?>", start);
  if (end == std::string_view::npos) return {};
  const std::string_view decl = text.substr(start, end - start);
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  const size_t q = decl.find_first_of("\"'", at);
  if (q == std::string_view::npos) return {};
  // The closing quote must be the same character as the opening one; encoding="gbk" yields "GBK".
  const size_t qe = decl.find(decl[q], q + 1);
  if (qe == std::string_view::npos) return {};
  return win::AsciiUpper(decl.substr(q + 1, qe - q - 1));
}

// The text of an element: its character data and that of its descendants, in order.
void AppendText(const pugi::xml_node& node, std::string& text) {
  // Comments and processing instructions contribute nothing: <a>x<b>y</b>z</a> gives "xyz".
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      text += child.value();
    else if (child.type() == pugi::node_element)
      AppendText(child, text);
  }
}

}  // namespace

// ---- Items ----
int32_t TFormItems::IndexOf(std::string_view name) const {
  // Names match without regard to ASCII case, and the first match wins.
  for (size_t i = 0; i < items_.size(); ++i)
    if (win::SameTextAscii(items_[i].name, name)) return static_cast<int32_t>(i);
  return -1;
}

// The pointer refers into the list itself, so it must not be kept across Set, Remove or Clear.
const TFormItem* TFormItems::Find(std::string_view name) const {
  const int32_t i = IndexOf(name);
  return i < 0 ? nullptr : &items_[static_cast<size_t>(i)];
}

std::string TFormItems::ValueOf(std::string_view name) const {
  const TFormItem* item = Find(name);
  return item ? item->value : std::string();
}

void TFormItems::Set(std::string_view name, std::string_view value, int32_t kind) {
  const int32_t i = IndexOf(name);
  // An existing item keeps its position and the spelling of its name; only value and kind change.
  if (i >= 0) {
    items_[static_cast<size_t>(i)].value = std::string(value);
    items_[static_cast<size_t>(i)].kind = kind;
    return;
  }
  items_.push_back({std::string(name), std::string(value), kind});
}

void TFormItems::SetText(std::string_view nameValue) {
  // Only the first "=" separates, so "a=b=c" sets "a" to "b=c"; without one the whole text is the
  // name and the value is empty.
  const size_t eq = nameValue.find('=');
  if (eq == std::string_view::npos)
    Set(nameValue, "", 0);
  else
    Set(nameValue.substr(0, eq), nameValue.substr(eq + 1), 0);
}

void TFormItems::Remove(std::string_view name) {
  const int32_t i = IndexOf(name);
  if (i >= 0) items_.erase(items_.begin() + i);
}

// ---- The item operations ----
template <class Intf>
sorrel::HRESULT TBaseMultiPartFormData<Intf>::QueryInterface(const sorrel::TGUID& iid, void** object) noexcept {
  if (!object) return sorrel::E_POINTER;
  *object = nullptr;
  Intf* self = this;
  bool found = iid == Intf::IID || iid == IMultiPartFormData::IID;
  // The encoder's interface does not derive from IHttpResponse, so this test and the cast below
  // are compiled only for those that do.
  if constexpr (std::is_base_of_v<IHttpResponse, Intf>) found = found || iid == IHttpResponse::IID;
  if (found) {
    // Each identifier needs the pointer converted to its own interface type before it becomes
    // void*, because the caller will use it as exactly that type.
    if (iid == IMultiPartFormData::IID)
      *object = static_cast<IMultiPartFormData*>(self);
    else if constexpr (std::is_base_of_v<IHttpResponse, Intf>)
      *object = iid == IHttpResponse::IID ? static_cast<void*>(static_cast<IHttpResponse*>(self))
                                          : static_cast<void*>(self);
    else
      *object = self;
    // The reference added here belongs to the caller, who must release it.
    TBusinessObject::AddRef();
    return sorrel::S_OK;
  }
  return TBusinessObject::QueryInterface(iid, object);
}

template <class Intf>
std::string TBaseMultiPartFormData<Intf>::ItemValue(int32_t index) {
  if (index < 0 || index >= items_.Count()) return {};
  return items_.Items()[static_cast<size_t>(index)].value;
}

template <class Intf>
std::string TBaseMultiPartFormData<Intf>::ItemName(int32_t index) {
  if (index < 0 || index >= items_.Count()) return {};
  return items_.Items()[static_cast<size_t>(index)].name;
}

template <class Intf>
bool TBaseMultiPartFormData<Intf>::IsFileItem(std::string_view name) {
  const TFormItem* item = items_.Find(name);
  return item && item->kind == 1;
}

template <class Intf>
std::optional<std::string> TBaseMultiPartFormData<Intf>::ReadFileItem(std::string_view name) {
  const TFormItem* item = items_.Find(name);
  // nullopt means that the item is missing or is not a file; an empty file gives an empty string,
  // and an unreadable one throws.
  if (!item || item->kind != 1) return std::nullopt;
  return ReadWholeFile(item->value);
}

// ---- Encoder ----
std::string BoundaryFromTime(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  long millis = static_cast<long>(ms % 1000);
  // Division truncates toward zero, so a time before the epoch leaves a negative remainder: -1 ms
  // gives second 0 and -1, corrected to second -1 and 999.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  // Fixed widths with leading zeros always give three digits for the milliseconds, 42 becoming
  // "042".
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03ld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  return text;
}

TMultiPartFormDataEncoder::TMultiPartFormDataEncoder(TBoundaryClock clock) : clock_(std::move(clock)) {
  // Runs here so that a new encoder already has a boundary and a content type.
  ClearItems();
}

void TMultiPartFormDataEncoder::ClearItems() {
  items_.Clear();
  // The boundary and the content type must change together, or the receiver could not split the
  // body. An empty clock means the system time.
  boundary_ = BoundaryFromTime(clock_ ? clock_() : std::chrono::system_clock::now());
  contentType_ = "multipart/form-data; boundary=" + boundary_;
}

void TMultiPartFormDataEncoder::SaveToFile(std::string_view fileName) {
  const std::string name(fileName);
  // WriteToStream needs a stream for both reading and writing; trunc creates the file or empties
  // an existing one.
  std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("无法创建文件[" + name + "]。");
  WriteToStream(file);
  file.close();
  if (file.fail()) throw std::runtime_error("写入文件[" + name + "]失败。");
}

void TMultiPartFormDataEncoder::WriteToStream(std::iostream& stream) {
  // Every text is converted before anything is written.
  const std::string boundary = ToGbk(boundary_, "分隔符");
  stream.clear();
  stream.seekp(0, std::ios::beg);
  // Holds the line break owed after the previous part's content. It is empty before the first
  // item, and with no items the body is just the closing boundary.
  std::string pending;
  for (const TFormItem& item : items_.Items()) {
    const std::string name = ToGbk(item.name, "名称");
    const std::string value = ToGbk(item.value, item.kind == 1 ? "文件名" : "值");
    if (item.kind == 1) {
      // The file is opened by the unconverted name; the GBK form goes only into the header.
      std::ifstream in(item.value, std::ios::binary);
      if (!in) throw std::runtime_error("无法打开文件[" + item.value + "]。");
      const std::string extension = std::filesystem::path(item.value).extension().string();
      WriteBytes(stream, pending + "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                             "\"; filename=\"" + value + "\"\r\nContent-Type: " + GetMimeType(extension) +
                             "\r\n\r\n");
      char buffer[65536];
      while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail bit, yet its bytes still count: a
        // 70000-byte file arrives as 65536 and then 4464.
        if (in.gcount() > 0) WriteBytes(stream, std::string_view(buffer, static_cast<size_t>(in.gcount())));
      }
      if (in.bad()) throw std::runtime_error("读取文件[" + item.value + "]失败。");
    } else {
      WriteBytes(stream, pending + "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                             "\"\r\n\r\n" + value);
    }
    pending = "\r\n";
  }
  WriteBytes(stream, pending + "--" + boundary + "--\r\n");
  stream.flush();
  // Both positions return to the start, so the caller can read the body at once.
  stream.seekp(0, std::ios::beg);
  stream.seekg(0, std::ios::beg);
}

// ---- Readers ----
template <class Intf>
void TResponse<Intf>::SaveRawToFile(std::string_view fileName) {
  WriteWholeFile(std::string(fileName), rawText_);
}

template <class Intf>
void TResponse<Intf>::SaveRawToStream(std::iostream& stream) {
  WriteBytes(stream, rawText_);
}

template <class Intf>
void TResponse<Intf>::LoadRawFromFile(std::string_view fileName) {
  const std::string name(fileName);
  std::fstream file(name, std::ios::in | std::ios::binary);
  if (!file) throw std::runtime_error("无法打开文件[" + name + "]。");
  LoadRawFromStream(file);
}

template <class Intf>
void TResponse<Intf>::LoadRawFromStream(std::iostream& stream) {
  SetRawText(ReadStreamFromStart(stream));
}

void TGSHttpResponse::SaveDataToFile(std::string_view fileName) { WriteWholeFile(std::string(fileName), data_); }

void TGSHttpResponse::SaveDataToStream(std::iostream& stream) {
  // Clearing first lets the seek work after an earlier end-of-file; the data then goes to the
  // start of the stream.
  stream.clear();
  stream.seekp(0, std::ios::beg);
  WriteBytes(stream, data_);
}

void TGSHttpResponse::ParseRaw() {
  // Old results go first, so a failed parse does not leave values of the previous answer behind.
  items_.Clear();
  data_.clear();
  std::string utf8;
  const std::string encoding = DeclaredEncoding(rawText_);
  // Only these two declared encodings are converted; any other text, or one without a declaration,
  // is taken as UTF-8.
  if (encoding == "GBK" || encoding == "GB2312") {
    win::ConvError error;
    std::optional<std::string> converted = win::GbkToUtf8(rawText_, &error);
    if (!converted)
      throw std::runtime_error("XML text is not valid " + encoding + " at byte " + std::to_string(error.offset));
    utf8 = std::move(*converted);
  } else {
    utf8 = rawText_;
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
  // A document without a root element is let through here so that the check below reports it with
  // its own message.
  if (!result && result.status != pugi::status_no_document_element)
    throw std::runtime_error(std::string("XML parse error: ") + result.description() + " at offset " +
                             std::to_string(result.offset));
  const pugi::xml_node root = doc.document_element();
  if (!root) throw std::runtime_error("响应文件个税不正确：未找到[root]节点。");
  for (const pugi::xml_node& child : root.children()) {
    if (child.type() != pugi::node_element) continue;
    // Lower-casing makes <Data> and <DATA> count as the data node and stores the other names in
    // one spelling.
    const std::string name = win::AsciiLower(Trim(child.name()));
    std::string text;
    AppendText(child, text);
    if (name == "data") {
      TBase64 decoder;
      // With the filter on, line breaks and blanks inside wrapped Base64 are dropped instead of
      // failing the decode.
      decoder.filter = true;
      std::string bytes;
      const int32_t code = decoder.Decode(text, bytes);
      if (code != TBase64::Ok)
        throw std::runtime_error("响应文件的data节点不是正确的Base64数据，错误码：" + std::to_string(code));
      data_ = std::move(bytes);
    } else if (text.empty()) {
      // The last element of a name decides: an empty one removes a value set earlier, so
      // <a>1</a><a/> leaves no item "a".
      items_.Remove(name);
    } else {
      items_.Set(name, text, 0);
    }
  }
}

// The template members are defined in this source file, so each interface used elsewhere needs its
// instantiation here or linking fails.
template class TBaseMultiPartFormData<IMultiPartFormDataEncoder>;
template class TBaseMultiPartFormData<IMultiPartFormDataDecoder>;
template class TBaseMultiPartFormData<IGSHttpResponse>;
template class TResponse<IMultiPartFormDataDecoder>;
template class TResponse<IGSHttpResponse>;

}  // namespace baseservice
