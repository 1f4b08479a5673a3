#include "image_library/image_work_store.h"
#include "lib/app_state.h"
#include "lib/command_bodies.h"
#include "services/key_migration.h"
#include "services/platform_session.h"
#include "storage/bootstrap.h"
#include "storage/media_templates.h"
#include "storage/prompt_templates.h"
#include "storage/task_commands.h"

namespace velmora {
namespace {

// The account of every account-scoped operation; the error asks the user to sign in.
Result<std::string> signed_in_account(AppState& state) {
  if (!state.secrets) return fail(AppError::CredentialStore("the keychain is not available"));
  auto session = VL_TRY(active_platform_session(state.paths.data_dir, *state.secrets));
  return std::move(session.user.id);
}

// The start-up bundle's account: the remembered session, else the one of this run. A session that does not
// read or a user who is not active means no account, which is not an error here.
std::optional<std::string> bundle_account(AppState& state) {
  if (!state.secrets) return std::nullopt;
  auto session = read_platform_session(state.paths.data_dir, SessionFile::Remembered, *state.secrets);
  if (!session) session = read_platform_session(state.paths.data_dir, SessionFile::Runtime, *state.secrets);
  if (!session || session->user.status != "active") return std::nullopt;
  return std::move(session->user.id);
}

DeleteFiles delete_files(bool requested) { return requested ? DeleteFiles::Yes : DeleteFiles::No; }

}  // namespace

Result<Json> run_bootstrap_app(CommandContext& context, const Arguments&) {
  const auto account = bundle_account(context.state);
  auto bundle = VL_TRY(bootstrap_app(context.state.databases, account));
  // The page learns which services have a key only from these flags; the keys themselves never leave the keychain.
  if (account) VL_TRY_STATUS(refresh_api_service_key_configuration(bundle.settings, *context.state.secrets, *account));
  return encode_json(bundle);
}

Result<Json> run_save_media_template(CommandContext& context, const Arguments& args) {
  const auto reference = VL_TRY(args.get<MediaReference>("reference"));
  const auto name = VL_TRY(args.get_optional<std::string>("name"));
  auto saved = VL_TRY(save_media_template(context.state.databases, media_library_dir(context.state.paths.data_dir),
                                          reference, name));
  return encode_json(saved);
}

Result<Json> run_delete_media_template(CommandContext& context, const Arguments& args) {
  const auto id = VL_TRY(args.get<std::string>("id"));
  VL_TRY_STATUS(delete_media_template(context.state.databases, media_library_dir(context.state.paths.data_dir), id));
  return Json(nullptr);
}

Result<Json> run_update_task(CommandContext& context, const Arguments& args) {
  const auto task = VL_TRY(args.get<VideoTask>("task"));
  const auto account = VL_TRY(signed_in_account(context.state));
  VL_TRY_STATUS(update_task(context.state.databases, task, account));
  return Json(nullptr);
}

Result<Json> run_delete_task(CommandContext& context, const Arguments& args) {
  const auto id = VL_TRY(args.get<std::string>("id"));
  const auto files = VL_TRY(args.get<bool>("deleteFiles"));
  const auto account = VL_TRY(signed_in_account(context.state));
  VL_TRY_STATUS(delete_task(context.state.databases, id, delete_files(files), account));
  return Json(nullptr);
}

Result<Json> run_save_template(CommandContext& context, const Arguments& args) {
  const auto prompt_template = VL_TRY(args.get<PromptTemplate>("template"));
  VL_TRY_STATUS(save_template(context.state.databases, prompt_template));
  return Json(nullptr);
}

Result<Json> run_delete_template(CommandContext& context, const Arguments& args) {
  const auto id = VL_TRY(args.get<std::string>("id"));
  VL_TRY_STATUS(delete_template(context.state.databases, id));
  return Json(nullptr);
}

Result<Json> run_delete_image_work(CommandContext& context, const Arguments& args) {
  const auto id = VL_TRY(args.get<std::string>("id"));
  const auto files = VL_TRY(args.get<bool>("deleteFiles"));
  const auto account = VL_TRY(signed_in_account(context.state));
  VL_TRY_STATUS(delete_image_work(context.state.databases, id, delete_files(files), account));
  return Json(nullptr);
}

}  // namespace velmora
