// The application-centre test peer (see appcentre/peer.h).
#include "appcentre/peer.h"

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

namespace sim::appcentre {

using nlohmann::ordered_json;

// Answers the details query from a table keyed by application code. The web peer calls Answer()
// for each request on the details path; it records the decoded query, looks the code up and has
// AnswerText() shape the JSON for the entry's kind. The mutex guards the table and the recorded
// queries, because SetAnswer() and Queries() may be called while requests are being served.
struct TAppCentrePeer::TImpl {
  explicit TImpl(TAppCentreConfig config) : web(sim::webpeer::TWebPeerConfig{config.https, config.port}) {}
  sim::webpeer::TWebPeer web;
  mutable std::mutex mutex;
  std::map<std::string, TAppAnswer> table;
  std::vector<TAppCentreQuery> queries;

  sim::webpeer::TRoute Answer(const sim::webpeer::TWebRequest& request) {
    TAppCentreQuery query;
    query.rawQuery = request.query;
    if (auto it = request.params.find("appCode"); it != request.params.end()) query.appCode = it->second;
    if (auto it = request.params.find("userInfo"); it != request.params.end()) query.userInfo = it->second;
    TAppAnswer answer;
    {
      // Recording and lookup share one lock, and the entry is copied out, so the text is built
      // below without holding the mutex.
      std::lock_guard<std::mutex> lock(mutex);
      queries.push_back(query);
      auto it = table.find(query.appCode);
      if (it != table.end()) {
        answer = it->second;
      } else {
        // An unlisted code, or a query without "appCode" unless "" was put in the table, still
        // gets a full body; its appUrl, appVersion and md5Code are empty.
        answer.kind = TAnswerKind::HeadError;
        answer.code = kUnknownCode;
        answer.msg = "应用不存在";
      }
    }
    sim::webpeer::TRoute route;
    route.contentType = "application/json;charset=UTF-8";
    route.body = AnswerText(query.appCode, answer);
    if (answer.kind == TAnswerKind::Close) route.behaviour = sim::webpeer::TRouteBehaviour::Close;
    return route;
  }
};

TAppCentrePeer::TAppCentrePeer(TAppCentreConfig config) : impl_(std::make_unique<TImpl>(config)) {
  // The handler keeps this pointer, which stays valid because the peer can be neither copied nor
  // moved.
  impl_->web.SetHandler(kDetailsPath, [this](const sim::webpeer::TWebRequest& r) { return impl_->Answer(r); });
}

// web is TImpl's first member and so is destroyed last, after the table and mutex its handler
// uses; stopping first keeps requests away from them.
TAppCentrePeer::~TAppCentrePeer() { Stop(); }

int TAppCentrePeer::Port() const { return impl_->web.Port(); }
std::string TAppCentrePeer::BaseUrl() const { return impl_->web.BaseUrl(); }
std::string TAppCentrePeer::CaFile() const { return impl_->web.CaFile(); }
std::string TAppCentrePeer::UrlTemplate() const {
  return BaseUrl() + kDetailsPath + "?appCode=%s&userInfo=%s";
}

void TAppCentrePeer::SetAnswer(const std::string& appCode, TAppAnswer answer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->table[appCode] = std::move(answer);
}

int TAppCentrePeer::RequestCount() const { return impl_->web.RequestCount(kDetailsPath); }

std::vector<TAppCentreQuery> TAppCentrePeer::Queries() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->queries;
}

sim::webpeer::TWebPeer& TAppCentrePeer::Web() { return impl_->web; }

void TAppCentrePeer::Stop() { impl_->web.Stop(); }

std::string TAppCentrePeer::AnswerText(const std::string& appCode, const TAppAnswer& answer) {
  // Returned before any JSON is built; the NotJson case below only completes the switch.
  if (answer.kind == TAnswerKind::NotJson) return "<html>service unavailable</html>";
  // The fixed time and the insertion order kept by ordered_json make the text the same on every
  // run.
  ordered_json head = {{"code", answer.code}, {"msg", answer.msg}, {"time", "2026-12-27 10:00:00"}};
  ordered_json body = {{"appId", "A-" + appCode},
                       {"installerId", "I-" + appCode},
                       {"appCode", appCode},
                       {"appName", "应用" + appCode},
                       {"appIntroduction", ""},
                       {"appDetails", ""},
                       {"appVersion", answer.appVersion},
                       {"iconUrl", ""},
                       {"appUrl", answer.appUrl},
                       {"downloadTypeCode", "1"},
                       {"extension", ""},
                       {"appStyle", ""},
                       {"appSize", 1048576},
                       {"md5Code", answer.md5Code},
                       {"handle", ""}};
  ordered_json root = ordered_json::object();
  switch (answer.kind) {
    case TAnswerKind::Success:
    case TAnswerKind::HeadError:
    case TAnswerKind::Close:
      root["head"] = head;
      root["body"] = body;
      break;
    case TAnswerKind::EmptyUrl:
      // The key itself goes, unlike a Success entry with an empty appUrl, which still sends
      // "appUrl": "".
      body.erase("appUrl");
      root["head"] = head;
      root["body"] = body;
      break;
    case TAnswerKind::BodyNull:
      root["head"] = head;
      root["body"] = nullptr;
      break;
    case TAnswerKind::BodyMissing:
      root["head"] = head;
      break;
    case TAnswerKind::NotJson:
      break;
  }
  return root.dump();
}

}  // namespace sim::appcentre
