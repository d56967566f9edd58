#pragma once
#include <string>

namespace velmora::http {

// The value of an environment variable, "" when unset.
std::string envValue(const char* name);
// Whether any of the proxy variables libcurl reads is set.
bool anyProxyVariable();
// The desktop's proxy for `url` through GIO ("" when direct or unknown). May block (PAC).
std::string systemProxyFor(const std::string& url);

}  // namespace velmora::http
