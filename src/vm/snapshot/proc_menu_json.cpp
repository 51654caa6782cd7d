// Procedures, menu groups and unhandled-syscall counts.
#include "vm/snapshot/vm_record_codecs.h"

namespace quorel {

using json::Codec;

namespace {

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

void write_procs_json(JsonWriter& w, const ProcMap& procs) { Codec<ProcMap>::write(w, procs); }

void write_menu_groups_json(JsonWriter& w, const MenuGroupMap& groups) {
  Codec<MenuGroupMap>::write(w, groups);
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

JsonResult<ProcMap> read_procs_json(JsonReader& r) { return Codec<ProcMap>::read(r); }

JsonResult<MenuGroupMap> read_menu_groups_json(JsonReader& r) {
  return Codec<MenuGroupMap>::read(r);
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
