// INI documents. One grammar, read line by line: '#' and ';' start a comment
// only at the start of a (trimmed) line, "[name]" opens a section, "key=value"
// stores a pair (last one wins); section names and keys are ASCII-lower-cased,
// values keep their case. Parsing never fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "encoding/encoding.h"

namespace quorel {

// The text of an INI file: valid UTF-8 as it stands (a byte-order mark stays
// as U+FEFF), anything else through the text-encoding guess.
std::string decode_ini_bytes(ByteView bytes);

// The plain decimal rule of the numeric getters: an optional sign and digits
// only, after trimming white space; out of range or anything else is absent.
std::optional<std::int32_t> parse_ini_i32(std::string_view value);
std::optional<std::uint32_t> parse_ini_u32(std::string_view value);

std::string ascii_lower(std::string_view s);

// The grammar: calls on_section(name) for every header and on_pair(key, value)
// for every stored pair, names already lower-cased. Shared by the readers that
// differ only in their containers.
class IniLineSink {
 public:
  virtual ~IniLineSink() = default;
  virtual void on_section(std::string name) = 0;
  virtual void on_pair(std::string key, std::string value) = 0;
};
void parse_ini_text(std::string_view text, IniLineSink& sink);

// The document the engine keeps for the whole run (ordered by name bytes).
class IniDocument {
 public:
  using Section = std::map<std::string, std::string, std::less<>>;

  static IniDocument from_bytes(ByteView bytes);
  static IniDocument parse(std::string_view text);

  bool has_section(std::string_view section) const;
  std::optional<std::string_view> get(std::string_view section, std::string_view key) const;
  std::optional<std::int32_t> get_i32(std::string_view section, std::string_view key) const;
  std::optional<std::uint32_t> get_u32(std::string_view section, std::string_view key) const;

  const std::map<std::string, Section, std::less<>>& sections() const { return sections_; }
  bool operator==(const IniDocument&) const = default;

 private:
  std::map<std::string, Section, std::less<>> sections_;
};

}  // namespace quorel
