#include "families.h"
#include "named_family.h"

namespace velmora::families {

// The http family; its commands are not served yet.
std::unique_ptr<shell::CommandFamily> makeHttpFamily() { return std::make_unique<NamedFamily>("http"); }

}  // namespace velmora::families
