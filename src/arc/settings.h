// The typed reading of a game's settings INI. Every key may be missing: each
// field has a fixed default or stays absent, so building it never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ini/ini.h"

namespace quorel {

// "ＭＳ ゴシック": full-width M and S, a blank, four katakana.
inline constexpr std::string_view kDefaultFontFace =
    "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

// The "cdinfo" section; each key may be absent on its own.
struct GameCdInfo {
  std::optional<std::int32_t> idno;
  std::optional<std::string> name;
  bool operator==(const GameCdInfo&) const = default;
};

// The field defaults equal the fallbacks from_ini passes, so a default-built value holds the same
// typed settings as one read from an INI with no sections.
struct GameSettings {
  // Archive names are cleaned relative paths in the case written.
  std::string script_file = "mes.arc";
  std::optional<std::string> script_startup;
  bool script_encode = true;
  std::string layer_file = "layer.arc";
  std::string data_file = "data.arc";
  bool data_encode = true;
  std::string movie_file = "movie.arc";
  bool movie_encode = true;
  std::string music_file = "music.arc";
  std::int32_t music_volume = 101;
  bool music_ismusic = true;
  std::string effect_file = "data.arc";
  std::int32_t effect_volume = 131;
  std::int32_t effect_hvolume = 124;
  bool effect_iseffect = true;
  bool effect_isheffect = true;
  std::string voice_file = "data.arc";
  std::int32_t voice_volume = 140;
  bool voice_isvoice = true;
  bool voice_ismanvoice = true;
  bool voice_iswomanvoice = true;
  bool voice_clickend = true;  // "cickend", else "clickend"
  bool voice_isplayloop = false;
  bool voice_backlogvoiceauto = false;

  // Absent when the key is missing or read as 0.
  std::optional<std::uint32_t> display_width;
  std::optional<std::uint32_t> display_height;
  std::optional<std::uint32_t> display_orgwidth;
  std::optional<std::uint32_t> display_orgheight;
  // Copies display_width only when the windowwidth key is missing; a read 0 is kept.
  std::optional<std::uint32_t> display_windowwidth;
  std::optional<std::uint32_t> display_windowheight;
  std::int32_t display_mode = 0;
  std::int32_t display_fullmode = 1;
  std::int32_t display_effectspeed = 0;
  std::optional<std::int32_t> display_meswndposy;
  std::uint32_t display_pix = 32;
  bool display_maximizedwindowedmodeflag = false;

  // Stored as read, so 0 is kept, unlike the display_ sizes.
  std::optional<std::uint32_t> displaysize_width;
  std::optional<std::uint32_t> displaysize_height;
  std::optional<std::uint32_t> displaysize_refreshrate;
  std::optional<std::int32_t> displaysize_mode;
  std::optional<std::uint32_t> displaysize_cx;
  std::optional<std::uint32_t> displaysize_cy;

  std::int32_t font_type = 1;
  // Also used when the INI's face value is empty.
  std::string font_face = std::string(kDefaultFontFace);

  std::int32_t msg_showspeed = 133;
  bool msg_showspeedenable = true;  // "showspeedenable", else "isshowspeed"
  bool msg_isautomes = false;
  std::int32_t msg_automesspeed = 94;
  bool msg_isonemes = false;
  std::int32_t msg_onemesspeed = 176;
  // Each colour is clamped into 0..255 from section "msg".
  std::uint8_t msg_red = 0;
  std::uint8_t msg_green = 0;
  std::uint8_t msg_blue = 0;
  std::uint8_t msg_alpha = 111;
  bool msg_enableopen = false;  // "enableopen", else "open"

  bool direct3d_enable = true;
  bool direct3d_vsync = false;
  bool direct3d_movievsync = false;
  bool direct3d_usevs = false;
  bool direct3d_buseanti = false;
  bool direct3d_bhdrlight = false;
  std::int32_t direct3d_texturequality = 1;
  bool directsound_isnotify = true;
  std::int32_t savedata_folder = 0;
  bool config_movie = true;
  std::int32_t config_system = 0;
  std::int32_t config_backlogmode = 0;
  std::int32_t config_page = 0;
  bool backlog_isplayloop = false;

  std::optional<GameCdInfo> cdinfo;
  // The whole parsed document, through which keys without a typed field can still be read.
  IniDocument document;

  static GameSettings from_ini(IniDocument doc);
};

}  // namespace quorel
