#include "lib/app_state.h"
#include "lib/command_bodies.h"
#include "services/device_id.h"
#include "services/platform_session_commands.h"
#include "services/remembered_login.h"

namespace velmora {

Result<Json> run_save_platform_session(CommandContext& context, const Arguments& args) {
  auto session = VL_TRY(args.get_optional<PlatformSession>("session"));
  auto remember = VL_TRY(args.get_optional<bool>("remember"));
  VL_TRY_STATUS(save_platform_session(context.state.paths.data_dir, *context.state.secrets, std::move(session), remember));
  return Json(nullptr);
}

Result<Json> run_load_platform_session(CommandContext& context, const Arguments&) {
  auto session = VL_TRY(load_platform_session(context.state.paths.data_dir, *context.state.secrets));
  return encode_json(session);
}

Result<Json> run_load_remembered_platform_login(CommandContext& context, const Arguments&) {
  auto credential = VL_TRY(load_remembered_platform_login(*context.state.secrets));
  return encode_json(credential);
}

Result<Json> run_save_remembered_platform_login(CommandContext& context, const Arguments& args) {
  auto credential = VL_TRY(args.get_optional<RememberedPlatformLogin>("credential"));
  VL_TRY_STATUS(save_remembered_platform_login(*context.state.secrets, std::move(credential)));
  return Json(nullptr);
}

Result<Json> run_get_platform_device_id(CommandContext& context, const Arguments& args) {
  auto legacy = VL_TRY(args.get_optional<std::string>("legacyDeviceId"));
  auto id = VL_TRY(get_platform_device_id(context.state.paths.data_dir, std::move(legacy)));
  return Json(std::move(id));
}

}  // namespace velmora
