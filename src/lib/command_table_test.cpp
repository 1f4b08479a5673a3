#include "lib/command_table.h"

#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "support/record_cases.h"

namespace velmora {
namespace {

TEST(CommandTable, EachNameInTheOrderHasExactlyOneDeclaredEntry) {
  std::map<std::string_view, int> declared;
  for (const auto& entry : declared_commands()) ++declared[entry.name];
  for (std::string_view name : command_order()) {
    EXPECT_EQ(declared[name], 1) << name;
    declared.erase(name);
  }
  // A declared command that the order does not name would never be served.
  for (const auto& [name, count] : declared) ADD_FAILURE() << name << " is declared but not in the registration order";
  ASSERT_EQ(command_table().size(), command_order().size());
  for (std::size_t i = 0; i < command_order().size(); ++i) EXPECT_EQ(command_table()[i].name, command_order()[i]);
}

// The command surface as the page sees it: one line per command in registration order.
std::string describe_commands() {
  std::string text = "[\n";
  for (const auto& entry : command_table()) {
    Json arguments = Json::array();
    for (const auto& argument : entry.argument_keys()) {
      arguments.push_back(Json{{"key", std::string(argument.key)}, {"required", argument.need == ArgumentNeed::Required}});
    }
    Json line{{"name", std::string(entry.name)},
              {"path", entry.path == CommandPath::Sync ? "sync" : "async"},
              {"arguments", std::move(arguments)}};
    if (text.size() > 2) text += ",\n";
    text += "  " + write_json(line);
  }
  return text + "\n]\n";
}

// The page's tests check its command list and every wrapper's keys against the same file. After a deliberate
// change of the surface, VELMORA_WRITE_GOLDEN=1 writes the file anew.
TEST(CommandTable, MatchesTheGoldenCommandList) {
  const std::string described = describe_commands();
  if (std::getenv("VELMORA_WRITE_GOLDEN")) {
    const auto path = std::filesystem::path(__FILE__).parent_path() / "testdata" / "commands.json";
    ASSERT_TRUE(write_file_atomically(path, described));
  }
  EXPECT_EQ(described, testing::read_testdata(__FILE__, "commands.json"));
}

}  // namespace
}  // namespace velmora
