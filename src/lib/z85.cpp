#include "z85.h"

#include <stdexcept>

namespace velmora::shell {

std::string z85Encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  if (bytes.size() % 4 != 0) throw std::invalid_argument("z85 input must be a multiple of 4 bytes");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t v = (std::uint32_t(bytes[i]) << 24) | (std::uint32_t(bytes[i + 1]) << 16) |
                      (std::uint32_t(bytes[i + 2]) << 8) | std::uint32_t(bytes[i + 3]);
    char block[5];
    for (int k = 4; k >= 0; --k) {
      block[k] = kAlphabet[v % 85];
      v /= 85;
    }
    out.append(block, 5);
  }
  return out;
}

}  // namespace velmora::shell
