#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/shell_builder.h"

namespace velmora::bridge {

// Where secrets go. The Secret Service when it answers; otherwise memory for this run only.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  // Each returns false when the store could not be used (not when a secret is absent).
  virtual bool store(const std::string& name, const std::string& value) = 0;
  virtual bool lookup(const std::string& name, std::optional<std::string>& value) = 0;
  virtual bool clear(const std::string& name) = 0;
};

std::unique_ptr<SecretBackend> makeSecretServiceBackend(const std::string& identifier);

// "plugin:secret|get" / "set" / "delete" for the names the scope admits. `scope` returns a
// refusal text for a name it does not admit.
std::unique_ptr<shell::CommandFamily> makeSecretFamily(std::unique_ptr<SecretBackend> backend,
                                                       std::function<std::optional<std::string>(const std::string&)> scope);

}  // namespace velmora::bridge
