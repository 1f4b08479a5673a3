// Image generation, reference processing, storyboards, the works library and the page's composites.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image_library/canvas_composite.h"
#include "image_library/canvas_image_generation.h"
#include "image_library/image_work_backfill.h"
#include "storage/image_work_store.h"
#include "image_library/reference_processing.h"
#include "image_library/storyboard.h"
#include "lib/app_state.h"
#include "lib/argument_records.h"
#include "lib/command_table.h"
#include "lib/signed_in_account.h"
#include "media/file_names.h"
#include "storage/stored_settings.h"

namespace velmora {

namespace {

// What every image command reaches besides its arguments, bound to this call's page events.
ImageGenerationServices image_generation_services(CommandContext& context) {
  AppState& state = context.state;
  // The pause between task polls comes from the shared state, so a state built with another pause
  // changes the waiting of all three generation commands.
  return ImageGenerationServices{state.service_access(), context.emit, TaskPolling{state.poll_pause}};
}

}  // namespace

// The call's arguments are the processing request itself.
using ProcessReferenceImageArguments = ReferenceProcessingRequest;

// The alias names the request type itself, so this is the schema of ReferenceProcessingRequest; a
// second one for that type would clash with it.
template <>
struct RecordSchema<ProcessReferenceImageArguments> {
  using R = ProcessReferenceImageArguments;
  static constexpr std::string_view name = "ProcessReferenceImageArguments";
  // Only the main reference, the prompt, the size and the resolution must be present; the model
  // may be left out here, unlike in canvas generation.
  static inline const auto fields = std::make_tuple(
      required("reference", &R::reference), optional("references", &R::references), required("prompt", &R::prompt),
      required("size", &R::size), required("resolution", &R::resolution), optional("model", &R::model),
      optional("modelRecordId", &R::modelRecordId), optional("expansion", &R::expansion),
      optional("archivePrompt", &R::archivePrompt), optional("layerAiAction", &R::layerAiAction),
      optional("outpaintContext", &R::outpaintContext));
};

// The call's arguments are the generation request itself.
using GenerateCanvasImageArguments = CanvasImageRequest;

template <>
struct RecordSchema<GenerateCanvasImageArguments> {
  using R = GenerateCanvasImageArguments;
  static constexpr std::string_view name = "GenerateCanvasImageArguments";
  // Stricter than reference processing: only modelRecordId may be missing, and the archive prompt
  // and source have to be given.
  static inline const auto fields =
      std::make_tuple(required("references", &R::references), required("prompt", &R::prompt),
                      required("size", &R::size), required("resolution", &R::resolution), required("model", &R::model),
                      optional("modelRecordId", &R::modelRecordId), required("archivePrompt", &R::archivePrompt),
                      required("archiveSource", &R::archiveSource));
};

// The decoded arguments are passed on unchanged as the request. VL_TRY returns early with the
// error, so only a finished result is encoded.
Result<Json> run_process_reference_image(CommandContext& context, const ProcessReferenceImageArguments& args) {
  const ImageGenerationServices services = image_generation_services(context);
  return encode_json(VL_TRY(process_reference_image(services, args)));
}

Result<Json> run_generate_canvas_image(CommandContext& context, const GenerateCanvasImageArguments& args) {
  const ImageGenerationServices services = image_generation_services(context);
  return encode_json(VL_TRY(generate_canvas_image(services, args)));
}

// The call's arguments are the storyboard request itself.
using GenerateStoryboardImagesArguments = StoryboardRequest;

template <>
struct RecordSchema<GenerateStoryboardImagesArguments> {
  using R = GenerateStoryboardImagesArguments;
  static constexpr std::string_view name = "GenerateStoryboardImagesArguments";
  // The number of images is required, while the model may be left out.
  static inline const auto fields =
      std::make_tuple(required("references", &R::references), required("prompt", &R::prompt),
                      required("count", &R::count), required("size", &R::size), required("resolution", &R::resolution),
                      optional("model", &R::model), optional("modelRecordId", &R::modelRecordId));
};

Result<Json> run_generate_storyboard_images(CommandContext& context, const GenerateStoryboardImagesArguments& args) {
  const ImageGenerationServices services = image_generation_services(context);
  return encode_json(VL_TRY(generate_storyboard_images(services, args)));
}

struct FavoriteImageWorkArguments {
  std::string id;
  // The state wanted, not a toggle: sending the same value twice leaves the work as it was after
  // the first call.
  bool favorite = false;
};

template <>
struct RecordSchema<FavoriteImageWorkArguments> {
  using R = FavoriteImageWorkArguments;
  static constexpr std::string_view name = "FavoriteImageWorkArguments";
  static inline const auto fields = std::make_tuple(required("id", &R::id), required("favorite", &R::favorite));
};

// Reads the work, changes the one field and writes the record back, all under one lock on the
// history database, so no other holder of that lock can change the work in between. The account
// goes into both the read and the update. If the read fails, as it does for an unknown id, nothing
// is written.
Result<Json> run_favorite_image_work(CommandContext& context, const FavoriteImageWorkArguments& args) {
  const auto account = VL_TRY(signed_in_account(context.state));
  auto history = VL_TRY(lock_history_database(context.state.databases));
  ImageWork work = VL_TRY(read_image_work(*history, args.id, account));
  work.favorite = args.favorite;
  VL_TRY_STATUS(update_image_work(*history, work, account));
  // The command has nothing to report, so the page's call resolves to null.
  return Json(nullptr);
}

Result<Json> run_list_image_works(CommandContext& context, const NoArguments&) {
  const auto account = VL_TRY(signed_in_account(context.state));
  // Read in full before the history lock is taken, so the settings are not being fetched while
  // that lock is held.
  const AppSettings settings = VL_TRY(read_settings_locked(context.state.databases));
  auto history = VL_TRY(lock_history_database(context.state.databases));
  std::vector<ImageWork> works = VL_TRY(list_image_works_for_account(*history, account));
  // Runs under the same lock as the listing and before the answer is encoded. A failure here
  // rejects the whole call, even though the works have already been read.
  VL_TRY(backfill_image_work_api_service_ids(*history, settings, account, works));
  return encode_json(works);
}

struct SaveCanvasCompositeImageArguments {
  // The whole picture as data URL text; it must be a PNG, both by its header and by its bytes.
  std::string dataUrl;
  std::string name;
};

template <>
struct RecordSchema<SaveCanvasCompositeImageArguments> {
  using R = SaveCanvasCompositeImageArguments;
  static constexpr std::string_view name = "SaveCanvasCompositeImageArguments";
  static inline const auto fields = std::make_tuple(required("dataUrl", &R::dataUrl), required("name", &R::name));
};

Result<Json> run_save_canvas_composite_image(CommandContext& context, const SaveCanvasCompositeImageArguments& args) {
  // The name comes from the page and ends up as a file name, so it is sanitized before it is
  // handed on.
  return encode_json(VL_TRY(
      save_canvas_composite_image(context.state.databases, args.dataUrl, sanitize_filename(args.name))));
}

namespace {

// Ties the name the page calls to its function, the path it runs on and what its answer lets the
// page show. The two commands that only work on the databases are Sync; those that generate or
// save images are Async, since they may wait for a service or handle large data. A renamed entry
// breaks the page's calls, as the string is the only link between them.
constexpr CommandEntry kImageLibraryCommands[] = {
    command<&run_process_reference_image>("process_reference_image", CommandPath::Async, CommandGrant::ShowAnsweredFile),
    command<&run_generate_canvas_image>("generate_canvas_image", CommandPath::Async),
    command<&run_generate_storyboard_images>("generate_storyboard_images", CommandPath::Async),
    command<&run_favorite_image_work>("favorite_image_work", CommandPath::Sync),
    command<&run_list_image_works>("list_image_works", CommandPath::Sync, CommandGrant::ShowImageWorkReferences),
    command<&run_save_canvas_composite_image>("save_canvas_composite_image", CommandPath::Async,
                                                 CommandGrant::ShowAnsweredFile),
};

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run, and its length
// follows the table.
std::span<const CommandEntry> image_library_commands() { return kImageLibraryCommands; }

}  // namespace velmora
