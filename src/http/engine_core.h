#pragma once
// The engine thread's side of the HTTP engine: one curl multi handle and the state of each
// request on it. Internal to src/http.

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/body_pipe.h"
#include "http/engine.h"

namespace velmora::http {

// Engine-thread state of one request.
class EngineCore;
struct Job {
  // A streamed body nobody will read any more tells its writer to stop.
  ~Job() {
    if (req.streamedBody) req.streamedBody->abandon();
  }
  EngineCore* core = nullptr;
  std::uint64_t id = 0;
  std::weak_ptr<Transfer> owner;
  PreparedRequest req;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  std::size_t uploadOffset = 0;
  long maxRedirects = 20;
  int hops = 0;
  std::string systemProxy;  // looked up once, before the first hop

  // The header block being read.
  HeaderList block;
  int blockStatus = 0;
  bool sawSetCookie = false;

  bool headDelivered = false;
  bool redirecting = false;
  UrlHandle nextUrl;
  int redirectStatus = 0;
  std::size_t discarded = 0;
  std::string failure;  // set by a callback that stopped the transfer

  Transfer::HeadCallback onHead;
  Transfer::ReadCallback pendingRead;
  Bytes buffer;
  bool paused = false;
  bool dropBody = false;
  bool finished = false;  // the transfer ended (body complete or failed)
  std::string bodyError;
  // Set once the body goes to the web view as one stream; closed when all of it is written.
  std::optional<BodyPipe> pipe;
  bool piped = false;
};

class EngineCore : public std::enable_shared_from_this<EngineCore> {
 public:
  explicit EngineCore(EngineOptions options);
  ~EngineCore();
  void start();
  void stop();
  // Runs `task` on the engine thread; dropped once the engine stops.
  void post(std::function<void()> task);
  std::uint64_t nextId() { return ++lastId_; }
  void begin(std::uint64_t id, std::weak_ptr<Transfer> owner, PreparedRequest req, Transfer::HeadCallback onHead, std::string systemProxy);
  void read(std::uint64_t id, Transfer::ReadCallback cb);
  // Bytes of a streamed body arrived for a reader that had paused.
  void resume(std::uint64_t id);
  // From here on the body goes into `pipe` as it arrives; what was buffered goes first.
  void streamTo(std::uint64_t id, BodyPipe pipe);
  // The page took `received` bytes of a streamed body: more may go out.
  void grant(std::uint64_t id, std::uint64_t received);
  void cancel(std::uint64_t id);
  void flush();

 private:
  void loop();
  void releaseEasy(Job& j);
  bool hasHeader(const Job& j, std::string_view name) const;
  void applyProxy(Job& j, CURL* e);
  // Sets up and adds the easy handle for the current URL; false when curl refused the setup.
  bool startHop(Job& j);
  static size_t onRead(char* out, size_t size, size_t n, void* p);
  static int onSeek(void* p, curl_off_t offset, int origin);
  static size_t onHeader(char* data, size_t size, size_t n, void* p);
  // The end of one header block: a 1xx to skip, a redirect to follow, or the final head.
  bool endOfHeaders(Job& j);
  static size_t onWrite(char* data, size_t size, size_t n, void* p);
  // Hands the buffered bytes, the end or the failure to a waiting read.
  void serveRead(Job& j);
  // Moves waiting bytes into the pipe; resumes the transfer once there is room, and closes the
  // pipe (the reader sees the end) once the transfer finished and everything is out.
  void pumpPipe(Job& j);
  // The web view stopped reading the stream: the transfer stops, and the last read says so.
  void readerGone(Job& j);
  std::string errorText(Job& j, CURLcode rc);
  void finishFailed(Job& j, std::string text);
  void onDone(Job& j, CURLcode rc);

  friend class Engine;
  EngineOptions opt_;
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  CURL* cookieEasy_ = nullptr;
  std::string caBundle_;
  std::thread thread_;
  std::mutex mu_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::atomic<std::uint64_t> lastId_{0};
  std::unordered_map<std::uint64_t, std::unique_ptr<Job>> jobs_;
  std::vector<curl_waitfd> waits_;
};

}  // namespace velmora::http
