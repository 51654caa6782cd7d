// Shapes shared by every snapshot record reader: records in object or array
// form, enumerations as a name or a one-key object, lists, and ordered maps
// with integer or text keys.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/format.h"
#include "vm/snapshot/json_reader.h"

// Assigns the value of a read (a Result) to `dest`, or returns its refusal.
#define QUOREL_JSON_READ(dest, expr)                                            \
  do {                                                                          \
    auto quorel_json_r = (expr);                                                \
    if (!quorel_json_r) return ::quorel::Err{std::move(quorel_json_r).error()}; \
    dest = std::move(quorel_json_r).value();                                    \
  } while (0)

namespace quorel::json {

using Status = JsonReader::Status;

// What the object form does with a field whose key is missing (and the array
// form with a field past the end): refuse, take the default, or leave empty.
// Optional fields must still be present (maybe null) in the array form.
enum class Presence : std::uint8_t { Required, Defaulted, Optional };

struct FieldSpec {
  std::string_view name;
  Presence presence = Presence::Required;
};

template <std::size_t N>
std::size_t find_field(const std::array<FieldSpec, N>& fields, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].name == key) return i;
  }
  return N;
}

// The members of a record object, the reader placed just behind its '{':
// read_field(i) is called with the reader before field i's value; unknown keys
// are skipped with their (well-formed) values; a repeated known key or a
// missing required one refuses the text.
template <std::size_t N, class ReadField>
Status read_record_members(JsonReader& r, const std::array<FieldSpec, N>& fields,
                           ReadField&& read_field) {
  std::bitset<N> seen;
  bool first = true;
  std::string_view key;
  while (true) {
    QUOREL_TRY(const bool more, r.next_member(first, key));
    if (!more) break;
    const std::size_t i = find_field(fields, key);
    if (i == N) {
      QUOREL_TRY_VOID(r.skip_value());
      continue;
    }
    if (seen[i]) return Err(r.error(format("duplicate key \"{}\"", fields[i].name)));
    seen[i] = true;
    QUOREL_TRY_VOID(read_field(i));
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i] && fields[i].presence == Presence::Required) {
      return Err(r.error(format("missing key \"{}\"", fields[i].name)));
    }
  }
  return {};
}

// The elements of a record array, the reader placed just behind its '[':
// the fields by position; only defaulted fields may be left off the end.
template <std::size_t N, class ReadField>
Status read_record_elements(JsonReader& r, const std::array<FieldSpec, N>& fields,
                            ReadField&& read_field) {
  bool first = true;
  for (std::size_t i = 0; i < N; ++i) {
    QUOREL_TRY(const bool more, r.next_element(first));
    if (!more) {
      for (std::size_t j = i; j < N; ++j) {
        if (fields[j].presence != Presence::Defaulted) {
          return Err(r.error(format("missing element \"{}\"", fields[j].name)));
        }
      }
      return {};
    }
    QUOREL_TRY_VOID(read_field(i));
  }
  QUOREL_TRY(const bool extra, r.next_element(first));
  if (extra) return Err(r.error("too many elements"));
  return {};
}

// Reads a record in object or array form; anything else is refused with
// `expected`. The caller builds the record in a local value preset with the
// defaults and moves it into place only on success, so nothing of a refused
// record survives.
template <std::size_t N, class ReadField>
Status read_record(JsonReader& r, const std::array<FieldSpec, N>& fields, ReadField&& read_field,
                   std::string_view expected = "expected a record") {
  const int c = r.peek();
  if (c == '{') {
    QUOREL_TRY_VOID(r.open_object());
    return read_record_members(r, fields, read_field);
  }
  if (c == '[') {
    QUOREL_TRY_VOID(r.open_array());
    return read_record_elements(r, fields, read_field);
  }
  return Err(r.error(expected));
}

// A fixed group: a JSON array of exactly `n` elements, each read by
// read_element(i).
template <class ReadElement>
Status read_fixed_group(JsonReader& r, std::size_t n, ReadElement&& read_element) {
  QUOREL_TRY_VOID(r.open_array());
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    QUOREL_TRY(const bool more, r.next_element(first));
    if (!more) return Err(r.error("fixed group too short"));
    QUOREL_TRY_VOID(read_element(i));
  }
  QUOREL_TRY(const bool extra, r.next_element(first));
  if (extra) return Err(r.error("fixed group too long"));
  return {};
}

// A list: a JSON array whose elements read_element() reads in order.
template <class ReadElement>
Status read_list(JsonReader& r, ReadElement&& read_element) {
  QUOREL_TRY_VOID(r.open_array());
  bool first = true;
  while (true) {
    QUOREL_TRY(const bool more, r.next_element(first));
    if (!more) return {};
    QUOREL_TRY_VOID(read_element());
  }
}

struct VariantSpec {
  std::string_view name;
  bool has_data = false;
};

// The head of an enumeration value: the variant index. For a variant with
// data the reader is left before the payload inside the one-key object
// (`payload_pending`); the caller reads it and then calls close_variant().
// A variant without data is read completely here, in both forms.
template <std::size_t N>
JsonReader::Res<std::size_t> read_variant_head(JsonReader& r,
                                               const std::array<VariantSpec, N>& variants,
                                               bool& payload_pending) {
  payload_pending = false;
  auto lookup = [&](std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
      if (variants[i].name == name) return i;
    }
    return N;
  };
  const int c = r.peek();
  if (c == '"') {
    QUOREL_TRY(const std::string name, r.read_string());
    const std::size_t i = lookup(name);
    if (i == N) return Err(r.error("unknown variant"));
    if (variants[i].has_data) return Err(r.error("variant needs its data"));
    return i;
  }
  if (c != '{') return Err(r.error("expected a variant name or a one-key object"));
  QUOREL_TRY_VOID(r.open_object());
  bool first = true;
  std::string_view key;
  QUOREL_TRY(const bool more, r.next_member(first, key));
  if (!more) return Err(r.error("empty variant object"));
  const std::size_t i = lookup(key);
  if (i == N) return Err(r.error("unknown variant"));
  if (variants[i].has_data) {
    payload_pending = true;
    return i;
  }
  QUOREL_TRY_VOID(r.read_null());
  QUOREL_TRY(const bool second, r.next_member(first, key));
  if (second) return Err(r.error("variant object with a second member"));
  return i;
}

// Closes the one-key object of a data variant after its payload.
inline Status close_variant(JsonReader& r) {
  bool first = false;
  std::string_view key;
  QUOREL_TRY(const bool second, r.next_member(first, key));
  if (second) return Err(r.error("variant object with a second member"));
  return {};
}

// A plain enumeration (no variant carries data): the index of the variant.
template <std::size_t N>
JsonReader::Res<std::size_t> read_plain_enum(JsonReader& r,
                                             const std::array<VariantSpec, N>& variants) {
  bool pending = false;
  return read_variant_head(r, variants, pending);
}

// An ordered map with integer keys of type K: a JSON object in any key order,
// each key the strict decimal text of a K; a repeated key keeps the later
// value. read_value(key) reads the value and stores it (replacing).
template <class K, class ReadValue>
Status read_int_keyed_map(JsonReader& r, ReadValue&& read_value) {
  QUOREL_TRY_VOID(r.open_object());
  bool first = true;
  std::string_view raw;
  constexpr std::int64_t lo = static_cast<std::int64_t>(std::numeric_limits<K>::min());
  constexpr std::uint64_t hi = static_cast<std::uint64_t>(std::numeric_limits<K>::max());
  while (true) {
    QUOREL_TRY(const bool more, r.next_raw_member(first, raw));
    if (!more) return {};
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!JsonReader::parse_integer_text(raw, lo, hi, negative, magnitude)) {
      return Err(r.error("invalid integer key"));
    }
    const K key = negative ? static_cast<K>(-static_cast<std::int64_t>(magnitude - 1) - 1)
                           : static_cast<K>(magnitude);
    QUOREL_TRY_VOID(read_value(key));
  }
}

// An ordered map with text keys: any JSON string key, the later value wins.
template <class ReadValue>
Status read_text_keyed_map(JsonReader& r, ReadValue&& read_value) {
  QUOREL_TRY_VOID(r.open_object());
  bool first = true;
  std::string_view key;
  while (true) {
    QUOREL_TRY(const bool more, r.next_member(first, key));
    if (!more) return {};
    std::string owned(key);
    QUOREL_TRY_VOID(read_value(std::move(owned)));
  }
}

}  // namespace quorel::json
