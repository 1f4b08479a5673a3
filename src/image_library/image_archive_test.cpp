/*
 * Tests how works get their titles, how new image files get free names, and how archiving leaves
 * its traces. The archive tests run against a real history database from the storage fixture: they
 * save through a context whose sink collects events, then read back the row, the side file and the
 * event list. Failures are checked for what they leave behind as well as for their wording.
 */
#include "image_library/image_archive.h"

#include <gtest/gtest.h>

#include "core/fs.h"
#include "storage/image_work_store.h"
#include "image_library/new_image_file.h"
#include "support/fat_folder.h"
#include "support/storage_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(ImageWorkTitleTest, AliasElseTheFileNameWithoutItsLastExtension) {
  struct Case {
    std::string name;
    std::optional<std::string> alias;
    std::string title;
  };
  // The directory part is ignored, so "dir/.." counts as ".." and has no title. The two "x.png"
  // rows with an alias show that the file name is not used as a fallback for an empty alias.
  const Case cases[] = {
      {"图片-20250101-000000-abcd1234.png", std::nullopt, "图片-20250101-000000-abcd1234"},
      {"a.tar.gz", std::nullopt, "a.tar"}, {".hidden", std::nullopt, ".hidden"}, {"plain", std::nullopt, "plain"},
      {"dir/..", std::nullopt, ""},        {"x.png", "", ""},                   {"x.png", "封面", "封面"},
  };
  for (const Case& c : cases) {
    MediaReference output;
    output.name = c.name;
    output.alias = c.alias;
    EXPECT_EQ(image_work_title(output), c.title) << c.name;
  }
}

TEST(NewImageFileTest, ATakenNameGetsASuffixAndIsNeverReplacedOnAnyDrive) {
  testing::TempFolder plain;
  const testing::FatFolder fat_drive;  // no hard links there
  struct Case {
    fs::path folder;
    std::string stem;
  };
  // The ordinary folder is always tested. The FAT folder joins only where the machine can mount
  // one; otherwise the gap is noted as a test property and the test still passes.
  std::vector<Case> cases{{plain.path(), "图片-x"}};
  if (fat_drive.available()) cases.push_back({fat_drive.path(), "image-x"});
  else ::testing::Test::RecordProperty("fat_folder", "unavailable: mkfs.fat, fusefat or /dev/fuse missing");
  for (const Case& c : cases) {
    // The same stem three times over gives the plain name, then "-2", then "-3".
    const auto first = write_new_image_file(c.folder, c.stem, "png", "one");
    const auto second = write_new_image_file(c.folder, c.stem, "png", "two");
    const auto third = write_new_image_file(c.folder, c.stem, "png", "three");
    // The nested choice picks the first of the three results that failed. The message is built
    // only when the assertion fails, so error() is not called on a success.
    ASSERT_TRUE(first && second && third) << c.folder << ": " << app_error_text((first ? second ? third : second : first).error());
    EXPECT_EQ(first->filename(), c.stem + ".png");
    EXPECT_EQ(second->filename(), c.stem + "-2.png");
    EXPECT_EQ(third->filename(), c.stem + "-3.png");
    // Reading the earlier files after the later writes shows that their contents were not
    // replaced.
    EXPECT_EQ(read_file(*first).value(), "one");
    EXPECT_EQ(read_file(*second).value(), "two");
    EXPECT_EQ(std::distance(fs::directory_iterator(c.folder), fs::directory_iterator()), 3) << c.folder;  // no temporaries
  }
}

class ImageArchiveTest : public testing::StorageTest {
 protected:
  // The context holds a reference to the fixture's databases and its sink captures the fixture, so
  // it must not outlive the test.
  ImageArchiveContext context(std::string protocol = "seedance-image") {
    return ImageArchiveContext{"u-1", std::move(protocol), "img-1", "https://img.test",
                               {},    "rec-1",             state().databases,
                               [this](std::string_view event, const Json& payload) {
                                 events_.emplace_back(std::string(event), payload);
                               }};
  }
  // Only the id varies: the name and path are the same for each call, so works saved in one test
  // share one side file path. The image itself is never created, because archiving needs just its
  // path.
  MediaReference output(const std::string& id) {
    MediaReference reference;
    reference.id = id;
    reference.name = "图片-1.png";
    reference.path = (folder_.path() / "图片-1.png").string();
    reference.kind = "image";
    return reference;
  }
  std::vector<std::pair<std::string, Json>> events_;
};

TEST_F(ImageArchiveTest, WritesTheSideFileTheRowAndTheEvent) {
  GeneratedImage generated{"bytes", "task-9", 3.5, "POINTS"};
  const auto saved = context().save(output("w-1"), generated, "  提示  ", " m ", "16:9", "2k", "canvas");
  ASSERT_TRUE(saved) << app_error_text(saved.error());
  const auto work = with_history([](Database& db) { return read_image_work(db, "w-1", "u-1"); });
  ASSERT_TRUE(work);
  EXPECT_EQ(work->prompt, "提示");
  EXPECT_EQ(work->model, "m");
  // For this protocol the recorded request size of "16:9" at "2k" is the ratio itself, and there
  // is no quality.
  EXPECT_EQ(work->parameters, (ImageWorkParameters{"16:9", "2k", "seedance-image", "16:9", std::nullopt}));
  EXPECT_EQ(work->remoteId, "task-9");
  EXPECT_EQ(work->costAmount, 3.5);
  EXPECT_EQ(work->modelRecordId, "rec-1");
  // The side file is compared with the row as read back from the database, so both must hold the
  // same record.
  EXPECT_EQ(read_file(saved->path + ".parameters.json").value(), write_image_work_pretty_json(*work));
  EXPECT_EQ(events_, (std::vector<std::pair<std::string, Json>>{{"image-library-changed", Json("u-1")}}));

  // The same id again fails on the key; the message names where the image is.
  const auto again = context().save(output("w-1"), generated, "p", "m", "1:1", "1k", "canvas");
  ASSERT_FALSE(again);
  EXPECT_TRUE(app_error_text(again.error()).starts_with("图片已保存到 " + output("w-1").path + "，但作品归档失败："))
      << app_error_text(again.error());
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(ImageArchiveTest, OpenAiStyleWorksRecordTheirSizeAndQualityAndARefusedRuleArchivesNothing) {
  // The empty GeneratedImage stands for a result without a remote id or cost.
  ASSERT_TRUE(context("vizuvo-image").save(output("w-2"), {}, "p", "gpt-image-1", "16:9", "4k", "canvas"));
  const auto work = with_history([](Database& db) { return read_image_work(db, "w-2", "u-1"); });
  EXPECT_EQ(work->parameters, (ImageWorkParameters{"16:9", "4k", "vizuvo-image", "1536x1024", "high"}));
  // dall-e-2 has no 2K quality, so the rules refuse before any write and the error is the bare
  // rule text, without the path.
  const auto refused = context("openai-image").save(output("w-3"), {}, "p", "dall-e-2", "1:1", "2k", "canvas");
  EXPECT_EQ(app_error_text(refused.error()), "DALL-E 2 仅支持标准画质；请将画质设为 1K。");
  // The file is there already from "w-2", which has the same path, so its mere existence proves
  // nothing; what matters is that it does not mention "w-3".
  EXPECT_FALSE(fs::exists(output("w-3").path + ".parameters.json") &&
               read_file(output("w-3").path + ".parameters.json").value().contains("w-3"));
}

}  // namespace
}  // namespace velmora
