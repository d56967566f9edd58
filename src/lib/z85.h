#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace velmora::shell {
// Z85 (ZeroMQ base-85) encoding; the input length must be a multiple of 4.
std::string z85Encode(std::span<const std::uint8_t> bytes);
}  // namespace velmora::shell
