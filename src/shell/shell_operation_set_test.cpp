#include "shell/shell_operation_set.h"

#include <gtest/gtest.h>

#include "support/command_surface_golden.h"

namespace velmora {
namespace {

std::string grant_name(ShellGrant grant) {
  switch (grant) {
    case ShellGrant::None: return "none";
    case ShellGrant::ShowChosenFiles: return "show-chosen-files";
    case ShellGrant::WriteChosenPath: return "write-chosen-path";
  }
  return "unknown";
}

// The shell's own operations as the page may call them, with what each grants the page; the page's tests
// check every shell call its wrappers make against the same file.
TEST(ShellOperationSet, MatchesTheGoldenShellSection) {
  PageWriteScope write_scope;
  MediaAllowList media_allowed;
  DroppedFiles dropped{media_allowed};
  ShellOperations operations;
  add_every_shell_operation(operations, {.window = nullptr,
                                         .dialogs = nullptr,
                                         .write_scope = write_scope,
                                         .media_allowed = media_allowed,
                                         .dropped = dropped,
                                         .pool = std::make_shared<TaskPool>(),
                                         .emit = {},
                                         .updater = nullptr,
                                         .restart = {}});
  std::vector<Json> lines;
  for (const auto& operation : operations.describe()) {
    lines.push_back(Json{{"name", operation.name}, {"grant", grant_name(operation.grant)}});
  }
  testing::expect_golden_section(std::filesystem::path(VELMORA_SOURCE_DIR) / "src" / "lib" / "testdata" / "commands.json",
                                 "shell", lines);
}

}  // namespace
}  // namespace velmora
