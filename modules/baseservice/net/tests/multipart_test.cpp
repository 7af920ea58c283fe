// The multipart writer's exact bytes and the two answer readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../../../platform/tests/tempdir.h"
#include "baseservice/multipart.h"
#include "win/text.h"

namespace {

using namespace baseservice;
namespace fs = std::filesystem;

// A pinned clock: 2026-12-27 10:11:12.345 local time.
std::chrono::system_clock::time_point Pinned() {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so 11 below is December.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 27;
  t.tm_hour = 10;
  t.tm_min = 11;
  t.tm_sec = 12;
  // A negative value lets mktime work out whether summer time applies, so the local time reads the
  // same in any time zone.
  t.tm_isdst = -1;
  // time_t holds whole seconds here, so the milliseconds are added afterwards.
  return std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(345);
}

std::string Body(TMultiPartFormDataEncoder& encoder) {
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  encoder.WriteToStream(stream);
  // The encoder has to leave the stream at its start, so a caller can read the body without
  // seeking.
  EXPECT_EQ(stream.tellg(), 0);
  return stream.str();
}

std::string WriteFile(const fs::path& file, const std::string& bytes) {
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path is handed out.
  std::ofstream(file, std::ios::binary) << bytes;
  return file.string();
}

TEST(MultipartEncoder, BoundaryAndContentTypeComeFromTheClock) {
  TMultiPartFormDataEncoder a(Pinned), b(Pinned);
  // Date, time and milliseconds run together: 2026 12 27, 10 11 12, 345.
  EXPECT_EQ(a.Boundary(), "20261227101112345");
  EXPECT_EQ(a.ContentType(), "multipart/form-data; boundary=20261227101112345");
  EXPECT_EQ(a.Boundary(), b.Boundary());  // one millisecond, one boundary
  a.SetBoundary("X");
  a.AddField("a", "1");
  // Drops the items and also takes a new boundary from the clock, so the "X" set by hand is gone.
  a.ClearItemsAgain();
  EXPECT_EQ(a.ItemCount(), 0);
  EXPECT_EQ(a.Boundary(), "20261227101112345");
  // Four digits for the year, ten for month to second and three for milliseconds make 17, whatever
  // the current time.
  EXPECT_EQ(BoundaryFromTime(std::chrono::system_clock::now()).size(), 17u);
}

TEST(MultipartEncoder, FieldsAreWrittenByteForByte) {
  TMultiPartFormDataEncoder encoder(Pinned);
  encoder.SetBoundary("B");
  encoder.AddField("a", "1");
  encoder.AddField("b", "2");
  // A field ends with its own line break, so the next boundary follows directly.
  EXPECT_EQ(Body(encoder),
            "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n--B--\r\n");
  TMultiPartFormDataEncoder empty(Pinned);
  // With no items the body is the closing boundary alone.
  empty.SetBoundary("B");
  EXPECT_EQ(Body(empty), "--B--\r\n");
}

TEST(MultipartEncoder, FileParts) {
  const platform_test::TempDir tmp;
  const std::string text = WriteFile(tmp / "note.txt", "hello");
  // The length is needed because the first byte is zero; the unknown extension leads to the
  // general content type.
  const std::string other = WriteFile(tmp / "blob.zzunknown", std::string("\0\x01", 2));
  TMultiPartFormDataEncoder encoder(Pinned);
  encoder.SetBoundary("B");
  encoder.AddFile("f", text);
  encoder.AddField("a", "1");
  encoder.AddFile("g", other);
  // A file part brings a line break before its boundary as well as one after its content. Hence
  // the body starts with an empty line, and a file after a field has two breaks in front of it.
  // The filename is the full path as it was added.
  EXPECT_EQ(Body(encoder),
            "\r\n--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"" + text +
                "\"\r\nContent-Type: text/plain\r\n\r\nhello"
                "\r\n--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1"
                "\r\n\r\n--B\r\nContent-Disposition: form-data; name=\"g\"; filename=\"" +
                other + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + std::string("\0\x01", 2) +
                "\r\n--B--\r\n");
  EXPECT_TRUE(encoder.IsFileItem("F"));
  EXPECT_EQ(encoder.ReadFileItem("f").value_or("?"), "hello");
  // A plain field and an unknown name both give no value, which keeps them apart from an empty
  // file.
  EXPECT_FALSE(encoder.ReadFileItem("a").has_value());
  EXPECT_FALSE(encoder.ReadFileItem("missing").has_value());

  // The same body through SaveToFile.
  const std::string saved = tmp / "body.bin";
  encoder.SaveToFile(saved);
  std::ifstream in(saved, std::ios::binary);
  std::stringstream copy;
  copy << in.rdbuf();
  EXPECT_EQ(copy.str(), Body(encoder));
}

TEST(MultipartEncoder, ItemsReplaceByNameIgnoringCase) {
  TMultiPartFormDataEncoder encoder(Pinned);
  // The path does not exist, and adding it still works because the file is opened when the body is
  // written.
  encoder.AddFile("Doc", "/nowhere/x.pdf");
  // Replaces the file item in place: the position and the first spelling "Doc" stay, while the
  // value and the kind change.
  encoder.AddField("doc", "plain");
  ASSERT_EQ(encoder.ItemCount(), 1);
  EXPECT_EQ(encoder.ItemName(0), "Doc");
  EXPECT_EQ(encoder.ItemValue(0), "plain");
  EXPECT_FALSE(encoder.IsFileItem("DOC"));
  EXPECT_EQ(encoder.IndexOfName("dOc"), 0);
  EXPECT_EQ(encoder.IndexOfName("other"), -1);
  EXPECT_EQ(encoder.ValueByName("other"), "");
  // An index outside the list, above or below, gives an empty text instead of an error.
  EXPECT_EQ(encoder.ItemName(5), "");
  EXPECT_EQ(encoder.ItemValue(-1), "");
}

TEST(MultipartEncoder, TextsGoOutAsGbkAndFailuresRaise) {
  TMultiPartFormDataEncoder encoder(Pinned);
  encoder.SetBoundary("B");
  encoder.AddField("\xE5\x90\x8D", "\xE5\xBC\xA0\xE4\xB8\x89");  // 名 = 张三
  const std::string body = Body(encoder);
  // Both the name and the value must appear in GBK.
  EXPECT_NE(body.find("name=\"" + *win::Utf8ToGbk("\xE5\x90\x8D") + "\"\r\n\r\n" +
                      *win::Utf8ToGbk("\xE5\xBC\xA0\xE4\xB8\x89") + "\r\n--B--"),
            std::string::npos);

  TMultiPartFormDataEncoder bad(Pinned);
  bad.AddField("a", "ok\xF0\x9F\x98\x80");  // an emoji has no GBK form
  std::stringstream stream;
  // Written with try and catch because the message is checked too: two characters stand before the
  // emoji, and the message must contain a 2.
  try {
    bad.WriteToStream(stream);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("2"), std::string::npos) << e.what();
  }

  TMultiPartFormDataEncoder missing(Pinned);
  // Adding the missing file raises nothing; the error comes from the write below.
  missing.AddFile("f", "/nowhere/missing.txt");
  EXPECT_THROW(missing.WriteToStream(stream), std::runtime_error);
}

TEST(MultipartObjects, AnswerTheirInterfaces) {
  sorrel::Ref<TMultiPartFormDataEncoder> encoder(new TMultiPartFormDataEncoder());
  EXPECT_TRUE(sorrel::QueryAs<IMultiPartFormDataEncoder>(static_cast<IMultiPartFormDataEncoder*>(encoder.get())));
  EXPECT_TRUE(sorrel::QueryAs<IMultiPartFormData>(static_cast<IMultiPartFormDataEncoder*>(encoder.get())));
  EXPECT_TRUE(sorrel::QueryAs<IBusinessObject>(static_cast<IMultiPartFormDataEncoder*>(encoder.get())));
  EXPECT_FALSE(sorrel::QueryAs<IHttpResponse>(static_cast<IMultiPartFormDataEncoder*>(encoder.get())));
  sorrel::Ref<TGSHttpResponse> gs(new TGSHttpResponse());
  // The object is reached through one chosen interface, and the queries then have to find the
  // others from there.
  sorrel::IInterface* gsIntf = static_cast<IGSHttpResponse*>(gs.get());
  EXPECT_TRUE(sorrel::QueryAs<IHttpResponse>(gsIntf));
  EXPECT_TRUE(sorrel::QueryAs<IGSHttpResponse>(gsIntf));
  EXPECT_FALSE(sorrel::QueryAs<IMultiPartFormDataDecoder>(gsIntf));
  sorrel::Ref<TMultiPartFormDataDecoder> decoder(new TMultiPartFormDataDecoder());
  sorrel::IInterface* decIntf = static_cast<IMultiPartFormDataDecoder*>(decoder.get());
  EXPECT_TRUE(sorrel::QueryAs<IHttpResponse>(decIntf));
  EXPECT_TRUE(sorrel::QueryAs<IMultiPartFormDataDecoder>(decIntf));
}

TEST(MultipartDecoder, KeepsTheRawTextAndParsesNothing) {
  const platform_test::TempDir tmp;
  TMultiPartFormDataDecoder decoder;
  // An item from before shows that setting the raw text empties the list, even though the text is
  // not parsed.
  decoder.Items().Set("old", "1", 0);
  // The length is given so that the text goes on past the zero byte inside it, which the
  // comparisons below must keep.
  const std::string raw("--X\r\nbinary\0part\r\n--X--\r\n", 26);
  decoder.SetRawText(raw);
  EXPECT_EQ(decoder.GetRawText(), raw);
  EXPECT_EQ(decoder.ItemCount(), 0);
  decoder.SetBoundary("X");
  std::string boundary;
  decoder.GetBoundary(boundary);
  EXPECT_EQ(boundary, "X");

  const std::string file = tmp / "raw.bin";
  decoder.SaveRawToFile(file);
  TMultiPartFormDataDecoder second;
  second.LoadRawFromFile(file);
  EXPECT_EQ(second.GetRawText(), raw);
  std::stringstream stream;
  stream << "ignored";
  // Loading replaces the earlier text and does not add to it.
  second.LoadRawFromStream(stream);
  EXPECT_EQ(second.GetRawText(), "ignored");
  EXPECT_THROW(second.LoadRawFromFile(tmp / "missing"), std::runtime_error);
}

TEST(GSHttpResponse, ReadsItemsAndData) {
  struct TCase {
    const char* name;
    std::string xml;
    std::string data;
    std::vector<std::pair<std::string, std::string>> items;
  };
  const std::string gbkName = *win::Utf8ToGbk("\xE5\xBC\xA0\xE4\xB8\x89");
  // Item names come out in lower case and in document order, with data kept apart. Base64 may
  // contain line breaks. In the third row a is set to 1 and then removed by the later empty
  // element, so b alone remains.
  const TCase cases[] = {
      {"items and data",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><Code>00000</Code><Msg>ok</Msg>"
       "<data>aGVsbG8g\r\nd29ybGQ=\n</data></root>",
       "hello world",
       {{"code", "00000"}, {"msg", "ok"}}},
      {"empty data", "<root><data/><code>1</code></root>", "", {{"code", "1"}}},
      {"trimmed lower-case names, empty text removes", "<r><a>1</a><B>2</B><a></a></r>", "", {{"b", "2"}}},
      {"GBK declaration",
       "<?xml version=\"1.0\" encoding=\"GBK\"?><root><xm>" + gbkName + "</xm></root>",
       "",
       {{"xm", "\xE5\xBC\xA0\xE4\xB8\x89"}}},
      {"nested text", "<root><m>a<i>b</i>c</m></root>", "", {{"m", "abc"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGSHttpResponse response;
    response.SetRawText(c.xml);
    // The raw text stays byte for byte as given, even for the GBK document, whose items are read
    // out as UTF-8.
    EXPECT_EQ(response.GetRawText(), c.xml);
    EXPECT_EQ(response.GetData(), c.data);
    ASSERT_EQ(response.ItemCount(), static_cast<int32_t>(c.items.size()));
    for (size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(response.ItemName(static_cast<int32_t>(i)), c.items[i].first);
      EXPECT_EQ(response.ItemValue(static_cast<int32_t>(i)), c.items[i].second);
    }
  }
}

TEST(GSHttpResponse, Failures) {
  // Empty text and a document without a root element share one message, while malformed XML and
  // bad Base64 have their own. Part of the message is enough to match.
  const struct {
    const char* xml;
    const char* message;
  } cases[] = {
      {"", "响应文件个税不正确：未找到[root]节点。"},
      {"<?xml version=\"1.0\"?><!-- nothing -->", "响应文件个税不正确：未找到[root]节点。"},
      {"not xml <", "XML parse error"},
      {"<root><data>@@@=</data></root>", "Base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    TGSHttpResponse response;
    try {
      response.SetRawText(c.xml);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(GSHttpResponse, LoadsAgainFromEmptyAndSavesData) {
  const platform_test::TempDir tmp;
  TGSHttpResponse response;
  response.SetRawText("<root><a>1</a><data>eA==</data></root>");
  // The second document has neither a nor data, so anything left over from the first would show in
  // the next two checks.
  response.SetRawText("<root><b>2</b></root>");
  EXPECT_EQ(response.IndexOfName("a"), -1);
  EXPECT_EQ(response.GetData(), "");
  response.SetRawText("<root><data>eHl6</data></root>");
  const std::string file = tmp / "data.bin";
  response.SaveDataToFile(file);
  std::ifstream in(file, std::ios::binary);
  std::stringstream copy;
  copy << in.rdbuf();
  EXPECT_EQ(copy.str(), "xyz");
  std::stringstream stream;
  stream << "0123456";
  // Writing begins at the start of the stream and does not shorten it: three bytes replace 012,
  // and 3456 stays.
  response.SaveDataToStream(stream);
  EXPECT_EQ(stream.str(), "xyz3456");
}

}  // namespace
