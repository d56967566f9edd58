#include "permissions/fs_scope.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "permissions/refusals.h"

namespace velmora::permissions {
namespace fs = std::filesystem;
namespace {

// Lexically normal form without a trailing separator ("/a/b/" and "/a/./b" are "/a/b").
fs::path normalised(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (!n.has_filename() && n != n.root_path()) n = n.parent_path();
  return n;
}

// `p` is `base` or lies below it, compared component by component.
bool atOrBelow(const fs::path& p, const fs::path& base) {
  auto [b, q] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
  return b == base.end();
}

bool hasParentComponent(std::string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

PathCheck resolveDownloadsWrite(const fs::path& downloadsDir, std::string_view name) {
  if (hasParentComponent(name)) return {{}, refusal::cannotTraverse()};
  const fs::path given{std::string(name)};
  if (given.is_absolute()) return {{}, refusal::forbiddenPath(name)};
  const fs::path target = downloadsDir / given;
  const bool bare = !name.empty() && name != "." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
  if (!bare || !downloadsDir.is_absolute()) return {{}, refusal::forbiddenPath(target.string())};
  return {target, {}};
}

bool DroppedPaths::add(const fs::path& dropped) {
  if (!dropped.is_absolute()) return false;
  Entry e;
  e.literal = normalised(dropped);
  std::error_code ec;
  e.canonical = fs::canonical(e.literal, ec);
  if (ec) e.canonical = e.literal;
  e.folder = fs::is_directory(e.canonical, ec);
  std::unique_lock lock(mutex_);
  entries_.push_back(std::move(e));
  return true;
}

bool DroppedPaths::contains(std::string_view text) const {
  const fs::path p{std::string(text)};
  if (!p.is_absolute() || text.find('\0') != std::string_view::npos) return false;
  const fs::path n = normalised(p);
  std::shared_lock lock(mutex_);
  for (const auto& e : entries_) {
    for (const fs::path* base : {&e.literal, &e.canonical})
      if (n == *base || (e.folder && atOrBelow(n, *base))) return true;
  }
  return false;
}

PathCheck DroppedPaths::resolveForRead(std::string_view text) const {
  const PathCheck refused{{}, refusal::forbiddenPath(text)};
  if (!contains(text)) return refused;
  const fs::path n = normalised(fs::path{std::string(text)});

  std::error_code ec;
  fs::path real = fs::canonical(n, ec);
  bool missing = false;
  if (ec) {
    // Not there (any more): resolve its folder, so opening reports the file system's error.
    fs::path parent = fs::canonical(n.parent_path(), ec);
    if (ec) return refused;
    real = parent / n.filename();
    missing = true;
  }
  std::shared_lock lock(mutex_);
  for (const auto& e : entries_) {
    if (real == e.canonical) return {real, {}};
    if (e.folder && atOrBelow(real, e.canonical)) return {real, {}};
    if (missing && !e.folder && real == e.literal) return {real, {}};
  }
  return refused;
}

}  // namespace velmora::permissions
