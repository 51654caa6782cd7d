/*
 * Opens a game directory the way the engine does at start-up and gathers what the demo needs.
 * open_game mounts the directory twice. The first mount is used only to refuse other engines'
 * games and to choose the screen size; the second is kept as the game's assets. It then loads,
 * validates and scans the start script, guesses the text encoding from the scanned text, and
 * creates a VM state. scan_script walks the decoded instructions once to collect text operands,
 * the first page, click waits and effect sound names.
 */
#include "demo/open_game.h"

#include <algorithm>
#include <utility>

#include "arc/file_io.h"
#include "demo/script_calls.h"
#include "encoding/encoding.h"
#include "ini/ini.h"
#include "script/opcode.h"

namespace quorel::demo {
namespace {

namespace fs = std::filesystem;

// Used only when neither the INI nor the archive probe gives a screen size.
constexpr ScreenSize kDefaultScreen{800, 600};
// The guess looks at no more text than this, as the engine's does.
constexpr std::size_t kMaxEncodingSamples = 300;

// Texts whose bytes are all below 0x80 are left out of the encoding samples.
bool has_high_byte(ByteView b) {
  return std::any_of(b.begin(), b.end(), [](std::uint8_t c) { return c >= 0x80; });
}

bool two_table_archives(const std::vector<ArchiveMount>& archives) {
  return std::any_of(archives.begin(), archives.end(), [](const ArchiveMount& m) {
    return m.archive.layout() == ArchiveLayout::VarneVarlenBe;
  });
}

// A missing INI path or an unreadable file gives the settings of an empty INI rather than an
// error. Reads are capped at kMaxIniBytes.
GameSettings read_settings(const std::optional<fs::path>& ini) {
  if (ini) {
    if (auto bytes = read_whole_file(*ini, kMaxIniBytes)) {
      return GameSettings::from_ini(IniDocument::from_bytes(*bytes));
    }
  }
  return GameSettings::from_ini(IniDocument{});
}

}  // namespace

Result<ScriptScan, DemoError> scan_script(const MesScript& script) {
  auto decoded = decode_all(script.bytecode, script.layout);
  if (!decoded) return Err(demo_error("script", decoded.error()));

  // A little shadow of the evaluation stack, enough to read the constant
  // arguments of the system calls.
  struct Pushed {
    std::optional<std::int32_t> number;
    Bytes text;
  };
  std::vector<Pushed> stack;
  // Popping an empty stack gives an entry with no number and empty text, which matches no
  // category, so a syscall with too few pushes is ignored.
  const auto pop = [&stack]() {
    Pushed p;
    if (!stack.empty()) {
      p = std::move(stack.back());
      stack.pop_back();
    }
    return p;
  };

  ScriptScan scan;
  // The page starts as one empty line. Text is appended to the last line and each Newline opens
  // another until the first click wait. Trailing empty lines are trimmed at the end, so text,
  // Newline, wait gives one line.
  scan.first_page.emplace_back();
  bool page_done = false;
  for (const Instr& in : *decoded) {
    switch (in.kind) {
      case OpKind::PushInt:
        stack.push_back({in.signed_word(), {}});
        break;
      case OpKind::PushStr:
        stack.push_back({std::nullopt, Bytes(in.string_operand.begin(), in.string_operand.end())});
        break;
      case OpKind::TextJis:
      case OpKind::TextAscii:
      case OpKind::RawTextSjis:
        scan.text_operands.emplace_back(in.string_operand.begin(), in.string_operand.end());
        if (!page_done) {
          Bytes& line = scan.first_page.back();
          line.insert(line.end(), in.string_operand.begin(), in.string_operand.end());
        }
        // The stack is cleared after every instruction except pushes, so only constants pushed
        // directly before a Syscall count as its arguments.
        stack.clear();
        break;
      case OpKind::Newline:
        if (!page_done) scan.first_page.emplace_back();
        stack.clear();
        break;
      case OpKind::Syscall: {
        // Arguments pop in reverse order of pushing: category on top, then the sub-command, then,
        // for effect sounds, the name. For example, PushStr name, PushInt 1, PushInt category.
        const Pushed category = pop();
        const Pushed sub = pop();
        if (category.number == kEffectCategory && (sub.number == 1 || sub.number == 5)) {
          // Effect sounds are collected from the whole script, even after the first page ends; if
          // no name was pushed, empty text is recorded.
          scan.effect_sounds.push_back(pop().text);
        } else if (category.number == kExecCategory && (sub.number == 0 || sub.number == 1)) {
          // Exec sub-commands 0 and 1 count as click waits, and the first one closes the first
          // page.
          ++scan.click_waits;
          page_done = true;
        }
        stack.clear();
        break;
      }
      default:
        stack.clear();
        break;
    }
  }
  while (!scan.first_page.empty() && scan.first_page.back().empty()) scan.first_page.pop_back();
  return scan;
}

Result<OpenedGame, DemoError> open_game(const fs::path& root) {
  OpenedGame game;
  game.root = root;
  game.ini_paths = find_settings_ini(root);

  // The first mounting only probes; the engine mounts again for good.
  {
    auto probe = mount_game_dir(root);
    if (!probe) return Err(demo_error("open", probe.error()));
    if (auto refusal = detect_foreign_engine(root, probe->archives())) {
      return Err(demo_failure("open", *refusal));
    }
    const GameSettings s = read_settings(probe->settings_ini());
    // An INI size is used only when both dimensions are present and above zero; otherwise the
    // archive probe, then 800x600. screen_source records which one was used.
    if (s.display_width.value_or(0) > 0 && s.display_height.value_or(0) > 0) {
      game.screen = {*s.display_width, *s.display_height};
      game.screen_source = "ini";
    } else if (auto probed = detect_screen_size(probe->archives())) {
      game.screen = *probed;
      game.screen_source = "probe";
    } else {
      game.screen = kDefaultScreen;
      game.screen_source = "default";
    }
  }

  // This second mount is the one the game keeps; the probe's mount ends with its scope.
  auto mounted = mount_game_dir(root);
  if (!mounted) return Err(demo_error("open", mounted.error()));
  game.assets = std::move(*mounted);
  game.settings = read_settings(game.assets.settings_ini());
  // The title is the INI's cdinfo name when present, else the name of the game directory itself.
  game.title = game.settings.cdinfo && game.settings.cdinfo->name
                   ? *game.settings.cdinfo->name
                   : path_text(root.filename().native());

  // Without a startup entry in the settings, the script is start.mes.
  game.start_script = game.settings.script_startup.value_or("start.mes");
  auto bytes = game.assets.open_logged(ResourceKind::Script, game.start_script);
  if (!bytes) return Err(demo_error("open", bytes.error()));
  auto script = load_mes(game.start_script, *bytes);
  if (!script) return Err(demo_error("open", script.error()));
  game.script = std::move(*script);
  auto validation = validate_script(game.script);
  if (!validation) return Err(demo_error("open", validation.error()));
  game.validation = std::move(*validation);
  QUOREL_TRY(game.scan, scan_script(game.script));

  std::vector<Bytes> samples;
  // At most kMaxEncodingSamples texts are taken, in script order, counting only those with a high
  // byte. If there are none, Shift_JIS is assumed without detection.
  for (const Bytes& text : game.scan.text_operands) {
    if (samples.size() >= kMaxEncodingSamples) break;
    if (has_high_byte(text)) samples.push_back(text);
  }
  game.encoding_samples = samples.size();
  game.encoding = samples.empty() ? TextEncoding::ShiftJis : detect_text_encoding(samples);

  // Two-table archives mark the review engine; the sample's AKB layers and
  // lack of a first-generation movie table make it a second-generation game.
  const EngineProfile profile = two_table_archives(game.assets.archives())
                                    ? EngineProfile::VarneEngineReview
                                    : EngineProfile::QuorelGen23;
  // The VM is given the chosen screen size and guessed encoding, so its state matches what the
  // frame and the status report.
  game.vm = VmState::create(profile);
  game.vm.screen_width = static_cast<std::int32_t>(game.screen.width);
  game.vm.screen_height = static_cast<std::int32_t>(game.screen.height);
  game.vm.text_encoding = game.encoding;
  // Poised at the start of the start script, as boot leaves it.
  game.vm.script_name = game.start_script;
  game.vm.pc = 0;
  return game;
}

}  // namespace quorel::demo
