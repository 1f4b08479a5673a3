/*
 * Formats instants as RFC 3339 text or compact digit stamps, and reads RFC 3339 text back. The
 * formatters pass through civil_time, which splits a nanosecond instant into calendar fields, and
 * then print those fields. parse_rfc3339 goes the other way: it checks digits and separators at
 * fixed positions, then subtracts the offset so that `instant` is UTC. second_stamp adds that
 * offset again to recover the local time. elapsed_milliseconds stands apart and works on the
 * monotonic clock alone. No state is shared, so calls may come in any order.
 */
#include "core/time.h"

#include <cstdio>
#include <limits>

namespace velmora {

namespace {

using std::chrono::days;
using std::chrono::nanoseconds;

// The calendar fields of a wall-clock time, ready for printing.
struct CivilTime {
  int year = 0;
  unsigned month = 0, day = 0;
  // These types match the %ld and %lld in the format strings below; changing one means changing
  // the other.
  long hour = 0, minute = 0, second = 0;
  long long nanosecond = 0;
};

CivilTime civil_time(std::chrono::sys_time<nanoseconds> wall_clock) {
  // floor, not a cast, so instants before 1970 land on the day they belong to.
  const auto day = std::chrono::floor<days>(wall_clock);
  const std::chrono::year_month_day date{day};
  // Because `day` was floored, the remainder lies in [0, 24h) and no field is negative: 1 ms
  // before 1970 gives 1969-12-31 and 23:59:59.999.
  const std::chrono::hh_mm_ss<nanoseconds> time{wall_clock - day};
  return {static_cast<int>(date.year()),   static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()), time.hours().count(),
          time.minutes().count(),           time.seconds().count(),
          time.subseconds().count()};
}

// Ignores the nanosecond field, so a fraction is cut and not rounded. A four-digit year gives 15
// characters.
std::string second_stamp_of(const CivilTime& t) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d%02u%02u-%02ld%02ld%02ld", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buffer;
}

// Reads exactly `width` ASCII digits at `at`.
std::optional<int> read_digits(std::string_view text, std::size_t at, std::size_t width) {
  // Callers pass fixed positions without checking the length first; a text that is too short ends
  // here as no value.
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    // Signs and spaces are refused too, so "+024" is not a year.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// False past the end, so callers may probe any position.
bool is_at(std::string_view text, std::size_t at, char expected) { return at < text.size() && text[at] == expected; }

}  // namespace

std::string rfc3339_utc(SystemTime at) {
  const CivilTime t = civil_time(std::chrono::time_point_cast<nanoseconds>(at));
  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02ld:%02ld:%02ld", t.year, t.month, t.day, t.hour,
                             t.minute, t.second);
  std::string text(buffer, static_cast<std::size_t>(length));
  // Milliseconds are tried first, since a multiple of 1,000,000 is also one of 1,000. 500,000,000
  // ns gives ".500", 123,400,000 gives ".123400" and 1 gives ".000000001".
  if (t.nanosecond != 0) {
    if (t.nanosecond % 1'000'000 == 0) {
      length = std::snprintf(buffer, sizeof buffer, ".%03lld", t.nanosecond / 1'000'000);
    } else if (t.nanosecond % 1'000 == 0) {
      length = std::snprintf(buffer, sizeof buffer, ".%06lld", t.nanosecond / 1'000);
    } else {
      length = std::snprintf(buffer, sizeof buffer, ".%09lld", t.nanosecond);
    }
    text.append(buffer, static_cast<std::size_t>(length));
  }
  return text + "+00:00";
}

std::optional<OffsetTime> parse_rfc3339(std::string_view text) {
  const auto year = read_digits(text, 0, 4);
  const auto month = read_digits(text, 5, 2);
  const auto day = read_digits(text, 8, 2);
  const auto hour = read_digits(text, 11, 2);
  const auto minute = read_digits(text, 14, 2);
  const auto second = read_digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Reading index 10 relies on the check above: the seconds were found at 17 and 18, so the text
  // has at least 19 characters.
  const char separator = text[10];
  if (!is_at(text, 4, '-') || !is_at(text, 7, '-') || !is_at(text, 13, ':') || !is_at(text, 16, ':') ||
      (separator != 'T' && separator != 't' && separator != ' ')) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // ok() knows month lengths and leap years, so 2023-02-29 fails here.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  std::size_t at = 19;
  long long fraction_ns = 0;
  if (is_at(text, at, '.')) {
    ++at;
    const std::size_t digits_start = at;
    // The first digit is worth 100,000,000 ns, so ".5" adds 500,000,000. After nine digits the
    // scale has become 0, and further digits are consumed but add nothing.
    long long scale = 100'000'000;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10) {
      fraction_ns += (text[at] - '0') * scale;
    }
    if (at == digits_start) return std::nullopt;
  }

  std::chrono::minutes offset{0};
  if (is_at(text, at, 'Z') || is_at(text, at, 'z')) {
    ++at;
  } else if (is_at(text, at, '+') || is_at(text, at, '-')) {
    // The offset is six characters, such as "+08:00": hours at +1, the colon at +3, minutes at +4.
    const auto offset_hours = read_digits(text, at + 1, 2);
    const auto offset_minutes = read_digits(text, at + 4, 2);
    if (!offset_hours || !offset_minutes || !is_at(text, at + 3, ':') || *offset_hours > 23 || *offset_minutes > 59) {
      return std::nullopt;
    }
    offset = std::chrono::hours{*offset_hours} + std::chrono::minutes{*offset_minutes};
    // The sign covers hours and minutes together: "-05:30" is -330 minutes, not -270.
    if (text[at] == '-') offset = -offset;
    at += 6;
  } else {
    // Without an offset the text does not fix an instant, so it is refused.
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;

  // The local fields are first counted as if they were UTC; taking the offset away corrects that.
  // 13:06:07+08:00 less 480 minutes is 05:06:07 UTC.
  const auto wall_clock = std::chrono::sys_days{date} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
                          std::chrono::seconds{*second} + nanoseconds{fraction_ns};
  return OffsetTime{std::chrono::time_point_cast<SystemTime::duration>(wall_clock - offset), offset};
}

std::string utc_second_stamp(SystemTime at) {
  return second_stamp_of(civil_time(std::chrono::time_point_cast<nanoseconds>(at)));
}

std::string second_stamp(const OffsetTime& time) {
  return second_stamp_of(civil_time(std::chrono::time_point_cast<nanoseconds>(time.instant) + time.offset));
}

std::string utc_millisecond_stamp(SystemTime at) {
  const CivilTime t = civil_time(std::chrono::time_point_cast<nanoseconds>(at));
  char buffer[16];
  // Division cuts, so 999,999,000 ns gives 999 and the result keeps to three digits.
  std::snprintf(buffer, sizeof buffer, "%03lld", t.nanosecond / 1'000'000);
  return second_stamp_of(t) + buffer;
}

std::uint64_t elapsed_milliseconds(std::chrono::steady_clock::time_point start,
                                   std::chrono::steady_clock::time_point now) {
  // A negative difference cast to unsigned would become a huge count.
  if (now <= start) return 0;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
  return static_cast<std::uint64_t>(elapsed);
}

}  // namespace velmora
