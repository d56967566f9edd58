#pragma once
#include <memory>

#include "lib/shell_builder.h"

namespace velmora::families {
std::unique_ptr<shell::CommandFamily> makeOpenerFamily(bool interceptLinks);
std::unique_ptr<shell::CommandFamily> makeUpdaterFamily();
std::unique_ptr<shell::CommandFamily> makeHttpFamily();
std::unique_ptr<shell::CommandFamily> makeFsFamily();
}  // namespace velmora::families
