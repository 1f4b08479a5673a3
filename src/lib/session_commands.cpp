/*
 * Answers the page's calls that store and read the platform session, the remembered login and the
 * device id. JSON arguments are read into a plain struct through its RecordSchema, then a handler
 * passes them on to a service function together with the data folder, the secret store or both. An
 * error from the service ends the handler early and becomes the answer. The table at the end ties
 * the handlers to the names the page calls.
 */
#include "lib/app_state.h"
#include "lib/command_table.h"
#include "services/device_id.h"
#include "services/platform_session_commands.h"
#include "services/remembered_login.h"

namespace velmora {

// An empty session is how the page signs out: after {"session":null} a load answers null. That
// call also leaves out remember, so neither member can be required.
struct SavePlatformSessionArguments {
  std::optional<PlatformSession> session;
  std::optional<bool> remember;
};

template <>
struct RecordSchema<SavePlatformSessionArguments> {
  using R = SavePlatformSessionArguments;
  static constexpr std::string_view name = "SavePlatformSessionArguments";
  // Optional covers only an absent or null session. One that is present must read in full, so
  // {"session":{"accessToken":"a"}} is refused before the handler runs.
  static inline const auto fields = std::make_tuple(optional("session", &R::session), optional("remember", &R::remember));
};

Result<Json> run_save_platform_session(CommandContext& context, SavePlatformSessionArguments args) {
  // remember is handed on still optional, so a missing value stays distinct from false until the
  // service decides.
  VL_TRY_STATUS(save_platform_session(context.state.paths.data_dir, *context.state.secrets, std::move(args.session),
                                      args.remember));
  return Json(nullptr);
}

Result<Json> run_load_platform_session(CommandContext& context, const NoArguments&) {
  auto session = VL_TRY(load_platform_session(context.state.paths.data_dir, *context.state.secrets));
  // With no stored session this encodes an empty value, which the page receives as null and not as
  // an error.
  return encode_json(session);
}

Result<Json> run_load_remembered_platform_login(CommandContext& context, const NoArguments&) {
  auto credential = VL_TRY(load_remembered_platform_login(*context.state.secrets));
  return encode_json(credential);
}

struct SaveRememberedPlatformLoginArguments {
  std::optional<RememberedPlatformLogin> credential;
};

template <>
struct RecordSchema<SaveRememberedPlatformLoginArguments> {
  static constexpr std::string_view name = "SaveRememberedPlatformLoginArguments";
  static inline const auto fields =
      std::make_tuple(optional("credential", &SaveRememberedPlatformLoginArguments::credential));
};

Result<Json> run_save_remembered_platform_login(CommandContext& context,
                                                SaveRememberedPlatformLoginArguments args) {
  VL_TRY_STATUS(save_remembered_platform_login(*context.state.secrets, std::move(args.credential)));
  return Json(nullptr);
}

struct GetPlatformDeviceIdArguments {
  std::optional<std::string> legacyDeviceId;
};

template <>
struct RecordSchema<GetPlatformDeviceIdArguments> {
  static constexpr std::string_view name = "GetPlatformDeviceIdArguments";
  static inline const auto fields = std::make_tuple(optional("legacyDeviceId", &GetPlatformDeviceIdArguments::legacyDeviceId));
};

Result<Json> run_get_platform_device_id(CommandContext& context, GetPlatformDeviceIdArguments args) {
  // Without a legacy id, repeated calls on the same data folder answer the same id.
  return Json(VL_TRY(get_platform_device_id(context.state.paths.data_dir, std::move(args.legacyDeviceId))));
}

namespace {

constexpr CommandEntry kSessionCommands[] = {
    command<&run_save_platform_session>("save_platform_session", CommandPath::Sync),
    command<&run_load_platform_session>("load_platform_session", CommandPath::Sync),
    command<&run_load_remembered_platform_login>("load_remembered_platform_login", CommandPath::Sync),
    command<&run_save_remembered_platform_login>("save_remembered_platform_login", CommandPath::Sync),
    command<&run_get_platform_device_id>("get_platform_device_id", CommandPath::Sync),
};

}  // namespace

// The span points into an array with static storage, so it stays valid for the whole run.
std::span<const CommandEntry> session_commands() { return kSessionCommands; }

}  // namespace velmora
