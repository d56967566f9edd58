#include "families.h"
#include "named_family.h"

namespace velmora::families {

// The opener family; its commands are not served yet.
std::unique_ptr<shell::CommandFamily> makeOpenerFamily(bool) { return std::make_unique<NamedFamily>("opener"); }

}  // namespace velmora::families
