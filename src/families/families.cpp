/*
 * Builds placeholder families that differ just in the name they report. Their invoke returns false
 * for every command, so a call to one is left unhandled.
 */
#include "families.h"

#include <string>

namespace velmora::families {
namespace {

// Families whose commands arrive with the bridge; until then they carry only their name.
class NamedFamily final : public shell::CommandFamily {
 public:
  explicit NamedFamily(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool invoke(std::string_view, const bridge::CallPtr&) override { return false; }

 private:
  std::string name_;
};

}  // namespace

// The flag is ignored here: the placeholder is the same for either value.
std::unique_ptr<shell::CommandFamily> makeOpenerFamily(bool) { return std::make_unique<NamedFamily>("opener"); }
std::unique_ptr<shell::CommandFamily> makeUpdaterFamily() { return std::make_unique<NamedFamily>("updater"); }
std::unique_ptr<shell::CommandFamily> makeHttpFamily() { return std::make_unique<NamedFamily>("http"); }
std::unique_ptr<shell::CommandFamily> makeFsFamily() { return std::make_unique<NamedFamily>("fs"); }

}  // namespace velmora::families
