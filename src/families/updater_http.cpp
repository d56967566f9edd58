/*
 * Performs the updater's HTTPS GETs with libcurl, blocking the calling thread until the transfer
 * ends. Both entry points go through perform(): a plain GET returns any status with its body,
 * while a download takes a sink, fails unless the status is 2xx and reports data as it arrives. A
 * Transfer on the caller's stack links perform() to the write callback, which records there why it
 * stopped so that the error can say so. Cancelling works through a flag that libcurl polls during
 * the transfer.
 */
#include "families/updater_http.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "updater/download.h"

namespace velmora::families {
namespace {

// A file that cannot be opened reads as empty text, not as an error.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The system roots and the extra CA as one PEM bundle: CURLOPT_CAINFO alone would replace the
// system roots instead of adding to them.
std::string caBundleWith(const std::string& extraCaFile) {
  // The system roots are read once per process, the extra file on each call.
  static const std::string system = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    std::string path = info && info->cainfo ? info->cainfo : "/etc/ssl/certs/ca-certificates.crt";
    return readText(path);
  }();
  return system + "\n" + readText(extraCaFile);
}

struct Transfer {
  // Null for a plain GET; its presence is what turns on the status check and the progress reports.
  const DownloadSink* sink = nullptr;
  CURL* curl = nullptr;
  std::uint64_t maxBytes = 0;
  std::vector<std::uint8_t> body;
  bool startedSent = false;
  long badStatus = 0;
  bool tooLarge = false;
};

bool success(long status) { return status >= 200 && status <= 299; }

// Called for each chunk and once more after the transfer, but reports only the first time. libcurl
// gives -1 for an unknown length, which becomes nullopt.
void sendStarted(Transfer& t) {
  if (t.startedSent || !t.sink || !t.sink->started) return;
  t.startedSent = true;
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t.sink->started(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
}

size_t onData(char* data, size_t size, size_t count, void* p) {
  auto& t = *static_cast<Transfer*>(p);
  const size_t n = size * count;
  if (t.sink) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // Checked before anything is reported or stored, so the body of an error page does not count
    // as download progress. A plain GET skips this and keeps such a body.
    if (!success(status)) {
      t.badStatus = status;
      return CURL_WRITEFUNC_ERROR;
    }
    sendStarted(t);
  }
  // The limit itself is allowed: with a maximum of 100 and 90 bytes held, 10 more pass, while 11
  // stop the transfer and none of them are kept.
  if (t.body.size() + n > t.maxBytes) {
    t.tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t.body.insert(t.body.end(), data, data + n);
  if (t.sink && t.sink->chunk) t.sink->chunk({reinterpret_cast<const std::uint8_t*>(data), n});
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

updater::Result<long> perform(const std::string& url, const updater::Headers& headers, const UpdaterHttpOptions& o,
                              Transfer& t) {
  using R = updater::Result<long>;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return R::fail("the HTTP client could not be created");
  t.curl = curl.get();
  t.maxBytes = o.maxBytes;
  // libcurl keeps only a pointer to this list, so it has to live until the transfer is over.
  std::unique_ptr<curl_slist, SlistDeleter> list;
  for (const auto& [name, value] : headers) {
    // A line break in a caller's header would start a header of its own.
    if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
      return R::fail("invalid header `" + name + "`");
    list.reset(curl_slist_append(list.release(), (name + ": " + value).c_str()));
  }
  // Declared out here because the CA blob is passed without a copy and must still be valid during
  // the transfer.
  std::string bundle;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are held to https too, so a server cannot send the transfer on to plain http.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  // Transfers run on worker threads, where libcurl must not use signals for its timeouts.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, o.timeoutMs > 0 ? o.timeoutMs : 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (o.cancelled) {
    // The callback runs only with NOPROGRESS off, and a nonzero return aborts the transfer.
    // libcurl calls it about once a second even on an idle connection, so cancelling can take that
    // long.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, o.cancelled);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, +[](void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
      return static_cast<const std::atomic<bool>*>(p)->load() ? 1 : 0;
    });
  }
  if (!o.proxy.empty()) curl_easy_setopt(c, CURLOPT_PROXY, o.proxy.c_str());
  if (!o.extraCaFile.empty()) {
    bundle = caBundleWith(o.extraCaFile);
    curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // The recorded reasons go first: a stop by onData reaches rc only as a general write error.
  if (t.badStatus) return R::fail(updater::downloadStatusError(t.badStatus));
  if (t.tooLarge) return R::fail("the download is larger than " + std::to_string(o.maxBytes) + " bytes");
  if (rc != CURLE_OK) return R::fail(*error ? std::string(error) : curl_easy_strerror(rc));
  // A response without a body never reaches onData, so an empty 404 is caught here.
  if (t.sink && !success(status)) return R::fail(updater::downloadStatusError(status));
  if (t.sink) sendStarted(t);  // an empty body had no chunk to announce it
  return status;
}

}  // namespace

// A 404 is a successful result here, with its status and body; failure means that no complete
// response arrived.
updater::Result<updater::HttpReply> updaterGet(const std::string& url, const updater::Headers& headers,
                                               const UpdaterHttpOptions& options) {
  Transfer t;
  auto status = perform(url, headers, options, t);
  if (!status) return updater::Result<updater::HttpReply>::fail(status.error());
  return updater::HttpReply{status.value(), std::string(t.body.begin(), t.body.end())};
}

// The sink is called on this thread before the function returns. If the transfer fails, the bytes
// received so far are dropped.
updater::Result<std::vector<std::uint8_t>> updaterDownload(const std::string& url, const updater::Headers& headers,
                                                           const UpdaterHttpOptions& options, const DownloadSink& sink) {
  Transfer t;
  t.sink = &sink;
  auto status = perform(url, headers, options, t);
  if (!status) return updater::Result<std::vector<std::uint8_t>>::fail(status.error());
  return std::move(t.body);
}

}  // namespace velmora::families
