/*
 * Exercises reading and deleting image works against real files and a real history database. Rows
 * and files are set up through the fixture, deletion goes through the "delete_image_work" command
 * as the signed-in account, and the tests then check which files and rows are left. Reading is
 * called directly, since it needs an account other than the signed-in one.
 */
#include "storage/image_work_store.h"

#include <gtest/gtest.h>

#include "storage/no_row.h"
#include "storage/settings_defaults.h"
#include "support/scoped_environment.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::count_rows;
using testing::sample_image_work;
using testing::ScopedEnvironment;
using testing::write_text_file;

// Each test starts signed in as "u-1" with "out" inside the fixture's folder as the output folder,
// so a sibling such as "elsewhere" counts as outside it.
class ImageWorkDeletionTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    store_settings([&](AppSettings& settings) { settings.outputDirectory = out().string(); });
    sign_in("u-1");
  }
  fs::path out() const { return folder_.path() / "out"; }

  // A work with its image and side file on disk.
  void store_work_with_files(const std::string& id, const fs::path& image, const std::string& owner = "u-1") {
    write_text_file(image, "png");
    write_text_file(image.string() + ".parameters.json", "{}");
    store_image_work(sample_image_work(id, image.string()), owner);
  }
  // The id is pasted into the JSON unescaped, so test ids must not contain quotes or backslashes.
  // For "keep" and false the arguments are {"id":"keep","deleteFiles":false}.
  CommandAnswer delete_work(const std::string& id, bool files) {
    return caller_.call("delete_image_work",
                        R"({"id":")" + id + R"(","deleteFiles":)" + (files ? "true" : "false") + "}");
  }
  // Counts the rows of all accounts, so a work of "u-2" shows up here as well.
  std::int64_t works_left() {
    return with_history([](Database& db) { return count_rows(db, "image_works"); });
  }
};

TEST_F(ImageWorkDeletionTest, ReadsOnlyTheAccountsOwnWork) {
  store_image_work(sample_image_work("w", "/x.png"), "u-2");
  with_history([](Database& db) {
    EXPECT_EQ(read_image_work(db, "w", "u-2")->id, "w");
    const auto other = read_image_work(db, "w", "u-1");
    EXPECT_TRUE(!other && is_no_row_error(other.error()));
    EXPECT_FALSE(read_image_work(db, " w", "u-2"));  // the id is used as given
    // Written with plain SQL to get a row that insert_image_work would not produce: its JSON is
    // valid, but an empty object lacks the record's fields.
    EXPECT_TRUE(db.execute("INSERT INTO image_works VALUES ('bad', 'u-2', 'x', '{}')"));
    EXPECT_EQ(read_image_work(db, "bad", "u-2").error().kind(), AppError::Kind::DataFormat);
    return 0;
  });
}

TEST_F(ImageWorkDeletionTest, FilesGoOnlyWhenAskedAndOnlyInsideTheOutputFolder) {
  store_work_with_files("keep", out() / "AI 图片生成" / "keep.png");
  store_work_with_files("drop", out() / "AI 图片生成" / "drop.png");
  store_work_with_files("outside", folder_.path() / "elsewhere" / "outside.png");
  // Only a row, with no files on disk: deleting with files must treat missing ones as already
  // gone.
  store_image_work(sample_image_work("gone", (out() / "gone.png").string()), "u-1");

  ASSERT_EQ(delete_work("keep", false).json, "null");
  EXPECT_TRUE(fs::exists(out() / "AI 图片生成" / "keep.png"));
  ASSERT_EQ(delete_work("drop", true).json, "null");
  EXPECT_FALSE(fs::exists(out() / "AI 图片生成" / "drop.png"));
  EXPECT_FALSE(fs::exists(out() / "AI 图片生成" / "drop.png.parameters.json"));
  ASSERT_EQ(delete_work("outside", true).json, "null");
  // The command succeeded and the row is gone, yet both files stay because they lie beside the
  // output folder, not in it.
  EXPECT_TRUE(fs::exists(folder_.path() / "elsewhere" / "outside.png"));
  EXPECT_TRUE(fs::exists(folder_.path() / "elsewhere" / "outside.png.parameters.json"));
  ASSERT_EQ(delete_work("gone", true).json, "null");
  EXPECT_EQ(works_left(), 0);
}

TEST_F(ImageWorkDeletionTest, AnotherAccountsWorkFailsAndStays) {
  store_work_with_files("w", out() / "w.png", "u-2");
  const auto answer = delete_work("w", true);
  EXPECT_FALSE(answer.resolved());
  EXPECT_NE(answer.json.find("数据库错误："), std::string::npos);
  // The image is inside the output folder, so only the failed account lookup keeps it from being
  // removed.
  EXPECT_TRUE(fs::exists(out() / "w.png"));
  EXPECT_EQ(works_left(), 1);
}

TEST_F(ImageWorkDeletionTest, ABlankOutputFolderMeansTheDefaultFolderTheWritersUse) {
  // The environment has to be in place before default_output_directory() is called below, so that
  // the default folder is worked out from the test's folder and not from the real home.
  const ScopedEnvironment home("HOME", folder_.path().string());
  const ScopedEnvironment videos("XDG_VIDEOS_DIR", std::nullopt);
  const ScopedEnvironment config("XDG_CONFIG_HOME", (folder_.path() / "config").string());
  // Replaces the folder stored by SetUp with two spaces, which must count as unset.
  store_settings([](AppSettings& settings) { settings.outputDirectory = "  "; });
  const fs::path default_folder = default_output_directory();
  store_work_with_files("inside", default_folder / "AI 图片生成" / "a.png");
  store_work_with_files("elsewhere", out() / "b.png");

  ASSERT_EQ(delete_work("inside", true).json, "null");
  ASSERT_EQ(delete_work("elsewhere", true).json, "null");
  EXPECT_FALSE(fs::exists(default_folder / "AI 图片生成" / "a.png"));
  // With the setting blank, out() is an ordinary folder outside the default one, so its file
  // stays.
  EXPECT_TRUE(fs::exists(out() / "b.png"));
}

}  // namespace
}  // namespace velmora
