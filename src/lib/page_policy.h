#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace velmora::shell {

// The content security policy the page origin's answers carry. Scripts run only from our origin,
// blob: (plug-in modules, imported from object URLs once their text was confirmed or checked),
// the analytics loaders' hosts and index.html's own inline scripts, named by hash; 'unsafe-eval'
// stays for the request scripts of channel models. Styles are left free (the widget set and
// plug-ins inject theirs).
std::string pagePolicy(std::string_view origin, const std::vector<std::string_view>& inlineScriptHashes);

}  // namespace velmora::shell
