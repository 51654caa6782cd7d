// AKB and AKB+ files, with a base lookup that serves parts of the input: the
// first two bytes split the rest into the picture and its base, so chains
// (self-referential ones included) are reached.
#include "formats/akb.h"

#include <cstddef>
#include <cstdint>

#include "akb_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  const auto parts = fuzzing::split_picture_and_base(data, size);
  if (!parts) return 0;
  const auto [first, base] = *parts;
  const PictureLookup lookup = [&](std::string_view name) -> std::optional<Bytes> {
    if (name.size() % 3 == 0) return std::nullopt;  // some names are missing
    if (name.size() % 3 == 1) return Bytes(first.begin(), first.end());
    return Bytes(base.begin(), base.end());
  };
  (void)decode_akb_chain(first, lookup, 0);
  if (auto img = decode_akb(base)) (void)compose_akb_delta(img->surface, *img);
  return 0;
}
