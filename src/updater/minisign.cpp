/*
 * Decodes minisign public keys and signatures and checks data against them with libsodium. Both
 * arrive as base64 around a small text file whose own lines hold base64 again, so decoding runs
 * twice: the outer layer, then the lines, then fixed-size binary records. Malformed input comes
 * back as a failed Result with a fixed text; the one exception thrown here is for libsodium
 * failing to initialise. verifyWithTexts runs the whole chain from strings to a verdict.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace velmora::updater::minisign {
namespace {

// The trailing blank belongs to the prefix, so a line without it is refused.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void ensureSodium() {
  // sodium_init returns 1 when it has already run, so repeated calls are fine and only a negative
  // value is an error.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// Standard base64 with padding, nothing else allowed.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
  ensureSodium();
  // An upper bound, cut to the real length later: 56 characters reserve 45 bytes and decode to 42.
  // The extra 3 keep the buffer non-empty for empty text.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  // With no ignore set, blanks and line breaks are not skipped. Since an end pointer is passed,
  // decoding may stop early at a foreign character and still return 0, so end must be compared
  // with the end of the input.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// Splits into lines on "\n", dropping a "\r" before it; a final line feed ends the last line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // For example "a\r\nb\n" gives "a" and "b", while an empty line in the middle is kept and
    // counts. The results are views, so text must outlive them.
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Reads N bytes from src without a check of its own; the callers compare the record size
// beforehand.
template <size_t N>
void copyInto(std::array<std::uint8_t, N>& dst, const std::uint8_t* src) {
  std::memcpy(dst.data(), src, N);
}

}  // namespace

Result<PublicKey> parsePublicKeyText(std::string_view text) {
  using R = Result<PublicKey>;
  auto lines = splitLines(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return R::fail(std::string(texts::kInvalidEncoding));
  auto record = base64Decode(lines[1]);
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, which gives the
  // offsets 2 and 10 below.
  if (!record || record->size() != 42) return R::fail(std::string(texts::kInvalidEncoding));
  if ((*record)[0] != 'E' || (*record)[1] != 'd') return R::fail(std::string(texts::kUnsupportedAlgorithm));
  PublicKey key;
  copyInto(key.keyId, record->data() + 2);
  copyInto(key.key, record->data() + 10);
  return key;
}

Result<PublicKey> decodePublicKey(std::string_view base64Text) {
  auto text = base64Decode(base64Text);
  if (!text) return Result<PublicKey>::fail(std::string(texts::kPubkeyNotBase64));
  return parsePublicKeyText(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

Result<Signature> parseSignatureText(std::string_view text) {
  using R = Result<Signature>;
  auto lines = splitLines(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return R::fail(std::string(texts::kInvalidEncoding));
  auto sigLine = base64Decode(lines[1]);
  auto global = base64Decode(lines[3]);
  // The signature record is 2 + 8 + 64 = 74 bytes; the global signature is a bare 64.
  if (!sigLine || sigLine->size() != 74 || !global || global->size() != 64)
    return R::fail(std::string(texts::kInvalidEncoding));
  Signature sig;
  const auto a0 = (*sigLine)[0], a1 = (*sigLine)[1];
  // "Ed" means the data itself was signed, "ED" that its hash was. verify must follow this choice,
  // or a valid signature would not hold.
  if (a0 == 'E' && a1 == 'd')
    sig.prehashed = false;
  else if (a0 == 'E' && a1 == 'D')
    sig.prehashed = true;
  else
    return R::fail(std::string(texts::kUnexpectedAlgorithm));
  copyInto(sig.keyId, sigLine->data() + 2);
  copyInto(sig.signature, sigLine->data() + 10);
  sig.untrustedComment = std::string(lines[0].substr(kUntrustedPrefix.size()));
  sig.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copyInto(sig.globalSignature, global->data());
  return sig;
}

Result<Signature> decodeSignature(std::string_view base64Text) {
  auto text = base64Decode(base64Text);
  if (!text) return Result<Signature>::fail(std::string(texts::kSignatureNotBase64));
  return parseSignatureText(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

Status verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> data) {
  ensureSodium();
  // The id merely tells which key was used and proves nothing, but testing it first gives a
  // clearer error for a signature made with another key.
  if (sodium_memcmp(key.keyId.data(), sig.keyId.data(), key.keyId.size()) != 0)
    return Status::fail(std::string(texts::kDifferentKey));

  int rc;
  if (sig.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    // The signature covers a 64-byte hash, so another digest length would make prehashed
    // signatures fail.
    static_assert(crypto_generichash_BYTES_MAX == 64);
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (rc != 0) return Status::fail(std::string(texts::kVerificationFailed));

  // The global signature covers the 64 signature bytes followed by the trusted comment, so a
  // comment of 10 characters gives 74 bytes. Changing that comment breaks it; the untrusted
  // comment is not covered at all.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
  if (crypto_sign_verify_detached(sig.globalSignature.data(), global.data(), global.size(), key.key.data()) != 0)
    return Status::fail(std::string(texts::kVerificationFailed));
  return {};
}

Status verifyWithTexts(std::string_view pubkeyBase64, std::string_view signatureBase64,
                       std::span<const std::uint8_t> data) {
  // The signature is decoded before the key, so if both are malformed the signature's error is the
  // one reported.
  auto sig = decodeSignature(signatureBase64);
  if (!sig) return Status::fail(sig.error());
  auto key = decodePublicKey(pubkeyBase64);
  if (!key) return Status::fail(key.error());
  return verify(key.value(), sig.value(), data);
}

}  // namespace velmora::updater::minisign
