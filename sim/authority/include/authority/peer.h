#pragma once
// A loopback peer speaking the authority's signed JSON protocol, started in-process by
// tests (or by the authority-peer program). It listens on 127.0.0.1 on an ephemeral port.
// It answers the service codes of the task table from a seeded state of a demo employer;
// the state refuses with type "ERROR" and codes of its own: "S0001" a body that is not
// JSON, "S0002" a missing or malformed key, "S0003" another unit, "S0004" an unknown
// serial, "S0005" a document that does not check out, "S0006" a serial used before,
// "S0007" an unknown record, "S0008" a request that failed the envelope checks, "S0009" a
// void of a paid declaration, "S0010" a wrong password, "S0011" a seed or request the state
// cannot work with.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim::authority {

struct TPeerClient {
  std::string signingSecret;
  std::string bodyKey;  // Base64 of the 16-byte AES key
};

struct TPeerConfig {
  // Client id → its secret and body key (the defaults of both clients when empty).
  std::map<std::string, TPeerClient> clients;
  std::string basicKey = "AshBasic";
  // The port requests go to; 0 takes an ephemeral one.
  int port = 0;
  // The JSON text of the employer the peer answers for (TAuthorityPeer::DemoSeed() when
  // empty); see sim/authority/seed/demo.json for its members.
  std::string seedJson;
  // The task table that maps URLs to service codes (the installation's when empty).
  std::string taskTablePath;
};

// One scripted answer of a service code, taken in turn by the code's requests before the
// seeded state is asked.
enum class TScriptKind {
  NotReady,      // "10042": a polled code answers its polls polls times "10042" (the request
                 // itself is served by the state), then the state's answer, or the error
                 // of type/code/message when code is set; other codes answer "10042" polls
                 // times (at least once)
  Error,         // the envelope of type, code and message
  BusinessCode,  // success, with code and message inside the data ("30001", "88888", …)
  Unauthorized,  // status 401
  Close,         // the connection is closed without an answer
  Stall,         // no answer until the peer stops
  NotJson,       // an answer that is not JSON
  NotJsonData,   // success, with a data part that is not JSON
  Data,          // success with message as the business data (coded as the code's answers:
                 // Base64, or gzip plus Base64, for codes answered with XML), served by the
                 // polls of a polled code as the state's answer would be
  RawData,       // success with message as the data part exactly as given (not coded), as
                 // Data is served
};

struct TCodeScript {
  TScriptKind kind = TScriptKind::NotReady;
  int polls = 0;
  std::string type = "ERROR";
  std::string code;
  std::string message;
};

// What the peer made of one request.
struct TReceived {
  std::string path;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::vector<std::string> headerOrder;         // names as received (lower-cased)
  std::string rawBody;                          // as it came
  std::string plainBody;                        // undone: the client's GBK body
  std::vector<std::string> problems;            // empty when everything checked out
};

enum class TBehaviour {
  Answer,        // the canned answer, coded as the request asks
  Unauthorized,  // status 401
  Close,         // read the request, close without an answer
  Stall,         // read the request, answer nothing until stopped
};

enum class TTransportKind { Json, WinInet };

class TAuthorityPeer {
 public:
  explicit TAuthorityPeer(TPeerConfig config = {});
  ~TAuthorityPeer();
  TAuthorityPeer(const TAuthorityPeer&) = delete;
  TAuthorityPeer& operator=(const TAuthorityPeer&) = delete;

  // The port requests go to: a relay in front of the HTTP server that records the raw
  // header lines (the server drops headers with empty values); while the behaviour is
  // Close or Stall, the port of the silent listener.
  int Port() const;
  std::string BaseUrl() const;  // "http://127.0.0.1:<port>"
  void Stop();

  // The UTF-8 JSON answered for a path ("{\"type\":\"SUCCESS\"}" for others). Any text
  // may be set (a non-JSON one too); it is coded as the request asks.
  void SetAnswer(const std::string& path, const std::string& utf8Json);
  // The answers of a path leave that many milliseconds after the request was read (0: at
  // once), as from a slow server.
  void SetAnswerDelay(const std::string& path, int milliseconds);
  // Answers for a path in turn; the last one repeats.
  void SetAnswers(const std::string& path, std::vector<std::string> utf8Answers);
  // A polled task: path answers "SUCCESS" with errorCode "10042"; pollPath answers the
  // same notReadyPolls times, then finalAnswer (ReadyAnswer(), or an error of ErrorAnswer).
  void SetPolledTask(const std::string& path, const std::string& pollPath, int notReadyPolls,
                     const std::string& finalAnswer);
  static std::string NotReadyAnswer();
  // "SUCCESS" with errorCode null and the data (a JSON text).
  static std::string ReadyAnswer(const std::string& dataJson = "{\"code\":\"00000\"}");
  static std::string ErrorAnswer(const std::string& type, const std::string& code, const std::string& message);

  // The seeded state. Per-route answers (SetAnswer, SetAnswers, SetPolledTask) and the
  // behaviours come first, then the scripts of a code, then the state.
  static std::string DemoSeed();
  // The codes the state answers and whether the task table must poll each.
  static std::vector<std::pair<std::string, bool>> ServedCodes();
  // The service code of a URL path and whether it is the code's polling URL, as the task
  // table gives them; false when the path is no task's.
  bool RouteOf(const std::string& path, std::string& code, bool& isPoll) const;
  void AddScript(const std::string& code, TCodeScript step);
  // Scripts from a JSON object {"<code>": [{"kind": "10042"|"error"|"business"|"401"|
  // "close"|"stall"|"nonjson"|"nonjsondata"|"data"|"rawdata", "polls": n, "type": t, "code": c, "message": m}, …], …};
  // throws std::runtime_error when the text is not such an object.
  void LoadScripts(const std::string& jsonText);
  void ClearScripts();
  // How many polls of a polled code answer "10042" before the result (default 0).
  void SetPollsBeforeReady(int polls);
  // Employees per page of "0003" and "0006" (default 2).
  void SetPageSize(int employees);
  // How many result queries ("0005", "0013", "0031") answer "10042" first (default 0).
  void SetProcessingQueries(int queries);
  // Sets the wage of every item of an employee (and its contribution base); the employee
  // is then on the next page of "0003" and "0006". False for an unknown employee.
  bool SetEmployeeWage(const std::string& rydjxh, const std::string& wage);
  // Publishes a new version of a rule of "0002" ({"md5", "gzLb"}): requests naming another
  // md5 get it. False when the text is no JSON object.
  bool SetRule(const std::string& name, const std::string& ruleJson);
  // The serials of the contribution-wage declarations kept ("0004-01", "0004-02").
  std::vector<std::string> Submissions();
  // The routes of the installation's task table, for the peer program: the codes of the
  // state answer from it; the others (and the password codes "0024" to "0026", which then
  // take any password) get canned answers: plain tasks "SUCCESS", polled ones ready at the
  // first poll. A request that fails the checks above is answered type "ERROR" with
  // errorCode "S0008" wherever the state answers.
  void ServeInstallationRoutes();
  void SetBehaviour(TBehaviour behaviour);
  // The header set checked: the second transport always sends mac, ip, bsryxx and token;
  // the JSON transport sends no header with an empty value.
  void ExpectTransport(TTransportKind kind);
  // When set, the AES answer is cut to a length that is not a multiple of 16.
  void SetBreakAesAnswer(bool on);

  std::vector<TReceived> Received();
  // The undone bodies received on a path, as UTF-8, in order of arrival.
  std::vector<std::string> Bodies(const std::string& path);
  void ClearReceived();

  // The peer's own codecs (exposed for tests of the peer itself).
  static std::string Base64Encode(const std::string& bytes);
  static std::string Base64Decode(const std::string& text);
  static std::string HmacSha256(const std::string& key, const std::string& text);
  static std::string AesCbc(const std::string& bytes, const std::string& key16, bool encrypt);  // PKCS #7
  static std::string GzipBytes(const std::string& bytes);
  static std::string GunzipBytes(const std::string& bytes);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace sim::authority
