// Text models: search, dialogue transcription, reverse analysis (key frames saved included), script rewrite, the
// detail-page agent and prompt optimisation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_state.h"
#include "lib/argument_records.h"
#include "lib/command_table.h"
#include "media/file_names.h"
#include "records/settings.h"
#include "text/detail_page_agent.h"
#include "text/felo_search.h"
#include "text/prompt_optimization.h"
#include "text/reverse_analysis.h"
#include "text/reverse_key_frame.h"
#include "text/reverse_transcription.h"

namespace velmora {

// The query is required, so a call without it is refused before the search starts.
struct SearchFeloArguments {
  std::string query;
};

template <>
struct RecordSchema<SearchFeloArguments> {
  using R = SearchFeloArguments;
  static constexpr std::string_view name = "SearchFeloArguments";
  static inline const auto fields = std::make_tuple(required("query", &R::query));
};

// Hands the query on unchanged. An error from the search leaves through VL_TRY, so encode_json
// only ever sees a finished result.
Result<Json> run_search_felo(CommandContext& context, const SearchFeloArguments& args) {
  return encode_json(VL_TRY(search_felo_with_state(context.state.service_access(), args.query)));
}

// The member names are spelled like the JSON keys the page sends. The keys themselves are the
// strings in the schema below, so renaming a member alone does not change what the page must send.
struct TranscribeVideoDialogueArguments {
  std::string videoPath;
  std::string speechModel;
  std::optional<std::string> modelRecordId;
};

template <>
struct RecordSchema<TranscribeVideoDialogueArguments> {
  using R = TranscribeVideoDialogueArguments;
  static constexpr std::string_view name = "TranscribeVideoDialogueArguments";
  // modelRecordId is the only argument that may be missing; speechModel must be sent even when a
  // record id is given.
  static inline const auto fields =
      std::make_tuple(required("videoPath", &R::videoPath), required("speechModel", &R::speechModel),
                      optional("modelRecordId", &R::modelRecordId));
};

Result<Json> run_transcribe_video_dialogue(CommandContext& context, const TranscribeVideoDialogueArguments& args) {
  // Filled by position. videoPath and speechModel are both strings, so swapping them would still
  // compile and send the path as the model name.
  const TranscriptionRequest request{args.videoPath, args.speechModel, args.modelRecordId};
  // The result goes straight into a Json value, without encode_json, which the handlers with
  // structured results use.
  return Json(VL_TRY(transcribe_video_dialogue(context.state.service_access(), request)));
}

// The zeros only initialise the members. The schema requires frameIndex and total, so a call that
// omits one is refused and does not run with 0.
struct AnalyzeVideoReverseFrameArguments {
  ReverseFrameInput frame;
  std::uint64_t frameIndex = 0;
  std::uint64_t total = 0;
  std::string visualModel;
  std::optional<std::string> modelRecordId;
  std::string promptTemplate;
};

template <>
struct RecordSchema<AnalyzeVideoReverseFrameArguments> {
  using R = AnalyzeVideoReverseFrameArguments;
  static constexpr std::string_view name = "AnalyzeVideoReverseFrameArguments";
  static inline const auto fields =
      std::make_tuple(required("frame", &R::frame), required("frameIndex", &R::frameIndex),
                      required("total", &R::total), required("visualModel", &R::visualModel),
                      optional("modelRecordId", &R::modelRecordId), required("promptTemplate", &R::promptTemplate));
};

Result<Json> run_analyze_video_reverse_frame(CommandContext& context, const AnalyzeVideoReverseFrameArguments& args) {
  // frameIndex and total are neighbours of the same type, so their order here is all that tells
  // them apart: a call with frameIndex 2 and total 8 must give {frame, 2, 8, ...}.
  const ReverseFrameAnalysisRequest request{args.frame,       args.frameIndex,    args.total,
                                            args.visualModel, args.modelRecordId, args.promptTemplate};
  return encode_json(VL_TRY(analyze_video_reverse_frame(context.state.service_access(), request)));
}

// The arguments of the frame analysis without total, since a single call here knows of no frame
// count.
struct AnalyzeImageReverseArguments {
  ReverseFrameInput frame;
  std::uint64_t frameIndex = 0;
  std::string visualModel;
  std::optional<std::string> modelRecordId;
  std::string promptTemplate;
};

template <>
struct RecordSchema<AnalyzeImageReverseArguments> {
  using R = AnalyzeImageReverseArguments;
  static constexpr std::string_view name = "AnalyzeImageReverseArguments";
  static inline const auto fields = std::make_tuple(
      required("frame", &R::frame), required("frameIndex", &R::frameIndex), required("visualModel", &R::visualModel),
      optional("modelRecordId", &R::modelRecordId), required("promptTemplate", &R::promptTemplate));
};

Result<Json> run_analyze_image_reverse(CommandContext& context, const AnalyzeImageReverseArguments& args) {
  // The request type is shared with the video frame analysis, so the total slot has to be filled:
  // the literal 0 stands there. A call with frameIndex 3 gives {frame, 3, 0, ...}. Leaving the 0
  // out would shift the later values by one place.
  const ReverseFrameAnalysisRequest request{args.frame,         args.frameIndex,   0, args.visualModel,
                                            args.modelRecordId, args.promptTemplate};
  return encode_json(VL_TRY(analyze_image_reverse(context.state.service_access(), request)));
}

// The whole request sits under one key, so the page sends {"request":{...}} and not the request's
// fields at the top level.
struct RunDetailPageAgentArguments {
  DetailPageAgentRequest request;
};

template <>
struct RecordSchema<RunDetailPageAgentArguments> {
  using R = RunDetailPageAgentArguments;
  static constexpr std::string_view name = "RunDetailPageAgentArguments";
  static inline const auto fields = std::make_tuple(required("request", &R::request));
};

// The doubled run_ is the handler prefix followed by the command's own name. The prefix keeps this
// handler apart from the service function run_detail_page_agent that it calls.
Result<Json> run_run_detail_page_agent(CommandContext& context, const RunDetailPageAgentArguments& args) {
  return encode_json(VL_TRY(run_detail_page_agent(context.state.service_access(), args.request)));
}

// transcript and visualPrompts are the material to rewrite and come from the page. This command
// does not transcribe or analyse anything itself, so the page has to have both before it calls.
struct RewriteVideoReverseScriptArguments {
  std::string transcript;
  std::vector<std::string> visualPrompts;
  std::string rewriteModel;
  std::optional<std::string> modelRecordId;
  std::string promptTemplate;
};

template <>
struct RecordSchema<RewriteVideoReverseScriptArguments> {
  using R = RewriteVideoReverseScriptArguments;
  static constexpr std::string_view name = "RewriteVideoReverseScriptArguments";
  static inline const auto fields =
      std::make_tuple(required("transcript", &R::transcript), required("visualPrompts", &R::visualPrompts),
                      required("rewriteModel", &R::rewriteModel), optional("modelRecordId", &R::modelRecordId),
                      required("promptTemplate", &R::promptTemplate));
};

Result<Json> run_rewrite_video_reverse_script(CommandContext& context, const RewriteVideoReverseScriptArguments& args) {
  // The order must follow the request's members: transcript, rewriteModel and promptTemplate are
  // all strings, and a swap would go unnoticed by the compiler. visualPrompts keeps the order in
  // which the page sent it.
  const ReverseScriptRequest request{args.transcript, args.visualPrompts, args.rewriteModel, args.modelRecordId,
                                     args.promptTemplate};
  // As with the transcription, the result becomes a Json value directly.
  return Json(VL_TRY(rewrite_video_reverse_script(context.state.service_access(), request)));
}

// Takes the video and its frames in one call, with a separate optional record id for the speech,
// visual and rewrite models. Only the speech model is also given by name; for the other two the
// record id is the only choice the page can express.
struct ReverseVideoPromptArguments {
  std::string videoPath;
  std::vector<ReverseFrameInput> frames;
  std::string speechModel;
  std::optional<std::string> speechModelRecordId;
  std::optional<std::string> visualModelRecordId;
  std::optional<std::string> rewriteModelRecordId;
};

template <>
struct RecordSchema<ReverseVideoPromptArguments> {
  using R = ReverseVideoPromptArguments;
  static constexpr std::string_view name = "ReverseVideoPromptArguments";
  // Each of the three record ids may be left out independently of the others. frames is required,
  // so the key must be present in the call.
  static inline const auto fields = std::make_tuple(
      required("videoPath", &R::videoPath), required("frames", &R::frames), required("speechModel", &R::speechModel),
      optional("speechModelRecordId", &R::speechModelRecordId),
      optional("visualModelRecordId", &R::visualModelRecordId),
      optional("rewriteModelRecordId", &R::rewriteModelRecordId));
};

Result<Json> run_reverse_video_prompt(CommandContext& context, const ReverseVideoPromptArguments& args) {
  // The three record ids share one type, so their order, speech then visual then rewrite, is what
  // keeps each with its own step. Check it against the request type whenever a member is added to
  // either side.
  const ReverseVideoPromptRequest request{args.videoPath,           args.frames,
                                          args.speechModel,         args.speechModelRecordId,
                                          args.visualModelRecordId, args.rewriteModelRecordId};
  return encode_json(VL_TRY(reverse_video_prompt(context.state.service_access(), request)));
}

// Both are required: the image travels inside the call as a data URL, and name is the page's
// proposal for the file name.
struct SaveVideoReverseFrameArguments {
  std::string dataUrl;
  std::string name;
};

template <>
struct RecordSchema<SaveVideoReverseFrameArguments> {
  using R = SaveVideoReverseFrameArguments;
  static constexpr std::string_view name = "SaveVideoReverseFrameArguments";
  static inline const auto fields = std::make_tuple(required("dataUrl", &R::dataUrl), required("name", &R::name));
};

Result<Json> run_save_video_reverse_frame(CommandContext& context, const SaveVideoReverseFrameArguments& args) {
  // The name comes from the page, so it passes through sanitize_filename before the saving code
  // sees it. Any new use of args.name as a file name needs the same step. Saving works on the
  // databases directly and, unlike the other commands here, does not take the service access.
  return encode_json(
      VL_TRY(save_video_reverse_frame(context.state.databases, args.dataUrl, sanitize_filename(args.name))));
}

struct OptimizePromptArguments {
  std::string prompt;
  std::string templateContent;
  std::string templateName;
  std::optional<std::string> modelRecordId;
  std::optional<std::string> optimizationKind;
  AppSettings settings;  // must read, but the stored settings decide
};

template <>
struct RecordSchema<OptimizePromptArguments> {
  using R = OptimizePromptArguments;
  static constexpr std::string_view name = "OptimizePromptArguments";
  // settings is required although the handler does not use it, so a page that stops sending it
  // would have its calls refused. Making the field optional here has to come before dropping it
  // there.
  static inline const auto fields =
      std::make_tuple(required("prompt", &R::prompt), required("templateContent", &R::templateContent),
                      required("templateName", &R::templateName), optional("modelRecordId", &R::modelRecordId),
                      optional("optimizationKind", &R::optimizationKind), required("settings", &R::settings));
};

Result<Json> run_optimize_prompt(CommandContext& context, const OptimizePromptArguments& args) {
  // optimization_kind_named receives the optional as it is, so a missing kind is settled there and
  // the handler needs no default of its own. args.settings is left out of the request; the service
  // access passed below is the only other input.
  const PromptOptimizationRequest request{args.prompt, args.templateContent, args.templateName, args.modelRecordId,
                                          optimization_kind_named(args.optimizationKind)};
  return Json(VL_TRY(optimize_prompt(context.state.service_access(), request)));
}

namespace {

// The Async path keeps this work off the window thread, where a slow model call would hold up the
// page's window. Only save_video_reverse_frame carries the ShowAnsweredFile grant, as it is the
// one command here that answers with a file it has just saved. The strings are the names the page
// calls, so changing one breaks its callers.
constexpr CommandEntry kTextCommands[] = {
    command<&run_search_felo>("search_felo", CommandPath::Async),
    command<&run_transcribe_video_dialogue>("transcribe_video_dialogue", CommandPath::Async),
    command<&run_analyze_video_reverse_frame>("analyze_video_reverse_frame", CommandPath::Async),
    command<&run_analyze_image_reverse>("analyze_image_reverse", CommandPath::Async),
    command<&run_run_detail_page_agent>("run_detail_page_agent", CommandPath::Async),
    command<&run_rewrite_video_reverse_script>("rewrite_video_reverse_script", CommandPath::Async),
    command<&run_reverse_video_prompt>("reverse_video_prompt", CommandPath::Async),
    command<&run_optimize_prompt>("optimize_prompt", CommandPath::Async),
    command<&run_save_video_reverse_frame>("save_video_reverse_frame", CommandPath::Async,
                                          CommandGrant::ShowAnsweredFile),
};

}  // namespace

// The table is private to this source, and this span is the way to reach it. The array has static
// storage, so the span never outlives it.
std::span<const CommandEntry> text_commands() { return kTextCommands; }

}  // namespace velmora
