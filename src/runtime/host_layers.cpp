// The scripts' layer commands on the layer store, and pictures loaded into
// layers: found under their candidate file names, decoded once and kept in
// the picture cache.
#include <algorithm>
#include <type_traits>

#include "common/file_names.h"
#include "common/format.h"
#include "formats/image.h"
#include "ini/ini.h"
#include "render/pixel_math.h"
#include "runtime/runtime_host.h"
#include "runtime/script_mappings.h"

namespace quorel {

namespace {

// SetLayerCount clamps its count into 1..256, so a count of 0 gives one layer and 1000 gives 256.
constexpr std::int32_t kMaxLayerCount = 256;
// Each side of a NewLayer surface is clamped into 1..4096 pixels, so a request of 0 by 5000 makes
// a 1 by 4096 surface.
constexpr std::int32_t kMaxNewLayerSide = 4096;
constexpr std::string_view kImageExtensions[] = {".akb", ".rmt", ".bmp", ".png"};

// Rectangle forms with a width or height below 1 do nothing.
bool has_area(std::int32_t w, std::int32_t h) { return w >= 1 && h >= 1; }

// Negative sizes become 0 before the cast to unsigned, so a width of -5 gives an empty rectangle
// instead of one about four billion pixels wide.
Rect rect_of(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  return Rect{x, y, static_cast<std::uint32_t>(std::max(w, 0)),
              static_cast<std::uint32_t>(std::max(h, 0))};
}

// The element count of the pixel buffer is the cost handed to the picture cache for this entry.
std::uint64_t surface_bytes(const Surface& s) { return s.pixels.size(); }

std::vector<std::string> image_name_candidates(std::string_view name) {
  return file_name_candidates(name, kImageExtensions, OwnExtension::ThenSwapped);
}

}  // namespace

// Each candidate name is tried first as a layer resource and then among the data files, and the
// first hit returns with its bytes. A layer miss is recorded under the name as asked only when
// every candidate fails.
std::optional<std::pair<std::string, Bytes>> image_file_candidates(const RuntimeHost& host,
                                                                   ByteView name) {
  // The name's bytes are viewed as characters as they are, with no text decoding.
  const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
  for (std::string& candidate : image_name_candidates(text)) {
    if (auto bytes = host.files.assets.open(ResourceKind::Layer, candidate)) {
      return std::make_pair(std::move(candidate), std::move(bytes).value());
    }
    if (auto bytes = host.files.assets.open_any(ResourceKind::Data, candidate)) {
      return std::make_pair(std::move(candidate), std::move(bytes).value());
    }
  }
  host.files.assets.record_miss(ResourceKind::Layer, text);
  return std::nullopt;
}

PictureLookup RuntimeHost::picture_lookup() const {
  // The image decoder uses this to fetch further pictures by base name through the same candidate
  // search. The lambda captures this, so it must not outlive the host.
  return [this](std::string_view base) -> std::optional<Bytes> {
    auto found = image_file_candidates(*this, as_bytes(base));
    if (!found) return std::nullopt;
    return std::move(found->second);
  };
}

std::optional<Surface> RuntimeHost::decode_picture(const std::string& file_name, ByteView bytes) {
  auto decoded = decode_image(bytes, picture_lookup());
  if (!decoded) {
    log(format("image decode failed ({}): {}", file_name, decoded.error().message()));
    return std::nullopt;
  }
  return std::move(decoded).value();
}

std::optional<CachedImage> RuntimeHost::load_picture(const std::string& name) {
  // The key is the lowercased name, so names that differ only in ASCII case share one entry. A hit
  // returns a copy without reading any file.
  const std::string key = ascii_lower(name);
  if (const CachedImage* cached = scene.image_cache.find(key)) return *cached;
  auto found = image_file_candidates(*this, as_bytes(name));
  if (!found) return std::nullopt;
  std::optional<Surface> picture = decode_picture(found->first, found->second);
  if (!picture) return std::nullopt;
  // The far corner is origin plus size, worked out in 64 bits and saturated to 32. An origin of
  // 2147483000 with a width of 1000 gives 2147483647 instead of wrapping negative.
  const ImagePlacement placement{
      picture->origin_x, picture->origin_y,
      pixel::saturate_i32(std::int64_t{picture->origin_x} + picture->width),
      pixel::saturate_i32(std::int64_t{picture->origin_y} + picture->height)};
  CachedImage image{std::move(*picture), placement};
  scene.image_cache.insert(key, image, surface_bytes(image.surface));
  return image;
}

std::optional<LayerRect> RuntimeHost::layer_command(const LayerCommand& command) {
  // Each LayerCommand form is sent to its own apply_layer_form overload.
  return std::visit([this](const auto& f) { return apply_layer_form(f); }, command.form);
}

std::optional<LayerRect> RuntimeHost::apply_layer_form(const LayerCommand::SetLayerCount& f) {
  scene.layers.set_layer_count(static_cast<std::size_t>(std::clamp(f.count, 1, kMaxLayerCount)));
  return std::nullopt;
}

std::optional<LayerRect> RuntimeHost::apply_layer_form(const LayerCommand::LoadImage& f) {
  // The layer index is resolved and the picture loaded before any layer is grown. A missing or
  // undecodable picture therefore leaves the layer count as it was.
  const auto index = store_layer_index(f.layer, scene.curtain.get().screen_curtain_shown);
  if (!index) return std::nullopt;
  std::optional<CachedImage> image = load_picture(f.file_name);
  if (!image) return std::nullopt;
  grow_layers_for(*index);
  if (!scene.layers.set_layer(*index, std::move(image->surface))) return std::nullopt;
  // Only after set_layer succeeds is a new picture on layer 0 allowed to end the dialogue shown
  // there, or the load counted.
  if (*index == 0) clear_current_dialogue(std::nullopt);
  saturating_increment(stats.images_loaded);
  return picture_load_answer(image->placement);
}

std::optional<LayerRect> RuntimeHost::apply_layer_form(const LayerCommand::NewLayer& f) {
  const auto index = store_layer_index(f.layer, scene.curtain.get().screen_curtain_shown);
  if (!index) return std::nullopt;
  grow_layers_for(*index);
  const auto side = [](std::int32_t v) {
    return static_cast<std::uint32_t>(std::clamp(v, 1, kMaxNewLayerSide));
  };
  (void)scene.layers.set_layer(*index, Surface(side(f.width), side(f.height)));
  if (*index == 0) clear_current_dialogue(std::nullopt);
  return std::nullopt;
}

template <class Form>
std::optional<LayerRect> RuntimeHost::apply_two_layer_form(const Form& f) {
  const TwoLayerOperands op = two_layer_operands(f);
  // A rectangle with no area returns before either layer index is resolved, so nothing grows.
  if (!has_area(op.width, op.height)) return std::nullopt;
  const auto dst = store_layer_index(op.dst_layer, scene.curtain.get().screen_curtain_shown);
  const auto src = store_layer_index(op.src_layer, scene.curtain.get().screen_curtain_shown);
  if (!dst || !src) return std::nullopt;
  // Only the destination is grown to fit. The source index is passed on as resolved.
  grow_layers_for(*dst);
  const Rect source = rect_of(op.src_x, op.src_y, op.width, op.height);
  // The operation is chosen at compile time from the form type, so each wrapper below compiles
  // only its own branch.
  if constexpr (std::is_same_v<Form, LayerCommand::CopyRect>) {
    (void)scene.layers.copy_rect(*dst, *src, op.dst_x, op.dst_y, source, f.with_alpha);
  } else if constexpr (std::is_same_v<Form, LayerCommand::CopyRectKeyed>) {
    (void)scene.layers.copy_rect_keyed(*dst, *src, op.dst_x, op.dst_y, source,
                                       script_colour_word(f.key_color));
  } else if constexpr (std::is_same_v<Form, LayerCommand::BlendRectAlpha>) {
    (void)scene.layers.blend_rect_alpha(*dst, *src, op.dst_x, op.dst_y, source);
  } else {
    (void)scene.layers.blend_rect_const(*dst, *src, op.dst_x, op.dst_y, source, f.opacity);
  }
  // Drawing over text on layer 0 ends the dialogue page there; constant
  // blends leave it.
  if (*dst == 0 && !std::is_same_v<Form, LayerCommand::BlendRectConst>) {
    // Only the destination rectangle of layer 0 is cleared, not the whole layer.
    clear_current_dialogue(rect_of(op.dst_x, op.dst_y, op.width, op.height));
  }
  return std::nullopt;
}

std::optional<LayerRect> RuntimeHost::apply_layer_form(const LayerCommand::CopyRect& f) {
  return apply_two_layer_form(f);
}
std::optional<LayerRect> RuntimeHost::apply_layer_form(const LayerCommand::CopyRectKeyed& f) {
  return apply_two_layer_form(f);
}
std::optional<LayerRect> RuntimeHost::apply_layer_form(const LayerCommand::BlendRectAlpha& f) {
  return apply_two_layer_form(f);
}
std::optional<LayerRect> RuntimeHost::apply_layer_form(const LayerCommand::BlendRectConst& f) {
  return apply_two_layer_form(f);
}

std::optional<LayerRect> RuntimeHost::apply_layer_form(const LayerCommand::FillRect& f) {
  const auto index = rect_target(f.layer, f.w, f.h);
  if (!index) return std::nullopt;
  const std::uint32_t colour = script_colour_word(f.color);
  const Rect area = rect_of(f.x, f.y, f.w, f.h);
  (void)scene.layers.fill_rect(*index, area, colour, f.with_alpha);
  if (*index == 0) clear_current_dialogue(area);
  // A transparent fill of the text layer wipes the text window.
  if (dialogue.target.get().active_text_layer == *index && (colour >> 24) == 0 && f.with_alpha) {
    dialogue.target.edit().text_box_rect.reset();
    forget_dialogue_page();
  }
  return std::nullopt;
}

std::optional<LayerRect> RuntimeHost::apply_layer_form(const LayerCommand::HalveRect& f) {
  if (const auto index = rect_target(f.layer, f.w, f.h)) {
    (void)scene.layers.halve_rect(*index, rect_of(f.x, f.y, f.w, f.h));
  }
  return std::nullopt;
}

std::optional<LayerRect> RuntimeHost::apply_layer_form(const LayerCommand::SetAlphaRect& f) {
  if (const auto index = rect_target(f.layer, f.w, f.h)) {
    (void)scene.layers.set_alpha_rect(*index, rect_of(f.x, f.y, f.w, f.h), f.alpha);
  }
  return std::nullopt;
}

std::optional<std::int64_t> RuntimeHost::rect_target(std::int32_t layer, std::int32_t w,
                                                     std::int32_t h) {
  // A width or height below 1 yields no target at all, so callers skip the operation without
  // growing layers.
  if (!has_area(w, h)) return std::nullopt;
  const auto index = store_layer_index(layer, scene.curtain.get().screen_curtain_shown);
  if (index) grow_layers_for(*index);
  return index;
}

void RuntimeHost::grow_layers_for(std::int64_t index) {
  // Negative indices never grow the store. Index 3 with two layers raises the count to four, while
  // a count already above that is left alone.
  if (index < 0) return;
  const auto needed = static_cast<std::size_t>(index) + 1;
  if (scene.layers.layer_count() < needed) scene.layers.set_layer_count(needed);
}

}  // namespace quorel
