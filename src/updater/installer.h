#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/check.h"
#include "updater/result.h"

namespace velmora::updater {

// Downloaded bytes whose minisign signature held. Only verifyDownload makes one, so nothing
// unchecked can reach the installer steps below.
class VerifiedDownload {
 public:
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  explicit VerifiedDownload(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  friend Result<VerifiedDownload> verifyDownload(std::vector<std::uint8_t> bytes, std::string_view signatureBase64,
                                                 std::string_view pubkeyBase64);
  std::vector<std::uint8_t> bytes_;
};

// Checks the bytes against the offer's signature and the configured public key.
Result<VerifiedDownload> verifyDownload(std::vector<std::uint8_t> bytes, std::string_view signatureBase64,
                                        std::string_view pubkeyBase64);

enum class InstallerKind { Elf, Script };

struct ExtractedInstaller {
  InstallerKind kind = InstallerKind::Elf;
  std::vector<std::uint8_t> bytes;
};

// The installer itself ("\x7fELF" or "#!" at the start), or the first such regular entry of a
// zip package. Entry names are never used as paths.
Result<ExtractedInstaller> extractInstaller(std::span<const std::uint8_t> bytes, std::size_t maxBytes);

// "/P" (passive) or "/S" (quiet) or nothing (basicUi), "/UPDATE"; with a restart also "/R"
// (not in basicUi), "/ARGS" and the running process's arguments.
std::vector<std::string> installerArguments(InstallMode mode, bool restartAfterInstall,
                                            const std::vector<std::string>& relaunchArgs);

struct InstallOptions {
  InstallMode installMode = InstallMode::Passive;
  bool restartAfterInstall = true;
  std::vector<std::string> relaunchArgs;  // the running process's arguments, without argv[0]
  std::string appName = "velmora-canvas";  // with the version, names the temporary folder
  std::string version;
  std::string tempRoot;  // empty: $TMPDIR, else /tmp
  std::size_t maxInstallerBytes = std::size_t(1) << 30;
  // Runs once the installer has started; the host flushes its cookie jar and exits with 0.
  std::function<void()> afterLaunch;
};

struct LaunchedInstaller {
  std::string folder;  // the private temporary folder (mode 0700)
  std::string path;    // folder + "/" + kInstallerFileName
  std::vector<std::string> arguments;  // argv[1..]
  pid_t pid = -1;
};

inline constexpr std::string_view kInstallerFileName = "setup";

// Extracts the installer, writes it into a new private temporary folder under a fixed name,
// makes it executable and starts it detached with an argument vector. Any failure leaves no
// folder behind and starts nothing.
Result<LaunchedInstaller> prepareAndLaunchInstaller(const VerifiedDownload& download, const InstallOptions& options);

// verifyDownload, then prepareAndLaunchInstaller.
Result<LaunchedInstaller> installUpdate(std::vector<std::uint8_t> bytes, const UpdateOffer& offer,
                                        std::string_view pubkeyBase64, const InstallOptions& options);

namespace texts {
inline constexpr std::string_view kInvalidBinaryFormat = "invalid updater binary format";
inline constexpr std::string_view kBinaryNotInArchive = "binary for the current target not found in the archive";
inline constexpr std::string_view kTempDirFailed = "failed to create temporary directory";
inline constexpr std::string_view kTooManyTempFiles = "too many temporary files exist";
}  // namespace texts

}  // namespace velmora::updater
