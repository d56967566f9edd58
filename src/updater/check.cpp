/*
 * Decides whether a release is to be offered to the running version, and builds the request
 * headers and event objects around that. runCheck() expands and tests all endpoints first, then
 * asks them one at a time through the caller's fetch function and hands each reply to
 * evaluateEndpointResponse(). That parses the body into a Manifest, compares versions and picks
 * the installer entry for this platform. While the manifest is parsed, errors travel as
 * exceptions; from evaluateEndpointResponse() outwards they are failed Results. No state is kept
 * between calls.
 */
#include "updater/check.h"

#include <algorithm>
#include <cctype>

#include "common/bounded_json.h"
#include "updater/download.h"
#include "updater/rfc3339.h"

namespace velmora::updater {
namespace {

using nlohmann::json;

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The casts are needed because std::tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The search goes on behind the inserted text, so a value that contains the pattern itself is not
// expanded again and cannot loop forever.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

// Each caller header first removes the entries of the same name and is then appended, so it keeps
// its own spelling, and of two caller headers with one name the later stays. With the default
// Accept and a caller's "accept", only "accept" is left.
Headers withDefaults(Headers defaults, const Headers& caller, const config::SemVer& current) {
  for (const auto& [name, value] : caller) {
    auto same = [&](const auto& h) { return iequals(h.first, name); };
    defaults.erase(std::remove_if(defaults.begin(), defaults.end(), same), defaults.end());
    defaults.emplace_back(name, value);
  }
  bool hasAgent = std::any_of(defaults.begin(), defaults.end(), [](const auto& h) { return iequals(h.first, "User-Agent"); });
  if (!hasAgent) defaults.emplace_back("User-Agent", updaterUserAgent(current));
  return defaults;
}

// Fails the deserialisation with a reason.
struct Bad {
  std::string reason;
};

// A missing member and an explicit null both give no value. Any other type throws, so even an
// optional field of the wrong type rejects the whole manifest.
std::optional<std::string> optionalString(const json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw Bad{std::string("invalid type for `") + key + "`: expected a string"};
  return it->get<std::string>();
}

struct Manifest {
  config::SemVer version;
  std::string versionText;
  std::optional<std::string> notes, pubDate, url, signature;
  std::optional<json> platforms;  // object of {url, signature}
};

config::SemVer parseVersionField(const std::string& text) {
  std::string_view v = text;
  if (!v.empty() && v.front() == 'v') v.remove_prefix(1);  // "v1.2.3" is common in release tags
  auto parsed = config::parseSemVer(v);
  if (!parsed) throw Bad{"invalid version `" + text + "`: not a semantic version"};
  return *parsed;
}

Manifest parseManifest(const json& m) {
  if (!m.is_object()) throw Bad{"expected a JSON object"};
  Manifest out;
  auto version = optionalString(m, "version");
  // Reached when `version` is missing or null; a `version` of the wrong type has already thrown.
  if (!version) version = optionalString(m, "name");
  if (!version) throw Bad{"missing field `version`"};
  out.version = parseVersionField(*version);
  // Written back from the parsed version, so "v0.2.1" is offered as "0.2.1".
  out.versionText = out.version.toString();
  out.notes = optionalString(m, "notes");
  out.pubDate = optionalString(m, "pub_date");
  if (out.pubDate && !parseRfc3339(*out.pubDate))
    throw Bad{"invalid `pub_date` `" + *out.pubDate + "`: not an RFC 3339 date-time"};
  out.url = optionalString(m, "url");
  out.signature = optionalString(m, "signature");
  if (auto it = m.find("platforms"); it != m.end() && !it->is_null()) {
    if (!it->is_object()) throw Bad{"invalid type for `platforms`: expected an object"};
    // Entries for other platforms are checked too, so one malformed entry rejects the manifest for
    // everyone. In return, evaluateEndpointResponse() can read both fields of the chosen entry
    // without testing them.
    for (const auto& [key, entry] : it->items()) {
      if (!entry.is_object()) throw Bad{"invalid platform `" + key + "`: expected an object"};
      for (const char* field : {"url", "signature"}) {
        auto f = entry.find(field);
        if (f == entry.end() || f->is_null()) throw Bad{"platform `" + key + "`: missing field `" + field + "`"};
        if (!f->is_string()) throw Bad{"platform `" + key + "`: invalid type for `" + field + "`: expected a string"};
      }
    }
    out.platforms = *it;
  }
  return out;
}

bool isHttps(std::string_view url) { return url.size() > 8 && iequals(url.substr(0, 8), "https://"); }

}  // namespace

Result<UpdaterSettings> parseUpdaterSettings(const json& u) {
  UpdaterSettings s;
  if (!u.is_object()) return Result<UpdaterSettings>::fail("the updater settings are missing");
  // A missing or null list is no error here; it leaves the endpoints empty, which
  // resolveEndpoints() refuses when a check runs.
  if (auto it = u.find("endpoints"); it != u.end() && !it->is_null()) {
    if (!it->is_array()) return Result<UpdaterSettings>::fail("the updater `endpoints` setting must be a list");
    for (const auto& e : *it) {
      if (!e.is_string()) return Result<UpdaterSettings>::fail("the updater `endpoints` setting must hold texts");
      s.endpoints.push_back(e.get<std::string>());
    }
  }
  if (auto it = u.find("pubkey"); it != u.end() && it->is_string()) s.pubkey = it->get<std::string>();
  // This default also stands when `windows` is not an object or the mode is not a string; only an
  // unknown text fails.
  std::string mode = "passive";
  if (auto w = u.find("windows"); w != u.end() && w->is_object())
    if (auto m = w->find("installMode"); m != w->end() && m->is_string()) mode = m->get<std::string>();
  if (mode == "passive")
    s.installMode = InstallMode::Passive;
  else if (mode == "quiet")
    s.installMode = InstallMode::Quiet;
  else if (mode == "basicUi")
    s.installMode = InstallMode::BasicUi;
  else
    return Result<UpdaterSettings>::fail("unknown updater install mode `" + mode + "`");
  return s;
}

// The order is the preference: the entry for the exact installer kind is tried before the general
// one.
std::vector<std::string> platformKeys(const TargetInfo& t) {
  std::string base = t.target + "-" + t.arch;
  return {base + "-" + t.installerKind, base};
}

std::string expandEndpoint(std::string_view endpoint, const config::SemVer& current, const TargetInfo& t) {
  std::string out(endpoint);
  const std::pair<std::string_view, std::string> keys[] = {
      {"current_version", current.toString()}, {"target", t.target}, {"arch", t.arch}, {"bundle_type", t.installerKind}};
  // Each key is replaced in three spellings: plain, and percent-encoded with upper-case or
  // lower-case hex digits. A key that is not in the list stays in the address as it is.
  for (const auto& [key, value] : keys) {
    std::string k(key);
    replaceAll(out, "{{" + k + "}}", value);
    replaceAll(out, "%7B%7B" + k + "%7D%7D", value);
    replaceAll(out, "%7b%7b" + k + "%7d%7d", value);
  }
  return out;
}

Result<std::vector<std::string>> resolveEndpoints(const std::vector<std::string>& endpoints,
                                                  const config::SemVer& current, const TargetInfo& target) {
  using R = Result<std::vector<std::string>>;
  if (endpoints.empty()) return R::fail(std::string(texts::kNoEndpoints));
  std::vector<std::string> out;
  for (const auto& e : endpoints) {
    std::string url = expandEndpoint(e, current, target);
    // Tested after the expansion, on the address that will really be requested. One bad address
    // fails the whole list, so no endpoint is asked at all.
    if (!isHttps(url)) return R::fail(std::string(texts::kInsecureEndpoint));
    out.push_back(std::move(url));
  }
  return out;
}

std::string updaterUserAgent(const config::SemVer& current) { return "velmora-updater/" + current.toString(); }

Headers checkRequestHeaders(const config::SemVer& current, const Headers& caller) {
  return withDefaults({{"Accept", "application/json"}}, caller, current);
}

Headers downloadRequestHeaders(const config::SemVer& current, const Headers& caller) {
  return withDefaults({{"Accept", "application/octet-stream"}}, caller, current);
}

std::string downloadStatusError(long status) { return "Download request failed with status: " + std::to_string(status); }

json downloadStartedEvent(std::optional<std::uint64_t> contentLength) {
  // Starts as an object because a default json value is null; with an unknown length the event
  // must still carry an empty `data` object.
  json data = json::object();
  if (contentLength) data["contentLength"] = *contentLength;
  return {{"event", "Started"}, {"data", data}};
}

json downloadProgressEvent(std::uint64_t chunkLength) {
  return {{"event", "Progress"}, {"data", {{"chunkLength", chunkLength}}}};
}

json downloadFinishedEvent() { return {{"event", "Finished"}}; }

json updateMetadataJson(const UpdateOffer& o, std::uint32_t rid) {
  json j = {{"rid", rid}, {"currentVersion", o.currentVersion}, {"version", o.version}, {"rawJson", o.rawJson}};
  // Absent values are left out instead of being sent as null.
  if (o.date) j["date"] = *o.date;
  if (o.body) j["body"] = *o.body;
  return j;
}

Result<EndpointVerdict> evaluateEndpointResponse(const config::SemVer& current, long status, std::string_view body,
                                                 const CheckOptions& options) {
  using R = Result<EndpointVerdict>;
  using Kind = EndpointVerdict::Kind;
  // Comes before the range test because 204 lies within 2xx, and its empty body would fail as a
  // manifest.
  if (status == 204) return EndpointVerdict{Kind::NoUpdate, std::nullopt};
  // TryNext lets runCheck() go on to another endpoint, whereas a failed Result below ends the
  // check. A 2xx answer with a broken manifest is therefore final.
  if (status < 200 || status > 299) return EndpointVerdict{Kind::TryNext, std::nullopt};

  json raw;
  Manifest m;
  try {
    BoundedJson parsed = parseBoundedJson(body);
    if (parsed.status == BoundedJson::Status::TooDeep) return R::fail(std::string(texts::kDeserializePrefix) + tooDeepText());
    if (parsed.status != BoundedJson::Status::Ok) return R::fail(std::string(texts::kDeserializePrefix) + parsed.error);
    raw = std::move(parsed.value);
    m = parseManifest(raw);
  } catch (const json::exception& e) {
    return R::fail(std::string(texts::kDeserializePrefix) + e.what());
  } catch (const Bad& b) {
    return R::fail(std::string(texts::kDeserializePrefix) + b.reason);
  }

  auto order = config::compareSemVer(m.version, current);
  // With 0.1.3 running, 0.2.0 is offered either way and 0.1.0 only when downgrades are allowed. An
  // equal version is not offered in either mode.
  bool wanted = options.allowDowngrades ? order != std::strong_ordering::equal : order == std::strong_ordering::greater;
  if (!wanted) return EndpointVerdict{Kind::NoUpdate, std::nullopt};

  UpdateOffer offer;
  offer.currentVersion = current.toString();
  offer.version = m.versionText;
  offer.date = m.pubDate;
  offer.body = m.notes;
  // The manifest fields in m are copies, so its platforms can still be read after raw has been
  // moved away.
  offer.rawJson = std::move(raw);
  // When `platforms` is present it alone decides: a top-level url and signature are not used, even
  // if no key matches.
  if (m.platforms) {
    auto keys = platformKeys(options.target);
    const json* entry = nullptr;
    for (const auto& k : keys)
      if (auto it = m.platforms->find(k); it != m.platforms->end()) {
        entry = &*it;
        break;
      }
    if (!entry) {
      std::string list;
      for (const auto& k : keys) list += (list.empty() ? "" : ", ") + k;
      return R::fail("None of the fallback platforms `" + list + "` were found in the response `platforms` object");
    }
    // On a const json, operator[] requires the key to exist; parseManifest() has made sure of it.
    offer.url = (*entry)["url"].get<std::string>();
    offer.signature = (*entry)["signature"].get<std::string>();
  } else {
    if (!m.url || m.url->empty()) return R::fail(std::string(texts::kUrlNotSet));
    if (!m.signature || m.signature->empty()) return R::fail(std::string(texts::kSignatureNotSet));
    offer.url = *m.url;
    offer.signature = *m.signature;
  }
  return EndpointVerdict{Kind::Offered, std::move(offer)};
}

Result<std::optional<UpdateOffer>> runCheck(const UpdaterSettings& settings, const config::SemVer& current,
                                            const CheckFetch& fetch, const CheckOptions& options,
                                            const Headers& callerHeaders) {
  using R = Result<std::optional<UpdateOffer>>;
  auto urls = resolveEndpoints(settings.endpoints, current, options.target);
  if (!urls) return R::fail(urls.error());
  const Headers headers = checkRequestHeaders(current, callerHeaders);
  for (const auto& url : urls.value()) {
    auto reply = fetch(url, headers);
    // A failed transport says nothing about releases, so the next endpoint gets its turn.
    if (!reply) continue;
    auto verdict = evaluateEndpointResponse(current, reply.value().status, reply.value().body, options);
    if (!verdict) return R::fail(verdict.error());
    switch (verdict.value().kind) {
      case EndpointVerdict::Kind::TryNext:
        // Inside the switch this continues the loop over the endpoints.
        continue;
      case EndpointVerdict::Kind::NoUpdate:
        // The first endpoint that says there is no update settles the check; later ones are not
        // asked.
        return std::optional<UpdateOffer>();
      case EndpointVerdict::Kind::Offered:
        return std::move(verdict.value().offer);
    }
  }
  // Reached when each endpoint either failed in transport or answered with a status outside 2xx.
  return R::fail(std::string(texts::kNoValidRelease));
}

}  // namespace velmora::updater
