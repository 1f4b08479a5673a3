#pragma once

// Pasted images: the page holds only their bytes, so each becomes a real file in the clipboard folder and is
// answered as a media reference. PNG, JPEG and WebP of at most 30 MiB are taken, recognised by their bytes.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "core/error.h"
#include "records/media_reference.h"

namespace velmora {

// Where the clipboard folder goes. With TMPDIR set, the user chose a temporary folder of their own:
// "$TMPDIR/velmora-ai/clipboard". Otherwise the shared /tmp is used through a folder of this user alone,
// "/tmp/velmora-ai-<uid>/clipboard": another user could have made a shared "/tmp/velmora-ai" first and would
// then see, or replace, every pasted image.
struct ClipboardFolderPlace {
  std::optional<std::filesystem::path> user_temporary;  // TMPDIR
  std::filesystem::path shared_temporary = "/tmp";
  uid_t user = 0;
};

ClipboardFolderPlace clipboard_folder_place_from_environment();

// Creates the clipboard folder with its missing parents and answers its path. The per-user folder is created
// 0700; one that exists already must be a folder (not a link) owned by this user, else the call is refused
// with a file error.
Result<std::filesystem::path> prepare_clipboard_folder(const ClipboardFolderPlace& place);

// Writes each file to `folder`, in order, and answers one reference per file. The first refused or failed
// file ends the call; files written for earlier entries stay.
Result<std::vector<MediaReference>> import_clipboard_images(const std::filesystem::path& folder,
                                                            std::vector<ImportedMediaFile> files);

}  // namespace velmora
