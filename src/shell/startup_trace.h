#pragma once

// Test builds only: with VELMORA_STARTUP_TRACE set, the program prints once how long after the process started
// the page's first bridge call arrived. Does nothing in other builds.

namespace velmora {

void note_first_bridge_call();

}  // namespace velmora
