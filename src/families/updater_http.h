#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "updater/check.h"
#include "updater/result.h"

namespace velmora::families {

// The updater's own HTTP client: no cookie engine (the page's cookie jar stays with the page's
// client), https only, also across redirects, TLS verified against the system roots plus
// `extraCaFile` (test build), proxies from the environment unless `proxy` is given.
struct UpdaterHttpOptions {
  long timeoutMs = 30000;
  std::string proxy;
  std::string extraCaFile;
  std::uint64_t maxBytes = std::uint64_t(1) << 30;
  // Set by the owner when the window closes: the transfer stops within about a second.
  const std::atomic<bool>* cancelled = nullptr;
};

// One GET with the whole body; a transport failure is an error result.
updater::Result<updater::HttpReply> updaterGet(const std::string& url, const updater::Headers& headers,
                                               const UpdaterHttpOptions& options);

struct DownloadSink {
  std::function<void(std::optional<std::uint64_t> contentLength)> started;  // after a 2xx status
  std::function<void(std::span<const std::uint8_t> chunk)> chunk;
};

// Streams a GET into memory; a status outside 2xx fails with the updater's status text.
updater::Result<std::vector<std::uint8_t>> updaterDownload(const std::string& url, const updater::Headers& headers,
                                                           const UpdaterHttpOptions& options, const DownloadSink& sink);

}  // namespace velmora::families
