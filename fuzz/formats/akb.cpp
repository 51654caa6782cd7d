// AKB and AKB+ files, with a base lookup that serves parts of the input: the
// first two bytes split the rest into the picture and its base, so chains
// (self-referential ones included) are reached.
#include "formats/akb.h"

#include <cstddef>
#include <cstdint>

namespace {

// Canvases near the 64 Mi pixel limit are valid but take seconds each under
// the sanitizers; the unit tests cover them, the fuzzer keeps to smaller ones.
bool small_canvas(quorel::ByteView bytes) {
  auto header = quorel::parse_akb_header(bytes);
  return !header || static_cast<std::uint64_t>(header->width) * header->height <= (1u << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size < 2) return 0;
  const ByteView rest(data + 2, size - 2);
  const std::size_t split =
      (static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8)) %
      (rest.size() + 1);
  const ByteView first = rest.first(split);
  const ByteView base = rest.subspan(split);
  if (!small_canvas(first) || !small_canvas(base)) return 0;
  const PictureLookup lookup = [&](std::string_view name) -> std::optional<Bytes> {
    if (name.size() % 3 == 0) return std::nullopt;  // some names are missing
    if (name.size() % 3 == 1) return Bytes(first.begin(), first.end());
    return Bytes(base.begin(), base.end());
  };
  (void)decode_akb_chain(first, lookup, 0);
  if (auto img = decode_akb(base)) (void)compose_akb_delta(img->surface, *img);
  return 0;
}
