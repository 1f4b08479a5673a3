/*
 * Exercises the generic record reader and writer through two small records, one nested in a list
 * inside the other. Their fields cover required, optional and defaulted presence, and both ways of
 * writing an absent optional. Text passes through the JSON parser and then the record reader, so a
 * test sees either a filled record or the exact reason as a string.
 */
#include "core/record.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct Inner {
  std::string label;
};

struct Sample {
  std::string id;
  std::optional<std::string> note;
  std::uint8_t level = 0;
  double ratio = 0;
  std::vector<Inner> items;
  bool enabled = true;
  std::optional<std::int64_t> extra;
};

// Needed because a missing defaulted field is assigned its maker's result, or T{} without one: the
// member initialiser would be overwritten and `enabled` would read as false.
bool enabled_by_default() { return true; }

}  // namespace

// Specialisations must sit in the template's own namespace, so the unnamed one is closed above and
// reopened below.
template <>
struct RecordSchema<Inner> {
  static constexpr std::string_view name = "Inner";
  static inline const auto fields = std::make_tuple(required("label", &Inner::label));
};

template <>
struct RecordSchema<Sample> {
  static constexpr std::string_view name = "Sample";
  // The order here fixes both the array positions (`id` at 0, `extra` at 6) and the expected
  // output text.
  static inline const auto fields = std::make_tuple(
      required("id", &Sample::id), optional("note", &Sample::note), required("level", &Sample::level),
      required("ratio", &Sample::ratio), required("items", &Sample::items),
      defaulted("enabled", &Sample::enabled, &enabled_by_default), optional("extra", &Sample::extra, WhenAbsent::Omit));
};

namespace {

// Parser failures are turned into text here, so a duplicate key's reason carries a prefix that the
// record reader's own reasons lack.
Decoded<Sample> read(std::string_view text) {
  auto value = parse_json(text);
  if (!value) return std::unexpected(app_error_text(value.error()));
  return read_record<Sample>(*value);
}

TEST(RecordReader, AcceptsObjectAndArrayForms) {
  auto from_object = read(R"({"unknown":{"deep":[1]},"id":"a","level":3,"ratio":2,"items":[{"label":"x"}]})");
  ASSERT_TRUE(from_object) << from_object.error();
  EXPECT_EQ(from_object->id, "a");
  EXPECT_FALSE(from_object->note);
  EXPECT_EQ(from_object->ratio, 2.0);
  EXPECT_TRUE(from_object->enabled);
  ASSERT_EQ(from_object->items.size(), 1u);
  EXPECT_EQ(from_object->items[0].label, "x");

  auto from_array = read(R"(["a",null,3,0.5,[["y"]],false,7])");
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_FALSE(from_array->enabled);
  EXPECT_EQ(from_array->items[0].label, "y");
  EXPECT_EQ(from_array->extra, 7);

  // Trailing elements may be left out only where a default stands in for them.
  auto short_array = read(R"(["a",null,3,0.5,[],true])");
  EXPECT_FALSE(short_array);
  // With five elements `enabled` at index 5 takes its default, but `extra` at index 6 is optional,
  // not defaulted, and the array form refuses it when missing.
  auto defaulted_tail = read(R"(["a","n",3,0.5,[]])");
  EXPECT_FALSE(defaulted_tail);
}

TEST(RecordReader, RefusesWithTheReadersReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"level":3,"ratio":2,"items":[]})", "missing field `id`"},
      {R"({"id":null,"level":3,"ratio":2,"items":[]})", "invalid type: null, expected a string"},
      {R"({"id":"a","level":256,"ratio":2,"items":[]})", "invalid value: integer `256`, expected u8"},
      {R"({"id":"a","level":-1,"ratio":2,"items":[]})", "invalid value: integer `-1`, expected u8"},
      {R"({"id":"a","level":2.0,"ratio":2,"items":[]})", "invalid type: floating point `2.0`, expected u8"},
      {R"({"id":"a","level":1,"ratio":"2","items":[]})", "invalid type: string \"2\", expected f64"},
      {R"({"id":"a","level":1,"ratio":2,"items":[{}]})", "missing field `label`"},
      {R"({"id":"a","level":1,"ratio":2,"items":[],"enabled":null})", "invalid type: null, expected a boolean"},
      {R"(["a",null,3,0.5,[],true,1,"extra"])", "invalid length 8, expected fewer elements in array"},
      {R"(["a",null,3])", "invalid length 3, expected struct Sample with 7 elements"},
      {R"("a")", "invalid type: string \"a\", expected struct Sample"},
      {R"({"id":"a","id":"b"})", "数据格式错误：duplicate field `id`"},
  };
  for (const auto& [text, reason] : cases) {
    auto sample = read(text);
    ASSERT_FALSE(sample) << text;
    EXPECT_EQ(sample.error(), reason) << text;
  }
}

TEST(RecordWriter, WritesDeclarationOrderNullsAndOmissions) {
  Sample sample{"a", std::nullopt, 3, 1.0, {{"x"}}, true, std::nullopt};
  EXPECT_EQ(write_record(sample), R"({"id":"a","note":null,"level":3,"ratio":1.0,"items":[{"label":"x"}],"enabled":true})");
  sample.extra = -4;
  sample.note = "中";
  EXPECT_EQ(write_record(sample),
            R"({"id":"a","note":"中","level":3,"ratio":1.0,"items":[{"label":"x"}],"enabled":true,"extra":-4})");
  // Sample has no equality operator, so the round trip is compared as written text.
  auto back = read(write_record(sample));
  ASSERT_TRUE(back);
  EXPECT_EQ(write_record(*back), write_record(sample));
}

}  // namespace
}  // namespace velmora
