#include "services/platform_session_commands.h"

#include "services/platform_session.h"

namespace velmora {

Status save_platform_session(const std::filesystem::path& app_data_dir, SecretStore& secrets,
                             std::optional<PlatformSession> session, std::optional<bool> remember) {
  if (!session) {
    VL_TRY_STATUS(remove_platform_session(app_data_dir, SessionFile::Remembered, secrets));
    return remove_platform_session(app_data_dir, SessionFile::Runtime, secrets);
  }
  session->remember = remember.value_or(true);
  const SessionFile kept = session->remember ? SessionFile::Remembered : SessionFile::Runtime;
  const SessionFile other = session->remember ? SessionFile::Runtime : SessionFile::Remembered;
  VL_TRY_STATUS(write_platform_session(app_data_dir, kept, *session, secrets));
  return remove_platform_session(app_data_dir, other, secrets);
}

Result<std::optional<PlatformSession>> load_platform_session(const std::filesystem::path& app_data_dir,
                                                             SecretStore& secrets) {
  for (const SessionFile file : {SessionFile::Remembered, SessionFile::Runtime}) {
    auto found = look_up_platform_session(app_data_dir, file, secrets);
    if (found) return std::optional<PlatformSession>{std::move(*found)};
    // Failures of this clean-up change nothing for the caller: the file reads as no session either way.
    if (found.error() == NoSession::Damaged) (void)remove_platform_session(app_data_dir, file, secrets);
  }
  return std::optional<PlatformSession>{};
}

}  // namespace velmora
