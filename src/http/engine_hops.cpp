// A request's hops on the engine thread: the easy handle's set-up, the upload, the header
// blocks, redirects and the outcome of each hop.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "http/engine_core.h"
#include "http/text.h"
#include "http/system_proxy.h"

namespace velmora::http {
namespace {

// Header lines arrive with their line ending, so " text/plain\r\n" becomes "text/plain". Input of
// nothing but blanks gives an empty string.
std::string trimmed(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// Walks the text one sequence at a time: the lead byte gives the length n, and n - 1 continuation
// bytes must follow. A Latin-1 "caf" plus the byte 0xE9 fails because 0xE9 leads three bytes, and
// 3 + 3 is past the size of 4.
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
    // The bits may be well formed and still not be UTF-8: this refuses overlong forms (0xC0 0x80
    // decodes to 0 in two bytes), surrogates and values above 0x10FFFF.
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

// Builds a key for comparing origins, such as "https|example.com|443|". The default port is filled
// in, so a URL with ":443" written out and one without it count as the same origin.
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

}  // namespace

// The comparison is exact, so it relies on the stored names being lower case like the names passed
// in.
bool EngineCore::hasHeader(const Job& j, std::string_view name) const {
  return std::any_of(j.req.headers.begin(), j.req.headers.end(), [&](const auto& h) { return h.first == name; });
}

// Runs for each hop, because a redirect can change the scheme and with it the proxy entry that
// applies. A proxy setting on the request itself replaces the environment's completely.
void EngineCore::applyProxy(Job& j, CURL* e) {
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
      // An empty proxy string tells curl to use no proxy at all; leaving the option unset would
      // let it fall back to the environment's variables.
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
bool EngineCore::startHop(Job& j) {
  // Each hop gets a new handle, so no option of the previous hop, such as its method or body,
  // carries over.
  CURL* e = curl_easy_init();
  if (!e) {
    std::snprintf(j.errbuf, sizeof j.errbuf, "out of memory");
    return false;
  }
  j.easy = e;
  // What belongs to a single hop starts afresh here. The hop count and the note of a seen cookie
  // are left alone, since they span the whole request.
  j.block.clear();
  j.blockStatus = 0;
  j.uploadOffset = 0;
  j.discarded = 0;
  j.redirecting = false;
  j.errbuf[0] = 0;
  // The job's address is handed to curl here and in the callback data below. It stays valid
  // because jobs_ holds jobs by unique_ptr, so a rehash does not move them.
  curl_easy_setopt(e, CURLOPT_PRIVATE, &j);
  // curl reads from this URL handle without copying it, so it must neither change nor go away
  // while the easy handle lives.
  curl_easy_setopt(e, CURLOPT_CURLU, j.req.url.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, j.errbuf);
  curl_easy_setopt(e, CURLOPT_SHARE, share_);
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed by hand in endOfHeaders and onDone, so that every new URL passes the
  // scope check before anything is sent to it.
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
    // With NOCOPY curl keeps pointing into caBundle_, which therefore must not change while
    // handles are in use. The small blob struct itself may go out of scope.
    curl_blob blob{caBundle_.data(), caBundle_.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (j.req.connectTimeoutMs) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, *j.req.connectTimeoutMs);
  // The page's accept-encoding is dropped; curl offers what it decodes, except for ranges.
  if (!hasHeader(j, "accept-encoding")) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  applyProxy(j, e);

  const std::string& m = j.req.method;
  // POST mode gives the upload machinery with a known length for any method; for a PUT, the custom
  // request below then replaces just the method word.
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
    // Without an explicit empty body curl would try to read one from its read callback; this sends
    // "content-length: 0" instead.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
  } else if (m == "HEAD") {
    // Setting the method name alone would leave curl waiting for the body that a HEAD answer
    // announces but does not carry.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (m != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
  }

  curl_slist* list = nullptr;
  for (const auto& [name, value] : j.req.headers) {
    // In curl's header list "Name;" sends an empty value, while "Name:" would remove the header.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  // Removes the header with which curl asks for a go-ahead before larger uploads, and the wait
  // that comes with it.
  list = curl_slist_append(list, "Expect:");
  // In POST mode curl would otherwise add its form content type to a request that named none.
  if (!hasHeader(j, "content-type")) list = curl_slist_append(list, "Content-Type:");
  // curl does not copy the list, so the job keeps it for as long as the handle needs it.
  j.headerList = list;
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
  return curl_multi_add_handle(multi_, e) == CURLM_OK;
}

// A streamed body with nothing ready pauses the upload until resume() continues it. A body in
// memory is copied piece by piece from uploadOffset, and the 0 returned once it is used up means
// the end to curl.
size_t EngineCore::onRead(char* out, size_t size, size_t n, void* p) {
  auto& j = *static_cast<Job*>(p);
  if (j.req.streamedBody) {
    std::size_t copied = 0;
    std::string failure;
    switch (j.req.streamedBody->read(reinterpret_cast<std::uint8_t*>(out), size * n, copied, failure)) {
      case BodyStream::Read::Bytes: return copied;
      case BodyStream::Read::Wait: return CURL_READFUNC_PAUSE;
      case BodyStream::Read::Failed:
        // Set before aborting, because errorText prefers this text to curl's general message about
        // an aborted callback.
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

// curl calls this when it has to send the body again, for instance after a reused connection
// turned out dead. For a body in memory, an offset equal to its size is accepted; the next read
// then returns 0.
int EngineCore::onSeek(void* p, curl_off_t offset, int origin) {
  auto& j = *static_cast<Job*>(p);
  if (j.req.streamedBody)  // what curl took is gone: only a retry that took nothing may start over
    return origin == SEEK_SET && offset == 0 && j.req.streamedBody->untouched() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
  if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > j.req.body->size()) return CURL_SEEKFUNC_FAIL;
  j.uploadOffset = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// Gets one header line per call. Returning anything but len makes curl stop the transfer, which is
// how a refusal from endOfHeaders takes effect.
size_t EngineCore::onHeader(char* data, size_t size, size_t n, void* p) {
  auto& j = *static_cast<Job*>(p);
  std::size_t len = size * n;
  if (j.headDelivered) return len;  // trailers
  std::string_view line(data, len);
  // A status line opens a new block, so headers of an earlier 1xx do not leak into the final head.
  // From "HTTP/2 200" the three characters after the first space give 200; without a space the
  // status is 0.
  if (line.rfind("HTTP/", 0) == 0) {
    j.block.clear();
    auto sp = line.find(' ');
    j.blockStatus = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return len;
  }
  if (line == "\r\n" || line == "\n") return j.core->endOfHeaders(j) ? len : 0;
  // A line starting with a blank continues the previous value: "a" followed by " b" becomes "a b".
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
bool EngineCore::endOfHeaders(Job& j) {
  int status = j.blockStatus;
  // 101 is left out of the skipped range and is therefore delivered as a final head.
  if (status >= 100 && status < 200 && status != 101) {
    j.block.clear();
    return true;
  }
  bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  auto location = std::find_if(j.block.begin(), j.block.end(), [](const auto& h) { return h.first == "location"; });
  // With a limit of 0, or without a location header, the redirect response itself is delivered to
  // the caller.
  if (redirect && location != j.block.end() && j.maxRedirects > 0) {
    // hops counts redirects already followed: with a limit of 20, the redirect in the 21st
    // response fails the send.
    if (j.hops >= j.maxRedirects) {
      j.failure = "too many redirects";
      return false;
    }
    // A copy, since the running transfer still reads the current URL. Setting the location on it
    // also resolves a relative one such as "/landing" against that URL.
    UrlHandle next(curl_url_dup(j.req.url.get()));
    if (!next || curl_url_set(next.get(), CURLUPART_URL, location->second.c_str(), 0) != CURLUE_OK) {
      j.failure = std::string(kTransportErrorPrefix) + ": invalid redirect location";
      return false;
    }
    if (auto refusal = checkUrl(next.get(), opt_.scope)) {
      j.failure = *refusal;
      return false;
    }
    // The switch waits for onDone; until then onWrite throws the redirect's body away.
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
    // One bad value fails the whole send, so this must come before the headers are moved out and
    // the head counts as delivered.
    if (!isUtf8(value)) {
      j.failure = "failed to read the response header " + name + ": its value is not UTF-8";
      return false;
    }
  }
  head.headers = std::move(j.block);
  // From here on onHeader ignores trailers, onWrite keeps the body, and onDone reports a failure
  // through reads instead of onHead.
  j.headDelivered = true;
  j.dropBody = isNullBodyStatus(status);
  if (j.sawSetCookie) {
    flush();
    j.sawSetCookie = false;
  }
  // Moved out and cleared before the call, so a later failure cannot call it a second time.
  auto cb = std::move(j.onHead);
  j.onHead = nullptr;
  cb(std::move(head), {});
  return true;
}

std::string EngineCore::errorText(Job& j, CURLcode rc) {
  if (!j.failure.empty()) return j.failure;
  std::string detail = j.errbuf[0] ? std::string(j.errbuf) : std::string(curl_easy_strerror(rc));
  return std::string(kTransportErrorPrefix) + ": " + detail;
}

// Erasing the job destroys j, so the callback is moved out first and the text is taken by value.
// Callers must not touch j afterwards.
void EngineCore::finishFailed(Job& j, std::string text) {
  releaseEasy(j);
  auto cb = std::move(j.onHead);
  jobs_.erase(j.id);
  if (cb) cb(std::nullopt, std::move(text));
}

void EngineCore::onDone(Job& j, CURLcode rc) {
  // A write error is accepted because onWrite stops a redirect's body that grows past its limit;
  // the new URL is known by then.
  if (j.redirecting && j.nextUrl && (rc == CURLE_OK || rc == CURLE_WRITE_ERROR)) {
    releaseEasy(j);
    // The fetch standard's method changes; a body is re-sent only on 307 and 308.
    bool toGet = j.redirectStatus == 303 ? (j.req.method != "GET" && j.req.method != "HEAD")
                                         : ((j.redirectStatus == 301 || j.redirectStatus == 302) && j.req.method == "POST");
    // A POST answered with 302 goes on as GET without its body, while a PUT answered with 302
    // stays a PUT and sends the body again.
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
    // The old handle was released above, so nothing reads the old URL any more, and the origins
    // have already been compared.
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
  // The job stays in jobs_ after the transfer ended, until a read has collected the remaining
  // bytes and the outcome.
  j.finished = true;
  // When the status allows no body, its bytes were dropped, so a failure while receiving them does
  // not matter to the reader.
  if (rc != CURLE_OK && !j.dropBody) j.bodyError = errorText(j, rc);
  if (j.piped) {
    // A failed body ends its stream at once (its outcome read says why); a whole one once
    // the rest is out.
    if (!j.bodyError.empty()) j.pipe.reset();
    return j.pipe ? pumpPipe(j) : serveRead(j);
  }
  serveRead(j);
}
}  // namespace velmora::http
