// The binary token stream of a .x body, read one token at a time so that a
// large body is never held twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"

namespace quorel {

enum class XTokenKind : std::uint8_t {
  Name,
  String,
  Integer,
  IntegerList,
  FloatList,
  OpenBrace,
  CloseBrace,
  Template,
  Other,
  End,  // past the last token (or an unknown id, or data cut short)
};

struct XToken {
  XTokenKind kind = XTokenKind::End;
  std::string text;  // Name and String, invalid UTF-8 replaced by U+FFFD
  ByteView values;   // IntegerList and FloatList: count x 4 bytes
  std::size_t count = 0;

  std::uint32_t int_at(std::size_t i) const;
  float float_at(std::size_t i) const;
  // Name tokens compare without regard to ASCII case, whole name only.
  bool is_name(std::string_view template_name) const;
};

class XTokenReader {
 public:
  explicit XTokenReader(ByteView body) : body_(body) {}

  // The next token without consuming it; End at the end of the stream.
  const XToken& peek();
  XToken next();

  // Consumes tokens up to and including the next OpenBrace; false at the end.
  bool skip_to_open();
  // After an OpenBrace: consumes up to and including its CloseBrace.
  void skip_block_rest();
  // After a template or data object name: an instance name and a block that follow.
  void skip_instance();

 private:
  XToken read();

  ByteView body_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  std::optional<XToken> peeked_;
};

}  // namespace quorel
