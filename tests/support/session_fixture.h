#pragma once

// A data folder with a keychain for tests of the platform session: the files and entries a session leaves
// behind can be planted and inspected directly.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/secrets.h"
#include "records/platform_records.h"
#include "services/platform_session.h"
#include "support/temp_folder.h"

namespace velmora::testing {

// A session as the page hands it over, with keys the backend does not keep.
inline std::string page_session_json(std::string_view user_id = "u-1", std::string_view status = "active") {
  return R"({"apiBaseUrl":"https://platform.example","accessToken":"access-1","refreshToken":"refresh-1",)"
         R"("expiresAt":"2030-01-01T00:00:00Z","user":{"id":")" +
         std::string(user_id) + R"(","username":"alice","email":null,"displayName":"Alice","status":")" +
         std::string(status) +
         R"(","lockReason":null,"forcePasswordChange":false,"points":12.5,"createdAt":"2024-05-06",)"
         R"("avatarPreset":"cat","emailVerified":true},"remember":true})";
}

inline PlatformSession page_session(std::string_view user_id = "u-1", std::string_view status = "active") {
  return parse_record<PlatformSession>(page_session_json(user_id, status)).value();
}

template <class Store = MemorySecretStore>
class SessionFolderTest : public ::testing::Test {
 protected:
  std::filesystem::path path(SessionFile file) const { return platform_session_path(dir(), file); }
  const std::filesystem::path& dir() const { return folder_.path(); }

  void put(SessionFile file, const std::string& text) const {
    std::ofstream(path(file), std::ios::binary) << text;
  }
  bool exists(SessionFile file) const { return std::filesystem::exists(path(file)); }
  std::string text_of(SessionFile file) const {
    std::ifstream in(path(file), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  unsigned mode_of(SessionFile file) const {
    struct stat info {};
    EXPECT_EQ(::stat(path(file).c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  std::optional<std::string> entry(SessionFile file) {
    return secrets_.get_secret(platform_session_token_account(file)).value();
  }

  TempFolder folder_{"velmora-session"};
  Store secrets_;
};

}  // namespace velmora::testing
