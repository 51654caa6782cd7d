// The character portrait: loaded and placed on a canvas-size picture, staged,
// then shown at once or faded in and out by the effects advance.
#include <algorithm>

#include "common/file_names.h"
#include "formats/image.h"
#include "runtime/runtime_host.h"

namespace quorel {

namespace {

// Alpha a fade-in starts from. The effects advance raises it by 32 a step: 48, 80, ... 240, then
// 255, which reaches full in seven steps.
constexpr std::uint8_t kFadeInStartAlpha = 48;

// The name, and the name without the digits that end its stem ("chr012.png"
// is also looked for as "chr.png"), since a portrait's variants often share
// one picture.
std::vector<std::string> portrait_names(const std::string& name) {
  // The name as given is always tried first.
  std::vector<std::string> names{name};
  const FileNameParts parts = split_extension(name);
  // Without an extension no shortened name is made.
  if (parts.dot_extension.empty()) return names;
  const std::string_view stem = parts.stem;
  std::size_t digits_start = stem.size();
  while (digits_start > 0 && stem[digits_start - 1] >= '0' && stem[digits_start - 1] <= '9') {
    --digits_start;
  }
  // Only a stem that ends in digits and has something before them gets a second name. "face7.bmp"
  // adds "face.bmp", while "123.bmp" and "face.bmp" stay alone.
  if (digits_start < stem.size() && digits_start > 0) {
    names.push_back(std::string(stem.substr(0, digits_start)) + std::string(parts.dot_extension));
  }
  return names;
}

// The picture on a transparent canvas: at its own origin, or, without one,
// centred and standing on the bottom edge.
Surface place_portrait(Surface picture, std::uint32_t canvas_w, std::uint32_t canvas_h) {
  // A picture that already has the canvas size and no origin needs no placing and is returned as
  // it is.
  if (picture.width == canvas_w && picture.height == canvas_h && picture.origin_x == 0 &&
      picture.origin_y == 0) {
    return picture;
  }
  // The canvas is at least 1 by 1 even when the canvas size is zero.
  Surface canvas(std::max(canvas_w, 1u), std::max(canvas_h, 1u));
  BlitParams params;
  params.blend = BlendMode::Copy;
  params.dst_x = picture.origin_x;
  params.dst_y = picture.origin_y;
  // The picture is centred and bottom-aligned only when both origin values are zero; a nonzero
  // origin on either axis places it by its origin. On an 800 by 600 canvas, a 300 by 400 picture
  // lands at (250, 200). A side larger than the canvas starts at 0.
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
          // A failed load stores an empty picture, so a later show finds nothing loaded unless a
          // picture was staged.
          scene.portrait.load(load_portrait(f.file_name));
        } else if constexpr (std::is_same_v<Form, PortraitCommand::Prepare>) {
          scene.portrait.stage();
        } else if constexpr (std::is_same_v<Form, PortraitCommand::ShowNow>) {
          scene.portrait.show(255);
        } else if constexpr (std::is_same_v<Form, PortraitCommand::FadeIn>) {
          // While skipping, a fade-in starts at full alpha and so shows at once.
          scene.portrait.show(scene.skip_active ? 255 : kFadeInStartAlpha);
        } else if constexpr (std::is_same_v<Form, PortraitCommand::HideNow>) {
          scene.portrait.hide();
        } else if constexpr (std::is_same_v<Form, PortraitCommand::FadeOut>) {
          scene.portrait.fade_out(scene.skip_active);
        }
        // The remaining forms carry values no drawing uses.
      },
      command.form);
}

void PortraitState::load(std::optional<Surface> picture) {
  portrait_.edit().char_loaded = std::move(picture);
}

// Staging copies the loaded picture, so a later load can replace char_loaded without changing what
// show will display.
void PortraitState::stage() { portrait_.edit().char_staged = portrait_.get().char_loaded; }

void PortraitState::show(std::uint8_t start_alpha) {
  const Portrait& p = portrait_.get();
  // The staged picture wins over the loaded one. With neither, show changes nothing and whatever
  // was shown stays.
  const std::optional<Surface>& picture = p.char_staged ? p.char_staged : p.char_loaded;
  if (!picture) return;
  char_active_.set(picture);
  Portrait& edited = portrait_.edit();
  edited.char_active_visible = true;
  edited.char_active_alpha = start_alpha;
  // The effects advance moves alpha toward this target of 255.
  edited.char_active_target = 255;
}

// Hiding is immediate: the picture is dropped and alpha and target are both zero, so no fade runs.
void PortraitState::hide() {
  char_active_.edit().reset();
  Portrait& p = portrait_.edit();
  p.char_active_visible = false;
  p.char_active_alpha = 0;
  p.char_active_target = 0;
}

void PortraitState::fade_out(bool skip) {
  // Without skip only the target drops. The picture stays until the effects advance has brought
  // alpha down to 0.
  portrait_.edit().char_active_target = 0;
  if (skip) {
    portrait_.edit().char_active_alpha = 0;
    portrait_.edit().char_active_visible = false;
    char_active_.edit().reset();
  }
}

// Unlike hide alone, this also forgets the loaded and staged pictures.
void PortraitState::reset() {
  portrait_.edit().char_loaded.reset();
  portrait_.edit().char_staged.reset();
  hide();
}

void PortraitState::restore(std::optional<Surface> picture, bool visible) {
  portrait_.edit().char_loaded.reset();
  portrait_.edit().char_staged.reset();
  char_active_.set(std::move(picture));
  Portrait& p = portrait_.edit();
  // After this, alpha equals target, so a restored portrait appears or stays hidden without
  // fading. It counts as visible only if a picture was given.
  p.char_active_visible = char_active_.get().has_value() && visible;
  p.char_active_alpha = p.char_active_visible ? 255 : 0;
  p.char_active_target = p.char_active_alpha;
}

std::optional<Surface> RuntimeHost::load_portrait(const std::string& name) {
  // Candidates are tried in order, and the first one image_file_candidates finds decides. If that
  // one fails to decode, nullopt is returned without trying the shorter name.
  for (const std::string& candidate : portrait_names(name)) {
    auto found = image_file_candidates(*this, as_bytes(candidate));
    if (!found) continue;
    auto decoded = decode_image(found->second, picture_lookup());
    if (!decoded) return std::nullopt;
    return place_portrait(std::move(decoded).value(), canvas_width(), canvas_height());
  }
  // When no candidate is found, the result is also nullopt.
  return std::nullopt;
}

}  // namespace quorel
