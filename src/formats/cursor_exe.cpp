// The cursor resources of a Windows executable: cursor images (type 1), the
// cursor groups that pick among them (type 12) and animated cursors (type 21).
#include <algorithm>
#include <map>

#include "common/byte_reader.h"
#include "formats/cursor.h"
#include "formats/pe_resources.h"

namespace quorel {
namespace {

constexpr std::uint32_t kResCursor = 1;
constexpr std::uint32_t kResCursorGroup = 12;
constexpr std::uint32_t kResAnimatedCursor = 21;
// A group entry holds the width at 0, the height at 2, the bit depth at 6 and the number of its
// cursor image resource at 12.
constexpr std::size_t kGroupEntrySize = 14;

// A group or animation waiting to become a CursorSet; at most one of name and id is set, and data
// views the file's bytes, so those must outlive it.
struct QueuedResource {
  std::optional<std::string> name;
  std::optional<std::uint32_t> id;
  ByteView data;
};

bool is_png(ByteView b) {
  static constexpr std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return b.size() >= 8 && std::equal(kSig, kSig + 8, b.begin());
}

// The best picture of a cursor group, from the cursor images it names.
std::optional<CursorImage> pick_group_picture(ByteView group,
                                              const std::map<std::uint32_t, ByteView>& cursors) {
  // The group needs at least its 6-byte header: reserved 0, type 2 and the entry count.
  if (group.size() <= 5 || read_u16le(group, 0) != 0 || read_u16le(group, 2) != 2) {
    return std::nullopt;
  }
  const std::uint16_t count = read_u16le(group, 4);
  std::optional<CursorImage> best;
  std::int64_t best_score = 0;
  // At most kMaxIconDirEntries entries are read, and a truncated table stops at its last whole
  // entry.
  for (std::size_t i = 0; i < std::min<std::size_t>(count, kMaxIconDirEntries); ++i) {
    const std::size_t at = 6 + kGroupEntrySize * i;
    if (at + kGroupEntrySize > group.size()) break;
    const std::uint16_t width = read_u16le(group, at);
    const std::uint16_t stored_height = read_u16le(group, at + 2);
    const std::uint16_t entry_bpp = read_u16le(group, at + 6);
    // A cursor image resource begins with its hot spot, x at 0 and y at 2, and the picture
    // follows; one of under 6 bytes is skipped.
    const auto found = cursors.find(read_u16le(group, at + 12));
    if (found == cursors.end() || found->second.size() < 6) continue;
    const ByteView data = found->second;
    const ByteView image = data.subspan(4);

    // The score uses the picture's own depth: PNG counts as 32 bits, a DIB gives its header's bit
    // count, and the group's value stands only when the picture is too short for either.
    std::uint32_t bpp = entry_bpp;
    if (is_png(image)) {
      bpp = 32;
    } else if (image.size() >= 16) {
      bpp = read_u16le(image, 14);
    }
    // The group stores the height of colour bitmap and mask together.
    const std::uint32_t height = stored_height >= 2 ? stored_height / 2u : stored_height;
    auto picture =
        decode_icon_image(image, width, height, read_u16le(data, 0), read_u16le(data, 2));
    if (!picture) continue;
    // Scored on the decoded size, not the group's; the strict comparison keeps the earlier picture
    // on a tie.
    const std::int64_t score = cursor_entry_score(picture->width, picture->height, bpp);
    if (!best || score > best_score) {
      best = std::move(picture);
      best_score = score;
    }
  }
  return best;
}

}  // namespace

std::vector<CursorSet> extract_exe_cursors(ByteView file) {
  std::vector<CursorSet> sets;
  std::uint32_t resource_rva = 0;
  const auto image = read_pe_image(file, &resource_rva);
  if (!image) return sets;
  const auto rsrc = pe_rva_to_offset(*image, resource_rva);
  if (!rsrc) return sets;

  PeWalkBudget budget;
  // The one budget is spent by every directory read and walk below, so a huge or looping resource
  // tree stops early with what was gathered so far.
  const auto root = pe_read_directory(file, *rsrc, kPeHighBit, budget);
  if (!root) return sets;

  std::map<std::uint32_t, ByteView> cursors;
  std::vector<QueuedResource> groups;
  std::vector<QueuedResource> animations;
  for (const PeDirEntry& type : *root) {
    if (budget.exhausted()) break;
    // Only numbered types whose entry leads to a subdirectory (high bit set) are followed.
    if ((type.name & kPeHighBit) != 0 || (type.offset & kPeHighBit) == 0) continue;
    if (type.name != kResCursor && type.name != kResCursorGroup &&
        type.name != kResAnimatedCursor) {
      continue;
    }
    const auto entries = pe_read_directory(file, *rsrc, type.offset, budget);
    if (!entries) continue;
    for (const PeDirEntry& e : *entries) {
      if (budget.exhausted()) break;
      --budget.nodes_left;
      const bool named = (e.name & kPeHighBit) != 0;
      // Cursor images are kept by number only, the key groups look them up by; a repeated number
      // keeps the later one.
      if (type.name == kResCursor) {
        if (named) continue;
        if (auto data = pe_resource_walk(*image, *rsrc, e.offset, 0, budget)) {
          cursors[e.name] = *data;
        }
        continue;
      }
      QueuedResource r;
      if (named) {
        r.name = pe_resource_name(file, *rsrc, e.name);
      } else {
        r.id = e.name;
      }
      const auto data = pe_resource_walk(*image, *rsrc, e.offset, 0, budget);
      if (!data) continue;
      r.data = *data;
      (type.name == kResCursorGroup ? groups : animations).push_back(std::move(r));
    }
  }

  // Groups are queued and resolved only here, once every cursor image has been collected.
  if (!cursors.empty()) {
    for (const QueuedResource& g : groups) {
      if (auto picture = pick_group_picture(g.data, cursors)) {
        CursorSet set;
        set.frames.push_back(std::move(*picture));
        set.name = g.name;
        set.id = g.id;
        sets.push_back(std::move(set));
      }
    }
  }
  // Animated cursors always follow the groups' sets, whatever the resource order.
  for (const QueuedResource& a : animations) {
    if (auto frames = parse_ani(a.data)) {
      sets.push_back({std::move(*frames), a.name, a.id});
    }
  }
  return sets;
}

}  // namespace quorel
