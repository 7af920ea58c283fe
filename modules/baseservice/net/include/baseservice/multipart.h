#pragma once
// The multipart objects of the HTTP client: a writer of "multipart/form-data" request
// bodies made of named text fields and files, and two readers that keep the raw answer:
// the multipart reader (it keeps text and boundary, parses nothing) and the XML reader of
// answers whose root element holds named values and a Base64 "data" element. All keep an
// ordered list of named items; the client hands out new instances (NewEncoder,
// NewDecoder, NewGSResponse). No Qt.
//
// Texts are UTF-8. Item names are matched ignoring ASCII case; a name=value text is split
// at its first "=". The encoder writes names, values and file names as GBK; a text without
// a GBK form fails with its byte offset. Streams are std::iostreams (a file or memory).
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/businessobject.h"
#include "sorrel/intf.h"

namespace baseservice {

// ---- Interfaces ----
class IMultiPartFormData : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{2023801B-190A-4789-80E1-86E94EB8C07B}");
  virtual int32_t ItemCount() = 0;
  virtual std::string ItemValue(int32_t index) = 0;  // "" outside 0..count-1
  virtual std::string ItemName(int32_t index) = 0;   // "" outside 0..count-1
  virtual std::string ValueByName(std::string_view name) = 0;
  virtual int32_t IndexOfName(std::string_view name) = 0;
  virtual bool IsFileItem(std::string_view name) = 0;
  // The whole content of the file a file entry names; none for a missing name or a text
  // field. Throws std::runtime_error when the file cannot be read.
  virtual std::optional<std::string> ReadFileItem(std::string_view name) = 0;
  virtual void ClearItems() = 0;

 protected:
  ~IMultiPartFormData() = default;
};

class IMultiPartFormDataEncoder : public IMultiPartFormData {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{9C6C751F-AEB8-4926-8713-24EBE0626E17}");
  virtual void GetBoundary(std::string& boundary) = 0;
  virtual void GetContentType(std::string& contentType) = 0;
  virtual void SetBoundary(std::string_view boundary) = 0;
  virtual void SetContentType(std::string_view contentType) = 0;
  // The encoder's own slot of ClearItems: the same operation (items emptied, a new boundary
  // and content type).
  virtual void ClearItemsAgain() = 0;
  // An entry of the same name (any case) takes the value and the kind.
  virtual void AddField(std::string_view name, std::string_view value) = 0;
  virtual void AddFile(std::string_view name, std::string_view fileName) = 0;  // the file is not checked
  // Creates or truncates the file and writes the body into it. Throws on failure.
  virtual void SaveToFile(std::string_view fileName) = 0;
  // Writes the body from position 0 and leaves the stream at 0. Throws std::runtime_error
  // for a file part whose file cannot be opened and for a text without a GBK form.
  virtual void WriteToStream(std::iostream& stream) = 0;

 protected:
  ~IMultiPartFormDataEncoder() = default;
};

class IHttpResponse : public IMultiPartFormData {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{E4CDEB94-A78D-4E57-ADEC-1D4E1D231AD3}");
  virtual std::string GetRawText() = 0;
  // Stores the bytes and parses them (the reader's errors are thrown to the caller).
  virtual void SetRawText(std::string_view bytes) = 0;
  virtual void SaveRawToFile(std::string_view fileName) = 0;
  virtual void SaveRawToStream(std::iostream& stream) = 0;  // at the stream's position
  virtual void LoadRawFromFile(std::string_view fileName) = 0;
  virtual void LoadRawFromStream(std::iostream& stream) = 0;  // from its start to its end

 protected:
  ~IHttpResponse() = default;
};

class IMultiPartFormDataDecoder : public IHttpResponse {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{056CFBFF-E10D-4002-8FD2-7A414A2F4636}");
  virtual void GetBoundary(std::string& boundary) = 0;
  virtual void GetContentType(std::string& contentType) = 0;
  virtual void SetBoundary(std::string_view boundary) = 0;
  virtual void SetContentType(std::string_view contentType) = 0;

 protected:
  ~IMultiPartFormDataDecoder() = default;
};

class IGSHttpResponse : public IHttpResponse {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{4C4D1A39-9870-497B-88CA-F0E164012A10}");
  virtual std::string GetData() = 0;
  virtual void SaveDataToFile(std::string_view fileName) = 0;
  virtual void SaveDataToStream(std::iostream& stream) = 0;  // from the stream's start

 protected:
  ~IGSHttpResponse() = default;
};

// ---- Items ----
struct TFormItem {
  std::string name, value;
  int32_t kind = 0;  // 0 text field, 1 file (value is the file name)
};

// The ordered item list the objects share.
class TFormItems {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const std::vector<TFormItem>& Items() const { return items_; }
  int32_t IndexOf(std::string_view name) const;
  std::string ValueOf(std::string_view name) const;
  const TFormItem* Find(std::string_view name) const;
  // Replaces value and kind of an entry of that name, else appends one.
  void Set(std::string_view name, std::string_view value, int32_t kind);
  // Sets the entry from a "name=value" text (split at the first "="); kind 0.
  void SetText(std::string_view nameValue);
  void Remove(std::string_view name);
  void Clear() { items_.clear(); }

 private:
  std::vector<TFormItem> items_;
};

// ---- The classes ----
// The item operations over any of the interfaces above.
template <class Intf>
class TBaseMultiPartFormData : public TBusinessObject, public Intf {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override;
  int32_t AddRef() noexcept override { return TBusinessObject::AddRef(); }
  int32_t Release() noexcept override { return TBusinessObject::Release(); }

  int32_t ItemCount() override { return items_.Count(); }
  std::string ItemValue(int32_t index) override;
  std::string ItemName(int32_t index) override;
  std::string ValueByName(std::string_view name) override { return items_.ValueOf(name); }
  int32_t IndexOfName(std::string_view name) override { return items_.IndexOf(name); }
  bool IsFileItem(std::string_view name) override;
  std::optional<std::string> ReadFileItem(std::string_view name) override;
  void ClearItems() override { items_.Clear(); }

  TFormItems& Items() { return items_; }

 protected:
  TFormItems items_;
};

using TBoundaryClock = std::function<std::chrono::system_clock::time_point()>;

// "yyyymmddhhMMsszzz" of the local time (17 digits).
std::string BoundaryFromTime(std::chrono::system_clock::time_point time);

class TMultiPartFormDataEncoder final : public TBaseMultiPartFormData<IMultiPartFormDataEncoder> {
 public:
  // The clock gives the boundary's time (the system clock when empty).
  explicit TMultiPartFormDataEncoder(TBoundaryClock clock = {});

  void GetBoundary(std::string& boundary) override { boundary = boundary_; }
  void GetContentType(std::string& contentType) override { contentType = contentType_; }
  void SetBoundary(std::string_view boundary) override { boundary_ = std::string(boundary); }
  void SetContentType(std::string_view contentType) override { contentType_ = std::string(contentType); }
  void ClearItems() override;
  void ClearItemsAgain() override { ClearItems(); }
  void AddField(std::string_view name, std::string_view value) override { items_.Set(name, value, 0); }
  void AddFile(std::string_view name, std::string_view fileName) override { items_.Set(name, fileName, 1); }
  void SaveToFile(std::string_view fileName) override;
  void WriteToStream(std::iostream& stream) override;

  const std::string& Boundary() const { return boundary_; }
  const std::string& ContentType() const { return contentType_; }

 private:
  TBoundaryClock clock_;
  std::string boundary_, contentType_;
};

// The raw answer and its load and save operations; ParseRaw is the reader's own.
template <class Intf>
class TResponse : public TBaseMultiPartFormData<Intf> {
 public:
  std::string GetRawText() override { return rawText_; }
  void SetRawText(std::string_view bytes) override {
    rawText_ = std::string(bytes);
    ParseRaw();
  }
  void SaveRawToFile(std::string_view fileName) override;
  void SaveRawToStream(std::iostream& stream) override;
  void LoadRawFromFile(std::string_view fileName) override;
  void LoadRawFromStream(std::iostream& stream) override;

 protected:
  virtual void ParseRaw() = 0;
  std::string rawText_;
};

class TMultiPartFormDataDecoder final : public TResponse<IMultiPartFormDataDecoder> {
 public:
  void GetBoundary(std::string& boundary) override { boundary = boundary_; }
  void GetContentType(std::string& contentType) override { contentType = contentType_; }
  void SetBoundary(std::string_view boundary) override { boundary_ = std::string(boundary); }
  void SetContentType(std::string_view contentType) override { contentType_ = std::string(contentType); }

 protected:
  void ParseRaw() override { this->ClearItems(); }

 private:
  std::string boundary_, contentType_;
};

// The XML answer reader. ParseRaw reads the raw bytes as XML (UTF-8 unless the
// declaration names GBK or GB2312), starting from empty items and Data: every element
// child of the document element sets the item of its trimmed, lower-cased name (an empty
// text removes it), except "data", whose text is decoded from Base64 (line breaks and
// other characters outside the alphabet dropped) into Data. Throws std::runtime_error:
// "响应文件个税不正确：未找到[root]节点。" without a document element, the parser's error for
// a text that is no XML, and a Base64 failure of "data".
class TGSHttpResponse final : public TResponse<IGSHttpResponse> {
 public:
  std::string GetData() override { return data_; }
  void SaveDataToFile(std::string_view fileName) override;
  void SaveDataToStream(std::iostream& stream) override;

 protected:
  void ParseRaw() override;

 private:
  std::string data_;
};

}  // namespace baseservice
