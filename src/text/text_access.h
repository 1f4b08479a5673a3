#pragma once

// What the text features reach in the shared state: exactly the shared services.

#include "services/service_access.h"

namespace velmora {

using TextModelAccess = ServiceAccess;

}  // namespace velmora
