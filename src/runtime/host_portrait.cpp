// The character portrait: loaded and placed on a canvas-size picture, staged,
// then shown at once or faded in and out by the effects advance.
#include <algorithm>

#include "common/file_names.h"
#include "formats/image.h"
#include "runtime/runtime_host.h"

namespace quorel {

namespace {

constexpr std::uint8_t kFadeInStartAlpha = 48;

// The name, and the name without the digits that end its stem ("chr012.png"
// is also looked for as "chr.png"), since a portrait's variants often share
// one picture.
std::vector<std::string> portrait_names(const std::string& name) {
  std::vector<std::string> names{name};
  const FileNameParts parts = split_extension(name);
  if (parts.dot_extension.empty()) return names;
  const std::string_view stem = parts.stem;
  std::size_t digits_start = stem.size();
  while (digits_start > 0 && stem[digits_start - 1] >= '0' && stem[digits_start - 1] <= '9') {
    --digits_start;
  }
  if (digits_start < stem.size() && digits_start > 0) {
    names.push_back(std::string(stem.substr(0, digits_start)) + std::string(parts.dot_extension));
  }
  return names;
}

// The picture on a transparent canvas: at its own origin, or, without one,
// centred and standing on the bottom edge.
Surface place_portrait(Surface picture, std::uint32_t canvas_w, std::uint32_t canvas_h) {
  if (picture.width == canvas_w && picture.height == canvas_h && picture.origin_x == 0 &&
      picture.origin_y == 0) {
    return picture;
  }
  Surface canvas(std::max(canvas_w, 1u), std::max(canvas_h, 1u));
  BlitParams params;
  params.blend = BlendMode::Copy;
  params.dst_x = picture.origin_x;
  params.dst_y = picture.origin_y;
  if (picture.origin_x == 0 && picture.origin_y == 0) {
    params.dst_x = picture.width < canvas.width
                       ? static_cast<std::int32_t>((canvas.width - picture.width) / 2)
                       : 0;
    params.dst_y = picture.height < canvas.height
                       ? static_cast<std::int32_t>(canvas.height - picture.height)
                       : 0;
  }
  blit_scaled(canvas, picture, params);
  return canvas;
}

}  // namespace

void RuntimeHost::portrait_command(const PortraitCommand& command) {
  std::visit(
      [this](const auto& f) {
        using Form = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<Form, PortraitCommand::Load>) {
          scene.portrait.edit().char_loaded = load_portrait(f.file_name);
        } else if constexpr (std::is_same_v<Form, PortraitCommand::Prepare>) {
          scene.portrait.edit().char_staged = scene.portrait.edit().char_loaded;
        } else if constexpr (std::is_same_v<Form, PortraitCommand::ShowNow>) {
          show_portrait(255);
        } else if constexpr (std::is_same_v<Form, PortraitCommand::FadeIn>) {
          show_portrait(scene.skip_active ? 255 : kFadeInStartAlpha);
        } else if constexpr (std::is_same_v<Form, PortraitCommand::HideNow>) {
          scene.char_active.edit().reset();
          scene.portrait.edit().char_active_visible = false;
          scene.portrait.edit().char_active_alpha = 0;
          scene.portrait.edit().char_active_target = 0;
        } else if constexpr (std::is_same_v<Form, PortraitCommand::FadeOut>) {
          scene.portrait.edit().char_active_target = 0;
          if (scene.skip_active) {
            scene.portrait.edit().char_active_alpha = 0;
            scene.portrait.edit().char_active_visible = false;
            scene.char_active.edit().reset();
          }
        }
        // The remaining forms carry values no drawing uses.
      },
      command.form);
}

void RuntimeHost::show_portrait(std::uint8_t start_alpha) {
  const std::optional<Surface>& shown = scene.portrait.get().char_staged
                                            ? scene.portrait.get().char_staged
                                            : scene.portrait.get().char_loaded;
  if (!shown) return;
  set_active_portrait(shown);
  scene.portrait.edit().char_active_visible = true;
  scene.portrait.edit().char_active_alpha = start_alpha;
  scene.portrait.edit().char_active_target = 255;
}

std::optional<Surface> RuntimeHost::load_portrait(const std::string& name) {
  for (const std::string& candidate : portrait_names(name)) {
    auto found = image_file_candidates(*this, as_bytes(candidate));
    if (!found) continue;
    auto decoded = decode_image(found->second, picture_lookup());
    if (!decoded) return std::nullopt;
    return place_portrait(std::move(decoded).value(), canvas_width(), canvas_height());
  }
  return std::nullopt;
}

}  // namespace quorel
