#pragma once

// The golden command surface, `src/lib/testdata/commands.json`, that both sides of the bridge test against. It
// holds one section per side ("commands" of the program, "shell" of the window), each written and checked by
// that side's own tests: the section's key on a line of its own, then one entry a line.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "core/json.h"

namespace velmora::testing {

inline std::string golden_section(std::string_view key, const std::vector<Json>& entries) {
  std::string text = "\"" + std::string(key) + "\": [\n";
  for (std::size_t i = 0; i < entries.size(); ++i) text += "  " + write_json(entries[i]) + (i + 1 < entries.size() ? ",\n" : "\n");
  return text + "]";
}

// The section of `key` in the file's text, or an empty string when it has none.
inline std::string section_of(const std::string& file, std::string_view key) {
  const std::string opening = "\"" + std::string(key) + "\": [\n";
  const auto begin = file.find(opening);
  if (begin == std::string::npos) return {};
  const auto end = file.find("\n]", begin);
  return end == std::string::npos ? std::string() : file.substr(begin, end + 2 - begin);
}

// The file's text with the section of `key` put in place of its old one, or after the others.
inline std::string with_section(const std::string& file, std::string_view key, const std::string& section) {
  if (const std::string old = section_of(file, key); !old.empty()) {
    std::string replaced = file;
    replaced.replace(replaced.find(old), old.size(), section);
    return replaced;
  }
  const auto last = file.rfind("\n}");
  if (last == std::string::npos) return "{\n" + section + "\n}\n";
  return file.substr(0, last) + ",\n" + section + file.substr(last);
}

// Checks one side's section against the golden file; after a deliberate change of the surface,
// VELMORA_WRITE_GOLDEN=1 writes that section anew.
inline void expect_golden_section(const std::filesystem::path& path, std::string_view key,
                                  const std::vector<Json>& entries) {
  const std::string section = golden_section(key, entries);
  auto file = read_file(path);
  if (std::getenv("VELMORA_WRITE_GOLDEN")) {
    ASSERT_TRUE(write_file_atomically(path, with_section(file.value_or(std::string()), key, section)));
    file = read_file(path);
  }
  ASSERT_TRUE(file) << "cannot read " << path;
  EXPECT_EQ(section_of(*file, key), section);
}

}  // namespace velmora::testing
