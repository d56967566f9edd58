#pragma once
#include <filesystem>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::permissions {

// Outcome of a path check: the path to open, or the refusal text the call fails with.
struct PathCheck {
  std::filesystem::path path;
  std::string refusal;
  bool ok() const { return refusal.empty(); }
};

// Write scope: `name` as the page sent it (percent-decoded) with the Downloads folder as base.
// Admits only a bare file name directly inside `downloadsDir` (an absolute folder; production
// passes platform::downloadsDir()). A ".." component gives the traversal refusal; absolute
// paths, separators ("/" and "\"), NUL, "" and "." give "forbidden path: <path>". Glob
// characters are ordinary characters of the name.
PathCheck resolveDownloadsWrite(const std::filesystem::path& downloadsDir, std::string_view name);

// Read scope: the paths the window's drop event delivered during this run. Thread-safe.
class DroppedPaths {
 public:
  // Records one dropped path (absolute; others are ignored and false is returned). A dropped
  // folder admits everything below it. A dropped symlink is resolved now: its target counts too.
  bool add(const std::filesystem::path& dropped);

  // Lexical check: after normalisation ("a/../b" is "b") the path is a dropped path, or lies
  // below a dropped folder, compared component by component as literal text.
  bool contains(std::string_view path) const;

  // The check to use when opening: contains(path), and the real path (symlinks resolved) stays
  // at the dropped file or below the dropped folder's real path, so links inside a dropped
  // folder that point elsewhere are refused. On success `path` is the resolved path, free of
  // symlinks: open it with O_NOFOLLOW. A file that does not exist (in a folder that does) is
  // admitted, so that opening it reports the file system's error.
  PathCheck resolveForRead(std::string_view path) const;

 private:
  struct Entry {
    std::filesystem::path literal;    // as dropped, normalised
    std::filesystem::path canonical;  // symlinks resolved at drop time
    bool folder = false;
  };
  mutable std::shared_mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace velmora::permissions
