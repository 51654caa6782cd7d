// A host gone wild on a booted sample game: input events of every kind,
// typed text, input resets, numbered commands, display parameters, options
// and the translation exchange, in any order, with ticks between them. No
// fault, no write past a buffer, and tick never answers -1.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "capi/engine_core.h"
#include "capi/plugin_instance.h"
#include "capi/plugin_slots.h"
#include "fixtures/arc/game_dir.h"
#include "fixtures/runtime/unsynced_save_io.h"
#include "fixtures/sample_game/sample_game.h"

namespace {

using namespace quorel;

// The game at a sixteenth of its pictures' area and with a short song: every
// run plays its start again, and that cost grows with both.
constexpr fixtures::SampleGameOptions kGame{160, 120, 22050 / 4};

// The input, read front to back; past its end every read is 0.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::int32_t i32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return static_cast<std::int32_t>(v);
  }
  // Mostly small numbers, sometimes any.
  std::int32_t number() {
    const std::uint8_t b = byte();
    return b < 200 ? static_cast<std::int32_t>(b) - 40 : i32();
  }
  float coordinate() {
    static constexpr float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(), -1.0f, 0.5f,
                                         1e30f, -1e30f, kGame.width - 0.5f};
    const std::uint8_t b = byte();
    if (b >= 248) return kSpecial[b - 248];
    // Steps that reach a little beyond the screen.
    constexpr float kStep = 1.2f * kGame.width / 255.0f;
    return static_cast<float>(b) * kStep + static_cast<float>(byte()) / 100.0f;
  }
  float value() { return (static_cast<float>(byte()) - 128.0f) / 32.0f; }
  // A NUL-terminated text of up to `longest` bytes taken from the input.
  std::string text(std::size_t longest) {
    const std::size_t n = std::min<std::size_t>(byte() % (longest + 1), size_ - std::min(pos_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

constexpr const char* kOptionKeys[] = {
    "bgm_volume",         "music_volume",         "se_volume",           "sound_volume",
    "voice_volume",       "mute_audio",           "auto_speed",          "textscale",
    "text_scale",         "skip_unread",          "skip_unseen",         "integer_scaling",
    "quorel.integer_scaling", "quorel.integerScaling", "text_layout_tracking", "font_path",
    "custom_font_path",   "custom_font_policy",   "translation_font_path",
    "translation_fonts_dir", "unknown"};

constexpr const char* kOptionValues[] = {"0.5", "50", "1000", "-3", "yes", "off", "fast",
                                         "slow", "2", "0", "", " 1.5 ", "x", "+", "1e3"};

constexpr std::int32_t kCommands[] = {0, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                      15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                      30, 31, 999, -1};

std::string submission(Reader& in) {
  switch (in.byte() % 4) {
    case 0:
      return "{\"generation\":" + std::to_string(in.byte() % 4) + ",\"text\":\"T" +
             std::to_string(in.byte()) + "\"}";
    case 1:
      return "{\"kind\":\"options\",\"options\":[\"A\",\"B\"],\"serial\":" +
             std::to_string(in.byte() % 8) + "}";
    case 2:
      return "{\"kind\":\"batch\",\"items\":[{\"id\":\"b1_0\",\"text\":\"X\"}]}";
    default:
      return in.text(64);
  }
}

// Composing a frame costs far more than handling input, and a command (a
// restart, a slot save or load) or an option (a font to load) more than a
// frame: a few of each per run keep the runs many and short. Past a limit
// the operation's bytes are still read, and past the last the run ends.
constexpr int kMostTicks = 12;
constexpr int kMostCommandsAndOptions = 8;
constexpr int kMostOperations = 96;

void check_tick(QpPluginInstance* h, double dt) {
  if (plugin_tick(h, dt) == -1) std::abort();
}

void run(QpPluginInstance* h, Reader& in) {
  int ticks = 0;
  int heavy = 0;
  for (int operations = 0; !in.done() && operations < kMostOperations; ++operations) {
    switch (in.byte() % 12) {
      case 0:
      case 1: {
        const QpInputEvent e{static_cast<std::uint32_t>(in.byte() % 12), in.number(), in.number(),
                             in.coordinate(), in.coordinate(), in.value()};
        plugin_input_event(h, &e);
        break;
      }
      case 2:
        plugin_type_text(h, in.text(16).c_str());
        break;
      case 3:
        plugin_reset_input(h);
        break;
      case 4: {
        const std::int32_t id = kCommands[in.byte() % std::size(kCommands)];
        const std::int32_t value = in.number();
        if (heavy++ < kMostCommandsAndOptions) plugin_command(h, id, value);
        break;
      }
      case 5:
        plugin_set_display_params(h, in.number(), in.number(), in.number(), in.value());
        break;
      case 6: {
        const char* key = kOptionKeys[in.byte() % std::size(kOptionKeys)];
        const std::uint8_t pick = in.byte();
        const std::string raw = pick >= std::size(kOptionValues) ? in.text(24) : "";
        const char* value = pick < std::size(kOptionValues) ? kOptionValues[pick] : raw.c_str();
        if (heavy++ >= kMostCommandsAndOptions) break;
        const std::int32_t r = plugin_set_option(h, key, value);
        if (r != 0 && r != -1) std::abort();
        break;
      }
      case 7:
        plugin_set_translation_mode(h, in.byte() % 3, in.byte() % 2, in.byte() % 4);
        break;
      case 8:
        plugin_submit_translation(h, submission(in).c_str());
        break;
      case 9: {
        std::vector<char> out(64 + 1, '\x7f');
        const std::size_t len = in.byte() % 64;
        const std::int32_t r = plugin_get_translation_request(h, out.data(), len);
        if (r == 0 && std::memchr(out.data(), 0, len) == nullptr) std::abort();
        for (std::size_t i = len; i < out.size(); ++i) {
          if (out[i] != '\x7f') std::abort();  // written past the buffer
        }
        break;
      }
      default: {
        const double dt = static_cast<double>(in.byte()) / 1000.0;
        if (ticks++ < kMostTicks) check_tick(h, dt);
        break;
      }
    }
  }
  check_tick(h, 1.0 / 60.0);
}

const fixtures::TempGameDir& save_folder() {
  static const fixtures::TempGameDir save;
  return save;
}

// One booted instance for the whole run (creating one costs far more than a
// run); each run starts it over from the same state.
QpPluginInstance* instance() {
  static const fixtures::TempGameDir game;
  static const fixtures::TempGameDir& save = save_folder();
  static QpPluginInstance* h = [] {
    fixtures::write_sample_game(game.root(), kGame);
    static const std::string game_root = game.root().string();
    static const std::string save_root = save.root().string();
    QpPluginConfig config{};
    config.game_root = game_root.c_str();
    config.save_root = save_root.c_str();
    QpPluginInstance* made = plugin_create(&config, nullptr);
    if (!made) std::abort();
    core_of(made)->runtime->host->set_save_io(std::make_shared<fixtures::UnsyncedSaveIo>());
    if (plugin_boot(made) != 0) std::abort();
    return made;
  }();
  return h;
}

// The save folder's files of earlier runs are removed too: a run loads only
// what it saved itself.
void start_over(QpPluginInstance* h) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(save_folder().root(), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
  // Two generations in turn: switching always drops the last run's translations.
  static std::uint64_t generation = 1u << 20;
  generation ^= 1;
  plugin_set_translation_mode(h, 0, 0, generation);
  plugin_reset_input(h);
  plugin_set_display_params(h, 0, 0, 0, 1.0f);
  for (const std::int32_t volume : {20, 21, 22, 28}) plugin_command(h, volume, 1000);
  plugin_command(h, 17, 0);
  plugin_command(h, 6, 100);
  plugin_command(h, 27, 1);
  plugin_set_option(h, "custom_font_path", "");
  plugin_set_option(h, "translation_font_path", "");
  if (plugin_command(h, 30, 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QpPluginInstance* h = instance();
  start_over(h);
  Reader in(data, size);
  run(h, in);
  return 0;
}
