/*
 * Reads minisign keys and signature files and checks them with libsodium. The text is cut into
 * lines, the base64 lines are decoded to an exact byte count, and the bytes are taken apart by
 * fixed offsets: algorithm tag, key id, then key or signature. Verification runs from cheap to
 * costly: layout, tag, key id, the signature over the message, and last the second signature over
 * the trusted comment. The comment is handed out only when that whole chain has passed.
 */
#include "lib/update_signature.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace velmora {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kLegacyAlgorithm = "Ed";     // Ed25519 over the message itself
constexpr std::string_view kPrehashedAlgorithm = "ED";  // Ed25519 over the BLAKE2b-512 of the message
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
// 2 + 8 + 32 = 42 bytes, which is 56 base64 characters without padding. A signature line is 2 + 8
// + 64 = 74 bytes, or 100 characters ending in one '='.
constexpr std::size_t kPublicKeyBytes = kAlgorithmBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureBytes = kAlgorithmBytes + kKeyIdBytes + crypto_sign_BYTES;

// The static runs sodium_init once, even when several threads arrive together. It answers 1 when
// already initialised, hence the test for >= 0.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Standard base64 with padding, exactly `size` bytes; anything else is absent.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text, std::size_t size) {
  std::vector<unsigned char> bytes(size + 1);
  std::size_t length = 0;
  // Given an end pointer, sodium_base642bin stops at a foreign character without failing, so
  // comparing `end` below is what refuses trailing text.
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || length != size) {
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

// The lines are views into `text` and must not outlive it. A closing newline adds no line, but a
// blank line counts: "a\n" gives one line, "a\n\n" two, and empty text none.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view algorithm_of(const std::vector<unsigned char>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), kAlgorithmBytes};
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  std::string_view encoded;
  if (lines.size() == 1) {
    encoded = lines[0];
  } else if (lines.size() == 2 && lines[0].starts_with(kUntrustedPrefix)) {
    encoded = lines[1];
  } else {
    return fail_message(std::string(kUpdatePublicKeyInvalid));
  }
  const auto bytes = decode_base64(encoded, kPublicKeyBytes);
  // A public key carries "Ed" even when it signs pre-hashed packages; "ED" is a tag of signatures
  // alone.
  if (!bytes || algorithm_of(*bytes) != kLegacyAlgorithm) return fail_message(std::string(kUpdatePublicKeyInvalid));
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + kAlgorithmBytes, kKeyIdBytes);
  std::memcpy(key.key.data(), bytes->data() + kAlgorithmBytes + kKeyIdBytes, key.key.size());
  return key;
}

Result<std::string> verify_minisign_signature(const MinisignPublicKey& key, std::string_view message,
                                              std::string_view signature_text) {
  if (!sodium_ready()) return fail_message(std::string(kUpdateSignatureInvalid));
  auto lines = split_lines(signature_text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return fail_message(std::string(kUpdateSignatureMalformed));
  }
  const auto signature = decode_base64(lines[1], kSignatureBytes);
  const auto global_signature = decode_base64(lines[3], crypto_sign_BYTES);
  if (!signature || !global_signature) return fail_message(std::string(kUpdateSignatureMalformed));
  const std::string_view algorithm = algorithm_of(*signature);
  if (algorithm != kLegacyAlgorithm && algorithm != kPrehashedAlgorithm) {
    return fail_message(std::string(kUpdateSignatureMalformed));
  }
  // The key id is a label that allows a clearer refusal; a match proves nothing until the
  // signature itself verifies.
  if (std::memcmp(signature->data() + kAlgorithmBytes, key.key_id.data(), kKeyIdBytes) != 0) {
    return fail_message(std::string(kUpdateSignatureWrongKey));
  }

  const unsigned char* signature_bytes = signature->data() + kAlgorithmBytes + kKeyIdBytes;
  // Both algorithms end in the same verify call and differ in its input: a 64-byte digest, or a
  // full copy of the message.
  std::vector<unsigned char> signed_message;
  if (algorithm == kPrehashedAlgorithm) {
    signed_message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(signed_message.data(), signed_message.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), nullptr, 0);
  } else {
    signed_message.assign(message.begin(), message.end());
  }
  if (crypto_sign_verify_detached(signature_bytes, signed_message.data(), signed_message.size(), key.key.data()) !=
      0) {
    return fail_message(std::string(kUpdateSignatureInvalid));
  }

  // The trusted comment is signed together with the signature itself, so neither can be swapped alone.
  const std::string_view trusted_comment = lines[2].substr(kTrustedPrefix.size());
  // The 64 raw signature bytes go in without tag and key id, followed by the comment without its
  // prefix and line ending.
  std::vector<unsigned char> comment_message(signature_bytes, signature_bytes + crypto_sign_BYTES);
  comment_message.insert(comment_message.end(), trusted_comment.begin(), trusted_comment.end());
  if (crypto_sign_verify_detached(global_signature->data(), comment_message.data(), comment_message.size(),
                                  key.key.data()) != 0) {
    return fail_message(std::string(kUpdateTrustedCommentInvalid));
  }
  return std::string(trusted_comment);
}

}  // namespace velmora
