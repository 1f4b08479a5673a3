#pragma once

// Finished videos on disk: one folder per task under the output folder with "video.mp4" and the task's
// "parameters.json", and copies of a finished video wherever the user chooses.
//
// Videos are large, so a download streams to "<name>.part" beside its final name and is renamed only when the
// whole body arrived: a failed or empty download never replaces a video saved earlier.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/http_client.h"
#include "core/time.h"
#include "records/video_task.h"
#include "video/media_hand_over.h"

namespace velmora {

// A runaway answer ends here instead of filling the disk.
inline constexpr std::size_t kMaxVideoDownloadBytes = std::size_t{8} * 1024 * 1024 * 1024;

// "<stamp>-<safe title>-<first 8 ASCII letters or digits of the id>", the stamp in the offset `createdAt`
// carries (the current UTC time when it does not read).
std::string result_folder_name(const VideoTask& task, FileNameRule safe_name,
                               SystemTime now = std::chrono::system_clock::now());

// The task as its parameters file holds it: every key, absent values as null, two-space indent.
std::string task_parameters_json(const VideoTask& task);

// The answer of a download: its status, how many body bytes reached the file and whether they make a video.
struct StreamedDownload {
  std::uint16_t status = 0;
  std::uint64_t bytes = 0;
  bool video = false;
};

// Whether the open file is laid out as a video container: an MP4/QuickTime file whose top-level boxes include
// `moov` (the index a player needs), or a Matroska/WebM file. Services answer an HTML error page or a cut file
// with a success status often enough that the status alone says nothing. Reads a few bytes per top-level box, at
// most a fixed number of boxes.
bool is_video_container(int fd);

// Asked between the pieces of a download; false ends it as a failure (the task went away meanwhile).
using DownloadStillWanted = std::function<bool()>;

// Sends the request and streams a 2xx body into `destination` through "<destination>.part", flushed to disk
// before the rename. A non-2xx answer, an empty body, a body that is not a video or any failure leaves
// `destination` as it was. At most `kMaxVideoDownloadBytes` are taken.
Result<StreamedDownload> stream_download_to_file(const HttpClient& http, HttpRequest request,
                                                 const std::filesystem::path& destination,
                                                 const DownloadStillWanted& still_wanted = {});

// Downloads a finished task's video into its result folder under `output_directory` and writes its parameters
// file beside it; answers the path of "video.mp4".
Result<std::string> save_task_result(const HttpClient& http, HttpRequest request, const VideoTask& task,
                                     const std::filesystem::path& output_directory, FileNameRule safe_name,
                                     const DownloadStillWanted& still_wanted = {});

}  // namespace velmora
