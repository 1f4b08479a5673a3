#pragma once

// Whether a content type can be declared for a part of a request: "type/subtype", optionally followed by
// "; parameters". Every request that names the type of a file it sends checks it here first.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Why the text is not a MIME type; nothing when it is one.
std::optional<std::string> mime_type_problem(std::string_view text);

}  // namespace velmora
