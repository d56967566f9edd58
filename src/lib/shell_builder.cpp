/*
 * Collects the command families and draws the key for bridge calls before the application is built
 * from them.
 */
#include "shell_builder.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "families/families.h"
#include "z85.h"

namespace velmora::shell {

ShellBuilder::ShellBuilder() {
  // A return of 1 means already initialized, so only a negative value is a failure.
  if (sodium_init() < 0) throw std::runtime_error("the random source is not available");
  std::array<std::uint8_t, 16> key{};
  randombytes_buf(key.data(), key.size());
  // Z85 turns each 4 bytes into 5 characters, so 16 bytes give 20.
  invokeKey_ = z85Encode(key);
  sodium_memzero(key.data(), key.size());
}

ShellBuilder& ShellBuilder::registerFamily(std::unique_ptr<CommandFamily> family) {
  if (!family) throw std::invalid_argument("valid plugin");
  std::string name(family->name());
  // Removing before appending keeps names unique.
  std::erase_if(families_, [&](const auto& f) { return f->name() == name; });
  families_.push_back(std::move(family));
  return *this;
}

void registerDefaultFamilies(ShellBuilder& builder) {
  builder.registerFamily(families::makeOpenerFamily(/*interceptLinks=*/true));
  builder.registerFamily(families::makeUpdaterFamily());
  builder.registerFamily(families::makeHttpFamily());
  builder.registerFamily(families::makeFsFamily());
}

}  // namespace velmora::shell
