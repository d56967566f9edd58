#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "permissions/fs_scope.h"
#include "permissions/refusals.h"

namespace fs = std::filesystem;
using velmora::permissions::DroppedPaths;
using velmora::permissions::resolveDownloadsWrite;
namespace refusal = velmora::permissions::refusal;

namespace {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "velmora-perms-XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

void writeFile(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

enum class Write { ok, traverse, forbidden };

}  // namespace

TEST(FsScope, WritesOnlyBareNamesIntoDownloads) {
  TempDir tmp;
  const fs::path downloads = tmp.root() / "Downloads";
  struct Case {
    std::string name;
    Write expected;
  } cases[] = {
      {"image.png", Write::ok},
      {"\xe7\x94\xbb\xe5\xb8\x83 \xe5\xaf\xbc\xe5\x87\xba 1.zip", Write::ok},  // CJK and spaces
      {"[1].png", Write::ok},
      {"*.png", Write::ok},
      {"...", Write::ok},
      {"a/b", Write::forbidden},
      {"a\\b", Write::forbidden},
      {"../x", Write::traverse},
      {"..", Write::traverse},
      {"a/../b", Write::traverse},
      {"..\\x", Write::traverse},
      {".", Write::forbidden},
      {"", Write::forbidden},
      {"/etc/passwd", Write::forbidden},
      {(downloads / "inside.png").string(), Write::forbidden},
      {std::string("a\0b", 3), Write::forbidden},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = resolveDownloadsWrite(downloads, c.name);
    switch (c.expected) {
      case Write::ok:
        ASSERT_TRUE(r.ok()) << r.refusal;
        EXPECT_EQ(r.path, downloads / c.name);
        EXPECT_EQ(r.path.parent_path(), downloads);
        break;
      case Write::traverse:
        EXPECT_EQ(r.refusal, refusal::cannotTraverse());
        break;
      case Write::forbidden:
        EXPECT_EQ(r.refusal.rfind("forbidden path: ", 0), 0u) << r.refusal;
        break;
    }
  }
  EXPECT_EQ(resolveDownloadsWrite(downloads, "a/b").refusal, refusal::forbiddenPath((downloads / "a/b").string()));
  EXPECT_EQ(resolveDownloadsWrite(downloads, "/etc/passwd").refusal, refusal::forbiddenPath("/etc/passwd"));
  EXPECT_FALSE(resolveDownloadsWrite("Downloads", "x.png").ok());  // the folder must be absolute
}

TEST(FsScope, TheSameNameTwiceResolvesToOneFile) {
  TempDir tmp;
  const fs::path downloads = tmp.root() / "Downloads";
  for (std::string_view content : {"first", "second"}) {
    auto r = resolveDownloadsWrite(downloads, "same.txt");
    ASSERT_TRUE(r.ok());
    writeFile(r.path, content);
  }
  EXPECT_EQ(readFile(downloads / "same.txt"), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 1);
}

TEST(FsScope, ReadsOnlyDroppedPaths) {
  TempDir tmp;
  const fs::path d = tmp.root() / "drop", out = tmp.root() / "outside";
  writeFile(d / "file.png", "f");
  writeFile(d / "[1].png", "g");
  writeFile(d / "1.png", "h");
  writeFile(d / "*.png", "i");
  writeFile(d / "a.png", "j");
  writeFile(d / "folder/a.txt", "a");
  writeFile(d / "folder/sub/b.txt", "b");
  writeFile(d / "folderx/a.txt", "x");
  writeFile(out / "secret.txt", "s");
  writeFile(out / "linked.txt", "l");
  fs::create_symlink(out / "secret.txt", d / "folder/escape");
  fs::create_symlink(out, d / "folder/escape-dir");
  fs::create_symlink(d / "folder/a.txt", d / "folder/inner");
  fs::create_symlink(out / "linked.txt", d / "link");

  DroppedPaths dropped;
  for (const char* p : {"file.png", "[1].png", "*.png", "folder", "link"}) ASSERT_TRUE(dropped.add(d / p));
  EXPECT_FALSE(dropped.add("relative/path"));

  struct Case {
    fs::path path;
    bool listed;    // contains(): the lexical scope
    bool readable;  // resolveForRead(): links resolved
  } cases[] = {
      {d / "file.png", true, true},
      {d / "folder/a.txt", true, true},
      {d / "folder/sub/b.txt", true, true},
      {d / "folder/./sub//b.txt", true, true},
      {d / "folder", true, true},
      {d / "folder/missing.txt", true, true},
      {d / "folder/../1.png", false, false},
      {d / "folder/../file.png", true, true},
      {d / "folderx/a.txt", false, false},
      {d / "file.png/child", false, false},
      {d / "[1].png", true, true},
      {d / "1.png", false, false},
      {d / "*.png", true, true},
      {d / "a.png", false, false},
      {out / "secret.txt", false, false},
      {d / "folder/escape", true, false},
      {d / "folder/escape-dir/secret.txt", true, false},
      {d / "folder/inner", true, true},
      {d / "link", true, true},
      {out / "linked.txt", true, true},  // the dropped link's target
      {"drop/file.png", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(dropped.contains(c.path.string()), c.listed);
    auto r = dropped.resolveForRead(c.path.string());
    EXPECT_EQ(r.ok(), c.readable) << r.refusal;
    if (!c.readable) {
      EXPECT_EQ(r.refusal, refusal::forbiddenPath(c.path.string()));
    }
  }
  EXPECT_EQ(dropped.resolveForRead((d / "link").string()).path, fs::canonical(out / "linked.txt"));
  EXPECT_EQ(dropped.resolveForRead((d / "folder/inner").string()).path, fs::canonical(d / "folder/a.txt"));
}
