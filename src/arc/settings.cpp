/*
 * Builds GameSettings from a parsed INI document through Reader, which wraps each lookup in its
 * fallback rule. Text keys fall back when missing or empty, archive names when missing or cleaned
 * to nothing, and numbers when get_i32 or get_u32 gives no value. Switches either default on, so
 * that only a value read as 0 turns them off, or default off, so that only a nonzero value turns
 * them on. The document is moved into the result only after the last read through it.
 */
#include "arc/settings.h"

#include <algorithm>

#include "arc/probing.h"

namespace quorel {
namespace {

// Holds a reference, so it is only valid while from_ini's `doc` is unmoved.
struct Reader {
  const IniDocument& doc;

  std::string text(const char* s, const char* k, std::string_view fallback) const {
    const auto v = doc.get(s, k);
    // An empty value counts as missing, so "face=" keeps the default font.
    return v && !v->empty() ? std::string(*v) : std::string(fallback);
  }
  std::string archive_name(const char* s, const char* k, std::string_view fallback) const {
    const auto v = doc.get(s, k);
    if (!v) return std::string(fallback);
    // The value is cleaned like any relative path, so a value that cleans to nothing, such as
    // blanks or a lone "./", takes the default name, while letter case is kept as written.
    std::string cleaned = clean_relative_path(*v);
    return cleaned.empty() ? std::string(fallback) : cleaned;
  }
  std::optional<std::string> opt_text(const char* s, const char* k) const {
    const auto v = doc.get(s, k);
    if (!v || v->empty()) return std::nullopt;
    return std::string(*v);
  }
  std::int32_t i32(const char* s, const char* k, std::int32_t fallback) const {
    // Any key for which get_i32 gives no value takes the fallback.
    return doc.get_i32(s, k).value_or(fallback);
  }
  std::uint32_t u32(const char* s, const char* k, std::uint32_t fallback) const {
    return doc.get_u32(s, k).value_or(fallback);
  }
  bool switch_on(const char* s, const char* k) const {
    const auto v = doc.get_i32(s, k);
    // Default on: a missing key gives true, and any nonzero value such as "encode=2" is also on.
    return !v || *v != 0;
  }
  bool switch_off(const char* s, const char* k) const {
    const auto v = doc.get_i32(s, k);
    // Default off: a missing key or a 0 gives false.
    return v && *v != 0;
  }
  // The first key that reads decides, whatever the second says.
  bool switch_alias(const char* s, const char* first, const char* second, bool fallback) const {
    // The first key is read first, so "cickend=0" together with "clickend=1" gives false.
    if (const auto v = doc.get_i32(s, first)) return *v != 0;
    if (const auto v = doc.get_i32(s, second)) return *v != 0;
    return fallback;
  }
  std::optional<std::uint32_t> nonzero_u32(const char* s, const char* k) const {
    const auto v = doc.get_u32(s, k);
    // Zero counts as unset, so "width=0" leaves the field absent rather than giving a zero size.
    if (!v || *v == 0) return std::nullopt;
    return v;
  }
  std::uint8_t colour(const char* k, std::uint8_t fallback) const {
    // Colours are always read from section "msg".
    const auto v = doc.get_i32("msg", k);
    if (!v) return fallback;
    // Clamped into a byte before the cast, so 300 gives 255 and -5 gives 0 instead of wrapping.
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(*v, 0, 255));
  }
};

}  // namespace

// Takes `doc` by value so that it can be moved into the result at the end. Each fallback passed
// here equals the matching field's initializer in the header, so a missing key and a default-built
// value agree.
GameSettings GameSettings::from_ini(IniDocument doc) {
  GameSettings g;
  const Reader r{doc};
  g.script_file = r.archive_name("script", "file", "mes.arc");
  g.script_startup = r.opt_text("script", "startup");
  g.script_encode = r.switch_on("script", "encode");
  g.layer_file = r.archive_name("layer", "file", "layer.arc");
  g.data_file = r.archive_name("data", "file", "data.arc");
  g.data_encode = r.switch_on("data", "encode");
  g.movie_file = r.archive_name("movie", "file", "movie.arc");
  g.movie_encode = r.switch_on("movie", "encode");
  g.music_file = r.archive_name("music", "file", "music.arc");
  g.music_volume = r.i32("music", "volume", 101);
  g.music_ismusic = r.switch_on("music", "ismusic");
  // Effect and voice both default to "data.arc", the same archive as the data section.
  g.effect_file = r.archive_name("effect", "file", "data.arc");
  g.effect_volume = r.i32("effect", "volume", 131);
  g.effect_hvolume = r.i32("effect", "hvolume", 124);
  g.effect_iseffect = r.switch_on("effect", "iseffect");
  g.effect_isheffect = r.switch_on("effect", "isheffect");
  g.voice_file = r.archive_name("voice", "file", "data.arc");
  g.voice_volume = r.i32("voice", "volume", 140);
  g.voice_isvoice = r.switch_on("voice", "isvoice");
  g.voice_ismanvoice = r.switch_on("voice", "ismanvoice");
  g.voice_iswomanvoice = r.switch_on("voice", "iswomanvoice");
  // The spelling "cickend" is tried before "clickend" and decides whenever it reads.
  g.voice_clickend = r.switch_alias("voice", "cickend", "clickend", true);
  g.voice_isplayloop = r.switch_off("voice", "isplayloop");
  g.voice_backlogvoiceauto = r.switch_off("voice", "backlogvoiceauto");

  g.display_width = r.nonzero_u32("display", "width");
  g.display_height = r.nonzero_u32("display", "height");
  g.display_orgwidth = r.nonzero_u32("display", "orgwidth");
  g.display_orgheight = r.nonzero_u32("display", "orgheight");
  // The window size is the key whenever it reads (0 included), else the screen size.
  const auto ww = doc.get_u32("display", "windowwidth");
  // Unlike the screen width, a window width read as 0 is kept as 0: "windowwidth=0" gives 0, and
  // only a missing key copies display_width, which may itself be absent.
  g.display_windowwidth = ww ? ww : g.display_width;
  const auto wh = doc.get_u32("display", "windowheight");
  g.display_windowheight = wh ? wh : g.display_height;
  g.display_mode = r.i32("display", "mode", 0);
  g.display_fullmode = r.i32("display", "fullmode", 1);
  g.display_effectspeed = r.i32("display", "effectspeed", 0);
  // No default: it stays absent when the key does not read.
  g.display_meswndposy = doc.get_i32("display", "meswndposy");
  g.display_pix = r.u32("display", "pix", 32);
  g.display_maximizedwindowedmodeflag = r.switch_off("display", "maximizedwindowedmodeflag");

  // Values in section "displaysize" are stored as read, 0 included, with no default.
  g.displaysize_width = doc.get_u32("displaysize", "width");
  g.displaysize_height = doc.get_u32("displaysize", "height");
  g.displaysize_refreshrate = doc.get_u32("displaysize", "refreshrate");
  g.displaysize_mode = doc.get_i32("displaysize", "mode");
  g.displaysize_cx = doc.get_u32("displaysize", "cx");
  g.displaysize_cy = doc.get_u32("displaysize", "cy");

  g.font_type = r.i32("font", "type", 1);
  g.font_face = r.text("font", "face", kDefaultFontFace);

  g.msg_showspeed = r.i32("msg", "showspeed", 133);
  g.msg_showspeedenable = r.switch_alias("msg", "showspeedenable", "isshowspeed", true);
  g.msg_isautomes = r.switch_off("msg", "isautomes");
  g.msg_automesspeed = r.i32("msg", "automesspeed", 94);
  g.msg_isonemes = r.switch_off("msg", "isonemes");
  g.msg_onemesspeed = r.i32("msg", "onemesspeed", 176);
  g.msg_red = r.colour("red", 0);
  g.msg_green = r.colour("green", 0);
  g.msg_blue = r.colour("blue", 0);
  g.msg_alpha = r.colour("alpha", 111);
  // "enableopen" decides whenever it reads; "open" counts only without it; with neither the field
  // is off.
  g.msg_enableopen = r.switch_alias("msg", "enableopen", "open", false);

  g.direct3d_enable = r.switch_on("direct3d", "enable");
  g.direct3d_vsync = r.switch_off("direct3d", "vsync");
  g.direct3d_movievsync = r.switch_off("direct3d", "movievsync");
  g.direct3d_usevs = r.switch_off("direct3d", "usevs");
  g.direct3d_buseanti = r.switch_off("direct3d", "buseanti");
  g.direct3d_bhdrlight = r.switch_off("direct3d", "bhdrlight");
  g.direct3d_texturequality = r.i32("direct3d", "texturequality", 1);
  g.directsound_isnotify = r.switch_on("directsound", "isnotify");
  g.savedata_folder = r.i32("savedata", "folder", 0);
  g.config_movie = r.switch_on("config", "movie");
  g.config_system = r.i32("config", "system", 0);
  g.config_backlogmode = r.i32("config", "backlogmode", 0);
  g.config_page = r.i32("config", "page", 0);
  g.backlog_isplayloop = r.switch_off("backlog", "isplayloop");

  // Set whenever the section exists, even with neither key, so both inner fields may be absent
  // inside a present GameCdInfo.
  if (doc.has_section("cdinfo")) {
    g.cdinfo = GameCdInfo{doc.get_i32("cdinfo", "idno"), r.opt_text("cdinfo", "name")};
  }
  // Must stay last: `r` reads through `doc`, and nothing may be read from it after the move.
  g.document = std::move(doc);
  return g;
}

}  // namespace quorel
