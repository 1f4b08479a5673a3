/*
 * Exercises the file helpers against the real file system. Tests built on the fixture get a fresh
 * temporary folder, fill it directly through the standard library, call one helper and then look
 * at what is on disk. Listing the folder afterwards is how leftover temporary files are noticed,
 * since their names are random and cannot be asked for. Failures are compared by kind or by the
 * system's own message.
 */
#include "core/fs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/file_name_bytes.h"
#include "core/text.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-fs-XXXXXX").string();
    // mkdtemp replaces the six X in the buffer itself, so the string must be writable and is read
    // only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  static void put(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary: it is closed, and its bytes are written out, at the end of this
    // statement, before the test goes on.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    // The iterator skips only "." and "..", so a hidden ".name.random.tmp" left behind shows up in
    // the set.
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  static unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions to compare with values such as
    // 0600.
    return info.st_mode & 07777;
  }

  fs::path root_;
};

TEST_F(FsTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  const fs::path target = root_ / "settings.json";
  // The old content is the longer one so that an overwrite in place would leave its tail behind
  // and fail the comparison.
  put(target, "old content that is longer than the new one");
  // The length is given because the text holds a NUL: 3 + 1 + 5 = 9 bytes. Without it the string
  // would end at "new".
  ASSERT_TRUE(write_file_atomically(target, std::string("new\0bytes", 9)));

  EXPECT_EQ(read_file(target), std::string("new\0bytes", 9));
  EXPECT_EQ(names_in(root_), std::set<std::string>{"settings.json"});
}

TEST_F(FsTest, ALongestNameIsWrittenThroughATemporaryNameThatFitsToo) {
  std::string longest;
  for (int i = 0; i < 63; ++i) longest += "𝄞";  // four bytes each
  longest += "abc";                              // 255 bytes, the most a name may have
  const fs::path target = root_ / longest;
  // The temporary name adds 14 bytes: two dots, eight random characters and ".tmp". That leaves
  // 241 for the original name, room for 60 four-byte characters (240 bytes), so the result has
  // 254. A plain cut at 241 would split the 61st character, which the UTF-8 check would catch.
  const fs::path temporary = temporary_sibling(target);
  EXPECT_LE(temporary.filename().string().size(), kMaxFileNameBytes);
  EXPECT_TRUE(is_valid_utf8(temporary.filename().string()));
  const auto written = write_file_atomically(target, "bytes");
  ASSERT_TRUE(written) << app_error_text(written.error());
  EXPECT_EQ(read_file(target), "bytes");
  EXPECT_EQ(names_in(root_), std::set<std::string>{longest});
}

TEST_F(FsTest, AtomicWriteSetsTheModeItIsAskedFor) {
  // The umask belongs to the whole process. It is cleared so that the modes asked for reach the
  // disk unnarrowed, and put back at the end for the other tests.
  const mode_t previous = ::umask(0);
  ASSERT_TRUE(write_file_atomically(root_ / "session.json", "{}", FileMode::OwnerOnly));
  ASSERT_TRUE(write_file_atomically(root_ / "plain.json", "{}"));
  ::umask(0277);  // a umask that would leave the owner unable to write
  // Creation alone would give 0600 & ~0277 = 0400; the 0600 expected below comes from the fchmod
  // that follows the open.
  ASSERT_TRUE(write_file_atomically(root_ / "device-id", "x", FileMode::OwnerOnly));
  ::umask(previous);

  EXPECT_EQ(mode_of(root_ / "session.json"), 0600u);
  EXPECT_EQ(mode_of(root_ / "plain.json"), 0666u);
  EXPECT_EQ(mode_of(root_ / "device-id"), 0600u);
}

TEST_F(FsTest, FailedAtomicWriteRemovesItsTemporaryFileAndKeepsTheTarget) {
  // A folder in the way makes the final rename fail after the temporary file was written.
  fs::create_directory(root_ / "taken");
  put(root_ / "taken" / "inside", "kept");
  // The temporary file is written beside the folder, not in it, and a file cannot be renamed over
  // a folder. The listing of root_ therefore shows whether it was removed again.
  const auto refused = write_file_atomically(root_ / "taken", "bytes");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), AppError::Kind::File);
  EXPECT_EQ(names_in(root_), std::set<std::string>{"taken"});
  EXPECT_EQ(read_file(root_ / "taken" / "inside"), "kept");

  // Here the failure comes earlier: the temporary file cannot even be created, because its folder
  // does not exist.
  const auto no_folder = write_file_atomically(root_ / "missing" / "file", "bytes");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), AppError::File("No such file or directory"));
}

TEST_F(FsTest, ReadFileReportsTheSystemErrorAndHonoursTheSizeCap) {
  put(root_ / "ten", "0123456789");
  EXPECT_EQ(read_file(root_ / "ten", 10), "0123456789");
  // The cap is inclusive: ten bytes pass a cap of 10, while a cap of 9 is refused on the announced
  // size before anything is read.
  EXPECT_EQ(read_file(root_ / "ten", 9).error(), AppError::File("File too large"));
  EXPECT_EQ(read_file(root_ / "absent").error(), AppError::File("No such file or directory"));
  // A folder can be opened for reading; it is the first read that the system refuses.
  EXPECT_EQ(read_file(root_).error(), AppError::File("Is a directory"));
}

// A file under /proc says it is an empty regular file and then streams: /proc/self/status for a page, the
// pagemap for hundreds of gigabytes. Reads and copies end where the file said it ends; a device, which says
// nothing, is held to the reader's cap.
TEST_F(FsTest, ReadsAndCopiesStopWhereTheFileSaidItEnds) {
  put(root_ / "ten", "0123456789");
  fs::create_symlink("/proc/self/pagemap", root_ / "tasks.json");
  constexpr std::uint64_t kGenerous = 64ull << 20;
  struct Case {
    fs::path source;
    std::uint64_t cap;
    std::string outcome;  // the content, or the refusal
  };
  // The /proc files announce size 0, so their first piece is already too much, even under the
  // largest possible cap and through a link. /dev/zero has no size and is held to its cap of 1
  // MiB: sixteen pieces of 64 KiB fill it exactly and the seventeenth is refused.
  const std::vector<Case> cases = {
      {root_ / "ten", kGenerous, "0123456789"},
      {root_ / "ten", 9, "File too large"},
      {"/proc/self/status", kGenerous, "File too large"},
      {root_ / "tasks.json", std::numeric_limits<std::uint64_t>::max(), "File too large"},
      {"/dev/zero", 1 << 20, "File too large"},
  };
  for (const Case& c : cases) {
    const auto read = read_file(c.source, c.cap);
    // Content and refusal are folded into one string, so a single table column covers both; the
    // cause is used because it lacks the fixed prefix.
    EXPECT_EQ(read ? *read : app_error_cause(read.error()), c.outcome) << c.source;
  }
  // Copies take no cap of their own: the announced size is theirs.
  for (const auto& [source, outcome] : std::vector<std::pair<fs::path, std::string>>{
           {root_ / "ten", "0123456789"}, {"/proc/self/status", "File too large"}, {root_ / "tasks.json", "File too large"}}) {
    const auto copied = copy_file_atomically(source, root_ / "copy");
    EXPECT_EQ(copied ? *read_file(root_ / "copy") : app_error_cause(copied.error()), outcome) << source;
    // After a refusal the second "ten" collapses in the set, so only the two original entries may
    // remain: neither a partial copy nor a temporary file.
    EXPECT_EQ(names_in(root_), (std::set<std::string>{"ten", "tasks.json", copied ? "copy" : "ten"})) << source;
    // Clears the way for the next source, whose listing must not show this copy. After a refusal
    // there is nothing to remove, which is no error.
    fs::remove(root_ / "copy");
  }
}

TEST_F(FsTest, PrivateDirectoryIsCreatedWithItsParentsForTheOwnerOnly) {
  const fs::path data = root_ / "share" / "ai.velmora.desktop";
  ASSERT_TRUE(create_private_directory(data));
  EXPECT_EQ(mode_of(data), 0700u);
  // A second call must succeed as well, since a folder that already exists is not an error.
  ASSERT_TRUE(create_private_directory(data));  // already there

  put(root_ / "file", "");
  const auto refused = create_private_directory(root_ / "file");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), AppError::Kind::File);
}

TEST(PathFromOutside, RefusesEmptyTextAndNul) {
  EXPECT_EQ(path_from_outside("/tmp/a b/视频.mp4"), fs::path("/tmp/a b/视频.mp4"));
  EXPECT_EQ(path_from_outside("relative/x"), fs::path("relative/x"));
  // The length 18 carries the view past the NUL (6 + 1 + 11). Without it the view would be plain
  // "/tmp/a", a valid path, and the refusal would go untested.
  for (const std::string_view text : {std::string_view(""), std::string_view("/tmp/a\0/etc/passwd", 18)}) {
    const auto refused = path_from_outside(text);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), AppError::Message("路径无效。"));
  }
}

TEST_F(FsTest, ContainmentIsDecidedOnResolvedPathsNameByName) {
  const fs::path outputs = root_ / "a" / "b";
  fs::create_directories(outputs / "task" / "deeper");
  fs::create_directories(root_ / "a" / "bc");
  fs::create_directories(root_ / "elsewhere");
  // The two links tell resolved paths from written ones: "escape" lies in the root by name but
  // leads out of it, while "alias" leads to a folder that is inside.
  fs::create_directory_symlink(root_ / "elsewhere", outputs / "escape");
  fs::create_directory_symlink(outputs / "task", outputs / "alias");

  struct Case {
    const char* name;
    fs::path candidate;
    bool any_depth;
    bool direct_child;
  };
  // DirectChild counts the names left after the resolved root: "task" leaves one, "task/new.mp4"
  // two. "alias/x" becomes "task/x" and so also leaves two. Missing files are allowed because only
  // the existing part of a path needs resolving. The root leaves no name at all, and its parent
  // runs out of names before the root does, so both are outside.
  const std::vector<Case> cases = {
      {"folder inside", outputs / "task", true, true},
      {"file that does not exist yet", outputs / "task" / "new.mp4", true, false},
      {"deeper folder", outputs / "task" / "deeper", true, false},
      {"the root itself", outputs, false, false},
      {"the root with a trailing dot", outputs / ".", false, false},
      {"sibling sharing a prefix", root_ / "a" / "bc", false, false},
      {"dot-dot out to the sibling", outputs / "task" / ".." / ".." / "bc" / "x", false, false},
      {"dot-dot staying inside", outputs / "task" / "deeper" / ".." / "x", true, false},
      {"link escaping the root", outputs / "escape" / "x", false, false},
      {"link to the escape itself", outputs / "escape", false, false},
      {"link staying inside", outputs / "alias" / "x", true, false},
      {"parent of the root", root_ / "a", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_within(c.candidate, outputs), c.any_depth) << c.name;
    EXPECT_EQ(is_within(c.candidate, outputs, Containment::DirectChild), c.direct_child) << c.name;
  }
  // The root may be given through a link or with a trailing separator.
  fs::create_directory_symlink(outputs, root_ / "outputs-link");
  // The root is resolved like the candidate, so a link to it gives the same answer as the folder
  // itself.
  EXPECT_TRUE(is_within(outputs / "task", root_ / "outputs-link"));
  EXPECT_TRUE(is_within(outputs / "task", fs::path(outputs.string() + "/")));
}

TEST_F(FsTest, RemovalNeverFollowsLinks) {
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside / "sub");
  put(outside / "keep.txt", "keep");
  put(outside / "sub" / "keep2.txt", "keep");

  const fs::path doomed = root_ / "project";
  fs::create_directories(doomed / "nested");
  put(doomed / "nested" / "file", "x");
  // One link sits at the top of the doomed folder and one deeper, to a folder and to a file, so
  // removal meets both kinds on its way down.
  fs::create_directory_symlink(outside, doomed / "link-to-folder");
  fs::create_symlink(outside / "keep.txt", doomed / "nested" / "link-to-file");

  ASSERT_TRUE(remove_path_no_follow(doomed));
  // symlink_status looks at the entry itself. A plain exists would follow a link and report on its
  // target instead, which matters for the link removed below, whose target must survive.
  EXPECT_FALSE(fs::exists(fs::symlink_status(doomed)));
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
  EXPECT_EQ(read_file(outside / "sub" / "keep2.txt"), "keep");

  // A link in the place of the folder is removed as a link.
  fs::create_directory_symlink(outside, root_ / "project-link");
  ASSERT_TRUE(remove_path_no_follow(root_ / "project-link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "project-link")));
  EXPECT_EQ(read_file(outside / "sub" / "keep2.txt"), "keep");

  EXPECT_TRUE(remove_path_no_follow(root_ / "never-existed"));
}

}  // namespace
}  // namespace velmora
