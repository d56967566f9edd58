// "plugin:opener|open_url": addresses in the opener's scope go to the desktop's default handler
// for their scheme (GIO), never through a shell command line.
#include <gio/gio.h>

#include "families.h"
#include "opener_links_js.h"
#include "permissions/acl.h"
#include "permissions/refusals.h"
#include "permissions/url_pattern.h"

namespace velmora::families {
namespace {

// GIO says "Operation not supported" when nothing handles the scheme: say what that means.
std::string launchFailure(const GError* error, const std::string& url) {
  if (!error || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND))
    return "no application is set to open " + url;
  return std::string("could not open ") + url + ": " + error->message;
}

class OpenerFamily final : public shell::CommandFamily {
 public:
  OpenerFamily(bool interceptLinks, const permissions::UrlScope* scope) : interceptLinks_(interceptLinks), scope_(scope) {}
  std::string_view name() const override { return "opener"; }
  std::string startScript() const override { return interceptLinks_ ? std::string(kOpenerLinksJs) : std::string(); }

  bool invoke(std::string_view command, const bridge::CallPtr& call) override {
    if (command != "open_url") return false;
    auto url = call->arg<std::string>("url");
    // A program named by the page would let page input choose what runs: not offered.
    if (call->optArg<std::string>("with")) return call->reject("opening with a named program is not allowed"), true;
    if (!scope_ || !permissions::urlInScope(*scope_, url)) return call->reject(permissions::refusal::openUrlNotAllowed(url)), true;

    auto* held = new bridge::CallPtr(call);
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer p) {
          std::unique_ptr<bridge::CallPtr> c(static_cast<bridge::CallPtr*>(p));
          GError* error = nullptr;
          if (g_app_info_launch_default_for_uri_finish(result, &error)) {
            (*c)->resolve(nullptr);
          } else {
            (*c)->reject(launchFailure(error, (*c)->arg<std::string>("url")));
            g_clear_error(&error);
          }
        },
        held);
    return true;
  }

 private:
  bool interceptLinks_;
  const permissions::UrlScope* scope_;
};

}  // namespace

std::unique_ptr<shell::CommandFamily> makeOpenerFamily(bool interceptLinks) {
  const permissions::Grant* grant = permissions::Acl::app().find("plugin:opener|open_url");
  return std::make_unique<OpenerFamily>(interceptLinks, grant ? &grant->urls : nullptr);
}

}  // namespace velmora::families
