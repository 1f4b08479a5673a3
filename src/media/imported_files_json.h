#pragma once

// The `files` argument of pasted images, read straight from the call's JSON text. The page sends each byte as
// a number, so 30 MiB of image is some 31 million JSON values: a JSON tree of them would cost about twenty
// times the image. This reader decodes the numbers into byte buffers while the text is parsed and never
// builds the tree, under the same rules and with the same refusals as the tree reader of the records.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "records/media_reference.h"

namespace velmora {

struct ImportedFilesArgument {
  enum class Outcome {
    Read,     // `files` holds the list
    Missing,  // no `files` member
    Refused,  // `refusal` holds the record reader's reason
  };
  Outcome outcome = Outcome::Missing;
  std::vector<ImportedMediaFile> files;
  std::string refusal;
};

// Reads `files` from the arguments object of a call (its JSON text). Text that is not strict JSON (a repeated
// key, nesting too deep counting the call around it, invalid UTF-8) is a DataFormat error, as the parse of the
// whole call would have been.
Result<ImportedFilesArgument> read_imported_files_argument(std::string_view arguments_text);

}  // namespace velmora
