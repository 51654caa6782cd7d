// Where the VM's command values meet the runtime's own numbering: script
// layer ids and the layer store's indices, sound buses and mixer buses, the
// operand order of the two-layer forms, the answer of a picture load and the
// colour of a fill. One function per meeting point, so each rule lives once.
#pragma once

#include <cstdint>
#include <optional>

#include "audio/mixer.h"
#include "runtime/host_records.h"
#include "vm/host_commands.h"
#include "vm/state.h"

namespace quorel {

// Script layer ids: -1 is work buffer A (store index -2), except that while
// the curtain is up it means layer 0; -2 is work buffer B (store index -3);
// 0..255 are layers. Any other id addresses nothing.
std::optional<std::int64_t> store_layer_index(std::int32_t script_layer, bool curtain_visible);

// Music plays on mixer bus 0, both effect buses share bus 1, voices bus 2.
std::uint8_t mixer_bus_of(AudioBus bus);

// The operands of a two-layer form (copy, keyed copy, blends): the rectangle
// of the source layer at (src_x, src_y) of size width x height is drawn at
// (dst_x, dst_y) of the destination layer.
struct TwoLayerOperands {
  std::int32_t dst_layer = 0;
  std::int32_t dst_x = 0;
  std::int32_t dst_y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t src_layer = 0;
  std::int32_t src_x = 0;
  std::int32_t src_y = 0;
  bool operator==(const TwoLayerOperands&) const = default;
};

template <class Form>
TwoLayerOperands two_layer_operands(const Form& f) {
  return TwoLayerOperands{f.dst_layer, f.x, f.y, f.w, f.h, f.src_layer, f.src_x, f.src_y};
}

// The answer a picture load gives the script: its placement's left, top,
// right and bottom edges, in that order (the VM stores the four values in
// its answer registers in order, whatever its record calls them).
LayerRect picture_load_answer(const ImagePlacement& placement);

// Script colours come as 0xAARRGGBB, the surfaces' colour word has R in the
// low byte. A fill's alpha byte matters: a transparent fill over the text
// layer is how scripts wipe the text window. Key colours (0xRRGGBB) compare
// R, G and B only, so their empty alpha byte does no harm.
std::uint32_t script_colour_word(std::int32_t argb);

}  // namespace quorel
