#pragma once

// The three connection tests of the settings page: one small probe to a saved video, text or image service with
// its own key, turned into a verdict for the user. Any HTTP answer gives a result, whatever its status; the test
// itself fails only when the input or a guard refuses, no key is found, or the probe cannot be sent.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/record.h"
#include "services/model_service_access.h"

namespace velmora {

struct ConnectionTestResult {
  bool success = false;
  std::uint16_t statusCode = 0;
  std::uint64_t latencyMs = 0;  // from just before the probe is built until its body has been read
  std::string message;

  friend bool operator==(const ConnectionTestResult&, const ConnectionTestResult&) = default;
};

template <>
struct RecordSchema<ConnectionTestResult> {
  static constexpr std::string_view name = "ConnectionTestResult";
  static inline const auto fields = std::make_tuple(
      required("success", &ConnectionTestResult::success), required("statusCode", &ConnectionTestResult::statusCode),
      required("latencyMs", &ConnectionTestResult::latencyMs), required("message", &ConnectionTestResult::message));
};

// The task the video and image task probes ask for; no service has it, so a reachable service answers 404.
inline constexpr std::string_view kConnectionTestTaskId = "vl_connection_test";

Result<ConnectionTestResult> test_seedance_connection(const ModelServiceAccess& access, std::string_view service_id,
                                                      std::string_view api_base_url, std::string_view protocol,
                                                      std::string_view expected_account_id);

// With the protocol "felo-search" (surrounding blanks allowed) the Felo search test runs instead, without a model.
Result<ConnectionTestResult> test_open_ai_connection(const ModelServiceAccess& access, std::string_view service_id,
                                                     std::string_view open_ai_base_url, std::string_view open_ai_model,
                                                     std::string_view protocol, std::string_view expected_account_id);

Result<ConnectionTestResult> test_image_ai_connection(const ModelServiceAccess& access, std::string_view service_id,
                                                      std::string_view image_ai_base_url,
                                                      std::string_view image_ai_model, std::string_view protocol,
                                                      std::string_view expected_account_id);

}  // namespace velmora
