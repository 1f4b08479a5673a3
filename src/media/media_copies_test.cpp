/*
 * Runs copying, archiving and the declined video preview against real files in a temporary folder.
 * Each fixture test writes its sources, builds references to them, makes the call, then reads the
 * disk back, so both the answer and the stored bytes are checked. Failures are compared by their
 * exact message, and several tests also check that a refused or needless write left the earlier
 * content alone.
 */
#include "media/media_copies.h"

#include <gtest/gtest.h>

#include "core/fs.h"
#include "media/zip_archive.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

MediaReference reference_to(const fs::path& path, std::string name = "a.png", std::string kind = "image") {
  MediaReference reference;
  reference.id = "id";
  reference.name = std::move(name);
  reference.path = path.string();
  reference.kind = std::move(kind);
  return reference;
}

// Success becomes "ok", so a call that should have failed shows up as a text mismatch instead of
// reaching for an error that is not there.
template <class T>
std::string text(const Result<T>& result) {
  return result ? "ok" : app_error_text(result.error());
}

// GoogleTest builds a new fixture for each test, so files written by one test do not show up in
// another's folder.
class MediaCopies : public ::testing::Test {
 protected:
  // Missing parent folders are made first. Reusing a name overwrites the file, which lets table
  // rows share a source.
  fs::path file(std::string_view name, std::string_view content = "content") {
    const fs::path path = folder_.path() / name;
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(write_file_atomically(path, content));
    return path;
  }
  TempFolder folder_;
};

// Follows the choice of extension. "noext" has none, so "Clip.MOV" supplies "mov"; "bad.j-g" has
// one with a hyphen, so the kind decides; "abcdefghijk" is 11 letters, one over the limit, and
// also falls back to the kind. A kind that is neither image nor audio ends as "mp4".
TEST_F(MediaCopies, ADestinationWithoutExtensionTakesTheSourcesOrTheKinds) {
  struct Case {
    std::string source;
    std::string name;
    std::string kind;
    std::string destination;  // inside the folder
    std::string written;
  };
  const Case cases[] = {
      {"Shot.JPEG", "x.png", "image", "out1", "out1.jpeg"},
      {"noext", "Clip.MOV", "video", "out2", "out2.mov"},
      {"bad.j-g", "x.png", "image", "out3", "out3.jpg"},        // the name is not consulted
      {"bad.j-g", "x.png", "audio", "out4", "out4.mp3"},
      {"bad.j-g", "x.png", "document", "out5", "out5.mp4"},
      {"long.abcdefghijk", "x.png", "image", "out6", "out6.jpg"},
      {"noext", "noext", "image", "out7", "out7.jpg"},
      {"a.png", "a.png", "image", "keep.bin", "keep.bin"},
      {"a.png", "a.png", "image", "new/folders/out8", "new/folders/out8.png"},
  };
  for (const auto& c : cases) {
    // The source's name goes into its content, so a copy taken from another file would be noticed.
    const fs::path source = file(c.source, "bytes of " + c.source);
    // The added spaces must be trimmed, or they would become part of the written path.
    const auto written = copy_media_reference(reference_to(source, c.name, c.kind),
                                              "  " + (folder_.path() / c.destination).string() + " ");
    ASSERT_TRUE(written) << text(written);
    EXPECT_EQ(*written, (folder_.path() / c.written).string()) << c.source;
    EXPECT_EQ(read_file(*written).value(), "bytes of " + c.source);
  }
}

// Each call gets a blank destination, including an ideographic space, so the order shows: the
// first three references fail on their source, and the good one alone reaches the request for a
// path.
TEST_F(MediaCopies, CopyRefusesInOrder) {
  const fs::path source = file("a.png");
  // A folder named like a picture exists, so it passes the status check and is stopped by the
  // regular file check.
  fs::create_directory(folder_.path() / "folder.png");
  const std::pair<MediaReference, std::string> cases[] = {
      {reference_to("   "), "素材没有可用的本地文件。"},
      {reference_to(folder_.path() / "missing.png"), "素材的本地文件不存在或无法访问。"},
      {reference_to(folder_.path() / "folder.png"), "素材路径不是可复制的文件。"},
      {reference_to(source), "请选择保存路径。"},
  };
  for (const auto& [reference, message] : cases) EXPECT_EQ(text(copy_media_reference(reference, " \u3000")), message);
}

TEST_F(MediaCopies, CopyingOntoTheSameFileLeavesItUntouched) {
  const fs::path source = file("a.png", "original");
  const fs::path link = folder_.path() / "link.png";
  const fs::path hard = folder_.path() / "hard.png";
  fs::create_symlink(source, link);
  fs::create_hard_link(source, hard);
  // The folder has to exist for the file system to resolve "sub/..".
  fs::create_directory(folder_.path() / "sub");
  const std::string aliases[] = {
      source.string(),
      folder_.path().string() + "//./a.png",
      (folder_.path() / "sub" / ".." / "a.png").string(),
      link.string(),
      hard.string(),
  };
  for (const std::string& destination : aliases) {
    // The answer is the destination as it was given, not the file it resolves to.
    EXPECT_EQ(copy_media_reference(reference_to(source), destination).value(), destination);
    EXPECT_EQ(read_file(source).value(), "original") << destination;
    // Content alone would not reveal a link replaced by a regular copy, since both read
    // "original".
    EXPECT_TRUE(fs::is_symlink(link));
  }
  // Seen from the other side: a reference through the link, saved onto the file itself.
  EXPECT_TRUE(copy_media_reference(reference_to(link), source.string()));
  EXPECT_EQ(read_file(source).value(), "original");
}

std::vector<std::pair<std::string, std::string>> archive_entries(const fs::path& archive) {
  auto reader = ZipReader::open(archive);
  EXPECT_TRUE(reader) << reader.error().reason;
  std::vector<std::pair<std::string, std::string>> entries;
  // EXPECT_TRUE lets the function go on after a failure, so this return keeps the loop off a
  // reader that did not open.
  if (!reader) return entries;
  for (std::size_t i = 0; i < reader->entries().size(); ++i) {
    entries.emplace_back(reader->entries()[i].name, reader->read(i, 1 << 20).value());
  }
  return entries;
}

// Traces clashes in order: the first name is trimmed to "a.png", the second becomes "a.png-2", so
// the sixth, which asks for that very name, gets "a.png-2-2". Empty and ".." names take their
// 1-based position, giving "image-3" and "image-5".
TEST_F(MediaCopies, ArchiveNamesEntriesAfterTheReferences) {
  const std::vector<MediaReference> references = {
      reference_to(file("1.png", "one"), " a.png "),
      reference_to(file("2.png", "two"), "a.png"),
      reference_to(file("3.png", "three"), ""),
      reference_to(file("4.png", "four"), "x/y:z.png"),
      reference_to(file("5.png", "five"), ".."),
      reference_to(file("6.png", "six"), "a.png-2"),
      reference_to(file("7.mp4", "seven"), "clip.mp4", "video"),
  };
  // The "out" folder does not exist yet; the call has to create it.
  const fs::path archive = folder_.path() / "out" / "pack.zip";
  EXPECT_EQ(download_media_references_archive(references, "\t" + archive.string()).value(), archive.string());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a.png", "one"},       {"a.png-2", "two"},   {"image-3", "three"}, {"x-y-z.png", "four"},
      {"image-5", "five"},    {"a.png-2-2", "six"}, {"clip.mp4", "seven"},
  };
  EXPECT_EQ(archive_entries(archive), expected);
}

TEST_F(MediaCopies, ArchiveRefusalsAndAFailedArchiveLeaveTheEarlierFile) {
  const fs::path archive = file("pack.zip", "earlier archive");
  EXPECT_EQ(text(download_media_references_archive({}, archive.string())), "没有可下载的图片。");
  EXPECT_EQ(text(download_media_references_archive({reference_to(file("1.png"))}, "  ")), "请选择保存路径。");
  // The missing file sits second, so the failure comes after one entry was already added to the
  // unfinished archive.
  const std::vector<MediaReference> second_missing = {reference_to(file("1.png")),
                                                      reference_to(folder_.path() / "gone.png"),
                                                      reference_to(file("3.png"))};
  EXPECT_EQ(text(download_media_references_archive(second_missing, archive.string())), "无法读取第 2 张图片。");
  EXPECT_EQ(read_file(archive).value(), "earlier archive");
  // The three are pack.zip, 1.png and 3.png; a temporary archive left behind would make four.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 3);
}

// The old content must be read before the finished archive takes its place, or the entry "old.zip"
// would not hold it.
TEST_F(MediaCopies, AnArchiveMayReplaceOneOfItsOwnSources) {
  const fs::path target = file("both.zip", "I am a source");
  const std::vector<MediaReference> references = {reference_to(target, "old.zip"), reference_to(file("b.png", "b"), "b.png")};
  ASSERT_TRUE(download_media_references_archive(references, target.string()));
  const std::vector<std::pair<std::string, std::string>> expected = {{"old.zip", "I am a source"}, {"b.png", "b"}};
  EXPECT_EQ(archive_entries(target), expected);
}

TEST(VideoPreview, IsDeclinedOnThisPlatform) {
  // An empty path gets the same refusal, as the path is not looked at.
  for (std::string_view path : {"", "/videos/a.mp4"}) {
    EXPECT_EQ(text(ensure_video_preview(path)), "兼容视频预览仅在 Windows 播放失败时启用。");
  }
}

}  // namespace
}  // namespace velmora
