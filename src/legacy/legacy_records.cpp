/*
 * Turns one raw JSON record of an older library into a VideoTask. normalize_task first offers the
 * record to the reader of stored tasks and, if that refuses it, has build_task assemble the task
 * field by field. Both paths share the small lookups, which try several spellings of a key in
 * order and answer with nothing when the value does not fit. Defaults then fill the gaps, so a
 * poor record still gives a task instead of an error. Costs are searched for more widely than
 * other fields, down into nested objects.
 */
#include "legacy/legacy_records.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/ids.h"
#include "core/json_pointer.h"
#include "core/text.h"
#include "core/time.h"
#include "media/file_names.h"
#include "legacy/legacy_library_reading.h"

namespace velmora::library_import {

namespace {

constexpr std::string_view kProviderActual = "provider_actual";
constexpr std::string_view kDefaultMode = "t2v";
constexpr std::string_view kReferenceName = "素材";
// Counted in code points, not bytes, so a Chinese prompt is not cut inside a character.
constexpr std::size_t kTitleFromPromptLength = 18;

// The half-width and full-width yen signs are different characters, and most entries take several
// bytes in UTF-8, hence strings and not chars.
constexpr std::string_view kCurrencySigns[] = {"$", "£", "¥", "￥", "€"};
constexpr std::string_view kThousandsSeparators[] = {",", "，"};

// Passes repeat until one removes nothing, so the order of signs does not matter: "€$5" loses the
// euro sign in the first pass and the dollar sign in the second. Only leading signs go.
std::string_view without_currency_signs(std::string_view text) {
  for (bool removed = true; removed;) {
    removed = false;
    for (std::string_view sign : kCurrencySigns) {
      if (text.starts_with(sign)) {
        text.remove_prefix(sign.size());
        removed = true;
      }
    }
  }
  return text;
}

std::string without_separators(std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    bool separator = false;
    for (std::string_view comma : kThousandsSeparators) {
      if (text.starts_with(comma)) {
        text.remove_prefix(comma.size());
        separator = true;
      }
    }
    if (!separator) {
      // Copying byte by byte is sound, since in valid UTF-8 a separator cannot match in the middle
      // of another character.
      kept.push_back(text.front());
      text.remove_prefix(1);
    }
  }
  return kept;
}

// A decimal number with sign, fraction and exponent, the whole text and nothing else.
std::optional<double> parse_decimal(std::string_view text) {
  // from_chars does not accept a leading plus, so one is dropped. The check of the next character
  // keeps "+-5" from turning into a valid -5.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text such as "12x" and values too large for a double are both refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> number_at(const Json& value, KeyList keys) {
  const Json* found = direct(value, keys);
  return found ? number(*found) : std::nullopt;
}

// Truncated toward zero into the integer type, values beyond its range clamped to its nearest limit.
template <class Integer>
Integer saturating_truncation(double value) {
  // For 64-bit types the upper limit is not exact as a double: the int64 maximum rounds up to
  // 2^63, which no longer fits. That is why the comparison below is >= and not >, as casting such
  // a value would be undefined behaviour.
  constexpr auto low = static_cast<double>(std::numeric_limits<Integer>::min());
  constexpr auto high = static_cast<double>(std::numeric_limits<Integer>::max());
  if (value <= low) return std::numeric_limits<Integer>::min();
  if (value >= high) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(std::trunc(value));
}

std::uint8_t progress_of(const Json& record) {
  const auto progress = number_at(record, {"progress"});
  if (!progress) return 100;
  // Clamping comes before the cast, so the value always fits the byte: 250 gives 100, -3 gives 0,
  // and 99.9 gives 99.
  return static_cast<std::uint8_t>(std::trunc(std::clamp(*progress, 0.0, 100.0)));
}

// Entries that are not strings are dropped one by one; the others keep their order, text and
// duplicates.
std::vector<std::string> tags_of(const Json& record) {
  std::vector<std::string> tags;
  if (!record.is_object()) return tags;
  const auto found = record.find("tags");
  if (found == record.end() || !found->is_array()) return tags;
  for (const Json& tag : *found) {
    if (tag.is_string()) tags.push_back(tag.get<std::string>());
  }
  return tags;
}

// The record's own mode comes first, then the one inside its parameters, then the default.
std::string mode_of(const Json& record) {
  if (auto mode = text_at(record, {"mode"})) return *mode;
  if (const Json* nested = json_pointer_value(record, "/parameters/mode"); nested && nested->is_string()) {
    return nested->get<std::string>();
  }
  return std::string(kDefaultMode);
}

GenerationParameters parameters_of(const Json& record, const std::string& task_mode) {
  // A null value on which each lookup finds nothing, so a record without parameters takes the
  // defaults below with no separate branch. It is static so that the reference p stays valid.
  static const Json kNothing;
  const Json* found = direct(record, {"parameters"});
  if (!found) found = direct(record, {"params"});
  const Json& p = found ? *found : kNothing;
  GenerationParameters parameters;
  parameters.mode = text_at(p, {"mode"}).value_or(task_mode);
  parameters.model = text_at(p, {"model"});
  parameters.modelRecordId = text_at(p, {"modelRecordId", "model_record_id"});
  parameters.tier = text_at(p, {"tier", "quality"}).value_or("standard");
  parameters.region = text_at(p, {"region"}).value_or("domestic");
  parameters.seconds = text_at(p, {"seconds", "duration"}).value_or("-1");
  parameters.resolution = text_at(p, {"resolution", "size"}).value_or("720p");
  parameters.ratio = text_at(p, {"ratio", "aspectRatio", "aspect_ratio"}).value_or("9:16");
  parameters.generateAudio = bool_at(p, {"generateAudio", "generate_audio", "audio"});
  const auto seed = number_at(p, {"seed"});
  // A fraction is cut off and a seed beyond the 64-bit range becomes the nearest limit; a missing
  // one becomes 0.
  parameters.seed = seed ? saturating_truncation<std::int64_t>(*seed) : 0;
  parameters.returnLastFrame = bool_at(p, {"returnLastFrame", "return_last_frame", "lastFrame"});
  parameters.wanFileUrl = text_at(p, {"wanFileUrl"});
  parameters.wanLinkUrl = text_at(p, {"wanLinkUrl"});
  return parameters;
}

// A missing count stays missing, while a negative one becomes 0: -5 gives 0 and 2.7 gives 2.
std::optional<std::uint64_t> whole_count(std::optional<double> value) {
  if (!value) return std::nullopt;
  return saturating_truncation<std::uint64_t>(std::max(*value, 0.0));
}

// An older record, field by field; the order matters where a default is made from an earlier field.
VideoTask build_task(const Json& record, std::size_t index) {
  VideoTask task;
  // Comes first because the default model name and the parameters are made from it.
  task.mode = mode_of(record);
  task.prompt = text_at(record, {"prompt", "text", "script", "description"}).value_or("");
  task.title = text_at(record, {"title", "name"}).value_or(take_code_points(task.prompt, kTitleFromPromptLength));
  // Reached when there is neither a title nor a prompt to take one from.
  if (task.title.empty()) task.title = kUnnamedWork;
  task.createdAt = text_at(record, {"createdAt", "created_at", "time", "date"}).value_or(rfc3339_utc());
  task.outputPath = path_string(record, {"outputPath", "output_path", "videoPath", "video_path"});
  // outputPath stands for a file on this computer, so an address found there is cleared.
  if (task.outputPath && is_web_address(*task.outputPath)) task.outputPath.reset();
  task.outputUrl = path_string(record, {"outputUrl", "output_url", "videoUrl", "video_url"});
  task.thumbnailPath = path_string(record, {"thumbnailPath", "thumbnail_path", "coverPath", "cover_path", "cover"});
  // A record without a status counts as completed.
  task.status = normalize_task_status(text_at(record, {"status"}).value_or(std::string(task_status::kCompleted)));
  task.tags = tags_of(record);
  // The index and a fresh UUID keep records without an id apart, but they also mean that such a
  // record gets a different id on each import.
  task.id = text_at(record, {"id", "taskId", "task_id"}).value_or("imported-" + std::to_string(index) + "-" + uuid_v4());
  // taskId can serve twice: with only "taskId" present, id and remoteId are equal; with "id"
  // present as well, it is just the remote one.
  task.remoteId = text_at(record, {"remoteId", "remote_id", "taskId", "task_id"});
  task.costAmount = cost_at(record);
  task.progress = progress_of(record);
  task.updatedAt = text_at(record, {"updatedAt", "updated_at"}).value_or(task.createdAt);
  task.model = text_at(record, {"model"}).value_or("seedance-2.0-standard-" + task.mode);
  task.apiServiceId = text_at(record, {"apiServiceId", "api_service_id"});
  task.apiBaseUrl = text_at(record, {"apiBaseUrl", "api_base_url"});
  task.apiProtocol = text_at(record, {"apiProtocol", "api_protocol"});
  task.error = text_at(record, {"error"});
  task.costCurrency = text_at(record, {"costCurrency", "currency"});
  // The currency is assumed only when there is an amount, so costAmount must be set before this
  // line.
  if (!task.costCurrency && task.costAmount) task.costCurrency = "CNY";
  task.costQuota = whole_count(number_at(record, {"costQuota", "quota"}));
  if (task.costAmount) task.costSource = kProviderActual;
  task.favorite = bool_at(record, {"favorite", "isFavorite"});
  task.parameters = parameters_of(record, task.mode);
  task.references = imported_references(record);
  return task;
}

}  // namespace

// The first key present decides, even if its value is null or of the wrong type; later spellings
// are not tried. The pointer leads into the given value and lasts only as long as that stays
// unchanged.
const Json* direct(const Json& value, KeyList keys) {
  if (!value.is_object()) return nullptr;
  for (std::string_view key : keys) {
    const auto found = value.find(key);
    if (found != value.end()) return &*found;
  }
  return nullptr;
}

std::optional<std::string> text_at(const Json& value, KeyList keys) {
  const Json* found = direct(value, keys);
  if (!found || !found->is_string()) return std::nullopt;
  const std::string_view trimmed = trim(found->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> path_string(const Json& value, KeyList keys) {
  const Json* found = direct(value, keys);
  if (!found || !found->is_string()) return std::nullopt;
  const std::string& text = found->get_ref<const std::string&>();
  const std::string_view trimmed = trim(text);
  // Unlike text_at, blank text is returned as it stands, so a path that is present but empty can
  // be told from a missing one.
  return trimmed.empty() ? text : std::string(trimmed);
}

std::optional<double> number(const Json& value) {
  std::optional<double> parsed;
  if (value.is_number()) {
    parsed = value.get<double>();
  } else if (value.is_string()) {
    // "¥1,234.50" becomes "1,234.50", then "1234.50", then 1234.5.
    parsed = parse_decimal(without_separators(without_currency_signs(trim(value.get_ref<const std::string&>()))));
  }
  // Text such as "inf" or "nan" parses as a double, so it is sorted out here; the truncation to
  // integers relies on that.
  if (parsed && !std::isfinite(*parsed)) return std::nullopt;
  return parsed;
}

bool bool_at(const Json& value, KeyList keys) {
  const Json* found = direct(value, keys);
  if (!found) return false;
  if (found->is_boolean()) return found->get<bool>();
  if (found->is_string()) {
    const std::string& text = found->get_ref<const std::string&>();
    // Exact matches only: "TRUE" or " yes" count as false.
    return text == "1" || text == "yes" || text == "true";
  }
  // Unsigned values also answer true to is_number_integer, so they are handled first; beyond the
  // signed range they count as false. Fractional numbers fall through to false.
  if (found->is_number_unsigned()) {
    const auto count = found->get<std::uint64_t>();
    return count != 0 && count <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  if (found->is_number_integer()) return found->get<std::int64_t>() != 0;
  return false;
}

// Here a key whose value is not a number is passed over, and the level's own keys come before
// nested ones. In {"cost":"free","usage":{"amount":"$0.8"}} "free" does not parse, so the search
// enters "usage" and returns 0.8.
std::optional<double> cost_at(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  for (std::string_view key : {"cost", "amount", "price", "fee", "costAmount"}) {
    const auto found = value.find(key);
    if (found == value.end()) continue;
    if (auto cost = number(*found)) return cost;
  }
  for (std::string_view key : {"metadata", "usage", "billing", "result", "data", "parameters"}) {
    const auto found = value.find(key);
    if (found == value.end()) continue;
    if (auto cost = cost_at(*found)) return cost;
  }
  return std::nullopt;
}

std::vector<MediaReference> imported_references(const Json& record) {
  std::vector<MediaReference> references;
  const Json* list = direct(record, {"references"});
  if (!list) list = direct(record, {"media"});
  if (!list || !list->is_array()) return references;
  for (std::size_t position = 0; position < list->size(); ++position) {
    const Json& element = (*list)[position];
    auto path = path_string(element, {"path", "filePath", "file_path"});
    // An entry without a path is skipped but still counts in the position, so the generated ids
    // follow the places in the source list.
    if (!path) continue;
    MediaReference reference;
    reference.id = text_at(element, {"id"}).value_or("imported-ref-" + std::to_string(position));
    if (auto name = text_at(element, {"name", "fileName", "file_name"})) {
      reference.name = *name;
    } else {
      // Both separators count, since records may hold Windows paths: "C:\\pics\\a.png" gives
      // "a.png". A path ending in a separator leaves no name and takes the fixed one.
      const auto separator = path->find_last_of("/\\");
      const std::string last = separator == std::string::npos ? *path : path->substr(separator + 1);
      reference.name = last.empty() ? std::string(kReferenceName) : last;
    }
    // Moved only now, because the name above may be taken from it.
    reference.path = std::move(*path);
    reference.kind = text_at(element, {"kind", "type"}).value_or("image");
    reference.size = whole_count(number_at(element, {"size"})).value_or(0);
    reference.alias = text_at(element, {"alias", "label"});
    reference.role = text_at(element, {"role"});
    references.push_back(std::move(reference));
  }
  return references;
}

VideoTask normalize_task(const Json& record, std::size_t index) {
  if (!record.is_object()) return build_task(record, index);
  Json working = record;
  // A costAmount already present is left alone, whatever its value. Otherwise a cost found under
  // another key or deeper down is written where the stored reader can see it.
  if (!working.contains("costAmount")) {
    if (auto cost = cost_at(record)) {
      working["costAmount"] = *cost;
      working["costSource"] = kProviderActual;
    }
  }
  auto stored = read_video_task_value(working);
  // The untouched record is enough here, as build_task looks up the cost itself.
  if (!stored) return build_task(record, index);
  VideoTask task = std::move(*stored);
  task.status = normalize_task_status(task.status);
  if (!task.outputUrl && task.outputPath && is_web_address(*task.outputPath)) {
    task.outputUrl = std::move(task.outputPath);
    // Moving out of an optional leaves it engaged, so without the reset the task would still seem
    // to have a local path.
    task.outputPath.reset();
  }
  return task;
}

}  // namespace velmora::library_import
