/*
 * Serves the built page from a table of Brotli-compressed files held in memory. serveAsset turns a
 * request path into four candidate keys and tries them in order with AssetTable::load, which finds
 * the entry by binary search and decompresses it. The first that succeeds supplies the body, and
 * contentTypeFor labels it, by leading bytes before extension except for SVG. The table is sorted
 * once in the constructor and has no method that changes its entries, and a successful load hands
 * back its own buffer.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/log.h"

namespace velmora::assets {

AssetTable::AssetTable(std::vector<AssetEntry> entries, std::vector<std::string_view> scriptHashes)
    : entries_(std::move(entries)), scriptHashes_(std::move(scriptHashes)) {
  // find needs this order. Equal keys may end up either way round, so keys should be unique.
  std::sort(entries_.begin(), entries_.end(), [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
}

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  // lower_bound stops at the first key not below the wanted one: with "/a" and "/c", a search for
  // "/b" lands on "/c", so equality must be tested.
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> AssetTable::load(std::string_view key) const {
  const AssetEntry* e = find(key);
  if (!e) return std::nullopt;
  std::vector<std::uint8_t> out(e->rawSize);
  std::size_t outSize = out.size();
  // An empty file still has a valid (tiny) stream; rawSize 0 needs a non-null buffer.
  std::uint8_t dummy = 0;
  auto rc = BrotliDecoderDecompress(e->brotli.size(), e->brotli.data(), &outSize, out.empty() ? &dummy : out.data());
  // A stream longer than rawSize fails in the decoder; a shorter one succeeds, and without the
  // size test would leave zero bytes at the end of out.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || outSize != e->rawSize) {
    log::warn("asset %.*s does not decompress", static_cast<int>(key.size()), key.data());
    return std::nullopt;
  }
  return out;
}

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> strictPercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  auto hex = hexDigit;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits is copied as it stands and the scan goes on with the next
    // character, so "%%41" becomes "%A".
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

namespace {

bool startsWith(std::span<const std::uint8_t> b, std::size_t at, std::string_view sig) {
  return b.size() >= at + sig.size() && std::memcmp(b.data() + at, sig.data(), sig.size()) == 0;
}

bool looksLikeHtml(std::span<const std::uint8_t> b) {
  std::size_t i = 0;
  if (startsWith(b, 0, "\xEF\xBB\xBF")) i = 3;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  // Only the file's bytes are lowered, so word must be given in lower case.
  auto lowerStarts = [&](std::string_view word) {
    if (b.size() < i + word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
      if (std::tolower(b[i + k]) != word[k]) return false;
    return true;
  };
  return lowerStarts("<!doctype html") || lowerStarts("<html");
}

}  // namespace

std::string_view detectSignature(std::span<const std::uint8_t> b) {
  struct Sig {
    std::size_t at;
    std::string_view bytes;
    std::string_view type;
  };
  // Signatures with zero bytes are given an explicit length, as a string_view made from a plain
  // literal would end at the first zero.
  static constexpr Sig kSigs[] = {
      {0, "\x89PNG\r\n\x1a\n", "image/png"},
      {0, "\xFF\xD8\xFF", "image/jpeg"},
      {0, "GIF87a", "image/gif"},
      {0, "GIF89a", "image/gif"},
      {0, std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
      {0, "wOFF", "font/woff"},
      {0, "wOF2", "font/woff2"},
      {0, "OTTO", "font/otf"},
      {0, std::string_view("\x00\x01\x00\x00\x00", 5), "font/ttf"},
      {0, "\x1A\x45\xDF\xA3", "video/webm"},
      {0, "ID3", "audio/mpeg"},
      {0, "OggS", "audio/ogg"},
      {0, "fLaC", "audio/flac"},
      {0, "%PDF-", "application/pdf"},
      {0, "PK\x03\x04", "application/zip"},
      {0, "\x1F\x8B", "application/gzip"},
  };
  // Bytes 4 to 7 of a RIFF file hold its size, so the format name is looked for at 8.
  if (startsWith(b, 0, "RIFF") && b.size() >= 12) {
    if (startsWith(b, 8, "WEBP")) return "image/webp";
    if (startsWith(b, 8, "WAVE")) return "audio/wav";
  }
  // The four bytes before "ftyp" hold the box size and vary from file to file, so the test begins
  // at 4.
  if (startsWith(b, 4, "ftyp")) {
    if (startsWith(b, 8, "M4A ")) return "audio/mp4";
    return "video/mp4";
  }
  for (const auto& s : kSigs)
    if (startsWith(b, s.at, s.bytes)) return s.type;
  // MPEG audio frame sync without an ID3 tag.
  if (b.size() >= 2 && b[0] == 0xFF && (b[1] == 0xFB || b[1] == 0xF3 || b[1] == 0xF2)) return "audio/mpeg";
  if (looksLikeHtml(b)) return "text/html";
  return "";
}

std::string contentTypeFor(std::string_view path, std::span<const std::uint8_t> bytes) {
  bool isSvg = path.size() >= 4 && path.substr(path.size() - 4) == ".svg";
  if (!isSvg) {
    auto detected = detectSignature(bytes);
    if (!detected.empty() && detected != "text/plain") return std::string(detected);
  }
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  struct Ext {
    std::string_view ext, type;
  };
  static constexpr Ext kTypes[] = {
      {"bin", "application/octet-stream"}, {"css", "text/css"}, {"less", "text/css"},
      {"sass", "text/css"},                {"styl", "text/css"}, {"csv", "text/csv"},
      {"html", "text/html"},               {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},           {"mjs", "text/javascript"},
      {"json", "application/json"},        {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},                {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},            {"txt", "text/plain"},
  };
  for (const auto& t : kTypes)
    if (t.ext == ext) return std::string(t.type);
  return "text/html";
}

ServedAsset serveAsset(const AssetTable& table, std::string_view requestPath) {
  std::string_view raw = requestPath;
  // Only one slash is removed, and before decoding, so an encoded "%2F" at the end stays. "/"
  // becomes empty and then index.html.
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percentDecode(raw);
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);

  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  for (const auto& key : candidates) {
    if (auto bytes = table.load(key)) {
      ServedAsset out;
      // Typed by the requested path, not by the key that answered, and before the bytes are moved
      // away. "/assets/missing.js" answered by index.html is text/html only because the signature
      // is tested before the extension "js".
      out.contentType = contentTypeFor(path, *bytes);
      out.body = std::move(*bytes);
      out.servedKey = key;
      return out;
    }
    log::debug("asset miss: %s", key.c_str());
  }
  // Reached only when "/index.html" itself is missing or does not decompress, as it ends every
  // candidate list.
  ServedAsset err;
  err.status = 500;
  err.contentType = "text/plain";
  std::string text = "asset not found: " + path;
  err.body.assign(text.begin(), text.end());
  return err;
}

}  // namespace velmora::assets
