/*
 * Maps service categories to their protocol identifiers and back, using one set of lists for both
 * directions. An identifier added to a list is therefore found by the reverse lookup as well.
 */
#include "records/protocol_names.h"

#include <algorithm>

namespace velmora {

const std::vector<std::string_view>& protocols_of_category(std::string_view category) {
  // Built on the first call and kept until the program ends, so the returned references stay
  // valid.
  static const std::vector<std::string_view> video = {protocol::kAutoVideo, protocol::kSeedanceVideo,
                                                      protocol::kGeminiVeo, protocol::kVizuvoVideo};
  static const std::vector<std::string_view> text = {
      protocol::kAutoChat,        protocol::kSeedanceChat,      protocol::kOpenAiChat,
      protocol::kFeloSearch,      protocol::kVizuvoChat,        protocol::kOpenAiResponses,
      protocol::kAnthropicMessages, protocol::kGeminiGenerateContent};
  static const std::vector<std::string_view> image = {protocol::kAutoImage,   protocol::kSeedanceJsonImage,
                                                      protocol::kSeedanceImage, protocol::kOpenAiImage,
                                                      protocol::kVizuvoImage, protocol::kGeminiImage};
  // Gives an unknown category something lasting to refer to.
  static const std::vector<std::string_view> none;
  if (category == category::kVideo) return video;
  if (category == category::kText) return text;
  if (category == category::kImage) return image;
  return none;
}

std::optional<std::string_view> protocol_category(std::string_view protocol) {
  for (std::string_view category : {category::kVideo, category::kText, category::kImage}) {
    // Both calls return the same static vector, so the iterator and the end belong together.
    if (std::ranges::find(protocols_of_category(category), protocol) != protocols_of_category(category).end()) {
      // A view of the constant, not of the argument, so it outlives the caller's text.
      return category;
    }
  }
  return std::nullopt;
}

}  // namespace velmora
