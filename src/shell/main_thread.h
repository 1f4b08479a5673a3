#pragma once

// Hands work to the GTK main loop from any thread. On the main thread itself the work runs at once.

#include <functional>

namespace velmora {

void run_on_main_thread(std::function<void()> work);

}  // namespace velmora
