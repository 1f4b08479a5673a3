#pragma once

// The timestamp forms the program writes and reads. Each takes the instant to format so tests can pass fixed
// ones; the default is the current time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

using SystemTime = std::chrono::system_clock::time_point;

// RFC 3339 in UTC with the offset written "+00:00" (never "Z"), e.g. "2024-03-04T05:06:07.500+00:00". The
// fraction of a second is left out when zero, else written with 3, 6 or 9 digits, the fewest that are exact.
// Stored creation and change times use this form; fixed widths per precision keep text order close to time order.
std::string rfc3339_utc(SystemTime at = std::chrono::system_clock::now());

// An RFC 3339 time as read back, with the offset the text carried.
struct OffsetTime {
  SystemTime instant;
  std::chrono::minutes offset{0};  // east of UTC
};

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)"; "t" or a space may stand for "T" and "z" for "Z". Fractions
// beyond nanoseconds are cut. Dates that do not exist and leap seconds are refused.
std::optional<OffsetTime> parse_rfc3339(std::string_view text);

// "%Y%m%d-%H%M%S" in UTC, for file and folder names: "20240304-050607".
std::string utc_second_stamp(SystemTime at = std::chrono::system_clock::now());

// "%Y%m%d-%H%M%S" of the wall-clock time in the offset the text carried, so a time written at +08:00 gives the
// stamp of its own local date and time.
std::string second_stamp(const OffsetTime& time);

// "%Y%m%d-%H%M%S%3f" in UTC: the second stamp followed by three millisecond digits, "20240304-050607500".
std::string utc_millisecond_stamp(SystemTime at = std::chrono::system_clock::now());

// Whole milliseconds since `start` on the monotonic clock, fractions dropped; 0 when `now` is not after `start`.
// (The clock's 64-bit nanoseconds cannot overflow a 64-bit count of milliseconds.)
std::uint64_t elapsed_milliseconds(std::chrono::steady_clock::time_point start,
                                   std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace velmora
