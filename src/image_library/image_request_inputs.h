#pragma once

// What every image protocol's request is made of, as the command resolved it: the service, its key, the model
// and the page's prompt, size and resolution word.

#include <string_view>

namespace velmora {

struct ImageRequestInputs {
  std::string_view base_url;
  std::string_view key;
  std::string_view model;
  std::string_view prompt;
  std::string_view size;        // the aspect ratio or size the page chose, for example "16:9"
  std::string_view resolution;  // the resolution word the page chose, for example "2k"
};

}  // namespace velmora
