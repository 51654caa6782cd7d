// Procedures, menu groups and unhandled-syscall counts.
#include <algorithm>

#include "vm/snapshot/json_record.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {

using json::FieldSpec;
using json::Presence;

namespace {

constexpr std::array<FieldSpec, 5> kProcFields{{
    {"proc_id", Presence::Required},
    {"script_name", Presence::Required},
    {"start_pc", Presence::Required},
    {"end_pc", Presence::Required},
    {"arg_count", Presence::Required},
}};

constexpr std::array<FieldSpec, 5> kMenuEntryFields{{
    {"choice_id", Presence::Required},
    {"script_name", Presence::Required},
    {"start_pc", Presence::Required},
    {"end_pc", Presence::Required},
    {"label", Presence::Required},
}};

JsonResult<ProcDescriptor> read_proc(JsonReader& r) {
  ProcDescriptor p;
  QUOREL_TRY_VOID(json::read_record(r, kProcFields, [&](std::size_t i) -> json::Status {
    switch (i) {
      case 0:
        QUOREL_JSON_READ(p.proc_id, r.read_i32());
        break;
      case 1:
        QUOREL_JSON_READ(p.script_name, r.read_string());
        break;
      case 2:
        QUOREL_JSON_READ(p.start_pc, r.read_u64());
        break;
      case 3:
        QUOREL_JSON_READ(p.end_pc, r.read_u64());
        break;
      default:
        QUOREL_JSON_READ(p.arg_count, r.read_u64());
        break;
    }
    return {};
  }));
  return p;
}

JsonResult<MenuEntry> read_menu_entry(JsonReader& r) {
  MenuEntry e;
  QUOREL_TRY_VOID(json::read_record(r, kMenuEntryFields, [&](std::size_t i) -> json::Status {
    switch (i) {
      case 0:
        QUOREL_JSON_READ(e.choice_id, r.read_i32());
        break;
      case 1:
        QUOREL_JSON_READ(e.script_name, r.read_string());
        break;
      case 2:
        QUOREL_JSON_READ(e.start_pc, r.read_u64());
        break;
      case 3:
        QUOREL_JSON_READ(e.end_pc, r.read_u64());
        break;
      default:
        QUOREL_JSON_READ(e.label, r.read_string());
        break;
    }
    return {};
  }));
  return e;
}

// A JSON array of exactly two signed 32-bit integers.
JsonResult<std::pair<std::int32_t, std::int32_t>> read_pair(JsonReader& r) {
  QUOREL_TRY_VOID(r.open_array());
  bool first = true;
  std::pair<std::int32_t, std::int32_t> p;
  QUOREL_TRY(const bool has_first, r.next_element(first));
  if (!has_first) return Err(r.error("expected a pair"));
  QUOREL_JSON_READ(p.first, r.read_i32());
  QUOREL_TRY(const bool has_second, r.next_element(first));
  if (!has_second) return Err(r.error("expected a pair"));
  QUOREL_JSON_READ(p.second, r.read_i32());
  QUOREL_TRY(const bool extra, r.next_element(first));
  if (extra) return Err(r.error("expected a pair"));
  return p;
}

}  // namespace

void write_procs_json(JsonWriter& w, const ProcMap& procs) {
  w.raw('{');
  bool first = true;
  for (const auto& [id, p] : procs) {
    if (!first) w.raw(',');
    first = false;
    w.int_key(id);
    w.raw(":{\"proc_id\":");
    w.i32(p.proc_id);
    w.raw(",\"script_name\":");
    w.string(p.script_name);
    w.raw(",\"start_pc\":");
    w.u64(p.start_pc);
    w.raw(",\"end_pc\":");
    w.u64(p.end_pc);
    w.raw(",\"arg_count\":");
    w.u64(p.arg_count);
    w.raw('}');
  }
  w.raw('}');
}

void write_menu_groups_json(JsonWriter& w, const MenuGroupMap& groups) {
  w.raw('{');
  bool first = true;
  for (const auto& [id, entries] : groups) {
    if (!first) w.raw(',');
    first = false;
    w.int_key(id);
    w.raw(":[");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const MenuEntry& e = entries[i];
      if (i != 0) w.raw(',');
      w.raw("{\"choice_id\":");
      w.i32(e.choice_id);
      w.raw(",\"script_name\":");
      w.string(e.script_name);
      w.raw(",\"start_pc\":");
      w.u64(e.start_pc);
      w.raw(",\"end_pc\":");
      w.u64(e.end_pc);
      w.raw(",\"label\":");
      w.string(e.label);
      w.raw('}');
    }
    w.raw(']');
  }
  w.raw('}');
}

void write_unhandled_syscalls_json(JsonWriter& w, const UnhandledSyscallMap& counts) {
  w.raw('[');
  bool first = true;
  for (const auto& [pair, count] : counts) {
    if (!first) w.raw(',');
    first = false;
    w.raw("[[");
    w.i32(pair.first);
    w.raw(',');
    w.i32(pair.second);
    w.raw("],");
    w.u64(count);
    w.raw(']');
  }
  w.raw(']');
}

JsonResult<ProcMap> read_procs_json(JsonReader& r) {
  ProcMap out;
  QUOREL_TRY_VOID(json::read_int_keyed_map<std::int32_t>(r, [&](std::int32_t key) -> json::Status {
    QUOREL_TRY(ProcDescriptor p, read_proc(r));
    out.insert_or_assign(key, std::move(p));
    return {};
  }));
  return out;
}

JsonResult<MenuGroupMap> read_menu_groups_json(JsonReader& r) {
  MenuGroupMap out;
  QUOREL_TRY_VOID(json::read_int_keyed_map<std::int32_t>(r, [&](std::int32_t key) -> json::Status {
    std::vector<MenuEntry> entries;
    QUOREL_TRY_VOID(json::read_list(r, [&]() -> json::Status {
      QUOREL_TRY(MenuEntry e, read_menu_entry(r));
      entries.push_back(std::move(e));
      return {};
    }));
    out.insert_or_assign(key, std::move(entries));
    return {};
  }));
  return out;
}

JsonResult<UnhandledSyscallMap> read_unhandled_syscalls_json(JsonReader& r) {
  // Putting the pairs into the map in text order, each replacing an equal pair
  // met before, is the same as a stable sort keeping the last of each run.
  UnhandledSyscallMap out;
  QUOREL_TRY_VOID(json::read_list(r, [&]() -> json::Status {
    QUOREL_TRY_VOID(r.open_array());
    bool first = true;
    QUOREL_TRY(const bool has_pair, r.next_element(first));
    if (!has_pair) return Err(r.error("expected [[category,subcmd],count]"));
    QUOREL_TRY(const auto pair, read_pair(r));
    QUOREL_TRY(const bool has_count, r.next_element(first));
    if (!has_count) return Err(r.error("expected [[category,subcmd],count]"));
    QUOREL_TRY(const std::uint64_t count, r.read_u64());
    QUOREL_TRY(const bool extra, r.next_element(first));
    if (extra) return Err(r.error("expected [[category,subcmd],count]"));
    out.insert_or_assign(pair, count);
    return {};
  }));
  return out;
}

}  // namespace quorel
