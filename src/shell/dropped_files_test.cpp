/*
 * Checks which URIs of a dropped list dropped_files turns into paths. Every test gets a fresh
 * folder on disk holding one film and one subfolder, and uri_of turns paths into the URIs handed
 * in. Each expected result is either that film alone or nothing.
 */
#include "shell/dropped_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

class DroppedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder, which
    // TearDown deletes whole.
    folder_ = fs::temp_directory_path() / ("velmora-drop-" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "片段 folder");
    std::ofstream(folder_ / "海边 1.mp4") << "film";
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string uri_of(const fs::path& file) const {
    // GLib allocates the text; the returned string copies it before g_autofree releases it.
    g_autofree char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    return uri;
  }

  fs::path folder_;
};

TEST_F(DroppedFiles, KeepsOnlyLocalRegularFilesOfTheList) {
  const fs::path film = folder_ / "海边 1.mp4";
  struct Case {
    std::string uri;
    bool kept;
  };
  const std::vector<Case> cases = {
      {uri_of(film), true},  // spaces and Chinese arrive percent-encoded
      {uri_of(folder_ / "片段 folder"), false},
      {uri_of(folder_ / "gone.mp4"), false},
      {"https://example.com/clip.mp4", false},
      {"file://other-host" + film.string(), false},
      {"not a uri", false},
  };
  for (const Case& entry : cases) {
    // The list is an array of C strings ended by a null pointer, so it borrows from entry.uri.
    const char* const list[] = {entry.uri.c_str(), nullptr};
    const auto files = dropped_files(list);
    EXPECT_EQ(files, entry.kept ? std::vector<fs::path>{film} : std::vector<fs::path>{}) << entry.uri;
  }
}

TEST_F(DroppedFiles, ReadsEveryEntryOfTheListAndNoneOfAnEmptyOne) {
  const fs::path film = folder_ / "海边 1.mp4";
  const std::string first = uri_of(film);
  const std::string second = "https://example.com/a.png";
  // The refused web address comes first, so stopping at the first refusal would lose the film.
  const char* const list[] = {second.c_str(), first.c_str(), nullptr};
  EXPECT_EQ(dropped_files(list), std::vector<fs::path>{film});
  EXPECT_TRUE(dropped_files(nullptr).empty());
}

}  // namespace
}  // namespace velmora
