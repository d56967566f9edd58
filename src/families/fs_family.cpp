#include "families.h"
#include "named_family.h"

namespace velmora::families {

// The fs family; its commands are not served yet.
std::unique_ptr<shell::CommandFamily> makeFsFamily() { return std::make_unique<NamedFamily>("fs"); }

}  // namespace velmora::families
