/*
 * Turns the JSON answers of remote task services into task ids, error texts, output addresses, a
 * progress figure and a canonical status. Text fields go through first_present and then
 * first_present_text, which takes the value found there or gives none. Progress uses the same
 * lookup but falls back to the caller's previous figure. For the status, a true final flag is
 * settled by the error and output readers; without one, the status word or the caller's fallback
 * is normalized. The reader for Veo operations stands apart and looks at the top-level members
 * done and error.
 */
#include "services/task_responses.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>

#include "core/json_pointer.h"
#include "core/text.h"

namespace velmora {
namespace {

constexpr std::uint8_t kMaxProgress = 100;

// The value of the first pointer present in the answer, null included.
const Json* first_present(const Json& response, std::span<const std::string_view> pointers) {
  for (std::string_view pointer : pointers) {
    if (const Json* value = json_pointer_value(response, pointer)) return value;
  }
  return nullptr;
}

// The text of the first present pointer; a value there that is no text, or only white space, means none.
std::optional<std::string> first_present_text(const Json& response, std::span<const std::string_view> pointers) {
  const Json* value = first_present(response, pointers);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string_view text = trim(value->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  // The trimmed view points into the answer's own string, so it is copied and the result may
  // outlive the answer.
  return std::string(text);
}

// Order matters: the bare "/id" comes last, so {"task":{"id":"t-4"},"id":"x"} gives "t-4".
constexpr std::array<std::string_view, 6> kTaskIdPointers = {"/task_id", "/data/task_id", "/result/task_id",
                                                             "/task/id", "/data/id",      "/id"};

// The message members stand before the bare error ones, so {"error":{"code":1}} gets as far as
// "/error", finds an object there and yields no text.
constexpr std::array<std::string_view, 6> kErrorPointers = {
    "/error/message", "/data/error/message", "/result/error/message", "/message", "/error", "/data/error"};

constexpr std::array<std::string_view, 20> kOutputUrlPointers = {
    "/metadata/url",
    "/data/metadata/url",
    "/result/metadata/url",
    "/output/url",
    "/data/output/url",
    "/result/output/url",
    "/output_url",
    "/data/output_url",
    "/data/result/output_url",
    "/result/output_url",
    "/result/url",
    "/data/result_url",
    "/result_url",
    "/data/video_url",
    "/video_url",
    "/data/videos/0/url",
    "/videos/0/url",
    "/response/generateVideoResponse/generatedSamples/0/video/uri",
    "/response/generatedVideos/0/video/uri",
    "/response/generateVideoResponse/generatedVideos/0/video/uri",
};

constexpr std::array<std::string_view, 4> kProgressPointers = {"/progress", "/data/progress", "/result/progress",
                                                               "/task/progress"};

constexpr std::array<std::string_view, 4> kStatusPointers = {"/status", "/data/status", "/result/status",
                                                             "/task/status"};

constexpr std::array<std::string_view, 3> kFinalFlagPointers = {"/is_final", "/data/is_final", "/result/is_final"};

// Limits the value before narrowing it; a plain cast to 8 bits would turn 300 into 44.
std::uint8_t capped(std::uint64_t value) {
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(value, kMaxProgress));
}

// Digits with at most one leading "+", fitting in 64 bits; "45%", "12.5", " 3" and "+" do not read.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Twenty nines pass the digit check but exceed 64 bits, so from_chars reports an error and the
  // text counts as unreadable.
  if (error != std::errc() || rest != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<bool> final_flag(const Json& response) {
  // Unlike first_present, this search passes over a value of the wrong type, so "yes" at the top
  // level does not hide a boolean nested under data. The first boolean ends it, even when it is
  // false.
  for (std::string_view pointer : kFinalFlagPointers) {
    const Json* flag = json_pointer_value(response, pointer);
    if (flag != nullptr && flag->is_boolean()) return flag->get<bool>();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> vizuvo_task_id(const Json& response) {
  return first_present_text(response, kTaskIdPointers);
}

std::optional<std::string> video_task_error(const Json& response) {
  return first_present_text(response, kErrorPointers);
}

std::optional<std::string> video_task_output_url(const Json& response) {
  return first_present_text(response, kOutputUrlPointers);
}

std::uint8_t video_task_progress(const Json& response, std::uint8_t previous_progress) {
  const Json* value = first_present(response, kProgressPointers);
  if (value == nullptr) return capped(previous_progress);
  // Unsigned values are taken before the signed branch, so one above the signed 64-bit range is
  // capped at 100 instead of turning negative and reading as 0.
  if (value->is_number_unsigned()) return capped(value->get<std::uint64_t>());
  if (value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    return number < 0 ? 0 : capped(static_cast<std::uint64_t>(number));
  }
  if (value->is_number_float()) {
    const double rounded = std::round(value->get<double>());  // halves away from zero
    // The cast below is defined only for values that fit the target type, so NaN, negatives and
    // large values such as 1e300 are settled first.
    if (std::isnan(rounded) || rounded <= 0) return 0;
    return rounded >= kMaxProgress ? kMaxProgress : static_cast<std::uint8_t>(rounded);
  }
  if (value->is_string()) {
    if (const auto number = unsigned_decimal(value->get_ref<const std::string&>())) return capped(*number);
  }
  return capped(previous_progress);
}

std::string_view video_task_status(const Json& response, std::string_view fallback_status) {
  return task_status_with_output(response, fallback_status, &video_task_output_url);
}

std::string_view task_status_with_output(const Json& response, std::string_view fallback_status,
                                         TaskOutputReader output_url) {
  // An absent flag compares unequal to true, so it goes on to the status word just as false does.
  if (final_flag(response) == true) {
    // The error is asked for first: a final answer holding both an error text and an address has
    // failed.
    if (video_task_error(response)) return task_status::kFailed;
    if (output_url(response)) return task_status::kCompleted;
    return task_status::kFailed;
  }
  const Json* status = first_present(response, kStatusPointers);
  if (status != nullptr && status->is_string()) return normalize_task_status(status->get_ref<const std::string&>());
  return normalize_task_status(fallback_status);
}

std::string_view gemini_veo_task_status(const Json& operation) {
  if (!operation.is_object()) return task_status::kInProgress;
  const auto done = operation.find("done");
  // Only a boolean true ends the operation; the text "true" leaves it in progress.
  if (done == operation.end() || !done->is_boolean() || !done->get<bool>()) return task_status::kInProgress;
  // The key alone decides, so even "error": null means failure.
  return operation.contains("error") ? task_status::kFailed : task_status::kCompleted;
}

}  // namespace velmora
