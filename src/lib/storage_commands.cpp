#include "storage/image_work_store.h"
#include "lib/app_state.h"
#include "lib/argument_records.h"
#include "lib/command_table.h"
#include "lib/signed_in_account.h"
#include "services/key_migration.h"
#include "services/platform_session.h"
#include "lib/bootstrap.h"
#include "storage/media_templates.h"
#include "storage/no_row.h"
#include "storage/prompt_templates.h"
#include "storage/task_commands.h"

namespace velmora {
namespace {

// The start-up bundle's account: the remembered session, else the one of this run. A session that does not
// read or a user who is not active means no account, which is not an error here.
std::optional<std::string> bundle_account(AppState& state) {
  auto session = read_platform_session(state.paths.data_dir, SessionFile::Remembered, *state.secrets);
  if (!session) session = read_platform_session(state.paths.data_dir, SessionFile::Runtime, *state.secrets);
  if (!session || session->user.status != "active") return std::nullopt;
  return std::move(session->user.id);
}

DeleteFiles delete_files(bool requested) { return requested ? DeleteFiles::Yes : DeleteFiles::No; }

}  // namespace

Result<Json> run_bootstrap_app(CommandContext& context, const NoArguments&) {
  const auto account = bundle_account(context.state);
  auto bundle = VL_TRY(bootstrap_app(context.state.databases, account));
  // The page learns which services have a key only from these flags; the keys themselves never leave the keychain.
  if (account) VL_TRY_STATUS(refresh_api_service_key_configuration(bundle.settings, *context.state.secrets, *account));
  return encode_json(bundle);
}

struct SaveMediaTemplateArguments {
  MediaReference reference;
  std::optional<std::string> name;
};

template <>
struct RecordSchema<SaveMediaTemplateArguments> {
  using R = SaveMediaTemplateArguments;
  static constexpr std::string_view name = "SaveMediaTemplateArguments";
  static inline const auto fields = std::make_tuple(required("reference", &R::reference), optional("name", &R::name));
};

Result<Json> run_save_media_template(CommandContext& context, const SaveMediaTemplateArguments& args) {
  auto saved = VL_TRY(save_media_template(context.state.databases, media_library_dir(context.state.paths.data_dir),
                                          args.reference, args.name));
  return encode_json(saved);
}

Result<Json> run_delete_media_template(CommandContext& context, const IdArguments& args) {
  VL_TRY_STATUS(delete_media_template(context.state.databases, media_library_dir(context.state.paths.data_dir), args.id));
  return Json(nullptr);
}

struct UpdateTaskArguments {
  VideoTask task;
};

template <>
struct RecordSchema<UpdateTaskArguments> {
  static constexpr std::string_view name = "UpdateTaskArguments";
  static inline const auto fields = std::make_tuple(required("task", &UpdateTaskArguments::task));
};

Result<Json> run_update_task(CommandContext& context, const UpdateTaskArguments& args) {
  const auto account = VL_TRY(signed_in_account(context.state));
  // The same lock as a status query of the task, so neither writes back what the other just replaced.
  const TaskLocks::Hold hold = context.state.video_task_locks.hold(args.task.id);
  if (context.state.video_task_locks.withdrawn(args.task.id)) return fail(no_row_error());
  VL_TRY_STATUS(update_task(context.state.databases, args.task, account));
  return Json(nullptr);
}

// The arguments of the commands that delete a stored item and, when asked, its files.
struct DeleteWithFilesArguments {
  std::string id;
  bool deleteFiles = false;
};

template <>
struct RecordSchema<DeleteWithFilesArguments> {
  using R = DeleteWithFilesArguments;
  static constexpr std::string_view name = "DeleteWithFilesArguments";
  static inline const auto fields = std::make_tuple(required("id", &R::id), required("deleteFiles", &R::deleteFiles));
};

Result<Json> run_delete_task(CommandContext& context, const DeleteWithFilesArguments& args) {
  const auto account = VL_TRY(signed_in_account(context.state));
  // A status query under way finishes first (it stops before downloading once it sees the deletion waiting), so
  // its write-back cannot bring the task back.
  const TaskLocks::Hold hold = context.state.video_task_locks.hold_to_delete(args.id);
  VL_TRY_STATUS(delete_task(context.state.databases, args.id, delete_files(args.deleteFiles), account));
  context.state.video_task_locks.deleted(args.id);
  return Json(nullptr);
}

struct SaveTemplateArguments {
  PromptTemplate prompt_template;
};

template <>
struct RecordSchema<SaveTemplateArguments> {
  static constexpr std::string_view name = "SaveTemplateArguments";
  static inline const auto fields = std::make_tuple(required("template", &SaveTemplateArguments::prompt_template));
};

Result<Json> run_save_template(CommandContext& context, const SaveTemplateArguments& args) {
  VL_TRY_STATUS(save_template(context.state.databases, args.prompt_template));
  return Json(nullptr);
}

Result<Json> run_delete_template(CommandContext& context, const IdArguments& args) {
  VL_TRY_STATUS(delete_template(context.state.databases, args.id));
  return Json(nullptr);
}

Result<Json> run_delete_image_work(CommandContext& context, const DeleteWithFilesArguments& args) {
  const auto account = VL_TRY(signed_in_account(context.state));
  VL_TRY_STATUS(delete_image_work(context.state.databases, args.id, delete_files(args.deleteFiles), account));
  return Json(nullptr);
}

namespace {

constexpr CommandEntry kStorageCommands[] = {
    command<&run_bootstrap_app>("bootstrap_app", CommandPath::Sync),
    command<&run_save_media_template>("save_media_template", CommandPath::Sync),
    command<&run_delete_media_template>("delete_media_template", CommandPath::Sync),
    // Off the window thread: they wait for a status query of the same task, which may be on the network.
    command<&run_update_task>("update_task", CommandPath::Async),
    command<&run_delete_task>("delete_task", CommandPath::Async),
    command<&run_save_template>("save_template", CommandPath::Sync),
    command<&run_delete_template>("delete_template", CommandPath::Sync),
    command<&run_delete_image_work>("delete_image_work", CommandPath::Sync),
};

}  // namespace

std::span<const CommandEntry> storage_commands() { return kStorageCommands; }

}  // namespace velmora
