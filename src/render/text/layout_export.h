// Where the text on the last composed frame lies, for the host: blocks of
// UTF-8 text with one box per character cluster, a sequence number that moves
// exactly when the content changes, and the compact JSON the host copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/text/poison_mutex.h"

namespace quorel {

enum class TextBlockRole : std::uint8_t { Dialogue = 0, Speaker = 1, Choice = 2, Ui = 3 };
enum class WritingMode : std::uint8_t { Ltr = 0, Rtl = 1, VerticalRl = 2 };

std::string_view role_name(TextBlockRole role);
std::string_view writing_mode_name(WritingMode mode);

struct TextLayoutBox {
  std::uint32_t byte_start = 0;  // within the block's text; start < end
  std::uint32_t byte_end = 0;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const TextLayoutBox&) const = default;
};

struct TextLayoutBlock {
  std::string block_id;  // at most 64 bytes
  std::string text;      // at most 8192 bytes
  std::vector<TextLayoutBox> clusters;
  WritingMode writing_mode = WritingMode::Ltr;
  TextBlockRole role = TextBlockRole::Ui;
  bool operator==(const TextLayoutBlock&) const = default;
};

inline constexpr std::size_t kMaxLayoutBlocks = 64;
inline constexpr std::size_t kMaxBlockIdBytes = 64;
inline constexpr std::size_t kMaxBlockTextBytes = 8192;
inline constexpr std::size_t kMaxBlockBoxes = 2048;
inline constexpr std::size_t kMaxLayoutJsonBytes = 262144;

// Validates one block and adds it to `blocks`, or overwrites the block listed
// under the same id in place. Empty texts, blocks without a valid box and a
// 65th block are dropped silently; texts and ids are cut at a character boundary.
void push_layout_block(std::vector<TextLayoutBlock>& blocks, std::string_view block_id,
                       TextBlockRole role, WritingMode mode, std::string_view text,
                       std::vector<TextLayoutBox> boxes);

// A box coordinate as the JSON writes it: one decimal, e.g. "12.3", "-3.5", "0.0".
void write_json_tenths(std::string& out, float v);

// The sequence after `sequence`: one more, wrapping from the largest value to 1.
std::uint64_t next_layout_sequence(std::uint64_t sequence);

// 64-bit FNV-1a of the canvas size and blocks; never 0.
std::uint64_t layout_content_hash(const std::vector<TextLayoutBlock>& blocks,
                                  std::uint32_t canvas_width, std::uint32_t canvas_height);

class TextLayoutExport {
 public:
  // Replaces all blocks and the canvas size; nothing when the store is poisoned.
  void replace_blocks(std::vector<TextLayoutBlock> blocks, std::uint32_t canvas_width,
                      std::uint32_t canvas_height);
  // Removes all blocks (the canvas size stays); nothing when the store is poisoned.
  void clear();
  // Copies the JSON and a NUL into `buffer`. Answers the length (also when
  // `buffer` is null: the caller then needs length + 1 bytes), 0 for no
  // content, -2 when capacity <= length, -1 for a poisoned store or a
  // document too long to report.
  std::int32_t copy_json(std::uint64_t* out_sequence, std::uint8_t* buffer, std::size_t capacity);

  // Runs f(blocks, canvas_width, canvas_height, sequence) under the store's
  // mutex. An exception leaving f poisons the store and propagates.
  template <class F>
  void inspect(F&& f) {
    PoisonMutex::Guard guard(mutex_);
    f(static_cast<const std::vector<TextLayoutBlock>&>(state_.blocks), state_.canvas_width,
      state_.canvas_height, state_.sequence);
  }
  bool poisoned() const { return mutex_.poisoned(); }

 private:
  struct State {
    std::vector<TextLayoutBlock> blocks;
    std::uint32_t canvas_width = 0;
    std::uint32_t canvas_height = 0;
    std::uint64_t sequence = 0;
    std::uint64_t last_hash = 0;
    // True while last_hash is the hash of the present content: polling an
    // unchanged store then costs no hashing at all.
    bool hash_current = false;
    bool had_content = false;
    std::optional<std::string> cached_json;
    std::uint64_t cached_sequence = 0;
  };
  // The current sequence and whether there is content; the mutex is held.
  static std::pair<std::uint64_t, bool> refresh_sequence(State& state);
  static const std::string& json_for_sequence(State& state);

  PoisonMutex mutex_;
  State state_;
};

}  // namespace quorel
