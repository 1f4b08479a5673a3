/*
 * Carries one AI edit of an image from its arguments to the archive. The request is sorted into a
 * kind and its prompt checked while the run is being prepared; then the images and possibly a mask
 * are put together, sent, merged where needed, saved as a new file and archived. The kind found at
 * the start steers the later branches. What is archived is kept apart from what is sent, because
 * an expansion sends a temporary layout that the archive should not point to.
 */
#include "image_library/reference_processing.h"

#include "core/fs.h"
#include "core/ids.h"
#include "core/text.h"
#include "core/time.h"
#include "image_library/fill_text.h"
#include "image_library/image_run.h"
#include "image_library/new_image_file.h"
#include "image_library/seedance_json_image.h"
#include "imaging/full_decode_limit.h"
#include "imaging/node_mask.h"
#include "media/file_names.h"
#include "storage/stored_settings.h"

namespace velmora {
namespace {

// The limits apply to the trimmed prompt in code points, and for a layer action to the whole built
// instruction.
constexpr std::size_t kMinPromptCharacters = 5;
constexpr std::size_t kMaxPromptCharacters = 2000;
constexpr std::string_view kProcessedImageFolder = "AI 图片处理";

enum class ProcessingKind { PlainEdit, LayerAction, Expansion, ContextOutpaint };

// Both ways of enlarging an image count as an expansion when saved, so they share the file label
// and start without an edit history.
EditedImageKind edited_kind(ProcessingKind kind) {
  return kind == ProcessingKind::Expansion || kind == ProcessingKind::ContextOutpaint ? EditedImageKind::Expansion
                                                                                      : EditedImageKind::Edit;
}

std::size_t given_reference_count(const ReferenceProcessingRequest& request) {
  return request.references ? request.references->size() : 0;
}

// Which of the four kinds the arguments ask for, refused when they mix kinds or lack the images a kind needs.
Result<ProcessingKind> processing_kind(const ReferenceProcessingRequest& request) {
  // The order of the tests decides the kind: context outpaint, then expansion, then layer action,
  // and a plain edit when none is asked for. A missing flag counts as false.
  if (request.outpaintContext.value_or(false)) {
    if (request.expansion || request.layerAiAction || !request.references || request.references->size() != 3) {
      return fail_message("上下文扩图需要布局图、生成蒙版与完整原图，不能同时执行其他编辑。");
    }
    return ProcessingKind::ContextOutpaint;
  }
  if (request.expansion) {
    if (request.layerAiAction) return fail_message("局部编辑不能同时执行扩图。");
    return ProcessingKind::Expansion;
  }
  if (request.layerAiAction) {
    // Erase and modify need two images and sketch three; too many are refused just like too few.
    if (!request.references || given_reference_count(request) != layer_ai::reference_count(*request.layerAiAction)) {
      return fail_message("局部编辑缺少原图、区域图或涂鸦引导图。");
    }
    return ProcessingKind::LayerAction;
  }
  // The number of references is not checked for a plain edit; with none given, the edited image
  // itself is used later.
  return ProcessingKind::PlainEdit;
}

const std::string& layer_template(const AppSettings& settings, LayerAiAction action) {
  switch (action) {
    case LayerAiAction::Erase: return settings.layerAiErasePromptTemplate;
    case LayerAiAction::Modify: return settings.layerAiModifyPromptTemplate;
    case LayerAiAction::Sketch: return settings.layerAiSketchPromptTemplate;
  }
  return settings.layerAiErasePromptTemplate;
}

// The values are matched by position, so their order must follow the fields of ImageEditSnapshot.
// The reference's own history is not copied, which keeps snapshots from nesting.
ImageEditSnapshot snapshot_of(const MediaReference& reference) {
  return ImageEditSnapshot{reference.id,   reference.name,            reference.path,  reference.size,
                           reference.kind, reference.previewRequired, reference.alias, reference.role};
}

// A reference's picture, decoded in full (a generation mask the page drew).
Result<Image> decode_reference_image(const MediaReference& reference) {
  const std::string bytes = VL_TRY(read_reference_file(reference));
  auto decoded = with_full_decode(bytes, [](Image&& image) { return std::move(image); });
  if (!decoded) return fail_message(decoded.error().message);
  return std::move(*decoded);
}

}  // namespace

std::vector<ImageEditSnapshot> edited_image_history(const MediaReference& reference) {
  std::vector<ImageEditSnapshot> history = reference.editHistory;
  // At the limit the oldest entry makes room, so a history within the limit stays within it. The
  // newest snapshot is last.
  if (history.size() >= kMaxEditHistory) history.erase(history.begin());
  history.push_back(snapshot_of(reference));
  return history;
}

Result<MediaReference> save_edited_reference_image(const MediaReference& reference, const std::string& bytes,
                                                   const std::filesystem::path& output_directory,
                                                   EditedImageKind kind) {
  // The extension follows from the bytes; when none can be found, the call fails before a file is
  // written.
  const std::string extension = VL_TRY(generated_image_extension(bytes));
  const std::string_view label = kind == EditedImageKind::Expansion ? "AI扩图" : "AI编辑";
  // For a reference with the stem "cat" this gives "cat-AI编辑-", the time stamp, a dash and the
  // first eight digits of a fresh UUID.
  const std::string stem = fill_text("{}-{}-{}-{}", {sanitize_filename(reference_stem(reference)), label,
                                                      utc_second_stamp(), uuid_v4().substr(0, 8)});
  MediaReference output =
      VL_TRY(write_new_image_reference(output_directory / kProcessedImageFolder, stem, extension, bytes));
  // The new image takes over the alias and role of the one it was made from, while its id, name
  // and path are its own.
  output.alias = reference.alias;
  output.role = reference.role;
  if (kind == EditedImageKind::Edit) output.editHistory = edited_image_history(reference);
  return output;
}

Result<MediaReference> process_reference_image(const ImageGenerationServices& services,
                                               const ReferenceProcessingRequest& request) {
  // Both are filled in by check_arguments during prepare_image_run; until that has succeeded they
  // hold only starting values.
  ProcessingKind kind = ProcessingKind::PlainEdit;
  std::string prompt;
  // Passed as a callback because the layer templates come from the settings, which the run
  // supplies.
  const auto check_arguments = [&](const AppSettings& settings) -> Status {
    if (request.reference.kind != "image") return fail_message("只有图片素材可以使用 AI 编辑。");
    kind = VL_TRY(processing_kind(request));
    prompt = request.prompt;
    if (kind == ProcessingKind::LayerAction) {
      const LayerAiAction action = *request.layerAiAction;
      // The built instruction replaces the user's words before the length is measured, so an erase
      // without text still passes the minimum of 5.
      prompt = VL_TRY(layer_ai::prompt(action, request.prompt, layer_template(settings, action)));
    }
    prompt = std::string(trim(prompt));
    const std::size_t characters = code_point_count(prompt);
    if (characters < kMinPromptCharacters) return fail_message("图片处理提示词至少需要 5 个字符。");
    if (characters > kMaxPromptCharacters) return fail_message("图片处理提示词不能超过 2000 个字符。");
    return {};
  };
  // Either sort of expansion runs on the expansion feature's model. The checks refuse an expansion mixed with
  // another edit before any model is resolved, so the arguments alone say which feature this is.
  const bool expands = request.outpaintContext.value_or(false) || request.expansion.has_value();
  const ImageModelChoice choice{expands ? feature_id::kImageExpand : feature_id::kImageProcess, request.model,
                                request.modelRecordId};
  const ImageRun run = VL_TRY(prepare_image_run(services, choice, check_arguments));
  const ResolvedModelService& resolved = run.service;
  // This check needs the resolved model id, so it cannot be part of check_arguments. The
  // references are present, since this kind was accepted only with exactly three.
  if (kind == ProcessingKind::ContextOutpaint) {
    VL_TRY_STATUS(validate_expansion_context(resolved.modelId, *request.references));
  }

  // From here the temporary layout file of an expansion exists; it goes when `expansion` does, on every way out.
  std::optional<PreparedExpansion> expansion;
  if (kind == ProcessingKind::Expansion) {
    expansion = VL_TRY(prepare_expansion_reference(request.reference, *request.expansion, resolved.modelId,
                                                   request.resolution, prompt));
  }
  // An expansion archives the edited image alone, even if references were given. The other kinds
  // archive the given references, or the edited image when there are none.
  const std::vector<MediaReference> archived =
      kind != ProcessingKind::Expansion && request.references && !request.references->empty()
          ? *request.references
          : std::vector<MediaReference>{request.reference};
  // The edited image was checked at the start; this covers the references that came with the
  // request.
  for (const MediaReference& reference : archived) {
    if (reference.kind != "image") return fail_message("图片预置只能读取图片素材。");
  }
  std::vector<MediaReference> sent =
      expansion ? expansion_upload_references(request.reference, expansion->layout, resolved.modelId) : archived;
  std::string sent_prompt = expansion ? expansion->prompt : prompt;
  std::string sent_size = request.size;
  // A service that takes a separate mask gets the layout alone with the mask, and its answer is merged.
  std::optional<Image> mask;
  // Both conditions count: the service has to want a separate mask, and the request has to be one
  // of the two expansions.
  const bool masked = run.requester.expansion_mask == ExpansionMask::Separate &&
                      (kind == ProcessingKind::Expansion || kind == ProcessingKind::ContextOutpaint);
  if (masked && expansion) {
    const ExpansionGeometry& frame = expansion->geometry;
    // The feather is worked out from the shorter side of the placed image, so for 1200 by 800 it
    // is based on 800.
    mask = node_mask({frame.canvas_width, frame.canvas_height},
                     {frame.x, frame.y, frame.image_width, frame.image_height},
                     mask_feather(std::min(frame.image_width, frame.image_height)));
    sent = {expansion->layout};
    // Built from the checked prompt, not from the expansion's own, which belongs to the path
    // without a mask.
    sent_prompt = seedance_json_image::mask_prompt(prompt);
    // The size becomes the canvas itself: 1920 by 1080 is sent as "1920:1080" in place of the size
    // asked for.
    sent_size = fill_text("{}:{}", {std::to_string(frame.canvas_width), std::to_string(frame.canvas_height)});
  } else if (masked) {
    // The three images are layout, mask and full original, in that order. The mask has to be
    // decoded before the list is cut down to the layout.
    mask = VL_TRY(decode_reference_image(sent[1]));
    sent = {sent[0]};
    sent_size = fill_text("{}:{}", {std::to_string(mask->width), std::to_string(mask->height)});
  }

  // Expansions do not follow the user's upload optimisation setting; the other kinds do.
  const std::string upload_mode = expands ? std::string("original") : run.settings.uploadOptimization;
  ImageCall call = run.call(sent_prompt, sent, sent_size, request.resolution, upload_mode);
  call.task_capability = std::nullopt;
  // The call only points at the mask, and later at the uploaded links, so both are kept in
  // variables that outlive the request.
  if (mask) call.mask = &*mask;
  // Runs before the first upload and judges the size the user chose, not the one worked out for a
  // mask.
  VL_TRY_STATUS(run.refuse_early({&call, 1}, request.size, request.resolution));

  std::vector<std::string> uploaded;
  if (run.requester.references == ReferenceHandOver::UploadedFirst) {
    const ReferenceUploads order =
        kind == ProcessingKind::LayerAction ? ReferenceUploads::AllAtOnce : ReferenceUploads::OneAfterAnother;
    // The result is held unopened so that the layout file is removed after a failed upload as well
    // as after a good one.
    auto links = upload_call_references(call, "image", order);
    if (expansion) expansion->file.remove();  // the service has its copy; the task needs only the links
    uploaded = VL_TRY(std::move(links));
    call.uploaded_references = &uploaded;
  }
  auto generated = run.requester.request(call);
  // For a service that reads the images during the request this is the first moment the layout can
  // go. The answer is checked afterwards, so a failure does not delay the removal.
  if (expansion) expansion->file.remove();
  if (!generated) return fail(generated.error());
  // Only an expansion prepared here is merged: the placed original goes back at its offset in the
  // canvas. A context outpaint is saved as the service returned it.
  if (masked && expansion) {
    const ExpansionGeometry& frame = expansion->geometry;
    generated->bytes = VL_TRY(merge_node(generated->bytes, {frame.canvas_width, frame.canvas_height}, expansion->placed,
                                         frame.x, frame.y,
                                         merge_feather(std::min(frame.image_width, frame.image_height))));
  }

  const MediaReference output = VL_TRY(save_edited_reference_image(
      request.reference, generated->bytes, effective_output_directory(run.settings), edited_kind(kind)));
  // An archive prompt that was given wins even when it is empty; otherwise the text actually sent
  // is recorded.
  const std::string& archive_prompt = request.archivePrompt ? *request.archivePrompt : sent_prompt;
  // The archive records the size and resolution as requested, even where a mask made the call use
  // the canvas size.
  return run.archive(archived).save(output, *generated, archive_prompt, resolved.modelId, request.size,
                                    request.resolution, expands ? "expansion" : "edit");
}

}  // namespace velmora
