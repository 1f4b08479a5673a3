#pragma once

// The smallest readable settings text, for the settings record's tests and the command argument tests.

#include <string>

#include "core/json.h"

namespace velmora::testing {

// The nine required keys and nothing else.
inline const char* const kRequiredOnly =
    R"({"apiBaseUrl":"https://a.example","outputDirectory":"/out","concurrency":3,"theme":"system",)"
    R"("minimizeOnActiveTask":true,"notifyOnComplete":true,"logRetentionDays":30,)"
    R"("seedanceKeyConfigured":false,"openAiKeyConfigured":false})";

// The required-only object with one member set (to any JSON, null included) or with members removed.
inline std::string required_only_with(const std::string& key, const std::string& value_json) {
  Json object = *parse_json(kRequiredOnly);
  object[key] = *parse_json(value_json);
  return write_json(object);
}

}  // namespace velmora::testing
