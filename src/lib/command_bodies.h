#pragma once

// The command bodies as the table calls them: each decodes its arguments in parameter order, runs the room's
// function and turns its value into JSON. One file per room in src/lib/<room>_commands.cpp.

#include "lib/arguments.h"

namespace velmora {

// Platform session, remembered login and device identity.
Result<Json> run_save_platform_session(CommandContext&, const Arguments&);
Result<Json> run_load_platform_session(CommandContext&, const Arguments&);
Result<Json> run_load_remembered_platform_login(CommandContext&, const Arguments&);
Result<Json> run_save_remembered_platform_login(CommandContext&, const Arguments&);
Result<Json> run_get_platform_device_id(CommandContext&, const Arguments&);

}  // namespace velmora
