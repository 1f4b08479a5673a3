/*
 * Produces small media files with GStreamer and reads back their basic properties. The two
 * generators only compose a pipeline description in gst-launch syntax; one shared runner builds
 * it, blocks until it ends and turns failure into an exception. `discover_media` is separate and
 * inspects a finished file, so a generator must have returned before its output is examined.
 */
#include "support/timeline_media.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <cmath>
#include <stdexcept>

namespace velmora::testing {

void run_pipeline_description(const std::string& description) {
  // Repeated calls are harmless, so each entry point initialises GStreamer itself and callers need
  // no set-up.
  gst_init(nullptr, nullptr);
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  // The missing pipeline decides, not `error`: the parser can report a recoverable problem and
  // still return a pipeline, in which case the error is just freed.
  if (!pipeline) {
    std::string text = error ? error->message : "?";
    if (error) g_error_free(error);
    throw std::runtime_error("cannot build " + description + ": " + text);
  }
  if (error) g_error_free(error);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Waits without a time limit, so the description must end by itself, as a source with
  // `num-buffers` does. End of stream arrives once the sinks have finished, by which time the
  // muxer has completed the file.
  GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool failed = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
  gst_message_unref(message);
  gst_object_unref(bus);
  // An element must be back in the NULL state before its last reference is dropped. The exception
  // comes after this clean-up, so a failed run releases everything too.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (failed) throw std::runtime_error("pipeline failed: " + description);
}

void make_test_video(const std::filesystem::path& path, const TestVideo& video) {
  // Length is set by counting buffers: 2 seconds at 30 frames per second gives 60 frames, after
  // which the source ends the stream.
  const long frames = std::lround(video.seconds * video.frame_rate);
  const long audio_buffers = std::lround(video.seconds * 48000 / 1024);
  std::string description =
      "videotestsrc pattern=ball num-buffers=" + std::to_string(frames) + " ! video/x-raw,format=I420,width=" +
      std::to_string(video.width) + ",height=" + std::to_string(video.height) +
      ",framerate=" + std::to_string(video.frame_rate) +
      "/1 ! x264enc speed-preset=ultrafast key-int-max=30 ! h264parse ! mp4mux name=mux ! filesink location=\"" +
      path.string() + "\"";
  // The muxer was named `mux` above so that this second branch can link to it with `mux.`; without
  // sound the file holds just the video track.
  if (video.with_sound) {
    description += " audiotestsrc num-buffers=" + std::to_string(audio_buffers) +
                   " samplesperbuffer=1024 ! audio/x-raw,rate=48000,channels=2 ! audioconvert ! avenc_aac ! mux.";
  }
  run_pipeline_description(description);
}

void make_test_audio(const std::filesystem::path& path, double seconds) {
  // Whole buffers only, so the length is rounded: 2 seconds is 93.75 buffers, which becomes 94, or
  // 96256 samples and about 2.005 seconds.
  const long buffers = std::lround(seconds * 48000 / 1024);
  run_pipeline_description("audiotestsrc freq=660 samplesperbuffer=1024 num-buffers=" + std::to_string(buffers) +
                           " ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! wavenc ! filesink location=\"" +
                           path.string() + "\"");
}

MediaFacts discover_media(const std::filesystem::path& path) {
  gst_init(nullptr, nullptr);
  MediaFacts facts;
  GError* error = nullptr;
  // The discoverer gives up on a file after 30 seconds.
  GstDiscoverer* discoverer = gst_discoverer_new(30 * GST_SECOND, &error);
  if (!discoverer) throw std::runtime_error("no discoverer");
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
  g_free(uri);
  // A discovery error does not throw; fields that could not be read keep the defaults of
  // `MediaFacts`.
  if (error) g_error_free(error);
  if (info) {
    facts.duration_ns = static_cast<std::int64_t>(gst_discoverer_info_get_duration(info));
    GList* videos = gst_discoverer_info_get_video_streams(info);
    if (videos) {
      auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
      facts.width = static_cast<int>(gst_discoverer_video_info_get_width(video));
      facts.height = static_cast<int>(gst_discoverer_video_info_get_height(video));
      // These caps are an owned reference. The name belongs to them, so it is copied into the
      // string before the unref.
      GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(video));
      facts.video_caps = gst_structure_get_name(gst_caps_get_structure(caps, 0));
      gst_caps_unref(caps);
    }
    gst_discoverer_stream_info_list_free(videos);
    GList* audios = gst_discoverer_info_get_audio_streams(info);
    if (audios) {
      GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(audios->data));
      const GstStructure* structure = gst_caps_get_structure(caps, 0);
      facts.audio_caps = gst_structure_get_name(structure);
      int version = 0;
      // Tells apart formats sharing the name `audio/mpeg`: AAC with version 4 becomes
      // `audio/mpeg,4`. Raw audio has no such field and keeps the bare name.
      if (gst_structure_get_int(structure, "mpegversion", &version)) facts.audio_caps += "," + std::to_string(version);
      gst_caps_unref(caps);
    }
    // Frees the stream infos along with the list, so nothing taken from it may be used afterwards.
    gst_discoverer_stream_info_list_free(audios);
    gst_discoverer_info_unref(info);
  }
  g_object_unref(discoverer);
  return facts;
}

}  // namespace velmora::testing
