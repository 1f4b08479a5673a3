/*
 * Drives the preview and import commands, and in places open_library and materialize directly,
 * against a small library written to a temporary folder. The fixture points the output directory
 * at `out` and signs in as u-1; each test then writes media and a tasks.json under `old` and calls
 * the commands by name. Results are checked both in the JSON answers and on disk, in the
 * `Imported` folder. Later calls in a test build on the rows and files left by earlier ones, so
 * their order matters.
 */
#include "legacy/legacy_import.h"

#include <gtest/gtest.h>

#include "core/fs.h"
#include "support/storage_fixture.h"

namespace velmora::library_import {
namespace {

namespace fs = std::filesystem;
using velmora::testing::sample_task;
using velmora::testing::write_text_file;

class LegacyImportTest : public velmora::testing::StorageTest {
 protected:
  // The output directory must be stored before any import, which reads it from the settings;
  // imported() relies on the same value.
  void SetUp() override {
    store_settings([&](AppSettings& settings) { settings.outputDirectory = out().string(); });
    sign_in("u-1");
  }

  fs::path library() const { return folder_.path() / "old"; }
  fs::path out() const { return folder_.path() / "out"; }
  fs::path imported() const { return out() / "Imported"; }

  void write_export(const std::string& records) { write_text_file(library() / "tasks.json", records); }

  Json call(std::string_view command) {
    // The blanks around the path test the trimming. The slash survives it, which is why the
    // preview's sourcePath ends in "/" while its label is still "old".
    const auto answer = caller_.call(command, Json{{"path", "  " + library().string() + "/ "}}.dump());
    EXPECT_TRUE(answer.resolved()) << answer.json;
    return Json::parse(answer.json);
  }
  std::string refusal(std::string_view command) {
    const auto answer = caller_.call(command, Json{{"path", library().string()}}.dump());
    EXPECT_FALSE(answer.resolved());
    return Json::parse(answer.json).get<std::string>();
  }

  // Sorted because directory listing order is unspecified. The folder must exist, or the iterator
  // throws.
  std::vector<std::string> imported_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(imported())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(LegacyImportTest, PreviewFiguresThenTwoImports) {
  write_text_file(library() / "videos" / "one.mp4", "video one");
  write_text_file(library() / "covers" / "one.jpg", "cover one");
  // Record a's cover does not exist at its path and is found by its lower-cased last part,
  // "one.jpg". Record b's lost path is covered by its URL, and c lacks both video and cover, which
  // makes the two missing media expected below.
  write_export(R"([
    {"id":"a","title":"A","prompt":"p","price":"¥2","outputPath":"videos/one.mp4","cover":"/elsewhere/ONE.JPG",
     "references":[{"path":"https://cdn/r.png"},{"path":"/gone/r.png"},{"path":"videos/one.mp4"}]},
    {"id":"b","title":"B","outputUrl":"https://cdn/b.mp4","outputPath":"/gone/b.mp4"},
    {"id":"c","outputPath":"/gone/c.mp4","thumbnailPath":"/gone/c.png"},
    {"id":"a","title":"again"},
    {"title":"no id"}
  ])");
  store_task(sample_task("c"), "u-2");  // another account's task: not known to this one

  const Json preview = call("inspect_library_import");
  EXPECT_EQ(preview["sourcePath"], library().string() + "/");
  EXPECT_EQ(preview["sourceLabel"], "old");
  EXPECT_EQ(preview["databasePath"], nullptr);
  EXPECT_EQ(preview["total"], 5);
  EXPECT_EQ(preview["alreadyImported"], 0);
  EXPECT_EQ(preview["missingMedia"], 2);
  // The record carries no date, so createdAt is taken from the answer itself and only the other
  // fields are really compared.
  EXPECT_EQ(preview["items"][0], Json::parse(R"({"id":"a","title":"A","prompt":"p","createdAt":")" +
                                             preview["items"][0]["createdAt"].get<std::string>() +
                                             R"(","status":"completed","cost":2.0,"hasVideo":true,"hasCover":true,
                                             "missingMedia":0})"));
  EXPECT_EQ(preview["items"][1]["hasVideo"], true);
  EXPECT_EQ(preview["items"][1]["missingMedia"], 0);
  EXPECT_EQ(preview["items"][2]["missingMedia"], 2);
  EXPECT_EQ(preview["items"][2]["cost"], nullptr);
  // A preview must leave no trace on disk.
  EXPECT_FALSE(fs::exists(imported()));

  // The record of another account's id stops the import; the ones before it stay.
  const std::string stopped = refusal("import_library_records");
  EXPECT_FALSE(stopped.empty());
  EXPECT_EQ(with_history([](Database& db) { return velmora::testing::count_rows(db, "tasks", "account_id = 'u-1'"); }),
            2);
  // There is no A-reference.mp4: the third reference of a names its own video file and shares that
  // copy.
  EXPECT_EQ(imported_names(), (std::vector<std::string>{"A-cover.jpg", "A-video.mp4"}));

  // With the other account's row gone, c can be stored on the next run.
  EXPECT_TRUE(with_history([](Database& db) { return db.execute("DELETE FROM tasks WHERE id = 'c'"); }));
  const Json first = call("import_library_records");
  EXPECT_EQ(first["imported"], 2);  // c and the id-less record
  EXPECT_EQ(first["skipped"], 3);   // a, b (stored by the stopped run) and the repeated a
  // Both come from c. The lost reference of a is not counted, as a is now skipped before its media
  // are looked at.
  EXPECT_EQ(first["missingMedia"], 2);

  const Json second = call("import_library_records");
  EXPECT_EQ(second["imported"], 1);  // only the id-less record, which gets a new id each time
  EXPECT_EQ(second["skipped"], 4);
  // The stored ids a, b and c, with a counted twice because two records carry it.
  EXPECT_EQ(call("inspect_library_import")["alreadyImported"], 4);
}

TEST_F(LegacyImportTest, CopiesGetFreshNamesAndAreMadeOncePerFile) {
  write_text_file(library() / "1.mp4", "1");
  write_text_file(library() / "2.mp4", "2");
  write_text_file(library() / "3.mp4", "3");
  write_text_file(library() / "cover", "no extension");
  write_text_file(library() / "ref.png", "r");
  write_export(R"([
    {"id":"t1","title":"A","outputPath":"1.mp4","references":[{"path":"ref.png"}]},
    {"id":"t2","title":"A","outputPath":"2.mp4","references":[{"path":"ref.png","size":9}]},
    {"id":"t3","title":"A","outputPath":"3.mp4"},
    {"id":"t4","title":"a/b:c","outputPath":"1.mp4"}
  ])");
  // Occupies the first name for the reference, so the copy must become A-reference-2.png and leave
  // these bytes alone.
  write_text_file(imported() / "A-reference.png", "already there");

  const Json outcome = call("import_library_records");
  ASSERT_EQ(outcome["imported"], 4);
  EXPECT_EQ(outcome["missingMedia"], 0);
  const auto& tasks = outcome["tasks"];
  EXPECT_EQ(tasks[0]["outputPath"], (imported() / "A-video.mp4").string());
  EXPECT_EQ(tasks[1]["outputPath"], (imported() / "A-video-2.mp4").string());
  // For t3 both A-video.mp4 and A-video-2.mp4 are taken; counter 3 is added to the second of them.
  EXPECT_EQ(tasks[2]["outputPath"], (imported() / "A-video-2-3.mp4").string());
  EXPECT_EQ(tasks[3]["outputPath"], tasks[0]["outputPath"]);  // the same source file, copied once
  EXPECT_EQ(tasks[0]["references"][0]["path"], (imported() / "A-reference-2.png").string());
  EXPECT_EQ(tasks[1]["references"][0]["path"], tasks[0]["references"][0]["path"]);
  // The two references differ in size but name one file: they share the copy, and each keeps its
  // own fields.
  EXPECT_EQ(tasks[1]["references"][0]["size"], 9);
  EXPECT_EQ(*read_file(imported() / "A-reference.png"), "already there");
  EXPECT_EQ(*read_file(imported() / "A-video-2-3.mp4"), "3");

  // Names by title: path breakers become "-", long titles are cut to 48 characters, a blank one has a default.
  const std::string sixty = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
  // Each character of the long title takes three bytes in UTF-8, so 48 characters are the first
  // 144 bytes.
  const std::pair<std::string, std::string> names[] = {
      {"a/b:c", "a-b-c-cover.png"},
      {" ", "导入作品-cover.png"},
      {sixty, sixty.substr(0, 48 * 3) + "-cover.png"},
  };
  auto opened = open_library(library().string());
  ASSERT_TRUE(opened);
  for (const auto& [title, expected] : names) {
    // A fresh list for each title; a shared one would answer the first title's copy every time.
    CopyList copies;
    EXPECT_EQ(materialize("ref.png", *opened, copies, {imported(), title, "cover"}), imported() / expected) << title;
  }
  // A file without a media extension is never taken, whatever the record calls it.
  CopyList copies;
  EXPECT_EQ(materialize("cover", *opened, copies, {imported(), "T", "cover"}), std::nullopt);
}

TEST_F(LegacyImportTest, AnUnwritableImportedFolderLeavesPathsAndCountsThem) {
  write_text_file(library() / "v.mp4", "v");
  write_export(R"([{"id":"t1","title":"T","outputPath":"v.mp4","references":[{"path":"https://cdn/x.png"}]}])");
  // With a plain file in its place the folder cannot be created, so every copy fails.
  write_text_file(imported(), "a file where the folder should be");
  const Json outcome = call("import_library_records");
  EXPECT_EQ(outcome["imported"], 1);
  // Only the video counts; the web reference needs no copy. The task is stored all the same, with
  // the path its record gave.
  EXPECT_EQ(outcome["missingMedia"], 1);
  EXPECT_EQ(outcome["tasks"][0]["outputPath"], "v.mp4");
}

TEST_F(LegacyImportTest, TheStartRefusesAMissingPathAndAnyoneSignedOut) {
  EXPECT_EQ(refusal("inspect_library_import"), "所选旧作品库路径不存在，请重新选择。");
  // Creates the library, so that the path now exists and the second refusal can only come from
  // being signed out.
  write_export("[]");
  sign_out();
  // The expected text is taken from the session check itself rather than spelled out, so the two
  // stay in step.
  EXPECT_EQ(refusal("import_library_records"), app_error_text(active_platform_session(data_dir(), *secrets_).error()));
}

}  // namespace
}  // namespace velmora::library_import
