// Wait states, the enumerations, the read-message bitset and the
// save-metadata table.
#include "encoding/encoding.h"
#include "vm/snapshot/json_record.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {

using json::FieldSpec;
using json::Presence;
using json::VariantSpec;

namespace {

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

constexpr std::array<VariantSpec, 5> kEffectKinds{{
    {"ScreenFade", false},
    {"Transition", false},
    {"AnimeSlot", true},
    {"AnimeAll", false},
    {"Custom", true},
}};

constexpr std::array<VariantSpec, 3> kProfiles{{
    {"QuorelGen1", false},
    {"QuorelGen23", false},
    {"VarneEngineReview", false},
}};

constexpr std::array<VariantSpec, 6> kEncodings{{
    {"ShiftJis", false},
    {"Gbk", false},
    {"Utf8", false},
    {"Big5", false},
    {"EucKr", false},
    {"Cp1251", false},
}};

constexpr std::array<VariantSpec, 4> kAudioBuses{{
    {"Music", false},
    {"Effect", false},
    {"HEffect", false},
    {"Voice", false},
}};

constexpr std::array<FieldSpec, 2> kWaitSelectFields{{{"group_id"}, {"choices"}}};
constexpr std::array<FieldSpec, 4> kWaitTimerFields{
    {{"duration_ms"}, {"elapsed_ms"}, {"skippable"}, {"pump_anim"}}};
constexpr std::array<FieldSpec, 1> kWaitEffectFields{{{"kind"}}};
constexpr std::array<FieldSpec, 1> kWaitVoiceFields{{{"channel"}}};
constexpr std::array<FieldSpec, 2> kAnimeSlotFields{{{"bank"}, {"slot"}}};
constexpr std::array<FieldSpec, 1> kOneMesFields{{{"bytes"}}};
constexpr std::array<FieldSpec, 1> kSaveMetadataFields{{{"records"}}};

template <std::size_t N>
std::string_view variant_name(const std::array<VariantSpec, N>& variants, std::size_t index) {
  return index < N ? variants[index].name : variants[0].name;
}

JsonResult<WaitState> read_wait_payload(JsonReader& r, WaitState::Kind kind) {
  switch (kind) {
    case WaitState::Kind::WaitSelect: {
      WaitState::WaitSelect v;
      QUOREL_TRY_VOID(json::read_record(r, kWaitSelectFields, [&](std::size_t i) -> json::Status {
        if (i == 0) {
          QUOREL_JSON_READ(v.group_id, r.read_i32());
        } else {
          QUOREL_JSON_READ(v.choices, read_choices_json(r));
        }
        return {};
      }));
      return WaitState(std::move(v));
    }
    case WaitState::Kind::WaitTimer: {
      WaitState::WaitTimer v;
      QUOREL_TRY_VOID(json::read_record(r, kWaitTimerFields, [&](std::size_t i) -> json::Status {
        switch (i) {
          case 0:
            QUOREL_JSON_READ(v.duration_ms, r.read_u32());
            break;
          case 1:
            QUOREL_JSON_READ(v.elapsed_ms, r.read_u32());
            break;
          case 2:
            QUOREL_JSON_READ(v.skippable, r.read_bool());
            break;
          default:
            QUOREL_JSON_READ(v.pump_anim, r.read_bool());
            break;
        }
        return {};
      }));
      return WaitState(v);
    }
    case WaitState::Kind::WaitEffect: {
      WaitState::WaitEffect v;
      QUOREL_TRY_VOID(json::read_record(r, kWaitEffectFields, [&](std::size_t) -> json::Status {
        QUOREL_JSON_READ(v.kind, read_effect_wait_kind_json(r));
        return {};
      }));
      return WaitState(std::move(v));
    }
    default: {  // WaitVoice, the only other variant with data
      WaitState::WaitVoice v;
      QUOREL_TRY_VOID(json::read_record(r, kWaitVoiceFields, [&](std::size_t) -> json::Status {
        QUOREL_JSON_READ(v.channel, r.read_i32());
        return {};
      }));
      return WaitState(v);
    }
  }
}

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

std::string_view profile_name(EngineProfile profile) {
  return variant_name(kProfiles, static_cast<std::size_t>(profile));
}

void write_profile_name(EngineProfile profile, std::string& out) { out += profile_name(profile); }

std::string_view call_kind_name(CallKind kind) {
  static constexpr std::array<std::string_view, 3> kNames{"ScriptCall", "LibraryLoad", "Procedure"};
  const auto i = static_cast<std::size_t>(kind);
  return i < kNames.size() ? kNames[i] : kNames[0];
}

std::string_view audio_bus_name(AudioBus bus) {
  return variant_name(kAudioBuses, static_cast<std::size_t>(bus));
}

std::string_view encoding_variant_name(TextEncoding encoding) {
  return variant_name(kEncodings, static_cast<std::size_t>(encoding));
}

void write_effect_wait_kind_json(JsonWriter& w, const EffectWaitKind& kind) {
  if (const auto* slot = std::get_if<EffectWaitKind::AnimeSlot>(&kind.value)) {
    w.raw("{\"AnimeSlot\":{\"bank\":");
    w.i32(slot->bank);
    w.raw(",\"slot\":");
    w.i32(slot->slot);
    w.raw("}}");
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

void write_wait_state_json(JsonWriter& w, const WaitState& wait) {
  if (const auto* sel = std::get_if<WaitState::WaitSelect>(&wait.value)) {
    w.raw("{\"WaitSelect\":{\"group_id\":");
    w.i32(sel->group_id);
    w.raw(",\"choices\":");
    write_choices_json(w, sel->choices);
    w.raw("}}");
  } else if (const auto* timer = std::get_if<WaitState::WaitTimer>(&wait.value)) {
    w.raw("{\"WaitTimer\":{\"duration_ms\":");
    w.u64(timer->duration_ms);
    w.raw(",\"elapsed_ms\":");
    w.u64(timer->elapsed_ms);
    w.raw(",\"skippable\":");
    w.boolean(timer->skippable);
    w.raw(",\"pump_anim\":");
    w.boolean(timer->pump_anim);
    w.raw("}}");
  } else if (const auto* effect = std::get_if<WaitState::WaitEffect>(&wait.value)) {
    w.raw("{\"WaitEffect\":{\"kind\":");
    write_effect_wait_kind_json(w, effect->kind);
    w.raw("}}");
  } else if (const auto* voice = std::get_if<WaitState::WaitVoice>(&wait.value)) {
    w.raw("{\"WaitVoice\":{\"channel\":");
    w.i32(voice->channel);
    w.raw("}}");
  } else {
    w.raw('"');
    w.raw(variant_name(kWaitStates, wait.value.index()));
    w.raw('"');
  }
}

void write_one_mes_json(JsonWriter& w, const OneMesBitset& bits) {
  w.raw("{\"bytes\":");
  w.bytes(bits.bytes);
  w.raw('}');
}

void write_save_metadata_json(JsonWriter& w, const SaveMetadataTable& table) {
  w.raw("{\"records\":{");
  bool first = true;
  for (const auto& [key, values] : table.records) {
    if (!first) w.raw(',');
    first = false;
    w.uint_key(key);
    w.raw(':');
    write_vm_values_json(w, values);
  }
  w.raw("}}");
}

JsonResult<WaitState> read_wait_state_json(JsonReader& r) {
  bool pending = false;
  QUOREL_TRY(const std::size_t index, json::read_variant_head(r, kWaitStates, pending));
  const auto kind = static_cast<WaitState::Kind>(index);
  if (!pending) return wait_without_data(kind);
  QUOREL_TRY(WaitState wait, read_wait_payload(r, kind));
  QUOREL_TRY_VOID(json::close_variant(r));
  return wait;
}

JsonResult<EffectWaitKind> read_effect_wait_kind_json(JsonReader& r) {
  bool pending = false;
  QUOREL_TRY(const std::size_t index, json::read_variant_head(r, kEffectKinds, pending));
  EffectWaitKind out;
  switch (static_cast<EffectWaitKind::Kind>(index)) {
    case EffectWaitKind::Kind::ScreenFade:
      return EffectWaitKind(EffectWaitKind::ScreenFade{});
    case EffectWaitKind::Kind::Transition:
      return EffectWaitKind(EffectWaitKind::Transition{});
    case EffectWaitKind::Kind::AnimeAll:
      return EffectWaitKind(EffectWaitKind::AnimeAll{});
    case EffectWaitKind::Kind::AnimeSlot: {
      EffectWaitKind::AnimeSlot v;
      QUOREL_TRY_VOID(json::read_record(r, kAnimeSlotFields, [&](std::size_t i) -> json::Status {
        if (i == 0) {
          QUOREL_JSON_READ(v.bank, r.read_i32());
        } else {
          QUOREL_JSON_READ(v.slot, r.read_i32());
        }
        return {};
      }));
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

JsonResult<EngineProfile> read_profile_json(JsonReader& r) {
  QUOREL_TRY(const std::size_t i, json::read_plain_enum(r, kProfiles));
  return static_cast<EngineProfile>(i);
}

JsonResult<TextEncoding> read_text_encoding_json(JsonReader& r) {
  QUOREL_TRY(const std::size_t i, json::read_plain_enum(r, kEncodings));
  return static_cast<TextEncoding>(i);
}

JsonResult<AudioBus> read_audio_bus_json(JsonReader& r) {
  QUOREL_TRY(const std::size_t i, json::read_plain_enum(r, kAudioBuses));
  return static_cast<AudioBus>(i);
}

JsonResult<OneMesBitset> read_one_mes_json(JsonReader& r) {
  OneMesBitset out;
  QUOREL_TRY_VOID(json::read_record(r, kOneMesFields, [&](std::size_t) -> json::Status {
    QUOREL_JSON_READ(out.bytes, r.read_bytes());
    return {};
  }));
  return out;
}

JsonResult<SaveMetadataTable> read_save_metadata_json(JsonReader& r) {
  SaveMetadataTable out;
  QUOREL_TRY_VOID(json::read_record(r, kSaveMetadataFields, [&](std::size_t) -> json::Status {
    std::map<std::uint32_t, std::vector<VmValue>> records;
    QUOREL_TRY_VOID(
        json::read_int_keyed_map<std::uint32_t>(r, [&](std::uint32_t key) -> json::Status {
          QUOREL_TRY(std::vector<VmValue> values, read_vm_values_json(r));
          records.insert_or_assign(key, std::move(values));
          return {};
        }));
    out.records = std::move(records);
    return {};
  }));
  return out;
}

}  // namespace quorel
