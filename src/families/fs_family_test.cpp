/*
 * Drives write_file and read_file through a family built by makeFsFamily, then checks both the
 * reply and what is left on disk. Each test owns a Fixture with its own temporary root, and the
 * Downloads folder inside it does not exist until a test or a write creates it. The helpers
 * write() and writeChunk() build the headers and end in run(), which turns a command into a
 * blocking call. Chunked tests depend on order: the reply to "first" carries the session id that
 * later chunks must send back.
 */
#include "families/fs_family.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "permissions/refusals.h"

namespace velmora::families {
namespace {

namespace fs = std::filesystem;
using bridge::Reply;

struct TempDir {
  fs::path root;
  TempDir() {
    // mkdtemp replaces the X's in place, so the template has to be a writable local string.
    std::string t = (fs::temp_directory_path() / "velmora-fs-XXXXXX").string();
    root = mkdtemp(t.data());
  }
  // Links planted by a test are removed as links; remove_all does not follow them to their
  // targets.
  ~TempDir() { fs::remove_all(root); }
};

// A file that cannot be opened reads as "", the same as an empty one, so tests that care about
// absence check for it separately.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the content can be read back as
  // soon as the function returns. An existing file is truncated.
  std::ofstream(p, std::ios::binary) << text;
}

// Runs one command through the family and waits for its reply.
Reply run(shell::CommandFamily& family, const std::string& command, nlohmann::json args, std::optional<bridge::Bytes> raw,
          std::vector<std::pair<std::string, std::string>> headers = {}) {
  // The reply callback refers to this local promise, so the function must not return before the
  // reply has arrived. A promise takes one value: a second reply to the same call would throw.
  std::promise<Reply> done;
  auto call = std::make_shared<bridge::Call>("plugin:fs|" + command, std::move(args), std::move(raw), std::move(headers),
                                             [&](Reply r) { done.set_value(std::move(r)); });
  auto future = done.get_future();
  try {
    // False from invoke means the family does not know the command. That case and an InvalidArgs
    // exception both become ordinary error replies, so tests can compare their text like any other
    // refusal.
    if (!family.invoke(command, call)) call->reject("not found");
  } catch (const bridge::InvalidArgs& e) {
    call->reject(bridge::invalidArgsText(call->command(), e));
  }
  // Gives up this function's reference before blocking, so from here on only the family can keep
  // the call alive.
  call.reset();
  return future.get();
}

// The name travels percent-encoded in the "path" header and the content as the raw body; the JSON
// arguments stay empty.
Reply write(shell::CommandFamily& f, const std::string& encodedName, const std::string& content,
            const std::string& options = R"({"baseDir":7})") {
  std::vector<std::pair<std::string, std::string>> headers = {{"path", encodedName}};
  // Empty options leave the header out altogether, which is how the tests ask for a write without
  // a base folder.
  if (!options.empty()) headers.emplace_back("options", options);
  return run(f, "write_file", nlohmann::json::object(), bridge::Bytes(content.begin(), content.end()), headers);
}

// Member order matters. The paths derive from tmp, and family comes last so that it is destroyed
// first, while the dropped paths and the folder it uses still exist. The lambda holds this, so a
// Fixture must not be copied or moved.
struct Fixture {
  TempDir tmp;
  fs::path downloads = tmp.root / "Downloads";
  permissions::DroppedPaths dropped;
  std::unique_ptr<shell::CommandFamily> family =
      makeFsFamily({[this] { return downloads; }, &dropped});
};

TEST(FsFamily, WritesOnlyBareNamesIntoDownloads) {
  Fixture f;
  const std::string d = f.downloads.string();
  // Checks apply to the decoded name: "a%2Fb" is refused as a/b, while "%5B1%5D*%3F.png" is
  // written literally as [1]*?.png. Without a usable base folder the refusal shows the bare name,
  // with no Downloads prefix.
  struct Case {
    std::string header;  // percent-encoded, as the page sends it
    std::string options;
    std::string expectFile;   // written file name, or "" when refused
    std::string expectError;  // the refusal text
  } cases[] = {
      {"report.png", R"({"baseDir":7})", "report.png", ""},
      {"%E7%94%BB%E5%B8%83%20%E5%9B%BE%201.png", R"({"baseDir":7})", "画布 图 1.png", ""},
      {"%5B1%5D*%3F.png", R"({"baseDir":7})", "[1]*?.png", ""},
      {"a%2Fb", R"({"baseDir":7})", "", "forbidden path: " + d + "/a/b"},
      {"a%5Cb", R"({"baseDir":7})", "", "forbidden path: " + d + "/a\\b"},
      {"..%2Fx", R"({"baseDir":7})", "", permissions::refusal::cannotTraverse()},
      {"%2Fetc%2Fpasswd", R"({"baseDir":7})", "", "forbidden path: /etc/passwd"},
      {"%2E", R"({"baseDir":7})", "", "forbidden path: " + d + "/."},
      {"x.txt", R"({"baseDir":3})", "", "forbidden path: x.txt"},
      {"x.txt", "", "", "forbidden path: x.txt"},
      {"x.txt", "not json", "", "forbidden path: x.txt"},
      {"%2Ftmp%2Fx.txt", "", "", "forbidden path: /tmp/x.txt"},
      {"%FF.txt", R"({"baseDir":7})", "", "path is not a valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header + " " + c.options);
    // The content includes the encoded name, so each written file differs and a mix-up between
    // cases would show.
    Reply r = write(*f.family, c.header, "content of " + c.header, c.options);
    if (c.expectError.empty()) {
      ASSERT_EQ(r.kind, Reply::Kind::Json) << r.text;
      EXPECT_EQ(readAll(f.downloads / c.expectFile), "content of " + c.header);
    } else {
      EXPECT_EQ(r.kind, Reply::Kind::Error);
      EXPECT_EQ(r.text, c.expectError);
    }
  }
  // Only the admitted names were written, all directly inside Downloads.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.downloads), fs::directory_iterator()), 3);
  // This is where "..%2Fx" would have landed, one level above Downloads.
  EXPECT_FALSE(fs::exists(f.tmp.root / "x"));
}

TEST(FsFamily, AbsolutePathInsideDownloadsWithoutBaseFolder) {
  Fixture f;
  // No options header is sent, so the path is admitted for lying in Downloads itself; /tmp/x.txt,
  // sent the same way in the table above, is refused.
  Reply r = write(*f.family, (f.downloads / "abs.txt").string(), "abs", "");
  ASSERT_EQ(r.kind, Reply::Kind::Json) << r.text;
  EXPECT_EQ(readAll(f.downloads / "abs.txt"), "abs");
}

TEST(FsFamily, TheSameNameTwiceKeepsTheSecondContentAndTheFolderIsCreated) {
  Fixture f;
  ASSERT_FALSE(fs::exists(f.downloads));
  // The first content is longer on purpose. Overwriting without truncating would leave "second
  // longer content" in the file.
  ASSERT_EQ(write(*f.family, "same.txt", "first, longer content").kind, Reply::Kind::Json);
  Reply second = write(*f.family, "same.txt", "second");
  ASSERT_EQ(second.kind, Reply::Kind::Json);
  // The page says where the file went.
  EXPECT_EQ(second.value, (nlohmann::json{{"folder", f.downloads.string()}, {"name", "same.txt"}}));
  EXPECT_EQ(readAll(f.downloads / "same.txt"), "second");
  // One entry means the second write made neither a renamed copy nor a leftover temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.downloads), fs::directory_iterator()), 1);
}

TEST(FsFamily, WriteRefusesBodiesHeadersAndLinksItCannotUse) {
  Fixture f;
  // The path is given both as an argument and as a header, so the missing raw body is the only
  // thing left to refuse.
  Reply noBody = run(*f.family, "write_file", {{"path", "x"}}, std::nullopt, {{"path", "x"}});
  EXPECT_EQ(noBody.text, "unexpected invoke body");
  Reply noPath = run(*f.family, "write_file", nlohmann::json::object(), bridge::Bytes{1}, {});
  EXPECT_EQ(noPath.text, "missing file path");

  // A link planted under the name is not followed: its target stays untouched.
  fs::create_directories(f.downloads);
  writeText(f.tmp.root / "target.txt", "keep");
  fs::create_symlink(f.tmp.root / "target.txt", f.downloads / "link.txt");
  Reply linked = write(*f.family, "link.txt", "overwritten?");
  EXPECT_EQ(linked.kind, Reply::Kind::Error);
  // rfind with position 0 is a starts-with test; the system's own error text after the prefix is
  // left open.
  EXPECT_EQ(linked.text.rfind("failed to open file at path: " + (f.downloads / "link.txt").string() + " with error: ", 0), 0u)
      << linked.text;
  EXPECT_EQ(readAll(f.tmp.root / "target.txt"), "keep");

  // A folder of that name is not a file to write.
  fs::create_directories(f.downloads / "dir.txt");
  EXPECT_EQ(write(*f.family, "dir.txt", "x").text.rfind("failed to open file at path: ", 0), 0u);
}

TEST(FsFamily, ReadsOnlyDroppedPaths) {
  Fixture f;
  const fs::path d = f.tmp.root / "desk";
  writeText(d / "图 片.png", "dropped file");
  writeText(d / "[1].png", "glob name");
  // Read as a glob pattern, the dropped name "[1].png" would match this file, so refusing it shows
  // that dropped names are taken literally.
  writeText(d / "1.png", "not dropped");
  writeText(d / "folder/inner.txt", "inner");
  writeText(f.tmp.root / "secret.txt", "secret");
  writeText(f.tmp.root / "other.txt", "other");
  // Lies inside a dropped folder but leads out of it, so reading through it must be refused.
  fs::create_symlink(f.tmp.root / "other.txt", d / "folder/escape");
  fs::create_symlink(f.tmp.root / "secret.txt", d / "dropped-link");
  // The files and links must exist by now, because a link is resolved at the moment it is dropped.
  // That is why secret.txt becomes readable under its own path too.
  for (const char* p : {"图 片.png", "[1].png", "folder", "dropped-link"}) ASSERT_TRUE(f.dropped.add(d / p));

  struct Case {
    fs::path path;
    std::string content;  // "" when refused with the forbidden-path text
  } cases[] = {
      {d / "图 片.png", "dropped file"},
      {d / "[1].png", "glob name"},
      {d / "1.png", ""},
      {d / "folder/inner.txt", "inner"},
      {d / "folder/../1.png", ""},
      {d / "folder/escape", ""},
      {d / "dropped-link", "secret"},  // a dropped link was resolved when dropped
      {f.tmp.root / "secret.txt", "secret"},
      {f.tmp.root / "other.txt", ""},
      {f.downloads / "x.txt", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    Reply r = run(*f.family, "read_file", {{"path", c.path.string()}}, std::nullopt);
    if (c.content.empty()) {
      // The refusal repeats the path as it was asked for, so "folder/../1.png" comes back
      // unresolved.
      EXPECT_EQ(r.text, "forbidden path: " + c.path.string());
    } else {
      ASSERT_EQ(r.kind, Reply::Kind::Bytes) << r.text;
      EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), c.content);
    }
  }
  // The path is inside a dropped folder, so it passes the scope check and fails only at opening,
  // with the system's error.
  Reply missing = run(*f.family, "read_file", {{"path", (d / "folder/gone.txt").string()}}, std::nullopt);
  EXPECT_EQ(missing.text, "failed to open file at path: " + (d / "folder/gone.txt").string() +
                              " with error: No such file or directory");
  Reply folder = run(*f.family, "read_file", {{"path", (d / "folder").string()}}, std::nullopt);
  EXPECT_EQ(folder.text.rfind("failed to open file at path: ", 0), 0u) << folder.text;
  Reply badArg = run(*f.family, "read_file", {{"path", 3}}, std::nullopt);
  EXPECT_EQ(badArg.text, "invalid args `path` for command `plugin:fs|read_file`: invalid type: number, expected a string");
}

// One chunked save: "first" with the name, then "next"/"last" with the host's session.
struct Chunk {
  std::string chunk, session, content;
};
Reply writeChunk(shell::CommandFamily& f, const std::string& name, const Chunk& c) {
  nlohmann::json o = {{"baseDir", 7}, {"chunk", c.chunk}};
  // An empty session leaves the key out, which is what the "missing write session" cases rely on.
  if (!c.session.empty()) o["session"] = c.session;
  return write(f, name, c.content, o.dump());
}

// Counts direct entries of any type, temporary files included. The folder must exist, or
// directory_iterator throws.
std::size_t filesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(FsFamily, ChunkedSaveAppearsWholeOnlyAfterTheLastChunk) {
  Fixture f;
  writeText(f.downloads / "report.json", "an older report that is longer than the new one");
  Reply first = writeChunk(*f.family, "report.json", {"first", "", "{\"a\":"});
  ASSERT_EQ(first.kind, Reply::Kind::Json) << first.text;
  const std::string id = first.value.value("session", "");
  ASSERT_FALSE(id.empty());
  // The session decides where the bytes go, not the name sent with a later chunk: no ignored.txt
  // turns up in the count below.
  EXPECT_EQ(writeChunk(*f.family, "ignored.txt", {"next", id, "[1,"}).kind, Reply::Kind::Json);
  // Until the last chunk the user's name keeps the old file; the new bytes sit elsewhere.
  EXPECT_EQ(readAll(f.downloads / "report.json"), "an older report that is longer than the new one");
  EXPECT_EQ(filesIn(f.downloads), 2u);
  Reply last = writeChunk(*f.family, "report.json", {"last", id, "2]}"});
  EXPECT_EQ(last.kind, Reply::Kind::Json);
  EXPECT_EQ(last.value, (nlohmann::json{{"folder", f.downloads.string()}, {"name", "report.json"}}));
  // The three pieces {"a": then [1, then 2]} join in order, and nothing of the longer old report
  // remains.
  EXPECT_EQ(readAll(f.downloads / "report.json"), "{\"a\":[1,2]}");
  EXPECT_EQ(filesIn(f.downloads), 1u);
  // The session is gone with the last chunk.
  EXPECT_EQ(writeChunk(*f.family, "report.json", {"last", id, "x"}).text, "unknown write session: " + id);

  // A second chunked save of the same name replaces the first whole.
  std::string second = writeChunk(*f.family, "report.json", {"first", "", "{}"}).value.value("session", "");
  // The last chunk may be empty; it still completes the save.
  EXPECT_EQ(writeChunk(*f.family, "report.json", {"last", second, ""}).kind, Reply::Kind::Json);
  EXPECT_EQ(readAll(f.downloads / "report.json"), "{}");
  EXPECT_EQ(filesIn(f.downloads), 1u);
}

TEST(FsFamily, ChunkedSaveRefusals) {
  Fixture f;
  const std::string d = f.downloads.string();
  struct Case {
    std::string name;
    Chunk chunk;
    std::string expectError;
  } cases[] = {
      {"a%2Fb", {"first", "", "x"}, "forbidden path: " + d + "/a/b"},
      {"..%2Fx", {"first", "", "x"}, permissions::refusal::cannotTraverse()},
      {"%2Fetc%2Fpasswd", {"first", "", "x"}, "forbidden path: /etc/passwd"},
      {"x.txt", {"next", "", "x"}, "missing write session"},
      {"x.txt", {"last", "", "x"}, "missing write session"},
      {"x.txt", {"next", "0123", "x"}, "unknown write session: 0123"},
      {"x.txt", {"last", "../../etc/passwd", "x"}, "unknown write session: ../../etc/passwd"},
      {"x.txt", {"middle", "", "x"}, "unknown write chunk: middle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.chunk.chunk);
    Reply r = writeChunk(*f.family, c.name, c.chunk);
    EXPECT_EQ(r.kind, Reply::Kind::Error);
    EXPECT_EQ(r.text, c.expectError);
  }
  // Passes whether Downloads was never created or is empty. The existence check comes first
  // because filesIn throws on a missing folder.
  EXPECT_FALSE(fs::exists(f.downloads) && filesIn(f.downloads) != 0);
  EXPECT_FALSE(fs::exists("/etc/passwd.part"));
}

TEST(FsFamily, WriteSessionsAreCappedAndAbandonedOnesLeaveNothing) {
  Fixture f;
  // Limits for this test: two open sessions, ten buffered bytes over all of them, and 50 ms of
  // idling.
  f.family = makeFsFamily({[&f] { return f.downloads; }, &f.dropped, {2, 10, std::chrono::milliseconds(50)}});
  std::string a = writeChunk(*f.family, "a.bin", {"first", "", "12345"}).value.value("session", "");
  std::string b = writeChunk(*f.family, "b.bin", {"first", "", "1234"}).value.value("session", "");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  // Sessions a and b hold 5 + 4 = 9 bytes and this chunk is empty, so only the session count can
  // refuse it.
  EXPECT_EQ(writeChunk(*f.family, "c.bin", {"first", "", ""}).text, "too many open write sessions");
  // Eleven bytes over both sessions pass the cap of ten: that save ends and its file goes.
  EXPECT_EQ(writeChunk(*f.family, "b.bin", {"next", b, "12"}).text, "write sessions exceed the size limit");
  EXPECT_EQ(writeChunk(*f.family, "b.bin", {"last", b, ""}).text, "unknown write session: " + b);
  EXPECT_EQ(filesIn(f.downloads), 1u);  // a's temporary file
  // Left idle past the timeout, a's session and its file are removed.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  std::string c = writeChunk(*f.family, "c.bin", {"first", "", "c"}).value.value("session", "");
  EXPECT_EQ(writeChunk(*f.family, "a.bin", {"last", a, ""}).text, "unknown write session: " + a);
  EXPECT_EQ(filesIn(f.downloads), 1u);  // c's temporary file
  // An abandoned save never reaches the name the user chose.
  EXPECT_FALSE(fs::exists(f.downloads / "a.bin"));
  // The window going away takes the open sessions with it.
  f.family.reset();
  EXPECT_EQ(filesIn(f.downloads), 0u);
  // Shows that c really was open; otherwise the empty folder above would prove nothing.
  EXPECT_FALSE(c.empty());
}

}  // namespace
}  // namespace velmora::families
