#include "http/engine.h"

#include "http/body_pipe.h"

#include <gio/gio.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "common/log.h"
#include "common/worker_pool.h"

namespace velmora::http {
namespace {

constexpr std::size_t kRedirectBodyLimit = 256 * 1024;

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

bool isUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += n;
  }
  return true;
}

std::string urlText(CURLU* u) {
  char* text = nullptr;
  std::string out;
  if (curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    out = text;
    curl_free(text);
  }
  return out;
}

std::string originText(CURLU* u) {
  std::string out;
  for (auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* t = nullptr;
    if (curl_url_get(u, part, &t, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) == CURLUE_OK) {
      out += lower(t);
      curl_free(t);
    }
    out += '|';
  }
  return out;
}

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool anyProxyVariable() {
  for (const char* n : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
    if (!envValue(n).empty()) return true;
  return false;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The desktop's proxy for `url` through GIO ("" when direct or unknown). May block (PAC).
std::string systemProxyFor(const std::string& url) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (!resolver) return {};
  GError* err = nullptr;
  gchar** proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &err);
  std::string chosen;
  if (proxies) {
    for (gchar** p = proxies; *p; ++p) {
      std::string_view v(*p);
      if (v.rfind("direct://", 0) == 0) break;
      if (v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0 || v.rfind("socks", 0) == 0) {
        chosen = *p;
        break;
      }
    }
    g_strfreev(proxies);
  }
  if (err) g_error_free(err);
  return chosen;
}

}  // namespace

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
  explicit EngineCore(EngineOptions options) : opt_(std::move(options)) {
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    cookieEasy_ = curl_easy_init();
    curl_easy_setopt(cookieEasy_, CURLOPT_SHARE, share_);
    if (!opt_.cookieJar.empty()) {
      std::string jar = opt_.cookieJar.string();
      curl_easy_setopt(cookieEasy_, CURLOPT_COOKIEFILE, jar.c_str());
      curl_easy_setopt(cookieEasy_, CURLOPT_COOKIEJAR, jar.c_str());
      curl_easy_setopt(cookieEasy_, CURLOPT_COOKIELIST, "RELOAD");
    } else {
      curl_easy_setopt(cookieEasy_, CURLOPT_COOKIEFILE, "");
    }
    if (!opt_.extraCaFile.empty()) {
      // CAINFO would replace the system roots; hand curl both in one blob instead.
      char* systemBundle = nullptr;
      CURL* probe = curl_easy_init();
      curl_easy_getinfo(probe, CURLINFO_CAINFO, &systemBundle);
      std::string path = systemBundle ? systemBundle : "/etc/ssl/certs/ca-certificates.crt";
      curl_easy_cleanup(probe);
      caBundle_ = readFile(path) + "\n" + readFile(opt_.extraCaFile);
    }
  }

  ~EngineCore() {
    // Callbacks still held are dropped unrun: their owners may be gone by now.
    for (auto& [id, job] : jobs_) releaseEasy(*job);
    jobs_.clear();
    curl_easy_cleanup(cookieEasy_);  // writes the jar
    curl_multi_cleanup(multi_);
    curl_share_cleanup(share_);
  }

  void start() {
    thread_ = std::thread([self = shared_from_this()] { self->loop(); });
  }
  void stop() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
  }

  // Runs `task` on the engine thread; dropped once the engine stops.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      tasks_.push_back(std::move(task));
    }
    curl_multi_wakeup(multi_);
  }

  std::uint64_t nextId() { return ++lastId_; }

  void begin(std::uint64_t id, std::weak_ptr<Transfer> owner, PreparedRequest req, Transfer::HeadCallback onHead,
             std::string systemProxy) {
    auto t = owner.lock();
    if (!t || t->cancelled()) {
      onHead(std::nullopt, std::string(kCanceledText));
      return;
    }
    auto job = std::make_unique<Job>();
    job->core = this;
    job->id = id;
    job->owner = owner;
    job->req = std::move(req);
    job->onHead = std::move(onHead);
    job->maxRedirects = job->req.maxRedirections.value_or(opt_.defaultMaxRedirects);
    job->systemProxy = std::move(systemProxy);
    Job& j = *job;
    if (j.req.streamedBody) {
      std::weak_ptr<EngineCore> weak = weak_from_this();
      j.req.streamedBody->setWake([weak, id] {
        if (auto core = weak.lock()) core->post([c = core.get(), id] { c->resume(id); });
      });
    }
    jobs_[id] = std::move(job);
    if (!startHop(j)) finishFailed(j, std::string(kTransportErrorPrefix) + ": " + j.errbuf);
  }

  void read(std::uint64_t id, Transfer::ReadCallback cb) {
    auto it = jobs_.find(id);
    if (it == jobs_.end()) {
      cb({ReadResult::Kind::Error, {}, std::string(kCanceledText)});
      return;
    }
    Job& j = *it->second;
    if (j.pendingRead) {
      cb({ReadResult::Kind::Error, {}, "a read of this body is already pending"});
      return;
    }
    j.pendingRead = std::move(cb);
    bool finished = j.finished;
    serveRead(j);  // may end the job when it had finished
    if (!finished && !j.piped && j.paused && j.buffer.size() < opt_.highWater && j.easy) {
      j.paused = false;
      curl_easy_pause(j.easy, CURLPAUSE_CONT);
    }
  }

  // Bytes of a streamed body arrived for a reader that had paused.
  void resume(std::uint64_t id) {
    auto it = jobs_.find(id);
    if (it != jobs_.end() && it->second->easy) curl_easy_pause(it->second->easy, CURLPAUSE_CONT);
  }

  // From here on the body goes into `pipe` as it arrives; what was buffered goes first.
  void streamTo(std::uint64_t id, BodyPipe pipe) {
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return;  // dropping the pipe ends the stream; the last read tells why
    Job& j = *it->second;
    if (j.piped) return;
    j.piped = true;
    j.pipe = std::move(pipe);
    Bytes held;
    held.swap(j.buffer);
    if (!j.pipe->append(held.data(), held.size())) readerGone(j);
    pumpPipe(j);
  }

  // The page took `received` bytes of a streamed body: more may go out.
  void grant(std::uint64_t id, std::uint64_t received) {
    auto it = jobs_.find(id);
    if (it == jobs_.end() || !it->second->pipe) return;
    it->second->pipe->grant(received);
    pumpPipe(*it->second);
  }

  void cancel(std::uint64_t id) {
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    std::unique_ptr<Job> job = std::move(it->second);
    jobs_.erase(it);
    // An unfinished transfer leaves nothing worth reusing: its connection closes now, unless
    // other streams still share it (HTTP/2), which then only lose this one.
    if (job->easy) curl_easy_setopt(job->easy, CURLOPT_FORBID_REUSE, 1L);
    releaseEasy(*job);
    if (!job->headDelivered && job->onHead) job->onHead(std::nullopt, std::string(kCanceledText));
    if (job->pendingRead) job->pendingRead({ReadResult::Kind::Error, {}, std::string(kCanceledText)});
  }

  void flush() {
    if (!opt_.cookieJar.empty()) curl_easy_setopt(cookieEasy_, CURLOPT_COOKIELIST, "FLUSH");
  }

 private:
  void loop() {
    while (true) {
      std::deque<std::function<void()>> tasks;
      {
        std::lock_guard lock(mu_);
        if (stopping_) break;
        tasks.swap(tasks_);
      }
      for (auto& t : tasks) {
        try {
          t();
        } catch (const std::exception& e) {
          log::error("http engine task failed: %s", e.what());
        }
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int queued = 0;
      while (CURLMsg* m = curl_multi_info_read(multi_, &queued)) {
        if (m->msg != CURLMSG_DONE) continue;
        Job* job = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &job);
        if (job) onDone(*job, m->data.result);
      }
      // Bodies that wait for their reader to make room wake the loop too.
      waits_.clear();
      for (auto& [id, job] : jobs_)
        if (job->pipe && job->pipe->wantsRoom()) waits_.push_back({job->pipe->fd(), CURL_WAIT_POLLOUT, 0});
      curl_multi_poll(multi_, waits_.data(), static_cast<unsigned>(waits_.size()), 1000, nullptr);
      std::vector<std::uint64_t> ready;
      for (const auto& w : waits_)
        if (w.revents)
          for (auto& [id, job] : jobs_)
            if (job->pipe && job->pipe->fd() == w.fd) ready.push_back(id);
      for (auto id : ready)
        if (auto it = jobs_.find(id); it != jobs_.end()) pumpPipe(*it->second);
    }
  }

  void releaseEasy(Job& j) {
    if (j.easy) {
      curl_multi_remove_handle(multi_, j.easy);
      curl_easy_cleanup(j.easy);
      j.easy = nullptr;
    }
    if (j.headerList) {
      curl_slist_free_all(j.headerList);
      j.headerList = nullptr;
    }
  }

  bool hasHeader(const Job& j, std::string_view name) const {
    return std::any_of(j.req.headers.begin(), j.req.headers.end(), [&](const auto& h) { return h.first == name; });
  }

  void applyProxy(Job& j, CURL* e) {
    std::string scheme;
    char* s = nullptr;
    if (curl_url_get(j.req.url.get(), CURLUPART_SCHEME, &s, 0) == CURLUE_OK) {
      scheme = lower(s);
      curl_free(s);
    }
    if (j.req.proxy) {
      const auto& p = *j.req.proxy;
      const std::optional<ProxyEntry>& chosen = scheme == "https" ? (p.https ? p.https : p.all) : (p.http ? p.http : p.all);
      if (chosen) {
        curl_easy_setopt(e, CURLOPT_PROXY, chosen->url.c_str());
        if (!chosen->username.empty() || !chosen->password.empty()) {
          curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, chosen->username.c_str());
          curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, chosen->password.c_str());
        }
        if (!chosen->noProxy.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, chosen->noProxy.c_str());
      } else {
        curl_easy_setopt(e, CURLOPT_PROXY, "");
      }
      return;
    }
    // libcurl reads ALL_PROXY, HTTPS_PROXY, NO_PROXY and lower-case http_proxy itself; the
    // upper-case HTTP_PROXY it leaves alone, so it is applied here.
    if (scheme == "http" && envValue("http_proxy").empty() && !envValue("HTTP_PROXY").empty()) {
      j.systemProxy = envValue("HTTP_PROXY");
      std::string noProxy = envValue("no_proxy").empty() ? envValue("NO_PROXY") : envValue("no_proxy");
      if (!noProxy.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());
    }
    if (!j.systemProxy.empty()) curl_easy_setopt(e, CURLOPT_PROXY, j.systemProxy.c_str());
  }

  // Sets up and adds the easy handle for the current URL; false when curl refused the setup.
  bool startHop(Job& j) {
    CURL* e = curl_easy_init();
    if (!e) {
      std::snprintf(j.errbuf, sizeof j.errbuf, "out of memory");
      return false;
    }
    j.easy = e;
    j.block.clear();
    j.blockStatus = 0;
    j.uploadOffset = 0;
    j.discarded = 0;
    j.redirecting = false;
    j.errbuf[0] = 0;
    curl_easy_setopt(e, CURLOPT_PRIVATE, &j);
    curl_easy_setopt(e, CURLOPT_CURLU, j.req.url.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, j.errbuf);
    curl_easy_setopt(e, CURLOPT_SHARE, share_);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024 * 1024);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &EngineCore::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &j);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &EngineCore::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &j);
    if (!caBundle_.empty()) {
      curl_blob blob{caBundle_.data(), caBundle_.size(), CURL_BLOB_NOCOPY};
      curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (j.req.connectTimeoutMs) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, *j.req.connectTimeoutMs);
    // The page's accept-encoding is dropped; curl offers what it decodes, except for ranges.
    if (!hasHeader(j, "accept-encoding")) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    applyProxy(j, e);

    const std::string& m = j.req.method;
    if (j.req.body || j.req.streamedBody) {
      auto size = j.req.body ? j.req.body->size() : j.req.streamedBody->length();
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
      curl_easy_setopt(e, CURLOPT_READFUNCTION, &EngineCore::onRead);
      curl_easy_setopt(e, CURLOPT_READDATA, &j);
      curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &EngineCore::onSeek);
      curl_easy_setopt(e, CURLOPT_SEEKDATA, &j);
      if (m != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    } else if (m == "POST") {
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
    } else if (m == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (m != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    }

    curl_slist* list = nullptr;
    for (const auto& [name, value] : j.req.headers) {
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      list = curl_slist_append(list, line.c_str());
    }
    list = curl_slist_append(list, "Expect:");
    if (!hasHeader(j, "content-type")) list = curl_slist_append(list, "Content-Type:");
    j.headerList = list;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    return curl_multi_add_handle(multi_, e) == CURLM_OK;
  }

  static size_t onRead(char* out, size_t size, size_t n, void* p) {
    auto& j = *static_cast<Job*>(p);
    if (j.req.streamedBody) {
      std::size_t copied = 0;
      std::string failure;
      switch (j.req.streamedBody->read(reinterpret_cast<std::uint8_t*>(out), size * n, copied, failure)) {
        case BodyStream::Read::Bytes: return copied;
        case BodyStream::Read::Wait: return CURL_READFUNC_PAUSE;
        case BodyStream::Read::Failed:
          j.failure = std::string(kTransportErrorPrefix) + ": " + failure;
          return CURL_READFUNC_ABORT;
      }
    }
    const Bytes& body = *j.req.body;
    std::size_t len = std::min(size * n, body.size() - j.uploadOffset);
    std::memcpy(out, body.data() + j.uploadOffset, len);
    j.uploadOffset += len;
    return len;
  }

  static int onSeek(void* p, curl_off_t offset, int origin) {
    auto& j = *static_cast<Job*>(p);
    if (j.req.streamedBody)  // what curl took is gone: only a retry that took nothing may start over
      return origin == SEEK_SET && offset == 0 && j.req.streamedBody->untouched() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > j.req.body->size()) return CURL_SEEKFUNC_FAIL;
    j.uploadOffset = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
  }

  static size_t onHeader(char* data, size_t size, size_t n, void* p) {
    auto& j = *static_cast<Job*>(p);
    std::size_t len = size * n;
    if (j.headDelivered) return len;  // trailers
    std::string_view line(data, len);
    if (line.rfind("HTTP/", 0) == 0) {
      j.block.clear();
      auto sp = line.find(' ');
      j.blockStatus = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
      return len;
    }
    if (line == "\r\n" || line == "\n") return j.core->endOfHeaders(j) ? len : 0;
    if ((line[0] == ' ' || line[0] == '\t') && !j.block.empty()) {
      j.block.back().second += " " + trimmed(line);
      return len;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return len;
    std::string name = lower(trimmed(line.substr(0, colon)));
    if (name == "set-cookie") j.sawSetCookie = true;
    j.block.emplace_back(std::move(name), trimmed(line.substr(colon + 1)));
    return len;
  }

  // The end of one header block: a 1xx to skip, a redirect to follow, or the final head.
  bool endOfHeaders(Job& j) {
    int status = j.blockStatus;
    if (status >= 100 && status < 200 && status != 101) {
      j.block.clear();
      return true;
    }
    bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    auto location = std::find_if(j.block.begin(), j.block.end(), [](const auto& h) { return h.first == "location"; });
    if (redirect && location != j.block.end() && j.maxRedirects > 0) {
      if (j.hops >= j.maxRedirects) {
        j.failure = "too many redirects";
        return false;
      }
      UrlHandle next(curl_url_dup(j.req.url.get()));
      if (!next || curl_url_set(next.get(), CURLUPART_URL, location->second.c_str(), 0) != CURLUE_OK) {
        j.failure = std::string(kTransportErrorPrefix) + ": invalid redirect location";
        return false;
      }
      if (auto refusal = checkUrl(next.get(), opt_.scope)) {
        j.failure = *refusal;
        return false;
      }
      j.nextUrl = std::move(next);
      j.redirectStatus = status;
      j.redirecting = true;
      return true;
    }
    ResponseHead head;
    head.status = status;
    head.statusText = std::string(reasonPhrase(status));
    head.url = urlText(j.req.url.get());
    for (auto& [name, value] : j.block) {
      if (!isUtf8(value)) {
        j.failure = "failed to read the response header " + name + ": its value is not UTF-8";
        return false;
      }
    }
    head.headers = std::move(j.block);
    j.headDelivered = true;
    j.dropBody = isNullBodyStatus(status);
    if (j.sawSetCookie) {
      flush();
      j.sawSetCookie = false;
    }
    auto cb = std::move(j.onHead);
    j.onHead = nullptr;
    cb(std::move(head), {});
    return true;
  }

  static size_t onWrite(char* data, size_t size, size_t n, void* p) {
    auto& j = *static_cast<Job*>(p);
    std::size_t len = size * n;
    if (j.redirecting || !j.headDelivered) {
      j.discarded += len;
      return j.discarded > kRedirectBodyLimit ? 0 : len;
    }
    if (j.dropBody) return len;
    if (j.piped) {
      if (!j.pipe) return 0;
      if (j.pipe->buffered() >= j.core->opt_.highWater) {
        j.paused = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      if (!j.pipe->append(reinterpret_cast<std::uint8_t*>(data), len)) {
        // Not from inside curl's callback: the transfer is stopped on the loop's next turn.
        j.dropBody = true;
        j.core->post([core = j.core, id = j.id] {
          if (auto it = core->jobs_.find(id); it != core->jobs_.end()) core->readerGone(*it->second);
        });
      }
      return len;
    }
    if (j.buffer.size() >= j.core->opt_.highWater) {
      j.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    j.buffer.insert(j.buffer.end(), reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + len);
    if (j.pendingRead) j.core->serveRead(j);
    return len;
  }

  // Hands the buffered bytes, the end or the failure to a waiting read.
  void serveRead(Job& j) {
    if (!j.pendingRead) return;
    // A streamed body answers reads only with its outcome, once every byte went out.
    if (j.piped && (!j.finished || j.pipe)) return;
    if (!j.buffer.empty()) {
      Bytes chunk;
      chunk.swap(j.buffer);
      auto cb = std::move(j.pendingRead);
      j.pendingRead = nullptr;
      cb({ReadResult::Kind::Chunk, std::move(chunk), {}});
      return;
    }
    if (!j.finished) return;
    auto cb = std::move(j.pendingRead);
    j.pendingRead = nullptr;
    bool failed = !j.bodyError.empty();
    std::string error = j.bodyError;
    std::uint64_t id = j.id;
    jobs_.erase(id);  // j is gone from here on
    cb(failed ? ReadResult{ReadResult::Kind::Error, {}, error} : ReadResult{ReadResult::Kind::End, {}, {}});
  }

  // Moves waiting bytes into the pipe; resumes the transfer once there is room, and closes the
  // pipe (the reader sees the end) once the transfer finished and everything is out.
  void pumpPipe(Job& j) {
    if (!j.pipe) return;
    if (!j.pipe->flush()) return readerGone(j);
    if (j.paused && j.easy && j.pipe->buffered() < opt_.highWater) {
      j.paused = false;
      curl_easy_pause(j.easy, CURLPAUSE_CONT);
    }
    if (j.finished && j.pipe->buffered() == 0) {
      j.pipe.reset();
      serveRead(j);
    }
  }

  // The web view stopped reading the stream: the transfer stops, and the last read says so.
  void readerGone(Job& j) {
    j.pipe.reset();
    if (j.finished) return serveRead(j);
    // Nothing of it is worth reusing: the connection closes, or its other streams only lose this one.
    if (j.easy) curl_easy_setopt(j.easy, CURLOPT_FORBID_REUSE, 1L);
    releaseEasy(j);
    j.finished = true;
    j.bodyError = "the reader of the response body went away";
    serveRead(j);
  }

  std::string errorText(Job& j, CURLcode rc) {
    if (!j.failure.empty()) return j.failure;
    std::string detail = j.errbuf[0] ? std::string(j.errbuf) : std::string(curl_easy_strerror(rc));
    return std::string(kTransportErrorPrefix) + ": " + detail;
  }

  void finishFailed(Job& j, std::string text) {
    releaseEasy(j);
    auto cb = std::move(j.onHead);
    jobs_.erase(j.id);
    if (cb) cb(std::nullopt, std::move(text));
  }

  void onDone(Job& j, CURLcode rc) {
    if (j.redirecting && j.nextUrl && (rc == CURLE_OK || rc == CURLE_WRITE_ERROR)) {
      releaseEasy(j);
      // The fetch standard's method changes; a body is re-sent only on 307 and 308.
      bool toGet = j.redirectStatus == 303 ? (j.req.method != "GET" && j.req.method != "HEAD")
                                           : ((j.redirectStatus == 301 || j.redirectStatus == 302) && j.req.method == "POST");
      if (toGet) {
        if (j.req.method != "HEAD") j.req.method = "GET";
        j.req.body.reset();
        if (j.req.streamedBody) j.req.streamedBody->abandon();
        j.req.streamedBody.reset();
        std::erase_if(j.req.headers, [](const auto& h) {
          return h.first == "content-type" || h.first == "content-length" || h.first == "content-encoding" ||
                 h.first == "content-language" || h.first == "content-location";
        });
      }
      if (j.req.streamedBody && !j.req.streamedBody->untouched()) {
        // Its bytes went with the first hop and are not kept: the redirect cannot resend them.
        finishFailed(j, std::string(kTransportErrorPrefix) + ": a streamed request body cannot be sent again after a redirect");
        return;
      }
      // Credentials never follow a redirect to another origin.
      if (originText(j.nextUrl.get()) != originText(j.req.url.get()))
        std::erase_if(j.req.headers, [](const auto& h) { return h.first == "authorization"; });
      j.req.url = std::move(j.nextUrl);
      ++j.hops;
      if (j.sawSetCookie) {
        flush();
        j.sawSetCookie = false;
      }
      if (!startHop(j)) finishFailed(j, std::string(kTransportErrorPrefix) + ": " + j.errbuf);
      return;
    }
    if (!j.headDelivered) {
      finishFailed(j, errorText(j, rc));
      return;
    }
    releaseEasy(j);
    // An answer that came before the whole body went out ends the upload too.
    if (j.req.streamedBody) j.req.streamedBody->abandon();
    j.finished = true;
    if (rc != CURLE_OK && !j.dropBody) j.bodyError = errorText(j, rc);
    if (j.piped) {
      // A failed body ends its stream at once (its outcome read says why); a whole one once
      // the rest is out.
      if (!j.bodyError.empty()) j.pipe.reset();
      return j.pipe ? pumpPipe(j) : serveRead(j);
    }
    serveRead(j);
  }

 private:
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

Transfer::~Transfer() { cancel(); }

void Transfer::read(ReadCallback callback) {
  core_->post([core = core_.get(), id = id_, cb = std::move(callback)] { core->read(id, cb); });
}

void Transfer::streamTo(BodyPipe pipe) {
  auto shared = std::make_shared<BodyPipe>(std::move(pipe));
  core_->post([core = core_.get(), id = id_, shared] { core->streamTo(id, std::move(*shared)); });
}

void Transfer::grant(std::uint64_t received) {
  core_->post([core = core_.get(), id = id_, received] { core->grant(id, received); });
}

void Transfer::cancel() {
  if (cancelled_.exchange(true)) return;
  core_->post([core = core_.get(), id = id_] { core->cancel(id); });
}

Engine::Engine(EngineOptions options) : core_(std::make_shared<EngineCore>(std::move(options))) { core_->start(); }

Engine::~Engine() { core_->stop(); }

std::shared_ptr<Transfer> Engine::send(PreparedRequest request, Transfer::HeadCallback onHead) {
  auto transfer = std::make_shared<Transfer>(core_, core_->nextId());
  std::weak_ptr<Transfer> weak = transfer;
  auto id = transfer->id();
  std::string url = request.urlText;
  bool fromEnvironment = request.proxy || anyProxyVariable();
  auto shared = std::make_shared<std::pair<PreparedRequest, Transfer::HeadCallback>>(std::move(request), std::move(onHead));
  if (fromEnvironment) {
    core_->post([core = core_.get(), id, weak, shared] {
      core->begin(id, weak, std::move(shared->first), std::move(shared->second), {});
    });
    return transfer;
  }
  // No proxy in the environment: ask the desktop's settings, off the engine thread (PAC may block).
  WorkerPool::shared().post([core = core_, id, weak, shared, url] {
    std::string proxy = systemProxyFor(url);
    core->post([core = core.get(), id, weak, shared, proxy]() mutable {
      core->begin(id, weak, std::move(shared->first), std::move(shared->second), proxy);
    });
  });
  return transfer;
}

void Engine::flushCookies() {
  auto done = std::make_shared<std::promise<void>>();
  auto fut = done->get_future();
  core_->post([core = core_.get(), done] {
    core->flush();
    done->set_value();
  });
  fut.wait_for(std::chrono::seconds(5));
}

}  // namespace velmora::http
