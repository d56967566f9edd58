#include "page_policy.h"

namespace velmora::shell {
namespace {
// The hosts of the loaders ui/app/analytics.ts adds when an identifier is configured.
constexpr std::string_view kAnalyticsLoaders[] = {"https://www.googletagmanager.com", "https://hm.baidu.com"};
}  // namespace

std::string pagePolicy(std::string_view origin, const std::vector<std::string_view>& inlineScriptHashes) {
  std::string policy = "script-src ";
  policy.append(origin).append(" blob: 'unsafe-eval'");
  for (std::string_view hash : inlineScriptHashes) policy.append(" ").append(hash);
  for (std::string_view host : kAnalyticsLoaders) policy.append(" ").append(host);
  // No plug-in element may bring a script of its own in by another door.
  policy.append("; object-src 'none'");
  return policy;
}

}  // namespace velmora::shell
