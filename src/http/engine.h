#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/request.h"

namespace velmora::http {

// The head of the final response (after redirects).
struct ResponseHead {
  int status = 0;
  std::string statusText;
  std::string url;
  HeaderList headers;  // names lower case, values UTF-8
};

struct ReadResult {
  enum class Kind { Chunk, End, Error } kind = Kind::End;
  Bytes bytes;
  std::string error;
};

// The text of a cancelled send.
inline constexpr std::string_view kCanceledText = "Request canceled";
// Every transport failure (connection, TLS, protocol) starts with this text.
inline constexpr std::string_view kTransportErrorPrefix = "error sending request";

class EngineCore;
class BodyPipe;

// A request on its way: first its head, then its body at the reader's pace. Dropping the last
// reference cancels it.
class Transfer {
 public:
  using HeadCallback = std::function<void(std::optional<ResponseHead> head, std::string error)>;
  using ReadCallback = std::function<void(ReadResult)>;

  Transfer(std::shared_ptr<EngineCore> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The next chunk, the end, or the failure; one read at a time. Called back on the engine thread.
  void read(ReadCallback callback);
  // Sends the rest of the body into `pipe` as it arrives instead of to reads; a read then
  // waits for the body's outcome: the end, once every byte went out, or the failure.
  void streamTo(BodyPipe pipe);
  // The page has taken `received` bytes of the streamed body (see BodyPipe::grant).
  void grant(std::uint64_t received);
  // Stops the transfer and lets its connection go; a send still waiting for its head gets
  // "Request canceled". Safe to call more than once.
  void cancel();

  std::uint64_t id() const { return id_; }
  bool cancelled() const { return cancelled_.load(); }

 private:
  std::shared_ptr<EngineCore> core_;
  std::uint64_t id_;
  std::atomic<bool> cancelled_{false};
};

struct EngineOptions {
  std::filesystem::path cookieJar;  // empty: cookies live in memory only
  std::string extraCaFile;          // trusted beside the system roots (test builds)
  std::size_t highWater = 8u << 20; // buffered body bytes before the transfer pauses
  long defaultMaxRedirects = 20;
  permissions::UrlScope scope;      // every redirect hop must stay inside it
};

// One thread driving one curl multi handle for every transfer, with a cookie jar shared by all.
class Engine {
 public:
  explicit Engine(EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Starts the request. `onHead` runs once on the engine thread: with the final head, or with
  // the failure text (transport failures start with kTransportErrorPrefix).
  std::shared_ptr<Transfer> send(PreparedRequest request, Transfer::HeadCallback onHead);

  // Writes the cookie jar now; returns when it is on disk.
  void flushCookies();

 private:
  std::shared_ptr<EngineCore> core_;
};

}  // namespace velmora::http
