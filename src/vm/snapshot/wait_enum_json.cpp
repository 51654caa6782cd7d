// Wait states, the enumerations, the read-message bitset and the
// save-metadata table.
#include "vm/snapshot/vm_record_codecs.h"

namespace quorel {

using json::Codec;
using json::VariantSpec;

namespace {

// The position of each name must equal its WaitState::Kind value, because read_wait_state_json
// casts the matched index straight to Kind. A true flag marks the four variants whose payload
// write_wait_state_json wraps in a one-key object.
constexpr std::array<VariantSpec, 10> kWaitStates{{
    {"Running", false},
    {"WaitKey", false},
    {"WaitSelect", true},
    {"WaitTimer", true},
    {"WaitEffect", true},
    {"WaitMovie", false},
    {"WaitVoice", true},
    {"Wait3DMap", false},
    {"Yield", false},
    {"Halted", false},
}};

// The position must equal EffectWaitKind::Kind, for the same cast in read_effect_wait_kind_json.
// Only AnimeSlot and Custom carry data.
constexpr std::array<VariantSpec, 5> kEffectKinds{{
    {"ScreenFade", false},
    {"Transition", false},
    {"AnimeSlot", true},
    {"AnimeAll", false},
    {"Custom", true},
}};

// An index past the table falls back to the first name. This includes std::variant's valueless
// index, variant_npos. With N = 10, index 12 gives "Running".
template <std::size_t N>
std::string_view variant_name(const std::array<VariantSpec, N>& variants, std::size_t index) {
  return index < N ? variants[index].name : variants[0].name;
}

// Called only when read_variant_head left a payload pending, that is, for the kinds flagged true.
// The reader is on the payload record.
JsonResult<WaitState> read_wait_payload(JsonReader& r, WaitState::Kind kind) {
  switch (kind) {
    case WaitState::Kind::WaitSelect: {
      QUOREL_TRY(WaitState::WaitSelect v, json::read_described<WaitState::WaitSelect>(r));
      return WaitState(std::move(v));
    }
    case WaitState::Kind::WaitTimer: {
      QUOREL_TRY(const WaitState::WaitTimer v, json::read_described<WaitState::WaitTimer>(r));
      return WaitState(v);
    }
    case WaitState::Kind::WaitEffect: {
      QUOREL_TRY(WaitState::WaitEffect v, json::read_described<WaitState::WaitEffect>(r));
      return WaitState(std::move(v));
    }
    default: {  // WaitVoice, the only other variant with data
      QUOREL_TRY(const WaitState::WaitVoice v, json::read_described<WaitState::WaitVoice>(r));
      return WaitState(v);
    }
  }
}

// Builds the variants without a payload. Running and any other kind not listed fall to the
// default.
WaitState wait_without_data(WaitState::Kind kind) {
  switch (kind) {
    case WaitState::Kind::WaitKey:
      return WaitState::WaitKey{};
    case WaitState::Kind::WaitMovie:
      return WaitState::WaitMovie{};
    case WaitState::Kind::Wait3DMap:
      return WaitState::Wait3DMap{};
    case WaitState::Kind::Yield:
      return WaitState::Yield{};
    case WaitState::Kind::Halted:
      return WaitState::Halted{};
    default:
      return WaitState::Running{};
  }
}

}  // namespace

// The name functions return the EnumNames strings through the Codec, without quotes.
std::string_view profile_name(EngineProfile profile) { return Codec<EngineProfile>::name(profile); }

// Appends the bare name to out, with no quoting or escaping.
void write_profile_name(EngineProfile profile, std::string& out) { out += profile_name(profile); }

std::string_view call_kind_name(CallKind kind) { return Codec<CallKind>::name(kind); }

std::string_view audio_bus_name(AudioBus bus) { return Codec<AudioBus>::name(bus); }

std::string_view encoding_variant_name(TextEncoding encoding) {
  return Codec<TextEncoding>::name(encoding);
}

// AnimeSlot becomes {"AnimeSlot":record}. Custom carries a bare integer, so Custom{5} becomes
// {"Custom":5}. The other kinds become a quoted name.
void write_effect_wait_kind_json(JsonWriter& w, const EffectWaitKind& kind) {
  if (const auto* slot = std::get_if<EffectWaitKind::AnimeSlot>(&kind.value)) {
    w.raw("{\"AnimeSlot\":");
    json::write_described(w, *slot);
    w.raw('}');
  } else if (const auto* custom = std::get_if<EffectWaitKind::Custom>(&kind.value)) {
    w.raw("{\"Custom\":");
    w.i32(custom->value);
    w.raw('}');
  } else {
    w.raw('"');
    w.raw(variant_name(kEffectKinds, kind.value.index()));
    w.raw('"');
  }
}

// The checks mirror the true flags of kWaitStates. Every other variant is written as its quoted
// name, looked up by the variant's index.
void write_wait_state_json(JsonWriter& w, const WaitState& wait) {
  // A variant with data is a one-key object around its payload record.
  auto payload = [&](std::string_view name, const auto& record) {
    w.raw("{\"");
    w.raw(name);
    w.raw("\":");
    json::write_described(w, record);
    w.raw('}');
  };
  if (const auto* sel = std::get_if<WaitState::WaitSelect>(&wait.value)) {
    payload("WaitSelect", *sel);
  } else if (const auto* timer = std::get_if<WaitState::WaitTimer>(&wait.value)) {
    payload("WaitTimer", *timer);
  } else if (const auto* effect = std::get_if<WaitState::WaitEffect>(&wait.value)) {
    payload("WaitEffect", *effect);
  } else if (const auto* voice = std::get_if<WaitState::WaitVoice>(&wait.value)) {
    payload("WaitVoice", *voice);
  } else {
    w.raw('"');
    w.raw(variant_name(kWaitStates, wait.value.index()));
    w.raw('"');
  }
}

void write_one_mes_json(JsonWriter& w, const OneMesBitset& bits) { json::write_described(w, bits); }

void write_save_metadata_json(JsonWriter& w, const SaveMetadataTable& table) {
  json::write_described(w, table);
}

// read_variant_head matches the name against kWaitStates and sets pending when a payload still
// follows inside the one-key object.
JsonResult<WaitState> read_wait_state_json(JsonReader& r) {
  bool pending = false;
  QUOREL_TRY(const std::size_t index, json::read_variant_head(r, kWaitStates, pending));
  // The cast relies on kWaitStates listing the names in WaitState::Kind order.
  const auto kind = static_cast<WaitState::Kind>(index);
  if (!pending) return wait_without_data(kind);
  QUOREL_TRY(WaitState wait, read_wait_payload(r, kind));
  // Consumes the '}' of the one-key object only after the payload has been read.
  QUOREL_TRY_VOID(json::close_variant(r));
  return wait;
}

// The three kinds without data return at once. Only AnimeSlot and Custom fall through to close the
// one-key object.
JsonResult<EffectWaitKind> read_effect_wait_kind_json(JsonReader& r) {
  bool pending = false;
  QUOREL_TRY(const std::size_t index, json::read_variant_head(r, kEffectKinds, pending));
  // Overwritten in both cases that carry data, before close_variant runs.
  EffectWaitKind out;
  switch (static_cast<EffectWaitKind::Kind>(index)) {
    case EffectWaitKind::Kind::ScreenFade:
      return EffectWaitKind(EffectWaitKind::ScreenFade{});
    case EffectWaitKind::Kind::Transition:
      return EffectWaitKind(EffectWaitKind::Transition{});
    case EffectWaitKind::Kind::AnimeAll:
      return EffectWaitKind(EffectWaitKind::AnimeAll{});
    case EffectWaitKind::Kind::AnimeSlot: {
      QUOREL_TRY(const EffectWaitKind::AnimeSlot v,
                 json::read_described<EffectWaitKind::AnimeSlot>(r));
      out = EffectWaitKind(v);
      break;
    }
    case EffectWaitKind::Kind::Custom: {
      // The one unnamed value, given directly.
      QUOREL_TRY(const std::int32_t v, r.read_i32());
      out = EffectWaitKind(EffectWaitKind::Custom{v});
      break;
    }
  }
  QUOREL_TRY_VOID(json::close_variant(r));
  return out;
}

JsonResult<EngineProfile> read_profile_json(JsonReader& r) { return Codec<EngineProfile>::read(r); }

JsonResult<TextEncoding> read_text_encoding_json(JsonReader& r) {
  return Codec<TextEncoding>::read(r);
}

JsonResult<AudioBus> read_audio_bus_json(JsonReader& r) { return Codec<AudioBus>::read(r); }

// Reads the single-member {"bytes":...} record, in object or array form.
JsonResult<OneMesBitset> read_one_mes_json(JsonReader& r) {
  return json::read_described<OneMesBitset>(r);
}

JsonResult<SaveMetadataTable> read_save_metadata_json(JsonReader& r) {
  return json::read_described<SaveMetadataTable>(r);
}

}  // namespace quorel
