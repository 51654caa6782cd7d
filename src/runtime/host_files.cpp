// Files the scripts ask for: scripts by name (with the lines live translation
// looks ahead into), game data files, and the files of the save folder.
#include <charconv>
#include <cstdint>

#include "common/file_names.h"
#include "common/format.h"
#include "encoding/unicode.h"
#include "ini/ini.h"
#include "runtime/runtime_host.h"
#include "runtime/script_lines.h"
#include "script/opcode.h"
#include "vm/save_names.h"

namespace quorel {

namespace {

// The names load_script tries for a requested name, in order.
std::vector<std::string> script_candidates(const std::string& name) {
  static constexpr std::string_view kScriptExtensions[] = {".mes"};
  const std::string_view ext = split_extension(name).dot_extension;
  if (ascii_iequals(ext, ".mes") || ascii_iequals(ext, ".lib")) return {name};
  return file_name_candidates(name, kScriptExtensions, OwnExtension::ThenAdded);
}

// The slot number of a FLAG file name ("flag", an optional "-", digits,
// optionally ".dat"; any case), when it is a 32-bit slot: negative slots
// have flag files and snapshots of their own.
std::optional<std::int32_t> flag_slot_of(std::string_view plain_name) {
  std::string lower = ascii_lower(plain_name);
  constexpr std::string_view kNegativeFlag = "flag-";
  const bool negative = lower.starts_with(kNegativeFlag);
  if (negative) lower.erase(kNegativeFlag.size() - 1, 1);
  const auto parsed = parse_numbered_save_name(lower);
  if (!parsed || parsed->kind != SaveFileKind::Flag) return std::nullopt;
  const std::string_view digits = parsed->digits;
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (negative) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(n);
}

// The name quoted for a log line, with quotes, backslashes and control
// characters escaped.
std::string quoted_name(std::string_view name) { return format("{:?}", name); }

}  // namespace

std::optional<std::filesystem::path> resolve_save_path(const RuntimeHost& host,
                                                       std::string_view name) {
  return host.save_folder().resolve(name);
}

Result<MesScript, VmError> RuntimeHost::load_script(ByteView name_bytes) {
  const std::string name = decode_text_file(name_bytes);
  for (const std::string& candidate : script_candidates(name)) {
    auto bytes = files.assets.open_any(ResourceKind::Script, candidate);
    if (!bytes) continue;
    auto script = load_mes(candidate, *bytes);
    if (!script) return Err{VmError::from_script(std::move(script).error())};
    saturating_increment(stats.scripts_loaded);
    push_script_history(stats, candidate);
    if (!ascii_lower(candidate).ends_with(".lib")) {
      std::vector<std::string> lines =
          collect_script_lines(*script, dialogue.look().text_encoding);
      if (!lines.empty()) translation.edit().index_script_lines(std::move(lines));
    }
    return std::move(script).value();
  }
  files.assets.record_miss(ResourceKind::Script, name);
  return Err{VmError::script_not_loaded(name)};
}

std::optional<Bytes> RuntimeHost::read_data_file(const std::string& name) {
  auto bytes = files.assets.open_any(ResourceKind::Data, name);
  if (bytes) return std::move(bytes).value();
  if (bytes.error().kind == ArchiveError::Kind::NotFound) {
    files.assets.record_miss(ResourceKind::Data, name);
  }
  return std::nullopt;
}

bool RuntimeHost::write_data_file(const std::string& name, ByteView bytes) {
  return write_save_folder_file(name, bytes);
}

std::optional<Bytes> RuntimeHost::read_save_file(const std::string& name) {
  auto bytes = save_folder().read(name);
  if (bytes) saturating_increment(stats.saves_loaded);
  return bytes;
}

bool RuntimeHost::write_save_file(const std::string& name, ByteView bytes) {
  return write_save_folder_file(name, bytes);
}

bool RuntimeHost::write_save_folder_file(const std::string& name, ByteView bytes) {
  auto written = save_folder().write(name, bytes);
  if (!written) {
    const SaveWriteError& e = written.error();
    switch (e.kind) {
      case SaveWriteError::Kind::UnsafeName:
        log(format("rejected unsafe save filename: {}", quoted_name(name)));
        break;
      case SaveWriteError::Kind::CreateFolder:
        log(format("create_dir_all(<save>) failed: {}", e.os.text));
        break;
      case SaveWriteError::Kind::Write:
        log(format("write(<save>/{}) failed: {}", sanitize_save_file_name(name).value_or("unknown"),
                   e.os.text));
        break;
    }
    return false;
  }
  saturating_increment(stats.saves_written);
  // A flag file written by a script makes that slot's snapshot stale.
  if (const auto slot = flag_slot_of(sanitize_save_file_name(name).value_or(""))) {
    save_folder().remove_all_cases(snapshot_file_name(*slot));
  }
  return true;
}

}  // namespace quorel
