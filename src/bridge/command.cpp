/*
 * Carries one command's arguments in and exactly one answer out: every resolve variant and
 * reject() builds a Reply and passes it to settle(), which lets the first through and ignores the
 * rest.
 */
#include "command.h"

namespace velmora::bridge {

Call::Call(std::string command, json args, std::optional<Bytes> raw, std::vector<std::pair<std::string, std::string>> headers,
           Sink sink)
    : command_(std::move(command)), args_(std::move(args)), raw_(std::move(raw)), headers_(std::move(headers)), sink_(std::move(sink)) {
  // Null or an array becomes an empty object, so arg() can look up names and report a missing key.
  if (!args_.is_object()) args_ = json::object();
}

Call::~Call() {
  // Runs when the last CallPtr goes, so whatever the sink refers to must still exist then.
  if (!settled_) settle({Reply::Kind::Error, {}, "command " + command_ + " ended without an answer", {}});
}

std::optional<std::string> Call::header(std::string_view lowerName) const {
  for (const auto& [k, v] : headers_)
    if (k == lowerName) return v;
  return std::nullopt;
}

void Call::settle(Reply reply) {
  // The atomic exchange lets one thread win when two settle at once.
  if (settled_.exchange(true)) return;
  // Moved out so that what the sink captured, such as the request, is released when this returns.
  Sink sink = std::move(sink_);
  if (sink) sink(std::move(reply));
}

void Call::resolve(json value) { settle({Reply::Kind::Json, std::move(value), {}, {}}); }
void Call::resolveText(std::string text) { settle({Reply::Kind::Text, {}, std::move(text), {}}); }
void Call::resolveBytes(Bytes bytes) { settle({Reply::Kind::Bytes, {}, {}, std::move(bytes)}); }
void Call::resolveStream(OwnedFd stream) {
  Reply reply{Reply::Kind::Stream, {}, {}, {}};
  reply.stream = std::move(stream);
  settle(std::move(reply));
}
void Call::reject(std::string text) { settle({Reply::Kind::Error, {}, std::move(text), {}}); }

std::string invalidArgsText(const std::string& command, const InvalidArgs& e) {
  return "invalid args `" + e.arg + "` for command `" + command + "`: " + e.reason;
}

}  // namespace velmora::bridge
