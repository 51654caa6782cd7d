// The pull reader on arbitrary bytes: skipping a value must never fault, and
// anything it accepts must be JSON by a general parser's judgement too. The
// first byte picks a typed read to exercise the scalar paths as well. (The
// general parser refuses numbers beyond the double range, which JSON allows.)
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "vm/snapshot/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  quorel::JsonReader r(text);
  bool ok = false;
  switch (data[0] % 6) {
    case 0:
      ok = r.read_i32().ok();
      break;
    case 1:
      ok = r.read_u64().ok();
      break;
    case 2:
      ok = r.read_f32().ok();
      break;
    case 3:
      ok = r.read_string().ok();
      break;
    case 4:
      ok = r.read_bytes().ok();
      break;
    default:
      ok = r.skip_value().ok();
      break;
  }
  if (!ok || !r.expect_end().ok()) return 0;
  try {
    (void)nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    if (e.id != 406) std::abort();  // 406: number overflow
  } catch (const nlohmann::json::out_of_range& e) {
    if (e.id != 406) std::abort();
  }
  return 0;
}
