#pragma once

// Settings holding chosen service lists, for the tests of keys, the identity ledger and the settings save.

#include <string>
#include <vector>

#include "storage/settings_defaults.h"
#include "records/settings.h"

namespace velmora::testing {

inline ApiServiceProfile service_profile(std::string id, std::string base_url, std::string protocol) {
  return ApiServiceProfile{.id = id, .name = "服务 " + id, .baseUrl = std::move(base_url),
                           .protocol = std::move(protocol), .builtin = false, .keyConfigured = false};
}

// The managed default of a list as the platform defines it.
inline ApiServiceProfile managed_profile(std::string id, std::string base_url, std::string protocol) {
  return ApiServiceProfile{.id = std::move(id), .name = "默认", .baseUrl = std::move(base_url),
                           .protocol = std::move(protocol), .builtin = true, .keyConfigured = false};
}

inline AppSettings settings_with_services(std::vector<ApiServiceProfile> video, std::vector<ApiServiceProfile> text,
                                          std::vector<ApiServiceProfile> image) {
  AppSettings settings = default_settings();
  settings.videoApiServices = std::move(video);
  settings.promptApiServices = std::move(text);
  settings.imageApiServices = std::move(image);
  return settings;
}

}  // namespace velmora::testing
