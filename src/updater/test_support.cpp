/*
 * Supplies updater tests with scratch folders, small file helpers, and real keys and signatures
 * made by running the minisign tool found on PATH. A key keeps its folder's path, so the TempDir
 * must outlive it.
 */
#include "updater/test_support.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace velmora::updater::testing {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, hence a writable string.
  std::string templ = (std::filesystem::temp_directory_path() / "velmora-updater-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // Output is discarded, but stderr is inherited, so the tool's complaints stay visible.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // -1 covers both a program that did not start and one ended by a signal.
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::filesystem::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary);
  out << content;
}

std::string base64(const std::string& bytes) {
  if (sodium_init() < 0) throw std::runtime_error("sodium");
  // The length includes a terminating zero, which the strlen resize below cuts off.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

MinisignKey::MinisignKey(const TempDir& d, const std::string& name)
    : dir(d.path()), pub(d / (name + ".pub")), sec(d / (name + ".sec")) {
  // -W makes a key without a password; a prompt could not be answered from /dev/null.
  if (run({"minisign", "-G", "-W", "-f", "-p", pub.string(), "-s", sec.string()}) != 0)
    throw std::runtime_error("minisign -G failed");
}

std::string MinisignKey::pubkeyBase64() const { return base64(readFile(pub)); }

std::string MinisignKey::sign(const std::string& content, bool legacy, const std::string& trustedComment) const {
  // Shared by all keys, since two keys may sign in one folder and must not overwrite each other's
  // files.
  static int counter = 0;
  auto file = dir / ("payload-" + std::to_string(++counter));
  writeFile(file, content);
  std::vector<std::string> args = {"minisign", "-S", "-s", sec.string(), "-m", file.string()};
  if (legacy) args.push_back("-l");
  // Without -t the tool writes its own default trusted comment.
  if (!trustedComment.empty()) args.insert(args.end(), {"-t", trustedComment});
  if (run(args) != 0) throw std::runtime_error("minisign -S failed");
  return base64(readFile(file.string() + ".minisig"));
}

}  // namespace velmora::updater::testing
