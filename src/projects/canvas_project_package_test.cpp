/*
 * Tests export and import end to end with real ZIP files and folders in a temporary directory.
 * Well-formed packages come from the exporter or ZipWriter; malformed ones are put together by
 * hand, since they need names, modes, sizes or checksums a normal writer would not produce. The
 * refusal tests compare the message and then look at the root folder, which must be empty again
 * after a failed import. The last test checks the asset path rule on its own.
 */
#include "projects/canvas_project_package.h"

#include <gtest/gtest.h>

#include "core/fs.h"
#include "projects/canvas_project_store.h"
#include "media/zip_archive.h"
#include "support/hand_made_zip.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::hand_made_zip;
using testing::HandMadeEntry;
using testing::TempFolder;

// Turns a result into one comparable string, so a single EXPECT_EQ checks the refusal, and an
// unexpected success shows up as "ok" in the failure output.
template <class T>
std::string text(const Result<T>& result) {
  return result ? "ok" : app_error_text(result.error());
}

// The smallest manifest that import accepts: it reads format and version, while createdAt and
// projectCount are not looked at.
constexpr std::string_view kManifest = R"({"format":"velmora-ai-canvas-projects","version":1})";

std::vector<std::string> entries_of(const fs::path& archive) {
  std::vector<std::string> names;
  const auto reader = ZipReader::open(archive);
  if (!reader) return {"<unreadable>"};
  for (const ZipEntry& entry : reader->entries()) names.push_back(entry.name);
  // Export packs in directory order, which the file system decides, so the names are sorted before
  // tests compare them.
  std::sort(names.begin(), names.end());
  return names;
}

// Returns a marker text instead of failing, so that the comparison in the test shows whether the
// archive or just the entry was the problem.
std::string packed(const fs::path& archive, std::string_view name) {
  const auto reader = ZipReader::open(archive);
  if (!reader) return "<unreadable>";
  for (std::size_t i = 0; i < reader->entries().size(); ++i) {
    if (reader->entries()[i].name == name) return reader->read(i, 1 << 20).value_or("<unreadable>");
  }
  return "<missing>";
}

// GoogleTest builds a new fixture for each test, so no test sees the projects or packages of
// another.
class CanvasProjectPackage : public ::testing::Test {
 protected:
  // Creates the parent folders too and returns the path, so a test can write a file and use its
  // path in one expression.
  fs::path file(const fs::path& path, std::string_view content = "pixels") {
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(write_file_atomically(path, content));
    return path;
  }
  // directory_iterator lists dot names as well, so a leftover ".import-" folder would appear here.
  std::vector<std::string> root_entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The file name is fixed, so each call replaces the package of the call before. A test that
  // needs two packages at once has to name the other one differently.
  fs::path package(const std::vector<HandMadeEntry>& entries) {
    const fs::path path = folder_.path() / "hostile.zip";
    EXPECT_TRUE(write_file_atomically(path, hand_made_zip(entries)));
    return path;
  }

  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order of their declaration.
  TempFolder folder_;
  // Only a path; the folder is not created here. Tests that import without storing a project first
  // have to create it themselves.
  const fs::path root_ = folder_.path() / "Velmora AI Projects";
  const fs::path outside_ = folder_.path() / "outside";
  // The folder "out" does not exist at first, so exporting here also covers the creation of the
  // parent folder.
  const fs::path destination_ = folder_.path() / "out" / "backup.zip";
};

TEST_F(CanvasProjectPackage, ExportThenImportInstallsACopyBesideTheStoredProject) {
  const fs::path photo = file(outside_ / "a.png", "PNG bytes");
  const Json project = {{"id", "p1"}, {"name", "海报"}, {"nodes", {{{"image", {{"id", "m1"}, {"path", photo.string()}}}}}}};
  // The same project is passed twice, to check that its folder is packed once; a second round
  // would repeat the entry names.
  auto exported = export_canvas_projects_to({project, project}, destination_.string(), root_);
  ASSERT_TRUE(exported) << text(exported);
  EXPECT_EQ(*exported, destination_.string());
  EXPECT_EQ(entries_of(destination_), (std::vector<std::string>{"projects/p1/assets/m1-a.png", "projects/p1/project.json",
                                                                "velmora-ai-projects.json"}));
  // The photo lay outside the project, was copied into assets by the save, and its path must now
  // be relative to the project folder.
  EXPECT_NE(packed(destination_, "projects/p1/project.json").find(R"("path": "assets/m1-a.png")"), std::string::npos);
  const Json manifest = parse_json(packed(destination_, "velmora-ai-projects.json")).value();
  EXPECT_EQ(manifest["projectCount"], 1u);  // the same id twice counts once
  EXPECT_EQ(manifest["version"], 1u);
  // The stored file keeps its absolute paths.
  EXPECT_NE(read_file(root_ / "p1" / "project.json").value().find((root_ / "p1" / "assets").string()), std::string::npos);

  auto imported = import_canvas_projects_from(destination_.string(), root_);
  ASSERT_TRUE(imported) << text(imported);
  ASSERT_EQ(imported->size(), 2u);
  // Picks the copy by its id, so the test does not depend on the order in which stored projects
  // are returned.
  const Json& copy = (*imported)[0]["id"] == "p1" ? (*imported)[1] : (*imported)[0];
  EXPECT_EQ(copy["name"], "海报（导入）");
  const std::string image = copy["nodes"][0]["image"]["path"];
  // The path must name the copy's own folder under its new id. One still pointing at p1 would
  // break once the original is deleted.
  EXPECT_EQ(fs::path(image), root_ / copy["id"].get<std::string>() / "assets" / "m1-a.png");
  EXPECT_EQ(read_file(image).value(), "PNG bytes");

  // With the original gone, the package installs under its own id again.
  ASSERT_TRUE(delete_canvas_project_from_root(root_, "p1"));
  auto again = import_canvas_projects_from(destination_.string(), root_);
  ASSERT_TRUE(again) << text(again);
  EXPECT_TRUE(fs::exists(root_ / "p1" / "assets" / "m1-a.png"));
  // Three transfers have run by now, and the staging folders of both imports must be gone after
  // success, not just after a refusal.
  for (const std::string& name : root_entries()) EXPECT_FALSE(name.starts_with(".import-")) << name;
}

TEST_F(CanvasProjectPackage, AddressesAndMissingFilesSurviveTheRoundTripAndOutsideLinksAreNotPacked) {
  const Json project = {{"id", "p"},
                        {"nodes",
                         {{{"path", "https://cdn.example.com/x.png"}},
                          {{"path", "data:image/png;base64,AAAA"}},
                          {{"path", (outside_ / "gone.png").string()}}}}};
  // Stored once ahead of the export because the link below needs the project's assets folder to
  // exist.
  ASSERT_TRUE(save_canvas_project_to_disk(project, root_));
  const fs::path secret = file(outside_ / "id_rsa", "secret");
  // The link sits inside the project but points outside it, which is the case pack_folder skips.
  fs::create_symlink(secret, root_ / "p" / "assets" / "leak");

  ASSERT_TRUE(export_canvas_projects_to({project}, destination_.string(), root_));
  EXPECT_EQ(entries_of(destination_), (std::vector<std::string>{"projects/p/project.json", "velmora-ai-projects.json"}));
  // Frees the id, so that the import keeps "p" and the expected path below can be written out.
  ASSERT_TRUE(delete_canvas_project_from_root(root_, "p"));

  auto imported = import_canvas_projects_from(destination_.string(), root_);
  ASSERT_TRUE(imported) << text(imported);
  const Json& nodes = (*imported)[0]["nodes"];
  EXPECT_EQ(nodes[0]["path"], "https://cdn.example.com/x.png");
  EXPECT_EQ(nodes[1]["path"], "data:image/png;base64,AAAA");
  // The file is still missing. Export turned its outside path into assets/gone.png, and import
  // joined that to the installed folder, so just this one image is lost and not the import.
  EXPECT_EQ(fs::path(nodes[2]["path"].get<std::string>()), root_ / "p" / "assets" / "gone.png");
}

TEST_F(CanvasProjectPackage, ExportRefusals) {
  EXPECT_EQ(text(export_canvas_projects_to({}, destination_.string(), root_)), "没有可导出的项目。");
  // A blank id is refused while the project is being stored, before the destination is looked at.
  EXPECT_EQ(text(export_canvas_projects_to({Json{{"id", " "}}}, destination_.string(), root_)), "项目数据缺少有效 ID。");
  EXPECT_EQ(text(export_canvas_projects_to({Json{{"id", "kept"}}}, (folder_.path() / "b.ZIP").string(), root_)),
            "项目数据包必须保存为 ZIP 文件。");
  EXPECT_TRUE(fs::exists(root_ / "kept" / "project.json")) << "the projects are stored before the name is checked";
  // Two ids with one folder name pack that folder twice; the archive refuses the repeated entry.
  const auto twice = export_canvas_projects_to({Json{{"id", "a/b"}}, Json{{"id", "a_b"}}}, destination_.string(), root_);
  // Only the prefix is compared, because the archive writer supplies the reason behind it.
  EXPECT_TRUE(text(twice).starts_with("无法写入项目包：")) << text(twice);
}

TEST_F(CanvasProjectPackage, HostilePackagesAreRefusedAndLeaveNothingBehind) {
  const std::string project = R"({"id":"p","nodes":[{"path":"assets/a.png"}]})";
  // Puts the extra entries behind a valid manifest and a valid project, so the extra entry is the
  // one reason for the refusal. Cases about the manifest or the project itself list their entries
  // in full instead.
  auto with = [&](std::vector<HandMadeEntry> extra) {
    std::vector<HandMadeEntry> entries = {{"velmora-ai-projects.json", std::string(kManifest)},
                                          {"projects/p/project.json", project}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
  };
  using namespace std::string_literals;
  struct Case {
    std::string what;
    std::vector<HandMadeEntry> entries;
    std::string refusal;
  };
  // The modes are octal: 0120777 is a symlink, 0020666 a character device, 0100644 a regular file.
  // In the bomb case five entries of one byte each announce nearly 4 GiB, about 20 GiB together,
  // which passes the 16 GiB limit before anything is unpacked.
  const std::vector<Case> cases = {
      {"zip-slip", with({{"projects/../../evil.txt", "x"}}), "项目数据包包含不安全的文件路径。"},
      {"absolute name", with({{"/tmp/evil.txt", "x"}}), "项目数据包包含不安全的文件路径。"},
      {"drive name", with({{"C:/evil.txt", "x"}}), "项目数据包包含不安全的文件路径。"},
      {"NUL in a name", with({{"projects/p/a\0.png"s, "x"}}), "项目数据包包含不安全的文件路径。"},
      {"symlink entry", with({{"projects/p/assets/a.png", "/etc/passwd", 0120777u}}), "项目数据包包含不安全的文件路径。"},
      {"device entry", with({{"projects/p/assets/dev", "", 0020666u}}), "项目数据包包含不安全的文件路径。"},
      {"CRC error", with({{"projects/p/assets/a.png", "pixels", 0100644u, true}}), "文件操作失败：CRC error"},
      {"outside projects", with({{"readme.txt", "hi"}}), "项目数据包包含未知文件。"},
      {"no manifest", {{"projects/p/project.json", project}}, "这不是 Velmora AI 项目数据包。"},
      {"manifest version 2",
       {{"velmora-ai-projects.json", R"({"format":"velmora-ai-canvas-projects","version":2})"}},
       "项目数据包版本不受支持。"},
      {"manifest version as text",
       {{"velmora-ai-projects.json", R"({"format":"velmora-ai-canvas-projects","version":"1"})"}},
       "项目数据包版本不受支持。"},
      {"bomb",
       with({{"projects/p/assets/1", "x", {}, false, 0xFFFFFFF0u},
             {"projects/p/assets/2", "x", {}, false, 0xFFFFFFF0u},
             {"projects/p/assets/3", "x", {}, false, 0xFFFFFFF0u},
             {"projects/p/assets/4", "x", {}, false, 0xFFFFFFF0u},
             {"projects/p/assets/5", "x", {}, false, 0xFFFFFFF0u}}),
       "无法读取项目数据包：the package unpacks to more than 16 GiB"},
      {"no projects", {{"velmora-ai-projects.json", std::string(kManifest)}}, "项目数据包中没有找到项目内容。"},
      {"asset path outside assets",
       {{"velmora-ai-projects.json", std::string(kManifest)},
        {"projects/p/project.json", R"({"id":"p","nodes":[{"path":"/home/u/.ssh/id_rsa"}]})"}},
       "项目数据包包含不安全素材路径，已取消导入。"},
      {"asset path climbing",
       {{"velmora-ai-projects.json", std::string(kManifest)},
        {"projects/p/project.json", R"({"id":"p","path":"assets/../../x"})"}},
       "项目数据包包含不安全素材路径，已取消导入。"},
      {"blank id",
       {{"velmora-ai-projects.json", std::string(kManifest)}, {"projects/p/project.json", R"({"id":" "})"}},
       "项目数据缺少有效 ID。"},
  };
  // Import creates its staging folder one level deep, so without this each case would fail with a
  // file error instead of the expected refusal.
  fs::create_directories(root_);
  for (const Case& c : cases) {
    EXPECT_EQ(text(import_canvas_projects_from(package(c.entries).string(), root_)), c.refusal) << c.what;
    // An empty root shows that nothing was installed and that staging is gone. It would also catch
    // the zip-slip entry, whose name leads from staging to evil.txt directly under the root.
    EXPECT_EQ(root_entries(), std::vector<std::string>{}) << c.what;
    EXPECT_FALSE(fs::exists(folder_.path() / "evil.txt")) << c.what;
  }
  EXPECT_EQ(text(import_canvas_projects_from((folder_.path() / "none.zip").string(), root_)),
            "找不到要导入的项目数据包。");
  // The path is a regular file, so the import gets as far as opening the archive and fails there.
  EXPECT_TRUE(text(import_canvas_projects_from(file(folder_.path() / "x.zip", "not a zip").string(), root_))
                  .starts_with("无法读取项目数据包："));
}

// Packages that are small on disk and huge unpacked: each is refused before it costs its unpacked size.
TEST_F(CanvasProjectPackage, PackagesThatUnpackFarBeyondTheirSizeAreRefusedUnread) {
  // The package's file name is derived from the entry name, so packages with different entries do
  // not overwrite each other or hostile.zip.
  const auto packed_with = [&](std::string_view extra_name, std::string extra) {
    const fs::path path = folder_.path() / (std::to_string(std::hash<std::string_view>{}(extra_name)) + ".zip");
    auto writer = ZipWriter::begin(path);
    EXPECT_TRUE(writer && writer->add("velmora-ai-projects.json", std::string(kManifest)));
    EXPECT_TRUE(writer->add(extra_name, std::move(extra)));
    EXPECT_TRUE(writer->finish());
    return path;
  };
  // The manifest and fifteen projects make sixteen names for one stream of a little over 1 MiB;
  // unpacked one by one they would take sixteen times that.
  std::vector<std::string> sixteen = {"velmora-ai-projects.json"};
  for (int i = 0; i < 15; ++i) sixteen.push_back("projects/p" + std::to_string(i) + "/project.json");
  const fs::path overlapping = folder_.path() / "overlapping.zip";
  ASSERT_TRUE(write_file_atomically(overlapping, testing::overlapping_entries_zip(sixteen, std::string(kManifest) +
                                                                                        std::string(1 << 20, ' '))));
  struct Case {
    std::string what;
    fs::path package;
    std::string refusal;
  };
  // The first case goes over the 64 MiB limit for project.json by its real size. The last one
  // claims 40 MiB for 100 stored bytes, about 419,000 to 1, while deflate reaches roughly 1,000 to
  // 1 at best.
  const std::vector<Case> cases = {
      {"a 100 MiB project.json", packed_with("projects/p/project.json", R"({"id":"p","name":")" +
                                                                          std::string(100 << 20, 'a') + R"("})"),
       "无法读取项目数据包：a project file is larger than 64 MiB"},
      {"sixteen entries naming one stream", overlapping, "无法读取项目数据包：entries of the archive overlap"},
      {"an asset of 100 bytes claiming 40 MiB", package({{"velmora-ai-projects.json", std::string(kManifest)},
                                                         {"projects/p/assets/a.png", std::string(100, 'x'), {}, false,
                                                          40u << 20}}),
       "无法读取项目数据包：the entry claims to be compressed beyond any real file"},
  };
  fs::create_directories(root_);
  for (const Case& c : cases) {
    // Confirms that the package really is small, under 1 MiB on disk; otherwise the case would not
    // test what its name says.
    EXPECT_LT(fs::file_size(c.package), 1u << 20) << c.what;
    EXPECT_EQ(text(import_canvas_projects_from(c.package.string(), root_)), c.refusal) << c.what;
    EXPECT_EQ(root_entries(), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(CanvasProjectPackage, ANameThatStepsBackInsideProjectsIsAcceptedAndFolderNamesComeFromIds) {
  fs::create_directories(root_);
  // "projects/x/../whatever" resolves to projects/whatever, the folder the second entry names too,
  // so both end up in one project. That second entry ends in a slash and has to produce a folder
  // even though no file lies in it.
  auto imported = import_canvas_projects_from(
      package({{"velmora-ai-projects.json", std::string(kManifest)},
               {"projects/x/../whatever/project.json", R"({"id":"real","nodes":[],"path":"assets"})"},
               {"projects/whatever/assets/", ""}})
          .string(),
      root_);
  ASSERT_TRUE(imported) << text(imported);
  // The path is the bare folder name "assets", the shortest one the rule accepts. The installed
  // folder is called "real" after the id, not "whatever" after the package.
  EXPECT_EQ((*imported)[0]["path"], (root_ / "real" / "assets").string());
  EXPECT_TRUE(fs::is_directory(root_ / "real" / "assets"));
}

TEST(CanvasArchivePaths, TheAssetPathRule) {
  // Repeated slashes, "." parts after the first component and dots inside a name are all accepted,
  // and the text is not normalised.
  for (std::string_view accepted : {"assets", "assets/a.png", "assets//x/./y.png", "assets/a..b"}) {
    EXPECT_TRUE(canvas_archive_relative_path(accepted)) << accepted;
  }
  // "assets/x/.." is refused although it would stay inside assets: the rule does not work out
  // where a ".." leads. "Assets/a" shows that the first component is case-sensitive.
  for (std::string_view refused : {"", "/assets/a", "./assets/a", "x/assets", "assets/../a", "assets/x/..", "Assets/a"}) {
    EXPECT_FALSE(canvas_archive_relative_path(refused)) << refused;
  }
}

}  // namespace
}  // namespace velmora
