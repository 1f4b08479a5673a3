/*
 * Merges the command entries declared by separate rooms into one table that follows a fixed list
 * of names. The list holds names only, so body, path and grant stay with each declaration, and the
 * two are joined by comparing names. The joined table is built on first use and then shared for
 * the rest of the run.
 */
#include "lib/command_table.h"

#include <array>

namespace velmora {
namespace {

// Registration order is part of the interface. Each name is declared once, in its room's lib/<room>_commands.cpp.
constexpr std::array<std::string_view, 64> kCommandOrder = {
    "bootstrap_app",
    "save_settings",
    "store_service_secret",
    "remove_service_secret",
    "service_secret_statuses",
    "store_secret",
    "remove_secret",
    "has_local_api_key",
    "save_platform_session",
    "load_platform_session",
    "load_remembered_platform_login",
    "save_remembered_platform_login",
    "get_platform_device_id",
    "test_seedance_connection",
    "discover_service_models",
    "query_wallet_balance",
    "query_wallet_balances",
    "refresh_video_task_costs",
    "test_open_ai_connection",
    "test_image_ai_connection",
    "process_reference_image",
    "search_felo",
    "generate_canvas_image",
    "generate_storyboard_images",
    "load_canvas_projects",
    "save_canvas_project",
    "delete_canvas_project",
    "export_canvas_projects",
    "import_canvas_projects",
    "load_video_edit_projects",
    "save_video_edit_project",
    "delete_video_edit_project",
    "video_edit_default_export_path",
    "save_media_template",
    "delete_media_template",
    "read_prompt_documents",
    "inspect_media",
    "ensure_video_preview",
    "save_video_reverse_frame",
    "save_canvas_composite_image",
    "transcribe_video_dialogue",
    "analyze_video_reverse_frame",
    "analyze_image_reverse",
    "run_detail_page_agent",
    "rewrite_video_reverse_script",
    "reverse_video_prompt",
    "import_clipboard_images",
    "submit_video",
    "download_task_copy",
    "copy_media_reference",
    "download_media_references_archive",
    "query_video_task",
    "sync_offline_video_results",
    "update_task",
    "delete_task",
    "save_template",
    "delete_template",
    "optimize_prompt",
    "import_library_records",
    "inspect_library_import",
    "delete_image_work",
    "favorite_image_work",
    "refresh_image_work_costs",
    "list_image_works",
};

}  // namespace

std::vector<CommandEntry> declared_commands() {
  std::vector<CommandEntry> all;
  for (auto room : {session_commands(), storage_commands(), key_commands(), settings_commands(), model_service_commands(),
                    media_commands(), prompt_document_commands(), library_import_commands(), video_commands(),
                    image_library_commands(), text_commands()}) {
    // Repeated names are kept, which lets a caller count them and notice a command declared twice.
    all.insert(all.end(), room.begin(), room.end());
  }
  return all;
}

std::span<const std::string_view> command_order() { return kCommandOrder; }

std::span<const CommandEntry> command_table() {
  // Must not be rebuilt or resized later, because the dispatcher's index holds pointers to these
  // entries. A function-local static is initialised once, even when several threads arrive
  // together.
  static const std::vector<CommandEntry> table = [] {
    const auto declared = declared_commands();
    std::vector<CommandEntry> ordered;
    // The names drive the outer loop, so position comes from the list: bootstrap_app stands first
    // there, and its entry lands at index 0 whichever room declared it.
    for (std::string_view name : kCommandOrder) {
      for (const auto& entry : declared) {
        // The search does not stop at a match: a name declared twice adds two entries and an
        // undeclared one adds none, so either alone makes the table's size differ from the list's.
        if (entry.name == name) ordered.push_back(entry);
      }
    }
    return ordered;
  }();
  return table;
}

}  // namespace velmora
