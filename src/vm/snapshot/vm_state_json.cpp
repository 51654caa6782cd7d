// The VmState record of the snapshot.
#include "encoding/encoding.h"
#include "vm/snapshot/json_record.h"
#include "vm/snapshot/save_snapshot.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {

using json::FieldSpec;
using json::Presence;

namespace {

using namespace json::presence;

constexpr std::array<FieldSpec, 33> kVmStateFields{{
    {"profile", R},
    {"gen1_movie_v0", D},
    {"text_encoding", D},
    {"screen_width", D},
    {"screen_height", D},
    {"script_name", R},
    {"pc", R},
    {"eval_stack", R},
    {"call_stack", R},
    {"procs", R},
    {"active_menu_group", R},
    {"menu_groups", R},
    {"flag8", R},
    {"flag16", R},
    {"sysvars", R},
    {"globals", R},
    {"locals", R},
    {"mem_buf", R},
    {"file_buf", R},
    {"backlog_capacity", R},
    {"backlog", R},
    {"one_mes", R},
    {"save_metadata", R},
    {"rng_state", R},
    {"current_line", R},
    {"wait_state", R},
    {"halted_by_exit", R},
    {"text_events", R},
    {"unhandled_syscalls", D},
    {"varne_111_step", D},
    {"movepanel_step", D},
    {"fob_schedule_step", D},
    {"pending_text_clear", D},
}};

// A state whose defaulted fields hold their defaults (the others are always
// read).
VmState defaulted_state() {
  VmState s;
  s.gen1_movie_v0 = false;
  s.text_encoding = TextEncoding::ShiftJis;
  s.screen_width = 0;
  s.screen_height = 0;
  s.unhandled_syscalls.clear();
  s.varne_111_step.clear();
  s.movepanel_step.clear();
  s.fob_schedule_step = 0;
  s.pending_text_clear = false;
  return s;
}

JsonResult<std::vector<std::uint16_t>> read_u16_list(JsonReader& r) {
  std::vector<std::uint16_t> out;
  QUOREL_TRY_VOID(json::read_list(r, [&]() -> json::Status {
    QUOREL_TRY(const std::uint16_t v, r.read_u16());
    out.push_back(v);
    return {};
  }));
  return out;
}

json::Status read_vm_state_field(JsonReader& r, VmState& s, std::size_t i) {
  switch (i) {
    case 0:
      QUOREL_JSON_READ(s.profile, read_profile_json(r));
      break;
    case 1:
      QUOREL_JSON_READ(s.gen1_movie_v0, r.read_bool());
      break;
    case 2:
      QUOREL_JSON_READ(s.text_encoding, read_text_encoding_json(r));
      break;
    case 3:
      QUOREL_JSON_READ(s.screen_width, r.read_i32());
      break;
    case 4:
      QUOREL_JSON_READ(s.screen_height, r.read_i32());
      break;
    case 5:
      QUOREL_JSON_READ(s.script_name, r.read_string());
      break;
    case 6:
      QUOREL_JSON_READ(s.pc, r.read_u64());
      break;
    case 7:
      QUOREL_JSON_READ(s.eval_stack, read_vm_values_json(r));
      break;
    case 8:
      QUOREL_JSON_READ(s.call_stack, read_call_stack_json(r));
      break;
    case 9:
      QUOREL_JSON_READ(s.procs, read_procs_json(r));
      break;
    case 10:
      QUOREL_JSON_READ(s.active_menu_group, r.read_i32());
      break;
    case 11:
      QUOREL_JSON_READ(s.menu_groups, read_menu_groups_json(r));
      break;
    case 12:
      QUOREL_JSON_READ(s.flag8, r.read_bytes());
      break;
    case 13:
      QUOREL_JSON_READ(s.flag16, read_u16_list(r));
      break;
    case 14:
      QUOREL_JSON_READ(s.sysvars, read_vm_values_json(r));
      break;
    case 15:
      QUOREL_JSON_READ(s.globals, read_vm_values_json(r));
      break;
    case 16:
      QUOREL_JSON_READ(s.locals, read_vm_values_json(r));
      break;
    case 17:
      QUOREL_JSON_READ(s.mem_buf, r.read_bytes());
      break;
    case 18:
      QUOREL_JSON_READ(s.file_buf, r.read_bytes());
      break;
    case 19:
      QUOREL_JSON_READ(s.backlog_capacity, r.read_u64());
      break;
    case 20:
      QUOREL_JSON_READ(s.backlog, read_backlog_json(r));
      break;
    case 21:
      QUOREL_JSON_READ(s.one_mes, read_one_mes_json(r));
      break;
    case 22:
      QUOREL_JSON_READ(s.save_metadata, read_save_metadata_json(r));
      break;
    case 23:
      QUOREL_JSON_READ(s.rng_state, r.read_u64());
      break;
    case 24:
      QUOREL_JSON_READ(s.current_line, r.read_i32());
      break;
    case 25:
      QUOREL_JSON_READ(s.wait_state, read_wait_state_json(r));
      break;
    case 26:
      QUOREL_JSON_READ(s.halted_by_exit, r.read_bool());
      break;
    case 27:
      QUOREL_JSON_READ(s.text_events, read_text_events_json(r));
      break;
    case 28:
      QUOREL_JSON_READ(s.unhandled_syscalls, read_unhandled_syscalls_json(r));
      break;
    case 29: {
      std::map<std::string, std::int32_t> steps;
      QUOREL_TRY_VOID(json::read_text_keyed_map(r, [&](std::string key) -> json::Status {
        QUOREL_TRY(const std::int32_t v, r.read_i32());
        steps.insert_or_assign(std::move(key), v);
        return {};
      }));
      s.varne_111_step = std::move(steps);
      break;
    }
    case 30: {
      std::map<std::string, std::uint64_t> steps;
      QUOREL_TRY_VOID(json::read_text_keyed_map(r, [&](std::string key) -> json::Status {
        QUOREL_TRY(const std::uint64_t v, r.read_u64());
        steps.insert_or_assign(std::move(key), v);
        return {};
      }));
      s.movepanel_step = std::move(steps);
      break;
    }
    case 31:
      QUOREL_JSON_READ(s.fob_schedule_step, r.read_u64());
      break;
    default:
      QUOREL_JSON_READ(s.pending_text_clear, r.read_bool());
      break;
  }
  return {};
}

template <class Map, class WriteValue>
void write_text_keyed_map(JsonWriter& w, const Map& map, WriteValue&& write_value) {
  // std::map<std::string, ...> already orders its keys by their bytes.
  w.raw('{');
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) w.raw(',');
    first = false;
    w.string(key);
    w.raw(':');
    write_value(value);
  }
  w.raw('}');
}

}  // namespace

void write_vm_state_json(JsonWriter& w, const VmState& s) {
  w.raw("{\"profile\":\"");
  w.raw(profile_name(s.profile));
  w.raw("\",\"gen1_movie_v0\":");
  w.boolean(s.gen1_movie_v0);
  w.raw(",\"text_encoding\":\"");
  w.raw(encoding_variant_name(s.text_encoding));
  w.raw("\",\"screen_width\":");
  w.i32(s.screen_width);
  w.raw(",\"screen_height\":");
  w.i32(s.screen_height);
  w.raw(",\"script_name\":");
  w.string(s.script_name);
  w.raw(",\"pc\":");
  w.u64(s.pc);
  w.raw(",\"eval_stack\":");
  write_vm_values_json(w, s.eval_stack);
  w.raw(",\"call_stack\":");
  write_call_stack_json(w, s.call_stack);
  w.raw(",\"procs\":");
  write_procs_json(w, s.procs);
  w.raw(",\"active_menu_group\":");
  w.i32(s.active_menu_group);
  w.raw(",\"menu_groups\":");
  write_menu_groups_json(w, s.menu_groups);
  w.raw(",\"flag8\":");
  w.bytes(s.flag8);
  w.raw(",\"flag16\":[");
  for (std::size_t i = 0; i < s.flag16.size(); ++i) {
    if (i != 0) w.raw(',');
    w.u64(s.flag16[i]);
  }
  w.raw("],\"sysvars\":");
  write_vm_values_json(w, s.sysvars);
  w.raw(",\"globals\":");
  write_vm_values_json(w, s.globals);
  w.raw(",\"locals\":");
  write_vm_values_json(w, s.locals);
  w.raw(",\"mem_buf\":");
  w.bytes(s.mem_buf);
  w.raw(",\"file_buf\":");
  w.bytes(s.file_buf);
  w.raw(",\"backlog_capacity\":");
  w.u64(s.backlog_capacity);
  w.raw(",\"backlog\":");
  write_backlog_json(w, s.backlog);
  w.raw(",\"one_mes\":");
  write_one_mes_json(w, s.one_mes);
  w.raw(",\"save_metadata\":");
  write_save_metadata_json(w, s.save_metadata);
  w.raw(",\"rng_state\":");
  w.u64(s.rng_state);
  w.raw(",\"current_line\":");
  w.i32(s.current_line);
  w.raw(",\"wait_state\":");
  write_wait_state_json(w, s.wait_state);
  w.raw(",\"halted_by_exit\":");
  w.boolean(s.halted_by_exit);
  w.raw(",\"text_events\":");
  write_text_events_json(w, s.text_events);
  w.raw(",\"unhandled_syscalls\":");
  write_unhandled_syscalls_json(w, s.unhandled_syscalls);
  w.raw(",\"varne_111_step\":");
  write_text_keyed_map(w, s.varne_111_step, [&](std::int32_t v) { w.i32(v); });
  w.raw(",\"movepanel_step\":");
  write_text_keyed_map(w, s.movepanel_step, [&](std::uint64_t v) { w.u64(v); });
  w.raw(",\"fob_schedule_step\":");
  w.u64(s.fob_schedule_step);
  w.raw(",\"pending_text_clear\":");
  w.boolean(s.pending_text_clear);
  w.raw('}');
}

Result<VmState, SnapshotError> read_vm_state_fields(JsonReader& r) {
  VmState s = defaulted_state();
  QUOREL_TRY_VOID(json::read_record_members(
      r, kVmStateFields, [&](std::size_t i) { return read_vm_state_field(r, s, i); }));
  return s;
}

Result<VmState, SnapshotError> read_vm_state_json(JsonReader& r) {
  const int c = r.peek();
  if (c == '{') {
    QUOREL_TRY_VOID(r.open_object());
    return read_vm_state_fields(r);
  }
  if (c != '[') return Err(r.error("expected a VM state record"));
  QUOREL_TRY_VOID(r.open_array());
  VmState s = defaulted_state();
  QUOREL_TRY_VOID(json::read_record_elements(
      r, kVmStateFields, [&](std::size_t i) { return read_vm_state_field(r, s, i); }));
  return s;
}

}  // namespace quorel
