/*
 * Holds the reader that decodes `files` straight from the text to the answers of the tree reader.
 * One test sends the same argument texts through both and compares JSON errors, outcomes, refusal
 * words, names and bytes. That comparison would still pass if both sides changed their wording
 * together, so a second test pins four refusals to literal strings.
 */
#include "media/imported_files_json.h"

#include <gtest/gtest.h>

#include "core/record.h"

namespace velmora {
namespace {

// What the tree reader of the records makes of the same arguments inside a whole call.
ImportedFilesArgument read_as_tree(std::string_view arguments_text, bool& json_error) {
  // Wrapping the arguments as the second element puts them one level deeper, as in a call, which
  // counts towards the nesting limit.
  auto call = parse_json("[\"import_clipboard_images\"," + std::string(arguments_text) + "]");
  // Set before the early return: a failed parse hands back a default argument whose outcome reads
  // Missing, and this flag tells the two apart.
  json_error = !call;
  ImportedFilesArgument argument;
  if (!call) return argument;
  const Json& arguments = (*call)[1];
  // `[]`, `5` and `{}` end here as Missing, while `{"files":null}` has the member and goes on to
  // the decoder.
  if (!arguments.is_object() || !arguments.contains("files")) return argument;
  auto files = decode_json<std::vector<ImportedMediaFile>>(arguments["files"]);
  if (!files) {
    argument.outcome = ImportedFilesArgument::Outcome::Refused;
    argument.refusal = files.error();
  } else {
    argument.outcome = ImportedFilesArgument::Outcome::Read;
    argument.files = std::move(*files);
  }
  return argument;
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Some texts hold two faults, so order matters: in `{"files":[5],"x":[1,}` the list is refused
// first, yet the broken tail must still make the whole text a JSON error. The last two texts reach
// depths 127 and 128, counting 125 or 126 brackets, the object and the call's array.
TEST(ImportedFilesJson, ReadsAndRefusesExactlyAsTheTreeReaderDoes) {
  const std::string cases[] = {
      R"({"files":[]})",
      R"({"files":[{"name":"a.png","bytes":[137,80,255,0]}]})",
      R"({"files":[["a",[1,2]]]})",
      R"({"other":{"files":1},"files":[{"bytes":[1],"name":"x","extra":[{"deep":[1,2]}]}],"after":null})",
      R"({})",
      R"([])",
      R"(5)",
      R"({"files":null})",
      R"({"files":{}})",
      R"({"files":"x"})",
      R"({"files":[5]})",
      R"({"files":[null]})",
      R"({"files":[true]})",
      R"({"files":[{"bytes":[256],"name":5}]})",
      R"({"files":[{"name":"a","bytes":[256]}]})",
      R"({"files":[{"name":"a","bytes":[-1]}]})",
      R"({"files":[{"name":"a","bytes":[1.0]}]})",
      R"({"files":[{"name":"a","bytes":["1"]}]})",
      R"({"files":[{"name":"a","bytes":[[1]]}]})",
      R"({"files":[{"name":"a","bytes":[{}]}]})",
      R"({"files":[{"name":"a","bytes":{}}]})",
      R"({"files":[{"name":"a","bytes":"AAEC"}]})",
      R"({"files":[{"name":"a","bytes":null}]})",
      R"({"files":[{"name":null,"bytes":[]}]})",
      R"({"files":[{"name":["a"],"bytes":[]}]})",
      R"({"files":[{"name":"a"}]})",
      R"({"files":[{"bytes":[]}]})",
      R"({"files":[{}]})",
      R"({"files":[["a"]]})",
      R"({"files":[[]]})",
      R"({"files":[["a",[1],3]]})",
      R"({"files":[["a",[1],3,[256]]]})",
      R"({"files":[[5,[1]]]})",
      R"({"files":[["a",[1,300]]]})",
      R"({"files":[{"name":"a","bytes":[300]},{"name":5,"bytes":[]}]})",
      R"({"files":[{"name":"ok","bytes":[1]},{"name":"b","bytes":[1,2,-3]}]})",
      R"({"files":[],"files":[]})",
      R"({"files":[{"name":"a","name":"b","bytes":[]}]})",
      R"({"x":{"k":1,"k":2},"files":[]})",
      R"({"files":[1,]})",
      R"({"files":[5],"x":[1,})",
      R"({"files":[{"name":"a","bytes":[1e999]}]})",
      "{\"files\":[{\"name\":\"\xff\",\"bytes\":[]}]}",
      R"({"files":[],"x":)" + nested(125) + "}",
      R"({"files":[],"x":)" + nested(126) + "}",
  };
  for (const std::string& text : cases) {
    bool tree_json_error = false;
    const ImportedFilesArgument expected = read_as_tree(text, tree_json_error);
    const auto actual = read_imported_files_argument(text);
    // An assertion, because the lines below use `actual` as an error or a value according to this
    // agreement.
    ASSERT_EQ(!actual, tree_json_error) << text;
    if (!actual) {
      EXPECT_EQ(actual.error().kind(), AppError::Kind::DataFormat) << text;
      continue;
    }
    EXPECT_EQ(actual->outcome, expected.outcome) << text;
    EXPECT_EQ(actual->refusal, expected.refusal) << text;
    // Must stop the test on a mismatch: the loop indexes both lists by the expected size.
    ASSERT_EQ(actual->files.size(), expected.files.size()) << text;
    for (std::size_t i = 0; i < expected.files.size(); ++i) {
      EXPECT_EQ(actual->files[i].name, expected.files[i].name) << text;
      EXPECT_EQ(actual->files[i].bytes, expected.files[i].bytes) << text;
    }
  }
}

// Each text is valid JSON, so the reader succeeds and carries the refusal inside its value, not as
// an error.
TEST(ImportedFilesJson, RefusalsCarryTheRecordReadersWords) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"files":[{"name":"a","bytes":[256]}]})", "invalid value: integer `256`, expected u8"},
      {R"({"files":[{"name":"a","bytes":[-1]}]})", "invalid value: integer `-1`, expected u8"},
      {R"({"files":[3]})", "invalid type: integer `3`, expected struct ImportedMediaFile"},
      {R"({"files":[{"bytes":[]}]})", "missing field `name`"},
  };
  for (const auto& [text, refusal] : cases) {
    const auto argument = read_imported_files_argument(text).value();
    EXPECT_EQ(argument.outcome, ImportedFilesArgument::Outcome::Refused);
    EXPECT_EQ(argument.refusal, refusal);
  }
}

}  // namespace
}  // namespace velmora
