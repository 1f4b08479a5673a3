#pragma once

// The shell operations that reach the desktop: opening web links in the browser, revealing a file in the file
// manager (or opening its folder where the desktop has no file manager service), desktop notifications and the
// restart of the program.

#include <functional>
#include <string_view>

#include "core/error.h"
#include "shell/page_call.h"

namespace velmora {

// Opens an http or https URL in the user's browser. Nothing else is ever handed to the system's default
// handler: a local file would be run or opened by whatever program claims it.
Status open_in_browser(std::string_view url);

// "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir", "plugin:notification|notify",
// "plugin:notification|is_permission_granted", "plugin:notification|request_permission",
// "plugin:process|restart" (which calls `restart`).
void add_desktop_operations(ShellOperations& operations, std::function<void()> restart);

}  // namespace velmora
