/*
 * Checks how GameSettings::from_ini turns a parsed IniDocument into typed settings. It covers the
 * value each field takes when its key is absent, which spelling wins when a switch is given under
 * two keys, and how malformed or out-of-range numbers fall back or are bounded. It also covers how
 * archive names are rewritten and when the cdinfo section appears. The last test parses one text
 * with both GameDirIni and IniDocument and requires every lookup to agree, so the two readers keep
 * one grammar.
 */
#include "arc/settings.h"

#include <gtest/gtest.h>

#include "arc/game_dir_ini.h"

namespace quorel {
namespace {

// Parses and converts in one step, so each case below is a single INI string. The parsed document
// is kept in the result as g.document.
GameSettings from(std::string_view text) {
  return GameSettings::from_ini(IniDocument::parse(text));
}

// With no sections, the fields that have a default take it. The display sizes, script_startup, the
// message window position and cdinfo stay empty instead of getting a number.
TEST(GameSettingsTest, EmptyDocumentGivesEveryDefault) {
  const GameSettings g = from("");
  EXPECT_EQ(g.script_file, "mes.arc");
  EXPECT_EQ(g.layer_file, "layer.arc");
  EXPECT_EQ(g.data_file, "data.arc");
  EXPECT_EQ(g.movie_file, "movie.arc");
  EXPECT_EQ(g.music_file, "music.arc");
  EXPECT_EQ(g.effect_file, "data.arc");
  EXPECT_EQ(g.voice_file, "data.arc");
  EXPECT_EQ(g.script_startup, std::nullopt);
  EXPECT_EQ(std::make_tuple(g.music_volume, g.effect_volume, g.effect_hvolume, g.voice_volume),
            std::make_tuple(101, 131, 124, 140));
  EXPECT_EQ(std::make_tuple(g.msg_showspeed, g.msg_automesspeed, g.msg_onemesspeed),
            std::make_tuple(133, 94, 176));
  EXPECT_EQ(std::make_tuple(g.msg_red, g.msg_green, g.msg_blue, g.msg_alpha),
            std::make_tuple(0, 0, 0, 111));
  EXPECT_EQ(g.font_type, 1);
  // The default face is compared byte for byte, and its length is also pinned at 19 bytes.
  EXPECT_EQ(g.font_face,
            "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF");
  EXPECT_EQ(g.font_face.size(), 19u);
  // These switches default to on; the next loop lists those that default to off.
  for (bool on : {g.script_encode, g.data_encode, g.movie_encode, g.music_ismusic,
                  g.effect_iseffect, g.effect_isheffect, g.voice_isvoice, g.voice_ismanvoice,
                  g.voice_iswomanvoice, g.voice_clickend, g.msg_showspeedenable, g.direct3d_enable,
                  g.directsound_isnotify, g.config_movie}) {
    EXPECT_TRUE(on);
  }
  for (bool off :
       {g.voice_isplayloop, g.voice_backlogvoiceauto, g.display_maximizedwindowedmodeflag,
        g.msg_isautomes, g.msg_isonemes, g.msg_enableopen, g.direct3d_vsync, g.direct3d_movievsync,
        g.direct3d_usevs, g.direct3d_buseanti, g.direct3d_bhdrlight, g.backlog_isplayloop}) {
    EXPECT_FALSE(off);
  }
  // display_pix is unsigned, hence 32u; the other eight defaults are plain ints.
  EXPECT_EQ(std::make_tuple(g.display_mode, g.display_fullmode, g.display_effectspeed,
                            g.display_pix, g.direct3d_texturequality, g.savedata_folder,
                            g.config_system, g.config_backlogmode, g.config_page),
            std::make_tuple(0, 1, 0, 32u, 1, 0, 0, 0, 0));
  for (const auto& opt :
       {g.display_width, g.display_height, g.display_orgwidth, g.display_orgheight,
        g.display_windowwidth, g.display_windowheight, g.displaysize_width, g.displaysize_height,
        g.displaysize_refreshrate, g.displaysize_cx, g.displaysize_cy}) {
    EXPECT_EQ(opt, std::nullopt);
  }
  EXPECT_EQ(g.display_meswndposy, std::nullopt);
  EXPECT_EQ(g.displaysize_mode, std::nullopt);
  EXPECT_EQ(g.cdinfo, std::nullopt);
  // An empty text gives a document with no sections.
  EXPECT_TRUE(g.document.sections().empty());
}

TEST(GameSettingsTest, SwitchAliases) {
  // Traced: when cickend holds a number, it decides, even against clickend (0 gives false, 2 gives
  // true). When cickend is not a number, such as abc, clickend=0 is used. With neither key, the
  // default true stays.
  const std::pair<const char*, bool> clickend[] = {
      {"[voice]\ncickend=0\nclickend=1", false},
      {"[voice]\nclickend=0", false},
      {"[voice]", true},
      {"[voice]\ncickend=abc\nclickend=0", false},
      {"[voice]\ncickend=2\nclickend=0", true},
  };
  for (const auto& [text, want] : clickend) EXPECT_EQ(from(text).voice_clickend, want) << text;
  // showspeedenable outranks isshowspeed, and isshowspeed alone still sets the switch. In the same
  // way, enableopen outranks open, and any nonzero number such as 5 counts as on.
  EXPECT_FALSE(from("[msg]\nshowspeedenable=0\nisshowspeed=1").msg_showspeedenable);
  EXPECT_FALSE(from("[msg]\nisshowspeed=0").msg_showspeedenable);
  EXPECT_TRUE(from("[msg]\nenableopen=1\nopen=0").msg_enableopen);
  EXPECT_TRUE(from("[msg]\nopen=5").msg_enableopen);
}

TEST(GameSettingsTest, SwitchesAndNumbers) {
  // A switch is off only for the number 0, and -1 or 3 turn it on. Text that is not a number keeps
  // the default, so encode=abc stays on and isplayloop=abc stays off.
  EXPECT_FALSE(from("[script]\nencode=0").script_encode);
  EXPECT_TRUE(from("[script]\nencode=abc").script_encode);
  EXPECT_TRUE(from("[script]\nencode=-1").script_encode);
  EXPECT_FALSE(from("[voice]\nisplayloop=abc").voice_isplayloop);
  EXPECT_TRUE(from("[voice]\nisplayloop=3").voice_isplayloop);
  // A bad number keeps the default 101. Section and key names match regardless of case and the
  // value is trimmed, so " 77 " reads as 77.
  EXPECT_EQ(from("[music]\nvolume=x").music_volume, 101);
  EXPECT_EQ(from("[Music]\nVolume= 77 ").music_volume, 77);
  // pix is unsigned, so -1 is refused and the default 32 stays. meswndposy and the displaysize
  // mode are signed and keep their negative values.
  EXPECT_EQ(from("[display]\npix=-1").display_pix, 32u);
  EXPECT_EQ(from("[display]\nmeswndposy=-20").display_meswndposy, -20);
  EXPECT_EQ(from("[displaysize]\nmode=-3\ncx=4").displaysize_mode, -3);
  EXPECT_EQ(from("[displaysize]\ncx=4").displaysize_cx, 4u);
}

TEST(GameSettingsTest, DisplayAndWindowSizes) {
  // A width of 0 counts as unset, so windowwidth has nothing to copy and stays empty as well.
  GameSettings g = from("[display]\nwidth=0");
  EXPECT_EQ(g.display_width, std::nullopt);
  EXPECT_EQ(g.display_windowwidth, std::nullopt);
  // An explicit windowwidth=0 is kept as 0, unlike width=0.
  g = from("[display]\nwidth=0\nwindowwidth=0");
  EXPECT_EQ(g.display_windowwidth, 0u);
  // An absent windowwidth copies width, giving 1024; the windowheight of 600 is given, so it is
  // kept.
  g = from("[display]\nwidth=1024\nheight=768\nwindowheight=600");
  EXPECT_EQ(g.display_width, 1024u);
  EXPECT_EQ(g.display_windowwidth, 1024u);
  EXPECT_EQ(g.display_windowheight, 600u);
  // A windowwidth that is not a number also copies width (800), and orgheight=0 counts as unset,
  // like width.
  g = from("[display]\nwidth=800\nwindowwidth=abc\norgwidth=640\norgheight=0");
  EXPECT_EQ(g.display_windowwidth, 800u);
  EXPECT_EQ(g.display_orgwidth, 640u);
  EXPECT_EQ(g.display_orgheight, std::nullopt);
}

TEST(GameSettingsTest, ColoursTextsAndArchiveNames) {
  // alpha 300 is bounded to 255, while red -4 and blue x both end at 0.
  GameSettings g = from("[msg]\nalpha=300\nred=-4\ngreen=12\nblue=x");
  EXPECT_EQ(std::make_tuple(g.msg_red, g.msg_green, g.msg_blue, g.msg_alpha),
            std::make_tuple(0, 12, 0, 255));
  // An empty face falls back to kDefaultFontFace, just as an empty startup gives no value.
  EXPECT_EQ(from("[font]\nface=").font_face, std::string(kDefaultFontFace));
  EXPECT_EQ(from("[font]\nface=Arial").font_face, "Arial");
  // Backslashes become slashes and a leading ./ is dropped, so .\game\mes.arc becomes
  // game/mes.arc. A name that reduces to nothing, such as ./, keeps the default mes.arc.
  EXPECT_EQ(from("[script]\nfile=.\\game\\mes.arc").script_file, "game/mes.arc");
  EXPECT_EQ(from("[script]\nfile=./").script_file, "mes.arc");
  // effect_file defaults to data.arc but takes its own file key when one is given.
  EXPECT_EQ(from("[effect]\nfile=se.arc").effect_file, "se.arc");
  EXPECT_EQ(from("[script]\nstartup=").script_startup, std::nullopt);
  EXPECT_EQ(from("[script]\nstartup=Start.mes").script_startup, "Start.mes");
}

TEST(GameSettingsTest, CdInfoAndDocument) {
  // The cdinfo section is matched regardless of case. The header alone yields a default
  // GameCdInfo, and idno and name fill its two fields.
  GameSettings g = from("[CDINFO]");
  ASSERT_TRUE(g.cdinfo.has_value());
  EXPECT_EQ(*g.cdinfo, GameCdInfo{});
  g = from("[cdinfo]\nidno=42\nname=Title");
  EXPECT_EQ(*g.cdinfo, (GameCdInfo{42, "Title"}));
  // The raw document still answers lookups after conversion.
  EXPECT_EQ(g.document.get("cdinfo", "name"), "Title");
}

TEST(GameDirIniTest, SameGrammarAsIniDocument) {
  // The text has a UTF-8 byte order mark, CRLF endings, spaces around names, a header followed by
  // trailing text and a repeated key. It also has a line that opens with [ but never closes, a
  // line with no key, an empty header and a section that is never given. Each pair must read the
  // same string and number from both readers.
  const std::string text =
      "\xEF\xBB\xBF[Script]\r\nFile = MES.arc\r\n[ Display ] x\nWidth=800\nwidth=1024\n"
      "[a=b\n# c=d\n=e\nempty=\n[]\ntop=1\n";
  const GameDirIni ini = GameDirIni::parse(as_bytes(text));
  const IniDocument doc = IniDocument::from_bytes(as_bytes(text));
  for (const auto& [s, k] : std::vector<std::pair<const char*, const char*>>{{"script", "file"},
                                                                             {"DISPLAY", "width"},
                                                                             {"display", "[a"},
                                                                             {"display", "# c"},
                                                                             {"display", ""},
                                                                             {"display", "empty"},
                                                                             {"", "top"},
                                                                             {"x", "y"}}) {
    EXPECT_EQ(ini.get(s, k), doc.get(s, k)) << s << "/" << k;
    EXPECT_EQ(ini.get_i32(s, k), doc.get_i32(s, k)) << s << "/" << k;
  }
  // Values are trimmed. Of the two width lines the later one, 1024, wins, and "[ Display ] x"
  // still opens the display section.
  EXPECT_EQ(ini.get("script", "file"), "MES.arc");
  EXPECT_EQ(ini.get_i32("display", "width"), 1024);
  // has_section ignores letter case too.
  EXPECT_TRUE(ini.has_section("SCRIPT"));
  EXPECT_FALSE(ini.has_section("cdinfo"));
}

}  // namespace
}  // namespace quorel
