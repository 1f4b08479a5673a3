// Local media: inspection, previews, pasted images, copies and archives of references.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/argument_records.h"
#include "lib/command_table.h"
#include "media/clipboard_import.h"
#include "media/imported_files_json.h"
#include "media/media_copies.h"
#include "media/media_inspection.h"

namespace velmora {


struct InspectMediaArguments {
  std::vector<std::string> paths;
  // May be left out of the call. The empty value is handed on as it is, so `inspect_media` decides
  // what having no limit means.
  std::optional<std::uint64_t> maxVideoSizeMb;
};

template <>
struct RecordSchema<InspectMediaArguments> {
  using R = InspectMediaArguments;
  static constexpr std::string_view name = "InspectMediaArguments";
  // With only `paths` required, a call such as {"paths":["a.mp4"]} is complete.
  static inline const auto fields =
      std::make_tuple(required("paths", &R::paths), optional("maxVideoSizeMb", &R::maxVideoSizeMb));
};

// The context has no name because nothing here reads the app state; the outcome rests on the
// arguments and the files they point to.
Result<Json> run_inspect_media(CommandContext&, const InspectMediaArguments& args) {
  return encode_json(VL_TRY(inspect_media(args.paths, args.maxVideoSizeMb)));
}

struct EnsureVideoPreviewArguments {
  std::string videoPath;
};

template <>
struct RecordSchema<EnsureVideoPreviewArguments> {
  using R = EnsureVideoPreviewArguments;
  static constexpr std::string_view name = "EnsureVideoPreviewArguments";
  static inline const auto fields = std::make_tuple(required("videoPath", &R::videoPath));
};

Result<Json> run_ensure_video_preview(CommandContext&, const EnsureVideoPreviewArguments& args) {
  return Json(VL_TRY(ensure_video_preview(args.videoPath)));
}

struct ImportClipboardImagesArguments {
  std::vector<ImportedMediaFile> files;
};

// Serves two uses: it decodes calls that arrive already parsed, and it supplies the argument keys
// for the hand-written table entry. The key `files` is also spelled out in the refusals of
// `read_pasted_files`, so the two have to change together.
template <>
struct RecordSchema<ImportClipboardImagesArguments> {
  using R = ImportClipboardImagesArguments;
  static constexpr std::string_view name = "ImportClipboardImagesArguments";
  static inline const auto fields = std::make_tuple(required("files", &R::files));
};

// One constant feeds both the table entry and `reads_argument_text`. If the two spellings drifted
// apart, the command would no longer be picked out for text arguments and would fall back to being
// parsed as a tree.
constexpr std::string_view kImportClipboardImages = "import_clipboard_images";

// The shell leaves this command's arguments as text: each pasted byte is a JSON number there, and a tree of them
// would cost many times the images.
bool reads_argument_text(std::string_view command) { return command == kImportClipboardImages; }

// Reads the record from the text while parsing it, under the same rules and refusals as `Arguments::read`; a
// call that arrives parsed (a headless caller) is read the usual way.
Result<ImportClipboardImagesArguments> read_pasted_files(const Arguments& args) {
  // A null pointer means the arguments came already parsed, which sends the call down the ordinary
  // record path.
  const std::string* text = args.text();
  if (!text) return args.read<ImportClipboardImagesArguments>();
  // There are two layers of failure: an error from the reader itself returns here, while a
  // well-formed answer still says whether the files were read, missing or refused.
  auto argument = VL_TRY(read_imported_files_argument(*text));
  switch (argument.outcome) {
    // The files are moved out because they hold the pasted images' bytes, and a copy would hold
    // them twice.
    case ImportedFilesArgument::Outcome::Read: return ImportClipboardImagesArguments{std::move(argument.files)};
    // Leaves the switch for the shared failure at the end, which reports `files` as missing and
    // also gives the function a return after the switch.
    case ImportedFilesArgument::Outcome::Missing: break;
    case ImportedFilesArgument::Outcome::Refused: return args.refuse("files", std::move(argument.refusal));
  }
  return fail(args.missing("files"));
}

// Takes the raw `Arguments` instead of a decoded record, so that the text can be read without
// building a tree. Decoding comes first: a call with bad arguments is refused before the clipboard
// folder is prepared. The files are then moved into the import, leaving `pasted` spent.
Result<Json> run_import_clipboard_images(CommandContext&, const Arguments& args) {
  auto pasted = VL_TRY(read_pasted_files(args));
  const auto folder = VL_TRY(prepare_clipboard_folder(clipboard_folder_place_from_environment()));
  return encode_json(VL_TRY(import_clipboard_images(folder, std::move(pasted.files))));
}

struct CopyMediaReferenceArguments {
  MediaReference reference;
  std::string destination;
};

template <>
struct RecordSchema<CopyMediaReferenceArguments> {
  using R = CopyMediaReferenceArguments;
  static constexpr std::string_view name = "CopyMediaReferenceArguments";
  static inline const auto fields =
      std::make_tuple(required("reference", &R::reference), required("destination", &R::destination));
};

Result<Json> run_copy_media_reference(CommandContext&, const CopyMediaReferenceArguments& args) {
  return Json(VL_TRY(copy_media_reference(args.reference, args.destination)));
}

// Many references go into one destination, unlike the copy command, which pairs a single reference
// with its own destination.
struct DownloadMediaReferencesArchiveArguments {
  std::vector<MediaReference> references;
  std::string destination;
};

template <>
struct RecordSchema<DownloadMediaReferencesArchiveArguments> {
  using R = DownloadMediaReferencesArchiveArguments;
  static constexpr std::string_view name = "DownloadMediaReferencesArchiveArguments";
  static inline const auto fields =
      std::make_tuple(required("references", &R::references), required("destination", &R::destination));
};

Result<Json> run_download_media_references_archive(CommandContext&, const DownloadMediaReferencesArchiveArguments& args) {
  return Json(VL_TRY(download_media_references_archive(args.references, args.destination)));
}

namespace {

// Inspection is the one entry on the sync path; previews, pasted images, copies and archives are
// async. The hand-written entry must still name its record type, since its keys come from that
// type's schema and not from the function's signature.
constexpr CommandEntry kMediaCommands[] = {
    command<&run_inspect_media>("inspect_media", CommandPath::Sync),
    command<&run_ensure_video_preview>("ensure_video_preview", CommandPath::Async),
    // Declared by hand: the body reads its record itself (see `read_pasted_files`).
    CommandEntry{kImportClipboardImages, CommandPath::Async, &run_import_clipboard_images,
                 &command_detail::argument_keys<ImportClipboardImagesArguments>},
    command<&run_copy_media_reference>("copy_media_reference", CommandPath::Async),
    command<&run_download_media_references_archive>("download_media_references_archive", CommandPath::Async),
};

}  // namespace

// The span points into a constant array with static storage, so callers can keep it for the life
// of the program.
std::span<const CommandEntry> media_commands() { return kMediaCommands; }

}  // namespace velmora
