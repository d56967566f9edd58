/*
 * Compares the inline scripts found in the embedded index.html with the hashes in the asset table
 * and in the policy built from them. The hashes are computed afresh from the page text, so a stale
 * table shows up as a mismatch.
 */
#include "lib/page_policy.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <regex>

#include "assets/asset_table.h"

using namespace velmora;

namespace {
std::string sha256Source(const std::string& text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // The length includes the terminating NUL: a 32-byte digest takes 44 characters plus one.
  char b64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}
}  // namespace

// The policy names exactly the inline scripts of the page the host serves: a script the build
// changed without the table's hashes following would leave the window blank.
TEST(PagePolicy, AdmitsEveryInlineScriptOfTheServedPageAndNoOther) {
  ASSERT_GE(sodium_init(), 0);
  const assets::AssetTable& table = assets::embeddedAssetTable();
  auto index = table.load("/index.html");
  ASSERT_TRUE(index);
  const std::string html(index->begin(), index->end());
  // Group 1 holds the attributes and group 2 the script text. [\s\S] also matches line breaks, and
  // the lazy repeat stops at the first closing tag.
  const std::regex script(R"(<script\b([^>]*)>([\s\S]*?)</script>)", std::regex::icase);
  std::vector<std::string> inlineHashes;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it)
    if ((*it)[1].str().find("src=") == std::string::npos) inlineHashes.push_back(sha256Source((*it)[2].str()));
  EXPECT_EQ(inlineHashes.size(), 4u);

  const std::string policy = shell::pagePolicy("velmora://main", table.scriptHashes());
  for (const auto& hash : inlineHashes) EXPECT_NE(policy.find(hash), std::string::npos) << hash;
  // Each computed hash was found above; equal counts then rule out extra entries in the table.
  EXPECT_EQ(table.scriptHashes().size(), inlineHashes.size());
  EXPECT_EQ(policy.find("'unsafe-inline'"), std::string::npos);
  EXPECT_EQ(policy.rfind("script-src velmora://main blob: 'unsafe-eval' ", 0), 0u) << policy;
}
