/*
 * Runs the store on a temporary folder and checks both the returned JSON and what lies on disk
 * afterwards. Projects mostly go in through the save function, while the fixture plants media
 * files and broken entries directly. Refusals are compared by their full user-facing text, so
 * changing a message in the store breaks these tests.
 */
#include "projects/canvas_project_store.h"

#include <gtest/gtest.h>

#include "core/fs.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Gives "ok" or the error text, so one EXPECT_EQ checks the exact refusal and a failed assertion
// prints the reason.
template <class T>
std::string text(const Result<T>& result) {
  return result ? "ok" : app_error_text(result.error());
}

class CanvasProjectStore : public ::testing::Test {
 protected:
  fs::path file(const fs::path& path, std::string_view content = "pixels") {
    fs::create_directories(path.parent_path());
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(write_file_atomically(path, content));
    return path;
  }
  std::vector<std::string> ids(const std::vector<Json>& projects) {
    std::vector<std::string> out;
    for (const Json& project : projects) out.push_back(project["id"].get<std::string>());
    return out;
  }

  // Must stay the first member: the two paths below are built from it, and members are initialised
  // in order of declaration. Neither path is created here, which the tests of a missing root rely
  // on.
  TempFolder folder_;
  const fs::path root_ = folder_.path() / "Velmora AI Projects";
  const fs::path outside_ = folder_.path() / "outside";
};

TEST_F(CanvasProjectStore, SaveCopiesMediaIntoAssetsOnceAndLeavesWhatItCannotCopy) {
  const fs::path photo = file(outside_ / "海 边.png", "0123456789");
  const fs::path assets = root_ / "p1" / "assets";
  const fs::path in_place = file(assets / "kept.png", "abc");
  // The id has spaces around it while the assets path uses "p1", so the test also covers trimming.
  // The photo is named twice, once with an id and once without, and gets one copy for each. Its
  // size of 1 is wrong at first, so the 10 expected later can only come from the file.
  Json project = {{"id", " p1 "},
                  {"nodes",
                   {{{"media", {{"id", "m/1"}, {"path", photo.string()}, {"size", 1}}}},
                    {{"z", {{"path", (outside_ / "b.png").string()}}}, {"a", {{"path", photo.string()}}}},
                    {{"path", in_place.string()}},
                    {{"path", (outside_ / "gone.png").string()}, {"size", 7}},
                    {{"path", "https://example.com/x.png"}},
                    {{"path", outside_.string()}}}}};
  // May come after the JSON that names it, since the disk isn't looked at until the save.
  file(outside_ / "b.png", "bb");

  auto saved = save_canvas_project_to_disk(project, root_);
  ASSERT_TRUE(saved) << text(saved);
  const Json& nodes = (*saved)["nodes"];
  EXPECT_EQ(nodes[0]["media"]["path"], (assets / "m_1-海 边.png").string());
  EXPECT_EQ(nodes[0]["media"]["size"], 10u);
  // Objects without an id are numbered in walk order, keys ascending: "a" before "z".
  EXPECT_EQ(nodes[1]["a"]["path"], (assets / "asset-1-海 边.png").string());
  EXPECT_EQ(nodes[1]["z"]["path"], (assets / "asset-2-b.png").string());
  // Already in the assets folder, so the name gets no prefix, but the missing size is filled in
  // from the 3 bytes of "abc".
  EXPECT_EQ(nodes[2]["path"], in_place.string());
  EXPECT_EQ(nodes[2]["size"], 3u);
  EXPECT_EQ(nodes[3], project["nodes"][3]);  // missing: path and size untouched
  EXPECT_EQ(nodes[4], project["nodes"][4]);
  EXPECT_EQ(nodes[5], project["nodes"][5]);  // a folder is no media file
  EXPECT_EQ(read_file(assets / "m_1-海 边.png").value(), "0123456789");
  EXPECT_TRUE(fs::exists(photo)) << "the source stays where it was";

  // Saving the stored project again copies nothing and changes nothing.
  const auto before = std::distance(fs::directory_iterator(assets), fs::directory_iterator());
  auto again = save_canvas_project_to_disk(*saved, root_);
  ASSERT_TRUE(again);
  // Equality would fail if the second save added another prefix or renumbered the objects without
  // an id.
  EXPECT_EQ(*again, *saved);
  EXPECT_EQ(std::distance(fs::directory_iterator(assets), fs::directory_iterator()), before);
}

TEST_F(CanvasProjectStore, ProjectFileHasSortedKeysTwoSpaceIndentAndNoFinalNewline) {
  // Keys are given out of order at both depths, and the empty braces of "x" become null, not an
  // empty object.
  ASSERT_TRUE(save_canvas_project_to_disk({{"id", "p"}, {"b", {{"y", 1}, {"x", {}}}}, {"a", Json::array()}}, root_));
  EXPECT_EQ(read_file(root_ / "p" / "project.json").value(),
            "{\n  \"a\": [],\n  \"b\": {\n    \"x\": null,\n    \"y\": 1\n  },\n  \"id\": \"p\"\n}");
}

TEST_F(CanvasProjectStore, ProjectsWithoutAUsableIdAreRefusedBeforeAnythingIsWritten) {
  // In turn: not an object, blank after trimming, not a string, and no id at all.
  for (const Json& project : {Json("p"), Json{{"id", "  "}}, Json{{"id", 3}}, Json::object()}) {
    EXPECT_EQ(text(save_canvas_project_to_disk(project, root_)), "项目数据缺少有效 ID。") << project;
  }
  // Holds because the id is checked before any folder is created.
  EXPECT_FALSE(fs::exists(root_));
}

TEST_F(CanvasProjectStore, TwoIdsWithTheSameFolderNameShareItAndTheLaterSaveWins) {
  // The slash is replaced when the folder name is made, so both ids lead to "a_b" and the second
  // save replaces project.json whole.
  ASSERT_TRUE(save_canvas_project_to_disk({{"id", "a/b"}, {"n", 1}}, root_));
  ASSERT_TRUE(save_canvas_project_to_disk({{"id", "a_b"}, {"n", 2}}, root_));
  auto listed = load_canvas_projects_from_root(root_);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["id"], "a_b");
}

TEST_F(CanvasProjectStore, ListingSortsByCreatedAtAndSkipsWhatIsNoProject) {
  const auto nothing = load_canvas_projects_from_root(root_);  // no root yet
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->empty());
  // A null stands for leaving createdAt out; that project counts as empty text and so sorts before
  // both dates.
  for (const auto& [id, created] : std::vector<std::pair<std::string, Json>>{
           {"late", "2024-05-02T00:00:00.000Z"}, {"early", "2024-05-01T00:00:00.000Z"}, {"none", nullptr}}) {
    Json project = {{"id", id}};
    if (!created.is_null()) project["createdAt"] = created;
    ASSERT_TRUE(save_canvas_project_to_disk(project, root_));
  }
  // From here on each entry fails a different condition: a file instead of a folder, unparsable
  // text, a blank id, no project.json, a folder by that name, and a link. The leftover temporary
  // file lies inside a valid project and must not disturb it.
  file(root_ / "loose.json", R"({"id":"loose"})");
  file(root_ / "not-json" / "project.json", "{");
  file(root_ / "blank-id" / "project.json", R"({"id":" "})");
  fs::create_directories(root_ / "empty");
  fs::create_directories(root_ / "dir-as-file" / "project.json");
  file(root_ / "early" / ".project.json.1234.tmp", R"({"id":"half written")");
  fs::create_directory_symlink(root_ / "late", root_ / "link-to-late");

  auto listed = load_canvas_projects_from_root(root_);
  ASSERT_TRUE(listed) << text(listed);
  EXPECT_EQ(ids(*listed), (std::vector<std::string>{"none", "early", "late"}));
}

// A project file past the cap is judged by its size alone: the listing passes it by without reading it, and
// the store never writes one it would then pass by.
TEST_F(CanvasProjectStore, AProjectFilePastTheCapIsNeitherReadNorWritten) {
  ASSERT_TRUE(save_canvas_project_to_disk(Json{{"id", "small"}}, root_));
  const fs::path huge = file(root_ / "huge" / "project.json", R"({"id":"huge"})");
  fs::resize_file(huge, 100 << 20);  // sparse: 100 MiB that cost nothing to make
  auto listed = load_canvas_projects_from_root(root_);
  ASSERT_TRUE(listed) << text(listed);
  EXPECT_EQ(ids(*listed), std::vector<std::string>{"small"});

  // The name alone fills the whole cap, so the id and the JSON around it push the text past it.
  const Json too_big = {{"id", "too-big"}, {"name", std::string(kMaxProjectFileBytes, 'a')}};
  EXPECT_EQ(text(save_canvas_project_to_disk(too_big, root_)), "文件操作失败：File too large");
  // Only the file is checked: its folder does exist, as folders are made before the size is known.
  EXPECT_FALSE(fs::exists(root_ / "too-big" / "project.json"));
}

TEST_F(CanvasProjectStore, DeleteRemovesTheFolderOrALinkInItsPlaceAndNothingElse) {
  ASSERT_TRUE(save_canvas_project_to_disk({{"id", "p"}}, root_));
  const fs::path elsewhere = file(outside_ / "keep" / "project.json", "{}");
  fs::create_directory_symlink(elsewhere.parent_path(), root_ / "linked");

  EXPECT_TRUE(delete_canvas_project_from_root(root_, " p"));  // the sanitised name trims, as when saving
  EXPECT_FALSE(fs::exists(root_ / "p"));
  EXPECT_TRUE(delete_canvas_project_from_root(root_, "linked"));
  // A plain exists would follow the link and also report false for one left behind with its target
  // gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "linked")));
  EXPECT_TRUE(fs::exists(elsewhere));
  EXPECT_TRUE(delete_canvas_project_from_root(root_, "never-saved"));
  // Joined to the root unchanged, these would lead to the root itself or out of it. Success here
  // means that nothing was found under the sanitised names.
  for (std::string_view id : {"..", "../outside", "/", "."}) EXPECT_TRUE(delete_canvas_project_from_root(root_, id));
  EXPECT_TRUE(fs::exists(root_));
  EXPECT_TRUE(fs::exists(elsewhere));
  EXPECT_EQ(text(delete_canvas_project_from_root(root_, " \t ")), "项目 ID 不能为空。");
}

}  // namespace
}  // namespace velmora
