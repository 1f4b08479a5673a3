#include "shell/dialog_operations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

struct StartCase {
  const char* what;
  std::optional<std::string> default_path;
  std::optional<std::string> start_folder;
  std::optional<std::string> opens_in;
};

// A chooser left to itself opens in the program's working directory, so it is always told where to open
// when the page names a folder in either field.
TEST(DialogStartFolder, OpensInTheFolderThePageNames) {
  const StartCase cases[] = {
      {"a bare name in the start folder", "剪辑.mp4", "/home/mei/Videos/Velmora AI", "/home/mei/Videos/Velmora AI"},
      {"an open dialog with only a start folder", std::nullopt, "/home/mei/Videos/Velmora AI", "/home/mei/Videos/Velmora AI"},
      {"a full path in its own folder", "/home/mei/导出/剪辑.mp4", "/home/mei/Videos/Velmora AI", "/home/mei/导出"},
      {"an empty start folder", "剪辑.mp4", "", std::nullopt},
      {"nothing named", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& entry : cases) {
    DialogRequest request;
    request.default_path = entry.default_path;
    request.start_folder = entry.start_folder;
    EXPECT_EQ(dialog_start_folder(request), entry.opens_in) << entry.what;
  }
}

}  // namespace
}  // namespace velmora
