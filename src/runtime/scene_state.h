// The layer scene: the script's layers and what the engine lays over or
// around them (portrait, fade, shake, curtain, sprite visibility), with the
// picture and area caches the layer commands read. Implemented by
// host_layers.cpp, host_screen_effects.cpp and host_portrait.cpp. Everything
// the frame shows is a Revised value (the layers carry their own revisions),
// so the composition sees any change.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/area.h"
#include "render/cdib.h"
#include "render/fade_sprite.h"
#include "render/surface.h"
#include "runtime/bounded_cache.h"
#include "runtime/host_records.h"
#include "runtime/revised.h"

namespace quorel {

inline constexpr std::size_t kHostLayerCount = 32;
inline constexpr std::size_t kImageCacheEntries = 128;

// The coloured curtain over the whole frame.
struct Curtain {
  std::uint32_t screen_curtain_color = kOpaqueBlack;
  bool screen_curtain_shown = false;  // the slot of the same name answers it
  std::uint8_t screen_curtain_alpha = 0;
  std::uint8_t screen_curtain_target = 0;
  std::uint8_t screen_curtain_speed = 255;  // 255: instant
  bool operator==(const Curtain&) const = default;
};

struct RuntimeTestAccess;

// The curtain and its steps: raised or lowered at a speed (255 instant, or
// at once while skipping), then moved toward its target by the effects
// step. Its fields move together only through these operations.
class CurtainState {
 public:
  const Curtain& get() const { return curtain_.get(); }
  std::uint64_t revision() const { return curtain_.revision(); }
  bool moving() const { return get().screen_curtain_alpha != get().screen_curtain_target; }

  // Shown in `colour`, rising from where it is by `speed` per step.
  void raise(std::uint32_t colour, std::uint8_t speed, bool skip);
  // Hidden, falling by `speed` per step.
  void lower(std::uint8_t speed, bool skip);
  // One effects step toward the target.
  void step(bool skip);
  // As after opening: hidden and clear.
  void reset() { curtain_.set(Curtain{}); }
  // As a save had it: standing still at `alpha`.
  void restore(bool shown, std::uint32_t colour, std::uint8_t alpha);

 private:
  friend struct RuntimeTestAccess;
  Revised<Curtain> curtain_;
};

// The character portrait: loaded, staged for the next show, and its fade.
struct Portrait {
  std::optional<Surface> char_loaded;
  std::optional<Surface> char_staged;
  bool char_active_visible = false;
  std::uint8_t char_active_alpha = 0;
  std::uint8_t char_active_target = 0;
};

// The portrait and the picture it shows. The picture goes when a fade out
// ends or the portrait is hidden, and the alpha only moves toward its target,
// so the fields change together here (host_portrait.cpp, the step in
// host_screen_effects.cpp).
class PortraitState {
 public:
  const Portrait& get() const { return portrait_.get(); }
  std::uint64_t revision() const { return portrait_.revision(); }
  // The picture shown, whatever its alpha.
  const std::optional<Surface>& shown() const { return char_active_.get(); }
  std::uint64_t shown_revision() const { return char_active_.revision(); }

  void load(std::optional<Surface> picture);
  // The loaded picture becomes the one the next show uses.
  void stage();
  // Shows the staged picture, else the loaded one, fading in from
  // `start_alpha`; nothing without a picture.
  void show(std::uint8_t start_alpha);
  void hide();
  // Fades toward 0; with `skip` the portrait is hidden at once.
  void fade_out(bool skip);
  // One tick of the fade; a fade out that ends hides the portrait.
  void step(bool skip);
  void reset();
  // A loaded game's portrait: shown fully when visible, nothing staged.
  void restore(std::optional<Surface> picture, bool visible);

 private:
  friend struct RuntimeTestAccess;
  Revised<Portrait> portrait_;
  Revised<std::optional<Surface>> char_active_;
};

struct SceneState {
  SceneState(std::uint32_t width, std::uint32_t height)
      : layers(std::max(width, 1u), std::max(height, 1u), kHostLayerCount) {}

  CdibStore layers;
  BoundedCache<CachedImage> image_cache{kImageCacheEntries, kDecodedCacheByteBudget};
  Revised<std::map<std::string, std::vector<AreaEntry>>> area_tables;  // lower-cased file name
  Revised<std::map<std::int32_t, bool>> sprites_visible;
  std::optional<Bytes> pending_rule_mask;
  Revised<std::optional<FadeSprite>> fade_sprite;
  Revised<std::optional<ShakeState>> shake;
  CurtainState curtain;
  PortraitState portrait;
  // Effects jump to their end while the player skips.
  bool skip_active = false;
};

}  // namespace quorel
