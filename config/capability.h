#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace velmora::config {

// What a granted command's arguments are checked against.
enum class ScopeKind {
  none,           // no argument is checked
  url,            // URL patterns (allow/deny)
  downloadsFile,  // a bare file name inside the Downloads folder
  droppedPaths,   // paths the window's drop event delivered during this run
  secretName,     // names in the credential store
};

// Scope entries as compiled-in text; the permission layer parses and checks them.
struct ScopeEntries {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct CommandPermission {
  std::string command;  // "plugin:<family>|<command>"
  ScopeKind scope = ScopeKind::none;
  ScopeEntries entries;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;  // window labels (literal)
  std::vector<std::string> origins;  // page origins allowed to call ("local": the page origin only)
  std::vector<CommandPermission> allow;
  std::vector<std::string> deny;  // commands refused whatever `allow` says
};

// The three credential-store entries the page keeps.
inline constexpr std::string_view kSecretSession = "velmora_canvas_session";
inline constexpr std::string_view kSecretWebdavPassword = "velmora_canvas_webdav_password";
inline constexpr std::string_view kSecretAgentToken = "velmora_canvas_agent_token";

// Path pattern of the write scope: files directly inside the Downloads folder.
inline constexpr std::string_view kDownloadsFilePattern = "$DOWNLOAD/*";

// Host of the maker's service (the account service, which also serves the registration page).
std::string makerServiceHost();

// The capability of the window "main"; built once from the build settings.
const Capability& appCapability();

}  // namespace velmora::config
