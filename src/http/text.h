#pragma once
#include <cctype>
#include <string>
#include <string_view>

namespace velmora::http {

// ASCII lower case: header names, schemes and hosts.
inline std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace velmora::http
