#pragma once

// Checks minisign signatures of downloaded update packages with libsodium. A package is trusted only when its
// signature was made by the key built into the program and the signed trusted comment is intact; both the
// legacy algorithm (Ed25519 over the package) and the pre-hashed one (Ed25519 over its BLAKE2b-512) are read.

#include <array>
#include <string>
#include <string_view>

#include "core/error.h"

namespace velmora {

inline constexpr std::string_view kUpdateSignatureInvalid = "更新包签名校验失败。";
inline constexpr std::string_view kUpdateSignatureMalformed = "更新包签名格式无效。";
inline constexpr std::string_view kUpdateSignatureWrongKey = "更新包签名与内置公钥不匹配。";
inline constexpr std::string_view kUpdateTrustedCommentInvalid = "更新包签名的可信注释校验失败。";
inline constexpr std::string_view kUpdatePublicKeyInvalid = "内置更新公钥无效。";

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// The key as minisign prints it: the base64 line of a public key file ("RW..."), or the whole file with its
// untrusted comment line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Verifies `signature_text` (the four lines of a minisign signature file) over `message` and answers the
// trusted comment it carries. Nothing of the message may be used before this succeeded.
Result<std::string> verify_minisign_signature(const MinisignPublicKey& key, std::string_view message,
                                              std::string_view signature_text);

}  // namespace velmora
