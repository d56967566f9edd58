#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Far beyond any real request or manifest, far below what recursive JSON code can take on a
// thread's stack.
inline constexpr int kMaxJsonDepth = 256;

struct BoundedJson {
  enum class Status { Ok, NotJson, TooDeep } status = Status::NotJson;
  nlohmann::json value;  // set when Ok
  std::string topKey;    // TooDeep: the member of the top-level object the deep value sits in
  std::string error;     // NotJson: the parser's text
};

// Parses untrusted JSON without ever building a value nested deeper than `maxDepth`: the
// parser itself is iterative and deep parts are discarded as they are read.
BoundedJson parseBoundedJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// "nested more than 256 levels deep".
std::string tooDeepText(int maxDepth = kMaxJsonDepth);

}  // namespace velmora
