// Records described once: each field's name, where it lives in the record,
// how the reader treats it when it is missing, and how its value is written
// and read. The writer, the field table and the reader all walk the one
// description, so a field is named in one place.
//
//   template <> struct Description<Track> {
//     static constexpr auto fields = Fields{
//         field("bus", &Track::bus),
//         field("name", &Track::name, Presence::Optional),
//     };
//   };
//
// Optional members of a description:
//   `form`     Form::Object (the default): written as an object in field
//              order, read as an object or an array. Form::Tuple: written and
//              read as a fixed-length array only.
//   `expected` the refusal text for a value that is neither object nor array.
//   `initial()` the record the reader starts from (defaulted fields keep what
//              it holds); a default-constructed record otherwise.
//
// How a member's value is written and read is chosen by its type through
// Codec<T>; a field may name another codec. A defaulted std::optional field
// that is empty is left out by the writer: reading it back gives the same.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/json_writer.h"
#include "vm/snapshot/json_record.h"

namespace quorel::json {

template <class T>
using Res = JsonReader::Res<T>;

// static void write(JsonWriter&, const T&); static Res<T> read(JsonReader&).
template <class T>
struct Codec;

template <class T>
struct Description;

template <class T>
concept Described = requires {
  Description<T>::fields;
};

// The variant names of a plain enumeration, in the order of its values.
template <class E>
struct EnumNames;

enum class Form : std::uint8_t { Object, Tuple };

template <class Record, class Member, class C>
struct Field {
  using record_type = Record;
  using member_type = Member;
  using codec = C;
  std::string_view name;
  Member Record::*member;
  Presence presence;
};

// A field of `Record` held in `member`, its value through Codec<Member>
// unless another codec C is named.
template <class C = void, class Record, class Member>
constexpr auto field(std::string_view name, Member Record::*member,
                     Presence presence = Presence::Required) {
  using Chosen = std::conditional_t<std::is_void_v<C>, Codec<Member>, C>;
  return Field<Record, Member, Chosen>{name, member, presence};
}

template <class... F>
struct Fields {
  static constexpr std::size_t size = sizeof...(F);
  std::tuple<F...> list;
  std::array<FieldSpec, sizeof...(F)> specs;

  constexpr explicit Fields(F... f) : list(f...), specs{FieldSpec{f.name, f.presence}...} {}
};

namespace detail {

template <class T>
constexpr Form form_of() {
  if constexpr (requires { Description<T>::form; }) {
    return Description<T>::form;
  } else {
    return Form::Object;
  }
}

template <class T>
constexpr std::string_view expected_of() {
  if constexpr (requires { Description<T>::expected; }) {
    return Description<T>::expected;
  } else {
    return "expected a record";
  }
}

template <class T>
T initial_of() {
  if constexpr (requires { Description<T>::initial(); }) {
    return Description<T>::initial();
  } else {
    return T{};
  }
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class Record, class F>
bool left_out(const Record& v, const F& f) {
  if constexpr (IsOptional<typename F::member_type>::value) {
    return f.presence == Presence::Defaulted && !(v.*f.member).has_value();
  } else {
    return false;
  }
}

template <class Record, class F>
Status read_one(JsonReader& r, Record& v, const F& f) {
  auto value = F::codec::read(r);
  if (!value) return Err{std::move(value).error()};
  v.*f.member = std::move(value).value();
  return {};
}

// Reads the value of field `i` into `v`.
template <class T>
Status read_field(JsonReader& r, T& v, std::size_t i) {
  Status status;
  std::size_t k = 0;
  std::apply(
      [&](const auto&... f) {
        ((k++ == i ? static_cast<void>(status = read_one(r, v, f)) : static_cast<void>(0)), ...);
      },
      Description<T>::fields.list);
  return status;
}

}  // namespace detail

// Writes a described record compactly, its fields in description order.
template <Described T>
void write_described(JsonWriter& w, const T& v) {
  constexpr bool tuple = detail::form_of<T>() == Form::Tuple;
  w.raw(tuple ? '[' : '{');
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if (detail::left_out(v, f)) return;
              if constexpr (tuple) {
                if (!first) w.raw(',');
              } else {
                w.key(f.name, first);
              }
              first = false;
              std::remove_cvref_t<decltype(f)>::codec::write(w, v.*f.member);
            }(),
            ...);
      },
      Description<T>::fields.list);
  w.raw(tuple ? ']' : '}');
}

// The members of a described record's object, the reader placed just behind
// its '{'.
template <Described T>
Res<T> read_described_members(JsonReader& r) {
  T v = detail::initial_of<T>();
  QUOREL_TRY_VOID(read_record_members(r, Description<T>::fields.specs,
                                      [&](std::size_t i) { return detail::read_field(r, v, i); }));
  return v;
}

// A described record in the forms its description allows. Nothing of a
// refused record survives: it is built in a local value.
template <Described T>
Res<T> read_described(JsonReader& r) {
  T v = detail::initial_of<T>();
  constexpr auto& d = Description<T>::fields;
  auto read_field = [&](std::size_t i) { return detail::read_field(r, v, i); };
  if constexpr (detail::form_of<T>() == Form::Tuple) {
    QUOREL_TRY_VOID(read_fixed_group(r, d.size, read_field));
  } else {
    QUOREL_TRY_VOID(read_record(r, d.specs, read_field, detail::expected_of<T>()));
  }
  return v;
}

// A whole text holding one described record and nothing after it but
// whitespace; a refusal is the VM's serialization error.
template <Described T>
Result<T, VmError> read_whole_described(ByteView bytes) {
  JsonReader r(bytes);
  auto value = read_described<T>(r);
  if (!value) return Err(value.error().to_vm_error());
  if (auto end = r.expect_end(); !end) return Err(end.error().to_vm_error());
  return std::move(value).value();
}

template <Described T>
struct Codec<T> {
  static void write(JsonWriter& w, const T& v) { write_described(w, v); }
  static Res<T> read(JsonReader& r) { return read_described<T>(r); }
};

// ---- scalars ------------------------------------------------------------------

template <>
struct Codec<bool> {
  static void write(JsonWriter& w, bool v) { w.boolean(v); }
  static Res<bool> read(JsonReader& r) { return r.read_bool(); }
};

template <>
struct Codec<std::int32_t> {
  static void write(JsonWriter& w, std::int32_t v) { w.i32(v); }
  static Res<std::int32_t> read(JsonReader& r) { return r.read_i32(); }
};

template <>
struct Codec<std::uint8_t> {
  static void write(JsonWriter& w, std::uint8_t v) { w.u64(v); }
  static Res<std::uint8_t> read(JsonReader& r) { return r.read_u8(); }
};

template <>
struct Codec<std::uint16_t> {
  static void write(JsonWriter& w, std::uint16_t v) { w.u64(v); }
  static Res<std::uint16_t> read(JsonReader& r) { return r.read_u16(); }
};

template <>
struct Codec<std::uint32_t> {
  static void write(JsonWriter& w, std::uint32_t v) { w.u64(v); }
  static Res<std::uint32_t> read(JsonReader& r) { return r.read_u32(); }
};

template <>
struct Codec<std::uint64_t> {
  static void write(JsonWriter& w, std::uint64_t v) { w.u64(v); }
  static Res<std::uint64_t> read(JsonReader& r) { return r.read_u64(); }
};

// Not-a-number is written as null, which the reader refuses.
template <>
struct Codec<float> {
  static void write(JsonWriter& w, float v) { w.f32(v); }
  static Res<float> read(JsonReader& r) { return r.read_f32(); }
};

template <>
struct Codec<std::string> {
  static void write(JsonWriter& w, const std::string& v) { w.string(v); }
  static Res<std::string> read(JsonReader& r) { return r.read_string(); }
};

// Byte strings: an array of numbers 0-255.
template <>
struct Codec<Bytes> {
  static void write(JsonWriter& w, const Bytes& v) { w.bytes(v); }
  static Res<Bytes> read(JsonReader& r) { return r.read_bytes(); }
};

// A plain enumeration: its variant name, read also as a one-key object.
template <class E>
requires std::is_enum_v<E>
struct Codec<E> {
  static constexpr auto& variants = EnumNames<E>::variants;
  static std::string_view name(E v) {
    const auto i = static_cast<std::size_t>(v);
    return i < variants.size() ? variants[i].name : variants[0].name;
  }
  static void write(JsonWriter& w, E v) { w.string(name(v)); }
  static Res<E> read(JsonReader& r) {
    QUOREL_TRY(const std::size_t i, read_plain_enum(r, variants));
    return static_cast<E>(i);
  }
};

// ---- shapes ---------------------------------------------------------------------

// Null or a value through codec C.
template <class T, class C = Codec<T>>
struct NullOr {
  static void write(JsonWriter& w, const std::optional<T>& v) {
    if (v) {
      C::write(w, *v);
    } else {
      w.null();
    }
  }
  static Res<std::optional<T>> read(JsonReader& r) {
    QUOREL_TRY(const bool none, r.read_null_if_present());
    if (none) return std::optional<T>();
    QUOREL_TRY(T value, C::read(r));
    return std::optional<T>(std::move(value));
  }
};

template <class T>
struct Codec<std::optional<T>> : NullOr<T> {};

template <class T>
struct Codec<std::vector<T>> {
  static void write(JsonWriter& w, const std::vector<T>& v) {
    w.raw('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i != 0) w.raw(',');
      Codec<T>::write(w, v[i]);
    }
    w.raw(']');
  }
  static Res<std::vector<T>> read(JsonReader& r) {
    std::vector<T> out;
    QUOREL_TRY_VOID(read_list(r, [&]() -> Status {
      QUOREL_TRY(T value, Codec<T>::read(r));
      out.push_back(std::move(value));
      return {};
    }));
    return out;
  }
};

// A fixed group: exactly N elements.
template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static void write(JsonWriter& w, const std::array<T, N>& v) {
    w.raw('[');
    for (std::size_t i = 0; i < N; ++i) {
      if (i != 0) w.raw(',');
      Codec<T>::write(w, v[i]);
    }
    w.raw(']');
  }
  static Res<std::array<T, N>> read(JsonReader& r) {
    std::array<T, N> out{};
    QUOREL_TRY_VOID(read_fixed_group(r, N, [&](std::size_t i) -> Status {
      QUOREL_JSON_READ(out[i], Codec<T>::read(r));
      return {};
    }));
    return out;
  }
};

// An ordered map keyed by integers (the keys as decimal texts) or by texts;
// a key met twice keeps its later value.
template <class K, class V>
requires std::integral<K> || std::same_as<K, std::string>
struct Codec<std::map<K, V>> {
  static void write(JsonWriter& w, const std::map<K, V>& map) {
    w.raw('{');
    bool first = true;
    for (const auto& [key, value] : map) {
      if (!first) w.raw(',');
      first = false;
      if constexpr (std::same_as<K, std::string>) {
        // std::map<std::string, ...> already orders its keys by their bytes.
        w.string(key);
      } else if constexpr (std::is_signed_v<K>) {
        w.int_key(key);
      } else {
        w.uint_key(key);
      }
      w.raw(':');
      Codec<V>::write(w, value);
    }
    w.raw('}');
  }
  static Res<std::map<K, V>> read(JsonReader& r) {
    std::map<K, V> out;
    auto read_value = [&](K key) -> Status {
      QUOREL_TRY(V value, Codec<V>::read(r));
      out.insert_or_assign(std::move(key), std::move(value));
      return {};
    };
    if constexpr (std::same_as<K, std::string>) {
      QUOREL_TRY_VOID(read_text_keyed_map(r, read_value));
    } else {
      QUOREL_TRY_VOID(read_int_keyed_map<K>(r, read_value));
    }
    return out;
  }
};

}  // namespace quorel::json
