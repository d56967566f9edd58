// ServerKit: the loopback HTTPS test-server kit (tests/server-kit) as a child process, for
// GoogleTest suites. It starts the kit's CLI, reads its ready line and drives its control
// endpoints over HTTPS, trusting the kit's per-run CA. The child's stdin is a pipe held open
// by this object, so the kit exits when the object is destroyed or the test process dies.
#pragma once

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::testkit {

struct ControlReply {
  long status = 0;
  std::string body;
  nlohmann::json json() const { return nlohmann::json::parse(body); }
};

class ServerKit {
 public:
  struct Options {
    int origins = 2;
    bool proxy = true;
    bool plainHttp = true;
    // "user:password": the proxy answers 407 without these Basic credentials.
    std::string proxyAuth;
    // Service emulation modules (files exporting a KitModule), relative to the repository root.
    std::vector<std::string> modules;
    int readyTimeoutMs = 30000;
  };

  // Throws std::runtime_error when the kit cannot be started or does not get ready in time.
  ServerKit();
  explicit ServerKit(Options options);
  ~ServerKit();
  ServerKit(const ServerKit&) = delete;
  ServerKit& operator=(const ServerKit&) = delete;

  // "https://127.0.0.1:PORT", one per origin; all share the CA in caFile().
  const std::vector<std::string>& origins() const { return origins_; }
  // origins()[origin] + path.
  std::string url(std::string_view path, std::size_t origin = 0) const;
  // "http://127.0.0.1:PORT", empty when switched off.
  const std::string& proxy() const { return proxy_; }
  const std::string& plainHttp() const { return plainHttp_; }
  const std::string& caFile() const { return caFile_; }
  // "https://127.0.0.1:PORT/__kit" on the first origin.
  const std::string& control() const { return control_; }
  const nlohmann::json& readyLine() const { return ready_; }
  pid_t pid() const { return pid_; }

  // Adds one route (a JSON object) and returns its id, or several (an array) and returns the first.
  int addRoute(const nlohmann::json& route);
  std::vector<int> addRoutes(const nlohmann::json& routes);
  void removeRoute(int id);
  // Test routes, recorded requests, connections and the proxy log go.
  void reset();
  // Recorded requests; `query` filters them, e.g. "path=/x&method=POST" (values URL-encoded).
  nlohmann::json requests(const std::string& query = "");
  // The count-th request to `path` once it reaches `until` ("headers", "received", "ended",
  // "closed"); nothing when it does not within timeoutMs or ended without the client closing.
  std::optional<nlohmann::json> waitFor(std::string_view path, std::string_view until = "received", int timeoutMs = 5000,
                                        int count = 1);
  nlohmann::json connections();
  nlohmann::json proxyLog();
  // Any control call: `what` is the part after "/__kit", e.g. "/routes".
  ControlReply call(const std::string& method, const std::string& what, const std::string& body = "", long timeoutMs = 15000);

  // The bytes of a recorded request's body (JSON carries it as base64).
  static std::string body(const nlohmann::json& record);
  // Byte `offset` of a generated body (routes with "generate", /__kit/bytes).
  static unsigned char patternByte(std::uint64_t offset) { return static_cast<unsigned char>(offset % 251); }
  static std::string urlEncode(std::string_view text);

 private:
  void stop();

  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  nlohmann::json ready_;
  std::vector<std::string> origins_;
  std::string proxy_, plainHttp_, caFile_, control_;
};

}  // namespace velmora::testkit
