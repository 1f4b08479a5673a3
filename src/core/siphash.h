#pragma once

// SipHash, the keyed 64-bit hash of Aumasson and Bernstein, in its 2-4 form and in the faster 1-3 form used to
// key in-memory caches by a value that must not be kept in the clear.

#include <cstdint>
#include <string_view>

namespace velmora {

std::uint64_t siphash_2_4(std::string_view data, std::uint64_t key0 = 0, std::uint64_t key1 = 0);
std::uint64_t siphash_1_3(std::string_view data, std::uint64_t key0 = 0, std::uint64_t key1 = 0);

}  // namespace velmora
