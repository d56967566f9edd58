#include <gtest/gtest.h>

#include <set>

#include "capability.h"
#include "permissions/acl.h"
#include "permissions/refusals.h"
#include "velmora/build_settings.h"

using namespace velmora;
using permissions::Acl;

namespace {
const std::string kOrigin{settings::kPageOrigin};

const std::set<std::string> kGranted{
    "plugin:http|fetch",          "plugin:http|fetch_cancel",   "plugin:http|fetch_send",
    "plugin:http|fetch_read_body", "plugin:http|fetch_cancel_body", "plugin:fs|write_file",
    "plugin:fs|read_file",        "plugin:opener|open_url",     "plugin:updater|check",
    "plugin:updater|download_and_install", "plugin:resources|close", "plugin:event|listen",
    "plugin:event|unlisten",      "plugin:window|scale_factor", "plugin:secret|get",
    "plugin:secret|set",          "plugin:secret|delete",       "plugin:http|fetch_body_chunk",
    "plugin:http|fetch_body_stream", "plugin:http|fetch_body_credit",
    "plugin:secret|close_reads",
};
}  // namespace

TEST(CommandCheck, GrantsExactlyTheListedCommandsToTheMainWindow) {
  std::set<std::string> capability;
  for (const auto& p : config::appCapability().allow) capability.insert(p.command);
  EXPECT_EQ(capability, kGranted);
  EXPECT_TRUE(config::appCapability().deny.empty());

  const Acl& acl = Acl::app();
  for (const auto& command : kGranted) {
    auto d = acl.check(command, "main", kOrigin);
    ASSERT_TRUE(d.allowed()) << command;
    EXPECT_EQ(d.grant->command, command);
  }
}

TEST(CommandCheck, RefusesEverythingElseWithTheAclText) {
  const Acl& acl = Acl::app();
  struct Case {
    std::string command, window, origin;
  } cases[] = {
      {"plugin:fs|remove", "main", kOrigin},
      {"plugin:fs|rename", "main", kOrigin},
      {"plugin:window|set_size", "main", kOrigin},
      {"plugin:shell|execute", "main", kOrigin},
      {"plugin:secret|list", "main", kOrigin},
      {"plugin:http|fetch ", "main", kOrigin},
      {"PLUGIN:HTTP|FETCH", "main", kOrigin},
      {"plugin:http|fetch", "other", kOrigin},
      {"plugin:http|fetch", "Main", kOrigin},
      {"plugin:http|fetch", "main", "https://evil.example"},
      {"plugin:http|fetch", "main", "http://localhost:1420"},
      {"plugin:http|fetch", "main", kOrigin + ":8080"},
      {"plugin:http|fetch", "main", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " / " + c.window + " / " + c.origin);
    auto d = acl.check(c.command, c.window, c.origin);
    EXPECT_FALSE(d.allowed());
    EXPECT_EQ(d.refusal, "Command " + c.command + " not allowed by ACL");
  }
  EXPECT_EQ(permissions::refusal::commandNotFound("plugin:fs|exists"), "Command plugin:fs|exists not found");
}

TEST(CommandCheck, ADenyEntryWinsOverTheAllowEntry) {
  config::Capability c;
  c.windows = {"main"};
  c.origins = {kOrigin};
  c.allow = {{"plugin:event|listen"}, {"plugin:event|unlisten"}};
  c.deny = {"plugin:event|unlisten"};
  Acl acl(c);
  EXPECT_TRUE(acl.check("plugin:event|listen", "main", kOrigin).allowed());
  EXPECT_EQ(acl.check("plugin:event|unlisten", "main", kOrigin).refusal,
            "Command plugin:event|unlisten not allowed by ACL");
}

TEST(CommandCheck, RefusesScopesItCannotEnforce) {
  config::Capability c;
  c.windows = {"main"};
  c.origins = {kOrigin};
  c.allow = {{"plugin:fs|write_file", config::ScopeKind::downloadsFile, {{"$HOME/**"}, {}}}};
  EXPECT_THROW(Acl{c}, std::invalid_argument);
  c.allow = {{"plugin:http|fetch", config::ScopeKind::url, {{"https://*.example.com"}, {}}}};
  EXPECT_THROW(Acl{c}, permissions::UnsupportedUrlPattern);
  c.allow = {{"plugin:event|listen"}, {"plugin:event|listen"}};
  EXPECT_THROW(Acl{c}, std::invalid_argument);
}

TEST(CommandCheck, ScopesOfTheGrantedCommands) {
  const Acl& acl = Acl::app();
  using config::ScopeKind;
  EXPECT_EQ(acl.find("plugin:fs|write_file")->scope, ScopeKind::downloadsFile);
  EXPECT_EQ(acl.find("plugin:fs|read_file")->scope, ScopeKind::droppedPaths);
  EXPECT_EQ(acl.find("plugin:updater|check")->scope, ScopeKind::none);

  const auto& opener = acl.find("plugin:opener|open_url")->urls;
  struct {
    const char* url;
    bool opens;
  } openerCases[] = {
      {settings::kRegisterUrl.data(), true},
      {"https://docs.example.org/guide", true},
      {"https://127.0.0.1:8443/x", true},
      {"http://docs.example.org/guide", false},
      {"file:///etc/passwd", false},
      {"smb://server/share", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<p>hi</p>", false},
      {"https://user:pass@docs.example.org/", false},
  };
  for (const auto& c : openerCases) EXPECT_EQ(permissions::urlInScope(opener, c.url), c.opens) << c.url;

  for (const char* command : {"plugin:secret|get", "plugin:secret|set", "plugin:secret|delete"}) {
    const auto& names = acl.find(command)->secretNames;
    for (auto name : {config::kSecretSession, config::kSecretWebdavPassword, config::kSecretAgentToken})
      EXPECT_TRUE(permissions::nameInScope(names, name)) << command << " " << name;
    for (const char* name : {"", "velmora_canvas_api_key", "velmora_canvas_session ", "VELMORA_CANVAS_SESSION"})
      EXPECT_FALSE(permissions::nameInScope(names, name)) << command << " " << name;
  }
}

TEST(Refusals, TextsOfTheScopeChecks) {
  namespace r = permissions::refusal;
  EXPECT_EQ(r::urlNotAllowed("http://a.b/"), "url not allowed on the configured scope: http://a.b/");
  EXPECT_EQ(r::schemeNotSupported("ftp"), "scheme ftp not supported");
  EXPECT_EQ(r::openUrlNotAllowed("https://evil.example/"), "Not allowed to open url https://evil.example/");
  EXPECT_EQ(r::forbiddenPath("/etc/passwd"), "forbidden path: /etc/passwd");
  EXPECT_EQ(r::cannotTraverse(), "cannot traverse directory, rewrite the path without the use of `../`");
}
