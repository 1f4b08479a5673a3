/*
 * Builds and recognises the error for a fetch that found nothing.
 */
#include "storage/no_row.h"

#include <sqlite3.h>

#include <variant>

namespace velmora {
namespace {

constexpr const char* kNoRowMessage = "Query returned no rows";

}  // namespace

AppError no_row_error() { return AppError::Database(SQLITE_DONE, kNoRowMessage); }

bool is_no_row_error(const AppError& error) {
  const auto* failure = std::get_if<DatabaseFailure>(&error.payload());
  // Both must match, so another failure with SQLITE_DONE is not mistaken for it.
  return failure != nullptr && failure->code == SQLITE_DONE && failure->message == kNoRowMessage;
}

}  // namespace velmora
