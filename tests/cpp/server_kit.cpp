/*
 * Runs the Node test-server kit as a child process and controls it over HTTPS. The constructor
 * starts the child, waits for one JSON line on its stdout and takes the addresses and the CA file
 * from it; later calls each use a fresh curl handle against the control address. Named operations
 * go through call() and turn an unexpected status into an exception. The destructor doesn't run
 * when the constructor throws, so failures after the spawn call stop() themselves.
 */
#include "server_kit.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmora::testkit {
namespace {

std::string sourceDir() {
  // A non-empty environment variable wins over the path compiled in.
  if (const char* dir = std::getenv("VELMORA_SOURCE_DIR"); dir && *dir) return dir;
#ifdef VELMORA_SOURCE_DIR_DEFAULT
  return VELMORA_SOURCE_DIR_DEFAULT;
#else
  throw std::runtime_error("ServerKit: VELMORA_SOURCE_DIR is not set");
#endif
}

void globalInit() {
  static std::once_flag once;
  // If the initialiser throws, the flag stays unset and the next caller tries again.
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (sodium_init() < 0) throw std::runtime_error("ServerKit: sodium_init failed");
  });
}

// curl passes body pieces without a terminating zero, and treats a return value other than the
// full size as a write error that aborts the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Polls every 20 ms and reaps the child when it has exited. A waitpid error also counts as gone,
// since there is no child left to wait for. False means it was still running at the limit.
bool waitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

ServerKit::ServerKit() : ServerKit(Options{}) {}

ServerKit::ServerKit(Options options) {
  globalInit();
  const std::string root = sourceDir();

  std::vector<std::string> args = {"node", "--import", "tsx", "tests/server-kit/cli.ts", "--origins",
                                   std::to_string(options.origins)};
  if (!options.proxy) args.push_back("--no-proxy");
  if (!options.plainHttp) args.push_back("--no-plain-http");
  if (!options.proxyAuth.empty()) args.insert(args.end(), {"--proxy-auth", options.proxyAuth});
  for (const auto& m : options.modules) args.insert(args.end(), {"--module", m});
  // These pointers refer into the strings of `args`, which must not change until the spawn is
  // done.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // CLOEXEC on every end, so a second kit started later cannot inherit this kit's stdin and
  // keep it alive after this object is gone.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("ServerKit: pipe failed");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    throw std::runtime_error("ServerKit: pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates on descriptors 0 and 1 lose the close-on-exec flag, so the child keeps just
  // those while the original pipe ends close at exec. Its stderr stays the test's own.
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The CLI path and the module paths are relative to the repository root.
  posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
  const int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: while it held out[1], a child that died early would
  // never show as end of file in the read loop below.
  close(in[0]);
  close(out[1]);
  stdinFd_ = in[1];
  stdoutFd_ = out[0];
  // posix_spawnp returns the error number itself. Both descriptors are already stored, so stop()
  // closes them, and pid -1 makes it skip the waiting.
  if (rc != 0) {
    pid_ = -1;
    stop();
    throw std::runtime_error("ServerKit: cannot start node: " + std::string(strerror(rc)));
  }

  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.readyTimeoutMs);
  // The line may arrive in pieces, so they are collected up to the first newline. The deadline
  // covers the whole wait: after 10 s of a 30 s limit, the next poll gets at most 20 s.
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{stdoutFd_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      stop();
      throw std::runtime_error("ServerKit: no ready line in time");
    }
    char buf[4096];
    const ssize_t n = read(stdoutFd_, buf, sizeof buf);
    // 0 is end of file, meaning that the child closed its stdout.
    if (n <= 0) {
      stop();
      throw std::runtime_error("ServerKit: the kit exited before it was ready (see its stderr)");
    }
    line.append(buf, static_cast<std::size_t>(n));
  }
  try {
    ready_ = nlohmann::json::parse(line.substr(0, line.find('\n')));
    origins_ = ready_.at("origins").get<std::vector<std::string>>();
    // A missing or null entry, as when the proxy is switched off, becomes an empty string.
    proxy_ = ready_.value("proxy", nlohmann::json()).is_string() ? ready_["proxy"].get<std::string>() : "";
    plainHttp_ = ready_.value("plainHttp", nlohmann::json()).is_string() ? ready_["plainHttp"].get<std::string>() : "";
    caFile_ = ready_.at("caFile").get<std::string>();
    control_ = ready_.at("control").get<std::string>();
  } catch (const std::exception& e) {
    stop();
    throw std::runtime_error(std::string("ServerKit: bad ready line: ") + e.what());
  }
}

ServerKit::~ServerKit() { stop(); }

void ServerKit::stop() {
  // Closing stdin is the kit's signal to shut down; SIGTERM and SIGKILL only if it lingers.
  if (stdinFd_ >= 0) close(stdinFd_);
  // Each handle is reset once released, so a repeated stop() does nothing.
  stdinFd_ = -1;
  if (pid_ > 0) {
    // Allows 5 s after stdin closes and 2 s after SIGTERM. SIGKILL can't be ignored, so the last
    // wait may block; it also reaps the child.
    if (!waitExit(pid_, std::chrono::seconds(5))) {
      kill(pid_, SIGTERM);
      if (!waitExit(pid_, std::chrono::seconds(2))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
  }
  pid_ = -1;
  if (stdoutFd_ >= 0) close(stdoutFd_);
  stdoutFd_ = -1;
}

std::string ServerKit::url(std::string_view path, std::size_t origin) const {
  // An origin index out of range throws std::out_of_range.
  return origins_.at(origin) + std::string(path);
}

// Throws when the transfer itself fails, but returns HTTP error statuses for the caller to judge.
ControlReply ServerKit::call(const std::string& method, const std::string& what, const std::string& body, long timeoutMs) {
  CURL* h = curl_easy_init();
  if (!h) throw std::runtime_error("ServerKit: curl_easy_init failed");
  ControlReply reply;
  const std::string target = control_ + what;
  // curl keeps a pointer to this list, so it is freed after the transfer.
  curl_slist* headers = curl_slist_append(nullptr, "content-type: application/json");
  curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.c_str());
  // Tests set HTTPS_PROXY and friends for the code under test; the control channel goes direct.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  // Keeps libcurl from using signals for its timeouts, which matters in a test process with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  // The body isn't copied by curl; `body` outlives the transfer. CUSTOMREQUEST above still decides
  // the verb, so DELETE goes out as DELETE with an empty body.
  if (method != "GET") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);
  // The result is kept until the list and the handle are freed, so the throw below leaks neither.
  const CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  if (rc != CURLE_OK) throw std::runtime_error("ServerKit: " + method + " " + target + ": " + curl_easy_strerror(rc));
  return reply;
}

namespace {
// Puts the kit's reply text into the exception, so a failing test shows the reason.
nlohmann::json expectOk(const ControlReply& r, const char* what) {
  if (r.status != 200) throw std::runtime_error(std::string("ServerKit: ") + what + " failed: " + r.body);
  return r.json();
}
}  // namespace

std::vector<int> ServerKit::addRoutes(const nlohmann::json& routes) {
  return expectOk(call("POST", "/routes", routes.dump()), "adding routes").at("ids").get<std::vector<int>>();
}

// A single object is sent as it is; the reply still carries a list of ids.
int ServerKit::addRoute(const nlohmann::json& route) { return addRoutes(route).at(0); }

void ServerKit::removeRoute(int id) { expectOk(call("DELETE", "/routes?id=" + std::to_string(id)), "removing a route"); }

void ServerKit::reset() { expectOk(call("POST", "/reset"), "reset"); }

nlohmann::json ServerKit::requests(const std::string& query) {
  return expectOk(call("GET", query.empty() ? "/requests" : "/requests?" + query), "listing requests");
}

std::optional<nlohmann::json> ServerKit::waitFor(std::string_view path, std::string_view until, int timeoutMs, int count) {
  // Escaping keeps a path's own "&" or "?" from being read as part of this query: "/x" is sent as
  // "%2Fx".
  const std::string what = "/wait?path=" + urlEncode(path) + "&until=" + urlEncode(until) +
                           "&timeoutMs=" + std::to_string(timeoutMs) + "&count=" + std::to_string(count);
  // curl waits 10 s longer than the kit, so the kit's own 408 can arrive first: 5000 ms becomes
  // 15000 ms.
  const ControlReply r = call("GET", what, "", timeoutMs + 10000L);
  if (r.status == 408) return std::nullopt;
  return expectOk(r, "waiting");
}

nlohmann::json ServerKit::connections() { return expectOk(call("GET", "/connections"), "listing connections"); }

nlohmann::json ServerKit::proxyLog() { return expectOk(call("GET", "/proxy"), "reading the proxy log"); }

std::string ServerKit::body(const nlohmann::json& record) {
  const std::string b64 = record.at("body").get<std::string>();
  // Four characters give three bytes, and the extra 3 cover a remainder and keep the buffer
  // non-empty: 8 characters get 12 bytes. The decoded length then trims it.
  std::string out(b64.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(), b64.size(), nullptr, &len,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::runtime_error("ServerKit: recorded body is not base64");
  out.resize(len);
  return out;
}

std::string ServerKit::urlEncode(std::string_view text) {
  // Static, so it may run before a kit has been constructed.
  globalInit();
  char* e = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

}  // namespace velmora::testkit
