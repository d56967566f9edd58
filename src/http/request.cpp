/*
 * Turns a JSON client configuration into a request that is ready to send, or throws: BadConfig
 * when the input is malformed, Refused when it is well formed but not permitted or a data: URL
 * can't be decoded. prepareRequest drives the work in a fixed order: method, URL text, headers,
 * body, scheme, scope, options, then the headers it adds itself. A data: URL leaves that path
 * early with its response already decoded. http and https URLs are parsed by libcurl and must pass
 * checkUrl. Nothing is sent here and no state is kept between calls.
 */
#include "http/request.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "assets/asset_table.h"
#include "http/text.h"
#include "permissions/refusals.h"

namespace velmora::http {
namespace {

using nlohmann::json;

// Takes unsigned char because std::isalnum is undefined for negative values, which a plain char
// holds for bytes above 127 where char is signed.
bool isTokenChar(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}
// The empty check is needed because all_of is true for an empty range, so an empty method or
// header name would otherwise pass.
bool isToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}
// A value that cannot end the header line early: no CR, LF or NUL.
bool isSafeValue(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

// Strips only spaces and tabs. CR and LF stay in place, so a header value ending in a line break
// still reaches isSafeValue and is rejected. Text made up only of blanks gives an empty string.
std::string trimmed(std::string_view s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// Being noreturn, it lets the code after each check rely on that check having held, such as
// dereferencing an iterator just tested against end().
[[noreturn]] void badConfig(const std::string& reason) { throw BadConfig(reason); }

// Accepts two forms: a bare string, which is the proxy URL alone, or an object with a text url and
// optional extras. A noProxy that is not text is ignored rather than rejected.
ProxyEntry proxyEntry(const json& v) {
  ProxyEntry e;
  if (v.is_string()) {
    e.url = v.get<std::string>();
    return e;
  }
  if (!v.is_object() || !v.contains("url") || !v["url"].is_string()) badConfig("invalid proxy configuration");
  e.url = v["url"].get<std::string>();
  if (auto it = v.find("basicAuth"); it != v.end() && !it->is_null()) {
    if (!it->is_object() || !(*it)["username"].is_string() || !(*it)["password"].is_string())
      badConfig("invalid proxy basic auth");
    e.username = (*it)["username"].get<std::string>();
    e.password = (*it)["password"].get<std::string>();
  }
  if (auto it = v.find("noProxy"); it != v.end() && it->is_string()) e.noProxy = it->get<std::string>();
  return e;
}

// Compares names exactly, so it works only on lists whose names are already lower case, as
// prepareRequest stores them.
bool hasHeader(const HeaderList& h, std::string_view name) {
  return std::any_of(h.begin(), h.end(), [&](const auto& p) { return p.first == name; });
}

std::optional<Bytes> base64Decode(std::string_view in) {
  // Forgiving decoding as data: URLs use it: ASCII whitespace ignored, padding optional.
  std::string s;
  for (char c : in)
    if (!std::isspace(static_cast<unsigned char>(c))) s.push_back(c);
  // Padding is removed only when the length is a multiple of four, and at most two signs. Any '='
  // left over is outside the alphabet and fails the decoding below.
  if (s.size() % 4 == 0 && !s.empty()) {
    if (s.back() == '=') s.pop_back();
    if (!s.empty() && s.back() == '=') s.pop_back();
  }
  // One character left over carries just six bits, too few for a byte, so no valid input has this
  // length.
  if (s.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(s.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else return std::nullopt;
    // Bits collect at the low end of acc and a byte is taken whenever eight are waiting; older
    // bits shifted off the top have already been written. "TWE=" becomes "TWE", 18 bits: two
    // bytes, "Ma", come out and the last two bits are dropped.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
    }
  }
  return out;
}

}  // namespace

// Tells which headers a caller may not set. Matching ignores case and covers whole families
// through the "proxy-" and "sec-" prefixes. prepareRequest relies on content-length,
// accept-encoding and origin being listed, since it adds those itself and would otherwise send
// them twice.
bool isForbiddenHeader(std::string_view name) {
  static constexpr std::array<std::string_view, 21> kNames = {
      "accept-charset", "accept-encoding", "access-control-request-headers", "access-control-request-method",
      "connection", "content-length", "cookie", "date", "dnt", "expect", "host", "origin", "referer", "set-cookie",
      "te", "trailer", "transfer-encoding", "upgrade", "via", "keep-alive", "cookie2"};
  std::string n = lower(name);
  if (n.rfind("proxy-", 0) == 0 || n.rfind("sec-", 0) == 0) return true;
  return std::find(kNames.begin(), kNames.end(), n) != kNames.end();
}

// The caller must have established the "data:" prefix in any letter case, because five characters
// are skipped unchecked. The response keeps the full URL, fragment included, although the fragment
// is not part of the body.
ImmediateResponse decodeDataUrl(std::string_view url) {
  // data:[<mediatype>][;base64],<data>
  std::string_view rest = url.substr(5);
  auto comma = rest.find(',');
  if (comma == std::string_view::npos) throw Refused("failed to process data url");
  std::string meta = trimmed(rest.substr(0, comma));
  std::string_view payload = rest.substr(comma + 1);
  if (auto hash = payload.find('#'); hash != std::string_view::npos) payload = payload.substr(0, hash);
  bool base64 = false;
  std::string lowerMeta = lower(meta);
  // ";base64" is the shortest form that counts, at seven characters. The marker must be the last
  // parameter and follow a semicolon: "text/plain;charset=utf-8;base64" gives base64 data of type
  // "text/plain;charset=utf-8", while a bare "base64" is treated as a malformed type.
  if (lowerMeta.size() >= 7) {
    std::string tail = trimmed(std::string_view(lowerMeta).substr(lowerMeta.rfind(';') == std::string::npos ? 0 : lowerMeta.rfind(';') + 1));
    if (lowerMeta.rfind(';') != std::string::npos && tail == "base64") {
      base64 = true;
      meta = trimmed(std::string_view(meta).substr(0, meta.rfind(';')));
    }
  }
  // Parameters without a type get the default one, so ";charset=utf-8" becomes
  // "text/plain;charset=utf-8". This has to run before the next check, which would discard the
  // charset for lack of a slash.
  if (!meta.empty() && meta[0] == ';') meta = "text/plain" + meta;
  if (meta.empty() || meta.find('/') == std::string::npos) meta = "text/plain;charset=US-ASCII";
  // Percent escapes are resolved before base64, so a payload may write '+', '/' or '=' as escapes.
  std::string decoded = assets::percentDecode(payload);
  ImmediateResponse r;
  r.url = std::string(url);
  r.headers = {{"content-type", meta}};
  if (base64) {
    auto bytes = base64Decode(decoded);
    if (!bytes) throw Refused("failed to decode data url into bytes");
    r.body = std::move(*bytes);
  } else {
    r.body.assign(decoded.begin(), decoded.end());
  }
  return r;
}

// Returns the refusal text, or nullopt when the URL may be used, and leaves it to the caller to
// throw. It reads the parsed handle rather than the original text, so the decision is made on what
// libcurl understood.
std::optional<std::string> checkUrl(CURLU* url, const permissions::UrlScope& scope) {
  char* text = nullptr;
  std::string full;
  if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    full = text;
    // Strings from curl_url_get belong to the caller and must be released with curl_free, hence
    // the copy first.
    curl_free(text);
  }
  char* scheme = nullptr;
  std::string s;
  if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
    s = lower(scheme);
    curl_free(scheme);
  }
  if (s != "http" && s != "https") return permissions::refusal::schemeNotSupported(s);
  // A URL that can't be split into parts is refused just like one outside the scope.
  auto parts = permissions::urlPartsOf(url);
  if (!parts || !permissions::urlInScope(scope, *parts)) return permissions::refusal::urlNotAllowed(full);
  return std::nullopt;
}

// A body can come from three places: streamed wins over the body argument, which wins over "data"
// in the configuration. Optional settings given as null count as absent.
PreparedRequest prepareRequest(const json& config, std::optional<Bytes> body, const permissions::UrlScope& scope,
                               const RequestDefaults& defaults, std::shared_ptr<BodyStream> streamed) {
  if (!config.is_object()) badConfig("invalid type: " + std::string(config.type_name()) + ", expected struct ClientConfig");
  PreparedRequest req;

  auto method = config.find("method");
  if (method == config.end() || !method->is_string()) badConfig("missing field `method`");
  req.method = method->get<std::string>();
  if (!isToken(req.method)) badConfig("invalid HTTP method");
  // Methods the fetch standard normalises to upper case.
  for (std::string_view m : {"delete", "get", "head", "options", "post", "put"}) {
    // Other methods keep their spelling: "post" becomes "POST", but "patch" stays "patch".
    if (lower(req.method) != m) continue;
    for (auto& c : req.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }

  auto url = config.find("url");
  if (url == config.end() || !url->is_string()) badConfig("missing field `url`");
  req.urlText = url->get<std::string>();

  if (auto it = config.find("headers"); it != config.end() && !it->is_null()) {
    if (!it->is_array()) badConfig("invalid type: " + std::string(it->type_name()) + ", expected a sequence");
    for (const auto& pair : *it) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        badConfig("headers must be [name, value] text pairs");
      std::string name = lower(pair[0].get<std::string>());
      std::string value = trimmed(pair[1].get<std::string>());
      if (!isToken(name)) badConfig("invalid HTTP header name");
      if (!isSafeValue(value)) badConfig("invalid HTTP header value");
      // Forbidden headers are dropped silently, but only after validation, so a malformed one
      // still fails the whole request. Repeated names are kept in the order given.
      if (isForbiddenHeader(name)) continue;
      req.headers.emplace_back(std::move(name), std::move(value));
    }
  }

  // "data" is not even validated when a body argument was passed.
  if (!body) {
    if (auto it = config.find("data"); it != config.end() && !it->is_null()) {
      if (!it->is_array()) badConfig("invalid type: " + std::string(it->type_name()) + ", expected a sequence");
      Bytes bytes;
      bytes.reserve(it->size());
      for (const auto& b : *it) {
        if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) badConfig("data must be a list of byte values");
        bytes.push_back(static_cast<std::uint8_t>(b.get<unsigned>()));
      }
      body = std::move(bytes);
    }
  }
  // An empty body is treated as no body, so a POST or PUT with one gets the explicit zero length
  // added further down.
  if (body && body->empty()) body.reset();
  if (streamed) body.reset();

  // Scheme: data answered at once, http and https go on, the rest is refused.
  std::string_view text = req.urlText;
  auto colon = text.find(':');
  std::string scheme = colon == std::string_view::npos ? "" : lower(text.substr(0, colon));
  // Returns before the scope, danger, timeout, redirect and proxy settings are looked at, and
  // without the added headers or a body.
  if (scheme == "data") {
    req.immediate = decodeDataUrl(text);
    return req;
  }
  // Text before the colon that can't be a scheme means a relative URL: "/a:b" is a bad
  // configuration, while "localhost:8080" reads as the unsupported scheme "localhost" and is
  // refused.
  if (scheme != "http" && scheme != "https") {
    if (scheme.empty() || !std::all_of(scheme.begin(), scheme.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }))
      badConfig("relative URL without a base");
    throw Refused(permissions::refusal::schemeNotSupported(scheme));
  }
  // The explicit length of 6 makes NUL part of the set. A NUL must be caught here because c_str()
  // below would hand libcurl only the text before it.
  if (text.find_first_of(std::string_view("\\ \t\r\n\0", 6)) != std::string_view::npos) badConfig("invalid URL");
  req.url.reset(curl_url());
  if (!req.url || curl_url_set(req.url.get(), CURLUPART_URL, req.urlText.c_str(), 0) != CURLUE_OK) badConfig("invalid URL");
  if (auto refusal = checkUrl(req.url.get(), scope)) throw Refused(*refusal);

  // Any value other than null is refused, even an empty object.
  if (auto it = config.find("danger"); it != config.end() && !it->is_null())
    throw Refused("dangerous settings used but are not enabled");
  if (auto it = config.find("connectTimeout"); it != config.end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0) badConfig("connectTimeout must be a number of milliseconds");
    req.connectTimeoutMs = it->get<long>();
  }
  if (auto it = config.find("maxRedirections"); it != config.end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0) badConfig("maxRedirections must be a number");
    req.maxRedirections = it->get<long>();
  }
  if (auto it = config.find("proxy"); it != config.end() && !it->is_null()) {
    if (!it->is_object()) badConfig("invalid proxy configuration");
    ProxySettings p;
    if (auto a = it->find("all"); a != it->end() && !a->is_null()) p.all = proxyEntry(*a);
    if (auto a = it->find("http"); a != it->end() && !a->is_null()) p.http = proxyEntry(*a);
    if (auto a = it->find("https"); a != it->end() && !a->is_null()) p.https = proxyEntry(*a);
    req.proxy = std::move(p);
  }

  // Completions.
  if ((req.method == "POST" || req.method == "PUT") && !body && !streamed) req.headers.emplace_back("content-length", "0");
  // A range counts bytes of the encoded representation, so compression is declined to keep the
  // offsets meaningful for the plain content.
  if (hasHeader(req.headers, "range")) req.headers.emplace_back("accept-encoding", "identity");
  if (!hasHeader(req.headers, "user-agent")) req.headers.emplace_back("user-agent", defaults.userAgent);
  req.headers.emplace_back("origin", defaults.origin);
  req.body = std::move(body);
  req.streamedBody = std::move(streamed);
  return req;
}

// Codes not in the table, such as 299, give an empty phrase. The views point at string literals,
// so they stay valid for the whole run.
std::string_view reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

}  // namespace velmora::http
