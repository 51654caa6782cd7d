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
#include <utility>

#include "common/ascii.h"
#include "common/bytes.h"

namespace quorel {

// The text of an INI file: valid UTF-8 as it stands (a byte-order mark stays
// as U+FEFF), anything else through the text-encoding guess.
std::string decode_ini_bytes(ByteView bytes);

// The plain decimal rule of the numeric getters: an optional sign and digits
// only, after trimming white space; out of range or anything else is absent.
std::optional<std::int32_t> parse_ini_i32(std::string_view value);
std::optional<std::uint32_t> parse_ini_u32(std::string_view value);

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

// A reader's sections: a map from section name to a map from key to value,
// ordered or hashed as the reader wants; the grammar and the lookups are the
// same for every kind.
template <class Sections>
class IniSections {
 public:
  using Section = typename Sections::mapped_type;

  bool has_section(std::string_view section) const {
    return sections_.find(ascii_lower(section)) != sections_.end();
  }
  // Section and key in any ASCII case.
  std::optional<std::string_view> get(std::string_view section, std::string_view key) const {
    const auto s = sections_.find(ascii_lower(section));
    if (s == sections_.end()) return std::nullopt;
    const auto k = s->second.find(ascii_lower(key));
    if (k == s->second.end()) return std::nullopt;
    return std::string_view(k->second);
  }
  std::optional<std::int32_t> get_i32(std::string_view section, std::string_view key) const {
    const auto v = get(section, key);
    return v ? parse_ini_i32(*v) : std::nullopt;
  }
  std::optional<std::uint32_t> get_u32(std::string_view section, std::string_view key) const {
    const auto v = get(section, key);
    return v ? parse_ini_u32(*v) : std::nullopt;
  }

  const Sections& sections() const { return sections_; }
  bool operator==(const IniSections&) const = default;

 protected:
  // Adds the sections and pairs of `text`.
  void read(std::string_view text) {
    Sink sink(sections_);
    parse_ini_text(text, sink);
  }

 private:
  class Sink final : public IniLineSink {
   public:
    explicit Sink(Sections& sections) : sections_(sections) {}
    void on_section(std::string name) override {
      current_ = std::move(name);
      sections_[current_];
    }
    void on_pair(std::string key, std::string value) override {
      sections_[current_][std::move(key)] = std::move(value);
    }

   private:
    Sections& sections_;
    std::string current_;
  };

  Sections sections_;
};

// The document the engine keeps for the whole run (ordered by name bytes).
class IniDocument
    : public IniSections<
          std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>> {
 public:
  static IniDocument from_bytes(ByteView bytes);
  static IniDocument parse(std::string_view text);

  bool operator==(const IniDocument&) const = default;
};

}  // namespace quorel
