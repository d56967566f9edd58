/*
 * Parses JSON through a callback that discards containers starting too deep, then reports one of
 * three outcomes. The text is read to its end even after a discard, so a later syntax error still
 * gives NotJson rather than TooDeep.
 */
#include "common/bounded_json.h"

namespace velmora {

BoundedJson parseBoundedJson(std::string_view text, int maxDepth) {
  BoundedJson out;
  bool tooDeep = false;
  std::string currentTopKey;
  using Event = nlohmann::json::parse_event_t;
  nlohmann::json::parser_callback_t bound = [&](int depth, Event event, nlohmann::json& parsed) -> bool {
    if (event == Event::key && depth == 1 && !tooDeep) currentTopKey = parsed.get<std::string>();
    // A container's start event carries its parent's depth. With maxDepth 2, {"a":{"b":[1]}}
    // starts containers at 0, 1 and 2; the array is dropped and topKey becomes "a".
    if ((event == Event::object_start || event == Event::array_start) && depth >= maxDepth) {
      if (!tooDeep) out.topKey = currentTopKey;
      tooDeep = true;
      return false;  // dropped unbuilt; the parser goes on without recursion
    }
    return true;
  };
  try {
    out.value = nlohmann::json::parse(text.begin(), text.end(), bound);
  } catch (const nlohmann::json::exception& e) {
    out.status = BoundedJson::Status::NotJson;
    out.error = e.what();
    out.value = nullptr;
    return out;
  }
  if (tooDeep) {
    out.status = BoundedJson::Status::TooDeep;
    out.value = nullptr;
    return out;
  }
  out.status = BoundedJson::Status::Ok;
  return out;
}

std::string tooDeepText(int maxDepth) { return "nested more than " + std::to_string(maxDepth) + " levels deep"; }

}  // namespace velmora
