#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "shell/app.h"

int main(int argc, char** argv) {
  auto options = velmora::parse_command_line(argc, argv);
  if (!options) {
    std::cerr << "usage: velmora [--automation]\n";
    return 2;
  }
  const int status = velmora::run(*options);
  // Asynchronous commands may still be waiting on the network; the process ends without waiting for them.
  std::fflush(nullptr);
  std::_Exit(status);
}
