#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::updater {

struct Rfc3339Time {
  std::int64_t unixSeconds = 0;   // the instant, UTC
  std::uint32_t nanoseconds = 0;  // fraction digits beyond the ninth are dropped
  int offsetMinutes = 0;          // the offset written in the text ("Z": 0)
};

// Strict "date-time" of RFC 3339 section 5.6: "YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)".
// "T" and "Z" may be lower case; a space separator, a missing zone or an impossible date is
// refused. Second 60 is admitted for leap seconds.
std::optional<Rfc3339Time> parseRfc3339(std::string_view text);

}  // namespace velmora::updater
