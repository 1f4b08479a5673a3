/*
 * Stores a PNG, sent as a data URL or as raw bytes, in a subfolder of the output directory and
 * answers with a reference to the new file. The data URL entry only decodes and then hands over to
 * the bytes entry. Size and signature are checked there before the settings are read or a folder
 * is made, so refused input leaves nothing on disk.
 */
#include "image_library/fill_text.h"
#include "image_library/canvas_composite.h"

#include <string>

#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "core/time.h"
#include "image_library/new_image_file.h"
#include "imaging/base64.h"
#include "imaging/image_format.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace {

constexpr std::string_view kCompositeFolder = "图层合成";

Status check_composite_bytes(std::string_view bytes) {
  // Exactly 32 MB still passes; an empty input and one byte more than the limit share the same
  // message.
  if (bytes.empty() || bytes.size() > kMaxCompositeBytes) return fail_message(std::string(kCompositeSizeText));
  // The header is the page's word; the file must be what it says, or a later command would send another
  // format under a PNG name.
  if (sniff_image_format(bytes) != ImageFormat::Png) return fail_message(std::string(kCompositeNotPngText));
  return {};
}

// The text is split at its first comma. Only the start of the header is compared, in lower case,
// so "data:image/png;base64" and "DATA:IMAGE/PNG" both match, and what follows the comma is
// decoded as base64.
Result<std::string> composite_png_bytes(std::string_view data_url) {
  const auto comma = data_url.find(',');
  if (comma == std::string_view::npos) return fail_message(std::string(kCompositeFormatText));
  if (!to_ascii_lowercase(data_url.substr(0, comma)).starts_with("data:image/png")) {
    return fail_message(std::string(kCompositeNotPngText));
  }
  auto bytes = base64_decode(data_url.substr(comma + 1));
  if (!bytes) return fail_message("合成图片无法解码。");
  return std::move(*bytes);
}

}  // namespace

Result<MediaReference> save_canvas_composite_image(DatabaseState& databases, std::string_view data_url,
                                                   std::string_view cleaned_name) {
  const std::string bytes = VL_TRY(composite_png_bytes(data_url));
  return save_canvas_composite_bytes(databases, bytes, cleaned_name);
}

Result<MediaReference> save_canvas_composite_bytes(DatabaseState& databases, std::string_view bytes,
                                                   std::string_view cleaned_name) {
  VL_TRY_STATUS(check_composite_bytes(bytes));
  const AppSettings settings = VL_TRY(read_settings_locked(databases));
  const std::filesystem::path folder = effective_output_directory(settings) / kCompositeFolder;
  std::error_code created;
  // A folder that already exists is not an error, so repeated saves pass; this overload reports
  // failure through `created` instead of throwing.
  std::filesystem::create_directories(folder, created);
  if (created) return fail(file_error(created));

  std::string name(cleaned_name);
  // "sketch" becomes "sketch.png" and "Mask.PNG" stays as it is. From here the name ends in a
  // four-byte suffix, so the subtractions below cannot wrap: "Mask.PNG" splits into "Mask" and
  // "PNG".
  if (!to_ascii_lowercase(name).ends_with(".png")) name += ".png";
  const std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
  const std::string_view extension = std::string_view(name).substr(name.size() - 3);
  const auto path =
      VL_TRY(write_new_image_file(folder, utc_millisecond_stamp() + "-" + std::string(stem), extension, bytes));

  MediaReference reference;
  reference.id = uuid_v4();
  // The name leaves out the time stamp that was put before the stem for the file; the path is the
  // one the writer returned.
  reference.name = name;
  reference.path = lossy_utf8(path.string());
  reference.kind = "image";
  reference.size = bytes.size();
  reference.role = "reference";
  return reference;
}

}  // namespace velmora
