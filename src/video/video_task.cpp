/*
 * Converts video tasks to and from JSON text, or from an already parsed value, by handing each
 * call to the shared record functions.
 */
#include "video/video_task.h"

namespace velmora {

std::string write_video_task_json(const VideoTask& task) { return write_record(task); }

std::string write_video_task_list_json(const std::vector<VideoTask>& tasks) { return write_record(tasks); }

Result<VideoTask> parse_video_task_json(std::string_view text) { return parse_record<VideoTask>(text); }

Decoded<VideoTask> read_video_task_value(const Json& value) { return read_record<VideoTask>(value); }

}  // namespace velmora
