#pragma once
#include <string>
#include <string_view>

namespace velmora::platform {

struct RequestTarget {
  std::string path;   // still percent-encoded, as sent
  std::string query;  // without "?"
};

// Splits "scheme://authority/path?query#fragment" as sent, without decoding or validating
// escapes: a malformed escape stays in the path for the handler to refuse, so the request is
// never mistaken for one of the page's root.
RequestTarget splitRequestUri(std::string_view uri);

}  // namespace velmora::platform
