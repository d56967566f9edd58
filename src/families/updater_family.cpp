#include "families.h"
#include "named_family.h"

namespace velmora::families {

// The updater family; its commands are not served yet.
std::unique_ptr<shell::CommandFamily> makeUpdaterFamily() { return std::make_unique<NamedFamily>("updater"); }

}  // namespace velmora::families
