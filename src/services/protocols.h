#pragma once

// Protocol identifiers: how the program talks to a model service. The three automatic identifiers leave the
// choice to the model id and never reach a request; the functions below always answer a concrete one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/protocol_names.h"

namespace velmora {

struct AiModelRecord;

bool is_automatic_protocol(std::string_view protocol);

// The image model's own id on which every image model-family rule matches: trimmed, the part after the last
// "/", ASCII letters lower-cased.
std::string image_model_id(std::string_view model);

// The service's own protocol when it is concrete and of the category, else the protocol the model id implies.
std::string inferred_model_protocol(std::string_view category, std::string_view model_id,
                                    std::string_view service_protocol);

// The protocol one library record is called with.
std::string protocol_for_model_record(std::string_view category, std::string_view service_protocol,
                                      const AiModelRecord& record);

// On the external relay host the image protocol follows the model family; elsewhere it is kept.
std::string correct_relay_image_protocol(std::string_view base_url, std::string_view model_id,
                                         std::string_view protocol);

// Whether a URL points at the external model relay (its host, or a subdomain of it).
bool is_external_relay_host(std::string_view url);

// Whether a base URL goes through the maker's platform relay: a path segment "velmora-api".
bool is_velmora_platform_relay(std::string_view url);

}  // namespace velmora
