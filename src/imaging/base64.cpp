/*
 * Converts bytes to padded Base64 text and back, moving three bytes or four symbols at a time
 * through a 24-bit group. The encoder indexes the alphabet and the decoder uses an inverse table
 * computed from that same string, so the two cannot drift apart. Decoding stops at the first error
 * and returns it in place of the bytes gathered so far.
 */
#include "imaging/base64.h"

#include <array>

namespace velmora {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 marks a byte outside the alphabet. That includes "=", which therefore passes only in a
// padding place. The index goes through unsigned char because a plain char may be negative.
constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group = (static_cast<std::uint8_t>(bytes[at]) << 16) |
                                (static_cast<std::uint8_t>(bytes[at + 1]) << 8) | static_cast<std::uint8_t>(bytes[at + 2]);
    text += kAlphabet[group >> 18];
    text += kAlphabet[(group >> 12) & 63];
    text += kAlphabet[(group >> 6) & 63];
    text += kAlphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - at;
  if (rest > 0) {
    // Missing bytes count as zero bits: "f" (0x66) makes the group 0x660000, whose first two
    // indexes are 25 and 32, giving "Zg==".
    std::uint32_t group = static_cast<std::uint8_t>(bytes[at]) << 16;
    if (rest == 2) group |= static_cast<std::uint8_t>(bytes[at + 1]) << 8;
    text += kAlphabet[group >> 18];
    text += kAlphabet[(group >> 12) & 63];
    text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

CodecResult<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return codec_failure("invalid Base64 length " + std::to_string(text.size()));
  std::size_t padding = 0;
  // Only the last two characters can count as padding, so "Z===" has padding 2 and fails on its
  // second character.
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      const bool padding_place = last && i >= 4 - padding;
      const std::int8_t value = kValues[static_cast<unsigned char>(c)];
      if (padding_place) {
        // Shifting in zeros keeps the real symbols at their usual places in the group.
        group <<= 6;
        continue;
      }
      if (value < 0) {
        return codec_failure("invalid Base64 symbol " + std::to_string(static_cast<unsigned char>(c)) + " at offset " +
                             std::to_string(at + i));
      }
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // The bits the padding stands for must be zero, so each byte string has one encoding.
    if ((padding == 1 && last && (group & 0xFF) != 0) || (padding == 2 && last && (group & 0xFFFF) != 0)) {
      // "Zh==" makes the group 0x661000 and is refused for its low 16 bits; "Zg==" makes 0x660000
      // and passes.
      return codec_failure("invalid Base64 trailing bits at offset " + std::to_string(text.size() - padding - 1));
    }
    bytes += static_cast<char>(group >> 16);
    if (!last || padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
    if (!last || padding < 1) bytes += static_cast<char>(group & 0xFF);
  }
  return bytes;
}

std::string data_url(std::string_view content_type, std::string_view bytes) {
  return "data:" + std::string(content_type) + ";base64," + base64_encode(bytes);
}

}  // namespace velmora
