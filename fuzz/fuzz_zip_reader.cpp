// Reads arbitrary bytes as a ZIP archive; whatever opens must list its entries and read each one (or refuse it)
// without a crash, and no listed name may hold a NUL.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reader = velmora::ZipReader::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (!reader) return 0;
  for (std::size_t i = 0; i < reader->entries().size(); ++i) {
    if (reader->entries()[i].name.find('\0') != std::string::npos) std::abort();
    (void)reader->read(i, 1 << 20);
  }
  return 0;
}
