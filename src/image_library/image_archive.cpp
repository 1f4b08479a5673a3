/*
 * Records an image that is already on disk as a work, and writes generated bytes to a new file for
 * the canvas. Archiving fills the record, runs the protocol's size and quality rules, writes the
 * side file, inserts the history row and finally sends the event; each step runs only if the one
 * before it succeeded. The canvas path decodes the bytes before it touches the disk, then returns
 * a media reference of the kind archiving takes, with the pixel size.
 */
#include "image_library/fill_text.h"
#include "image_library/image_archive.h"

#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "core/time.h"
#include "image_library/image_request_rules.h"
#include "image_library/new_image_file.h"
#include "image_library/seedance_json_image.h"
#include "imaging/image_codec.h"
#include "imaging/image_format.h"
#include "records/protocol_names.h"
#include "storage/image_work_store.h"

namespace velmora {
namespace {

// Keeps the image's path in front of the cause, so the user can still find the picture when only
// its record failed.
AppError archive_failure(const MediaReference& output, const AppError& error) {
  return AppError::Message(fill_text("图片已保存到 {}，但作品归档失败：{}", {output.path, app_error_text(error)}));
}

}  // namespace

// requestSize starts as the page's size and is replaced where the protocol sends something else;
// quality stays empty outside the two OpenAI-style protocols. For example, "vizuvo-image" with
// gpt-image-1, "16:9" and "4k" records "1536x1024" and "high".
Result<ImageWorkParameters> image_work_parameters(std::string_view protocol, std::string_view model,
                                                  std::string_view size, std::string_view resolution) {
  ImageWorkParameters parameters{std::string(size), std::string(resolution), std::string(protocol), std::string(size),
                                 std::nullopt};
  // The parameter named protocol does not hide the namespace here, because a name before :: is
  // looked up only among namespaces and types.
  if (protocol == protocol::kSeedanceJsonImage) parameters.requestSize = seedance_json_image::output_size(size, resolution);
  if (protocol == protocol::kOpenAiImage || protocol == protocol::kVizuvoImage) {
    parameters.requestSize = openai_image_size_for_resolution(model, size, resolution);
    parameters.quality = VL_TRY(openai_image_quality(model, resolution));
  }
  return parameters;
}

std::string image_work_title(const MediaReference& output) {
  // A present alias wins even when it is empty, which gives an empty title.
  if (output.alias) return *output.alias;
  const std::filesystem::path name = std::filesystem::path(output.name).filename();
  const std::string file = name.string();
  if (file.empty() || file == "." || file == "..") return {};
  // stem() cuts only the last extension, so "a.tar.gz" becomes "a.tar", and ".hidden" stays whole
  // because a leading dot starts no extension.
  return lossy_utf8(name.stem().string());
}

Result<MediaReference> ImageArchiveContext::save(const MediaReference& output, const GeneratedImage& generated,
                                                 std::string_view prompt, std::string_view model,
                                                 std::string_view size, std::string_view resolution,
                                                 std::string_view source) const {
  ImageWork work;
  work.id = output.id;
  work.title = image_work_title(output);
  work.prompt = std::string(trim(prompt));
  work.createdAt = rfc3339_utc();
  work.model = std::string(trim(model));
  work.modelRecordId = model_record_id;
  work.source = std::string(source);
  work.apiServiceId = api_service_id;
  work.apiBaseUrl = api_base_url;
  // Runs before anything is written, so a refusal leaves no side file and no row, and it is
  // returned without the "image saved" wording. It uses the trimmed model, the same text the
  // record keeps.
  work.parameters = VL_TRY(image_work_parameters(protocol, work.model, size, resolution));
  work.output = output;
  work.references = references;
  work.remoteId = generated.remote_id;
  // The currency decides whether a cost is recorded; an amount without one is dropped.
  if (generated.cost_currency) {
    work.costAmount = generated.cost_amount;
    work.costCurrency = generated.cost_currency;
    work.costSource = "provider_actual";
  }

  if (auto written = write_file_atomically(output.path + ".parameters.json", write_image_work_pretty_json(work));
      !written) {
    return fail(archive_failure(output, written.error()));
  }
  {
    // The lock lives only in this block, so it is released before the event goes out and a
    // listener that reads the history does not meet it still held.
    auto history = lock_history_database(databases);
    if (!history) return fail(archive_failure(output, history.error()));
    auto inserted = insert_image_work(**history, work, account_id);
    if (!inserted) return fail(archive_failure(output, inserted.error()));
  }
  // The sink may be empty, and calling an empty std::function throws.
  if (emit) emit(kImageLibraryChangedEvent, Json(account_id));
  return output;
}

Result<SavedCanvasImage> save_canvas_image_result(const std::filesystem::path& folder, const std::string& bytes) {
  SavedCanvasImage saved;
  // One full decode serves both the check of the bytes and the pixel size; the refusal's wording comes from
  // the result check only when the decode failed.
  const auto format = sniff_image_format(bytes);
  const auto decoded = format && is_decodable(*format) ? decode_image(bytes, DecodeLimits{}, Orientation::Ignore)
                                                       : codec_failure("not decodable");
  if (!decoded) {
    auto refusal = generated_image_extension(bytes);
    // If the result check accepts the bytes although decoding failed, the decoder's own message is
    // used instead.
    return fail(refusal ? AppError::Message(decoded.error().message) : refusal.error());
  }
  saved.width = decoded->width;
  saved.height = decoded->height;
  // Reading the format is valid here because decoding succeeded, which needs a recognized format.
  const std::string extension(image_extension(*format));
  // A folder that already exists is no error for this overload; only a real failure sets the code.
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  if (created) return fail(file_error(created));
  const std::string id = uuid_v4();
  const auto path =
      VL_TRY(write_new_image_file(folder, "图片-" + utc_second_stamp() + "-" + id.substr(0, 8), extension, bytes));
  saved.output.id = id;
  // Taken from the returned path, not from the requested stem, because a taken name gets a suffix
  // such as "-2".
  saved.output.name = lossy_utf8(path.filename().string());
  saved.output.path = lossy_utf8(path.string());
  saved.output.kind = "image";
  saved.output.size = bytes.size();
  saved.output.role = "reference";
  return saved;
}

}  // namespace velmora
