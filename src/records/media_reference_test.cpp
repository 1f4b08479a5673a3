/*
 * Pins how media references, their edit snapshots and pasted files are read, and the exact text
 * written for references. The reading tables pair a JSON text with the expected reason, empty when
 * it must be accepted. The writing tests start from a minimal reference, so they also show which
 * values absent keys receive.
 */
#include "records/media_reference.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/record_cases.h"

namespace velmora {
namespace {

using testing::expect_read_outcomes;

// Left without its closing brace so that a case can append further keys; a case that adds none
// must still append "}".
const std::string kRequiredKeys = R"({"id":"r1","name":"图.png","path":"/tmp/a.png","kind":"image","size":12)";

TEST(MediaReference, ReadingRules) {
  // Optional and defaulted keys differ on null: `alias` and `role` accept it, while
  // `previewRequired` and `editHistory` may be absent but not null. In array form only the
  // defaulted values at the end may be left out. Seven of the nine therefore suffice, six lack
  // `role`, and ten are too many.
  expect_read_outcomes<MediaReference>({
      {"five required keys", kRequiredKeys + "}", ""},
      {"size zero", R"({"id":"r","name":"n","path":"p","kind":"image","size":0})", ""},
      {"size as float", R"({"id":"r","name":"n","path":"p","kind":"image","size":12.0})", "expected u64"},
      {"size negative", R"({"id":"r","name":"n","path":"p","kind":"image","size":-1})", "expected u64"},
      {"size as string", R"({"id":"r","name":"n","path":"p","kind":"image","size":"12"})", "expected u64"},
      {"first missing in key order", R"({"id":"r","size":1})", "missing field `name`"},
      {"null previewRequired", kRequiredKeys + R"(,"previewRequired":null})", "expected a boolean"},
      {"null editHistory", kRequiredKeys + R"(,"editHistory":null})", "expected a sequence"},
      {"null alias and role", kRequiredKeys + R"(,"alias":null,"role":null})", ""},
      {"other kind and role texts", R"({"id":"r","name":"n","path":"p","kind":"document","size":1,"role":"cover"})", ""},
      {"unknown key", kRequiredKeys + R"(,"url":"https://x"})", ""},
      {"repeated key in stored text", R"({"id":"r","name":"n","path":"p","path":"q","kind":"image","size":1})",
       "duplicate field `path`"},
      {"bad snapshot", kRequiredKeys + R"(,"editHistory":[{"id":"s"}]})", "missing field `name`"},
      {"array of six", R"(["r","n","p","image",1,null])", "invalid length 6"},
      {"array of seven", R"(["r","n","p","image",1,null,null])", ""},
      {"array of nine", R"(["r","n","p","image",1,"a","reference",[],true])", ""},
      {"array of ten", R"(["r","n","p","image",1,null,null,[],false,0])", "invalid length 10"},
      {"string in place of the record", R"("r")", "expected struct MediaReference"},
  });
  // Here `previewRequired` is optional, so null is accepted, unlike in MediaReference. The last
  // four fields are optional, not defaulted, so the array form needs all eight values, with null
  // for those that are unset.
  expect_read_outcomes<ImageEditSnapshot>({
      {"four required keys", R"({"id":"s","name":"n","path":"p","size":3})", ""},
      {"array of eight", R"(["s","n","p",3,null,null,null,null])", ""},
      {"array of seven", R"(["s","n","p",3,null,null,null])", "invalid length 7"},
      {"previewRequired null", R"({"id":"s","name":"n","path":"p","size":3,"previewRequired":null})", ""},
      {"number in place of the record", "3", "expected struct ImageEditSnapshot"},
  });
  // Each byte must lie in 0 to 255; 256 and -1 are refused, not wrapped. With both keys missing,
  // the error names the first in schema order.
  expect_read_outcomes<ImportedMediaFile>({
      {"empty bytes", R"({"name":"","bytes":[]})", ""},
      {"array form", R"(["a.png",[0,255]])", ""},
      {"byte above range", R"({"name":"a","bytes":[256]})", "expected u8"},
      {"negative byte", R"({"name":"a","bytes":[-1]})", "expected u8"},
      {"name checked first", R"({})", "missing field `name`"},
      {"array of one", R"(["a.png"])", "invalid length 1"},
      {"bool in place of the record", "true", "expected struct ImportedMediaFile"},
  });
}

TEST(MediaReference, WritesEveryKeyInOrder) {
  // The unknown `url` is accepted on reading but has no member to hold it, so it is gone from the
  // text written below.
  const auto reference = parse_media_reference_json(kRequiredKeys + R"(,"url":"dropped"})");
  ASSERT_TRUE(reference);
  EXPECT_FALSE(reference->alias);
  EXPECT_TRUE(reference->editHistory.empty());
  EXPECT_FALSE(reference->previewRequired);
  // Absent keys are written out in full: null for the optional ones, an empty list and false for
  // the defaulted ones.
  EXPECT_EQ(write_media_reference_json(*reference),
            R"({"id":"r1","name":"图.png","path":"/tmp/a.png","kind":"image","size":12,"alias":null,"role":null,)"
            R"("editHistory":[],"previewRequired":false})");
}

TEST(MediaReference, SnapshotsKeepTheirOwnKeyOrder) {
  MediaReference reference = *parse_media_reference_json(kRequiredKeys + "}");
  // The initialisers are positional and follow the struct, where `size` comes fourth, before
  // `kind`.
  reference.editHistory.push_back(ImageEditSnapshot{"s", "n", "p", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  reference.previewRequired = true;
  reference.alias = "主角";
  EXPECT_EQ(write_media_reference_list_json({reference}),
            R"([{"id":"r1","name":"图.png","path":"/tmp/a.png","kind":"image","size":12,"alias":"主角","role":null,)"
            R"("editHistory":[{"id":"s","name":"n","path":"p","size":1,"kind":null,"previewRequired":null,)"
            R"("alias":null,"role":null}],"previewRequired":true}])");
  // The extra parentheses keep the comma inside the braces from splitting the macro argument. Two
  // equal references stay two entries; the list does not merge duplicates.
  EXPECT_EQ(*parse_media_reference_list_json(write_media_reference_list_json({reference, reference})),
            (std::vector{reference, reference}));
  // A lone object is not taken as a list of one.
  EXPECT_FALSE(parse_media_reference_list_json(kRequiredKeys + "}"));
}

TEST(MediaReference, PrettyFormForSideFiles) {
  const MediaReference reference = *parse_media_reference_json(kRequiredKeys + "}");
  // Two spaces of indent, an empty list kept on one line, and no newline after the closing brace.
  EXPECT_EQ(write_media_reference_pretty_json(reference),
            "{\n"
            "  \"id\": \"r1\",\n"
            "  \"name\": \"图.png\",\n"
            "  \"path\": \"/tmp/a.png\",\n"
            "  \"kind\": \"image\",\n"
            "  \"size\": 12,\n"
            "  \"alias\": null,\n"
            "  \"role\": null,\n"
            "  \"editHistory\": [],\n"
            "  \"previewRequired\": false\n"
            "}");
}

}  // namespace
}  // namespace velmora
