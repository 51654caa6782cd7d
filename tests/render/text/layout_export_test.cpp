/*
 * Tests the layout export. push_layout_block checks and trims one block of text with its cluster
 * boxes and adds it to a list; TextLayoutExport stores such a list with the canvas size, and
 * copy_json writes it as a JSON document. The sequence number moves only when a content hash over
 * blocks and canvas changes, with coordinates rounded to tenths; 0 means no content. copy_json
 * first reports the needed length when given no buffer, then fills a buffer with room for a
 * terminating zero. It returns negative codes for a buffer too small or a poisoned store.
 */
#include "render/text/layout_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace quorel {
namespace {

// One box per byte of ascii, 10 wide and 11.5 high, placed 10 apart starting at x0. Box fields are
// byte start, byte end, x, y, width and height.
std::vector<TextLayoutBox> boxes_for(std::string_view ascii, float x0 = 0) {
  std::vector<TextLayoutBox> boxes;
  for (std::uint32_t i = 0; i < ascii.size(); ++i) {
    boxes.push_back({i, i + 1, x0 + 10.0f * static_cast<float>(i), 0, 10, 11.5f});
  }
  return boxes;
}

std::vector<TextLayoutBlock> one_block(std::string_view text, float x0 = 0) {
  std::vector<TextLayoutBlock> blocks;
  push_layout_block(blocks, "dialogue-0", TextBlockRole::Dialogue, WritingMode::Ltr, text,
                    boxes_for(text, x0));
  return blocks;
}

// The JSON through copy_json with a buffer of exactly the needed size.
std::string copy_out(TextLayoutExport& store, std::uint64_t* seq = nullptr) {
  // A null buffer with capacity 0 returns the JSON length without the terminator; 0 or less means
  // there is nothing to copy.
  const std::int32_t len = store.copy_json(seq, nullptr, 0);
  if (len <= 0) return {};
  // Prefilled with 0xAA so the check below proves the terminator was written at index len.
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(len) + 1, 0xAA);
  EXPECT_EQ(store.copy_json(nullptr, buf.data(), buf.size()), len);
  EXPECT_EQ(buf[static_cast<std::size_t>(len)], 0);
  return std::string(buf.begin(), buf.begin() + len);
}

TEST(LayoutExport, JsonDocumentByteExact) {
  TextLayoutExport store;
  std::vector<TextLayoutBlock> blocks;
  push_layout_block(blocks, "dialogue-0", TextBlockRole::Dialogue, WritingMode::Ltr, "Hi",
                    {{0, 1, 12.0f, 7.5f, 10.0f, 11.5f}, {1, 2, 22.0f, 7.5f, 10.0f, 11.5f}});
  push_layout_block(blocks, "speaker-0", TextBlockRole::Speaker, WritingMode::Rtl, "\xD7\x90",
                    {{0, 2, -3.5f, 1024.34f, 0.2f, 7.0f}});
  store.replace_blocks(std::move(blocks), 1280, 720);
  std::uint64_t seq = 0;
  const std::string json = copy_out(store, &seq);
  EXPECT_EQ(seq, 1u);
  EXPECT_EQ(json,
            "{\"schema\":1,\"sequence\":1,\"canvas_width\":1280,\"canvas_height\":720,\"blocks\":["
            "{\"block_id\":\"dialogue-0\",\"role\":\"dialogue\",\"writing_mode\":\"ltr\","
            "\"utf8_text\":\"Hi\",\"clusters\":["
            "{\"s\":0,\"e\":1,\"x\":12.0,\"y\":7.5,\"w\":10.0,\"h\":11.5},"
            "{\"s\":1,\"e\":2,\"x\":22.0,\"y\":7.5,\"w\":10.0,\"h\":11.5}]},"
            "{\"block_id\":\"speaker-0\",\"role\":\"speaker\",\"writing_mode\":\"rtl\","
            "\"utf8_text\":\"\xD7\x90\",\"clusters\":["
            "{\"s\":0,\"e\":2,\"x\":-3.5,\"y\":1024.3,\"w\":1.0,\"h\":7.0}]}]}");
  const auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["blocks"][1]["utf8_text"], "\xD7\x90");
}

// write_json_tenths prints one digit after the point. Negative values that round to zero print as
// 0.0, NaN and both infinities print as 0.0, and large values print all integer digits of the
// float with no exponent.
TEST(LayoutExport, NumbersHaveOneDecimal) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<float, std::string>> cases = {
      {12.0f, "12.0"},  {7.5f, "7.5"},
      {-3.5f, "-3.5"},  {0.0f, "0.0"},
      {-0.0f, "0.0"},   {-0.04f, "0.0"},
      {-0.05f, "-0.1"}, {12.349f, "12.3"},
      {12.35f, "12.4"}, {1024.3f, "1024.3"},
      {nan, "0.0"},     {inf, "0.0"},
      {-inf, "0.0"},    {1e20f, "100000002004087734272.0"},
  };
  for (const auto& [v, text] : cases) {
    std::string out;
    write_json_tenths(out, v);
    EXPECT_EQ(out, text) << v;
  }
}

TEST(PushLayoutBlock, CutsTextsAndDropsInvalidBoxes) {
  // 8190 ASCII bytes, then a three-byte character at 8190..8192, then more.
  std::string text(8190, 'a');
  text += "\xE6\x97\xA5";
  text += "bbbbbbb";
  ASSERT_EQ(text.size(), 8200u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<TextLayoutBox> boxes = {
      {0, 1, 0, 0, 0.2f, 0.5f},                                 // kept, raised to 1 x 1
      {8189, 8190, 1, 1, 5, 5},                                 // end equal to the cut length: kept
      {8190, 8193, 1, 1, 5, 5},                                 // beyond the cut: dropped
      {3, 3, 1, 1, 5, 5},                                       // empty: dropped
      {4, 5, nan, 1, 5, 5},                                     // not finite: dropped
      {5, 6, 1, 1, 5, std::numeric_limits<float>::infinity()},  // dropped
      {7, 6, 1, 1, 5, 5},                                       // reversed: dropped
  };
  std::vector<TextLayoutBlock> blocks;
  push_layout_block(blocks, "b", TextBlockRole::Ui, WritingMode::Ltr, text, boxes);
  ASSERT_EQ(blocks.size(), 1u);
  // The cut falls before the three-byte character rather than inside it, leaving 8190 bytes.
  EXPECT_EQ(blocks[0].text.size(), 8190u);
  // Only two of the seven boxes survive: the first, with width and height raised to 1, and the one
  // ending exactly at the cut.
  ASSERT_EQ(blocks[0].clusters.size(), 2u);
  EXPECT_EQ(blocks[0].clusters[0], (TextLayoutBox{0, 1, 0, 0, 1.0f, 1.0f}));
  EXPECT_EQ(blocks[0].clusters[1].byte_end, 8190u);

  // Offsets inside a character are dropped.
  std::vector<TextLayoutBlock> utf8;
  // The text is a three-byte character then x. Box 0..2 ends inside the character and 1..3 starts
  // inside it, so only 0..3 and 3..4 remain.
  push_layout_block(
      utf8, "u", TextBlockRole::Ui, WritingMode::Ltr, "\xE6\x97\xA5x",
      {{0, 2, 0, 0, 1, 1}, {1, 3, 0, 0, 1, 1}, {0, 3, 0, 0, 1, 1}, {3, 4, 0, 0, 1, 1}});
  ASSERT_EQ(utf8.size(), 1u);
  EXPECT_EQ(utf8[0].clusters.size(), 2u);

  // Only the first 2048 boxes are examined.
  std::vector<TextLayoutBox> many(2048, TextLayoutBox{0, 1, 0, 0, 1, 1});
  many.push_back({1, 2, 0, 0, 1, 1});
  std::vector<TextLayoutBlock> capped;
  push_layout_block(capped, "c", TextBlockRole::Ui, WritingMode::Ltr, "ab", many);
  ASSERT_EQ(capped.size(), 1u);
  // Duplicate boxes are kept as given. The 2049th box is never looked at, so the last cluster
  // still starts at 0.
  EXPECT_EQ(capped[0].clusters.size(), 2048u);
  EXPECT_EQ(capped[0].clusters.back().byte_start, 0u);
}

// Block ids are cut to 64 bytes before comparison. Two ids equal in their first 64 bytes name the
// same block, and the later push overwrites it at index 1.
TEST(PushLayoutBlock, IdsAreCutAndReplaceInPlace) {
  std::vector<TextLayoutBlock> blocks;
  const std::string id70 = std::string(64, 'i') + "abcdef";
  push_layout_block(blocks, "first", TextBlockRole::Ui, WritingMode::Ltr, "x", boxes_for("x"));
  push_layout_block(blocks, id70, TextBlockRole::Choice, WritingMode::Ltr, "a", boxes_for("a"));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].block_id, std::string(64, 'i'));
  // Differs only after byte 64: replaces the block where it stands.
  push_layout_block(blocks, std::string(64, 'i') + "zz", TextBlockRole::Dialogue,
                    WritingMode::VerticalRl, "bc", boxes_for("bc"));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].text, "bc");
  EXPECT_EQ(blocks[1].role, TextBlockRole::Dialogue);
  EXPECT_EQ(blocks[1].writing_mode, WritingMode::VerticalRl);
  // No valid box, an empty text or no boxes: the listed block stays as it was.
  const auto before = blocks;
  // Box 0..0 is empty, so this push has no valid box.
  push_layout_block(blocks, "first", TextBlockRole::Ui, WritingMode::Ltr, "y",
                    {{0, 0, 0, 0, 1, 1}});
  push_layout_block(blocks, "first", TextBlockRole::Ui, WritingMode::Ltr, "", boxes_for("y"));
  push_layout_block(blocks, "first", TextBlockRole::Ui, WritingMode::Ltr, "y", {});
  EXPECT_EQ(blocks, before);
  // An id cut inside a character keeps whole characters only.
  std::vector<TextLayoutBlock> cjk;
  std::string id;
  for (int i = 0; i < 22; ++i) id += "\xE6\x97\xA5";  // 66 bytes
  push_layout_block(cjk, id, TextBlockRole::Ui, WritingMode::Ltr, "a", boxes_for("a"));
  // 22 three-byte characters make 66 bytes. Cutting at 64 would split the 22nd, so the id keeps 21
  // characters, 63 bytes.
  EXPECT_EQ(cjk[0].block_id.size(), 63u);
}

// The list holds at most 64 blocks. A push with a new id into a full list is ignored, while a push
// with a listed id still replaces that block.
TEST(PushLayoutBlock, SixtyFifthBlockIsDropped) {
  std::vector<TextLayoutBlock> blocks;
  for (int i = 0; i < 65; ++i) {
    push_layout_block(blocks, "b" + std::to_string(i), TextBlockRole::Ui, WritingMode::Ltr, "a",
                      boxes_for("a"));
  }
  ASSERT_EQ(blocks.size(), 64u);
  EXPECT_EQ(blocks.back().block_id, "b63");
  // Replacing a listed block still works when the list is full.
  push_layout_block(blocks, "b0", TextBlockRole::Ui, WritingMode::Ltr, "z", boxes_for("z"));
  EXPECT_EQ(blocks.front().text, "z");
}

// Each step reports the sequence after one action, and it moves only when the hash changes. An x
// shifted by 0.01 still rounds to 0.0, while 0.06 rounds to 0.1. Clear changes content only once,
// and an empty block list with a nonzero canvas is also new content.
TEST(LayoutExport, SequenceMovesExactlyWhenContentChanges) {
  TextLayoutExport store;
  std::uint64_t seq = 99;
  // A new store has no content: copy_json returns 0 and sets the sequence to 0.
  EXPECT_EQ(store.copy_json(&seq, nullptr, 0), 0);
  EXPECT_EQ(seq, 0u);

  auto step = [&](auto action) {
    action();
    std::uint64_t s = 0;
    (void)store.copy_json(&s, nullptr, 0);
    return s;
  };
  EXPECT_EQ(step([&] { store.replace_blocks(one_block("A"), 800, 600); }), 1u);
  EXPECT_EQ(step([&] { store.replace_blocks(one_block("A"), 800, 600); }), 1u);
  // Coordinates equal to a tenth hash alike.
  EXPECT_EQ(step([&] { store.replace_blocks(one_block("A", 0.01f), 800, 600); }), 1u);
  EXPECT_EQ(step([&] { store.replace_blocks(one_block("B"), 800, 600); }), 2u);
  EXPECT_EQ(step([&] { store.clear(); }), 3u);
  EXPECT_EQ(step([&] { store.clear(); }), 3u);
  EXPECT_EQ(step([&] { store.replace_blocks(one_block("A"), 800, 600); }), 4u);
  EXPECT_EQ(step([&] { store.replace_blocks(one_block("A", 0.06f), 800, 600); }), 5u);
  EXPECT_EQ(step([&] { store.replace_blocks(one_block("A", 0.06f), 801, 600); }), 6u);
  EXPECT_EQ(step([&] { store.replace_blocks({}, 801, 600); }), 7u);
  EXPECT_EQ(step([&] { store.replace_blocks({}, 801, 600); }), 7u);
}

// A 0 x 0 canvas counts as no content even with a block. copy_json returns 0, reports sequence 0
// and writes only a terminating zero into buf[0].
TEST(LayoutExport, ZeroCanvasMeansNoContent) {
  TextLayoutExport store;
  store.replace_blocks(one_block("A"), 0, 0);
  std::uint64_t seq = 42;
  std::uint8_t buf[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(store.copy_json(&seq, buf, sizeof buf), 0);
  EXPECT_EQ(seq, 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 7);
  // Clearing with blocks but never any content keeps the sequence at 0.
  store.clear();
  EXPECT_EQ(store.copy_json(&seq, nullptr, 0), 0);
  EXPECT_EQ(seq, 0u);
}

// Capacity L leaves no room for the terminator, so the result is -2 and only an empty string, a
// zero at buf[0], is written. With capacity 0, even that is skipped.
TEST(LayoutExport, CopyResultCodes) {
  TextLayoutExport store;
  store.replace_blocks(one_block("Hello"), 640, 480);
  const std::int32_t len = store.copy_json(nullptr, nullptr, 0);
  ASSERT_GT(len, 0);
  const auto L = static_cast<std::size_t>(len);
  std::vector<std::uint8_t> buf(L + 1, 0xAA);
  EXPECT_EQ(store.copy_json(nullptr, buf.data(), L), -2);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0xAA);
  buf.assign(L + 1, 0xAA);
  EXPECT_EQ(store.copy_json(nullptr, buf.data(), 0), -2);
  EXPECT_EQ(buf[0], 0xAA);  // capacity 0: nothing written
  EXPECT_EQ(store.copy_json(nullptr, buf.data(), L + 1), len);
  EXPECT_EQ(buf[L], 0);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + len), copy_out(store));
}

TEST(LayoutExport, DocumentsStopBeforeTheBlockThatWouldPassTheLimit) {
  TextLayoutExport store;
  std::vector<TextLayoutBlock> blocks;
  // Sixty-four blocks of 8000-byte text cannot all fit in kMaxLayoutJsonBytes. The document keeps
  // whole blocks in order, up to the last one that fits.
  const std::string text(8000, 'q');
  for (int i = 0; i < 64; ++i) {
    push_layout_block(blocks, "ui-" + std::to_string(i), TextBlockRole::Ui, WritingMode::Ltr, text,
                      {{0, 8000, 1, 2, 3, 4}});
  }
  store.replace_blocks(blocks, 1280, 720);
  const std::string json = copy_out(store);
  ASSERT_LE(json.size(), kMaxLayoutJsonBytes);
  const auto parsed = nlohmann::json::parse(json);
  const std::size_t kept = parsed["blocks"].size();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 64u);
  // One more block would not have fitted.
  const std::size_t block_bytes = (json.size() - 2 - (json.find('[') + 1) - (kept - 1)) / kept;
  // One comma plus one more block of that length would pass the limit.
  EXPECT_GT(json.size() + 1 + block_bytes, kMaxLayoutJsonBytes);
  EXPECT_EQ(parsed["blocks"][kept - 1]["block_id"], "ui-" + std::to_string(kept - 1));
}

// A callback that throws inside inspect poisons the store. From then on, copy_json returns -1 and
// leaves the sequence untouched, and replace_blocks and clear leave the stored blocks as they
// were. inspect still shows the old block.
TEST(LayoutExport, PoisonedStoreAnswersMinusOneAndStaysUnchanged) {
  TextLayoutExport store;
  store.replace_blocks(one_block("A"), 800, 600);
  std::uint64_t seq = 0;
  ASSERT_GT(store.copy_json(&seq, nullptr, 0), 0);
  EXPECT_THROW(store.inspect([](const auto&, auto, auto, auto) { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_TRUE(store.poisoned());
  seq = 77;
  EXPECT_EQ(store.copy_json(&seq, nullptr, 0), -1);
  EXPECT_EQ(seq, 77u);
  store.replace_blocks(one_block("B"), 800, 600);
  store.clear();
  std::size_t blocks_seen = 0;
  std::string text_seen;
  store.inspect(
      [&](const std::vector<TextLayoutBlock>& b, std::uint32_t, std::uint32_t, std::uint64_t) {
        blocks_seen = b.size();
        text_seen = b.empty() ? "" : b[0].text;
      });
  EXPECT_EQ(blocks_seen, 1u);
  EXPECT_EQ(text_seen, "A");
}

// Every block field and both canvas sizes feed the hash, except a coordinate change too small to
// alter its rounded tenth.
TEST(LayoutExport, ContentHashFeedsEveryField) {
  const auto base = one_block("Ab");
  const std::uint64_t h = layout_content_hash(base, 10, 10);
  EXPECT_NE(h, 0u);
  auto changed = [&](auto edit) {
    auto b = base;
    edit(b);
    return layout_content_hash(b, 10, 10) != h;
  };
  EXPECT_TRUE(changed([](auto& b) { b[0].block_id = "x"; }));
  EXPECT_TRUE(changed([](auto& b) { b[0].role = TextBlockRole::Choice; }));
  EXPECT_TRUE(changed([](auto& b) { b[0].writing_mode = WritingMode::Rtl; }));
  EXPECT_TRUE(changed([](auto& b) { b[0].text = "AB"; }));
  EXPECT_TRUE(changed([](auto& b) { b[0].clusters[1].byte_start = 0; }));
  EXPECT_TRUE(changed([](auto& b) { b[0].clusters[1].height += 0.1f; }));
  EXPECT_FALSE(changed([](auto& b) { b[0].clusters[1].y += 0.01f; }));
  EXPECT_NE(layout_content_hash(base, 10, 11), h);
  // The empty document of a 0 x 0 canvas.
  EXPECT_EQ(layout_content_hash({}, 0, 0), [] {
    std::uint64_t f = 0xcbf29ce484222325ull;
    for (int i = 0; i < 12; ++i) f = (f ^ 0) * 0x100000001b3ull;
    return f;
  }());
}

// Sequence 0 is reserved for no content, so the step after the maximum value wraps to 1.
TEST(LayoutExport, SequenceWrapsToOneNeverZero) {
  EXPECT_EQ(next_layout_sequence(0), 1u);
  EXPECT_EQ(next_layout_sequence(41), 42u);
  EXPECT_EQ(next_layout_sequence(std::numeric_limits<std::uint64_t>::max()), 1u);
}

}  // namespace
}  // namespace quorel
