// Parses arbitrary bytes; whatever parses must write and read back to the same compact text, and reading it as
// a record must end in a record or an error, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.h"
#include "core/record.h"

namespace {

struct Probe {
  std::string id;
  std::optional<std::string> note;
  std::uint32_t count = 0;
  double ratio = 0;
  std::vector<std::string> tags;
  bool flag = false;
};

}  // namespace

template <>
struct velmora::RecordSchema<Probe> {
  static constexpr std::string_view name = "Probe";
  static inline const auto fields = std::make_tuple(
      required("id", &Probe::id), optional("note", &Probe::note), required("count", &Probe::count),
      required("ratio", &Probe::ratio), defaulted("tags", &Probe::tags), defaulted("flag", &Probe::flag));
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = velmora::parse_json(text);
  if (!value) return 0;
  const std::string compact = velmora::write_json(*value);
  auto again = velmora::parse_json(compact);
  if (!again || velmora::write_json(*again) != compact) std::abort();
  (void)velmora::write_json_pretty(*value);
  auto probe = velmora::read_record<Probe>(*value);
  if (probe) {
    auto back = velmora::parse_record<Probe>(velmora::write_record(*probe));
    if (!back) std::abort();
  }
  return 0;
}
