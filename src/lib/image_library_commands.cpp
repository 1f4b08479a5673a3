// Image generation and the works library.
//
// A body that answers `not_built_yet()` is still to be written; its argument record is final and already checks
// every call, so building the command means replacing that body and nothing else.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/argument_records.h"
#include "lib/command_table.h"

namespace velmora {

struct ProcessReferenceImageArguments {
  UnbuiltRecord reference;
  std::optional<std::vector<UnbuiltRecord>> references;
  std::string prompt;
  std::string size;
  std::string resolution;
  std::optional<std::string> model;
  std::optional<std::string> modelRecordId;
  std::optional<ImageExpansionOptions> expansion;
  std::optional<std::string> archivePrompt;
  std::optional<LayerAiAction> layerAiAction;
  std::optional<bool> outpaintContext;
};

template <>
struct RecordSchema<ProcessReferenceImageArguments> {
  using R = ProcessReferenceImageArguments;
  static constexpr std::string_view name = "ProcessReferenceImageArguments";
  static inline const auto fields = std::make_tuple(
      required("reference", &R::reference), optional("references", &R::references), required("prompt", &R::prompt),
      required("size", &R::size), required("resolution", &R::resolution), optional("model", &R::model),
      optional("modelRecordId", &R::modelRecordId), optional("expansion", &R::expansion),
      optional("archivePrompt", &R::archivePrompt), optional("layerAiAction", &R::layerAiAction),
      optional("outpaintContext", &R::outpaintContext));
};

Result<Json> run_process_reference_image(CommandContext&, const ProcessReferenceImageArguments&) {
  return not_built_yet();
}

struct GenerateCanvasImageArguments {
  std::vector<UnbuiltRecord> references;
  std::string prompt;
  std::string size;
  std::string resolution;
  std::string model;
  std::optional<std::string> modelRecordId;
  std::string archivePrompt;
  std::string archiveSource;
};

template <>
struct RecordSchema<GenerateCanvasImageArguments> {
  using R = GenerateCanvasImageArguments;
  static constexpr std::string_view name = "GenerateCanvasImageArguments";
  static inline const auto fields =
      std::make_tuple(required("references", &R::references), required("prompt", &R::prompt),
                      required("size", &R::size), required("resolution", &R::resolution), required("model", &R::model),
                      optional("modelRecordId", &R::modelRecordId), required("archivePrompt", &R::archivePrompt),
                      required("archiveSource", &R::archiveSource));
};

Result<Json> run_generate_canvas_image(CommandContext&, const GenerateCanvasImageArguments&) { return not_built_yet(); }

struct GenerateStoryboardImagesArguments {
  std::vector<UnbuiltRecord> references;
  std::string prompt;
  std::uint8_t count = 0;
  std::string size;
  std::string resolution;
  std::optional<std::string> model;
  std::optional<std::string> modelRecordId;
};

template <>
struct RecordSchema<GenerateStoryboardImagesArguments> {
  using R = GenerateStoryboardImagesArguments;
  static constexpr std::string_view name = "GenerateStoryboardImagesArguments";
  static inline const auto fields =
      std::make_tuple(required("references", &R::references), required("prompt", &R::prompt),
                      required("count", &R::count), required("size", &R::size), required("resolution", &R::resolution),
                      optional("model", &R::model), optional("modelRecordId", &R::modelRecordId));
};

Result<Json> run_generate_storyboard_images(CommandContext&, const GenerateStoryboardImagesArguments&) {
  return not_built_yet();
}

struct FavoriteImageWorkArguments {
  std::string id;
  bool favorite = false;
};

template <>
struct RecordSchema<FavoriteImageWorkArguments> {
  using R = FavoriteImageWorkArguments;
  static constexpr std::string_view name = "FavoriteImageWorkArguments";
  static inline const auto fields = std::make_tuple(required("id", &R::id), required("favorite", &R::favorite));
};

Result<Json> run_favorite_image_work(CommandContext&, const FavoriteImageWorkArguments&) { return not_built_yet(); }

Result<Json> run_list_image_works(CommandContext&, const NoArguments&) { return not_built_yet(); }

namespace {

constexpr CommandEntry kImageLibraryCommands[] = {
    command<&run_process_reference_image>("process_reference_image", CommandPath::Async),
    command<&run_generate_canvas_image>("generate_canvas_image", CommandPath::Async),
    command<&run_generate_storyboard_images>("generate_storyboard_images", CommandPath::Async),
    command<&run_favorite_image_work>("favorite_image_work", CommandPath::Sync),
    command<&run_list_image_works>("list_image_works", CommandPath::Sync),
};

}  // namespace

std::span<const CommandEntry> image_library_commands() { return kImageLibraryCommands; }

}  // namespace velmora
