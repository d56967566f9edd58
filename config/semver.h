#pragma once
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::config {

// A semantic version as semver.org 2.0.0 defines it.
struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // dot-separated pre-release identifiers
  std::vector<std::string> build;  // build metadata; ignored by ordering

  std::string toString() const;
};

// Parses "1.2.3", "1.2.3-rc.1+build.5". Leading zeros in numeric parts, empty identifiers
// and characters outside [0-9A-Za-z-] are refused.
std::optional<SemVer> parseSemVer(std::string_view text);

// Precedence order: build metadata does not count; a pre-release sorts before its release.
std::strong_ordering compareSemVer(const SemVer& a, const SemVer& b);

}  // namespace velmora::config
