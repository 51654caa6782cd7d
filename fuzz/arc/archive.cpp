// Opening an archive index from arbitrary bytes, then looking up and reading
// every entry (plain and unpacked) and a few probe-style prefixes.
#include "arc/archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "arc/probing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorel;
  // Every input is opened twice, first with the compressed flag off and then on, so one byte
  // string reaches both readings of the index.
  for (const bool compressed : {false, true}) {
    auto arc = MountedArchive::open_bytes(Bytes(data, data + size), compressed);
    if (!arc) {
      (void)arc.error().message();
      continue;
    }
    for (const ArchiveEntry& e : arc->entries()) {
      // Each entry the index accepts must lie inside the file: an offset of 100 with 50 stored
      // bytes needs a file length of at least 150.
      if (e.data_offset + e.stored_size > arc->file_length()) std::abort();
      if (arc->find(e.display_name()) == nullptr) std::abort();
      auto raw = arc->read_raw(e);
      // Reading an entry's raw bytes must succeed and give exactly stored_size bytes.
      if (!raw || raw->size() != e.stored_size) std::abort();
      auto bytes = arc->read(e);
      // Reading an entry may fail, but on a compressed archive whose entry sizes differ, a
      // successful read must yield unpacked_size bytes.
      if (bytes && compressed && e.stored_size != e.unpacked_size &&
          bytes->size() != e.unpacked_size) {
        std::abort();
      }
      (void)arc->read_prefix(e, 20);
    }
    const std::vector<ArchiveMount> mounts = {{ResourceKind::Data, *arc},
                                              {ResourceKind::Layer, *arc}};
    (void)detect_screen_size(mounts);
  }
  return 0;
}
