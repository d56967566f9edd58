#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/result.h"

namespace velmora::updater::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};  // Ed25519
};

struct Signature {
  bool prehashed = false;  // "ED": signs BLAKE2b-512 of the file; "Ed": signs the file itself
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string untrustedComment;  // text after "untrusted comment: "
  std::string trustedComment;    // text after "trusted comment: "
  std::array<std::uint8_t, 64> globalSignature{};  // over signature || trustedComment
};

// The configuration's form: standard base64 of the two-line public-key file.
Result<PublicKey> decodePublicKey(std::string_view base64Text);
// The two-line file itself ("untrusted comment: ...", then base64 of "Ed" + key id + key).
Result<PublicKey> parsePublicKeyText(std::string_view text);

// The manifest's form: standard base64 of the four-line signature file.
Result<Signature> decodeSignature(std::string_view base64Text);
// The four-line file itself.
Result<Signature> parseSignatureText(std::string_view text);

// Key id match, the signature over the data, then the global signature over the trusted comment.
Status verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> data);

// All of the above, from the configuration's and the manifest's texts.
Status verifyWithTexts(std::string_view pubkeyBase64, std::string_view signatureBase64,
                       std::span<const std::uint8_t> data);

namespace texts {
inline constexpr std::string_view kSignatureNotBase64 =
    "The update signature could not be decoded as base64. It must be the base64 contents of the `.sig` file "
    "that the packager generated.";
inline constexpr std::string_view kPubkeyNotBase64 =
    "The updater public key could not be decoded as base64. It must be the base64 contents of the minisign "
    "public key file.";
inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnexpectedAlgorithm = "Unexpected signature algorithm";
inline constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kDifferentKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";
}  // namespace texts

}  // namespace velmora::updater::minisign
