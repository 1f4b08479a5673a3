#pragma once

// Saving finished media where the user chose: one reference's file copied to a path, several packed into one
// ZIP file, and the request for a playable preview copy of a video, which this platform declines.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "records/media_reference.h"

namespace velmora {

// Copies the reference's file to `destination` and answers the path written. A destination without an
// extension takes the source's (1 to 10 ASCII letters or digits, lower-cased), else jpg, mp3 or mp4 by kind.
// A destination that is the source itself (the same path, a link to it, a hard link) is left untouched.
Result<std::string> copy_media_reference(const MediaReference& reference, std::string_view destination);

// Packs the references' files, in order, into one ZIP file at `destination` and answers its path. The entries
// are named after the references; a name used before gets "-2", "-3", ... after it.
Result<std::string> download_media_references_archive(const std::vector<MediaReference>& references,
                                                      std::string_view destination);

// The web view plays what this platform's users have; a preview copy is never made here.
Result<std::string> ensure_video_preview(std::string_view video_path);

}  // namespace velmora
