// The host's live-translation controls on a running game: requests for the
// shown line and for offered choices, translations drawn at once, stale and
// refused submissions.
#include <gtest/gtest.h>

#include "input_test_support.h"

namespace quorel {
namespace {

using testing::two_line_game;

// True when part occurs anywhere in text.
bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Switching on at generation 7 asks for the shown line "First", tagged with that generation. An
// answer for generation 3 succeeds but reports false, with no new frame and the request kept. The
// matching answer is drawn at once, leaves no frame change pending and empties the request.
TEST(TranslationControl, ASubmittedLineIsDrawnAtOnceAndAStaleOneIgnored) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  ASSERT_EQ(rt.host->translation.get().request, "");
  EXPECT_TRUE(rt.set_translation_mode(1, true, 7));
  const std::string request = rt.host->translation.get().request;
  EXPECT_TRUE(has(request, "\"First\"")) << request;
  EXPECT_TRUE(has(request, "\"generation\":7")) << request;

  const std::uint64_t generation = rt.frame_generation();
  const PixelBytes before = rt.frame().pixels;
  auto stale = rt.submit_translation(R"({"generation":3,"text":"Zuerst"})");
  ASSERT_TRUE(stale);
  EXPECT_FALSE(*stale);
  EXPECT_EQ(rt.frame_generation(), generation);
  EXPECT_EQ(rt.host->translation.get().request, request);

  auto answered = rt.submit_translation(R"({"generation":7,"text":"Zuerst!"})");
  ASSERT_TRUE(answered);
  EXPECT_TRUE(*answered);
  EXPECT_GT(rt.frame_generation(), generation);
  EXPECT_NE(rt.frame().pixels, before);
  EXPECT_EQ(rt.pending_frame_change(), FrameChange::None);
  EXPECT_EQ(rt.host->translation.get().request, "");
}

// A text that is not JSON fails with an error string that begins with the submission prefix.
TEST(TranslationControl, ARefusedSubmissionAnswersItsMessage) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  rt.set_translation_mode(1, true, 0);
  auto refused = rt.submit_translation("{not json");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("invalid submit_translation JSON: ", 0), 0u) << refused.error();
}

// With display off nothing is asked for the labels and the call reports false. With display on,
// the request lists the offered labels.
TEST(TranslationControl, OfferedChoicesAreAskedForWhenTranslationIsSwitchedOn) {
  auto g = testing::choice_game();
  Runtime& rt = *g->rt;
  // Requests without drawing: nothing is asked for the labels.
  EXPECT_FALSE(rt.set_translation_mode(1, false, 0));
  EXPECT_EQ(rt.host->translation.get().request, "");
  EXPECT_TRUE(rt.set_translation_mode(1, true, 0));
  const std::string request = rt.host->translation.get().request;
  EXPECT_TRUE(has(request, R"("options":["Left","Right"])")) << request;
  // Switching off drops the request.
  EXPECT_TRUE(rt.set_translation_mode(0, false, 0));
  EXPECT_EQ(rt.host->translation.get().request, "");
}

// Hiding redraws at once, and showing again restores exactly the translated pixels.
TEST(TranslationControl, ShowingAndHidingRedrawsAtOnce) {
  auto g = two_line_game();
  Runtime& rt = *g->rt;
  rt.set_translation_mode(1, true, 0);
  ASSERT_TRUE(rt.submit_translation(R"({"text":"Zuerst!"})"));
  const PixelBytes translated = rt.frame().pixels;
  rt.set_translation_mode(1, false, 0);
  EXPECT_NE(rt.frame().pixels, translated);
  EXPECT_EQ(rt.pending_frame_change(), FrameChange::None);
  rt.set_translation_mode(1, true, 0);
  EXPECT_EQ(rt.frame().pixels, translated);
}

}  // namespace
}  // namespace quorel
