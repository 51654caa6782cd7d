// Any picture through the one entry point the engine loads pictures with:
// AKB, AKB+, RMT and the standard formats by their first bytes, with AKB+
// bases found through the asset file system in an archive built from parts
// of the input (chains and self-references included).
// Input: 2 bytes splitting the rest into the picture and the base's bytes.
#include <cstddef>
#include <cstdint>

#include "arc/archive.h"
#include "arc/vfs.h"
#include "fixtures/arc/arc_writer.h"
#include "formats/image.h"

#include "akb_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  if (size > 200000) return 0;
  const auto parts = fuzzing::split_picture_and_base(data, size);
  if (!parts) return 0;
  const auto [picture, base] = *parts;

  // The base under the names a chain may ask for, the picture itself under one.
  auto archive = MountedArchive::open_bytes(
      fixtures::write_arc(ArchiveLayout::QuorelFixed272Be,
                          {fixtures::plain_entry("base.akb", base),
                           fixtures::plain_entry("x.akb", base),
                           fixtures::plain_entry("self.akb", picture)}),
      false);
  if (!archive) __builtin_trap();
  AssetFs assets("/nonexistent-fuzz-root");
  assets.add_archive(ResourceKind::Layer, std::move(archive).value());
  const PictureLookup lookup = [&](std::string_view name) -> std::optional<Bytes> {
    auto bytes = assets.open(ResourceKind::Layer, name);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
  };
  if (auto img = decode_image(picture, lookup)) {
    if (img->pixels.size() != std::size_t{img->width} * img->height * 4) __builtin_trap();
  }
  return 0;
}
