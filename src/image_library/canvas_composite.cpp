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

constexpr std::size_t kMaxCompositeBytes = 32u * 1024u * 1024u;
constexpr std::string_view kCompositeFolder = "图层合成";
constexpr std::string_view kNotPng = "合成结果必须是 PNG 图片。";

Result<std::string> composite_png_bytes(std::string_view data_url) {
  const auto comma = data_url.find(',');
  if (comma == std::string_view::npos) return fail_message("合成图片数据格式无效。");
  if (!to_ascii_lowercase(data_url.substr(0, comma)).starts_with("data:image/png")) {
    return fail_message(std::string(kNotPng));
  }
  auto bytes = base64_decode(data_url.substr(comma + 1));
  if (!bytes) return fail_message("合成图片无法解码。");
  if (bytes->empty() || bytes->size() > kMaxCompositeBytes) return fail_message("合成图片为空或超过 32MB。");
  // The header is the page's word; the file must be what it says, or a later command would send another
  // format under a PNG name.
  if (sniff_image_format(*bytes) != ImageFormat::Png) return fail_message(std::string(kNotPng));
  return std::move(*bytes);
}

}  // namespace

Result<MediaReference> save_canvas_composite_image(DatabaseState& databases, std::string_view data_url,
                                                   std::string_view cleaned_name) {
  const std::string bytes = VL_TRY(composite_png_bytes(data_url));
  const AppSettings settings = VL_TRY(read_settings_locked(databases));
  const std::filesystem::path folder = effective_output_directory(settings) / kCompositeFolder;
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  if (created) return fail(file_error(created));

  std::string name(cleaned_name);
  if (!to_ascii_lowercase(name).ends_with(".png")) name += ".png";
  const std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
  const std::string_view extension = std::string_view(name).substr(name.size() - 3);
  const auto path =
      VL_TRY(write_new_image_file(folder, utc_millisecond_stamp() + "-" + std::string(stem), extension, bytes));

  MediaReference reference;
  reference.id = uuid_v4();
  reference.name = name;
  reference.path = lossy_utf8(path.string());
  reference.kind = "image";
  reference.size = bytes.size();
  reference.role = "reference";
  return reference;
}

}  // namespace velmora
