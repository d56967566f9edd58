/*
 * Cuts a request URI into path and query by searching for its delimiters, working on views of the
 * input and copying only the two results.
 */
#include "platform/request_uri.h"

namespace velmora::platform {

RequestTarget splitRequestUri(std::string_view uri) {
  RequestTarget out;
  // The fragment goes first, so a "?" or "://" behind the "#" is not taken for a delimiter.
  if (auto hash = uri.find('#'); hash != std::string_view::npos) uri = uri.substr(0, hash);
  std::size_t start = 0;
  if (auto scheme = uri.find("://"); scheme != std::string_view::npos) {
    start = uri.find('/', scheme + 3);
    if (start == std::string_view::npos) start = uri.size();
  }
  std::string_view rest = uri.substr(start);
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    out.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  out.path = rest.empty() ? "/" : std::string(rest);
  return out;
}

}  // namespace velmora::platform
