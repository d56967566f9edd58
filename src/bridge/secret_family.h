#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/secret_store.h"
#include "lib/shell_builder.h"

namespace velmora::bridge {

// The Secret Service through libsecret. With no session bus it fails at once (it never starts
// one of its own); after a failure the next call connects afresh.
std::unique_ptr<SecretBackend> makeSecretServiceBackend(const std::string& identifier);

// "plugin:secret|get" / "set" / "delete" for the names the scope admits. `scope` returns a
// refusal text for a name it does not admit. With `memoryOnly` true a call answers at once
// without the keyring and gives up a keyring call still waiting (the page offers this while the
// keyring asks for a password). "plugin:secret|close_reads" refuses every later "get" from the
// document that asked, for the rest of its life; "set" and "delete" still work.
std::unique_ptr<shell::CommandFamily> makeSecretFamily(std::unique_ptr<SecretBackend> backend,
                                                       std::function<std::optional<std::string>(const std::string&)> scope);

}  // namespace velmora::bridge
