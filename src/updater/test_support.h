#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::updater::testing {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs a program with an argument vector, stdin from /dev/null; returns its exit status.
int run(const std::vector<std::string>& argv);

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& content);
std::string base64(const std::string& bytes);
std::vector<std::uint8_t> bytesOf(const std::string& s);

// A throw-away minisign key pair made by the minisign tool in its own folder.
struct MinisignKey {
  explicit MinisignKey(const TempDir& dir, const std::string& name = "key");
  std::string pubkeyBase64() const;  // the configuration's form
  // Signs `content`; returns base64 of the signature file (the manifest's form).
  std::string sign(const std::string& content, bool legacy = false, const std::string& trustedComment = "") const;

  std::filesystem::path dir, pub, sec;
};

}  // namespace velmora::updater::testing
