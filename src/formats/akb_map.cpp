// The 3D map loader's AKB+ base lookup: the exact base file name, as a layer
// asset first, then through every archive from the data kind on. Misses are
// not recorded; the map loader reports its own.
#include "arc/vfs.h"
#include "formats/akb.h"

namespace quorel {

Result<AkbImage, FormatError> decode_akb_chain_for_map(ByteView bytes, const AssetFs& fs,
                                                       std::uint32_t depth) {
  const PictureLookup lookup = [&fs](std::string_view name) -> std::optional<Bytes> {
    if (auto layer = fs.open(ResourceKind::Layer, name)) return std::move(*layer);
    if (auto data = fs.open_any(ResourceKind::Data, name)) return std::move(*data);
    return std::nullopt;
  };
  return decode_akb_chain(bytes, lookup, depth);
}

}  // namespace quorel
