#pragma once

// Tables of JSON texts that a record reader must accept or refuse, and the fixture files kept beside the tests.

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/fs.h"
#include "core/record.h"

namespace velmora::testing {

struct ReadCase {
  std::string name;
  std::string json;
  std::string refusal;  // empty: the text must read; otherwise a part of the refusal's text
};

// Reads every case as JSON text, the way stored rows are read, and checks the outcome.
template <class T>
void expect_read_outcomes(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    const auto result = parse_record<T>(c.json);
    if (c.refusal.empty()) {
      EXPECT_TRUE(result) << c.name << ": " << (result ? std::string() : app_error_text(result.error()));
    } else if (!result) {
      EXPECT_THAT(app_error_text(result.error()), ::testing::HasSubstr(c.refusal)) << c.name;
    } else {
      ADD_FAILURE() << c.name << ": read although it should be refused with \"" << c.refusal << "\"";
    }
  }
}

// A file of the `testdata` folder next to the test source that names it (pass __FILE__).
inline std::string read_testdata(const char* test_source, const std::string& name) {
  const auto path = std::filesystem::path(test_source).parent_path() / "testdata" / name;
  auto text = read_file(path);
  if (!text) ADD_FAILURE() << "cannot read " << path << ": " << app_error_text(text.error());
  return text ? *text : std::string();
}

}  // namespace velmora::testing
