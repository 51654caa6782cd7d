// Units, options requests and batches, the request text, and the control call.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "runtime/translation/translation_state.h"
#include "translation_test_util.h"

namespace quorel {
namespace {

using test::active_state;

// The counter is at 11, so the unit takes serial 12. Members are written in sorted key order with
// no spaces, and "next" holds the indexed line after X.
TEST(TranslationRequest, UnitTextIsCompactWithSortedMembers) {
  TranslationState s;
  (void)s.set_control(true, true, 3);
  s.serial_counter = 11;
  const std::vector<std::string> lines = {"X", "Y"};
  // Indexing must come before set_current_dialogue, because the unit takes its following lines
  // from the index when it is made.
  s.index_script_lines(lines);
  s.set_current_dialogue("X", std::nullopt);
  EXPECT_EQ(s.request,
            R"({"entry_kind":0,"generation":3,"kind":"unit","next":["Y"],"rule":0,"serial":12,)"
            R"("source":"X"})");
}

// The shown text normalises to "Hello there", which is found at index 1. After it, the repeat, the
// letterless "……" and the line already in live_entries are skipped. Of the five new lines only
// four are taken, so "Five" is left out, and the inner CR LF becomes "\n". The speaker is sent
// trimmed.
TEST(TranslationRequest, DialogueWithSpeakerAndFollowingLines) {
  TranslationState s = active_state();
  s.live_entries = {{"Known line", "K"}};
  // After the shown line: a repeat of it, a line without letters, a line
  // already translated, then five new lines (one of them with CR LF inside).
  const std::vector<std::string> lines = {
      "Opening", "Hello there",  "Hello there", "\u2026\u2026", "Known line",
      "One",     "Two\r\nlines", "Three",       "Four",         "Five"};
  s.index_script_lines(lines);
  s.set_current_dialogue(" Hello there\r\n", std::string(" \u30AC\u30FC\u30C9 "));
  ASSERT_TRUE(s.unit);
  EXPECT_EQ(s.unit->next, (std::vector<std::string>{"One", "Two\nlines", "Three", "Four"}));
  EXPECT_EQ(s.request,
            "{\"entry_kind\":0,\"generation\":0,\"kind\":\"unit\","
            "\"next\":[\"One\",\"Two\\nlines\",\"Three\",\"Four\"],\"rule\":0,\"serial\":1,"
            "\"source\":\"Hello there\",\"speaker\":\"\u30AC\u30FC\u30C9\"}");
}

// Without an index there is no "next" member, and a speaker without letters leaves out "speaker".
TEST(TranslationRequest, UnitWithoutIndexOrSpeakerHasNeitherMember) {
  TranslationState s = active_state();
  // A speaker without letters counts as none.
  s.set_current_dialogue("Unindexed", std::string("???"));
  EXPECT_EQ(
      s.request,
      R"({"entry_kind":0,"generation":0,"kind":"unit","rule":0,"serial":1,"source":"Unindexed"})");
}

TEST(TranslationRequest, TextIsEscapedAsJson) {
  TranslationState s = active_state();
  s.set_current_dialogue("a\"b\\c\td\x01\u00E9\u3042/", std::nullopt);
  EXPECT_EQ(s.request,
            "{\"entry_kind\":0,\"generation\":0,\"kind\":\"unit\",\"rule\":0,\"serial\":1,"
            "\"source\":\"a\\\"b\\\\c\\td\\u0001\u00E9\u3042/\"}");
}

TEST(TranslationRequest, OptionsText) {
  TranslationState s;
  (void)s.set_control(true, true, 9);
  const std::vector<std::string> labels = {"Go left", " Go right "};
  // The labels are sent untouched, with their spaces, and take serial 1 from a counter of 0.
  s.set_options(labels);
  EXPECT_EQ(s.request,
            R"({"generation":9,"kind":"options","options":["Go left"," Go right "],"serial":1})");
  EXPECT_EQ(s.last_labels, labels);
}

// Of 17 queued lines, the first kMaxBatchItems (16) go into the batch in order, leaving L16. The
// counter is at 6, so the batch serial is 7 and ids read "b7_<position>". Each item keeps its
// queued entry_kind (i % 3).
TEST(TranslationRequest, BatchTextTakesSixteenQueuedLines) {
  TranslationState s = active_state();
  for (int i = 0; i < 17; ++i) {
    s.queue.push_back({"L" + std::to_string(i), static_cast<std::uint8_t>(i % 3)});
  }
  s.serial_counter = 6;
  s.build_batch();
  ASSERT_TRUE(s.batch);
  ASSERT_EQ(s.batch->items.size(), kMaxBatchItems);
  EXPECT_EQ(s.batch->items[2], (BatchItem{"b7_2", "L2", 2}));
  EXPECT_EQ(s.batch->items[15].id, "b7_15");
  EXPECT_EQ(s.queue, (std::vector<QueuedLine>{{"L16", 1}}));
  // The caller rebuilds the request.
  EXPECT_TRUE(s.request.empty());
  // build_batch leaves the request alone; rebuild_request writes it and returns true because the
  // text changed.
  EXPECT_TRUE(s.rebuild_request());
  std::string items;
  for (int i = 0; i < 16; ++i) {
    if (i > 0) items += ",";
    items += "{\"entry_kind\":" + std::to_string(i % 3) + ",\"id\":\"b7_" + std::to_string(i) +
             "\",\"rule\":0,\"source\":\"L" + std::to_string(i) + "\"}";
  }
  EXPECT_EQ(s.request,
            "{\"generation\":0,\"items\":[" + items + "],\"kind\":\"batch\",\"serial\":7}");
  // While a batch exists, or with nothing queued, no batch is made.
  s.build_batch();
  EXPECT_EQ(s.batch->serial, 7u);
  // With an empty queue no batch is made, and the serial counter stays at 0.
  TranslationState empty = active_state();
  empty.build_batch();
  EXPECT_FALSE(empty.batch);
  EXPECT_EQ(empty.serial_counter, 0u);
}

// The request shows the highest pending kind, in the order unit, options, batch. Clearing each one
// shows the next, and clear_requests leaves nothing.
TEST(TranslationRequest, UnitComesBeforeOptionsBeforeBatch) {
  TranslationState s = active_state();
  s.queue.push_back({"Queued", 1});
  s.build_batch();
  const std::vector<std::string> labels = {"Choose"};
  s.set_options(labels);
  s.set_current_dialogue("Line", std::nullopt);
  EXPECT_NE(s.request.find("\"kind\":\"unit\""), std::string::npos);
  s.clear_dialogue();
  EXPECT_NE(s.request.find("\"kind\":\"options\""), std::string::npos);
  s.clear_options();
  EXPECT_NE(s.request.find("\"kind\":\"batch\""), std::string::npos);
  s.clear_requests();
  EXPECT_EQ(s.request, "");
}

// In each case set_current_dialogue leaves the whole dumped state identical. The cases are: either
// switch off, no letters, blank text, a line already translated (also when found through its
// normalised key), and a declined line.
TEST(TranslationRequest, DialogueThatNeedsNoRequest) {
  struct Case {
    const char* name;
    bool enabled;
    bool show;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"display off", true, false, "Hello"},
      {"requests off", false, true, "Hello"},
      {"no letter", true, true, "\u2026\u2026123!?"},
      {"blank", true, true, " \u3000 "},
      {"translated", true, true, "Done line"},
      {"translated by key", true, true, "Done line\r\n"},
      {"declined", true, true, "Refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TranslationState s;
    (void)s.set_control(c.enabled, c.show, 0);
    s.live_entries = {{"Done line", "D"}};
    s.declined = {"Refused"};
    const std::string before = test::dump_state(s);
    s.set_current_dialogue(c.text, std::nullopt);
    EXPECT_EQ(test::dump_state(s), before);
  }
}

// "Hello\r\n" normalises to the pending line, so the unit keeps serial 1 and its lack of speaker;
// the new speaker is ignored.
TEST(TranslationRequest, SameLineTwiceMakesOneUnit) {
  TranslationState s = active_state();
  s.set_current_dialogue("Hello", std::nullopt);
  const std::string first = s.request;
  s.set_current_dialogue("Hello\r\n", std::string("Someone"));
  EXPECT_EQ(s.unit->serial, 1u);
  EXPECT_EQ(s.unit->speaker, std::nullopt);
  EXPECT_EQ(s.request, first);
  // A new line replaces the unit with a new serial.
  s.set_current_dialogue("Bye", std::nullopt);
  EXPECT_EQ(s.unit->source, "Bye");
  EXPECT_EQ(s.unit->serial, 2u);
}

// From max - 1 the unit takes max. The next options request and unit stay at max instead of
// wrapping to 0, and the JSON prints the full 64-bit value.
TEST(TranslationRequest, SerialsSaturate) {
  TranslationState s;
  (void)s.set_control(true, true, 5);
  s.serial_counter = std::numeric_limits<std::uint64_t>::max() - 1;
  s.set_current_dialogue("One", std::nullopt);
  EXPECT_EQ(s.unit->serial, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(s.unit->generation, 5u);
  const std::vector<std::string> labels = {"Pick"};
  s.set_options(labels);
  s.set_current_dialogue("Two", std::nullopt);
  EXPECT_EQ(s.options_request->serial, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(s.unit->serial, std::numeric_limits<std::uint64_t>::max());
  EXPECT_NE(s.request.find("\"serial\":18446744073709551615"), std::string::npos);
}

// script_lines keeps every normalised line, the empty one included. script_index maps each raw
// text and each normalised key to its first position: "A" at 3 and "B\r\n"'s key "B" are already
// present. The empty line is not indexed.
TEST(TranslationRequest, IndexKeepsFirstOccurrenceOfRawAndNormalisedLines) {
  TranslationState s;
  const std::vector<std::string> lines = {" A\r\n", "B", "", "A", "B\r\n"};
  s.index_script_lines(lines);
  EXPECT_EQ(s.script_lines, (std::vector<std::string>{"A", "B", "", "A", "B"}));
  using Index = decltype(s.script_index);
  EXPECT_EQ(s.script_index, (Index{{" A\r\n", 0}, {"A", 0}, {"B", 1}, {"B\r\n", 4}}));
  EXPECT_TRUE(s.request.empty());
}

// No options request is made when every label is translated, declined after trimming (" Maybe "),
// or has no letters; last_labels is then left unset.
TEST(TranslationRequest, OptionsOnlyWhenALabelNeedsTranslation) {
  TranslationState s = active_state();
  s.short_strings = {{"Yes", "Ja"}};
  s.declined = {"Maybe"};
  const std::vector<std::string> done = {"Yes", " Maybe ", "123"};
  s.set_options(done);
  EXPECT_FALSE(s.options_request);
  EXPECT_FALSE(s.last_labels);

  const std::vector<std::string> mixed = {"Yes", "No"};
  s.set_options(mixed);
  ASSERT_TRUE(s.options_request);
  EXPECT_EQ(s.options_request->labels, mixed);  // translated labels too
  EXPECT_EQ(s.options_request->serial, 1u);
  // The same labels on the next tick change nothing.
  s.set_options(mixed);
  EXPECT_EQ(s.serial_counter, 1u);
  // Labels that need nothing leave the earlier request and labels alone.
  s.set_options(done);
  EXPECT_EQ(s.options_request->labels, mixed);
  EXPECT_EQ(s.last_labels, mixed);

  // Forgetting the choice drops the request; doing it again changes nothing.
  s.clear_options();
  EXPECT_FALSE(s.options_request);
  EXPECT_FALSE(s.last_labels);
  EXPECT_EQ(s.request, "");
  s.set_current_dialogue("Line", std::nullopt);
  const std::string unit_request = s.request;
  s.clear_options();
  EXPECT_EQ(s.request, unit_request);
}

// clear_requests drops pending requests, remembered dialogue and labels, the queue and the script
// index. It keeps the result tables, the flags, generation 4 and the counter at 2, since the unit
// took 1 and the options 2.
TEST(TranslationRequest, ResetKeepsResultsAndCounters) {
  TranslationState s;
  (void)s.set_control(true, true, 4);
  s.live_entries = {{"a", "A"}};
  s.short_strings = {{"b", "B"}};
  s.declined = {"c"};
  s.overlay_dialogue = {{"d", "D"}};
  const std::vector<std::string> lines = {"One", "Two"};
  s.index_script_lines(lines);
  s.remember_dialogue(std::string("Guard"), "One");
  s.set_current_dialogue("One", std::string("Guard"));
  const std::vector<std::string> labels = {"Pick"};
  s.set_options(labels);
  s.queue.push_back({"q", 0});
  s.clear_requests();
  EXPECT_FALSE(s.unit || s.options_request || s.batch || s.last_text || s.last_speaker ||
               s.last_labels);
  EXPECT_TRUE(s.queue.empty() && s.script_lines.empty() && s.script_index.empty());
  EXPECT_EQ(s.request, "");
  EXPECT_EQ(s.live_entries.size() + s.short_strings.size() + s.declined.size() +
                s.overlay_dialogue.size(),
            4u);
  EXPECT_EQ(s.generation, 4u);
  EXPECT_EQ(s.serial_counter, 2u);
  EXPECT_TRUE(s.enabled && s.show);
}

TEST(TranslationControl, OverlayChangedAndRequestDrops) {
  struct Case {
    bool old_enabled, old_show, enabled, show;
    std::uint64_t generation;
    bool overlay_changed;
  };
  // The state starts at generation 2; 0 and 2 are not new.
  const std::vector<Case> cases = {
      {false, false, true, true, 0, true},   {true, true, true, true, 0, false},
      {true, true, true, true, 2, false},    {true, true, true, true, 3, true},
      {true, false, true, true, 0, true},    {true, true, true, false, 0, true},
      {true, true, false, true, 0, false},   {false, true, true, false, 0, true},
      {false, false, true, false, 0, true},  {false, false, false, false, 0, false},
      {false, false, false, false, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.old_enabled << c.old_show << " -> " << c.enabled << c.show
                                    << " gen " << c.generation);
    TranslationState s;
    (void)s.set_control(true, true, 2);
    s.set_current_dialogue("Pending", std::nullopt);
    s.remember_dialogue(std::nullopt, "Pending");
    (void)s.set_control(c.old_enabled, c.old_show, 0);
    const std::string before = s.request;
    const TranslationUpdate u = s.set_control(c.enabled, c.show, c.generation);
    EXPECT_EQ(u.overlay_changed, c.overlay_changed);
    EXPECT_EQ(u.request_changed, s.request != before);
    // A request exists only when both switches are on, because switching on asks the remembered
    // "Pending" line again.
    EXPECT_EQ(s.request.empty(), !(c.enabled && c.show));
  }
}

// Switching the display off drops the unit, options, batch and queue but keeps last_labels.
TEST(TranslationControl, SwitchingOffAndOnReasksTheRememberedLine) {
  TranslationState s = active_state();
  s.remember_dialogue(std::string("Guard"), "Hello");
  s.set_current_dialogue("Hello", std::string("Guard"));
  const std::vector<std::string> labels = {"Pick"};
  s.set_options(labels);
  s.queue.push_back({"q", 0});

  const TranslationUpdate off = s.set_control(true, false, 0);
  EXPECT_EQ(off, (TranslationUpdate{true, true}));
  EXPECT_EQ(s.request, "");
  EXPECT_FALSE(s.unit || s.options_request || s.batch);
  EXPECT_TRUE(s.queue.empty());
  EXPECT_EQ(s.last_labels, labels);  // kept

  // Turning it back on asks the remembered line with its speaker under serial 3, after 1 for the
  // unit and 2 for the options.
  const TranslationUpdate on = s.set_control(true, true, 0);
  EXPECT_EQ(on, (TranslationUpdate{true, true}));
  ASSERT_TRUE(s.unit);
  EXPECT_EQ(s.unit->source, "Hello");
  EXPECT_EQ(s.unit->speaker, "Guard");
  EXPECT_EQ(s.unit->serial, 3u);

  // Once translated, switching on again asks nothing.
  s.live_entries = {{"Hello", "Hallo"}};
  (void)s.set_control(true, false, 0);
  (void)s.set_control(true, true, 0);
  EXPECT_FALSE(s.unit);
  EXPECT_EQ(s.request, "");
}

// Generation 0 and the current 7 change nothing. Generation 8 clears live_entries, short_strings,
// declined, the options request and labels, while both overlays stay. Since "Hello" is no longer
// declined, it is asked again under generation 8.
TEST(TranslationControl, NewGenerationDropsLiveResultsOnly) {
  TranslationState s;
  (void)s.set_control(true, true, 7);
  s.live_entries = {{"a", "A"}};
  s.short_strings = {{"b", "B"}};
  s.declined = {"Hello"};
  s.overlay_dialogue = {{"d", "D"}};
  s.overlay_strings = {{"e", "E"}};
  s.remember_dialogue(std::nullopt, "Hello");
  const std::vector<std::string> labels = {"Pick"};
  s.set_options(labels);

  for (std::uint64_t same : {std::uint64_t{0}, std::uint64_t{7}}) {
    (void)s.set_control(true, true, same);
    EXPECT_EQ(s.live_entries.size() + s.short_strings.size() + s.declined.size(), 3u);
    EXPECT_TRUE(s.options_request);
  }

  const TranslationUpdate u = s.set_control(true, true, 8);
  EXPECT_EQ(s.generation, 8u);
  EXPECT_TRUE(s.live_entries.empty() && s.short_strings.empty() && s.declined.empty());
  EXPECT_EQ(s.overlay_dialogue.size() + s.overlay_strings.size(), 2u);
  EXPECT_FALSE(s.options_request || s.last_labels);
  // The declined line is asked again in the new generation.
  ASSERT_TRUE(s.unit);
  EXPECT_EQ(s.unit->source, "Hello");
  EXPECT_EQ(s.unit->generation, 8u);
  EXPECT_EQ(u, (TranslationUpdate{true, true}));
}

}  // namespace
}  // namespace quorel
