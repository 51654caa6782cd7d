// The VmState record of the snapshot.
#include "vm/snapshot/save_snapshot.h"
#include "vm/snapshot/vm_record_codecs.h"

namespace quorel::json {

// Fields added after the first saves are defaulted.
template <>
struct Description<VmState> {
  // The refusal text used when the value read as a VmState is not a record.
  static constexpr std::string_view expected = "expected a VM state record";
  // Thirty-three fields, the count named in save_snapshot.h. Nine are Defaulted. Four of these sit
  // right after profile and five at the end, so unlike TextEvent the defaulted fields are not all
  // at the end.
  static constexpr auto fields = Fields{
      field("profile", &VmState::profile),
      field("gen1_movie_v0", &VmState::gen1_movie_v0, Presence::Defaulted),
      field("text_encoding", &VmState::text_encoding, Presence::Defaulted),
      field("screen_width", &VmState::screen_width, Presence::Defaulted),
      field("screen_height", &VmState::screen_height, Presence::Defaulted),
      field("script_name", &VmState::script_name),
      field("pc", &VmState::pc),
      field("eval_stack", &VmState::eval_stack),
      field("call_stack", &VmState::call_stack),
      field("procs", &VmState::procs),
      field("active_menu_group", &VmState::active_menu_group),
      field("menu_groups", &VmState::menu_groups),
      field("flag8", &VmState::flag8),
      field("flag16", &VmState::flag16),
      field("sysvars", &VmState::sysvars),
      field("globals", &VmState::globals),
      field("locals", &VmState::locals),
      field("mem_buf", &VmState::mem_buf),
      field("file_buf", &VmState::file_buf),
      field("backlog_capacity", &VmState::backlog_capacity),
      field("backlog", &VmState::backlog),
      field("one_mes", &VmState::one_mes),
      field("save_metadata", &VmState::save_metadata),
      field("rng_state", &VmState::rng_state),
      field("current_line", &VmState::current_line),
      field("wait_state", &VmState::wait_state),
      field("halted_by_exit", &VmState::halted_by_exit),
      field("text_events", &VmState::text_events),
      field("unhandled_syscalls", &VmState::unhandled_syscalls, Presence::Defaulted),
      field("varne_111_step", &VmState::varne_111_step, Presence::Defaulted),
      field("movepanel_step", &VmState::movepanel_step, Presence::Defaulted),
      field("fob_schedule_step", &VmState::fob_schedule_step, Presence::Defaulted),
      field("pending_text_clear", &VmState::pending_text_clear, Presence::Defaulted),
  };

  // A state whose defaulted fields hold their defaults (the others are always
  // read).
  static VmState initial() {
    // Starts from a default-constructed VmState and sets each of the nine defaulted fields
    // explicitly. A missing key then gets these values whatever VmState's own member initializers
    // say.
    VmState s;
    s.gen1_movie_v0 = false;
    // ShiftJis is the first name in EnumNames<TextEncoding>.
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
};

}  // namespace quorel::json

namespace quorel {

// Emits all 33 fields in description order, in compact form.
void write_vm_state_json(JsonWriter& w, const VmState& s) { json::write_described(w, s); }

// For a caller that has already consumed the '{'. The VmState members are read from there up to
// the closing brace.
Result<VmState, SnapshotError> read_vm_state_fields(JsonReader& r) {
  return json::read_described_members<VmState>(r);
}

// Accepts the state in object or array form, starting before the value with whitespace allowed.
Result<VmState, SnapshotError> read_vm_state_json(JsonReader& r) {
  return json::read_described<VmState>(r);
}

}  // namespace quorel
