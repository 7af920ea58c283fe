#pragma once
// The application-centre test peer: the details query of the application centre over
// https (the web peer's test certificate) on 127.0.0.1, answering per application code
// from a table. It counts the requests and records the queries it received.
#include <memory>
#include <string>
#include <vector>

#include "webpeer/peer.h"

namespace sim::appcentre {

enum class TAnswerKind {
  Success,      // head code "00000000" and a body with the package
  HeadError,    // the answer's head code and msg, with a body
  EmptyUrl,     // head code "00000000" and a body without "appUrl"
  BodyNull,     // "body": null (the head as given)
  BodyMissing,  // no "body" (the head as given)
  NotJson,      // a text that is not JSON
  Close,        // the connection closes before the answer's body
};

struct TAppAnswer {
  TAnswerKind kind = TAnswerKind::Success;
  std::string appUrl, appVersion, md5Code;
  std::string code = "00000000";
  std::string msg;
};

// One query as received: its decoded parameters and the raw query text.
struct TAppCentreQuery {
  std::string appCode, userInfo, rawQuery;
};

struct TAppCentreConfig {
  bool https = true;
  int port = 0;  // 0 takes an ephemeral one
};

class TAppCentrePeer {
 public:
  static constexpr const char* kDetailsPath = "/mrwy-basic-web/basic/app/details";
  // An application code without an answer in the table gets this head code.
  static constexpr const char* kUnknownCode = "10000404";

  explicit TAppCentrePeer(TAppCentreConfig config = {});
  ~TAppCentrePeer();
  TAppCentrePeer(const TAppCentrePeer&) = delete;
  TAppCentrePeer& operator=(const TAppCentrePeer&) = delete;

  int Port() const;
  std::string BaseUrl() const;
  // The PEM file of the test certificate ("" for http).
  std::string CaFile() const;
  // The address template a client is configured with: BaseUrl() + the details path +
  // "?appCode=%s&userInfo=%s".
  std::string UrlTemplate() const;

  void SetAnswer(const std::string& appCode, TAppAnswer answer);
  int RequestCount() const;
  std::vector<TAppCentreQuery> Queries() const;
  sim::webpeer::TWebPeer& Web();
  void Stop();

  // The answer text of a table entry (the body of the kinds that send one).
  static std::string AnswerText(const std::string& appCode, const TAppAnswer& answer);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace sim::appcentre
