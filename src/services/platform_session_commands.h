#pragma once

// The page's two session commands. The page talks to the platform itself; the backend only keeps what the page
// hands over, in the session file that matches the page's remember choice.

#include <filesystem>
#include <optional>

#include "core/error.h"
#include "core/secrets.h"
#include "records/platform_records.h"

namespace velmora {

// No session signs out (both files and their token entries go). Otherwise the `remember` argument (true when
// not given) replaces the session's own flag and picks the file; the new file is written first and the other
// one removed after, so a failed write keeps the old session in place.
Status save_platform_session(const std::filesystem::path& app_data_dir, SecretStore& secrets,
                             std::optional<PlatformSession> session, std::optional<bool> remember);

// The remembered session, else the session of this run, else none. A file that does not read as a session is
// deleted on the way (quietly), except when only the keychain failed: that file is kept for a later try.
Result<std::optional<PlatformSession>> load_platform_session(const std::filesystem::path& app_data_dir,
                                                             SecretStore& secrets);

}  // namespace velmora
