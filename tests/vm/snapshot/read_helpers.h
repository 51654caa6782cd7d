// Runs one reader over a whole text (the value, then only whitespace), and
// one writer into a fresh text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json_writer.h"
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

template <class T>
std::string write_with(void (*writer)(JsonWriter&, const T&), const T& value) {
  std::string out;
  JsonWriter w(out);
  writer(w, value);
  return out;
}

}  // namespace quorel::testing
