#include "shell/page_write_scope.h"

#include <optional>
#include <system_error>

#include "core/fs.h"

namespace velmora {
namespace {

// One spelling per file: absolute, with "." and ".." and links of the existing part resolved, so that
// "/a/../b/x" or a link to a chosen folder cannot pass for a chosen file.
std::optional<std::filesystem::path> comparable(std::string_view text) {
  auto path = path_from_outside(text);
  if (!path || !path->is_absolute()) return std::nullopt;
  std::error_code error;
  auto resolved = std::filesystem::weakly_canonical(*path, error);
  if (error) return std::nullopt;
  return resolved;
}

}  // namespace

bool PageWriteScope::allow(std::string_view path) {
  auto key = comparable(path);
  if (!key) return false;
  std::lock_guard lock(mutex_);
  allowed_.insert(std::move(*key));
  return true;
}

bool PageWriteScope::allows(std::string_view path) const {
  auto key = comparable(path);
  if (!key) return false;
  std::lock_guard lock(mutex_);
  return allowed_.contains(*key);
}

}  // namespace velmora
