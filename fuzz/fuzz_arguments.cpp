// Decodes arbitrary JSON as a command's arguments with every argument kind the command surface has.
#include <cstdint>

#include "lib/argument_records.h"
#include "lib/arguments.h"

namespace {

// Runs the required and the optional getter on the same key, since a missing or null value may be
// handled differently by each. The results are dropped: a refused decode is a normal outcome here,
// and only a crash counts.
template <class T>
void decode_both_ways(const velmora::Arguments& args, std::string_view key) {
  (void)args.get<T>(key);
  (void)args.get_optional<T>(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = velmora::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  const velmora::CallArguments raw = std::move(*value);
  const velmora::Arguments args("fuzz_command", raw);
  // Each key is decoded as every type, so a value made for one type also meets the decoders of the
  // others. With {"a":300}, the number fits std::uint64_t but is out of range for std::uint8_t.
  for (std::string_view key : {"a", "b", "frame", "expansion", "layerAiAction"}) {
    decode_both_ways<std::string>(args, key);
    decode_both_ways<bool>(args, key);
    decode_both_ways<std::uint8_t>(args, key);
    decode_both_ways<std::uint64_t>(args, key);
    decode_both_ways<std::vector<std::string>>(args, key);
    decode_both_ways<velmora::Json>(args, key);
    decode_both_ways<velmora::ImageExpansionOptions>(args, key);
    decode_both_ways<velmora::LayerAiAction>(args, key);
    decode_both_ways<velmora::ReverseFrameInput>(args, key);
    decode_both_ways<std::vector<velmora::ReverseFrameInput>>(args, key);
  }
  return 0;
}
