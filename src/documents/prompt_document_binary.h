#pragma once

// Little-endian fields of the binary workbook formats (XLS and XLSB), read with every length checked against
// what is left: a record that claims more than it holds is refused, never read past.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class ByteCursor {
 public:
  explicit ByteCursor(std::string_view bytes) : bytes_(bytes) {}

  std::size_t left() const { return bytes_.size() - at_; }
  std::size_t position() const { return at_; }
  bool failed() const { return failed_; }

  // A failed read marks the cursor and answers zero or empty, so a run of reads is checked once at its end.
  std::uint8_t u8() { return static_cast<std::uint8_t>(little_endian(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(little_endian(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(little_endian(4)); }
  double f64() {
    const std::uint64_t bits = little_endian(8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::string_view take(std::uint64_t count) {
    if (failed_ || count > left()) {
      failed_ = true;
      at_ = bytes_.size();
      return {};
    }
    const std::string_view taken = bytes_.substr(at_, static_cast<std::size_t>(count));
    at_ += static_cast<std::size_t>(count);
    return taken;
  }
  void skip(std::uint64_t count) { (void)take(count); }

 private:
  std::uint64_t little_endian(std::size_t width) {
    const std::string_view raw = take(width);
    std::uint64_t value = 0;
    for (std::size_t i = raw.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(raw[i]);
    return value;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace velmora
