#include "permissions/acl.h"

#include <algorithm>
#include <stdexcept>

#include "permissions/refusals.h"

namespace velmora::permissions {
namespace {

bool listed(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

Grant compile(const config::CommandPermission& p) {
  using config::ScopeKind;
  Grant g;
  g.command = p.command;
  g.scope = p.scope;
  const bool noEntries = p.entries.allow.empty() && p.entries.deny.empty();
  switch (p.scope) {
    case ScopeKind::none:
    case ScopeKind::droppedPaths:
      if (!noEntries) throw std::invalid_argument("scope entries are not supported for " + p.command);
      break;
    case ScopeKind::url:
      g.urls = UrlScope::compile(p.entries);
      break;
    case ScopeKind::downloadsFile:
      // The only path pattern the write check implements.
      if (p.entries.allow != std::vector<std::string>{std::string(config::kDownloadsFilePattern)} ||
          !p.entries.deny.empty())
        throw std::invalid_argument("unsupported path scope for " + p.command);
      break;
    case ScopeKind::secretName:
      g.secretNames = {p.entries.allow, p.entries.deny};
      break;
  }
  return g;
}

}  // namespace

bool nameInScope(const NameScope& scope, std::string_view name) {
  if (listed(scope.deny, name)) return false;
  return listed(scope.allow, name);
}

Acl::Acl(const config::Capability& capability)
    : windows_(capability.windows), origins_(capability.origins), deny_(capability.deny) {
  for (const auto& p : capability.allow) {
    if (find(p.command)) throw std::invalid_argument("command granted twice: " + p.command);
    grants_.push_back(compile(p));
  }
}

const Grant* Acl::find(std::string_view command) const {
  for (const auto& g : grants_)
    if (g.command == command) return &g;
  return nullptr;
}

CommandDecision Acl::check(std::string_view command, std::string_view windowLabel, std::string_view origin) const {
  const bool caller = listed(windows_, windowLabel) && listed(origins_, origin);
  if (caller && !listed(deny_, command)) {
    if (const Grant* g = find(command)) return {g, {}};
  }
  return {nullptr, refusal::commandNotAllowed(command)};
}

const Acl& Acl::app() {
  static const Acl acl(config::appCapability());
  return acl;
}

}  // namespace velmora::permissions
