#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::assets {

// One file of the built page: its absolute path and its bytes as one Brotli stream.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
  std::size_t rawSize = 0;
};

// Exact-key map over the page's files. Entries live in the executable's read-only data.
class AssetTable {
 public:
  // `scriptHashes`: the CSP sources ("'sha256-…'") of index.html's inline scripts.
  explicit AssetTable(std::vector<AssetEntry> entries, std::vector<std::string_view> scriptHashes = {});

  const AssetEntry* find(std::string_view key) const;
  // Decompresses one entry into a fresh buffer; nullopt when missing or undecodable.
  std::optional<std::vector<std::uint8_t>> load(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }
  const std::vector<AssetEntry>& entries() const { return entries_; }
  const std::vector<std::string_view>& scriptHashes() const { return scriptHashes_; }

 private:
  std::vector<AssetEntry> entries_;  // sorted by key
  std::vector<std::string_view> scriptHashes_;
};

struct ServedAsset {
  int status = 200;
  std::string contentType;
  std::vector<std::uint8_t> body;
  std::string servedKey;  // the key that answered, for logs and tests
};

// Answers one request path (no query) as the page origin serves it: exact file, ".html",
// "/index.html", then "index.html"; 500 "asset not found: <path>" only without index.html.
ServedAsset serveAsset(const AssetTable& table, std::string_view requestPath);

// Content type of a served file from its requested path and its bytes.
std::string contentTypeFor(std::string_view path, std::span<const std::uint8_t> bytes);

// The type named by the file's leading bytes, or "" when no signature matches.
std::string_view detectSignature(std::span<const std::uint8_t> bytes);

std::string percentDecode(std::string_view text);
// The same, but a "%" not followed by two hex digits makes the whole text unreadable.
std::optional<std::string> strictPercentDecode(std::string_view text);

// The table compiled from dist/ at build time.
const AssetTable& embeddedAssetTable();

}  // namespace velmora::assets
