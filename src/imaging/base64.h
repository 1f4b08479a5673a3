#pragma once

// Standard Base64 (RFC 4648, "+" and "/", with padding) and data URLs. Decoding is strict: padding must be
// present and canonical, no white space or line break is skipped and no stray bits may trail, so one text has
// one meaning.

#include <string>
#include <string_view>

#include "imaging/image.h"

namespace velmora {

std::string base64_encode(std::string_view bytes);

CodecResult<std::string> base64_decode(std::string_view text);

// "data:{content type};base64,{Base64 of the bytes}".
std::string data_url(std::string_view content_type, std::string_view bytes);

}  // namespace velmora
