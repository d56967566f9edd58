#pragma once
#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/body_stream.h"
#include "permissions/url_pattern.h"

namespace velmora::http {

using Bytes = std::vector<std::uint8_t>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct ProxyEntry {
  std::string url;
  std::string username, password;  // Basic credentials, both empty for none
  std::string noProxy;
};
struct ProxySettings {
  std::optional<ProxyEntry> all, http, https;
};

// A response that needs no connection (data: URLs).
struct ImmediateResponse {
  int status = 200;
  std::string url;
  HeaderList headers;
  Bytes body;
};

// A request ready to be sent. Headers are final: forbidden names dropped, completions added.
struct PreparedRequest {
  std::string method;
  UrlHandle url;    // the parsed URL the scope was checked on; the transfer connects to it
  std::string urlText;
  HeaderList headers;
  std::optional<Bytes> body;
  std::shared_ptr<BodyStream> streamedBody;  // instead of `body`: bytes that arrive while it is sent
  std::optional<long> maxRedirections;
  std::optional<long> connectTimeoutMs;
  std::optional<ProxySettings> proxy;
  std::optional<ImmediateResponse> immediate;  // set for data: URLs; nothing else is used then
};

// What the family adds to every request.
struct RequestDefaults {
  std::string userAgent;
  std::string origin;  // the page origin
};

// A request the page may not make; the text is the refusal the page sees.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A clientConfig of the wrong shape; the family reports it as an argument refusal.
struct BadConfig : Refused {
  using Refused::Refused;
};

// True for names the page may not set (compared case-insensitively), including "proxy-*" and "sec-*".
bool isForbiddenHeader(std::string_view name);

// Builds a request from the page's clientConfig. `body` (raw bytes) wins over clientConfig.data.
// Throws Refused with the page-facing text, BadConfig for a malformed clientConfig.
// With `streamed`, the body is that stream and `body` is ignored.
PreparedRequest prepareRequest(const nlohmann::json& clientConfig, std::optional<Bytes> body,
                               const permissions::UrlScope& scope, const RequestDefaults& defaults,
                               std::shared_ptr<BodyStream> streamed = nullptr);

// Decodes a data: URL; throws Refused("failed to process data url" / "failed to decode data url into bytes").
ImmediateResponse decodeDataUrl(std::string_view url);

// Whether `url` (already parsed) may be requested: scheme http/https and inside the scope.
// Returns the refusal text, or nullopt when allowed.
std::optional<std::string> checkUrl(CURLU* url, const permissions::UrlScope& scope);

// The standard reason phrase of a status code, "" when it has none.
std::string_view reasonPhrase(int status);

// Statuses whose responses never carry a body.
inline bool isNullBodyStatus(int status) {
  return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

}  // namespace velmora::http
