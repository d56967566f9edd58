#pragma once
#include <memory>

#include "lib/shell_builder.h"

namespace velmora::bridge {
std::unique_ptr<shell::CommandFamily> makeTestFamily();
}
