/*
 * Fills one operation table from the shared parts, group by group.
 */
#include "shell/shell_operation_set.h"

#include "shell/desktop_operations.h"
#include "shell/file_operations.h"
#include "shell/timeline_export_operations.h"
#include "shell/updater_operations.h"
#include "shell/window_operations.h"

namespace velmora {

// The write scope and the media list stay references inside registered handlers, so both must
// outlive `operations`. Only parts with a single user are moved out; `pool` and `emit` serve
// several groups.
void add_every_shell_operation(ShellOperations& operations, ShellOperationParts parts) {
  add_window_operations(operations, parts.window);
  add_dialog_operations(operations, std::move(parts.dialogs), parts.write_scope, parts.media_allowed);
  add_file_operations(operations, parts.write_scope, parts.pool);
  add_drop_operations(operations, parts.dropped);
  add_timeline_export_operations(operations, parts.write_scope, parts.media_allowed, parts.pool, parts.emit);
  add_desktop_operations(operations, std::move(parts.restart));
  add_updater_operations(operations, std::move(parts.updater), parts.pool, parts.emit);
}

}  // namespace velmora
