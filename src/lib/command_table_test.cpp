#include "lib/command_table.h"

#include <map>

#include <gtest/gtest.h>

#include "support/command_surface_golden.h"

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

std::string path_name(CommandPath path) {
  switch (path) {
    case CommandPath::Sync: return "sync";
    case CommandPath::Async: return "async";
    case CommandPath::Ordered: return "ordered";
    case CommandPath::Keychain: return "keychain";
  }
  return "unknown";
}

std::string grant_name(CommandGrant grant) {
  switch (grant) {
    case CommandGrant::None: return "none";
    case CommandGrant::WriteAnsweredPath: return "write-answered-path";
    case CommandGrant::ShowAnsweredFile: return "show-answered-file";
    case CommandGrant::ShowProjectAssets: return "show-project-assets";
    case CommandGrant::ShowCanvasNodeMedia: return "show-canvas-node-media";
    case CommandGrant::ShowImageWorkReferences: return "show-image-work-references";
  }
  return "unknown";
}

// The command surface as the page sees it: one line per command in registration order, with what its answer
// grants the page. The page's tests check its command list and every wrapper's keys against the same file.
TEST(CommandTable, MatchesTheGoldenCommandList) {
  std::vector<Json> lines;
  for (const auto& entry : command_table()) {
    Json arguments = Json::array();
    for (const auto& argument : entry.argument_keys()) {
      arguments.push_back(Json{{"key", std::string(argument.key)}, {"required", argument.need == ArgumentNeed::Required}});
    }
    lines.push_back(Json{{"name", std::string(entry.name)},
                         {"path", path_name(entry.path)},
                         {"arguments", std::move(arguments)},
                         {"grant", grant_name(entry.grant)}});
  }
  testing::expect_golden_section(std::filesystem::path(__FILE__).parent_path() / "testdata" / "commands.json",
                                 "commands", lines);
}

}  // namespace
}  // namespace velmora
