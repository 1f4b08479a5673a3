/*
 * Binds the generic record reader and writer to media references, single or in a list; the rules
 * for each key stay in the RecordSchema specialisations.
 */
#include "records/media_reference.h"

namespace velmora {

Result<MediaReference> parse_media_reference_json(std::string_view text) { return parse_record<MediaReference>(text); }

// The text must be an array; a single reference object is refused.
Result<std::vector<MediaReference>> parse_media_reference_list_json(std::string_view text) {
  return parse_record<std::vector<MediaReference>>(text);
}

std::string write_media_reference_json(const MediaReference& reference) { return write_record(reference); }

std::string write_media_reference_list_json(const std::vector<MediaReference>& references) {
  return write_record(references);
}

std::string write_media_reference_pretty_json(const MediaReference& reference) {
  return write_record_pretty(reference);
}

}  // namespace velmora
