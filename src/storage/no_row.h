#pragma once

// A fetch by id that finds no row. It is a database failure like SQLite's own, but callers can tell it apart
// from a broken database (a task that is not the account's is "not found", not "the disk failed").

#include "core/error.h"

namespace velmora {

AppError no_row_error();
bool is_no_row_error(const AppError& error);

}  // namespace velmora
