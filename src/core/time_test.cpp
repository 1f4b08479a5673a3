/*
 * Checks the timestamp functions against fixed instants, so no result depends on when the tests
 * run. Most cases build on instant(), one known second with an optional fraction, and compare the
 * text written or the time read. Formatting and parsing are tested apart and then as a round trip,
 * which would show a mismatch between the two.
 */
#include "core/time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono;

// 2024-03-04 05:06:07 UTC, the example instant of the task folder names.
SystemTime instant(nanoseconds fraction = nanoseconds{0}) {
  // Adding nanoseconds makes the sum a nanosecond time point, and the cast brings it to the system
  // clock's own tick. Cases with single nanoseconds therefore need a clock that ticks that finely.
  return time_point_cast<SystemTime::duration>(sys_days{year{2024} / March / 4} + hours{5} + minutes{6} +
                                                seconds{7} + fraction);
}

TEST(Rfc3339Utc, WritesTheFewestExactFractionDigitsAndANumericOffset) {
  struct Case {
    SystemTime at;
    const char* text;
  };
  // The values step through no fraction, then 3, 6 and 9 digits. 5 ms checks the leading zeros,
  // and the last case lies before 1970, where rounding toward zero would pick the wrong day.
  const std::vector<Case> cases = {
      {instant(), "2024-03-04T05:06:07+00:00"},
      {instant(milliseconds{500}), "2024-03-04T05:06:07.500+00:00"},
      {instant(milliseconds{5}), "2024-03-04T05:06:07.005+00:00"},
      {instant(microseconds{123400}), "2024-03-04T05:06:07.123400+00:00"},
      {instant(nanoseconds{1}), "2024-03-04T05:06:07.000000001+00:00"},
      {SystemTime{}, "1970-01-01T00:00:00+00:00"},
      {SystemTime{} - milliseconds{1}, "1969-12-31T23:59:59.999+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(rfc3339_utc(c.at), c.text);
}

TEST(Rfc3339Utc, ReadsBackWhatItWrites) {
  // One fraction for each of the lengths 0, 3 and 9 digits.
  for (const auto fraction : {nanoseconds{0}, nanoseconds{500'000'000}, nanoseconds{123'456'789}}) {
    const auto parsed = parse_rfc3339(rfc3339_utc(instant(fraction)));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->instant, instant(fraction));
    EXPECT_EQ(parsed->offset, minutes{0});
  }
}

TEST(ParseRfc3339, ReadsOffsetsAndSpellings) {
  struct Case {
    const char* text;
    SystemTime instant;
    minutes offset;
  };
  // The +08:00 and -05:30 texts name the same instant as the first: 13:06:07 less 8 hours, and
  // 23:36:07 the day before plus 5 hours 30 minutes. The ten-digit fraction checks that the last
  // digit is cut, and 29 February that a leap day is taken.
  const std::vector<Case> cases = {
      {"2024-03-04T05:06:07Z", instant(), minutes{0}},
      {"2024-03-04t05:06:07z", instant(), minutes{0}},
      {"2024-03-04 05:06:07+00:00", instant(), minutes{0}},
      {"2024-03-04T13:06:07+08:00", instant(), minutes{480}},
      {"2024-03-03T23:36:07-05:30", instant(), minutes{-330}},
      {"2024-03-04T05:06:07.5Z", instant(milliseconds{500}), minutes{0}},
      {"2024-03-04T05:06:07.1234567891Z", instant(nanoseconds{123'456'789}), minutes{0}},
      {"2024-02-29T00:00:00Z", time_point_cast<SystemTime::duration>(sys_days{year{2024} / February / 29}),
       minutes{0}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_rfc3339(c.text);
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->instant, c.instant) << c.text;
    EXPECT_EQ(parsed->offset, c.offset) << c.text;
  }
}

TEST(ParseRfc3339, RefusesWhatIsNotATime) {
  // Among these are missing parts, an offset without its colon, a point without digits, a trailing
  // space, fields one past their limit, wrong separators and a sign in place of a year digit.
  for (const char* text : {"", "2024-03-04", "2024-03-04T05:06:07", "2024-03-04T05:06:07+0800",
                           "2024-03-04T05:06:07.Z", "2024-03-04T05:06:07Z ", "2024-02-30T00:00:00Z",
                           "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-03-04T24:00:00Z",
                           "2024-03-04T05:60:00Z", "2024-03-04T05:06:60Z", "2024-03-04T05:06:07+24:00",
                           "2024/03/04T05:06:07Z", "2024-03-04X05:06:07Z", "+024-03-04T05:06:07Z"}) {
    EXPECT_FALSE(parse_rfc3339(text)) << text;
  }
}

TEST(SecondStamp, UsesTheOffsetTheTextCarried) {
  // All three fall in the same UTC second, yet each stamp shows its own local time; the western
  // one even falls on the previous date. The half second leaves no trace in the stamp.
  const auto utc = parse_rfc3339("2024-03-04T05:06:07.5+00:00");
  const auto east = parse_rfc3339("2024-03-04T13:06:07+08:00");
  const auto west = parse_rfc3339("2024-03-03T23:36:07-05:30");
  ASSERT_TRUE(utc && east && west);
  EXPECT_EQ(second_stamp(*utc), "20240304-050607");
  EXPECT_EQ(second_stamp(*east), "20240304-130607");
  EXPECT_EQ(second_stamp(*west), "20240303-233607");
}

TEST(UtcStamps, FormatDigitsWithoutSeparators) {
  EXPECT_EQ(utc_second_stamp(instant(milliseconds{999})), "20240304-050607");
  EXPECT_EQ(utc_millisecond_stamp(instant(milliseconds{5})), "20240304-050607005");
  // 999.999 ms must stay 999; rounding would carry into the next second.
  EXPECT_EQ(utc_millisecond_stamp(instant(microseconds{999'999})), "20240304-050607999");
  EXPECT_EQ(utc_millisecond_stamp(SystemTime{}), "19700101-000000000");
}

TEST(ElapsedMilliseconds, DropsFractionsAndNeverGoesNegative) {
  const steady_clock::time_point start{seconds{100}};
  // 1999 microseconds is 1.999 ms, which must come out as 1.
  EXPECT_EQ(elapsed_milliseconds(start, start + microseconds{1999}), 1u);
  EXPECT_EQ(elapsed_milliseconds(start, start + hours{1}), 3'600'000u);
  EXPECT_EQ(elapsed_milliseconds(start, start - seconds{1}), 0u);
}

}  // namespace
}  // namespace velmora
