/*
 * Checks that a write permission belongs to one resolved file, not to a spelling, a folder or a
 * link. Each test gets its own PageWriteScope and a real folder tree under the temporary
 * directory, because links and ".." are resolved against the file system. The files themselves are
 * never created: resolving accepts a missing last part, as when a user saves under a new name.
 */
#include "shell/page_write_scope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velmora {
namespace {

namespace fs = std::filesystem;

class WriteScope : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder name, which keeps the tests of this fixture out of
    // each other's trees.
    root = fs::temp_directory_path() / ("velmora-scope-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "chosen");
    fs::create_directories(root / "elsewhere");
  }
  void TearDown() override { fs::remove_all(root); }

  std::string at(const fs::path& relative) const { return (root / relative).string(); }

  fs::path root;
  PageWriteScope scope;
};

TEST_F(WriteScope, OnlyTheChosenFileIsWritableHoweverItIsSpelled) {
  scope.allow(at("chosen/film.mp4"));
  EXPECT_TRUE(scope.allows(at("chosen/film.mp4")));
  EXPECT_TRUE(scope.allows(at("elsewhere/../chosen/./film.mp4")));

  // The lookup is an exact match, so neither the parent folder nor a path below the chosen file
  // inherits the permission.
  for (const char* other : {"chosen/other.mp4", "chosen", "chosen/film.mp4/x", "elsewhere/film.mp4"}) {
    EXPECT_FALSE(scope.allows(at(other))) << other;
  }
  EXPECT_FALSE(scope.allows("chosen/film.mp4"));  // relative: never
  EXPECT_FALSE(scope.allows(at("chosen/film.mp4") + std::string(1, '\0') + "x"));
}

TEST_F(WriteScope, AChosenPathStaysTheFileItNamedWhenChosen) {
  // The user chose a file inside a folder that is a link: the file is the one inside the link's target.
  fs::create_directory_symlink(root / "elsewhere", root / "link");
  scope.allow(at("link/film.mp4"));
  EXPECT_TRUE(scope.allows(at("link/film.mp4")));
  EXPECT_TRUE(scope.allows(at("elsewhere/film.mp4")));

  // Pointing the link somewhere else afterwards does not carry the permission along.
  fs::remove(root / "link");
  fs::create_directory_symlink(root / "chosen", root / "link");
  // The stored key is still elsewhere/film.mp4, while the link now resolves to chosen/film.mp4,
  // which was never added.
  EXPECT_FALSE(scope.allows(at("link/film.mp4")));
  EXPECT_FALSE(scope.allows(at("chosen/film.mp4")));
}

TEST_F(WriteScope, NothingIsWritableBeforeADialogAnswered) {
  EXPECT_FALSE(scope.allows(at("chosen/film.mp4")));
  scope.allow("relative/path.mp4");
  scope.allow("");
  EXPECT_FALSE(scope.allows("relative/path.mp4"));
  EXPECT_FALSE(scope.allows(""));
}

}  // namespace
}  // namespace velmora
