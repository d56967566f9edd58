#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "updater/check.h"

namespace velmora::updater {

// Accept "application/octet-stream", the caller's headers, then the updater's User-Agent.
Headers downloadRequestHeaders(const config::SemVer& current, const Headers& callerHeaders = {});

// "Download request failed with status: <status>", for a status outside 2xx.
std::string downloadStatusError(long status);

// The events sent on the page's channel, in this order: one Started, one Progress per chunk,
// one Finished.
nlohmann::json downloadStartedEvent(std::optional<std::uint64_t> contentLength);  // {event, data: {contentLength?}}
nlohmann::json downloadProgressEvent(std::uint64_t chunkLength);                  // {event, data: {chunkLength}}
nlohmann::json downloadFinishedEvent();                                           // {event}

}  // namespace velmora::updater
