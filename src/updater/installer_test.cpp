/*
 * Exercises the installer steps end to end with real keys, zips, files and child processes. The
 * fixture signs whatever bytes a test passes and runs them through installUpdate, so those tests
 * get past the signature check and reach the later stages; one case signs different bytes on
 * purpose. Small shell scripts act as installers and write down their arguments. The tests wait
 * for the child before reading its output, and compare the temporary root and a launch counter to
 * see what a run left behind.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <zip.h>

#include <filesystem>
#include <sstream>

#include "updater/installer.h"
#include "updater/test_support.h"

using namespace velmora::updater;
using namespace velmora::updater::testing;
namespace fs = std::filesystem;

namespace {

// A zip made in memory with libzip; entries in the given order.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  // zip_close releases the archive's hold on the source. This extra reference keeps the finished
  // bytes readable afterwards and is given back by the zip_source_free at the end.
  zip_source_keep(out);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open_from_source");
  for (const auto& [name, content] : entries) {
    // The 0 leaves ownership with the caller: libzip reads content only at zip_close, so the loop
    // must refer to the strings in entries and not to copies.
    zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
    if (zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip_file_add");
  }
  // The archive is written into out here; before this call there is nothing to read back.
  if (zip_close(z) != 0) throw std::runtime_error("zip_close");
  zip_source_open(out);
  // The size is found by seeking to the end and asking for the position, then the source is
  // rewound for the read.
  zip_source_seek(out, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  std::string bytes(static_cast<size_t>(size), '\0');
  zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&err);
  return bytes;
}

std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// An installer that records its arguments, one a line, into `out`.
std::string recordingScript(const fs::path& out) {
  // The list is written under a temporary name and renamed at the end, so the final file appears
  // complete or not at all. The path sits in single quotes, so it must not contain one itself.
  return "#!/bin/sh\n"
         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() + ".tmp'\n"
         "mv '" + out.string() + ".tmp' '" + out.string() + "'\n";
}

// Gives each test new folders, a new key pair and a zeroed launch counter, so no test sees what
// another left.
class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::make_unique<TempDir>();
    keys = std::make_unique<TempDir>();
    key = std::make_unique<MinisignKey>(*keys);
    // A subfolder of root: recorded output goes next to it, and tests can therefore demand that
    // the temporary root itself is empty.
    options.tempRoot = (*root / "tmp").string();
    fs::create_directory(options.tempRoot);
    options.version = "0.2.0";
    options.afterLaunch = [this] { ++launches; };
  }

  // Signs exactly the bytes it installs, so a failure seen through this helper comes from a step
  // after verification.
  Result<LaunchedInstaller> install(const std::string& bytes) {
    UpdateOffer offer;
    offer.signature = key->sign(bytes);
    return installUpdate(bytesOf(bytes), offer, key->pubkeyBase64(), options);
  }

  // Works although the installer has its own session, because it is still a child of this process.
  // A child ended by a signal gives -1, which no exit code can equal.
  static int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Members are destroyed in reverse order, so key goes before the folder it was created with.
  std::unique_ptr<TempDir> root, keys;
  std::unique_ptr<MinisignKey> key;
  InstallOptions options;
  int launches = 0;
};

}  // namespace

TEST(InstallerArguments, ByModeAndRestart) {
  const std::vector<std::string> relaunch = {"--flag", "two words"};
  using V = std::vector<std::string>;
  EXPECT_EQ(installerArguments(InstallMode::Passive, true, relaunch), (V{"/P", "/UPDATE", "/R", "/ARGS", "--flag", "two words"}));
  EXPECT_EQ(installerArguments(InstallMode::Passive, false, relaunch), (V{"/P", "/UPDATE"}));
  EXPECT_EQ(installerArguments(InstallMode::Quiet, true, {}), (V{"/S", "/UPDATE", "/R", "/ARGS"}));
  // BasicUi adds no mode switch and no "/R", yet the relaunch arguments are still passed on.
  EXPECT_EQ(installerArguments(InstallMode::BasicUi, true, {"x"}), (V{"/UPDATE", "/ARGS", "x"}));
}

TEST_F(Installer, ScriptStartsWithThePassiveArgumentVectorUnsplit) {
  const fs::path out = *root / "args.txt";
  // Each value would change if a shell handled it: blanks would split it, the semicolon would
  // start a second command, and $HOME would be expanded.
  options.relaunchArgs = {"--open", "my project; rm -rf ~", "$HOME"};
  auto r = install(recordingScript(out));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(waitFor(r.value().pid), 0);
  EXPECT_EQ(readFile(out), "/P\n/UPDATE\n/R\n/ARGS\n--open\nmy project; rm -rf ~\n$HOME\n");
  EXPECT_EQ(launches, 1);

  // Fixed name inside a private folder named from the application and the version.
  const fs::path folder = r.value().folder;
  EXPECT_EQ(folder.parent_path(), fs::path(options.tempRoot));
  EXPECT_TRUE(folder.filename().string().starts_with("velmora-canvas-0.2.0-"));
  EXPECT_EQ(r.value().path, (folder / "setup").string());
  struct stat st{};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions plus setuid, setgid and sticky, so
  // an additional bit would fail the test too.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(stat(r.value().path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(Installer, RunsInItsOwnSessionWithoutTheHostsDescriptors) {
  // A descriptor the host forgot to mark close-on-exec must not reach the installer.
  int leaked = open("/dev/null", O_RDONLY);
  // Descriptors 0 to 2 are kept by the launcher, so the test proves something only if this one is
  // 3 or higher.
  ASSERT_GE(leaked, 3);
  // The installer becomes a program that opens nothing of its own; its descriptors, session
  // and folder are read from outside, so no shell or pipeline of the test adds any.
  auto r = install("#!/bin/sh\nexec sleep 30\n");
  // Closed only after the launch, since it has to be open at the moment the child is created.
  close(leaked);
  ASSERT_TRUE(r.ok()) << r.error();
  const pid_t pid = r.value().pid;
  const fs::path proc = "/proc/" + std::to_string(pid);
  // Read once it sleeps: while starting up it opens its locale files for a moment.
  auto sleeping = [&] {
    std::istringstream call(readFile(proc / "syscall"));
    int number = -1;
    // The file begins with the number of the system call the process is blocked in. For a running
    // process it holds a word instead, which does not parse and so matches neither sleep call.
    call >> number;
    // The name changes to sleep once the shell has replaced itself. Either of the two calls may be
    // the one the C library uses.
    return readFile(proc / "comm") == "sleep\n" && (number == SYS_clock_nanosleep || number == SYS_nanosleep);
  };
  // Waits at most 500 times 10 ms, about five seconds, and stops as soon as the child sleeps.
  for (int i = 0; i < 500 && !sleeping(); ++i) usleep(10000);
  ASSERT_TRUE(sleeping());

  std::vector<int> fds;
  for (const auto& e : fs::directory_iterator(proc / "fd")) fds.push_back(std::stoi(e.path().filename().string()));
  // A directory listing has no fixed order, while the comparison below expects one.
  std::sort(fds.begin(), fds.end());
  const std::string stat = readFile(proc / "stat");
  // The second field is the program name in parentheses and may itself contain blanks or
  // parentheses, so parsing starts after the last one. From "77 (sleep) S 5 77 77" the rest is "S
  // 5 77 77": state, parent, group, session.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state, ppid, pgrp, session;
  fields >> state >> ppid >> pgrp >> session;
  const fs::path cwd = fs::read_symlink(proc / "cwd");
  // All facts are collected before this point, because the /proc entry disappears once the child
  // is reaped. The expectations follow the cleanup, so a failing one leaves no sleeper behind.
  kill(pid, SIGKILL);
  waitFor(pid);

  EXPECT_EQ(fds, (std::vector<int>{0, 1, 2}));
  // A process that starts a session gives it its own pid as the id, and exec keeps that pid.
  EXPECT_EQ(session, std::to_string(pid));
  EXPECT_EQ(cwd, fs::path(r.value().folder));
}

TEST_F(Installer, ZipEntryIsWrittenUnderTheFixedNameNeverItsOwnPath) {
  const fs::path out = *root / "zip-args.txt";
  const std::string script = recordingScript(out);
  // The text file is rejected by its content and the folder entry by its trailing slash, so the
  // third entry is the one chosen.
  auto zip = makeZip({{"README.txt", "not an installer"},
                      {"docs/", ""},
                      {"../../escaped/nested/velmora-setup.sh", script}});
  auto r = install(zip);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(waitFor(r.value().pid), 0);
  EXPECT_EQ(readFile(r.value().path), script);
  EXPECT_EQ(entriesOf(r.value().folder), std::vector<std::string>{"setup"});
  // These are places the entry name could lead to. Taken from the new folder,
  // root/tmp/folder/../../escaped is root/escaped.
  EXPECT_FALSE(fs::exists(*root / "escaped"));
  EXPECT_FALSE(fs::exists(fs::path(options.tempRoot) / "escaped"));
  EXPECT_FALSE(fs::exists(fs::path(r.value().folder) / "../../escaped"));
  EXPECT_EQ(readFile(out), "/P\n/UPDATE\n/R\n/ARGS\n");
}

TEST_F(Installer, ElfInstallerIsRecognised) {
  auto elf = extractInstaller(bytesOf(readFile("/bin/true")), 1 << 30);
  ASSERT_TRUE(elf.ok()) << elf.error();
  EXPECT_EQ(elf.value().kind, InstallerKind::Elf);
  // Leaves just "/P" and "/UPDATE", which the program ignores before exiting with 0.
  options.restartAfterInstall = false;
  auto r = install(readFile("/bin/true"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(waitFor(r.value().pid), 0);
}

TEST_F(Installer, FailuresWriteAndStartNothing) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {"invalid format", "MZ\x90\x00 a windows program", "invalid updater binary format"},
      {"empty download", "", "invalid updater binary format"},
      {"zip without an installer", makeZip({{"a.txt", "text"}, {"b/c.dat", "\x01\x02\x03\x04"}}),
       "binary for the current target not found in the archive"},
      {"broken zip", std::string("PK\x03\x04", 4) + "garbage", "invalid updater binary format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = install(c.bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.expect);
    // Holds because extraction fails before a folder is created, not because one was cleaned up.
    EXPECT_TRUE(entriesOf(options.tempRoot).empty());
  }

  // A signature that does not hold: the right installer is never written or started.
  const fs::path out = *root / "never.txt";
  const std::string script = recordingScript(out);
  UpdateOffer offer;
  // A well-formed signature from the right key over other bytes. The key ids match, so the check
  // gets as far as the signature itself.
  offer.signature = key->sign(script + "#");
  auto r = installUpdate(bytesOf(script), offer, key->pubkeyBase64(), options);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The signature verification failed");
  EXPECT_TRUE(entriesOf(options.tempRoot).empty());

  // An installer the kernel cannot run: the folder is removed again.
  auto bad = install("#!/nonexistent/interpreter\n");
  ASSERT_FALSE(bad.ok());
  // The text after the prefix comes from the system, so only the beginning is compared.
  EXPECT_TRUE(bad.error().starts_with("failed to start the installer: ")) << bad.error();
  EXPECT_TRUE(entriesOf(options.tempRoot).empty());

  // A temporary root that cannot be used.
  options.tempRoot = (*root / "missing").string();
  // mkdtemp does not create missing parent folders, so this fails before anything is written.
  auto noDir = install(recordingScript(out));
  ASSERT_FALSE(noDir.ok());
  EXPECT_EQ(noDir.error(), "failed to create temporary directory");

  // Covers all the failures above together: the callback ran for none of them.
  EXPECT_EQ(launches, 0);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Installer, OversizedZipEntryIsRefused) {
  // The entry inflates to 10 + 4096 = 4106 bytes, over the limit of 1024, although its compressed
  // form is far smaller.
  auto zip = makeZip({{"setup", "#!/bin/sh\n" + std::string(4096, '#')}});
  auto r = extractInstaller(bytesOf(zip), 1024);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the installer is too large");
}
