/*
 * Exercises the import and the folder preparation against real files in temporary folders. The
 * import tests feed short byte strings that carry little more than an image's leading bytes, then
 * compare the references with what landed on disk. The folder tests pass a hand-built place
 * instead of reading the environment, so neither TMPDIR nor the real /tmp affects them.
 */
#include "media/clipboard_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "core/fs.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The explicit lengths matter in these samples: each holds zero bytes, at which construction from
// a plain C string would stop.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xff\xd8\xff\xe0\0\x10JFIF", 10);
const std::string kWebp("RIFF\x1a\0\0\0WEBPVP8L", 16);

// Folds success and failure into one string, so a table can expect "ok" or an exact message in the
// same column.
std::string text(const Result<std::vector<MediaReference>>& result) {
  return result ? "ok" : app_error_text(result.error());
}

// Accepts only version 4 UUIDs in lower case: the third group starts with 4 and the fourth with 8,
// 9, a or b.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

TEST(ClipboardImport, NamesFilesByTheirBytesAndTheGivenStem) {
  TempFolder folder;
  struct Case {
    std::string name;
    std::string content;
    std::string stem;
    std::string extension;
  };
  // The content decides the extension, so "photo.jpg" holding PNG bytes becomes "photo.png".
  // ".png" is all stem, which makes its reference name ".png.png".
  const Case cases[] = {
      {"photo.jpg", kPng, "photo", "png"},
      {"screenshot", kJpeg, "screenshot", "jpg"},
      {"", kWebp, "粘贴图片", "webp"},
      {"..", kPng, "粘贴图片", "png"},
      {"a/b.c.png", kPng, "b.c", "png"},
      {".png", kPng, ".png", "png"},
      {"a:b?.png", kPng, "a_b_", "png"},
      {"海边.final.png", kPng, "海边.final", "png"},
  };
  std::vector<ImportedMediaFile> files;
  for (const auto& c : cases) files.push_back({c.name, bytes(c.content)});
  const auto result = import_clipboard_images(folder.path(), files);
  ASSERT_TRUE(result) << text(result);
  ASSERT_EQ(result->size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& reference = (*result)[i];
    const auto& c = cases[i];
    EXPECT_EQ(reference.name, c.stem + "." + c.extension) << c.name;
    EXPECT_EQ(reference.kind, "image");
    EXPECT_EQ(reference.size, c.content.size());
    EXPECT_TRUE(std::regex_match(reference.id, kUuid));
    const fs::path path(reference.path);
    EXPECT_EQ(path.parent_path(), folder.path());
    const std::string file_name = path.filename().string();
    // Offsets are in bytes: "photo" puts the UUID at 6, while the four-character Chinese stem
    // takes 12 bytes and puts it at 13.
    const std::string uuid = file_name.substr(c.stem.size() + 1, 36);
    EXPECT_EQ(file_name, c.stem + "-" + uuid + "." + c.extension) << c.name;
    EXPECT_TRUE(std::regex_match(uuid, kUuid));
    // The reference's id and the UUID in the file name are drawn separately.
    EXPECT_NE(uuid, reference.id);
    EXPECT_EQ(read_file(path).value(), c.content);
  }
}

TEST(ClipboardImport, RefusesInTheOrderSizeThenFormat) {
  TempFolder folder;
  std::vector<std::uint8_t> at_limit = bytes(kPng);
  // Padding with zeros keeps the PNG signature in front, so only the size is at its limit.
  at_limit.resize(31'457'280);
  // These bytes are no image either, so getting the size message shows that the size is judged
  // first.
  std::vector<std::uint8_t> over_limit(31'457'281, 'x');
  struct Case {
    std::vector<std::uint8_t> content;
    std::string message;
  };
  // The messages repeat the name as given, "a/x.png", not its last component. Empty content passes
  // the size check and fails as no image.
  const Case cases[] = {
      {over_limit, "a/x.png 超过 30MB 的图片限制。"},
      {bytes("GIF89a..."), "a/x.png 的图片格式不受支持，请使用 JPG、PNG 或 WEBP。"},
      {bytes("BM\x36\x01"), "a/x.png 的图片格式不受支持，请使用 JPG、PNG 或 WEBP。"},
      {bytes(std::string("\0\0\x01\0", 4)), "a/x.png 的图片格式不受支持，请使用 JPG、PNG 或 WEBP。"},
      {bytes("just some text"), "a/x.png 不是有效的图片文件。"},
      {{}, "a/x.png 不是有效的图片文件。"},
      {at_limit, "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(import_clipboard_images(folder.path(), {{"a/x.png", c.content}})), c.message) << c.message;
  }
}

TEST(ClipboardImport, TheFirstRefusedFileEndsTheCallAndEarlierFilesStay) {
  TempFolder folder;
  // The refused file stands in the middle: "one.png" must remain on disk and "three.png" must
  // never be reached.
  const auto result = import_clipboard_images(
      folder.path(), {{"one.png", bytes(kPng)}, {"two.gif", bytes("GIF87a")}, {"three.png", bytes(kPng)}});
  EXPECT_EQ(text(result), "two.gif 的图片格式不受支持，请使用 JPG、PNG 或 WEBP。");
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(folder.path())) written.push_back(entry.path().filename().string());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].starts_with("one-"));

  // Equal names in one batch share the displayed name, while the UUIDs keep their files and ids
  // apart.
  const auto twins = import_clipboard_images(folder.path(), {{"same.png", bytes(kPng)}, {"same.png", bytes(kPng)}});
  ASSERT_TRUE(twins);
  EXPECT_EQ((*twins)[0].name, (*twins)[1].name);
  EXPECT_NE((*twins)[0].id, (*twins)[1].id);
  EXPECT_NE((*twins)[0].path, (*twins)[1].path);
}

TEST(ClipboardFolder, UsesTmpdirOrAPrivateFolderOfThisUser) {
  TempFolder root;
  const uid_t me = ::getuid();
  // Neither "mine" nor "shared" exists yet, so these calls also cover the creation of missing
  // parents.
  ClipboardFolderPlace chosen{root.path() / "mine", root.path() / "shared", me};
  EXPECT_EQ(prepare_clipboard_folder(chosen).value(), root.path() / "mine" / "velmora-ai" / "clipboard");

  ClipboardFolderPlace shared{std::nullopt, root.path() / "shared", me};
  const fs::path own = root.path() / "shared" / ("velmora-ai-" + std::to_string(me));
  EXPECT_EQ(prepare_clipboard_folder(shared).value(), own / "clipboard");
  struct stat info {};
  ASSERT_EQ(::lstat(own.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode carries beside the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(prepare_clipboard_folder(shared));  // made by us earlier: used again
}

TEST(ClipboardFolder, RefusesAPerUserFolderThatIsALinkOrSomeoneElses) {
  TempFolder root;
  const uid_t me = ::getuid();
  const fs::path shared = root.path() / "shared";
  const fs::path own = shared / ("velmora-ai-" + std::to_string(me));
  fs::create_directories(shared);
  fs::create_directories(root.path() / "elsewhere");
  // The link's target belongs to this same user, so a check that followed the link would accept
  // it.
  fs::create_directory_symlink(root.path() / "elsewhere", own);
  const auto linked = prepare_clipboard_folder({std::nullopt, shared, me});
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().kind(), AppError::Kind::File);
  // The refusal must come before anything is created through the link.
  EXPECT_FALSE(fs::exists(root.path() / "elsewhere" / "clipboard"));

  fs::remove(own);
  fs::create_directory(own);
  // A group of -1 leaves the group unchanged. Without the right to change owners the test is
  // skipped here, after the link case has already been checked.
  if (::chown(own.c_str(), me + 1, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "changing a folder's owner needs root";
  const auto foreign = prepare_clipboard_folder({std::nullopt, shared, me});
  ASSERT_FALSE(foreign);
  EXPECT_EQ(app_error_text(foreign.error()), "文件操作失败：" + own.string() + " is not a folder of the current user");
}

}  // namespace
}  // namespace velmora
