// The http family: the page's requests, free of the web view's cross-origin rules, through the
// libcurl engine. Request and body ids live in the host's resource table.
#include <cctype>
#include <mutex>
#include <unordered_map>

#include "common/bounded_json.h"
#include "families.h"
#include "http/app_client.h"
#include "http/body_pipe.h"
#include "http/engine.h"
#include "lib/test_hooks.h"
#include "permissions/acl.h"
#include "platform/paths.h"
#include "velmora/build_settings.h"

namespace velmora::families {
namespace {

using bridge::CallPtr;
using nlohmann::json;

struct RequestResource {
  std::mutex mu;
  std::optional<http::PreparedRequest> request;
  std::shared_ptr<http::Transfer> transfer;
  bool sent = false;
};

struct BodyResource {
  std::shared_ptr<http::Transfer> transfer;  // null for a body answered at once
  std::mutex mu;
  std::optional<http::Bytes> immediate;
  bool streamed = false;  // fetch_body_stream was answered: one stream per body
};

json headJson(const http::ResponseHead& head, std::uint32_t bodyRid) {
  json headers = json::array();
  for (const auto& [name, value] : head.headers) headers.push_back({name, value});
  return {{"status", head.status}, {"statusText", head.statusText}, {"url", head.url}, {"headers", headers}, {"rid", bodyRid}};
}

class HttpFamily final : public shell::CommandFamily {
 public:
  ~HttpFamily() override {
    if (engine_) http::setPageEngine(nullptr);
  }

  std::string_view name() const override { return "http"; }

  void attach(bridge::Host& host) override {
    host_ = &host;
    const auto& ctx = host.context();
    defaults_.userAgent = "velmora-canvas-http/" + ctx.package.version.toString();
    defaults_.origin = std::string(settings::kPageOrigin);
    http::EngineOptions options;
    if (const auto* grant = permissions::Acl::app().find("plugin:http|fetch")) options.scope = grant->urls;
    options.cookieJar = platform::localDataDir(ctx.config.identifier) / ".cookies";
    options.extraCaFile = shell::testHooks().extraCaFile;
    scope_ = options.scope;
    engine_ = std::make_unique<http::Engine>(std::move(options));
    http::setPageEngine(engine_.get());
    // An id the page closes itself takes its entries here with it.
    host.resources().addCloseListener([this](std::uint32_t rid) {
      std::lock_guard lock(mu_);
      kinds_.erase(rid);
      uploads_.erase(rid);
    });
  }

  std::size_t trackedIds() {
    std::lock_guard lock(mu_);
    return kinds_.size() + uploads_.size();
  }

  bool invoke(std::string_view command, const CallPtr& call) override {
    if (command == "fetch") fetch(call);
    else if (command == "fetch_send") send(call);
    else if (command == "fetch_read_body") readBody(call);
    else if (command == "fetch_body_stream") bodyStream(call);
    else if (command == "fetch_body_credit") bodyCredit(call);
    else if (command == "fetch_cancel") cancel(call);
    else if (command == "fetch_cancel_body") cancelBody(call);
    else if (command == "fetch_body_chunk") bodyChunk(call);
    else return false;
    return true;
  }

 private:
  enum class Kind { Request, Body };
  // Bytes of a streamed request body buffered beyond what curl has taken.
  static constexpr std::size_t kUploadWindow = 8u << 20;
  // Bytes of a streamed response body sent to the page beyond what it says it has taken.
  static constexpr std::size_t kDownloadWindow = 8u << 20;

  std::uint32_t add(Kind kind, std::shared_ptr<void> object) {
    std::uint32_t rid = host_->resources().add(std::move(object));
    std::lock_guard lock(mu_);
    kinds_[rid] = kind;
    return rid;
  }
  // Only ids this family handed out, of the right kind; another family's object is never cast.
  template <class T>
  std::shared_ptr<T> get(std::uint32_t rid, Kind kind) {
    {
      std::lock_guard lock(mu_);
      auto it = kinds_.find(rid);
      if (it == kinds_.end() || it->second != kind) return nullptr;
    }
    return host_->resources().get<T>(rid);
  }
  template <class T>
  std::shared_ptr<T> take(std::uint32_t rid, Kind kind) {
    {
      std::lock_guard lock(mu_);
      auto it = kinds_.find(rid);
      if (it == kinds_.end() || it->second != kind) return nullptr;
      kinds_.erase(it);
    }
    return std::static_pointer_cast<T>(host_->resources().take(rid));
  }

  void fetch(const CallPtr& call) {
    json config;
    std::optional<http::Bytes> body;
    if (call->hasRawBody()) {
      auto text = call->header("clientconfig");
      if (!text) throw bridge::InvalidArgs("clientConfig", "missing required key clientConfig");
      BoundedJson parsed = parseBoundedJson(*text);
      if (parsed.status == BoundedJson::Status::TooDeep) throw bridge::InvalidArgs("clientConfig", tooDeepText());
      if (parsed.status != BoundedJson::Status::Ok) throw bridge::InvalidArgs("clientConfig", "expected JSON");
      config = std::move(parsed.value);
      body = call->takeRawBody();
    } else {
      config = call->args().value("clientConfig", json());
      if (config.is_null()) throw bridge::InvalidArgs("clientConfig", "missing required key clientConfig");
    }
    // A large body follows in chunks while the request is sent (fetch_body_chunk).
    std::shared_ptr<http::BodyStream> streamed;
    if (!call->hasRawBody()) {
      auto it = call->args().find("bodyLength");
      if (it != call->args().end() && !it->is_null()) {
        if (!it->is_number_unsigned()) throw bridge::InvalidArgs("bodyLength", "expected a byte count");
        if (auto length = it->get<std::uint64_t>(); length > 0)
          streamed = std::make_shared<http::BodyStream>(length, kUploadWindow);
      }
    }
    auto resource = std::make_shared<RequestResource>();
    try {
      resource->request = http::prepareRequest(config, std::move(body), scope_, defaults_, streamed);
    } catch (const http::BadConfig& e) {
      throw bridge::InvalidArgs("clientConfig", e.what());
    } catch (const http::Refused& e) {
      call->reject(e.what());
      return;
    }
    std::uint32_t rid = add(Kind::Request, resource);
    if (streamed && resource->request->streamedBody) {
      std::lock_guard lock(mu_);
      std::erase_if(uploads_, [](const auto& u) { return u.second.expired(); });
      uploads_[rid] = streamed;
    }
    call->resolve(rid);
  }

  // A whole unsigned number from a raw call's header, at most `max`.
  static std::uint64_t headerNumber(const CallPtr& call, const char* key, std::uint64_t max, const char* expected) {
    auto text = call->header(key);
    if (!text) throw bridge::InvalidArgs(key, std::string("missing required key ") + key);
    try {
      std::size_t used = 0;
      unsigned long long v = std::stoull(*text, &used);
      // Digits only: stoull alone would take a sign or leading spaces.
      if (used != text->size() || !std::isdigit(static_cast<unsigned char>((*text)[0])) || v > max) throw std::invalid_argument(key);
      return v;
    } catch (const std::exception&) {
      throw bridge::InvalidArgs(key, std::string("invalid type: string, expected ") + expected);
    }
  }

  // The next chunk of a streamed body: raw bytes, with the request id, the chunk's offset in the
  // body and "last" as arguments. The page keeps a few in flight; the stream puts them in order.
  // Answers true once it is buffered within the window, false when the body is no longer needed.
  void bodyChunk(const CallPtr& call) {
    auto rid = static_cast<std::uint32_t>(headerNumber(call, "rid", UINT32_MAX, "u32"));
    std::uint64_t offset = headerNumber(call, "offset", UINT64_MAX, "u64");
    std::shared_ptr<http::BodyStream> stream;
    {
      std::lock_guard lock(mu_);
      if (auto it = uploads_.find(rid); it != uploads_.end()) {
        stream = it->second.lock();
        if (!stream) uploads_.erase(it);
      }
    }
    if (!stream) return call->reject(bridge::invalidResourceText(rid));
    bool last = call->header("last").value_or("0") == "1";
    stream->push(offset, call->takeRawBody(), last, [call](bool wanted, std::string error) {
      if (!error.empty()) return call->reject(std::move(error));
      call->resolve(wanted);
    });
    // The last chunk may overtake others: the id goes once the whole body is in, or refused.
    if (stream->finished()) {
      std::lock_guard lock(mu_);
      uploads_.erase(rid);
    }
  }

  void send(const CallPtr& call) {
    auto rid = call->arg<std::uint32_t>("rid");
    auto resource = get<RequestResource>(rid, Kind::Request);
    if (!resource) return call->reject(bridge::invalidResourceText(rid));
    std::lock_guard lock(resource->mu);
    if (resource->sent || !resource->request) return call->reject("the request has already been sent");
    resource->sent = true;
    http::PreparedRequest request = std::move(*resource->request);
    resource->request.reset();

    if (request.immediate) {
      take<RequestResource>(rid, Kind::Request);
      auto body = std::make_shared<BodyResource>();
      http::ResponseHead head{request.immediate->status, std::string(http::reasonPhrase(request.immediate->status)),
                              request.immediate->url, std::move(request.immediate->headers)};
      body->immediate = std::move(request.immediate->body);
      call->resolve(headJson(head, add(Kind::Body, body)));
      return;
    }
    std::weak_ptr<RequestResource> weak = resource;
    resource->transfer = engine_->send(std::move(request), [this, rid, call, weak](std::optional<http::ResponseHead> head,
                                                                                    std::string error) {
      auto res = weak.lock();
      // A cancel that took the id first has already stopped the transfer.
      auto taken = take<RequestResource>(rid, Kind::Request);
      if (!head) return call->reject(std::move(error));
      if (!taken || !res) return call->reject(std::string(http::kCanceledText));
      std::shared_ptr<http::Transfer> transfer;
      {
        std::lock_guard lock(res->mu);
        transfer = std::move(res->transfer);
      }
      std::uint32_t bodyRid;
      if (http::isNullBodyStatus(head->status)) {
        // No body to read: the id is spent at once and the transfer let go.
        bodyRid = host_->resources().add(std::make_shared<int>(0));
        host_->resources().close(bodyRid);
        transfer.reset();
      } else {
        auto body = std::make_shared<BodyResource>();
        body->transfer = std::move(transfer);
        bodyRid = add(Kind::Body, body);
      }
      call->resolve(headJson(*head, bodyRid));
    });
  }

  void readBody(const CallPtr& call) {
    auto rid = call->arg<std::uint32_t>("rid");
    auto body = get<BodyResource>(rid, Kind::Body);
    if (!body) return call->reject(bridge::invalidResourceText(rid));
    if (!body->transfer) {
      std::lock_guard lock(body->mu);
      if (body->immediate && !body->immediate->empty()) {
        http::Bytes chunk = std::move(*body->immediate);
        body->immediate.reset();
        chunk.push_back(0);
        return call->resolveBytes(std::move(chunk));
      }
      take<BodyResource>(rid, Kind::Body);
      return call->resolveBytes({1});
    }
    body->transfer->read([this, rid, call](http::ReadResult r) {
      switch (r.kind) {
        case http::ReadResult::Kind::Chunk:
          r.bytes.push_back(0);
          return call->resolveBytes(std::move(r.bytes));
        case http::ReadResult::Kind::End:
          take<BodyResource>(rid, Kind::Body);
          return call->resolveBytes({1});
        case http::ReadResult::Kind::Error:
          take<BodyResource>(rid, Kind::Body);
          return call->reject(std::move(r.error));
      }
    });
  }

  // The rest of the body as one stream the web view carries at its own pace, in place of a call
  // per chunk. The web view drains the stream whatever the page reads, so the page paces it with
  // fetch_body_credit. Its end does not say whether the body arrived whole: a fetch_read_body
  // after it answers with the end flag or rejects with the failure, as it would have mid-body.
  void bodyStream(const CallPtr& call) {
    auto rid = call->arg<std::uint32_t>("rid");
    auto body = get<BodyResource>(rid, Kind::Body);
    if (!body) return call->reject(bridge::invalidResourceText(rid));
    {
      std::lock_guard lock(body->mu);
      if (body->streamed) return call->reject("the response body is already streamed");
      body->streamed = true;
      if (!body->transfer) {
        http::Bytes bytes = body->immediate ? std::move(*body->immediate) : http::Bytes{};
        body->immediate.reset();
        return call->resolveBytes(std::move(bytes));
      }
    }
    auto opened = http::BodyPipe::open(kDownloadWindow);
    if (!opened) return call->reject("could not open a stream for the response body");
    body->transfer->streamTo(std::move(opened->second));
    call->resolveStream(std::move(opened->first));
  }

  // How much of a streamed body the page has taken (`received`, a byte count).
  void bodyCredit(const CallPtr& call) {
    auto rid = call->arg<std::uint32_t>("rid");
    auto it = call->args().find("received");
    if (it == call->args().end() || it->is_null()) throw bridge::InvalidArgs("received", "missing required key received");
    // A count, never a sign or a fraction the conversion would quietly turn into one.
    if (!it->is_number_unsigned()) throw bridge::InvalidArgs("received", "expected a byte count");
    auto received = it->get<std::uint64_t>();
    auto body = get<BodyResource>(rid, Kind::Body);
    if (!body) return call->reject(bridge::invalidResourceText(rid));
    if (body->transfer) body->transfer->grant(received);
    call->resolve(nullptr);
  }

  void cancel(const CallPtr& call) {
    auto rid = call->arg<std::uint32_t>("rid");
    auto resource = take<RequestResource>(rid, Kind::Request);
    if (!resource) return call->reject(bridge::invalidResourceText(rid));
    std::shared_ptr<http::Transfer> transfer;
    {
      std::lock_guard lock(resource->mu);
      transfer = resource->transfer;
    }
    if (transfer) transfer->cancel();
    call->resolve(nullptr);
  }

  void cancelBody(const CallPtr& call) {
    auto rid = call->arg<std::uint32_t>("rid");
    auto body = take<BodyResource>(rid, Kind::Body);
    if (!body) return call->reject(bridge::invalidResourceText(rid));
    if (body->transfer) body->transfer->cancel();
    call->resolve(nullptr);
  }

  bridge::Host* host_ = nullptr;
  http::RequestDefaults defaults_;
  permissions::UrlScope scope_;
  std::unique_ptr<http::Engine> engine_;
  std::mutex mu_;
  std::unordered_map<std::uint32_t, Kind> kinds_;
  // Streamed bodies by request id; alive while the request or its transfer holds them.
  std::unordered_map<std::uint32_t, std::weak_ptr<http::BodyStream>> uploads_;
};

}  // namespace

std::unique_ptr<shell::CommandFamily> makeHttpFamily() { return std::make_unique<HttpFamily>(); }

std::size_t httpTrackedIds(shell::CommandFamily& family) {
  auto* http = dynamic_cast<HttpFamily*>(&family);
  return http ? http->trackedIds() : 0;
}

}  // namespace velmora::families
