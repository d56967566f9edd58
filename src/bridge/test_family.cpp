// Test build only: commands that let the end-to-end suite exercise the bridge itself.
#include "test_family.h"

#include <algorithm>
#include <thread>

namespace velmora::bridge {
namespace {

class TestFamily final : public shell::CommandFamily {
 public:
  std::string_view name() const override { return "test"; }
  void attach(Host& host) override { host_ = &host; }
  bool invoke(std::string_view command, const CallPtr& call) override {
    if (command == "channel") {
      // Sends `count` messages from another thread, then the end marker.
      auto id = Channel::parseId(call->args().value("onEvent", nlohmann::json()));
      if (!id) throw InvalidArgs("onEvent", "expected a channel");
      auto count = call->arg<int>("count");
      std::thread([host = host_, id = *id, count, call] {
        Channel channel(*host, id);
        for (int i = 0; i < count; ++i) channel.send({{"n", i}});
        channel.end();
        call->resolve(count);
      }).detach();
      return true;
    }
    if (command == "close_window") {
      call->resolve(nullptr);
      host_->requestWindowClose();
      return true;
    }
    if (command == "echo_bytes") {
      Bytes body = call->takeRawBody();
      std::reverse(body.begin(), body.end());
      call->resolveBytes(std::move(body));
      return true;
    }
    if (command == "bytes") {
      // `size` pattern bytes, for measuring what the bridge itself carries.
      Bytes body(call->arg<std::size_t>("size"));
      for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i % 251);
      call->resolveBytes(std::move(body));
      return true;
    }
    if (command == "sink") {
      call->resolve(call->takeRawBody().size());
      return true;
    }
    return false;
  }

 private:
  Host* host_ = nullptr;
};

}  // namespace

std::unique_ptr<shell::CommandFamily> makeTestFamily() { return std::make_unique<TestFamily>(); }

}  // namespace velmora::bridge
