#pragma once
#include <webkit2/webkit2.h>

#include <memory>

#include "platform/web_window.h"

namespace velmora::platform {

// One request of the web view to the page scheme, its body read at once; answered once from
// any thread (carried to the main loop), or failed when dropped unanswered.
std::shared_ptr<SchemeRequest> makeGtkSchemeRequest(WebKitURISchemeRequest* request, bool fromPage);

}  // namespace velmora::platform
