/*
 * Turns a timeline plan into an MP4 file by building a GStreamer editing timeline and running it
 * through an encoding pipeline. render_timeline drives it: it checks the system, opens the
 * sources, lays out the clips layer by layer, runs the pipeline into a temporary file and moves
 * that file onto the target once the run has finished. Work with the editing services happens
 * inside an EditingScope, which holds a process-wide mutex and makes a private main context
 * current on the thread. Sources and clips must be handled within that scope, because
 * request_asset waits on the same private context.
 */
#include "timeline/timeline_render.h"

#include <ges/ges.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/fs.h"

namespace velmora {
namespace {

// Works for any GObject, GStreamer's own objects included. The unique_ptr skips it for null, so a
// failed lookup can be wrapped without a check.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Holds exactly one full reference. Objects that start out floating must be sunk with
// gst_object_ref_sink before they are wrapped, or the reference released here would not be the
// holder's own.
template <class T>
using Owned = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// Takes ownership of `error` and frees it, so a caller must not touch it afterwards. The text is
// copied out first, giving for instance "bad media path: " followed by the library's message.
AppError render_error(std::string_view what, GError* error = nullptr) {
  std::string text(what);
  if (error) {
    text += ": ";
    text += error->message;
    g_error_free(error);
  }
  return AppError::Message(std::move(text));
}

// The lookup returns a reference, which the wrapper releases at once. It reads the plugin
// registry, so GStreamer must have been initialised before.
bool has_element(const char* name) {
  Owned<GstElementFactory> factory(gst_element_factory_find(name));
  return factory != nullptr;
}

bool has_any_element(std::initializer_list<const char*> names) {
  return std::ranges::any_of(names, has_element);
}

// The editing services bind their media discovery to the main context that is current where they start, and
// wait on it while a source is read. The window's thread owns the default context, so every use of them here
// happens inside a context of their own, one render at a time.
GMainContext* editing_context() {
  // Created on first use and kept for the life of the process, because the services stay bound to
  // it after they have started.
  static GMainContext* context = g_main_context_new();
  return context;
}
std::mutex editing_mutex;

// The mutex is not recursive, so a thread that already holds one scope must not open a second one,
// not even through a helper.
class EditingScope {
 public:
  // The lock is taken in the initialiser list, before the push, since a main context can be the
  // current one of a single thread at a time.
  EditingScope() : lock_(editing_mutex) { g_main_context_push_thread_default(editing_context()); }
  // The context is popped in the destructor's body. The lock member is released only after that,
  // so the next thread finds the context free.
  ~EditingScope() { g_main_context_pop_thread_default(editing_context()); }
  EditingScope(const EditingScope&) = delete;
  EditingScope& operator=(const EditingScope&) = delete;

 private:
  std::scoped_lock<std::mutex> lock_;
};

// The framework is set up once per process, inside the editing scope.
Status initialise_editing_services() {
  // The result is remembered along with the flag: after a failed start, later calls report the
  // same failure without trying again.
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    ready = gst_init_check(nullptr, nullptr, &error) && ges_init();
    if (error) g_error_free(error);
  });
  if (!ready) return fail_message("GStreamer editing services could not start");
  return {};
}

constexpr double kAudioRate = 48000;

// The caller owns the returned profile and must unref it. Adding a stream profile to the container
// hands that profile over, so only the caps are released here, once the constructors have taken
// what they need from them.
GstEncodingProfile* mp4_profile(const TimelineRenderPlan& plan) {
  GstCaps* container_caps = gst_caps_from_string("video/quicktime,variant=iso");
  GstEncodingContainerProfile* container =
      gst_encoding_container_profile_new("mp4", nullptr, container_caps, nullptr);
  gst_caps_unref(container_caps);

  GstCaps* video_caps = gst_caps_from_string("video/x-h264");
  // 4:2:0 keeps the stream in the profiles every player decodes.
  GstCaps* video_restriction = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                                   G_TYPE_INT, plan.width, "height", G_TYPE_INT, plan.height,
                                                   "framerate", GST_TYPE_FRACTION, plan.frame_rate, 1, nullptr);
  GstEncodingVideoProfile* video = gst_encoding_video_profile_new(video_caps, nullptr, video_restriction, 0);
  gst_caps_unref(video_caps);
  gst_caps_unref(video_restriction);
  gst_encoding_container_profile_add_profile(container, GST_ENCODING_PROFILE(video));

  GstCaps* audio_caps = gst_caps_from_string("audio/mpeg,mpegversion=4");
  GstEncodingAudioProfile* audio = gst_encoding_audio_profile_new(audio_caps, nullptr, nullptr, 0);
  gst_caps_unref(audio_caps);
  gst_encoding_container_profile_add_profile(container, GST_ENCODING_PROFILE(audio));
  return GST_ENCODING_PROFILE(container);
}

// The encoders are found by the encoding profile; their rates are set here as each one joins the pipeline.
struct EncoderSettings {
  std::int64_t video_bits_per_second = 0;
};

// Called for elements that join the pipeline at any depth, so most are passed over by name. `data`
// points at the caller's EncoderSettings, which must stay alive while the pipeline runs.
void tune_encoder(GstBin*, GstBin*, GstElement* element, gpointer data) {
  const auto& settings = *static_cast<const EncoderSettings*>(data);
  GstElementFactory* factory = gst_element_get_factory(element);
  // Elements built without a factory have no name to compare.
  if (!factory) return;
  const std::string name = GST_OBJECT_NAME(factory);
  if (name == "x264enc") {
    // x264enc counts in kilobits per second while openh264enc counts in bits: 10,368,000 bit/s
    // becomes 10368 here and stays 10368000 there.
    g_object_set(element, "bitrate", static_cast<guint>(settings.video_bits_per_second / 1000), nullptr);
    gst_util_set_object_arg(G_OBJECT(element), "speed-preset", "veryfast");
  } else if (name == "openh264enc") {
    g_object_set(element, "bitrate", static_cast<guint>(settings.video_bits_per_second), nullptr);
  } else if (name == "avenc_aac" || name == "voaacenc" || name == "fdkaacenc") {
    // 192 kbit/s for the stereo sound, whichever of the AAC encoders was picked.
    g_object_set(element, "bitrate", 192000, nullptr);
  }
}

// The library's own synchronous request spins the process's default context, which the window's thread owns;
// this one waits on the editing context instead.
GESUriClipAsset* request_asset(const char* uri, GError** error) {
  // Lives on this stack frame while the callback writes to it, which holds because the loop below
  // does not return before the callback has run.
  struct Request {
    GMainLoop* loop;
    GESAsset* asset = nullptr;
    GError* error = nullptr;
  } request{g_main_loop_new(editing_context(), FALSE)};
  ges_asset_request_async(
      GES_TYPE_URI_CLIP, uri, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        auto& request = *static_cast<Request*>(data);
        request.asset = ges_asset_request_finish(result, &request.error);
        g_main_loop_quit(request.loop);
      },
      &request);
  g_main_loop_run(request.loop);
  g_main_loop_unref(request.loop);
  if (!request.asset) {
    *error = request.error;
    return nullptr;
  }
  // An asset was delivered, so an error that came along with it is dropped rather than leaked.
  if (request.error) g_error_free(request.error);
  return GES_URI_CLIP_ASSET(request.asset);
}

struct SourceInfo {
  GESUriClipAsset* asset = nullptr;  // owned by `Sources`
  // The width as displayed, corrected for the pixel shape. Both sides stay 0 when the file has no
  // video stream, and place_picture then falls back to the whole frame.
  int width = 0;
  int height = 0;
};

// Opens each file at most once per render, however many clips use it, because reading a source is
// slow. It owns the assets and must outlive the building of the timeline.
class Sources {
 public:
  ~Sources() {
    for (auto& [path, info] : by_path_) g_object_unref(info.asset);
  }

  Result<SourceInfo> get(const std::string& path) {
    // Only successful reads are kept; a failed one ends the render anyway.
    if (auto found = by_path_.find(path); found != by_path_.end()) return found->second;
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    // render_error frees the error, and there is no URI to free on this path.
    if (!uri) return fail(render_error("bad media path", error));
    GESUriClipAsset* asset = request_asset(uri, &error);
    g_free(uri);
    if (!asset) return fail(render_error("cannot read " + path, error));
    SourceInfo info{.asset = asset};
    GstDiscovererInfo* discovered = ges_uri_clip_asset_get_info(asset);
    GList* streams = discovered ? gst_discoverer_info_get_video_streams(discovered) : nullptr;
    if (streams) {
      auto* video = GST_DISCOVERER_VIDEO_INFO(streams->data);
      // Non-square pixels are folded into the width, so that the later placement can assume square
      // ones: 720x576 with a pixel ratio of 64/45 becomes 1024x576. The lower bound of 1 keeps a
      // zero ratio from dividing by zero or wiping out the width.
      const guint par_n = std::max(1u, gst_discoverer_video_info_get_par_num(video));
      const guint par_d = std::max(1u, gst_discoverer_video_info_get_par_denom(video));
      info.width = static_cast<int>(gst_discoverer_video_info_get_width(video) * par_n / par_d);
      info.height = static_cast<int>(gst_discoverer_video_info_get_height(video));
    }
    gst_discoverer_stream_info_list_free(streams);
    // From here on the map holds the asset's reference; the copy returned to the caller merely
    // borrows it.
    by_path_.emplace(path, info);
    return info;
  }

 private:
  std::map<std::string, SourceInfo> by_path_;
};

// Sets a numeric child property whatever its number type (the pitch element's rate is a float, videorate's a
// double).
bool set_number_property(GESTimelineElement* element, const char* name, double value) {
  GParamSpec* spec = nullptr;
  // A successful lookup hands over a reference to the spec, which is released at the end.
  if (!ges_timeline_element_lookup_child(element, name, nullptr, &spec)) return false;
  GValue given = G_VALUE_INIT;
  GValue wanted = G_VALUE_INIT;
  g_value_init(&given, G_TYPE_DOUBLE);
  g_value_set_double(&given, value);
  // The target value takes the property's own type, so the transform does the conversion from
  // double.
  g_value_init(&wanted, spec->value_type);
  const bool set = g_value_transform(&given, &wanted) && ges_timeline_element_set_child_property(element, name, &wanted);
  g_value_unset(&given);
  g_value_unset(&wanted);
  g_param_spec_unref(spec);
  return set;
}

Status add_clip(GESLayer* layer, const PlannedClip& planned, PlannedLayer::Kind kind, const TimelineRenderPlan& plan,
                Sources& sources, std::vector<TimeSpan>& filled) {
  // The first clip that uses a file pays for reading it; later ones get the cached entry.
  const SourceInfo source = VL_TRY(sources.get(planned.path));
  const bool picture = kind == PlannedLayer::Kind::Picture;
  const GESTrackType type = picture ? GES_TRACK_TYPE_VIDEO : GES_TRACK_TYPE_AUDIO;
  // A file placed on the wrong sort of track, such as a sound file on a picture track, stops the
  // render with a message naming it instead of leaving a silent gap.
  if (!(ges_clip_asset_get_supported_formats(GES_CLIP_ASSET(source.asset)) & type)) {
    return fail_message((picture ? "no picture in " : "no sound in ") + planned.path);
  }
  // A clip may ask for a little more than the file holds (its length as the page read it): it ends with the file.
  TimelineNs source_length = planned.source_length;
  const GstClockTime file_length = ges_uri_clip_asset_get_max_duration(source.asset);
  if (GST_CLOCK_TIME_IS_VALID(file_length)) {
    // With a start at 1 s in a file of 5 s, at most 4 s are left, even if the plan asks for 4.02
    // s.
    source_length = std::min<TimelineNs>(source_length, static_cast<TimelineNs>(file_length) - planned.in_point);
  }
  // The clip starts at or after the file's real end. It is left out, and the render goes on
  // without it.
  if (source_length <= 0) return {};
  // Speeds this close to 1 need no effect, and the clip keeps its source length.
  const bool rated = std::abs(planned.rate - 1.0) > 1e-6;
  // Until the speed effect is in place, a clip can be no longer than its source. At double speed 4
  // s of source go in at their final 2 s; at half speed they go in at 4 s and are stretched to 8 s
  // further down. The track type limits the clip to picture or sound, so a film on a picture track
  // brings no sound with it.
  GESClip* clip = ges_layer_add_asset(layer, GES_ASSET(source.asset), planned.start, planned.in_point,
                                      rated ? std::min(source_length, planned.timeline_length) : source_length, type);
  if (!clip) return fail_message("cannot place " + planned.path + " on the timeline");
  auto* element = GES_TIMELINE_ELEMENT(clip);
  if (rated) {
    // The sound changes pitch with its speed, as the editor's preview plays it.
    GESEffect* effect = ges_effect_new(picture ? "videorate" : "pitch");
    const bool sped = effect && ges_container_add(GES_CONTAINER(clip), GES_TIMELINE_ELEMENT(effect)) &&
                      set_number_property(GES_TIMELINE_ELEMENT(effect), "rate", planned.rate);
    if (!sped) {
      return fail_message("cannot set the speed of " + planned.path);
    }
    // The file's end as the track elements see it can fall a little short of the asset's length; the clip
    // then ends with the file rather than failing.
    TimelineNs length = std::max<TimelineNs>(1, static_cast<TimelineNs>(source_length / planned.rate));
    const GstClockTime limit = ges_clip_get_duration_limit(clip);
    if (GST_CLOCK_TIME_IS_VALID(limit)) length = std::min<TimelineNs>(length, static_cast<TimelineNs>(limit));
    if (!ges_timeline_element_set_duration(element, length)) {
      return fail_message("cannot change the speed of " + planned.path);
    }
  }
  if (picture) {
    const PlacedPicture placed = place_picture(source.width, source.height, plan.width, plan.height, plan.fit);
    ges_timeline_element_set_child_properties(element, "posx", placed.x, "posy", placed.y, "width", placed.width,
                                              "height", placed.height, nullptr);
    // Only a picture that covers the whole frame hides the background. One with bars is not
    // recorded, so the background is drawn behind it.
    if (fills_frame(placed, plan.width, plan.height)) {
      // The span is read back from the element rather than taken from the plan: the clip may have
      // been shortened, and the background must fill what it no longer covers.
      const auto start = static_cast<TimelineNs>(ges_timeline_element_get_start(element));
      filled.push_back({start, start + static_cast<TimelineNs>(ges_timeline_element_get_duration(element))});
    }
  } else {
    ges_timeline_element_set_child_properties(element, "volume", planned.volume, nullptr);
  }
  return {};
}

// Expects a layer below all the pictures. An empty list of spans places nothing and succeeds.
Status add_background(GESLayer* layer, const std::vector<TimeSpan>& spans) {
  Owned<GESAsset> asset(ges_asset_request(GES_TYPE_TEST_CLIP, nullptr, nullptr));
  if (!asset) return fail_message("no background source");
  for (const auto& span : spans) {
    // Asks for picture alone, so the test source adds no sound to the mix.
    GESClip* clip = ges_layer_add_asset(layer, asset.get(), span.start, 0, span.end - span.start, GES_TRACK_TYPE_VIDEO);
    if (!clip) return fail_message("cannot place the background");
    ges_test_clip_set_vpattern(GES_TEST_CLIP(clip), GES_VIDEO_TEST_PATTERN_SOLID);
    ges_timeline_element_set_child_properties(GES_TIMELINE_ELEMENT(clip), "foreground-color",
                                              static_cast<guint>(kTimelineBackgroundArgb), nullptr);
  }
  return {};
}

// The order of the steps matters: track formats first, then the planned layers, then the
// background, which needs the spans that all the clips before it have covered.
Result<Owned<GESTimeline>> build_timeline(const TimelineRenderPlan& plan, Sources& sources) {
  Owned<GESTimeline> timeline(GES_TIMELINE(gst_object_ref_sink(ges_timeline_new_audio_video())));
  for (GList* item = ges_timeline_get_tracks(timeline.get()); item; item = item->next) {
    GESTrack* track = GES_TRACK(item->data);
    // Fixes the format the tracks are mixed in, so sources of other sizes, frame rates or sample
    // rates are converted before they meet. The picture caps use the same size and frame rate as
    // mp4_profile.
    GstCaps* caps = GES_IS_VIDEO_TRACK(track)
                        ? gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, plan.width, "height", G_TYPE_INT,
                                              plan.height, "framerate", GST_TYPE_FRACTION, plan.frame_rate, 1,
                                              "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr)
                        : gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, static_cast<int>(kAudioRate),
                                              "channels", G_TYPE_INT, 2, nullptr);
    ges_track_set_restriction_caps(track, caps);
    gst_caps_unref(caps);
    gst_object_unref(track);
  }
  // Layers stack by priority, the first appended on top: the editor's first picture track covers the others,
  // and the background lies under everything.
  std::vector<TimeSpan> filled;
  for (const auto& planned : plan.layers) {
    GESLayer* layer = ges_timeline_append_layer(timeline.get());
    // The first clip that cannot be placed ends the build, and the half-built timeline is released
    // on the way out.
    for (const auto& clip : planned.clips) VL_TRY_STATUS(add_clip(layer, clip, planned.kind, plan, sources, filled));
  }
  VL_TRY_STATUS(add_background(ges_timeline_append_layer(timeline.get()), uncovered_spans(filled, plan.duration)));
  // Edits take effect only with a commit; the synchronous form returns once the timeline has taken
  // them up.
  if (!ges_timeline_commit_sync(timeline.get())) return fail_message("the timeline could not be prepared");
  return timeline;
}

// The parse hands out copies of both texts, so both are freed here. The debug text is not passed
// on to the user.
std::string bus_error_text(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  g_free(debug);
  return text;
}

// Runs the pipeline to its end, or until `stop` is asked for, reporting how far it is.
Result<RenderOutcome> run_pipeline(GstElement* pipeline, TimelineNs duration, const RenderProgress& progress,
                                   const std::stop_token& stop) {
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    return fail_message("the export pipeline could not start");
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  // Reaching the end of the stream leaves this value untouched; the other two ways out of the loop
  // overwrite it.
  Result<RenderOutcome> outcome = RenderOutcome::Finished;
  for (;;) {
    if (stop.stop_requested()) {
      outcome = RenderOutcome::Stopped;
      break;
    }
    // Reads the bus directly, so no main loop has to run. The wait of 200 ms sets both the pace of
    // the progress reports and the longest delay before a stop request is noticed.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 200 * GST_MSECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message) {
      const bool finished = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
      if (!finished) outcome = fail_message("export failed: " + bus_error_text(message));
      gst_message_unref(message);
      break;
    }
    // Right after the start the position may not be known yet; that round then goes by without a
    // report. At 3 s of a 12 s film the report is 0.25.
    gint64 position = 0;
    if (progress && gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) && duration > 0) {
      progress(std::clamp(static_cast<double>(position) / static_cast<double>(duration), 0.0, 1.0));
    }
  }
  gst_object_unref(bus);
  // Shuts the pipeline down before returning, so the output file is no longer being written when
  // the caller renames or removes it.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  return outcome;
}

}  // namespace

Status check_timeline_render_support() {
  {
    // The scope ends with this block. render_timeline opens its own one right after this check,
    // and would block on the mutex if this one were still held.
    EditingScope scope;
    VL_TRY_STATUS(initialise_editing_services());
  }
  // Collects all the gaps before reporting, so that one message names everything to install.
  std::vector<std::string> missing;
  // One encoder of each group is enough. The names match those in tune_encoder: an encoder added
  // here but not there would run at its default rate.
  if (!has_any_element({"x264enc", "openh264enc"})) missing.emplace_back("H.264 encoder (x264enc)");
  if (!has_any_element({"avenc_aac", "voaacenc", "fdkaacenc"})) missing.emplace_back("AAC encoder (avenc_aac)");
  for (const char* name : {"mp4mux", "compositor", "audiomixer", "videorate", "pitch", "nlecomposition"}) {
    if (!has_element(name)) missing.emplace_back(name);
  }
  if (missing.empty()) return {};
  std::string text = "missing GStreamer elements:";
  for (const auto& name : missing) text += " " + name;
  return fail_message(std::move(text));
}

Result<RenderOutcome> render_timeline(const TimelineRenderPlan& plan, const std::filesystem::path& target,
                                      const RenderProgress& progress, std::stop_token stop) {
  VL_TRY_STATUS(check_timeline_render_support());
  // Declared before the sources, the timeline and the pipeline, so it is destroyed after them and
  // they are released while the editing context is still current.
  EditingScope scope;
  Sources sources;
  auto timeline = VL_TRY(build_timeline(plan, sources));
  // Beside the target, hence on the same file system, which lets the final step be a rename rather
  // than a copy.
  const std::filesystem::path partial = temporary_sibling(target);
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(partial.c_str(), &error);
  if (!uri) return fail(render_error("bad export path", error));
  Owned<GESPipeline> pipeline(GES_PIPELINE(gst_object_ref_sink(ges_pipeline_new())));
  GstEncodingProfile* profile = mp4_profile(plan);
  // The pipeline takes over the timeline reference it is given. The extra reference leaves the
  // local owner with its own to release.
  const bool ready = ges_pipeline_set_timeline(pipeline.get(), GES_TIMELINE(g_object_ref(timeline.get()))) &&
                     ges_pipeline_set_render_settings(pipeline.get(), uri, profile) &&
                     ges_pipeline_set_mode(pipeline.get(), GES_PIPELINE_MODE_RENDER);
  g_free(uri);
  gst_encoding_profile_unref(profile);
  if (!ready) return fail_message("the export pipeline could not be set up");
  EncoderSettings settings{.video_bits_per_second = export_video_bit_rate(plan.width, plan.height)};
  // Connected before the pipeline starts, so that encoders added during the start are tuned too.
  g_signal_connect(pipeline.get(), "deep-element-added", G_CALLBACK(tune_encoder), &settings);

  auto ran = run_pipeline(GST_ELEMENT(pipeline.get()), plan.duration, progress, stop);
  // An unfinished film is deleted. Failure to delete it is ignored, so that the caller sees the
  // render's own outcome.
  if (!ran || *ran == RenderOutcome::Stopped) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return ran;
  }
  VL_TRY_STATUS(replace_with_temporary(partial, target));
  // The last poll usually came a little before the end, so completion is reported here, and only
  // after the file is in place.
  if (progress) progress(1.0);
  return RenderOutcome::Finished;
}

}  // namespace velmora
