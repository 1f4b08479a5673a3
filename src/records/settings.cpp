/*
 * Passes settings to the generic record writer and reader, which follow RecordSchema<AppSettings>.
 */
#include "records/settings.h"

namespace velmora {

std::string write_settings_json(const AppSettings& settings) { return write_record(settings); }

Decoded<AppSettings> read_settings_value(const Json& value) { return read_record<AppSettings>(value); }

}  // namespace velmora
