// Test build only: commands that let the end-to-end suite exercise the bridge itself.
#include "test_family.h"

#include <algorithm>
#include <thread>

namespace velmora::bridge {
namespace {

// The switch has no default, so "?" answers just for a value outside the six listed.
const char* actionName(platform::FileDropTracker::Action a) {
  using A = platform::FileDropTracker::Action;
  switch (a) {
    case A::Pass: return "pass";
    case A::RequestData: return "request-data";
    case A::Accept: return "accept";
    case A::Finish: return "finish";
    case A::Reject: return "reject";
    case A::Wait: return "wait";
  }
  return "?";
}

// A branch of invoke that handles its command returns true; false tells the caller that the name
// is not one of these. attach() has to run before "channel", "close_window" or "file_drop", since
// those dereference host_.
class TestFamily final : public shell::CommandFamily {
 public:
  TestFamily(platform::FileDropTracker* drops, std::string invokeKey) : drops_(drops), invokeKey_(std::move(invokeKey)) {}
  std::string_view name() const override { return "test"; }
  void attach(Host& host) override { host_ = &host; }
  bool invoke(std::string_view command, const CallPtr& call) override {
    if (command == "channel") {
      // Sends `count` messages from another thread, then the end marker.
      auto id = Channel::parseId(call->args().value("onEvent", nlohmann::json()));
      if (!id) throw InvalidArgs("onEvent", "expected a channel");
      auto count = call->arg<int>("count");
      auto channel = std::make_shared<Channel>(*host_, *id);
      // The thread outlives this invoke, so the lambda holds its own copies of the channel and the
      // call. With count 3 it sends {"n":0}, {"n":1}, {"n":2}, then the end marker, and then
      // resolves with 3. A count of zero or less sends just the end marker before resolving.
      std::thread([channel, count, call] {
        for (int i = 0; i < count; ++i) channel->send({{"n", i}});
        channel->end();
        call->resolve(count);
      }).detach();
      return true;
    }
    if (command == "invoke_key") {
      call->resolveText(invokeKey_);
      return true;
    }
    if (command == "close_window") {
      // Answered first, because the window that carries the reply may be gone once the close is
      // requested.
      call->resolve(nullptr);
      host_->requestWindowClose();
      return true;
    }
    if (command == "echo_bytes") {
      Bytes body = call->takeRawBody();
      // Reversing shows that the bytes really made the round trip: 1, 2, 3 comes back as 3, 2, 1.
      std::reverse(body.begin(), body.end());
      call->resolveBytes(std::move(body));
      return true;
    }
    if (command == "bytes") {
      // `size` pattern bytes, for measuring what the bridge itself carries.
      Bytes body(call->arg<std::size_t>("size"));
      // The pattern repeats every 251 bytes, out of step with power-of-two blocks: byte 250 is
      // 250, byte 251 is 0 and byte 256 is 5, so a shifted or repeated block shows up.
      for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i % 251);
      call->resolveBytes(std::move(body));
      return true;
    }
    if (command == "sink") {
      call->resolve(call->takeRawBody().size());
      return true;
    }
    // Without a tracker this falls through to false, as for an unknown command.
    if (command == "file_drop" && drops_) {
      // Feeds the window's drop tracker the calls the window system makes for a drag from
      // another program: {"steps": [{"motion": [x, y]}, {"data": [paths]}, {"leave": true},
      // {"flush": true}, {"drop": [x, y]}], "scale"?: n}; positions in logical pixels.
      const auto& steps = call->args().value("steps", nlohmann::json::array());
      if (!steps.is_array()) throw InvalidArgs("steps", "expected a list");
      const int scale = call->optArg<int>("scale").value_or(host_->scaleFactor());
      nlohmann::json actions = nlohmann::json::array();
      for (const auto& step : steps) {
        // One action is recorded per step, and the first matching key wins: a step with both
        // "motion" and "drop" runs just the motion. For "leave" and "flush" the key alone counts,
        // whatever its value.
        if (step.contains("motion")) {
          actions.push_back(actionName(drops_->motion(step["motion"][0].get<double>(), step["motion"][1].get<double>(), scale)));
        } else if (step.contains("data")) {
          actions.push_back(actionName(drops_->dataReceived(step["data"].get<std::vector<std::string>>())));
        } else if (step.contains("leave")) {
          actions.push_back(actionName(drops_->leave()));
        } else if (step.contains("flush")) {
          actions.push_back(drops_->flushLeave() ? "left" : "kept");
        } else if (step.contains("drop")) {
          actions.push_back(actionName(drops_->drop(step["drop"][0].get<double>(), step["drop"][1].get<double>(), scale)));
        } else {
          // Also reached by a step that is not an object. Steps before it have already changed the
          // tracker, and their actions are not returned.
          throw InvalidArgs("steps", "unknown step " + step.dump());
        }
      }
      call->resolve(actions);
      return true;
    }
    return false;
  }

 private:
  Host* host_ = nullptr;
  platform::FileDropTracker* drops_ = nullptr;
  std::string invokeKey_;
};

}  // namespace

std::unique_ptr<shell::CommandFamily> makeTestFamily(platform::FileDropTracker* drops, std::string invokeKey) {
  return std::make_unique<TestFamily>(drops, std::move(invokeKey));
}

}  // namespace velmora::bridge
