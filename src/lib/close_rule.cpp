#include "lib/close_rule.h"

namespace velmora {

CloseOutcome decide_close(const CloseRuleInputs& inputs, TrayHost tray_host) {
  const Result<bool> active = inputs.active_task_exists();
  if (!active.value_or(false)) return CloseOutcome::Close;

  // The settings are read only after the task question is answered, so the two database locks behind these
  // callbacks are never held together.
  const Result<bool> minimize = inputs.minimize_on_active_task();
  if (minimize && !*minimize) return CloseOutcome::Close;
  return tray_host == TrayHost::Present ? CloseOutcome::Hide : CloseOutcome::Iconify;
}

}  // namespace velmora
