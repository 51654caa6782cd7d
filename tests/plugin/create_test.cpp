// create through the descriptor: its refusals, the settings JSON and the
// choice of the game folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "plugin_env.h"

namespace quorel::plugin_test {
namespace {

// The cases follow the order of the checks: game_root is judged before save_root. A root that is
// not valid UTF-8 counts as missing.
TEST(PluginCreate, RefusalTextsThroughLastError) {
  PluginGame folders(false);
  const std::string game = folders.game().root().string();
  const std::string save = folders.save().root().string();
  const struct {
    const char* game_root;
    const char* save_root;
    const char* text;
  } cases[] = {
      {nullptr, save.c_str(), "Missing game_root path."},
      {"", save.c_str(), "Missing game_root path."},
      {"/bad\xff/utf8", save.c_str(), "Missing game_root path."},
      {"games/mine", nullptr, "The game_root path must be absolute."},  // game_root first
      {game.c_str(), nullptr, "Missing save_root path."},
      {game.c_str(), "saves", "The save_root path must be absolute."},
  };
  for (const auto& c : cases) {
    // A zeroed config with only the two roots set, so nothing else can cause the refusal.
    QpPluginConfig config{};
    config.game_root = c.game_root;
    config.save_root = c.save_root;
    EXPECT_EQ(api().create(&config, nullptr), nullptr) << c.text;
    EXPECT_STREQ(api().last_error(nullptr), c.text);
  }
  // A NULL record fails without touching the thread's last error.
  EXPECT_EQ(api().create(nullptr, nullptr), nullptr);
  // The text from the last refused case is still there.
  EXPECT_STREQ(api().last_error(nullptr), "The save_root path must be absolute.");
  // The last error belongs to the thread that called create.
  std::string other;
  std::thread([&] { other = api().last_error(nullptr); }).join();
  // A fresh thread sees an empty string, so the last error is kept per thread.
  EXPECT_EQ(other, "");
}

// A folder's screen size as the engine sees it before boot.
std::pair<std::int32_t, std::int32_t> frame_size(QpPluginInstance* h) {
  std::int32_t w = 0;
  std::int32_t hh = 0;
  // A null buffer of size 0 only asks for the dimensions.
  api().copy_frame(h, nullptr, 0, &w, &hh);
  return {w, hh};
}

std::string ini_with_size(int w, int h) {
  // Lines end in CR LF, so the reader must accept them.
  return "[display]\r\nwidth=" + std::to_string(w) + "\r\nheight=" + std::to_string(h) + "\r\n";
}

// b_game wins over c_game by name order, and a_notes is passed over because it has no quorel.ini.
// A game in the folder itself beats any sub-folder. With no game anywhere, the size is the 800x600
// default.
TEST(PluginCreate, GameFolderChoiceAmongSubFolders) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    std::pair<std::int32_t, std::int32_t> size;
  } cases[] = {
      {"first game sub-folder in name order",
       {{"a_notes/readme.txt", "notes"},
        {"c_game/quorel.ini", ini_with_size(640, 400)},
        {"b_game/quorel.ini", ini_with_size(1024, 768)}},
       {1024, 768}},
      {"the folder itself holds a game",
       {{"quorel.ini", ini_with_size(320, 200)}, {"z_game/quorel.ini", ini_with_size(1024, 768)}},
       {320, 200}},
      {"no game anywhere: the folder as given", {{"a/readme.txt", "notes"}}, {800, 600}},
  };
  for (const auto& c : cases) {
    // A fresh folder pair for each case, so files from one case never reach the next.
    PluginGame folders(false);
    for (const auto& [rel, text] : c.files) folders.game().write_text(rel, text);
    const auto h = create(folders.config());
    ASSERT_TRUE(*h) << c.what;
    EXPECT_EQ(frame_size(h->get()), c.size) << c.what;
  }
}

TEST(PluginCreate, ScreenSizeBeyondTheBoundIsWarnedAtCreate) {
  PluginGame folders(false);
  folders.game().write_text("quorel.ini", ini_with_size(16384, 16384));
  HostRecord record;
  const auto h = create(folders.config(), &record);
  ASSERT_TRUE(*h);
  // The oversized screen is ignored and the default 800x600 is used.
  EXPECT_EQ(frame_size(h->get()), std::make_pair(800, 600));
  const std::pair<std::int32_t, std::string> warning{
      QP_LOG_INFO, "screen size 16384x16384 of the settings INI is beyond 4096x4096; ignored"};
  // The warning only has to appear somewhere in the recorded logs.
  EXPECT_NE(std::find(record.logs.begin(), record.logs.end(), warning), record.logs.end());
}

// What a booted sample game shows and plays after a second.
struct Outcome {
  std::vector<std::uint8_t> frame;
  std::string text;
  std::vector<std::int16_t> audio;
  bool operator==(const Outcome&) const = default;
};

// Plays 60 ticks of 1/60 s, pulling 735 samples each, so 44100 samples in the second. It then
// captures the last frame and the current text.
Outcome play_one_second(const char* settings) {
  PluginGame folders;
  const auto h = create(folders.config(settings));
  Outcome o;
  // A refused create or failed boot gives an empty outcome; the caller checks that the defaults
  // frame is not empty.
  if (!*h || api().boot(h->get()) != 0) return o;
  for (int i = 0; i < 60; ++i) {
    api().tick(h->get(), 1.0 / 60);
    const auto samples = pull_audio(h->get(), 735);
    o.audio.insert(o.audio.end(), samples.begin(), samples.end());
  }
  std::int32_t w = 0;
  std::int32_t hh = 0;
  api().copy_frame(h->get(), nullptr, 0, &w, &hh);
  // Four bytes per pixel. The casts to size_t come before multiplying, so width times height
  // cannot overflow int.
  o.frame.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(hh) * 4);
  api().copy_frame(h->get(), o.frame.data(), o.frame.size(), &w, &hh);
  o.text = current_text(h->get());
  return o;
}

TEST(PluginCreate, SettingsThatAreNotAnObjectGiveTheDefaults) {
  const Outcome defaults = play_one_second(nullptr);
  ASSERT_FALSE(defaults.frame.empty());
  // Each malformed or non-object setting must play exactly like no settings at all.
  for (const char* settings : {"", "{", "[]", "null", "42", "\xff\xfe", "{\"text_scale\":}"}) {
    EXPECT_TRUE(play_one_second(settings) == defaults) << settings;
  }
  // Keys that parse but change nothing in the first second also leave the outcome equal.
  EXPECT_TRUE(play_one_second(R"({"unknown_key":1,"skip_unread":true})") == defaults);
  // A setting that does apply changes what is shown.
  const Outcome scaled = play_one_second(R"({"text_scale":2.0})");
  EXPECT_EQ(scaled.text, defaults.text);
  EXPECT_NE(scaled.frame, defaults.frame);
}

}  // namespace
}  // namespace quorel::plugin_test
