// The runtime's one way to log: paths redacted, the newest messages kept for
// the diagnostic reports, the line handed on to the host.
#include <string>

#include "runtime/runtime_host.h"

namespace quorel {

namespace {

constexpr std::size_t kMaxLogBytes = 512;
constexpr std::int32_t kInfoLevel = 1;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// The longest prefix of at most `limit` bytes that does not split a UTF-8
// sequence.
void cut_at_char_boundary(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

std::string lossy_path_text(const std::filesystem::path& p) {
  return decode_text(TextEncoding::Utf8, as_bytes(p.native()));
}

}  // namespace

std::string RuntimeHost::redact_paths(std::string_view message) const {
  std::string text(message);
  // The save folder first: it may lie inside the game folder.
  replace_all(text, lossy_path_text(files.save_root), "<save>");
  replace_all(text, lossy_path_text(files.assets.game_root()), "<game>");
  cut_at_char_boundary(text, kMaxLogBytes);
  return text;
}

void RuntimeHost::log(std::string_view message) {
  const std::string redacted = redact_paths(message);
  push_message_log(stats, redacted);
  if (log_sink) log_sink->log(kInfoLevel, redacted);
}

}  // namespace quorel
