// The event, window and resources families that every page of the window can call.
#include "bridge.h"

namespace velmora::bridge {
namespace {

bool validEventName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

class EventFamily final : public shell::CommandFamily {
 public:
  explicit EventFamily(Bridge& bridge) : bridge_(bridge) {}
  std::string_view name() const override { return "event"; }
  bool invoke(std::string_view command, const CallPtr& call) override {
    if (command == "listen") {
      auto event = call->arg<std::string>("event");
      auto handler = call->arg<std::uint32_t>("handler");
      // Thrown before listen(), so a bad name leaves no entry; dispatch() turns the exception into
      // a rejection.
      if (!validEventName(event)) throw InvalidArgs("event", "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
      // The page needs the returned id to unlisten; the handler id does not serve for that.
      call->resolve(bridge_.listen(event, handler));
      return true;
    }
    if (command == "unlisten") {
      auto event = call->arg<std::string>("event");
      auto eventId = call->arg<std::uint32_t>("eventId");
      bridge_.unlisten(event, eventId);
      // Resolves even if nothing was registered, so unlistening twice is no error.
      call->resolve(nullptr);
      return true;
    }
    return false;
  }

 private:
  Bridge& bridge_;
};

class WindowFamily final : public shell::CommandFamily {
 public:
  explicit WindowFamily(Bridge& bridge) : bridge_(bridge) {}
  std::string_view name() const override { return "window"; }
  bool invoke(std::string_view command, const CallPtr& call) override {
    if (command == "scale_factor") {
      // The cast makes the JSON value a floating-point number, although the bridge reports an int.
      call->resolve(static_cast<double>(bridge_.scaleFactor()));
      return true;
    }
    return false;
  }

 private:
  Bridge& bridge_;
};

class ResourcesFamily final : public shell::CommandFamily {
 public:
  explicit ResourcesFamily(Bridge& bridge) : bridge_(bridge) {}
  std::string_view name() const override { return "resources"; }
  bool invoke(std::string_view command, const CallPtr& call) override {
    if (command != "close") return false;
    auto rid = call->arg<std::uint32_t>("rid");
    if (!bridge_.resources().close(rid)) {
      call->reject(invalidResourceText(rid));
    } else {
      call->resolve(nullptr);
    }
    // True even after a rejection: it means the command was handled, while false would send
    // dispatch() on to its not-found reply.
    return true;
  }

 private:
  Bridge& bridge_;
};

}  // namespace

// Each family keeps a reference to the bridge that owns it, and the bridge's destructor clears the
// families before its other members go.
void addBuiltinFamilies(Bridge& bridge) {
  bridge.addFamily(std::make_unique<EventFamily>(bridge));
  bridge.addFamily(std::make_unique<WindowFamily>(bridge));
  bridge.addFamily(std::make_unique<ResourcesFamily>(bridge));
}

}  // namespace velmora::bridge
