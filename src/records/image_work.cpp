/*
 * Converts image work records to JSON, plain or indented, and back through the shared record
 * functions; parse failures return as errors.
 */
#include "records/image_work.h"

namespace velmora {

std::string write_image_work_json(const ImageWork& work) { return write_record(work); }

std::string write_image_work_pretty_json(const ImageWork& work) { return write_record_pretty(work); }

Result<ImageWork> parse_image_work_json(std::string_view text) { return parse_record<ImageWork>(text); }

}  // namespace velmora
