#pragma once

// "plugin:fs|write_file" {path, contents}: writes bytes the page made (an exported film, an edited image) to a
// file the user chose in a save dialog during this run, whole or not at all. `contents` travels as a binary
// member (a Uint8Array) or as an array of byte values.

#include <memory>

#include "core/runtime.h"
#include "shell/page_call.h"
#include "shell/page_write_scope.h"

namespace velmora {

inline constexpr std::string_view kWriteOutsideScopeText = "the page may only write files chosen in a save dialog";

void add_file_operations(ShellOperations& operations, const PageWriteScope& write_scope,
                         std::shared_ptr<TaskPool> pool);

}  // namespace velmora
