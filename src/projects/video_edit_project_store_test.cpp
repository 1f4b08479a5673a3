/*
 * Checks the video-edit store from outside: what saving returns, the listing order, deletion, and
 * the file names made for exports. The export time is passed in rather than read from the clock,
 * so the expected names can be written out in full.
 */
#include "projects/video_edit_project_store.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

template <class T>
std::string text(const Result<T>& result) {
  return result ? "ok" : app_error_text(result.error());
}

TEST(VideoEditProjectStore, SaveReturnsTheProjectAsSentAndListingIsNewestFirstWithUndatedLast) {
  TempFolder folder;
  const fs::path root = folder.path() / "Velmora AI Edits";
  // The clip names a file that doesn't exist, and the project must still come back unchanged.
  const Json clip = {{"id", "b"}, {"updatedAt", "2024-01-02T00:00:00.000Z"}, {"clips", {{{"path", "/nowhere.mp4"}}}}};
  EXPECT_EQ(save_video_edit_project_to_disk(clip, root).value(), clip);
  // Saved between the two dated projects, so the expected order doesn't match the order of saving.
  ASSERT_TRUE(save_video_edit_project_to_disk({{"id", "undated"}}, root));
  ASSERT_TRUE(save_video_edit_project_to_disk({{"id", "a"}, {"updatedAt", "2024-01-01T00:00:00.000Z"}}, root));
  EXPECT_FALSE(fs::exists(root / "b" / "assets")) << "edit projects keep naming the user's own files";

  std::vector<std::string> order;
  const auto listed = load_video_edit_projects_from_root(root);
  ASSERT_TRUE(listed);
  for (const Json& project : *listed) order.push_back(project["id"]);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "undated"}));

  EXPECT_EQ(text(save_video_edit_project_to_disk({{"id", ""}}, root)), "项目数据缺少有效 ID。");
  EXPECT_TRUE(delete_video_edit_project_from_root(root, "b"));
  // Deleting the same id again finds no folder and still succeeds.
  EXPECT_TRUE(delete_video_edit_project_from_root(root, "b"));
  EXPECT_EQ(text(delete_video_edit_project_from_root(root, "   ")), "剪辑项目 ID 不能为空。");
}

TEST(VideoEditProjectStore, ExportPathIsASanitisedNameWithASecondStampInExports) {
  TempFolder folder;
  const fs::path exports = folder.path() / "Exports";
  const SystemTime at = std::chrono::sys_days{std::chrono::year{2024} / 3 / 4} + std::chrono::hours{5} +
                        std::chrono::minutes{6} + std::chrono::seconds{7} + std::chrono::milliseconds{800};
  struct Case {
    std::string name;
    std::string file;
  };
  // A blank name gets the fallback title, outer whitespace goes while slash and colon become
  // underscores, and 70 characters are cut to 60.
  const std::vector<Case> cases = {
      {"  ", "未命名作品-20240304-050607.mp4"},
      {" 旅行/vlog:1\t", "旅行_vlog_1-20240304-050607.mp4"},
      {std::string(70, 'x'), std::string(60, 'x') + "-20240304-050607.mp4"},
  };
  for (const auto& c : cases) {
    auto path = video_edit_export_path(folder.path(), c.name, at);
    ASSERT_TRUE(path) << text(path);
    EXPECT_EQ(*path, exports / c.file) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(exports));
  // 7.8 and 7.9 seconds fall within the same second, so both calls give the same path.
  EXPECT_EQ(video_edit_export_path(folder.path(), "a", at).value(),
            video_edit_export_path(folder.path(), "a", at + std::chrono::milliseconds{100}).value());
}

}  // namespace
}  // namespace velmora
