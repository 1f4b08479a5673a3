/*
 * Checks the id rules on plain strings, then the file behaviour in a temporary folder: which of
 * the stored, legacy and new ids wins, what ends up on disk and with which mode. The fixture's
 * helpers write and read the raw file, so the bytes on disk are compared separately from the
 * returned id.
 */
#include "services/device_id.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "core/fs.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

// Lengths 7, 8, 200 and 201 lie on both sides of each limit. The ids with "!" and "/" have exactly
// 8 characters, so the character alone rejects them.
TEST(DeviceId, ValidIdsAreShortPlainAsciiWords) {
  const struct {
    std::string text;
    std::optional<std::string> id;
  } cases[] = {
      {std::string(7, 'a'), std::nullopt},
      {std::string(8, 'a'), std::string(8, 'a')},
      {std::string(200, 'Z'), std::string(200, 'Z')},
      {std::string(201, 'Z'), std::nullopt},
      {"  dev-1.2_x\n", "dev-1.2_x"},
      {"dev-1 2_x", std::nullopt},
      {"dev!1234", std::nullopt},
      {"dev/1234", std::nullopt},
      {"deviceé12", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_platform_device_id(c.text), c.id) << c.text;
}

class DeviceIdFile : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return platform_device_id_path(folder_.path()); }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before anyone reads it.
  void put(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
  std::string stored() const { return read_file(file()).value(); }
  // The mask drops the file type, which st_mode carries next to the permission bits.
  unsigned mode() const {
    struct stat info {};
    EXPECT_EQ(::stat(file().c_str(), &info), 0);
    return info.st_mode & 07777;
  }

  testing::TempFolder folder_{"velmora-device"};
};

TEST_F(DeviceIdFile, ValidStoredIdWinsAndTheFileIsLeftAlone) {
  put("stored-id-1\n");
  EXPECT_EQ(get_platform_device_id(folder_.path(), "legacy-id-1").value(), "stored-id-1");
  // The newline is still there: trimming applies to the returned id, not to the file.
  EXPECT_EQ(stored(), "stored-id-1\n");
  EXPECT_EQ(stored_platform_device_id(folder_.path()).value(), "stored-id-1");
}

TEST_F(DeviceIdFile, InvalidStoredIdIsReplacedByAValidLegacyId) {
  const struct {
    const char* file;
    std::optional<std::string> legacy;
    bool takes_legacy;
  } cases[] = {
      {"short12", "legacy-id-1", true},
      {"has space inside", " legacy-id-1 ", true},
      {"bad!punct", std::string(200, 'L'), true},
      {"short12", std::string(201, 'L'), false},
      {"short12", "bad legacy", false},
      {"short12", std::nullopt, false},
  };
  for (const auto& c : cases) {
    put(c.file);
    const std::string id = get_platform_device_id(folder_.path(), c.legacy).value();
    if (c.takes_legacy) {
      EXPECT_EQ(id, normalize_platform_device_id(*c.legacy)) << c.file;
    } else {
      // The shape of a random UUID: the third group starts with version digit 4, the fourth with
      // 8, 9, a or b.
      EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
          << id;
    }
    EXPECT_EQ(stored(), id);
    EXPECT_EQ(mode(), 0600u);
  }
}

TEST_F(DeviceIdFile, NewIdIsCreatedOnceAndThenStaysTheSame) {
  // The backend's getter runs first, on an empty folder, to show that it creates nothing.
  EXPECT_EQ(stored_platform_device_id(folder_.path()).error(), AppError::Message("缺少有效的电脑标识，请重新登录。"));
  EXPECT_FALSE(std::filesystem::exists(file()));

  const std::string first = get_platform_device_id(folder_.path(), std::nullopt).value();
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(stored(), first);
  EXPECT_EQ(mode(), 0600u);
  // A valid legacy id that arrives later does not displace the stored one.
  EXPECT_EQ(get_platform_device_id(folder_.path(), "legacy-id-1").value(), first);
  EXPECT_EQ(stored_platform_device_id(folder_.path()).value(), first);
}

TEST_F(DeviceIdFile, DamagedFileIsRefusedForBackendRequestsUntilThePageAsks) {
  put("bad");
  EXPECT_EQ(stored_platform_device_id(folder_.path()).error(), AppError::Message("缺少有效的电脑标识，请重新登录。"));
  EXPECT_EQ(stored(), "bad");
}

TEST_F(DeviceIdFile, UnwritableFolderGivesTheFileError) {
  // With a plain file in the folder's place nothing can be read or created below it, so the legacy
  // id is chosen but the write fails.
  const auto not_a_folder = folder_.path() / "plain-file";
  std::ofstream(not_a_folder) << "x";
  const auto id = get_platform_device_id(not_a_folder, "legacy-id-1");
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().kind(), AppError::Kind::File);
  EXPECT_TRUE(app_error_text(id.error()).starts_with("文件操作失败："));
}

}  // namespace
}  // namespace velmora
