#include "permissions/refusals.h"

namespace velmora::permissions::refusal {
namespace {
std::string join(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string s;
  s.reserve(a.size() + b.size() + c.size());
  s.append(a).append(b).append(c);
  return s;
}
}  // namespace

std::string commandNotFound(std::string_view command) { return join("Command ", command, " not found"); }
std::string commandNotAllowed(std::string_view command) { return join("Command ", command, " not allowed by ACL"); }
std::string urlNotAllowed(std::string_view url) { return join("url not allowed on the configured scope: ", url); }
std::string schemeNotSupported(std::string_view scheme) { return join("scheme ", scheme, " not supported"); }
std::string openUrlNotAllowed(std::string_view url) { return join("Not allowed to open url ", url); }
std::string forbiddenPath(std::string_view path) { return join("forbidden path: ", path); }
std::string cannotTraverse() { return "cannot traverse directory, rewrite the path without the use of `../`"; }
std::string secretNotAllowed(std::string_view name) { return join("secret name not allowed on the configured scope: ", name); }
std::string secretReadsClosed() { return "secret reads are closed for this page"; }

}  // namespace velmora::permissions::refusal
