#pragma once
#include <string>

#include "lib/shell_builder.h"

namespace velmora::families {

// A family that has its name and no commands yet.
class NamedFamily final : public shell::CommandFamily {
 public:
  explicit NamedFamily(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool invoke(std::string_view, const bridge::CallPtr&) override { return false; }

 private:
  std::string name_;
};

}  // namespace velmora::families
