// Canvas projects, their packages and video-edit projects. These copy and unpack gigabytes, so they run on the
// ordered lane: off the window's thread, one after another in the order the page called them, never two at once.

#include <string>
#include <vector>

#include "lib/app_state.h"
#include "lib/argument_records.h"
#include "lib/command_table.h"
#include "projects/canvas_project_package.h"
#include "projects/canvas_project_store.h"
#include "projects/projects_roots.h"
#include "projects/video_edit_project_store.h"

namespace velmora {

// The root is looked up from the databases on every call instead of being remembered, and a failed
// lookup ends the command before any project is read.
Result<Json> run_load_canvas_projects(CommandContext& context, const NoArguments&) {
  const auto root = VL_TRY(canvas_projects_root(context.state.databases));
  return Json(VL_TRY(load_canvas_projects_from_root(root)));
}

struct SaveCanvasProjectArguments {
  // Held as raw JSON, so the schema names only the outer `project` key. Any rule about the
  // project's own fields is left to the store that saves it.
  Json project;
};

template <>
struct RecordSchema<SaveCanvasProjectArguments> {
  using R = SaveCanvasProjectArguments;
  static constexpr std::string_view name = "SaveCanvasProjectArguments";
  static inline const auto fields = std::make_tuple(required("project", &R::project));
};

// Takes its record by value, unlike most commands here, so that the project can be moved into the
// store; a const reference would force a copy of the whole tree. The store's result is already a
// `Result<Json>` and is returned as it is, errors included.
Result<Json> run_save_canvas_project(CommandContext& context, SaveCanvasProjectArguments args) {
  const auto root = VL_TRY(canvas_projects_root(context.state.databases));
  return save_canvas_project_to_disk(std::move(args.project), root);
}

Result<Json> run_delete_canvas_project(CommandContext& context, const IdArguments& args) {
  const auto root = VL_TRY(canvas_projects_root(context.state.databases));
  // Deleting yields a status and no value, so the status form of the macro is used. Success is
  // answered with null; a failure returns here with its error.
  VL_TRY_STATUS(delete_canvas_project_from_root(root, args.id));
  return Json(nullptr);
}

struct ExportCanvasProjectsArguments {
  // The projects themselves travel in the call, not their ids, so the export works from what the
  // page sent, with the root passed alongside.
  std::vector<Json> projects;
  std::string destination;
};

template <>
struct RecordSchema<ExportCanvasProjectsArguments> {
  using R = ExportCanvasProjectsArguments;
  static constexpr std::string_view name = "ExportCanvasProjectsArguments";
  static inline const auto fields =
      std::make_tuple(required("projects", &R::projects), required("destination", &R::destination));
};

// Mind the argument order: the destination comes before the root, and the root is last here and in
// the import, but first in the deletes.
Result<Json> run_export_canvas_projects(CommandContext& context, const ExportCanvasProjectsArguments& args) {
  const auto root = VL_TRY(canvas_projects_root(context.state.databases));
  return Json(VL_TRY(export_canvas_projects_to(args.projects, args.destination, root)));
}

struct ImportCanvasProjectsArguments {
  std::string path;
};

template <>
struct RecordSchema<ImportCanvasProjectsArguments> {
  using R = ImportCanvasProjectsArguments;
  static constexpr std::string_view name = "ImportCanvasProjectsArguments";
  static inline const auto fields = std::make_tuple(required("path", &R::path));
};

// The path from the page is the source to read and the root is the place projects belong, so the
// two must not be swapped.
Result<Json> run_import_canvas_projects(CommandContext& context, const ImportCanvasProjectsArguments& args) {
  const auto root = VL_TRY(canvas_projects_root(context.state.databases));
  return Json(VL_TRY(import_canvas_projects_from(args.path, root)));
}

// Video-edit projects have a root of their own. The commands from here on must use
// `video_edit_projects_root`, or they would read and write among the canvas projects.
Result<Json> run_load_video_edit_projects(CommandContext& context, const NoArguments&) {
  const auto root = VL_TRY(video_edit_projects_root(context.state.databases));
  return Json(VL_TRY(load_video_edit_projects_from_root(root)));
}

struct SaveVideoEditProjectArguments {
  Json project;
};

template <>
struct RecordSchema<SaveVideoEditProjectArguments> {
  using R = SaveVideoEditProjectArguments;
  static constexpr std::string_view name = "SaveVideoEditProjectArguments";
  static inline const auto fields = std::make_tuple(required("project", &R::project));
};

// By value for the same reason as the canvas save: the project is moved into the store. The root
// is looked up first, so a failed lookup returns before the move.
Result<Json> run_save_video_edit_project(CommandContext& context, SaveVideoEditProjectArguments args) {
  const auto root = VL_TRY(video_edit_projects_root(context.state.databases));
  return save_video_edit_project_to_disk(std::move(args.project), root);
}

// Follows the canvas delete step for step, with null as the answer on success, so the page can
// treat both alike.
Result<Json> run_delete_video_edit_project(CommandContext& context, const IdArguments& args) {
  const auto root = VL_TRY(video_edit_projects_root(context.state.databases));
  VL_TRY_STATUS(delete_video_edit_project_from_root(root, args.id));
  return Json(nullptr);
}

struct VideoEditDefaultExportPathArguments {
  // Only a name is sent. The folder comes from the projects root, so the page has no say in it
  // through this record.
  std::string projectName;
};

template <>
struct RecordSchema<VideoEditDefaultExportPathArguments> {
  using R = VideoEditDefaultExportPathArguments;
  static constexpr std::string_view name = "VideoEditDefaultExportPathArguments";
  static inline const auto fields = std::make_tuple(required("projectName", &R::projectName));
};

// The shell adds the answered path to the page's writable files when this command succeeds.
Result<Json> run_video_edit_default_export_path(CommandContext& context,
                                                const VideoEditDefaultExportPathArguments& args) {
  // An error from either step returns before a path is answered, and with no success the page
  // gains no writable file. The path is turned into a string because the page receives it as JSON
  // text.
  const auto root = VL_TRY(video_edit_projects_root(context.state.databases));
  return Json(VL_TRY(video_edit_export_path(root, args.projectName)).string());
}

namespace {

// Sharing one ordered path means a load called straight after a save runs once that save is done,
// and a delete cannot overlap an export. Moving a single entry to another path would lose this for
// every command that touches the same root. Three entries also carry a grant: the two loads, for
// showing media and assets, and the default export path, for writing to the answered file. A grant
// belongs to its entry, so a new command has to name its own.
constexpr CommandEntry kProjectCommands[] = {
    command<&run_load_canvas_projects>("load_canvas_projects", CommandPath::Ordered,
                                      CommandGrant::ShowCanvasNodeMedia),
    command<&run_save_canvas_project>("save_canvas_project", CommandPath::Ordered),
    command<&run_delete_canvas_project>("delete_canvas_project", CommandPath::Ordered),
    command<&run_export_canvas_projects>("export_canvas_projects", CommandPath::Ordered),
    command<&run_import_canvas_projects>("import_canvas_projects", CommandPath::Ordered),
    command<&run_load_video_edit_projects>("load_video_edit_projects", CommandPath::Ordered,
                                          CommandGrant::ShowProjectAssets),
    command<&run_save_video_edit_project>("save_video_edit_project", CommandPath::Ordered),
    command<&run_delete_video_edit_project>("delete_video_edit_project", CommandPath::Ordered),
    command<&run_video_edit_default_export_path>("video_edit_default_export_path", CommandPath::Ordered,
                                                    CommandGrant::WriteAnsweredPath),
};

}  // namespace

// The array sits in an unnamed namespace, so this function is how other files reach the table. The
// span stays valid because the array has static storage.
std::span<const CommandEntry> project_commands() { return kProjectCommands; }

}  // namespace velmora
