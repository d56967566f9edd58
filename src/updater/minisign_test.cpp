/*
 * Signs a small payload with the minisign tool, passes the texts through the decoding and
 * verifying functions, and compares each outcome with an exact error text. Most bad inputs start
 * as a good signature: the outer base64 is unwrapped, one line or one byte of a record is changed,
 * and the text is wrapped again, so a case differs from a valid one in a single place. Both key
 * pairs are generated once for the suite and shared by its tests. A separate test decodes the
 * public key held in the deployment configuration.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "updater/minisign.h"
#include "updater/test_support.h"

using namespace velmora::updater;
using namespace velmora::updater::testing;
namespace ms = velmora::updater::minisign;

namespace {

// Strict decoding: with no ignored characters and no end pointer, libsodium refuses a line break
// or anything else after the base64. The buffer is as long as the text, which is enough because
// four characters give at most three bytes; the real length is set afterwards.
std::string decode64(const std::string& b64) {
  std::string out(b64.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(), b64.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::runtime_error("bad base64 in test");
  out.resize(len);
  return out;
}

// Returns just the lines that end in a newline, without it. Text after the last newline is
// dropped: "a\nb" gives one line, "a".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) out.push_back(text.substr(start, nl - start));
  return out;
}

// Undoes lines() for text that ends in a newline, so an edit of one line leaves the other bytes of
// the file as they were.
std::string joinLines(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) out += l + "\n";
  return out;
}

// Rewrites the signature file: line index `which`, through `edit`.
template <class F>
std::string editSignature(const std::string& sigB64, size_t which, F edit) {
  // Indexes after the split: 0 untrusted comment, 1 signature record, 2 trusted comment, 3 global
  // signature.
  auto ls = lines(decode64(sigB64));
  // at() throws if the tool wrote fewer lines than a case expects, instead of editing past the
  // end.
  ls.at(which) = edit(ls.at(which));
  return base64(joinLines(ls));
}

// Rewrites bytes of the base64 record in a line.
template <class F>
std::string editRecord(const std::string& line, F edit) {
  // A signature record is 2 algorithm bytes, 8 key id bytes and 64 signature bytes, 74 in all.
  // Byte 40 therefore lies inside the signature, while bytes 0 and 1 select the algorithm.
  std::string rec = decode64(line);
  edit(rec);
  return base64(rec);
}

// The keys are static because generating one starts an external process; tests read them and never
// change them.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first, since both keys are written into it and later signatures are too.
    dir = new TempDir;
    key = new MinisignKey(*dir, "a");
    other = new MinisignKey(*dir, "b");
  }
  static void TearDownTestSuite() {
    delete other;
    delete key;
    delete dir;
  }
  static TempDir* dir;
  static MinisignKey* key;
  static MinisignKey* other;
  const std::string payload = "#!/bin/sh\necho installer\n";
};
// Static members need a definition outside the class; they stay null until SetUpTestSuite runs.
TempDir* Minisign::dir = nullptr;
MinisignKey* Minisign::key = nullptr;
MinisignKey* Minisign::other = nullptr;

}  // namespace

TEST_F(Minisign, TableOfSignaturesAndTheirVerdicts) {
  // Both signatures cover the same payload, so the cases can tell the "ED" and "Ed" paths apart.
  const std::string prehashed = key->sign(payload);
  const std::string legacy = key->sign(payload, /*legacy=*/true, "timestamp:1 file:setup");
  struct Case {
    const char* name;
    std::string pubkey, signature, data;
    std::string expect;  // empty: verified
  };
  // The edits show which check answers first. Changing "ED" to "Ed" leaves a known algorithm, so
  // the failure comes from checking a digest's signature against the file itself; changing it to
  // "XD" is refused by name before that. Removing one byte leaves valid base64 of 73 bytes, so the
  // length is what fails. Changing the untrusted comment must still verify, because neither
  // signature covers it.
  const std::vector<Case> cases = {
      {"prehashed ED", key->pubkeyBase64(), prehashed, payload, ""},
      {"legacy Ed", key->pubkeyBase64(), legacy, payload, ""},
      {"another key", other->pubkeyBase64(), prehashed, payload, std::string(ms::texts::kDifferentKey)},
      {"tampered file", key->pubkeyBase64(), prehashed, payload + " ", std::string(ms::texts::kVerificationFailed)},
      {"tampered file, legacy", key->pubkeyBase64(), legacy, "#!/bin/sh\necho installes\n",
       std::string(ms::texts::kVerificationFailed)},
      {"tampered trusted comment", key->pubkeyBase64(),
       editSignature(prehashed, 2, [](std::string l) { return l + "x"; }), payload,
       std::string(ms::texts::kVerificationFailed)},
      {"untrusted comment is not covered", key->pubkeyBase64(),
       editSignature(prehashed, 0, [](std::string) { return std::string("untrusted comment: anything"); }), payload, ""},
      {"flipped signature bit", key->pubkeyBase64(),
       editSignature(prehashed, 1, [](std::string l) { return editRecord(l, [](std::string& r) { r[40] ^= 1; }); }),
       payload, std::string(ms::texts::kVerificationFailed)},
      {"flipped global signature bit", key->pubkeyBase64(),
       editSignature(prehashed, 3, [](std::string l) { return editRecord(l, [](std::string& r) { r[0] ^= 0x80; }); }),
       payload, std::string(ms::texts::kVerificationFailed)},
      {"legacy tag on a prehashed signature", key->pubkeyBase64(),
       editSignature(prehashed, 1, [](std::string l) { return editRecord(l, [](std::string& r) { r[1] = 'd'; }); }),
       payload, std::string(ms::texts::kVerificationFailed)},
      {"unknown algorithm", key->pubkeyBase64(),
       editSignature(prehashed, 1, [](std::string l) { return editRecord(l, [](std::string& r) { r[0] = 'X'; }); }),
       payload, std::string(ms::texts::kUnexpectedAlgorithm)},
      {"signature not base64", key->pubkeyBase64(), "not base64!", payload, std::string(ms::texts::kSignatureNotBase64)},
      {"signature line not base64", key->pubkeyBase64(),
       editSignature(prehashed, 1, [](std::string l) { return "*" + l.substr(1); }), payload,
       std::string(ms::texts::kInvalidEncoding)},
      {"signature line cut short", key->pubkeyBase64(),
       editSignature(prehashed, 1, [](std::string l) { return editRecord(l, [](std::string& r) { r.pop_back(); }); }),
       payload, std::string(ms::texts::kInvalidEncoding)},
      {"three-line signature file", key->pubkeyBase64(), base64("untrusted comment: x\nAAAA\ntrusted comment: y\n"),
       payload, std::string(ms::texts::kInvalidEncoding)},
      {"trusted comment line missing its prefix", key->pubkeyBase64(),
       editSignature(prehashed, 2, [](std::string l) { return l.substr(1); }), payload,
       std::string(ms::texts::kInvalidEncoding)},
      {"public key not base64", "###", prehashed, payload, std::string(ms::texts::kPubkeyNotBase64)},
      {"public key of another algorithm", base64("untrusted comment: k\n" + editRecord(lines(decode64(key->pubkeyBase64()))[1], [](std::string& r) { r[1] = 'X'; }) + "\n"),
       prehashed, payload, std::string(ms::texts::kUnsupportedAlgorithm)},
      {"public key of one line", base64(lines(decode64(key->pubkeyBase64()))[1] + "\n"), prehashed, payload,
       std::string(ms::texts::kInvalidEncoding)},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, as the rows share the same assertions.
    SCOPED_TRACE(c.name);
    auto r = ms::verifyWithTexts(c.pubkey, c.signature, bytesOf(c.data));
    // An unexpected success is compared as "verified", so the failure message shows that word
    // beside the expected error.
    if (c.expect.empty())
      EXPECT_TRUE(r.ok()) << r.error();
    else
      EXPECT_EQ(r.ok() ? std::string("verified") : r.error(), c.expect);
  }
}

TEST_F(Minisign, DecodedFieldsMatchWhatTheToolWrote) {
  auto sig = ms::decodeSignature(key->sign(payload, false, "release 0.2.0"));
  // Stops here on failure, because value() on a failed Result throws.
  ASSERT_TRUE(sig.ok()) << sig.error();
  EXPECT_TRUE(sig.value().prehashed);
  EXPECT_EQ(sig.value().trustedComment, "release 0.2.0");
  auto legacy = ms::decodeSignature(key->sign(payload, true));
  ASSERT_TRUE(legacy.ok());
  EXPECT_FALSE(legacy.value().prehashed);

  auto pk = ms::decodePublicKey(key->pubkeyBase64());
  ASSERT_TRUE(pk.ok()) << pk.error();
  // Verification compares these ids before any signature, so both decoders must take the same
  // eight bytes.
  EXPECT_EQ(pk.value().keyId, sig.value().keyId);
  // The two-line public key, base64 in one line, is 152 characters as the configuration holds it.
  EXPECT_EQ(key->pubkeyBase64().size(), 152u);
}

TEST(MinisignConfig, CompiledInPublicKeyDecodes) {
  const char* src = std::getenv("VELMORA_SOURCE_DIR");
  // Must stop the test: building a std::string from a null pointer is undefined.
  ASSERT_NE(src, nullptr);
  // readFile gives an empty string for a missing file, which the JSON parser rejects with an
  // exception, so a wrong folder fails the test.
  auto deployment = nlohmann::json::parse(readFile(std::string(src) + "/config/deployment.json"));
  auto pk = ms::decodePublicKey(deployment.at("updatePublicKey").get<std::string>());
  EXPECT_TRUE(pk.ok()) << pk.error();
}
