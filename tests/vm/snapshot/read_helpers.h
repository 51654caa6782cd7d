// Runs one reader over a whole text: the value, then only whitespace.
#pragma once

#include <optional>
#include <string_view>

#include "vm/snapshot/json_reader.h"

namespace quorel::testing {

template <class Reader>
auto read_whole(std::string_view text, Reader&& reader)
    -> std::optional<typename decltype(reader(std::declval<JsonReader&>()))::value_type> {
  JsonReader r(text);
  auto value = reader(r);
  if (!value) return std::nullopt;
  if (!r.expect_end()) return std::nullopt;
  return std::move(value).value();
}

template <class Reader>
bool accepts(std::string_view text, Reader&& reader) {
  return read_whole(text, reader).has_value();
}

}  // namespace quorel::testing
