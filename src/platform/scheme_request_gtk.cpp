// The web view's requests to the page scheme as the host's SchemeRequest.
#include "platform/scheme_request_gtk.h"

#include <gio/gunixinputstream.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/request_uri.h"

namespace velmora::platform {
namespace {

// Statuses outside the list give null, which webkit_uri_scheme_response_set_status accepts as no
// phrase of our own.
const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return nullptr;
  }
}

// Main thread: hands the response to the web view; takes `stream` and the request's reference.
void finish(WebKitURISchemeRequest* req, int status, const Headers& headers, GInputStream* stream, gint64 length) {
  // A length of -1 tells WebKit the size is unknown, as respondStream passes for a body still
  // being written.
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(resp, status, reasonPhrase(status));
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    // The page's fetch sees only what is in the header list, so Content-Type goes there too.
    if (g_ascii_strcasecmp(name.c_str(), "content-type") == 0) webkit_uri_scheme_response_set_content_type(resp, value.c_str());
    soup_message_headers_append(h, name.c_str(), value.c_str());
  }
  // The response takes ownership of `h` here, which is why it is not released below with the other
  // objects.
  webkit_uri_scheme_response_set_http_headers(resp, h);
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_object_unref(req);
}

// The constructor copies everything a handler may ask for, so the getters need no call into
// WebKit. respond, respondStream and the destructor compete for responded_; the first to set it
// decides the outcome and posts the final WebKit call to the main loop.
class GtkSchemeRequest final : public SchemeRequest {
 public:
  // The extra reference keeps the WebKit request alive until finish() or the destructor's posted
  // task has used it, which may be after this object is gone.
  GtkSchemeRequest(WebKitURISchemeRequest* req, bool fromPage) : req_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req))), fromPage_(fromPage) {
    const char* m = webkit_uri_scheme_request_get_http_method(req);
    method_ = m ? m : "GET";
    RequestTarget target = splitRequestUri(webkit_uri_scheme_request_get_uri(req));
    path_ = std::move(target.path);
    query_ = std::move(target.query);
    if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req)) {
      // The callback is a plain C function pointer and cannot capture, so `this` travels as the
      // user data. Names are lower-cased for the headers() contract and for the content-length
      // comparison below.
      soup_message_headers_foreach(
          h,
          [](const char* name, const char* value, gpointer self) {
            std::string n(name);
            for (auto& c : n) c = static_cast<char>(g_ascii_tolower(c));
            static_cast<GtkSchemeRequest*>(self)->headers_.emplace_back(std::move(n), value);
          },
          this);
    }
    if (GInputStream* in = webkit_uri_scheme_request_get_http_body(req)) {
      // Read straight into the body (no staging copy); bridge uploads cross here chunk by chunk.
      // The announced length only sizes the first buffer, and never beyond a bound of our own.
      constexpr std::size_t kFirstBufferCap = 16u << 20;
      // Stays 0 when the header is missing, and strtoull also gives 0 for text that is not a
      // number; the 64 KiB minimum then applies.
      std::size_t announced = 0;
      for (const auto& [name, value] : headers_)
        if (name == "content-length") announced = std::strtoull(value.c_str(), nullptr, 10);
      std::size_t used = 0;
      // The extra byte leaves room for the read that reports the end, so a correctly announced
      // body causes no doubling. An announced 1,000,000 gives 1,000,001 bytes, no announcement
      // gives 65,536, and 1 GiB is held to 16 MiB plus one.
      body_.resize(std::max<std::size_t>(std::min(announced, kFirstBufferCap) + 1, 64 * 1024));
      while (true) {
        if (used == body_.size()) body_.resize(body_.size() * 2);
        gssize n = g_input_stream_read(in, body_.data() + used, body_.size() - used, nullptr, nullptr);
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
      }
      body_.resize(used);
      g_object_unref(in);
    }
  }

  ~GtkSchemeRequest() override {
    // Captures the request pointer and not `this`, because the object no longer exists when the
    // task runs.
    if (!responded_.exchange(true)) {
      // Never leave the web view waiting: a request nobody answered fails.
      WebKitURISchemeRequest* req = req_;
      postToMainLoop([req] {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "request was not answered");
        webkit_uri_scheme_request_finish_error(req, err);
        g_error_free(err);
        g_object_unref(req);
      });
    } else if (!handedOver_) {
      g_object_unref(req_);
    }
  }

  const std::string& method() const override { return method_; }
  const std::string& path() const override { return path_; }
  const std::string& query() const override { return query_; }
  const Headers& headers() const override { return headers_; }
  const std::vector<std::uint8_t>& body() const override { return body_; }
  std::vector<std::uint8_t> takeBody() override { return std::move(body_); }
  bool fromPageOrigin() const override { return fromPage_; }

  void respond(int status, Headers headers, std::vector<std::uint8_t> body) override {
    // The exchange is atomic, so of several threads answering at once one goes on and the rest
    // return without effect.
    if (responded_.exchange(true)) return;
    handedOver_ = true;
    WebKitURISchemeRequest* req = req_;
    // std::function needs a copyable closure, so the body travels as a raw pointer and is not
    // duplicated with it. The GBytes made on the main loop takes it over and deletes it with its
    // last reference, which the stream may hold beyond this task.
    auto* payload = new std::vector<std::uint8_t>(std::move(body));
    postToMainLoop([req, status, headers = std::move(headers), payload] {
      GBytes* bytes = g_bytes_new_with_free_func(
          payload->data(), payload->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, payload);
      GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
      finish(req, status, headers, stream, static_cast<gint64>(g_bytes_get_size(bytes)));
      g_bytes_unref(bytes);
    });
  }

  void respondStream(int status, Headers headers, OwnedFd body) override {
    if (responded_.exchange(true)) return;
    handedOver_ = true;
    WebKitURISchemeRequest* req = req_;
    // Ownership leaves `body` as a plain descriptor that the closure can copy; the TRUE given to
    // g_unix_input_stream_new makes the stream close it.
    int fd = body.release();
    postToMainLoop([req, status, headers = std::move(headers), fd] {
      // Read on the main loop as bytes arrive (a pollable stream): no thread waits on it.
      finish(req, status, headers, g_unix_input_stream_new(fd, TRUE), -1);
    });
  }

 private:
  WebKitURISchemeRequest* req_;
  bool fromPage_;
  std::string method_, path_, query_;
  Headers headers_;
  std::vector<std::uint8_t> body_;
  std::atomic<bool> responded_{false};
  bool handedOver_ = false;
};

}  // namespace

std::shared_ptr<SchemeRequest> makeGtkSchemeRequest(WebKitURISchemeRequest* request, bool fromPage) {
  return std::make_shared<GtkSchemeRequest>(request, fromPage);
}

}  // namespace velmora::platform
