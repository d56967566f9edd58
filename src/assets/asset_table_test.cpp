/*
 * Tests path resolution, content types and percent decoding, with small tables packed at run time.
 * Fixture compresses each text with Brotli and owns the keys and compressed bytes; the entries it
 * hands to AssetTable are only views into them. A fixture must therefore stay alive while its
 * table is in use, whereas a ServedAsset owns its data and may outlive both.
 */
#include "assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

using namespace velmora::assets;

namespace {

// Builds a table from plain texts, compressed the way the build does it.
class Fixture {
 public:
  void add(std::string key, std::string raw) {
    std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
    // Goes in as the room in packed and comes back as the bytes written, to which packed is then
    // cut, so the entry's span covers the stream alone.
    std::size_t size = packed.size();
    ASSERT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, raw.size(),
                                      reinterpret_cast<const std::uint8_t*>(raw.data()), &size, packed.data()));
    packed.resize(size);
    keys_.push_back(std::move(key));
    blobs_.push_back(std::move(packed));
    // The views must come from the stored copies, as the parameters end with this call; raw was
    // not moved, so its size still holds.
    entries_.push_back({keys_.back(), blobs_.back(), raw.size()});
  }
  void addCorrupt(std::string key) {
    keys_.push_back(std::move(key));
    // These bytes must fail to decode; the raw size of 10 only gives load a buffer.
    blobs_.push_back({0xff, 0xff, 0xff, 0xff});
    entries_.push_back({keys_.back(), blobs_.back(), 10});
  }
  AssetTable table() const { return AssetTable(entries_); }

 private:
  // Deques, because push_back leaves earlier elements where they are; a vector could move its
  // strings when it grows and leave views of short keys dangling.
  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> blobs_;
  std::vector<AssetEntry> entries_;
};

std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

const std::string kIndex = "<!doctype html><html><body>index</body></html>";
// The explicit length 16 keeps the three zero bytes in the size field; "WEBP" has to land at
// offset 8.
const std::string kWebp = std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) + "pixels";

}  // namespace

TEST(AssetTable, ResolvesPathsAsThePageOriginServesThem) {
  Fixture f;
  f.add("/index.html", kIndex);
  f.add("/icons/openai.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");
  f.add("/tarnwick-logo.webp", kWebp);
  f.add("/prompts.html", "<!doctype html>prompts");
  f.add("/docs/index.html", "<html>docs</html>");
  f.add("/assets/app.js", "export const x = 1;");
  f.add("/config.js", "window.__RUNTIME_CONFIG__ = {};");
  f.add("/plugins/index.json", "[]");
  AssetTable t = f.table();

  struct Case {
    const char* path;
    const char* servedKey;
    const char* type;
  };
  // "/prompts/" loses its slash, misses "/prompts" and is answered by the second key,
  // "/prompts.html"; "/canvas/abc" misses three keys and gets the document.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/canvas/abc", "/index.html", "text/html"},
      {"/image", "/index.html", "text/html"},
      {"/no/such/file", "/index.html", "text/html"},
      {"/prompts/", "/prompts.html", "text/html"},
      {"/prompts", "/prompts.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/icons/openai.svg", "/icons/openai.svg", "image/svg+xml"},
      {"/icons/openai%2Esvg", "/icons/openai.svg", "image/svg+xml"},
      {"/tarnwick-logo.webp", "/tarnwick-logo.webp", "image/webp"},
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/config.js", "/config.js", "text/javascript"},
      {"/plugins/index.json", "/plugins/index.json", "application/json"},
      // A missing script falls back to the document, which its signature labels as HTML.
      {"/assets/missing.js", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ServedAsset a = serveAsset(t, c.path);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.servedKey, c.servedKey);
    EXPECT_EQ(a.contentType, c.type);
  }
  EXPECT_EQ(text(serveAsset(t, "/icons/openai.svg").body), "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");
}

TEST(AssetTable, MissingOrUndecodableIndexIs500) {
  {
    Fixture f;
    f.add("/config.js", "x");
    ServedAsset a = serveAsset(f.table(), "/canvas/abc");
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(text(a.body), "asset not found: canvas/abc");
  }
  {
    Fixture f;
    f.addCorrupt("/index.html");
    // An empty path becomes "index.html", so the corrupt entry is tried as first and as last
    // candidate and fails both times.
    EXPECT_EQ(serveAsset(f.table(), "/").status, 500);
  }
  {
    // A corrupt file counts as not found and falls through to the document.
    Fixture f;
    f.add("/index.html", kIndex);
    f.addCorrupt("/broken.js");
    ServedAsset a = serveAsset(f.table(), "/broken.js");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.servedKey, "/index.html");
  }
}

TEST(AssetTable, EmptyFileDecodes) {
  Fixture f;
  f.add("/empty.txt", "");
  auto bytes = f.table().load("/empty.txt");
  // An empty file has to come back as an empty vector, distinct from the nullopt of a missing one.
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(bytes->empty());
}

TEST(ContentType, SignaturesWinOverExtensionsExceptForSvg) {
  auto bytes = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  struct Case {
    std::string path, data, type;
  };
  // The "ftyp" row splits its literal because "f" is a hex digit and would be drawn into "\x18".
  // The "s.mp3" row rests on the signature alone, as the extension table has no mp3.
  const Case cases[] = {
      {"a.bin", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"a.js", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"a", "GIF89a...", "image/gif"},
      {"a.ico", std::string("\x00\x00\x01\x00\x01\x00", 6), "image/vnd.microsoft.icon"},
      {"f.woff2", "wOF2....", "font/woff2"},
      {"f.woff", "wOFF....", "font/woff"},
      {"v.mp4", std::string("\x00\x00\x00\x18" "ftypisom", 12), "video/mp4"},
      {"v", "\x1A\x45\xDF\xA3....", "video/webm"},
      {"s.mp3", "ID3\x04....", "audio/mpeg"},
      {"s", std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16), "audio/wav"},
      {"s.ogg", "OggS....", "audio/ogg"},
      {"d.pdf", "%PDF-1.7", "application/pdf"},
      {"z", "PK\x03\x04....", "application/zip"},
      {"g", "\x1F\x8B\x08....", "application/gzip"},
      {"page", "  <!DOCTYPE HTML><html>", "text/html"},
      {"x.svg", "\x89PNG\r\n\x1a\n", "image/svg+xml"},
      {"a.css", "body{}", "text/css"},
      {"a.csv", "a,b", "text/csv"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.mjs", "export{}", "text/javascript"},
      {"a.txt", "hello", "text/plain"},
      {"a.rtf", "{\\rtf", "application/rtf"},
      {"a.unknown", "hello", "text/html"},
      {"noext", "hello", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(contentTypeFor(c.path, bytes(c.data)), c.type);
  }
}

TEST(PercentDecode, DecodesValidEscapesOnly) {
  EXPECT_EQ(percentDecode("/a%2Eb"), "/a.b");
  EXPECT_EQ(percentDecode("/%E7%94%BB"), "/画");
  EXPECT_EQ(percentDecode("/bad%zz"), "/bad%zz");
  // The "%" stands at index 4 of 6, so 4 + 2 < 6 fails and it is copied.
  EXPECT_EQ(percentDecode("/end%4"), "/end%4");
}
