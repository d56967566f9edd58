// "plugin:fs|write_file" (a bare name into Downloads) and "plugin:fs|read_file" (dropped paths).
#include "families/fs_family.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "assets/asset_table.h"
#include "common/bounded_json.h"
#include "common/worker_pool.h"
#include "families.h"
#include "families/write_sessions.h"
#include "permissions/refusals.h"
#include "platform/paths.h"

namespace velmora::families {
namespace {

namespace fs = std::filesystem;
constexpr int kBaseDirDownloads = 7;

std::string openError(const std::string& path, int err) {
  return "failed to open file at path: " + path + " with error: " + std::strerror(err);
}
std::string writeError(const std::string& path, int err) {
  return "failed to write bytes to file at path: " + path + " with error: " + std::strerror(err);
}

// O_NONBLOCK keeps a FIFO planted under the name from hanging the worker; only regular files
// are written or read.
int openRegular(const std::string& path, const std::string& shown, int flags, std::string& error) {
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    error = openError(shown, errno);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    error = openError(shown, e);
    return -1;
  }
  // The type check has passed, so the later reads and writes go back to ordinary blocking mode.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Returns an empty string on success, otherwise the message for the page.
std::string writeAll(const std::string& path, const bridge::Bytes& bytes) {
  std::string error;
  // Truncation happens after the type check, so a name that is a folder or a device is refused
  // without being touched.
  int fd = openRegular(path, path, O_WRONLY | O_CREAT, error);
  if (fd < 0) return error;
  // Writing 3 bytes over a 10-byte file would otherwise leave its last 7 in place.
  if (ftruncate(fd, 0) != 0) {
    // errno is saved first, because close() may overwrite it.
    int e = errno;
    ::close(fd);
    return writeError(path, e);
  }
  if (int e = writeBytes(fd, bytes)) {
    ::close(fd);
    return writeError(path, e);
  }
  // Some file systems report a delayed write error just at close, so success is claimed after it.
  if (::close(fd) != 0) return writeError(path, errno);
  return {};
}

class FsFamily final : public shell::CommandFamily {
 public:
  explicit FsFamily(FsFamilyOptions o) : options_(std::move(o)) {
    // Options left unset fall back to the platform's folder lookup and the process-wide list of
    // dropped paths.
    if (!options_.downloadsDir) options_.downloadsDir = [] { return platform::downloadsDir(); };
    if (!options_.dropped) options_.dropped = &droppedPaths();
  }
  std::string_view name() const override { return "fs"; }

  bool invoke(std::string_view command, const bridge::CallPtr& call) override {
    if (command == "write_file") {
      writeFile(call);
      return true;
    }
    if (command == "read_file") {
      readFile(call);
      return true;
    }
    return false;
  }

 private:
  // Serves two forms of write: a whole file in one call without "chunk", or a session made of
  // "first", any number of "next" and a "last". Arguments come in headers because the body holds
  // the file's bytes. Header checks run on the calling thread, file work on the pool.
  void writeFile(const bridge::CallPtr& call) {
    if (!call->hasRawBody()) return call->reject("unexpected invoke body");
    std::optional<int> baseDir;
    std::string chunk, session;
    if (auto opts = call->header("options")) {
      BoundedJson parsed = parseBoundedJson(*opts);  // unreadable or too deep: no options
      const nlohmann::json& j = parsed.value;
      if (parsed.status == BoundedJson::Status::Ok && j.is_object()) {
        // A value of the wrong type counts as absent: "baseDir": "7" leaves baseDir empty, which
        // resolveTarget treats differently from 7.
        if (auto it = j.find("baseDir"); it != j.end() && it->is_number_integer()) baseDir = it->get<int>();
        if (auto it = j.find("chunk"); it != j.end() && it->is_string()) chunk = it->get<std::string>();
        if (auto it = j.find("session"); it != j.end() && it->is_string()) session = it->get<std::string>();
      }
    }
    if (chunk == "next" || chunk == "last") {
      // Later chunks name only their session: the target was checked when it began.
      if (session.empty()) return call->reject("missing write session");
      WorkerPool::shared().post([this, call, session = std::move(session), last = chunk == "last", bytes = call->takeRawBody()] {
        fs::path placed;
        if (auto error = sessions_.append(session, bytes, last, &placed); !error.empty()) return call->reject(error);
        // Just the last chunk answers with the folder and name; earlier ones answer null.
        call->resolve(last ? placedReply(placed) : nlohmann::json(nullptr));
      });
      return;
    }
    if (!chunk.empty() && chunk != "first") return call->reject("unknown write chunk: " + chunk);
    auto header = call->header("path");
    if (!header) return call->reject("missing file path");
    std::string name = assets::percentDecode(*header);
    // With an explicit length GLib also rejects an embedded zero byte, which would otherwise cut
    // the name short once it is passed on as a C string.
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
      return call->reject("path is not a valid UTF-8");
    bridge::Bytes bytes = call->takeRawBody();
    // Looked up here, on the main thread: GLib reloads the user's folders on no other.
    fs::path downloads = options_.downloadsDir();
    // Other chunk values were turned away above, so a non-empty one here means "first".
    WorkerPool::shared().post([this, call, name = std::move(name), baseDir, first = !chunk.empty(), bytes = std::move(bytes),
                               downloads = std::move(downloads)] {
      permissions::PathCheck target = resolveTarget(downloads, name, baseDir);
      if (!target.ok()) return call->reject(target.refusal);
      // The folder may not exist yet on a fresh account; the file then goes where it is expected.
      g_mkdir_with_parents(downloads.c_str(), 0755);
      if (first) {
        std::string id;
        // The session id goes back to the page, which must send it with each later chunk.
        if (auto error = sessions_.begin(target.path, bytes, id); !error.empty()) return call->reject(error);
        return call->resolve(nlohmann::json{{"session", id}});
      }
      if (auto error = writeAll(target.path.string(), bytes); !error.empty()) return call->reject(error);
      call->resolve(placedReply(target.path));
    });
  }

  // Where the file went, so the page can say so: the folder and the name it was saved under.
  static nlohmann::json placedReply(const fs::path& path) {
    return {{"folder", path.parent_path().string()}, {"name", path.filename().string()}};
  }

  // Decides by base folder. With downloads "/d": "a.txt" and baseDir 7 gives the resolver's own
  // result; "a.txt" with no baseDir, or with another one, is forbidden; "/d/a.txt" with no baseDir
  // is resolved again as "a.txt"; "/d/sub/a.txt" is forbidden because its parent is not "/d". A
  // traversal refusal is returned first, so the page gets that reason whatever the base folder.
  static permissions::PathCheck resolveTarget(const fs::path& downloads, const std::string& name, std::optional<int> baseDir) {
    permissions::PathCheck target = permissions::resolveDownloadsWrite(downloads, name);
    const fs::path given(name);
    if (target.refusal == permissions::refusal::cannotTraverse() || baseDir == kBaseDirDownloads) return target;
    // Without a base folder an absolute path directly inside Downloads is admitted too.
    if (!baseDir && given.is_absolute() && given.parent_path() == downloads)
      return permissions::resolveDownloadsWrite(downloads, given.filename().string());
    return {{}, permissions::refusal::forbiddenPath(name)};
  }

  void readFile(const bridge::CallPtr& call) {
    auto path = call->arg<std::string>("path");
    WorkerPool::shared().post([this, call, path = std::move(path)] {
      // The path must pass the dropped-files check before anything is opened, and the open uses
      // the checked path rather than the given one.
      auto check = options_.dropped->resolveForRead(path);
      if (!check.ok()) return call->reject(check.refusal);
      std::string error;
      int fd = openRegular(check.path.string(), path, O_RDONLY, error);
      if (fd < 0) return call->reject(error);
      bridge::Bytes out;
      std::uint8_t buf[256 * 1024];
      // A read may return less than the buffer holds, so the loop runs until 0 marks the end. A
      // 600 KiB file takes at least three data reads; the whole content is gathered in memory
      // before the reply.
      for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          int e = errno;
          ::close(fd);
          return call->reject(std::strerror(e));
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
      }
      ::close(fd);
      call->resolveBytes(std::move(out));
    });
  }

  // Must stay declared before sessions_, whose initializer reads writeLimits from it; members are
  // built in declaration order.
  FsFamilyOptions options_;
  WriteSessions sessions_{options_.writeLimits};
};

}  // namespace

// One list for the whole process, built on first use. Whoever records drops must use this same
// object for a default fs family to admit them.
permissions::DroppedPaths& droppedPaths() {
  static permissions::DroppedPaths paths;
  return paths;
}

std::unique_ptr<shell::CommandFamily> makeFsFamily(FsFamilyOptions options) {
  return std::make_unique<FsFamily>(std::move(options));
}

std::unique_ptr<shell::CommandFamily> makeFsFamily() { return makeFsFamily(FsFamilyOptions{}); }

}  // namespace velmora::families
