#pragma once

// A value or an error: the program's Result (error.h) with its AppError, or a room's own kind of error (a
// codec's, an archive's, a workbook reader's reason, why there is no session). Dropping one does not compile: an
// ignored failure is a failure reported as success.

#include <expected>
#include <utility>

namespace velmora {

template <typename T, typename E>
class [[nodiscard]] Expected : public std::expected<T, E> {
  using Base = std::expected<T, E>;

 public:
  using Base::Base;
  using Base::operator=;
  Expected() = default;
  Expected(const Base& other) : Base(other) {}
  Expected(Base&& other) : Base(std::move(other)) {}
};

// Compared as the std::expected they are. Without this, std::expected's comparison with a plain value would take
// the second Expected for that value and recurse. Both sides are deduced, so a plain value is never converted into
// an Expected to match.
template <class T, class E, class U, class F>
bool operator==(const Expected<T, E>& a, const Expected<U, F>& b) {
  return static_cast<const std::expected<T, E>&>(a) == static_cast<const std::expected<U, F>&>(b);
}

}  // namespace velmora
