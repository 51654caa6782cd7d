// The error of the engine's own file-format readers (images, movie tables,
// AREA tables, .3dm maps, .x models).
#pragma once

#include <cstdint>
#include <string>

namespace quorel {

struct FormatError {
  enum class Kind : std::uint8_t {
    Archive,  // an LZSS or archive failure, carried as its full text
    Io,
    InvalidFormat,
    UnsupportedVariant,
    ImageDecode,     // the standard image decoder's own text
    MissingAkbBase,  // the base file name
    AkbRecursion,    // the depth limit
  };
  Kind kind;
  std::string detail;  // the {} of the fixed text

  std::string message() const;

  static FormatError archive(std::string d) { return {Kind::Archive, std::move(d)}; }
  static FormatError io(std::string d) { return {Kind::Io, std::move(d)}; }
  static FormatError invalid_format(std::string d) { return {Kind::InvalidFormat, std::move(d)}; }
  static FormatError unsupported_variant(std::string d) {
    return {Kind::UnsupportedVariant, std::move(d)};
  }
  static FormatError image_decode(std::string d) { return {Kind::ImageDecode, std::move(d)}; }
  static FormatError missing_akb_base(std::string d) {
    return {Kind::MissingAkbBase, std::move(d)};
  }
  static FormatError akb_recursion(std::uint32_t limit) {
    return {Kind::AkbRecursion, std::to_string(limit)};
  }
  bool operator==(const FormatError&) const = default;
};

}  // namespace quorel
