#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "capability.h"
#include "permissions/url_pattern.h"

namespace velmora::permissions {

// Literal names (the credential store's entries): deny first, empty allow refuses, then any.
struct NameScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};
bool nameInScope(const NameScope& scope, std::string_view name);

// A granted command with its scope, compiled from the capability.
struct Grant {
  std::string command;
  config::ScopeKind scope = config::ScopeKind::none;
  UrlScope urls;           // scope == url (http family, opener)
  NameScope secretNames;   // scope == secretName
  // scope == downloadsFile: resolveDownloadsWrite(); scope == droppedPaths: DroppedPaths.
};

struct CommandDecision {
  const Grant* grant = nullptr;  // set when allowed; lives as long as the Acl
  std::string refusal;           // "Command <command> not allowed by ACL" otherwise
  bool allowed() const { return grant != nullptr; }
};

// The command check: a deny entry refuses; otherwise an allow entry whose window matches the
// calling window's label and whose origin matches the page's origin grants; otherwise refused.
// Whether a family implements the command is the bridge's question (refusal::commandNotFound).
class Acl {
 public:
  // Throws UnsupportedUrlPattern or std::invalid_argument for a scope it cannot enforce.
  explicit Acl(const config::Capability& capability);

  // `origin` is "scheme://host[:port]" of the calling page (originOf() of its URL).
  CommandDecision check(std::string_view command, std::string_view windowLabel, std::string_view origin) const;

  // The grant of a command regardless of window and origin (nullptr when not granted).
  const Grant* find(std::string_view command) const;

  // Built once from config::appCapability().
  static const Acl& app();

 private:
  std::vector<std::string> windows_, origins_, deny_;
  std::vector<Grant> grants_;
};

}  // namespace velmora::permissions
