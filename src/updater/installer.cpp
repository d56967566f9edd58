/*
 * Turns signed update bytes into a running installer process. The signature is checked first, then
 * the installer is picked out of the bytes (directly or from a zip held in memory), written into a
 * fresh temporary folder and started with an argument vector. Data moves from step to step inside
 * Result values, so the first failure ends the run and its text reaches the caller unchanged.
 * Extraction comes before the folder is made, and a failure after that point removes the folder
 * again. On success the folder stays, because the installer runs from it.
 */
#include "updater/installer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "updater/minisign.h"

extern char** environ;

namespace velmora::updater {
namespace {

constexpr std::string_view kTooLarge = "the installer is too large";

// The length test comes first, so empty or short input yields false and memcmp stays within the
// buffer.
bool startsWith(std::span<const std::uint8_t> b, std::string_view magic) {
  return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

std::optional<InstallerKind> kindOf(std::span<const std::uint8_t> b) {
  // The literal is split because a hex escape takes as many hex digits as follow: in one piece,
  // the E of ELF would be read as part of the escape.
  if (startsWith(b, "\x7f" "ELF")) return InstallerKind::Elf;
  if (startsWith(b, "#!")) return InstallerKind::Script;
  return std::nullopt;
}

bool isZip(std::span<const std::uint8_t> b) {
  // A zip without entries begins directly with its end record, the second form. Accepting it here
  // makes such a package fail as "not found in the archive" instead of as an invalid format.
  return startsWith(b, "PK\x03\x04") || startsWith(b, "PK\x05\x06");
}

struct ZipCloser {
  // zip_discard closes the archive without writing anything back, and releases the source the
  // archive took over.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool isSymlinkEntry(zip_t* z, zip_uint64_t i) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(z, i, 0, &opsys, &attr) != 0) return false;
  // For entries made on Unix, the upper 16 bits hold the file mode. For example 0xA1FF0000 gives
  // 0xA1FF, octal 0120777, whose type bits 0120000 mean a symbolic link. The content of such an
  // entry is just its target path.
  return opsys == ZIP_OPSYS_UNIX && ((attr >> 16) & S_IFMT) == S_IFLNK;
}

// Walks the entries in archive order and returns the first whose content starts like an installer.
// An entry that cannot be opened or read is skipped, but going over maxBytes ends the whole search
// with an error.
Result<ExtractedInstaller> searchZip(std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
  using R = Result<ExtractedInstaller>;
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer. It is not copied either, so bytes must outlive the
  // archive.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) return R::fail(std::string(texts::kInvalidBinaryFormat));
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(src, ZIP_RDONLY, &err));
  zip_error_fini(&err);
  if (!archive) {
    // A successful open hands the source to the archive. After a failed one it still belongs to
    // this function, so it is freed here and nowhere else.
    zip_source_free(src);
    return R::fail(std::string(texts::kInvalidBinaryFormat));
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), i, 0);
    // The name serves only to skip unnamed entries and folders, which end in a slash.
    if (!name || !*name || name[std::strlen(name) - 1] == '/' || isSymlinkEntry(archive.get(), i)) continue;
    // Declared inside the loop, so the entry is closed before the next one opens and before the
    // archive itself goes.
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), i, 0));
    if (!file) continue;  // encrypted or unsupported method
    std::vector<std::uint8_t> data;
    std::uint8_t buf[64 * 1024];
    bool checked = false;
    for (;;) {
      zip_int64_t n = zip_fread(file.get(), buf, sizeof buf);
      if (n < 0) {
        // Dropping the partial data makes the kindOf test after the loop fail, so a damaged entry
        // is passed over even if its beginning looked right.
        data.clear();
        break;
      }
      if (n == 0) break;
      // The size in the entry header is not trusted: count what is actually inflated.
      if (data.size() + static_cast<std::size_t>(n) > maxBytes) return R::fail(std::string(kTooLarge));
      data.insert(data.end(), buf, buf + n);
      // Four bytes are enough for the longer of the two magics. Judging early means a large
      // unrelated file is abandoned after the first chunk or so instead of being inflated whole.
      // Entries shorter than four bytes are judged after the loop.
      if (!checked && data.size() >= 4) {
        if (!kindOf(data)) {
          data.clear();
          break;
        }
        checked = true;
      }
    }
    if (auto kind = kindOf(data)) return ExtractedInstaller{*kind, std::move(data)};
  }
  return R::fail(std::string(texts::kBinaryNotInArchive));
}

// Keeps a string usable as part of one folder name: "my app/1" becomes "myapp1", since blanks and
// slashes are dropped. If nothing is left, "update" stands in.
std::string safeNamePart(std::string_view s) {
  std::string out;
  for (char c : s)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '+')
      out += c;
  return out.empty() ? "update" : out;
}

// Removes the folder and the one file it may hold; nothing else is ever put there.
void removeFolder(const std::string& folder) {
  // The file has to go first, as rmdir refuses a folder that is not empty.
  unlink((folder + "/" + std::string(kInstallerFileName)).c_str());
  rmdir(folder.c_str());
}

std::string errnoText(std::string_view what, int err) { return std::string(what) + ": " + std::strerror(err); }

Status writeExecutable(const std::string& path, std::span<const std::uint8_t> bytes) {
  // O_EXCL makes an existing file of that name an error instead of something to overwrite.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return Status::fail(errnoText("failed to write the installer", errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A signal may interrupt the call before anything is written; the same range is then tried
    // again. Short writes are handled by advancing done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close, which may overwrite errno.
      int e = errno;
      close(fd);
      return Status::fail(errnoText("failed to write the installer", e));
    }
    done += static_cast<size_t>(n);
  }
  // umask may have taken bits away; the owner needs exactly rwx.
  if (fchmod(fd, 0700) != 0 || fsync(fd) != 0) {
    int e = errno;
    close(fd);
    return Status::fail(errnoText("failed to write the installer", e));
  }
  // Some file systems report a write error only at close. The descriptor must also be gone before
  // the spawn, because the kernel can refuse to execute a file that is open for writing.
  if (close(fd) != 0) return Status::fail(errnoText("failed to write the installer", errno));
  return {};
}

// Starts path directly, without a shell, so blanks, quotes and dollar signs in args arrive as they
// are. The pointers in argv borrow from path and args, which live until posix_spawn has returned.
Result<pid_t> spawnDetached(const std::string& path, const std::string& cwd, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&actions);
  // Its own session, so it outlives us; default signal dispositions and an empty mask,
  // whatever the host set for itself (curl and GTK ignore SIGPIPE).
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // The mask and the signal set above take effect only when their flags are set here.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The host's sockets, cookie jar and other descriptors stay with the host.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number instead of setting errno, hence rc goes into the text.
  if (rc != 0) return Result<pid_t>::fail(errnoText("failed to start the installer", rc));
  return pid;
}

}  // namespace

Result<VerifiedDownload> verifyDownload(std::vector<std::uint8_t> bytes, std::string_view signatureBase64,
                                        std::string_view pubkeyBase64) {
  auto status = minisign::verifyWithTexts(pubkeyBase64, signatureBase64, bytes);
  if (!status) return Result<VerifiedDownload>::fail(status.error());
  // The move comes after the check, so the object holds the very buffer that was verified.
  return VerifiedDownload(std::move(bytes));
}

Result<ExtractedInstaller> extractInstaller(std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
  if (isZip(bytes)) return searchZip(bytes, maxBytes);
  // The kind is tested before the size, so oversized data of an unknown kind is reported as an
  // invalid format.
  auto kind = kindOf(bytes);
  if (!kind) return Result<ExtractedInstaller>::fail(std::string(texts::kInvalidBinaryFormat));
  if (bytes.size() > maxBytes) return Result<ExtractedInstaller>::fail(std::string(kTooLarge));
  return ExtractedInstaller{*kind, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

std::vector<std::string> installerArguments(InstallMode mode, bool restartAfterInstall,
                                            const std::vector<std::string>& relaunchArgs) {
  std::vector<std::string> args;
  if (mode == InstallMode::Passive) args.push_back("/P");
  if (mode == InstallMode::Quiet) args.push_back("/S");
  args.push_back("/UPDATE");
  if (restartAfterInstall) {
    if (mode != InstallMode::BasicUi) args.push_back("/R");
    args.push_back("/ARGS");
    // The relaunch arguments come last and stay one element each, so "two words" is not split.
    args.insert(args.end(), relaunchArgs.begin(), relaunchArgs.end());
  }
  return args;
}

Result<LaunchedInstaller> prepareAndLaunchInstaller(const VerifiedDownload& download, const InstallOptions& options) {
  using R = Result<LaunchedInstaller>;
  auto installer = extractInstaller(download.bytes(), options.maxInstallerBytes);
  if (!installer) return R::fail(installer.error());

  std::string root = options.tempRoot;
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    root = tmp && *tmp ? tmp : "/tmp";
  }
  // mkdtemp: a fresh, unpredictable, owner-only folder, so nobody can plant or swap the file.
  std::string templ = root + "/" + safeNamePart(options.appName) + "-" + safeNamePart(options.version) + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  // mkdtemp needs a terminated, writable buffer: it replaces the six X characters in place, and
  // the final name is read back from it.
  buf.push_back('\0');
  if (!mkdtemp(buf.data()))
    return R::fail(std::string(errno == EEXIST ? texts::kTooManyTempFiles : texts::kTempDirFailed));

  // From here on the folder exists, so an early return has to call removeFolder first.
  LaunchedInstaller launched;
  launched.folder = buf.data();
  launched.path = launched.folder + "/" + std::string(kInstallerFileName);
  launched.arguments = installerArguments(options.installMode, options.restartAfterInstall, options.relaunchArgs);

  if (auto written = writeExecutable(launched.path, installer.value().bytes); !written) {
    removeFolder(launched.folder);
    return R::fail(written.error());
  }
  auto pid = spawnDetached(launched.path, launched.folder, launched.arguments);
  if (!pid) {
    removeFolder(launched.folder);
    return R::fail(pid.error());
  }
  launched.pid = pid.value();
  // Runs last, with the installer already started. If the callback ends the process, the caller
  // gets no result.
  if (options.afterLaunch) options.afterLaunch();
  return launched;
}

Result<LaunchedInstaller> installUpdate(std::vector<std::uint8_t> bytes, const UpdateOffer& offer,
                                        std::string_view pubkeyBase64, const InstallOptions& options) {
  auto verified = verifyDownload(std::move(bytes), offer.signature, pubkeyBase64);
  if (!verified) return Result<LaunchedInstaller>::fail(verified.error());
  return prepareAndLaunchInstaller(verified.value(), options);
}

}  // namespace velmora::updater
