/*
 * Exercises the runtime host's text and layer paths through its public calls. show_text takes text
 * and newline events and builds the current line and a bounded list of recent lines. It also
 * groups pieces into a dialogue page holding raw and export text, glyph boxes, bounds and a
 * speaker/body split, and moves the shown dialogue and translation state when that split changes.
 * Drawing hosts also render the glyphs onto layers. layer_command loads pictures by name through
 * candidate lookup and an image cache, and copies, fills, blends and resizes layers; some of these
 * commands end the active page when they cover its text.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "fixtures/formats/engine_images.h"
#include "runtime/translation/speaker_split.h"
#include "runtime/translation/translation_key.h"
#include "screen_test_support.h"
#include "support/runtime_test_access.h"

namespace quorel {
namespace {

using testing::drawing_host;
using testing::missing_list;
using testing::newline_event;
using testing::solid_bmp;
using testing::solid_png;
using testing::solid_surface;
using testing::TestGame;
using testing::text_piece;

// Copies the recent lines, including the line still being assembled, into a vector so a whole list
// can be compared in one EXPECT_EQ.
std::vector<std::string> lines(const RuntimeHost& h) {
  return {h.dialogue.recent_lines().begin(), h.dialogue.recent_lines().end()};
}

// The line being assembled is listed last and rewritten as each piece arrives. A newline commits
// it trimmed of trailing spaces ("Hello world " becomes "Hello world") without adding a second
// copy, and empties the current line so the next piece opens a new entry.
TEST(ShowText, TheLineBeingAssembledIsTheNewestRecentLine) {
  TestGame g;
  auto h = drawing_host(g);
  h->show_text(text_piece("Hello"));
  EXPECT_EQ(lines(*h), std::vector<std::string>{"Hello"});
  // A piece further right on the same layer extends the current line rather than starting a new
  // one.
  h->show_text(text_piece(" world ", 1, 160));
  EXPECT_EQ(lines(*h), std::vector<std::string>{"Hello world "});
  h->show_text(newline_event());
  EXPECT_EQ(lines(*h), std::vector<std::string>{"Hello world"});  // committed trimmed, once
  EXPECT_EQ(h->dialogue.current_line(), "");
  h->show_text(text_piece("Next", 1, 40, 470));
  EXPECT_EQ(lines(*h), (std::vector<std::string>{"Hello world", "Next"}));
}

// A line of blanks is never committed, so "Hello" stays the only entry. The blanks stay in the
// current line, and the next piece is appended to them.
TEST(ShowText, ABlankLineNeitherListsNorReplacesTheLineBefore) {
  TestGame g;
  auto h = drawing_host(g);
  h->show_text(text_piece("Hello"));
  h->show_text(newline_event());
  h->show_text(text_piece("   ", 1, 40, 470));
  h->show_text(newline_event());
  EXPECT_EQ(lines(*h), std::vector<std::string>{"Hello"});
  EXPECT_EQ(h->dialogue.current_line(), "   ");
  // The blanks start the next line; "Hello" stays listed.
  h->show_text(text_piece("Next", 1, 40, 500));
  EXPECT_EQ(lines(*h), (std::vector<std::string>{"Hello", "   Next"}));
}

// Both the length of a line and the size of the list are capped.
TEST(ShowText, LinesAreBoundedInLengthAndNumber) {
  TestGame g;
  auto h = g.host();
  h->show_text(text_piece(std::string(161, 'a')));
  h->show_text(text_piece("b"));  // the over-long line is started afresh
  EXPECT_EQ(h->dialogue.current_line(), "b");
  // The over-long line keeps its own entry at full length, and "b" gets a separate entry after it.
  EXPECT_EQ(lines(*h), (std::vector<std::string>{std::string(161, 'a'), "b"}));

  for (int i = 0; i < 300; ++i) {
    h->show_text(text_piece("line " + std::to_string(i)));
    h->show_text(newline_event());
  }
  ASSERT_EQ(h->dialogue.recent_lines().size(), kRecentLinesLimit);
  EXPECT_EQ(h->dialogue.recent_lines().front(), "line 44");
  EXPECT_EQ(h->dialogue.recent_lines().back(), "line 299");
}

// Each case sends "a" on layer 1 at (40, 440) with message id 5, then some newline events, then
// "b"; whether "a" still opens the raw text shows whether the page continued. A piece to the right
// or on a lower line continues the page. Moving up, changing layer or changing to another non-zero
// message id starts a new page, while id 0 does not break it. Seven line breaks are bridged; the
// eighth starts a new page.
TEST(ShowText, PageContinuity) {
  struct Case {
    std::string name;
    TextEvent next;
    int newlines_before;
    bool continues;
  };
  const Case cases[] = {
      {"same line", text_piece("b", 1, 80, 440, 5), 0, true},
      {"next line", text_piece("b", 1, 40, 470, 5), 0, true},
      {"cursor moved up", text_piece("b", 1, 40, 430, 5), 0, false},
      {"other layer", text_piece("b", 2, 40, 440, 5), 0, false},
      {"other message", text_piece("b", 1, 40, 440, 6), 0, false},
      {"message id 0", text_piece("b", 1, 40, 440, 0), 0, true},
      {"seven line breaks", text_piece("b", 1, 40, 470, 5), 7, true},
      {"eight line breaks", text_piece("b", 1, 40, 470, 5), 8, false},
  };
  for (const Case& c : cases) {
    TestGame g;
    auto h = g.host();
    h->show_text(text_piece("a", 1, 40, 440, 5));
    for (int i = 0; i < c.newlines_before; ++i) h->show_text(newline_event());
    h->show_text(c.next);
    ASSERT_TRUE(h->dialogue.active_page.get()) << c.name;
    // "b" is last in either outcome, so only the first byte tells a continued page from a fresh
    // one.
    EXPECT_EQ(h->dialogue.active_page.get()->raw_text.back(), 'b') << c.name;
    EXPECT_EQ(h->dialogue.active_page.get()->raw_text.front() == 'a', c.continues) << c.name;
  }
}

// A piece on a lower line joins the page's raw and export text with a newline. text_bounds starts
// at the first piece's origin, and the shown dialogue carries the same body.
TEST(ShowText, APageKeepsTheTextAndBoxesOfItsPieces) {
  TestGame g;
  auto h = drawing_host(g);
  h->show_text(text_piece("Hi", 1, 40, 440, 3));
  h->show_text(text_piece("there", 1, 40, 470, 3));  // a lower line
  const DialoguePage& p = *h->dialogue.active_page.get();
  EXPECT_EQ(p.raw_text, "Hi\nthere");
  EXPECT_EQ(p.export_text, "Hi\nthere");
  // There are seven boxes for the seven drawn characters; the joining newline gets no box of its
  // own but still counts in byte_start.
  ASSERT_EQ(p.export_boxes.size(), 7u);
  EXPECT_EQ(p.export_boxes[2].byte_start, 3u);  // 't' after "Hi\n"
  EXPECT_EQ(p.export_boxes[2].y, 470.0f);
  EXPECT_EQ(p.last_msg_id, 3);
  ASSERT_TRUE(p.text_bounds);
  EXPECT_EQ(p.text_bounds->x, 40);
  EXPECT_EQ(p.text_bounds->y, 440);
  EXPECT_EQ(p.canonical_body, "Hi\nthere");
  ASSERT_TRUE(h->dialogue.shown_dialogue());
  EXPECT_EQ(h->dialogue.shown_dialogue()->text, "Hi\nthere");
}

// Requested sizes come out as the table shows: 0 and -3 give 22, 5 gives 12 and 100 gives 48. The
// greys 0x202020 and 0x5F5F5F are drawn white, while 0x606060 and pure red keep their colour,
// always with alpha 255.
TEST(ShowText, SizeAndColourRules) {
  struct Case {
    std::int32_t size;
    std::uint32_t colour;
    float drawn_size;
    std::uint32_t drawn_colour;
  };
  const Case cases[] = {
      {0, 0x202020, 22.0f, rgba(255, 255, 255, 255)},  // dark colours are drawn white
      {100, 0x606060, 48.0f, rgba(96, 96, 96, 255)},
      {5, 0xFF0000, 12.0f, rgba(255, 0, 0, 255)},
      {-3, 0x5F5F5F, 22.0f, rgba(255, 255, 255, 255)},
  };
  for (const Case& c : cases) {
    TestGame g;
    auto h = drawing_host(g);
    TextEvent e = text_piece("H");
    e.font_size = c.size;
    e.color_rgb = c.colour;
    h->show_text(e);
    EXPECT_EQ(h->dialogue.active_page.get()->font_size, c.drawn_size) << c.size;
    EXPECT_EQ(h->dialogue.active_page.get()->color_rgba, c.drawn_colour) << std::hex << c.colour;
    // The middle of the square glyph has the fill colour.
    const auto mid = static_cast<std::uint32_t>(c.drawn_size / 2);
    EXPECT_EQ(h->scene.layers.layer(1)->pixel(40 + mid, 440 + mid), c.drawn_colour) << c.size;
  }

  // A requested 100 is drawn at 48, so the same text laid out at 100 and at 48 must give identical
  // boxes. The non-empty check keeps the equality from passing on two empty lists.
  TestGame g;
  std::vector<TextLayoutBox> boxes[2];
  for (int i = 0; i < 2; ++i) {
    auto h = drawing_host(g);
    TextEvent e = text_piece("Same");
    e.font_size = i == 0 ? 100 : 48;
    h->show_text(e);
    boxes[i] = h->dialogue.active_page.get()->export_boxes;
  }
  EXPECT_EQ(boxes[0], boxes[1]);
  ASSERT_FALSE(boxes[0].empty());
}

// A text piece on a layer that does not exist yet creates that layer at the 800 x 600 picture
// size, fully transparent. It marks the layer as the active text layer and makes its sprite
// visible. Composing once beforehand gives frame_change a drawn frame to compare with, and it then
// reports the whole frame as changed.
TEST(ShowText, LayersAboveZeroAreMadeAndShown) {
  TestGame g;
  auto h = drawing_host(g);
  ASSERT_EQ(h->scene.layers.layer(3), nullptr);
  Surface composed;
  h->compose_frame_into(composed, WaitState{});
  h->show_text(text_piece("A", 3));
  const Surface* layer = h->scene.layers.layer(3);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->width, 800u);
  EXPECT_EQ(layer->height, 600u);
  EXPECT_EQ(layer->pixel(0, 0), 0u);  // transparent apart from the text
  EXPECT_EQ(h->dialogue.target.get().active_text_layer, std::optional<std::int64_t>(3));
  EXPECT_EQ(h->scene.sprites_visible.get().at(3), true);
  EXPECT_EQ(h->frame_change(WaitState{}), FrameChange::Whole);
  // A box low in the picture and at most 200 tall is a band across the width.
  EXPECT_EQ(h->dialogue.target.get().text_box_rect, (Rect{0, 426, 800, 174}));
}

// The expected rect matches the drawn area widened by 14 px on each side (86 = 100 - 14, 76 = 48 +
// 28). It starts at box_top 40 and ends at 93, which is 10 px below the text's bottom at 83.
// box_bottom 200 does not set its bottom.
TEST(ShowText, TextBoxOutsideTheLowerBandWidensTheDrawnArea) {
  TestGame g;
  auto h = drawing_host(g);
  TextEvent e = text_piece("AB", 2, 100, 50);
  e.box_top = 40;  // in the upper half: not a band
  e.box_bottom = 200;
  h->show_text(e);
  // Drawn: (100, 50) 48 x 33 (two 24 px glyphs, line height 33).
  EXPECT_EQ(h->dialogue.target.get().text_box_rect, (Rect{86, 40, 76, 53}));
}

// Layer 300 lies beyond the host's layers. The text still joins the page, but it gets no bounds or
// boxes, and no layer is added.
TEST(ShowText, TextBeyondTheLastLayerIsKeptButNotDrawn) {
  TestGame g;
  auto h = drawing_host(g);
  Surface composed;
  h->compose_frame_into(composed, WaitState{});
  h->show_text(text_piece("far", 300));
  ASSERT_TRUE(h->dialogue.active_page.get());
  EXPECT_EQ(h->dialogue.active_page.get()->raw_text, "far");
  EXPECT_FALSE(h->dialogue.active_page.get()->text_bounds);
  EXPECT_TRUE(h->dialogue.active_page.get()->export_boxes.empty());
  // The page changed, so the frame is drawn again (what it shows is the same).
  EXPECT_EQ(h->frame_change(WaitState{}), FrameChange::Whole);
  EXPECT_EQ(h->scene.layers.layer_count(), kHostLayerCount);
}

// Text drawn on layer 0 first saves a copy of the back buffer as pre_text_layer0. The copy still
// shows the painted pixel at (5, 5) and black under the glyph at (110, 110), while the back buffer
// itself now shows the glyph there.
TEST(ShowText, TextOnLayerZeroKeepsThePictureUnderIt) {
  TestGame g;
  auto h = drawing_host(g);
  h->scene.layers.back_buffer().set_pixel(5, 5, rgba(1, 2, 3, 255));
  TextEvent e = text_piece("A", 0, 100, 100);
  e.box_top = 90;  // text outside its box would be clipped away
  h->show_text(e);
  ASSERT_TRUE(h->dialogue.target.get().pre_text_layer0);
  EXPECT_EQ(h->dialogue.target.get().pre_text_layer0->pixel(5, 5), rgba(1, 2, 3, 255));
  EXPECT_EQ(h->dialogue.target.get().pre_text_layer0->pixel(110, 110), kOpaqueBlack);
  EXPECT_NE(h->scene.layers.back_buffer().pixel(110, 110), kOpaqueBlack);

  // Drawing away from the text leaves the page; drawing over it ends it.
  h->clear_current_dialogue(Rect{400, 400, 10, 10});
  EXPECT_TRUE(h->dialogue.active_page.get());
  EXPECT_TRUE(h->dialogue.target.get().pre_text_layer0);
  h->clear_current_dialogue(Rect{90, 90, 20, 20});
  EXPECT_FALSE(h->dialogue.active_page.get());
  EXPECT_FALSE(h->dialogue.target.get().pre_text_layer0);
  EXPECT_EQ(h->dialogue.current_line(), "");
}

// Clearing with no rectangle leaves a page on layer 2, and its current line, as they were.
TEST(ShowText, ClearingLeavesPagesOnOtherLayers) {
  TestGame g;
  auto h = g.host();
  h->show_text(text_piece("A", 2));
  h->clear_current_dialogue(std::nullopt);
  EXPECT_TRUE(h->dialogue.active_page.get());
  EXPECT_EQ(h->dialogue.current_line(), "A");
}

// Repeating the page's own message id keeps the page, while a different id drops it.
TEST(ShowText, ANewMessageIdDropsThePage) {
  TestGame g;
  auto h = g.host();
  h->show_text(text_piece("A", 1, 40, 440, 4));
  h->notify_msg_id(4);
  EXPECT_TRUE(h->dialogue.active_page.get());
  h->notify_msg_id(5);
  EXPECT_FALSE(h->dialogue.active_page.get());
}

// With translation enabled and shown, a piece with a bracketed speaker prefix is split into
// speaker "Alice" and body "Hello". The body goes to translation as both last_text and the unit's
// source. The shown dialogue's serial rises by one only when its text or speaker changes: an empty
// piece leaves it at 1, while " again" makes the body "Hello again" and the serial 2.
TEST(ShowText, TheShownDialogueMovesOnlyWhenItChanges) {
  TestGame g;
  auto h = g.host();
  h->translation.edit().enabled = h->translation.edit().show = true;
  h->show_text(
      text_piece("\xE3\x80\x90"
                 "Alice"
                 "\xE3\x80\x91"
                 "Hello",
                 1, 40, 440, 1));
  ASSERT_TRUE(h->dialogue.shown_dialogue());
  EXPECT_EQ(*h->dialogue.shown_dialogue(), (ShownDialogue{"Hello", "Alice", 1}));
  EXPECT_EQ(h->dialogue.active_page.get()->speaker, std::optional<std::string>("Alice"));
  EXPECT_EQ(h->translation.get().last_text, std::optional<std::string>("Hello"));
  ASSERT_TRUE(h->translation.get().unit);
  EXPECT_EQ(h->translation.get().unit->source, "Hello");
  h->show_text(text_piece("", 1, 200, 440, 1));  // nothing new
  EXPECT_EQ(h->dialogue.shown_dialogue()->serial, 1u);
  h->show_text(text_piece(" again", 1, 200, 440, 1));
  EXPECT_EQ(*h->dialogue.shown_dialogue(), (ShownDialogue{"Hello again", "Alice", 2}));
}

// The page's speaker, body and key are worked out again on every piece from
// its whole text. However the text came in pieces, they stay what the plain
// split of that text gives, and the shown dialogue moves exactly when they
// change. Pieces on layer 300 are kept but not drawn, so a long page is quick.
TEST(ShowText, APageOfManyPiecesSplitsAsItsWholeText) {
  // The entries mix ASCII words, several kinds of space and line ending, ASCII and non-ASCII
  // brackets, colons and punctuation, and a lone 0xFF byte that is not valid UTF-8. Joined pieces
  // therefore meet many edge cases of the split.
  static const char* const kPieces[] = {
      "a",  "Guard", " ",      "\u3000", "\r",     "\n",     "\r\n",   "[",     "]",     ":",
      "<",  ">",     "\u3010", "\u3011", "\uFF1A", "\u300C", "\u300D", "\u300E", "(",     "\uFF08",
      "!",  ".",     "\u2026", "\u3042", "  x  ", "\t",     "\u00A0", "\xFF",   "\u3001", "Hi"};
  // A fixed seed replays the same pieces on every run, so a failing round can be reproduced from
  // its SCOPED_TRACE number.
  std::mt19937 rng(20240611);
  TestGame g;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    auto h = g.host();
    h->translation.edit().enabled = h->translation.edit().show = true;
    // Round 0 is one long page of 3000 pieces on the undrawn layer 300. Later odd rounds also use
    // layer 300, and even rounds are drawn on layer 1.
    const bool long_page = round == 0;
    const std::int32_t layer = long_page || round % 2 == 1 ? 300 : 1;
    std::int32_t y = 440;
    std::optional<ShownDialogue> want;
    const int pieces = long_page ? 3000 : 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < pieces; ++i) {
      // About one event in twelve is a newline instead of text.
      if (!long_page && rng() % 12 == 0) {
        h->show_text(newline_event());  // past seven line breaks a new page starts
        continue;
      }
      // y only grows, so no piece ever ends the page by moving up.
      if (rng() % 8 == 0) y += 30;  // a lower line
      std::string text;
      for (unsigned n = 1 + rng() % 3; n > 0; --n) text += kPieces[rng() % std::size(kPieces)];
      h->show_text(text_piece(text, layer, 40, y));
      ASSERT_TRUE(h->dialogue.active_page.get());
      const DialoguePage& page = *h->dialogue.active_page.get();
      // The expected speaker and body come from splitting the page's whole raw text in one go,
      // whatever pieces built it.
      const SpeakerBody plain = split_speaker_body(page.raw_text);
      ASSERT_EQ(page.speaker, plain.speaker) << page.raw_text;
      ASSERT_EQ(page.canonical_body, plain.body) << page.raw_text;
      const std::string key = normalize_translation_key(plain.body);
      // This models the shown dialogue: it moves only for a non-empty key that differs in text or
      // speaker from the last shown one, and each move takes the serial one higher.
      if (!key.empty() && (!want || want->speaker != plain.speaker || want->text != key)) {
        want = ShownDialogue{key, plain.speaker, (want ? want->serial : 0) + 1};
      }
      ASSERT_EQ(h->dialogue.shown_dialogue(), want) << page.raw_text;
      // An empty key leaves last_text as it was, so last_text is checked only when the key is
      // non-empty.
      if (!key.empty()) {
        ASSERT_EQ(h->translation.get().last_text, std::optional<std::string>(key));
      }
    }
    if (long_page) {
      // With no newlines and a y that never rises, all 3000 pieces stay on one page, and its raw
      // text grows past 5000 bytes.
      EXPECT_GT(h->dialogue.active_page.get()->raw_text.size(), 5000u);
    }
  }
}

// --- layer commands -----------------------------------------------------------

LayerCommand load(std::int32_t layer, std::string name) {
  // Wraps a LoadImage of the named picture, for the given layer, in a LayerCommand.
  return LayerCommand{LayerCommand::LoadImage{layer, std::move(name)}};
}

// SetLayerCount keeps the count within bounds: 0 is raised to 1, 1000 is lowered to 256 and 40 is
// kept.
TEST(LayerCommands, LayerCountIsClamped) {
  TestGame g;
  auto h = g.host();
  for (const auto& [count, expected] : {std::pair{0, 1u}, {1000, 256u}, {40, 40u}}) {
    h->layer_command(LayerCommand{LayerCommand::SetLayerCount{count}});
    EXPECT_EQ(h->scene.layers.layer_count(), expected) << count;
  }
}

// image_file_candidates finds pictures under Image/ and also finds Data/pic.png, and it reports
// the chosen file name without its folder. With no extension asked, BMP beats PNG and AKB beats
// PNG, a lone PNG is taken, and a file with no extension matches as it is. An asked extension that
// exists wins, while an absent one falls back to the stem and picks RMT over PNG. When nothing
// matches, the name is recorded once as a missing "Layer:" asset.
TEST(LayerCommands, PictureCandidates) {
  struct Case {
    std::vector<std::string> files;
    std::string asked;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {{"Image/bg01.bmp", "Image/bg01.png"}, "bg01", "bg01.bmp"},
      {{"Image/BG01.akb", "Image/BG01.png"}, "BG01", "BG01.akb"},
      {{"Image/bg01.png"}, "bg01", "bg01.png"},
      {{"Image/bg01"}, "bg01", "bg01"},
      {{"Image/bg01.png", "Image/bg01.rmt"}, "bg01.bmp", "bg01.rmt"},
      {{"Image/bg01.bmp", "Image/bg01.akb"}, "bg01.bmp", "bg01.bmp"},
      {{"Data/pic.png"}, "pic", "pic.png"},
      {{}, "nosuch", std::nullopt},
  };
  for (const Case& c : cases) {
    TestGame g;
    for (const std::string& f : c.files) g.game.write_text(f, "x");
    auto h = g.host();
    const auto found = image_file_candidates(*h, as_bytes(c.asked));
    EXPECT_EQ(found ? std::optional(found->first) : std::nullopt, c.found) << c.asked;
    if (!c.found) {
      EXPECT_EQ(missing_list(h->files.assets), std::vector<std::string>{"Layer:" + c.asked});
    }
  }
}

// A load answers the picture's placement rectangle and draws the picture on the layer. After both
// files are deleted, "BG01" still loads from the single cache entry, so the cache lookup ignores
// the case of the name. A missing name answers nullopt and is listed as missing, and layer 300
// answers nullopt even for the cached picture.
TEST(LayerCommands, LoadedPicturesAnswerTheirPlacementAndAreCached) {
  TestGame g;
  g.game.write("Image/bg01.bmp", solid_bmp(8, 6, {255, 0, 0, 255}));
  g.game.write("Image/bg01.png", solid_png(8, 6, {0, 0, 255, 255}));
  auto h = g.host();
  EXPECT_EQ(h->layer_command(load(2, "bg01")), (LayerRect{0, 0, 8, 6}));
  EXPECT_EQ(h->scene.layers.layer(2)->pixel(3, 3), rgba(255, 0, 0, 255));  // the BMP came first
  EXPECT_EQ(h->stats.images_loaded, 1u);
  std::filesystem::remove(g.game.path("Image/bg01.bmp"));
  std::filesystem::remove(g.game.path("Image/bg01.png"));
  EXPECT_EQ(h->layer_command(load(3, "BG01")), (LayerRect{0, 0, 8, 6}));  // from the cache
  EXPECT_EQ(h->scene.layers.layer(3)->pixel(0, 0), rgba(255, 0, 0, 255));
  EXPECT_EQ(h->scene.image_cache.size(), 1u);

  EXPECT_EQ(h->layer_command(load(2, "nosuch")), std::nullopt);
  EXPECT_EQ(missing_list(h->files.assets), std::vector<std::string>{"Layer:nosuch"});
  EXPECT_EQ(h->layer_command(load(300, "bg01")), std::nullopt);
}

// The answer gives left, top, right and bottom edges: the 4 x 3 picture stored at (100, 50) gives
// right 104 and bottom 53.
TEST(LayerCommands, AnOffsetPictureAnswersItsEdges) {
  TestGame g;
  std::vector<std::uint8_t> pixels(4 * 3 * 4, 200);
  fixtures::RmtDesc rmt{100, 50, 104, 53, fixtures::rmt_stored_rows(pixels, 4, 3), std::nullopt};
  g.game.write("Image/spr.rmt", fixtures::write_rmt(rmt));
  auto h = g.host();
  EXPECT_EQ(h->layer_command(load(4, "spr")), (LayerRect{100, 50, 104, 53}));
}

// An undecodable file answers nullopt and logs a warning naming the file chosen for the name,
// bad.png.
TEST(LayerCommands, APictureThatDoesNotDecodeIsLogged) {
  TestGame g;
  g.game.write_text("Image/bad.png", "not a picture");
  auto h = g.host();
  EXPECT_EQ(h->layer_command(load(2, "bad")), std::nullopt);
  ASSERT_FALSE(h->stats.warnings.empty());
  EXPECT_TRUE(h->stats.warnings.back().starts_with("image decode failed (bad.png): "))
      << h->stats.warnings.back();
}

// Layer -1 loads into work buffer A and leaves the 800-pixel back buffer alone. Once the curtain
// is marked as shown through RuntimeTestAccess, the same load replaces the back buffer instead.
TEST(LayerCommands, WorkBufferAIsLayerZeroWhileTheCurtainIsUp) {
  TestGame g;
  g.game.write("Image/red.png", solid_png(4, 4, {255, 0, 0, 255}));
  auto h = g.host();
  h->layer_command(load(-1, "red"));
  EXPECT_EQ(h->scene.layers.work_a().width, 4u);
  EXPECT_EQ(h->scene.layers.back_buffer().width, 800u);
  RuntimeTestAccess::curtain(h->scene.curtain).edit().screen_curtain_shown = true;
  h->layer_command(load(-1, "red"));
  EXPECT_EQ(h->scene.layers.back_buffer().width, 4u);
}

// The source pixel is still there after the copy, so copying leaves the source layer untouched.
TEST(LayerCommands, CopyTakesTheSourceRectangleToTheDestinationPoint) {
  TestGame g;
  auto h = g.host();
  ASSERT_TRUE(h->scene.layers.set_layer(5, solid_surface(64, 64, {0, 0, 0, 0})));
  h->scene.layers.layer_mut(5)->set_pixel(30, 40, rgba(9, 8, 7, 255));
  // Destination (10, 20) on layer 0, size 4 x 4, source (30, 40) on layer 5.
  h->layer_command(LayerCommand{LayerCommand::CopyRect{10, 20, 4, 4, 0, 30, 40, 5, true}});
  EXPECT_EQ(h->scene.layers.back_buffer().pixel(10, 20), rgba(9, 8, 7, 255));
  EXPECT_EQ(h->scene.layers.layer(5)->pixel(30, 40), rgba(9, 8, 7, 255));
  // Nothing happens for an empty rectangle.
  h->layer_command(LayerCommand{LayerCommand::CopyRect{0, 0, 0, 4, 0, 30, 40, 5, true}});
  // (0, 0) staying opaque black shows that the zero-width copy drew nothing.
  EXPECT_EQ(h->scene.layers.back_buffer().pixel(0, 0), kOpaqueBlack);
}

// When with_alpha is set, the colour's top byte is its alpha. Filling the text layer 1 with alpha
// 0 wipes the page, the text box rect and the current line, whatever the colour bits are. An
// opaque fill, or any fill without alpha, keeps them. The pixel under the text then has the fill's
// alpha, or 255 when the fill has no alpha.
TEST(LayerCommands, ATransparentFillOfTheTextLayerWipesTheWindow) {
  struct Case {
    std::uint32_t colour;
    bool with_alpha;
    bool wipes;
  };
  const Case cases[] = {{0x00000000u, true, true},
                        {0x00FFFFFFu, true, true},
                        {0xFF000000u, true, false},
                        {0x00000000u, false, false}};
  for (const Case& c : cases) {
    TestGame g;
    auto h = drawing_host(g);
    h->show_text(text_piece("Hello"));
    h->layer_command(LayerCommand{LayerCommand::FillRect{
        0, 0, 4096, 4096, 1, static_cast<std::int32_t>(c.colour), c.with_alpha}});
    EXPECT_EQ(!h->dialogue.active_page.get(), c.wipes) << std::hex << c.colour;
    EXPECT_EQ(!h->dialogue.target.get().text_box_rect, c.wipes);
    EXPECT_EQ(h->dialogue.current_line().empty(), c.wipes);
    EXPECT_EQ(h->scene.layers.layer(1)->pixel(50, 450) >> 24, c.with_alpha ? c.colour >> 24 : 255u);
  }
}

// Text on layer 0 at (100, 100) is ended only by a fill that overlaps it. A fill at (500, 500)
// misses the text, and a constant blend over it keeps the page.
TEST(LayerCommands, DrawingOverTextOnLayerZeroEndsItsPage) {
  TestGame g;
  auto h = drawing_host(g);
  h->show_text(text_piece("A", 0, 100, 100));
  h->layer_command(LayerCommand{LayerCommand::FillRect{500, 500, 10, 10, 0, -1, true}});
  EXPECT_TRUE(h->dialogue.active_page.get());
  h->layer_command(LayerCommand{LayerCommand::BlendRectConst{95, 95, 10, 10, 0, 0, 0, 0, 128}});
  EXPECT_TRUE(h->dialogue.active_page.get());  // constant blends leave the page
  h->layer_command(LayerCommand{LayerCommand::FillRect{95, 95, 10, 10, 0, -1, true}});
  EXPECT_FALSE(h->dialogue.active_page.get());
}

// The asked sizes 0 and 9000 come out as width 1 and height 4096, and the layer count grows to 41
// so that it includes index 40.
TEST(LayerCommands, NewLayersAndRectangleForms) {
  TestGame g;
  auto h = g.host();
  h->layer_command(LayerCommand{LayerCommand::NewLayer{0, 9000, 40}});
  ASSERT_NE(h->scene.layers.layer(40), nullptr);
  EXPECT_EQ(h->scene.layers.layer(40)->width, 1u);
  EXPECT_EQ(h->scene.layers.layer(40)->height, 4096u);
  EXPECT_EQ(h->scene.layers.layer_count(), 41u);
  // SetAlphaRect writes alpha 77 into the top byte of the covered pixel.
  h->layer_command(LayerCommand{LayerCommand::SetAlphaRect{0, 0, 1, 1, 40, 77}});
  EXPECT_EQ(h->scene.layers.layer(40)->pixel(0, 0) >> 24, 77u);
  h->scene.layers.back_buffer().set_pixel(0, 0, rgba(200, 100, 50, 255));
  // HalveRect halves each colour channel, so 200, 100, 50 become 100, 50, 25. The mask leaves
  // alpha out of the comparison.
  h->layer_command(LayerCommand{LayerCommand::HalveRect{0, 0, 1, 1, 0}});
  EXPECT_EQ(h->scene.layers.back_buffer().pixel(0, 0) & 0xFFFFFFu, rgba(100, 50, 25, 0));
}

}  // namespace
}  // namespace quorel
