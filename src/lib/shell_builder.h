#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.h"
#include "bridge/host.h"

namespace velmora::shell {

// A named family of native commands ("plugin:<name>|<command>").
class CommandFamily {
 public:
  virtual ~CommandFamily() = default;
  virtual std::string_view name() const = 0;
  // Called once when the application is built, on the main thread.
  virtual void attach(bridge::Host&) {}
  // Starts the command (on the main thread); the call settles later from any thread.
  // Returns false when the family has no such command.
  virtual bool invoke(std::string_view command, const bridge::CallPtr& call) = 0;
  // A script the web view runs at the start of every page document, after the bridge's own.
  virtual std::string startScript() const { return {}; }
};

// The shell's application builder: the invoke key and the ordered command-family list.
class ShellBuilder {
 public:
  ShellBuilder();  // draws the invoke key from the OS random source

  // Removes any family of the same name, then appends this one.
  ShellBuilder& registerFamily(std::unique_ptr<CommandFamily> family);

  const std::vector<std::unique_ptr<CommandFamily>>& families() const { return families_; }
  std::vector<std::unique_ptr<CommandFamily>> takeFamilies() { return std::move(families_); }
  const std::string& invokeKey() const { return invokeKey_; }

 private:
  std::string invokeKey_;
  std::vector<std::unique_ptr<CommandFamily>> families_;
};

// Registers the host's four families in their fixed order: opener (with link interception),
// updater, http, fs.
void registerDefaultFamilies(ShellBuilder& builder);

}  // namespace velmora::shell
