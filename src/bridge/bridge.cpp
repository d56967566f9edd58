/*
 * Turns scheme requests from the web view into command calls, and sends events and channel
 * messages back as scripts. handle() checks where a request came from and parses its arguments;
 * dispatch() checks the key and the access callback, then picks a family; the call's sink writes
 * the response through sendReply(). The other way, emit() looks up the listeners and deliver()
 * posts a script to the main loop, which drops it once the document number has moved on. eventsMu_
 * guards the listener table.
 */
#include "bridge.h"

#include <sodium.h>

#include "assets/asset_table.h"
#include "bridge_start_js.h"
#include "common/bounded_json.h"
#include "common/log.h"
#include "permissions/refusals.h"
#include "platform/web_window.h"
#include "velmora/build_settings.h"

namespace velmora::bridge {

Bridge::Bridge(std::string invokeKey, const config::Context& context, AccessCheck access,
               std::vector<std::unique_ptr<shell::CommandFamily>> families)
    : invokeKey_(std::move(invokeKey)), context_(context), access_(std::move(access)), families_(std::move(families)) {}

Bridge::~Bridge() {
  // Families end their own threads first, while the resources and events they use still exist.
  window_ = nullptr;
  // Cleared by hand because members are destroyed in reverse order of declaration, which would
  // take resources_ and listeners_ away before families_.
  families_.clear();
  // Unlike a plain memset before a free, sodium_memzero is not optimised away.
  sodium_memzero(invokeKey_.data(), invokeKey_.size());
}

std::string Bridge::startScript() const {
  std::string script(kBridgeStartJs);
  const std::string token = "__INVOKE_KEY__";
  // Searches from the end, so just the last occurrence of the token is replaced.
  auto at = script.rfind(token);
  // The key is inserted as a JSON string literal, never pasted raw.
  script.replace(at, token.size(), nlohmann::json(invokeKey_).dump());
  return script;
}

// rfind with position 0 is a prefix test. It is wider than kInvokePath: "/__bridge/other" counts
// as a bridge request too, and handle() then answers it with the refusal.
bool Bridge::isBridgeRequest(const platform::SchemeRequest& r) { return r.path().rfind("/__bridge/", 0) == 0; }

namespace {

// Runs on whichever thread settles the call. An Error becomes status 400 with its text as the
// body; the other kinds answer 200.
void sendReply(const std::shared_ptr<platform::SchemeRequest>& request, Reply reply) {
  platform::Headers headers = {{"access-control-allow-origin", std::string(settings::kPageOrigin)},
                               {"cache-control", "no-store"}};
  int status = 200;
  std::vector<std::uint8_t> body;
  switch (reply.kind) {
    case Reply::Kind::Json: {
      headers.emplace_back("content-type", "application/json");
      // The replace handler turns invalid UTF-8 into U+FFFD; the default one would throw here and
      // leave the request unanswered.
      std::string text = reply.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      body.assign(text.begin(), text.end());
      break;
    }
    case Reply::Kind::Text:
      headers.emplace_back("content-type", "text/plain; charset=utf-8");
      body.assign(reply.text.begin(), reply.text.end());
      break;
    case Reply::Kind::Bytes:
      headers.emplace_back("content-type", "application/octet-stream");
      body = std::move(reply.bytes);
      break;
    case Reply::Kind::Stream:
      headers.emplace_back("content-type", "application/octet-stream");
      // Returns at once, since the respond() after the switch would answer the same request a
      // second time.
      request->respondStream(status, std::move(headers), std::move(reply.stream));
      return;
    case Reply::Kind::Error:
      status = 400;
      headers.emplace_back("content-type", "text/plain; charset=utf-8");
      body.assign(reply.text.begin(), reply.text.end());
      break;
  }
  request->respond(status, std::move(headers), std::move(body));
}

// sodium_memcmp needs equal lengths, hence the size test first. It takes the same time wherever
// the strings differ, so timing does not tell how much of a key matched.
bool keysEqual(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// The web view does not say which frame sent a request: a frame inside the page reaches the
// same view, so the request's own headers tell it apart. A cross-origin request always carries
// its Origin ("null" for data: and sandboxed frames); the web view sends none on a same-origin
// one, which then must name a page-origin document as its referrer. Preflights are refused.
bool Bridge::fromOurPage(const platform::SchemeRequest& r) {
  if (r.method() != "POST" || !r.fromPageOrigin()) return false;
  const std::string origin(settings::kPageOrigin);
  int origins = 0, referrers = 0;
  bool originOurs = false, referrerOurs = false;
  // Occurrences are counted because each repeat overwrites the flag: with two Origin headers, the
  // last alone would decide.
  for (const auto& [name, value] : r.headers()) {
    if (name == "origin") ++origins, originOurs = value == origin;
    if (name == "referer") ++referrers, referrerOurs = value.size() > origin.size() && value.compare(0, origin.size(), origin) == 0 && value[origin.size()] == '/';
  }
  if (origins > 1 || referrers > 1) return false;
  // An Origin decides alone, so "null" is refused even beside a referrer of the page.
  if (origins == 1) return originOurs;
  return referrers == 1 && referrerOurs;
}

void Bridge::handle(const std::shared_ptr<platform::SchemeRequest>& request) {
  std::optional<std::string> command;
  // "/__bridge/invoke/plugin%3Acount%7Crun" gives "plugin:count|run". Another path or a malformed
  // escape leaves the command empty, which is refused below.
  if (request->path().rfind(kInvokePath, 0) == 0)
    command = assets::strictPercentDecode(std::string_view(request->path()).substr(kInvokePath.size()));
  if (!command || !fromOurPage(*request)) {
    sendReply(request, {Reply::Kind::Error, {}, std::string(kRefusal), {}});
    return;
  }

  std::optional<std::string> key;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> argHeaders;
  // Names are compared in lower case. The prefix "velmora-arg-" has 12 characters, so
  // "velmora-arg-path" is kept as "path".
  for (const auto& [name, value] : request->headers()) {
    if (name == "velmora-invoke-key") key = value;
    else if (name == "content-type") contentType = value;
    else if (name.rfind("velmora-arg-", 0) == 0) argHeaders.emplace_back(name.substr(12), value);
  }

  json args = json::object();
  std::optional<Bytes> raw;
  // A prefix test, so parameters after the type are accepted. Raw bytes are moved out of the
  // request and args stays an empty object.
  if (contentType.rfind("application/octet-stream", 0) == 0) {
    raw = request->takeBody();
  } else if (!request->body().empty()) {
    const auto& body = request->body();
    BoundedJson parsed = parseBoundedJson(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (parsed.status == BoundedJson::Status::TooDeep) {
      sendReply(request, {Reply::Kind::Error, {}, invalidArgsText(*command, InvalidArgs(parsed.topKey, tooDeepText())), {}});
      return;
    }
    if (parsed.status != BoundedJson::Status::Ok) {
      sendReply(request, {Reply::Kind::Error, {}, "invalid args for command `" + *command + "`: the arguments are not JSON", {}});
      return;
    }
    args = std::move(parsed.value);
  }
  // The sink holds the request by shared_ptr, so it lives until the call settles, even if a family
  // answers later from another thread.
  auto call = std::make_shared<Call>(*command, std::move(args), std::move(raw), std::move(argHeaders),
                                     [request](Reply reply) { sendReply(request, std::move(reply)); });
  dispatch(*command, key, call);
}

void Bridge::dispatch(const std::string& command, const std::optional<std::string>& key, CallPtr call) {
  // The refusal names neither key: the caller that lacks it must not learn it.
  if (!key || !keysEqual(*key, invokeKey_)) {
    log::warn("refused a bridge call with an invalid invoke key");
    call->reject("invalid invoke key");
    return;
  }
  // An unset access_ grants every command; otherwise a returned text is the refusal and goes to
  // the caller unchanged.
  if (auto refusal = access_ ? access_(command) : std::optional<std::string>{}) {
    call->reject(*refusal);
    return;
  }
  // "plugin:event|listen" splits into family "event" and name "listen". Without the prefix or the
  // bar both stay empty, and the lookup normally ends in the not-found reply.
  std::string_view rest = command;
  std::string familyName, name;
  if (rest.rfind("plugin:", 0) == 0) {
    rest.remove_prefix(7);
    auto bar = rest.find('|');
    if (bar != std::string_view::npos) {
      familyName = std::string(rest.substr(0, bar));
      name = std::string(rest.substr(bar + 1));
    }
  }
  for (const auto& family : families_) {
    if (family->name() != familyName) continue;
    // InvalidArgs derives from std::runtime_error, so it must be caught first or its message would
    // lose the argument and command names. A false return means the family does not know the
    // command.
    try {
      if (family->invoke(name, call)) return;
    } catch (const InvalidArgs& e) {
      call->reject(invalidArgsText(command, e));
      return;
    } catch (const std::exception& e) {
      call->reject(e.what());
      return;
    }
    break;
  }
  call->reject(permissions::refusal::commandNotFound(command));
}

void Bridge::deliver(std::uint64_t document, std::uint32_t callbackId, nlohmann::json payload) {
  // The && guard makes the script do nothing in a document that has not defined the function.
  std::string script = "window.__VELMORA_DELIVER__&&window.__VELMORA_DELIVER__(" + std::to_string(callbackId) + "," +
                       payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
  platform::postToMainLoop([this, document, script = std::move(script)] {
    // Checked when it runs: a navigation in between ends the document it was meant for.
    if (window_ && document == document_.load() && window_->showsPageDocument()) window_->evaluateScript(script);
  });
}

void Bridge::documentChanged() {
  document_.fetch_add(1);
  std::lock_guard lock(eventsMu_);
  listeners_.clear();
}

// Passes the bridge's own key, so the key check succeeds, but access_ still applies. Results are
// dropped and errors are only logged.
void Bridge::invokeFromHost(const std::string& command, nlohmann::json args) {
  auto call = std::make_shared<Call>(command, std::move(args), std::nullopt, std::vector<std::pair<std::string, std::string>>{},
                                     [command](Reply reply) {
                                       if (reply.kind == Reply::Kind::Error) log::warn("%s: %s", command.c_str(), reply.text.c_str());
                                     });
  dispatch(command, invokeKey_, call);
}

void Bridge::emit(const std::string& event, nlohmann::json payload) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> targets;
  // Read before the table: if a navigation comes in between, the deliveries carry the old number
  // and are dropped.
  const std::uint64_t document = document_.load();
  {
    std::lock_guard lock(eventsMu_);
    auto it = listeners_.find(event);
    if (it == listeners_.end()) return;
    // Copied out so that the lock is not held while payloads are serialised and posted.
    for (const auto& [eventId, handler] : it->second) targets.emplace_back(eventId, handler);
  }
  for (const auto& [eventId, handler] : targets) deliver(document, handler, {{"event", event}, {"id", eventId}, {"payload", payload}});
}

void Bridge::addFamily(std::unique_ptr<shell::CommandFamily> family) {
  std::string name(family->name());
  // A later family replaces one of the same name, which would otherwise win, as dispatch() stops
  // at the first match.
  std::erase_if(families_, [&](const auto& f) { return f->name() == name; });
  families_.push_back(std::move(family));
}

void Bridge::attachFamilies() {
  for (auto& f : families_) f->attach(*this);
}

int Bridge::scaleFactor() { return window_ ? window_->scaleFactor() : 1; }

std::uint32_t Bridge::listen(const std::string& event, std::uint32_t handlerId) {
  std::lock_guard lock(eventsMu_);
  // The counter is not reset by documentChanged(), so an id left from an earlier document does not
  // hit a new subscription.
  std::uint32_t id = nextEventId_++;
  listeners_[event][id] = handlerId;
  return id;
}

void Bridge::unlisten(const std::string& event, std::uint32_t eventId) {
  std::lock_guard lock(eventsMu_);
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(eventId);
  // Drops the emptied entry, so emit() returns early and unused names do not pile up. Unknown
  // events and ids are ignored.
  if (it->second.empty()) listeners_.erase(it);
}


}  // namespace velmora::bridge
