/*
 * Computes SipHash over a byte string with a configurable number of rounds. The two key halves
 * seed four state words, each eight-byte block is absorbed, a last block carries the tail and the
 * length, and the finalization rounds mix the state before it is folded into 64 bits.
 */
#include "core/siphash.h"

#include <bit>

namespace velmora {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t word, int compression_rounds) {
    // The word enters `v3` before the rounds and `v0` after them; the order is part of the
    // algorithm, and changing it changes every hash.
    v3 ^= word;
    for (int i = 0; i < compression_rounds; ++i) round();
    v0 ^= word;
  }
};

// Little-endian load of up to eight bytes.
std::uint64_t load_word(std::string_view bytes) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast through `unsigned char` stops a byte such as 0xff from being sign-extended over the
    // higher bytes.
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return word;
}

std::uint64_t siphash(std::string_view data, std::uint64_t key0, std::uint64_t key1, int compression_rounds,
                      int finalization_rounds) {
  SipState state{key0 ^ 0x736f6d6570736575ULL, key1 ^ 0x646f72616e646f6dULL, key0 ^ 0x6c7967656e657261ULL,
                 key1 ^ 0x7465646279746573ULL};
  // A 15-byte message gives one whole word, then a last word with 7 bytes and 15 on top. With 8
  // bytes the tail is empty, yet a last word holding just the length is still absorbed.
  const std::size_t whole_words = data.size() / 8;
  for (std::size_t i = 0; i < whole_words; ++i) state.absorb(load_word(data.substr(i * 8, 8)), compression_rounds);
  // The last word holds the remaining bytes and, in its top byte, the length modulo 256.
  const std::uint64_t last = load_word(data.substr(whole_words * 8)) | (static_cast<std::uint64_t>(data.size()) << 56);
  state.absorb(last, compression_rounds);
  state.v2 ^= 0xff;
  for (int i = 0; i < finalization_rounds; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace

std::uint64_t siphash_2_4(std::string_view data, std::uint64_t key0, std::uint64_t key1) {
  return siphash(data, key0, key1, 2, 4);
}

std::uint64_t siphash_1_3(std::string_view data, std::uint64_t key0, std::uint64_t key1) {
  return siphash(data, key0, key1, 1, 3);
}

}  // namespace velmora
