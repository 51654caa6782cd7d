// The error of the archive and asset file-system layer (also LZSS).
#pragma once

#include <cstdint>
#include <string>

namespace quorel {

struct ArchiveError {
  enum class Kind : std::uint8_t {
    Io = 0,
    InvalidFormat = 1,
    Lzss = 2,
    NotFound = 3,
    InvalidIni = 4
  };
  Kind kind;
  std::string detail;  // the {} of the fixed text

  // "I/O error: {}", "invalid archive format: {}", "LZSS decompression error: {}",
  // "entry not found: {}", "invalid INI configuration: {}".
  std::string message() const;

  static ArchiveError io(std::string d) { return {Kind::Io, std::move(d)}; }
  static ArchiveError invalid_format(std::string d) { return {Kind::InvalidFormat, std::move(d)}; }
  static ArchiveError lzss(std::string d) { return {Kind::Lzss, std::move(d)}; }
  static ArchiveError not_found(std::string d) { return {Kind::NotFound, std::move(d)}; }
  static ArchiveError invalid_ini(std::string d) { return {Kind::InvalidIni, std::move(d)}; }
  // Io carrying the text of the platform error `errnum` (e.g. from errno).
  static ArchiveError from_errno(int errnum);
  static ArchiveError unexpected_eof() { return io("unexpected end of file"); }
  bool operator==(const ArchiveError&) const = default;
};

}  // namespace quorel
