/*
 * Answers at compile time whether a type is a std::optional; const and reference forms give false.
 */
#pragma once

#include <optional>
#include <type_traits>

namespace velmora {

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

}  // namespace velmora
