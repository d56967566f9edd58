/*
 * Covers the builder's family list, its invoke key and the Z85 encoder behind that key. The list
 * tests look only at names and order, so no command is invoked.
 */
#include "lib/shell_builder.h"

#include <gtest/gtest.h>

#include <set>

#include "lib/z85.h"

using namespace velmora::shell;

namespace {
// A family that knows no command. The tag tells two instances with the same name apart.
class Fake final : public CommandFamily {
 public:
  Fake(std::string n, int tag) : n_(std::move(n)), tag(tag) {}
  std::string_view name() const override { return n_; }
  bool invoke(std::string_view, const velmora::bridge::CallPtr&) override { return false; }
  std::string n_;
  int tag;
};
std::vector<std::string> names(const ShellBuilder& b) {
  std::vector<std::string> out;
  for (const auto& f : b.families()) out.emplace_back(f->name());
  return out;
}
}  // namespace

TEST(ShellBuilder, RegistersTheFourFamiliesInOrder) {
  ShellBuilder b;
  registerDefaultFamilies(b);
  EXPECT_EQ(names(b), (std::vector<std::string>{"opener", "updater", "http", "fs"}));
}

TEST(ShellBuilder, RegisteringANameAgainReplacesItAtTheEnd) {
  ShellBuilder b;
  b.registerFamily(std::make_unique<Fake>("a", 1));
  b.registerFamily(std::make_unique<Fake>("b", 2));
  b.registerFamily(std::make_unique<Fake>("a", 3));
  EXPECT_EQ(names(b), (std::vector<std::string>{"b", "a"}));
  // The name alone can't show which "a" survived; tag 3 proves it is the later one. The cast holds
  // because this test registers nothing but Fake objects.
  EXPECT_EQ(static_cast<const Fake&>(*b.families().back()).tag, 3);
}

TEST(ShellBuilder, InvokeKeyIsTwentyZ85CharactersAndFreshEachTime) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::set<std::string> seen;
  // Each round makes a new builder, so 20 distinct keys at the end mean none was reused.
  for (int i = 0; i < 20; ++i) {
    ShellBuilder b;
    ASSERT_EQ(b.invokeKey().size(), 20u);
    EXPECT_EQ(b.invokeKey().find_first_not_of(alphabet), std::string::npos);
    seen.insert(b.invokeKey());
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(Z85, MatchesTheReferenceVector) {
  // The example of the ZeroMQ Z85 definition.
  const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85Encode(hello), "HelloWorld");
  // Three bytes are not a multiple of four, and the encoder throws instead of padding.
  const std::uint8_t odd[] = {1, 2, 3};
  EXPECT_THROW(z85Encode(odd), std::invalid_argument);
}
