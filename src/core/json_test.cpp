/*
 * Checks the parser and the writers through their public functions: which kind a number takes,
 * which texts are refused, and the exact text of the compact and pretty forms. The nesting limit
 * is tested from both sides, 127 levels accepted and 128 refused.
 */
#include "core/json.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ParseJson, KeepsIntegerKinds) {
  // The fourth number is the largest unsigned 64-bit value and the last the smallest signed one,
  // so both ends of the integer range must survive without turning into floats.
  auto v = parse_json(R"([1, -1, 1.0, 18446744073709551615, -9223372036854775808])");
  ASSERT_TRUE(v);
  EXPECT_TRUE((*v)[0].is_number_unsigned());
  EXPECT_TRUE((*v)[1].is_number_integer());
  EXPECT_TRUE((*v)[2].is_number_float());
  EXPECT_EQ((*v)[3].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_TRUE((*v)[4].is_number_integer());
}

TEST(ParseJson, RefusesWhatTheStrictReaderMust) {
  struct Case {
    const char* name;
    // Not a C string, because three cases hold a NUL byte and give their length explicitly.
    std::string text;
  };
  const std::vector<Case> cases = {
      {"repeated key", R"({"a":1,"a":2})"},
      {"repeated key nested", R"([{"b":{"x":1,"x":1}}])"},
      {"trailing value", "{} {}"},
      {"trailing garbage", "[1]x"},
      {"invalid utf-8", "\"\xC3\x28\""},
      {"overlong utf-8", "\"\xC0\xAF\""},
      {"lone surrogate escape", R"("\ud800")"},
      {"number overflow", "1e400"},
      {"128 levels", std::string(128, '[') + std::string(128, ']')},
      {"empty", ""},
      {"comment", "/* x */ 1"},
      {"NUL then garbage", std::string("{\"a\":1}\0garbage", 15)},
      {"NUL at the end", std::string("[1]\0", 4)},
      {"raw NUL in a string", std::string("\"a\0b\"", 5)},
  };
  for (const auto& c : cases) {
    auto v = parse_json(c.text);
    EXPECT_FALSE(v) << c.name;
    // The error exists only on a failed result; a text wrongly accepted is already reported above.
    if (!v) {
      EXPECT_EQ(v.error().kind(), AppError::Kind::DataFormat) << c.name;
    }
  }
}

TEST(ParseJson, AcceptsDepthJustBelowTheLimitAndSurroundingWhiteSpace) {
  EXPECT_TRUE(parse_json(std::string(127, '[') + std::string(127, ']')));
  EXPECT_TRUE(parse_json(" \n\t{\"a\":[]}\r\n "));
  auto dup = parse_json(R"({"a":1,"a":2})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(app_error_text(dup.error()), "数据格式错误：duplicate field `a`");
}

TEST(WriteJson, CompactFormKeepsOrderAndUtf8) {
  auto v = parse_json(R"({"z":1,"a":"中文\n\"q\"","m":[true,null,{}],"e":[]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(write_json(*v), "{\"z\":1,\"a\":\"中文\\n\\\"q\\\"\",\"m\":[true,null,{}],\"e\":[]}");
  EXPECT_EQ(write_json(Json("\x01/")), "\"\\u0001/\"");
  // The literal is split because a hex escape takes in all hex digits that follow, and `b` is one.
  EXPECT_EQ(write_json(Json("a\xFF" "b")), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(WriteJson, ShortestFloatForms) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0, "1.0"},         {0.1, "0.1"},           {100.0, "100.0"},       {-2.5, "-2.5"},
      {1e21, "1e21"},       {1e16, "1e16"},         {1e15, "1000000000000000.0"},
      {2.5e-8, "2.5e-8"},   {0.0001, "0.0001"},     {1e-5, "0.00001"},      {1e-6, "1e-6"},
      {-0.0, "-0.0"},       {123.456, "123.456"},   {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(write_json(Json(value)), text) << text;
}

TEST(WriteJson, FloatsReadBackExactly) {
  // 5e-324 is the smallest positive double, and 1.0 / 3.0 needs sixteen digits to read back
  // exactly.
  for (double d : {0.3, 1.0 / 3.0, 5e-324, 6.02214076e23, 4.35, 1234567.0}) {
    auto back = parse_json(write_json(Json(d)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get<double>(), d);
  }
}

TEST(WriteJson, PrettyFormUsesTwoSpaces) {
  // Holds a nested object for the deeper indent, and an empty object and array, which stay on one
  // line.
  auto v = parse_json(R"({"a":[1,{"b":null}],"c":{},"d":[]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(write_json_pretty(*v), "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": {},\n  \"d\": []\n}");
}

}  // namespace
}  // namespace velmora
