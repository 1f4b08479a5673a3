#include "lib/command_bodies.h"
#include "media/clipboard_import.h"
#include "media/imported_files_json.h"
#include "media/media_copies.h"
#include "media/media_inspection.h"

namespace velmora {
namespace {

constexpr std::string_view kFilesKey = "files";

// The pasted images, read from the call's own text when the shell kept it (each byte is a number there, and a
// JSON tree of them would cost many times the images), else from the parsed arguments.
Result<std::vector<ImportedMediaFile>> pasted_files(const Arguments& args) {
  const std::string* text = args.text();
  if (!text) return args.get<std::vector<ImportedMediaFile>>(kFilesKey);
  auto argument = VL_TRY(read_imported_files_argument(*text));
  switch (argument.outcome) {
    case ImportedFilesArgument::Outcome::Read: return std::move(argument.files);
    case ImportedFilesArgument::Outcome::Missing: return fail(args.missing(kFilesKey));
    case ImportedFilesArgument::Outcome::Refused: return args.refuse(kFilesKey, std::move(argument.refusal));
  }
  return fail(args.missing(kFilesKey));
}

}  // namespace

Result<Json> run_inspect_media(CommandContext&, const Arguments& args) {
  const auto paths = VL_TRY(args.get<std::vector<std::string>>("paths"));
  const auto max_video_size_mb = VL_TRY(args.get_optional<std::uint64_t>("maxVideoSizeMb"));
  return encode_json(VL_TRY(inspect_media(paths, max_video_size_mb)));
}

Result<Json> run_import_clipboard_images(CommandContext&, const Arguments& args) {
  auto files = VL_TRY(pasted_files(args));
  const auto folder = VL_TRY(prepare_clipboard_folder(clipboard_folder_place_from_environment()));
  return encode_json(VL_TRY(import_clipboard_images(folder, std::move(files))));
}

Result<Json> run_copy_media_reference(CommandContext&, const Arguments& args) {
  const auto reference = VL_TRY(args.get<MediaReference>("reference"));
  const auto destination = VL_TRY(args.get<std::string>("destination"));
  return Json(VL_TRY(copy_media_reference(reference, destination)));
}

Result<Json> run_download_media_references_archive(CommandContext&, const Arguments& args) {
  const auto references = VL_TRY(args.get<std::vector<MediaReference>>("references"));
  const auto destination = VL_TRY(args.get<std::string>("destination"));
  return Json(VL_TRY(download_media_references_archive(references, destination)));
}

Result<Json> run_ensure_video_preview(CommandContext&, const Arguments& args) {
  const auto video_path = VL_TRY(args.get<std::string>("videoPath"));
  return Json(VL_TRY(ensure_video_preview(video_path)));
}

}  // namespace velmora
