#include "lib/command_table.h"

#include <array>
#include <vector>

#include "lib/argument_records.h"
#include "lib/command_bodies.h"

namespace velmora {
namespace {

// ---- argument checks for commands whose bodies are not built yet ----

// Stands for a record whose reader is not built yet: its object or array form passes, anything else is refused.
struct UnbuiltRecord {};

}  // namespace

template <>
struct JsonCodec<UnbuiltRecord> {
  static Decoded<UnbuiltRecord> decode(const Json& value) {
    if (value.is_object() || value.is_array()) return UnbuiltRecord{};
    return std::unexpected("invalid type: " + describe_json_value(value) + ", expected a record");
  }
  static Json encode(UnbuiltRecord) { return Json::object(); }
};

namespace {

using ArgumentCheck = Status (*)(const Arguments&, std::string_view key);

struct ArgumentSpec {
  std::string_view key;
  ArgumentCheck check;
};

template <class T>
Status check_required(const Arguments& args, std::string_view key) {
  VL_TRY(args.get<T>(key));
  return {};
}

template <class T>
Status check_optional(const Arguments& args, std::string_view key) {
  VL_TRY(args.get_optional<T>(key));
  return {};
}

template <class T>
constexpr ArgumentSpec req(std::string_view key) {
  return {key, &check_required<T>};
}

template <class T>
constexpr ArgumentSpec opt(std::string_view key) {
  return {key, &check_optional<T>};
}

using Str = std::string;
using Strings = std::vector<std::string>;
using Usize = std::uint64_t;
using Record = UnbuiltRecord;
using Records = std::vector<UnbuiltRecord>;

// Checks every argument in parameter order, then answers that the feature is still being built.
template <class... Specs>
constexpr auto argument_specs(Specs... specs) {
  return std::array<ArgumentSpec, sizeof...(Specs)>{specs...};
}

template <const auto& Specs>
Result<Json> unbuilt(CommandContext&, const Arguments& args) {
  for (const auto& spec : Specs) VL_TRY_STATUS(spec.check(args, spec.key));
  return fail_message(std::string(kUnderConstruction));
}

#define VL_UNBUILT(name, path, ...)                                   \
  constexpr auto name##_args = argument_specs(__VA_ARGS__);           \
  constexpr CommandEntry name##_entry{#name, CommandPath::path, &unbuilt<name##_args>};

// Commands whose bodies come with later work. This block shrinks as bodies are wired into the table below.
VL_UNBUILT(process_reference_image, Async, req<Record>("reference"), opt<Records>("references"), req<Str>("prompt"),
           req<Str>("size"), req<Str>("resolution"), opt<Str>("model"), opt<Str>("modelRecordId"),
           opt<ImageExpansionOptions>("expansion"), opt<Str>("archivePrompt"), opt<LayerAiAction>("layerAiAction"),
           opt<bool>("outpaintContext"))
VL_UNBUILT(search_felo, Async, req<Str>("query"))
VL_UNBUILT(generate_canvas_image, Async, req<Records>("references"), req<Str>("prompt"), req<Str>("size"),
           req<Str>("resolution"), req<Str>("model"), opt<Str>("modelRecordId"), req<Str>("archivePrompt"),
           req<Str>("archiveSource"))
VL_UNBUILT(generate_storyboard_images, Async, req<Records>("references"), req<Str>("prompt"),
           req<std::uint8_t>("count"), req<Str>("size"), req<Str>("resolution"), opt<Str>("model"),
           opt<Str>("modelRecordId"))
VL_UNBUILT(load_canvas_projects, Sync)
VL_UNBUILT(save_canvas_project, Sync, req<Json>("project"))
VL_UNBUILT(delete_canvas_project, Sync, req<Str>("id"))
VL_UNBUILT(export_canvas_projects, Sync, req<std::vector<Json>>("projects"), req<Str>("destination"))
VL_UNBUILT(import_canvas_projects, Sync, req<Str>("path"))
VL_UNBUILT(load_video_edit_projects, Sync)
VL_UNBUILT(save_video_edit_project, Sync, req<Json>("project"))
VL_UNBUILT(delete_video_edit_project, Sync, req<Str>("id"))
VL_UNBUILT(video_edit_default_export_path, Sync, req<Str>("projectName"))
VL_UNBUILT(read_prompt_documents, Sync, req<Strings>("paths"))
VL_UNBUILT(inspect_media, Sync, req<Strings>("paths"), opt<std::uint64_t>("maxVideoSizeMb"))
VL_UNBUILT(ensure_video_preview, Async, req<Str>("videoPath"))
VL_UNBUILT(save_video_reverse_frame, Async, req<Str>("dataUrl"), req<Str>("name"))
VL_UNBUILT(save_canvas_composite_image, Async, req<Str>("dataUrl"), req<Str>("name"))
VL_UNBUILT(transcribe_video_dialogue, Async, req<Str>("videoPath"), req<Str>("speechModel"), opt<Str>("modelRecordId"))
VL_UNBUILT(analyze_video_reverse_frame, Async, req<ReverseFrameInput>("frame"), req<Usize>("frameIndex"),
           req<Usize>("total"), req<Str>("visualModel"), opt<Str>("modelRecordId"), req<Str>("promptTemplate"))
VL_UNBUILT(analyze_image_reverse, Async, req<ReverseFrameInput>("frame"), req<Usize>("frameIndex"),
           req<Str>("visualModel"), opt<Str>("modelRecordId"), req<Str>("promptTemplate"))
VL_UNBUILT(run_detail_page_agent, Async, req<Record>("request"))
VL_UNBUILT(rewrite_video_reverse_script, Async, req<Str>("transcript"), req<Strings>("visualPrompts"),
           req<Str>("rewriteModel"), opt<Str>("modelRecordId"), req<Str>("promptTemplate"))
VL_UNBUILT(reverse_video_prompt, Async, req<Str>("videoPath"), req<std::vector<ReverseFrameInput>>("frames"),
           req<Str>("speechModel"), opt<Str>("speechModelRecordId"), opt<Str>("visualModelRecordId"),
           opt<Str>("rewriteModelRecordId"))
VL_UNBUILT(import_clipboard_images, Async, req<Records>("files"))
VL_UNBUILT(copy_media_reference, Async, req<Record>("reference"), req<Str>("destination"))
VL_UNBUILT(download_media_references_archive, Async, req<Records>("references"), req<Str>("destination"))
VL_UNBUILT(sync_offline_video_results, Async)
VL_UNBUILT(optimize_prompt, Async, req<Str>("prompt"), req<Str>("templateContent"), req<Str>("templateName"),
           opt<Str>("modelRecordId"), opt<Str>("optimizationKind"), req<Record>("settings"))
VL_UNBUILT(import_library_records, Sync, req<Str>("path"))
VL_UNBUILT(inspect_library_import, Sync, req<Str>("path"))
VL_UNBUILT(favorite_image_work, Sync, req<Str>("id"), req<bool>("favorite"))
VL_UNBUILT(list_image_works, Sync)

#undef VL_UNBUILT

// Commands with their bodies.
#define VL_COMMAND(name, path) constexpr CommandEntry name##_entry{#name, CommandPath::path, &run_##name};

VL_COMMAND(save_platform_session, Sync)
VL_COMMAND(load_platform_session, Sync)
VL_COMMAND(load_remembered_platform_login, Sync)
VL_COMMAND(save_remembered_platform_login, Sync)
VL_COMMAND(get_platform_device_id, Sync)
VL_COMMAND(bootstrap_app, Sync)
VL_COMMAND(save_media_template, Sync)
VL_COMMAND(delete_media_template, Sync)
VL_COMMAND(update_task, Sync)
VL_COMMAND(delete_task, Sync)
VL_COMMAND(save_template, Sync)
VL_COMMAND(delete_template, Sync)
VL_COMMAND(delete_image_work, Sync)
VL_COMMAND(store_service_secret, Sync)
VL_COMMAND(remove_service_secret, Sync)
VL_COMMAND(service_secret_statuses, Sync)
VL_COMMAND(store_secret, Sync)
VL_COMMAND(remove_secret, Sync)
VL_COMMAND(has_local_api_key, Sync)
VL_COMMAND(save_settings, Sync)

VL_COMMAND(test_seedance_connection, Async)
VL_COMMAND(discover_service_models, Async)
VL_COMMAND(query_wallet_balance, Async)
VL_COMMAND(query_wallet_balances, Async)
VL_COMMAND(refresh_video_task_costs, Async)
VL_COMMAND(test_open_ai_connection, Async)
VL_COMMAND(test_image_ai_connection, Async)
VL_COMMAND(refresh_image_work_costs, Async)
VL_COMMAND(submit_video, Async)
VL_COMMAND(query_video_task, Async)
VL_COMMAND(download_task_copy, Async)

#undef VL_COMMAND

// Registration order is part of the interface.
constexpr std::array kCommands = {
    bootstrap_app_entry,
    save_settings_entry,
    store_service_secret_entry,
    remove_service_secret_entry,
    service_secret_statuses_entry,
    store_secret_entry,
    remove_secret_entry,
    has_local_api_key_entry,
    save_platform_session_entry,
    load_platform_session_entry,
    load_remembered_platform_login_entry,
    save_remembered_platform_login_entry,
    get_platform_device_id_entry,
    test_seedance_connection_entry,
    discover_service_models_entry,
    query_wallet_balance_entry,
    query_wallet_balances_entry,
    refresh_video_task_costs_entry,
    test_open_ai_connection_entry,
    test_image_ai_connection_entry,
    process_reference_image_entry,
    search_felo_entry,
    generate_canvas_image_entry,
    generate_storyboard_images_entry,
    load_canvas_projects_entry,
    save_canvas_project_entry,
    delete_canvas_project_entry,
    export_canvas_projects_entry,
    import_canvas_projects_entry,
    load_video_edit_projects_entry,
    save_video_edit_project_entry,
    delete_video_edit_project_entry,
    video_edit_default_export_path_entry,
    save_media_template_entry,
    delete_media_template_entry,
    read_prompt_documents_entry,
    inspect_media_entry,
    ensure_video_preview_entry,
    save_video_reverse_frame_entry,
    save_canvas_composite_image_entry,
    transcribe_video_dialogue_entry,
    analyze_video_reverse_frame_entry,
    analyze_image_reverse_entry,
    run_detail_page_agent_entry,
    rewrite_video_reverse_script_entry,
    reverse_video_prompt_entry,
    import_clipboard_images_entry,
    submit_video_entry,
    download_task_copy_entry,
    copy_media_reference_entry,
    download_media_references_archive_entry,
    query_video_task_entry,
    sync_offline_video_results_entry,
    update_task_entry,
    delete_task_entry,
    save_template_entry,
    delete_template_entry,
    optimize_prompt_entry,
    import_library_records_entry,
    inspect_library_import_entry,
    delete_image_work_entry,
    favorite_image_work_entry,
    refresh_image_work_costs_entry,
    list_image_works_entry,
};

static_assert(kCommands.size() == 64);

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace velmora
