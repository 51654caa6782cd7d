// A small, locale-independent text formatter for the engine's fixed message
// texts ("unknown opcode 0x{:02x} at offset 0x{:x}"). <format> is not available
// with this standard library, so this covers the subset the messages use:
//   {}        any argument (integers in decimal, floats shortest round-trip)
//   {:x} {:X} hexadecimal, {:o} octal, {:b} binary
//   {:N} {:0N} {:0Nx} ...  minimum width N, zero-padded with a leading 0
//   {:?}      text quoted with escapes, as a debug form
//   {{ }}     literal braces
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorel {

struct FormatArg {
  enum class Kind { Signed, Unsigned, Float, Text, Bool } kind = Kind::Text;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double f = 0;
  std::string_view s;
  int bits = 64;  // width of a signed integer, for two's-complement hex

  template <class T>
  static FormatArg of(const T& v) {
    FormatArg a;
    a.kind = Kind::Text;
    if constexpr (std::is_same_v<T, bool>) {
      a.kind = Kind::Bool;
      a.u = v ? 1 : 0;
    } else if constexpr (std::is_enum_v<T>) {
      a.kind = Kind::Signed;
      a.i = static_cast<std::int64_t>(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      a.kind = Kind::Signed;
      a.i = v;
      a.bits = static_cast<int>(sizeof(T) * 8);
    } else if constexpr (std::is_integral_v<T>) {
      a.kind = Kind::Unsigned;
      a.u = v;
    } else if constexpr (std::is_floating_point_v<T>) {
      a.kind = Kind::Float;
      a.f = static_cast<double>(v);
    } else {
      a.kind = Kind::Text;
      a.s = std::string_view(v);
    }
    return a;
  }
};

std::string format_args(std::string_view fmt, const FormatArg* args, std::size_t count);

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return format_args(fmt, nullptr, 0);
  } else {
    const FormatArg list[] = {FormatArg::of(args)...};
    return format_args(fmt, list, sizeof...(Args));
  }
}

// Shortest text that reads back to the same double ("1", "0.1", "1e+300").
std::string format_double(double v);

}  // namespace quorel
