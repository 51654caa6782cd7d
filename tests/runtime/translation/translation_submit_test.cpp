// The host's submissions: answers, prefetched entries, configuration and the
// refusals that leave the state untouched.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/arc/game_dir.h"
#include "runtime/translation/translation_state.h"
#include "translation_test_util.h"

namespace quorel {
namespace {

using test::active_state;
using test::dump_state;

// Submits the text and, on refusal, records a non-fatal failure naming the JSON and the error
// message. A default update is then returned, so the caller's comparison still runs and fails on
// its own.
TranslationUpdate submit_ok(TranslationState& s, std::string_view json) {
  auto r = s.submit(json);
  EXPECT_TRUE(r) << json << ": " << (r ? "" : r.error().message());
  return r ? *r : TranslationUpdate{};
}

// A state asking for "Hello" (unit serial 1, speaker Guard).
TranslationState unit_pending() {
  TranslationState s = active_state();
  // Naming a speaker gives the unit a speaker source, under which an answer's translated speaker
  // is stored.
  s.set_current_dialogue("Hello", std::string("Guard"));
  return s;
}

// The pending unit has serial 1, so serial 4 is stale. The update reports nothing and the dumped
// state stays exactly the same.
TEST(TranslationSubmit, UnitAnswerBySerial) {
  TranslationState s = unit_pending();
  // An answer to an older request changes nothing.
  const std::string before = dump_state(s);
  EXPECT_EQ(submit_ok(s, R"({"serial":4,"text":"T"})"), (TranslationUpdate{false, false}));
  EXPECT_EQ(dump_state(s), before);

  // Serial 1 matches, so the text is stored under the pending source and the translated speaker
  // under "Guard". The unit closes and the request text empties, which sets both flags.
  EXPECT_EQ(submit_ok(s, R"({"serial":1,"text":" Hallo ","speaker":"Wache"})"),
            (TranslationUpdate{true, true}));
  EXPECT_FALSE(s.unit);
  EXPECT_EQ(s.live_entries, (TranslationTable{{"Hello", " Hallo "}}));  // stored as given
  EXPECT_EQ(s.short_strings, (TranslationTable{{"Guard", "Wache"}}));
  EXPECT_EQ(s.request, "");
  EXPECT_EQ(s.lookup("Hello"), " Hallo ");
  EXPECT_EQ(s.lookup_exact("Guard"), "Wache");
}

// Each answer parses but gives no usable text: an empty text, an object without one, or a
// top-level value that is not an object. Each still closes the unit and records its source as
// declined.
TEST(TranslationSubmit, EmptyAnswersDeclineTheUnit) {
  for (const char* answer : {R"({"text":""})", "{}", "[]", "\"text\"", "7", "null"}) {
    SCOPED_TRACE(answer);
    TranslationState s = unit_pending();
    EXPECT_EQ(submit_ok(s, answer), (TranslationUpdate{true, true}));
    EXPECT_FALSE(s.unit);
    EXPECT_TRUE(s.declined.contains("Hello"));
    EXPECT_TRUE(s.live_entries.empty());
    // Not asked again.
    s.set_current_dialogue("Hello", std::nullopt);
    EXPECT_FALSE(s.unit);

    // Without a pending request the same answers do nothing.
    TranslationState idle = active_state();
    const std::string before = dump_state(idle);
    EXPECT_EQ(submit_ok(idle, answer), (TranslationUpdate{false, false}));
    EXPECT_EQ(dump_state(idle), before);
  }
}

// An answer without a serial is taken for the pending unit. Storing a real text for a source also
// removes that source from the declined set.
TEST(TranslationSubmit, TranslationOfADeclinedLineClearsTheRefusal) {
  TranslationState s = unit_pending();
  s.declined.insert("Hello");
  EXPECT_TRUE(submit_ok(s, R"({"text":"Hallo"})").overlay_changed);
  EXPECT_FALSE(s.declined.contains("Hello"));
}

TEST(TranslationSubmit, AnsweringTheUnitSendsTheOptionsNext) {
  TranslationState s = unit_pending();
  const std::vector<std::string> labels = {"L1", " L2\r\n"};
  // Labels offered while the unit is pending do not replace it, so the request stays of kind unit
  // until that answer arrives.
  s.set_options(labels);
  EXPECT_NE(s.request.find("\"kind\":\"unit\""), std::string::npos);
  // Once the unit is answered, the options request takes the next serial, 2, and lists the labels
  // untrimmed, line break included.
  EXPECT_EQ(submit_ok(s, R"({"kind":"unit","text":"Hallo"})"), (TranslationUpdate{true, true}));
  EXPECT_EQ(s.request,
            R"({"generation":0,"kind":"options","options":["L1"," L2\r\n"],"serial":2})");

  // An empty answer declines its label under the trimmed key, so the second label is declined as
  // "L2" while "A" is stored for "L1". With nothing left to ask, the request text empties.
  EXPECT_EQ(submit_ok(s, R"({"kind":"options","options":["A",""]})"),
            (TranslationUpdate{true, true}));
  EXPECT_FALSE(s.options_request);
  EXPECT_EQ(s.short_strings, (TranslationTable{{"L1", "A"}}));
  EXPECT_TRUE(s.declined.contains("L2"));
  EXPECT_EQ(s.request, "");
}

TEST(TranslationSubmit, OptionsAnswerStoresUnderLabelAndKey) {
  TranslationState s = active_state();
  const std::vector<std::string> labels = {" Left ", "Right", "Back"};
  s.set_options(labels);
  // Labels past the end of the answers are left alone.
  EXPECT_TRUE(submit_ok(s, R"({"options":["Links","Rechts"]})").overlay_changed);
  // The label with blanks is stored both as given and trimmed. "Right" is already its own trimmed
  // key, so one entry suffices.
  EXPECT_EQ(s.short_strings,
            (TranslationTable{{" Left ", "Links"}, {"Left", "Links"}, {"Right", "Rechts"}}));
  EXPECT_TRUE(s.declined.empty());

  // "options" that is not an array declines every label.
  s.set_options(std::vector<std::string>{"Up", "Down"});
  EXPECT_TRUE(submit_ok(s, R"({"kind":"options","options":"x"})").overlay_changed);
  EXPECT_TRUE(s.declined.contains("Up") && s.declined.contains("Down"));
}

TEST(TranslationSubmit, OptionsMemberWithoutOptionsRequestAnswersTheUnit) {
  TranslationState s = unit_pending();
  // With only a unit pending, the "options" member has nothing to answer and is passed over, and
  // the text answers the unit.
  EXPECT_EQ(submit_ok(s, R"({"options":["A"],"text":"Hallo"})"), (TranslationUpdate{true, true}));
  EXPECT_EQ(s.live_entries, (TranslationTable{{"Hello", "Hallo"}}));
  // A stale options serial falls through to the unit too.
  TranslationState t = unit_pending();
  t.set_options(std::vector<std::string>{"Pick"});
  // Serial 1 belongs to the unit, not to the options request, so the answer reaches the unit.
  // Having no text, it declines "Hello" while the options request stays open.
  EXPECT_TRUE(submit_ok(t, R"({"kind":"options","serial":1,"options":["X"]})").overlay_changed);
  EXPECT_TRUE(t.options_request);
  EXPECT_FALSE(t.unit);
  EXPECT_TRUE(t.declined.contains("Hello"));
}

TEST(TranslationSubmit, BatchAnswerByItemId) {
  TranslationState s = active_state();
  // Eighteen sources of entry kind 1 are queued. The first batch covers sixteen of them, since the
  // follow-up batch holds only the last two.
  for (int i = 0; i < 18; ++i) s.queue.push_back({"Q" + std::to_string(i), 1});
  s.build_batch();
  ASSERT_TRUE(s.rebuild_request());
  // Item ids join the batch serial and the item index, so b9_4 names another batch. Only b1_0 and
  // b1_1 yield entries. The blank, id-less, non-object and wrongly typed items store nothing and
  // decline nothing.
  EXPECT_EQ(
      submit_ok(s, R"({"kind":"batch","serial":1,"items":[{"id":"b1_0","text":"Zero"},)"
                   R"({"id":"b1_1","translated":"One"},{"id":"b1_2","translated_text":"Two"},)"
                   R"({"id":"b1_3","text":""},{"id":"b9_4","text":"Wrong"},{"text":"NoId"},)"
                   R"("b1_5",{"id":"b1_6","text":5,"translated":"Hidden"}]})"),
      (TranslationUpdate{true, true}));
  EXPECT_EQ(s.short_strings, (TranslationTable{{"Q0", "Zero"}, {"Q1", "One"}}));
  EXPECT_TRUE(s.declined.empty());
  // The next batch takes the rest of the queue.
  ASSERT_TRUE(s.batch);
  // Sources left unanswered in batch 1 are not queued again. Batch 2 starts at Q16 with serial 2,
  // so its ids are b2_0 and b2_1.
  EXPECT_EQ(s.batch->serial, 2u);
  EXPECT_EQ(s.batch->items.size(), 2u);
  EXPECT_EQ(s.batch->items[0], (BatchItem{"b2_0", "Q16", 1}));
  EXPECT_NE(s.request.find("\"id\":\"b2_1\""), std::string::npos);
  // An "items" member answers the batch without "kind".
  EXPECT_TRUE(submit_ok(s, R"({"items":[{"id":"b2_1","text":"Seventeen"}]})").request_changed);
  EXPECT_EQ(s.short_strings.at("Q17"), "Seventeen");
  EXPECT_FALSE(s.batch);
  EXPECT_EQ(s.request, "");
}

TEST(TranslationSubmit, PrefetchStoresUnderTheKeyWithoutTouchingRequests) {
  TranslationState s = unit_pending();
  const std::string request = s.request;
  // Keys are formed by turning CRLF into LF and trimming, so the source becomes a, newline, b and
  // the speaker becomes "Guard". The text goes into both tables, while the pending unit, its
  // request and the update flags stay untouched.
  EXPECT_EQ(submit_ok(s,
                      "{\"kind\":\"prefetch\",\"source\":\"a\\r\\nb \",\"text\":\"T\","
                      "\"speaker_source\":\" Guard \",\"translated_speaker\":\"Wache\"}"),
            (TranslationUpdate{false, false}));
  EXPECT_EQ(s.live_entries, (TranslationTable{{"a\nb", "T"}}));
  EXPECT_EQ(s.short_strings, (TranslationTable{{"a\nb", "T"}, {"Guard", "Wache"}}));
  EXPECT_EQ(s.request, request);
  EXPECT_TRUE(s.unit);
  // Missing or empty parts store nothing.
  for (const char* incomplete :
       {R"({"kind":"prefetch","source":"x"})", R"({"kind":"prefetch","text":"T"})",
        R"({"kind":"prefetch","source":"x","text":""})",
        R"({"kind":"prefetch","source":"x","text":7,"translated":"T"})",
        R"({"kind":"prefetch","speaker_source":"x","speaker":""})",
        R"({"kind":"prefetch","speaker_source":1,"speaker":"S"})"}) {
    SCOPED_TRACE(incomplete);
    const std::string before = dump_state(s);
    EXPECT_EQ(submit_ok(s, incomplete), (TranslationUpdate{false, false}));
    EXPECT_EQ(dump_state(s), before);
  }
}

TEST(TranslationSubmit, GenerationGuard) {
  // Requests and display are on at generation 7, then a unit is pending for "Hello".
  TranslationState s;
  (void)s.set_control(true, true, 7);
  s.set_current_dialogue("Hello", std::nullopt);
  const std::string before = dump_state(s);
  // A stale generation is ignored entirely, target language included.
  EXPECT_EQ(submit_ok(s, R"({"generation":6,"text":"T","target_language":"de"})"),
            (TranslationUpdate{false, false}));
  EXPECT_EQ(dump_state(s), before);
  // Generation 0 is not stale under generation 7, so the answer is stored.
  EXPECT_EQ(submit_ok(s, R"({"generation":0,"text":"T"})"), (TranslationUpdate{true, true}));
  EXPECT_EQ(s.live_entries.at("Hello"), "T");

  // Before the host sets a generation, every generation fits.
  TranslationState fresh = unit_pending();
  EXPECT_TRUE(submit_ok(fresh, R"({"generation":6,"text":"T"})").overlay_changed);
}

TEST(TranslationSubmit, TargetLanguage) {
  TranslationState s = active_state();
  // The value is trimmed and set both as the target language and as the text context's language.
  // This counts as an overlay change but not a request change.
  EXPECT_EQ(submit_ok(s, R"({"target_language":" ja "})"), (TranslationUpdate{true, false}));
  EXPECT_EQ(s.target_language, "ja");
  EXPECT_EQ(s.text_context.language, "ja");
  EXPECT_EQ(submit_ok(s, R"({"target_language":"ja"})"), (TranslationUpdate{false, false}));
  // An ideographic space trims to nothing, which clears both language fields. The later empty
  // value then finds nothing to clear.
  EXPECT_EQ(submit_ok(s, R"({"target_language":"\u3000"})"), (TranslationUpdate{true, false}));
  EXPECT_EQ(s.target_language, std::nullopt);
  EXPECT_EQ(s.text_context.language, std::nullopt);
  EXPECT_EQ(submit_ok(s, R"({"target_language":""})"), (TranslationUpdate{false, false}));
  // A language change alongside an answer to an older request still counts.
  TranslationState t = unit_pending();
  EXPECT_EQ(submit_ok(t, R"({"serial":9,"text":"T","target_language":"fr"})"),
            (TranslationUpdate{true, false}));
  EXPECT_TRUE(t.unit);
  EXPECT_EQ(t.text_context.language, "fr");
}

// Members of another type than expected count as absent; where several names
// are allowed, the first one present decides even when its type is wrong.
TEST(TranslationSubmit, WrongTypedMembersCountAsAbsent) {
  struct Case {
    const char* json;
    std::function<void(const TranslationState&)> check;
  };
  // Builds a check that the unit was answered and "Hello" now maps to the given text.
  const auto stored = [](const char* text) {
    return [text](const TranslationState& s) {
      EXPECT_FALSE(s.unit);
      ASSERT_TRUE(s.live_entries.contains("Hello"));
      EXPECT_EQ(s.live_entries.at("Hello"), text);
    };
  };
  // The unit is closed, "Hello" is declined and no entry is stored.
  const auto declined = [](const TranslationState& s) {
    EXPECT_FALSE(s.unit);
    EXPECT_TRUE(s.live_entries.empty());
    EXPECT_TRUE(s.declined.contains("Hello"));
  };
  // The unit is still pending, with no entry or refusal recorded.
  const auto untouched = [](const TranslationState& s) {
    EXPECT_TRUE(s.unit);
    EXPECT_TRUE(s.live_entries.empty() && s.declined.empty());
  };
  // Non-integer or negative serials and generations count as absent and are accepted, while
  // numeric serial 2 misses serial 1. "text" hides "translated", which hides "translated_text", so
  // a bad or empty "text" declines. An unknown kind answers the unit, and a numeric "speaker"
  // hides "translated_speaker".
  const std::vector<Case> cases = {
      {R"({"serial":"2","text":"T"})", stored("T")},  // serial read as 0
      {R"({"serial":-2,"text":"T"})", stored("T")},
      {R"({"serial":2.5,"text":"T"})", stored("T")},
      {R"({"serial":2,"text":"T"})", untouched},
      {R"({"translated":"T"})", stored("T")},
      {R"({"translated_text":"T"})", stored("T")},
      {R"({"translated":"A","translated_text":"B"})", stored("A")},
      {R"({"text":5,"translated":"T"})", declined},
      {R"({"text":null,"translated_text":"T"})", declined},
      {R"({"text":"","translated":"T"})", declined},
      {R"({"kind":5,"text":"T"})", stored("T")},
      {R"({"kind":"something","text":"T"})", stored("T")},
      {R"({"generation":"9","text":"T"})", stored("T")},
      {R"({"generation":-1,"text":"T"})", stored("T")},
      {R"({"target_language":5,"text":"T"})",
       [](const TranslationState& s) { EXPECT_EQ(s.target_language, std::nullopt); }},
      {R"({"text":"T","speaker":1,"translated_speaker":"S"})",
       [](const TranslationState& s) { EXPECT_TRUE(s.short_strings.empty()); }},
      {R"({"text":"T","translated_speaker":"S"})",
       [](const TranslationState& s) { EXPECT_EQ(s.short_strings.at("Guard"), "S"); }},
  };
  // Each case runs on a fresh state at generation 7 whose pending unit is "Hello" spoken by
  // "Guard".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TranslationState s;
    (void)s.set_control(true, true, 7);
    s.set_current_dialogue("Hello", std::string("Guard"));
    // Every case is valid JSON, so submit must succeed before its check runs.
    ASSERT_TRUE(s.submit(c.json));
    c.check(s);
  }
}

TEST(TranslationSubmit, ConfigEnabledAndDisplayMode) {
  struct Case {
    const char* json;
    bool enabled, show, overlay_changed;
  };
  // Starting from enabled and shown.
  const std::vector<Case> cases = {
      {R"({"kind":"config","enabled":false})", false, true, false},
      {R"({"kind":"config","enabled":"no"})", true, true, false},
      {R"({"kind":"config","display_mode":"ORIGINAL "})", true, false, true},
      {R"({"kind":"config","mode":"original"})", true, false, true},
      {R"({"kind":"config","display_mode":1,"mode":"original"})", true, true, false},
      {R"({"kind":"config","display_mode":"BILINGUAL"})", true, true, false},
      {R"({"kind":"config","display_mode":""})", true, true, false},
      {R"({"kind":"config","display_mode":"compare","enabled":false})", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TranslationState s = unit_pending();
    const TranslationUpdate u = submit_ok(s, c.json);
    EXPECT_EQ(s.enabled, c.enabled);
    EXPECT_EQ(s.show, c.show);
    EXPECT_EQ(u.overlay_changed, c.overlay_changed);
    // Turning requests or display off drops the pending request, so the request flag and the empty
    // request text follow from enabled and show together.
    EXPECT_EQ(u.request_changed, !(c.enabled && c.show));
    EXPECT_EQ(s.request.empty(), !(c.enabled && c.show));
  }
  // With a loaded overlay translation cannot be switched off this way.
  TranslationState s = active_state();
  s.overlay_strings = {{"a", "b"}};
  (void)submit_ok(s, R"({"kind":"config","enabled":false})");
  EXPECT_TRUE(s.enabled);
}

// Returns false only for "original" after trimming (ideographic space and tab included) and ASCII
// case folding. A plural, an inner space or a non-ASCII letter keeps translations shown.
TEST(TranslationDisplayMode, OnlyOriginalHides) {
  for (const char* hidden : {"original", "ORIGINAL ", " Original\t", "\u3000original"}) {
    EXPECT_FALSE(parse_display_mode(hidden)) << hidden;
  }
  for (const char* shown :
       {"compare", "bilingual", "BILINGUAL", "", "originals", "orig inal", "\u00D6riginal"}) {
    EXPECT_TRUE(parse_display_mode(shown)) << shown;
  }
}

TEST(TranslationSubmit, ConfigFonts) {
  TranslationState s = active_state();
  // The path is trimmed before use, and setting it counts as an overlay change only.
  EXPECT_EQ(submit_ok(s, R"({"kind":"config","font_path":" /fonts/t.ttf "})"),
            (TranslationUpdate{true, false}));
  EXPECT_EQ(s.text_context.translation_font_path, std::filesystem::path("/fonts/t.ttf"));
  // A numeric font_path leaves the stored path as it was.
  EXPECT_EQ(submit_ok(s, R"({"kind":"config","font_path":5})"), (TranslationUpdate{true, false}));
  EXPECT_EQ(s.text_context.translation_font_path, std::filesystem::path("/fonts/t.ttf"));
  // A blank path clears the font override.
  EXPECT_EQ(submit_ok(s, R"({"kind":"config","font_path":"  "})"),
            (TranslationUpdate{true, false}));
  EXPECT_EQ(s.text_context.translation_font_path, std::nullopt);
  (void)submit_ok(s, R"({"kind":"config","translation_font_path":"/f/u.otf"})");
  EXPECT_EQ(s.text_context.translation_font_path, std::filesystem::path("/f/u.otf"));
  // "font_path" present (even null) hides "translation_font_path".
  (void)submit_ok(s, R"({"kind":"config","font_path":null,"translation_font_path":"/f/v.otf"})");
  EXPECT_EQ(s.text_context.translation_font_path, std::nullopt);

  // Directories are added trimmed. The doubled-slash spelling adds no second entry, and blank or
  // non-string values change nothing.
  EXPECT_EQ(submit_ok(s, R"({"kind":"config","translation_fonts_dir":" /fonts/cjk/ "})"),
            (TranslationUpdate{true, false}));
  (void)submit_ok(s, R"({"kind":"config","translation_fonts_dir":"/fonts//cjk"})");
  EXPECT_EQ(submit_ok(s, R"({"kind":"config","translation_fonts_dir":" "})"),
            (TranslationUpdate{false, false}));
  EXPECT_EQ(submit_ok(s, R"({"kind":"config","translation_fonts_dir":["/x"]})"),
            (TranslationUpdate{false, false}));
  EXPECT_EQ(s.text_context.font_dirs, std::vector<std::filesystem::path>{"/fonts/cjk/"});
}

TEST(TranslationSubmit, ConfigLoadsPreparedOverlay) {
  fixtures::TempGameDir dir;
  const auto good = dir.write_text(
      "overlay.json", R"({"dialogue":{"Hello":"Hallo"},"entries":{"Bye":"Tschuess"}})");
  const auto broken = dir.write_text("broken.json", R"({"dialogue":)");

  // Hidden translations: loading shows them and re-asks the remembered line
  // unless the overlay translates it.
  for (const bool translated : {true, false}) {
    SCOPED_TRACE(translated);
    TranslationState s;
    (void)s.set_control(true, false, 0);
    s.remember_dialogue(std::nullopt, translated ? "Hello" : "Unknown");
    const std::string json =
        nlohmann::json({{"kind", "config"}, {"prepared_overlay_path", " " + good.string() + " "}})
            .dump();
    // The path is trimmed, and loading turns display on as an overlay change. A request is made
    // only when the remembered line has no translation.
    EXPECT_EQ(submit_ok(s, json), (TranslationUpdate{true, !translated}));
    EXPECT_TRUE(s.show);
    // Both the dialogue and the entries section land in overlay_dialogue, giving two entries.
    EXPECT_EQ(s.overlay_dialogue.size(), 2u);
    EXPECT_EQ(s.unit.has_value(), !translated);
    EXPECT_EQ(s.lookup("Bye"), "Tschuess");
  }

  // A missing or broken file is skipped silently and changes nothing.
  for (const auto& path : {dir.path("missing.json"), broken, dir.root()}) {
    SCOPED_TRACE(path.string());
    TranslationState s = active_state();
    // A prior overlay table is set, so a failed load visibly keeps it.
    s.overlay_strings = {{"kept", "K"}};
    const std::string before = dump_state(s);
    const std::string json =
        nlohmann::json({{"kind", "config"}, {"prepared_overlay_path", path.string()}}).dump();
    EXPECT_EQ(submit_ok(s, json), (TranslationUpdate{false, false}));
    EXPECT_EQ(dump_state(s), before);
  }
}

// The overlay is read through the files the state is given, not the disk:
// a file held only in memory loads, and one on the disk that the given
// files lack does not.
TEST(TranslationSubmit, PreparedOverlayIsReadThroughTheGivenFiles) {
  fixtures::TempGameDir dir;
  const auto on_disk = dir.write_text("overlay.json", R"({"dialogue":{"Hello":"Disk"}})");
  const std::string_view text = R"({"dialogue":{"Hello":"Hallo"}})";
  // The files are held only in memory: the overlay, and a directory whose name ends in .json.
  auto files = std::make_shared<MemoryGameFiles>();
  const ByteView bytes = as_bytes(text);
  files->add("/memory/overlay.json", Bytes(bytes.begin(), bytes.end()));
  files->add_dir("/memory/folder.json");
  struct Case {
    std::string path;
    std::optional<std::string> hello;
  };
  // Only the in-memory file yields "Hallo". The disk file, the directory and the absent path load
  // nothing and report no overlay change.
  const Case cases[] = {
      {"/memory/overlay.json", "Hallo"},
      {on_disk.string(), std::nullopt},
      {"/memory/folder.json", std::nullopt},
      {"/memory/missing.json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TranslationState s = active_state();
    s.files = files;
    const std::string json =
        nlohmann::json({{"kind", "config"}, {"prepared_overlay_path", c.path}}).dump();
    EXPECT_EQ(submit_ok(s, json).overlay_changed, c.hello.has_value());
    EXPECT_EQ(s.lookup("Hello"), c.hello);
  }
  // The in-memory path does not exist on disk, so the loaded text came through the given files.
  EXPECT_FALSE(std::filesystem::exists("/memory/overlay.json"));
}

TEST(TranslationSubmit, InvalidOrOversizedTextChangesNothing) {
  const auto nested = [](std::size_t depth) {
    // Builds depth levels of nested empty arrays.
    return std::string(depth, '[') + std::string(depth, ']');
  };
  const auto values = [](std::size_t n) {  // one array holding n - 1 numbers
    std::string s = "[";
    // Counting the outer array as well, the text holds exactly n values, so n = limit + 1 is the
    // first refused count.
    for (std::size_t i = 1; i < n; ++i) s += i > 1 ? ",0" : "0";
    return s + "]";
  };
  const auto padded = [](std::size_t size) {  // a valid answer of exactly `size` bytes
    std::string s = R"({"text":"T"})";
    // Trailing spaces are JSON whitespace, so the padding changes only the size.
    return s + std::string(size - s.size(), ' ');
  };
  struct Case {
    std::string text;
    std::string detail;  // a piece of the description
  };
  // The refused texts are: empty, unterminated, a second value after the first, a byte that is not
  // UTF-8, single-quoted keys, and one past each limit on depth, value count and bytes.
  const std::vector<Case> refused = {
      {"", "parse error"},
      {"{", "parse error"},
      {R"({"text":"T")", "parse error"},
      {R"({"text":"T"} {})", "parse error"},
      {"{\"text\":\"\xFF\"}", "parse error"},
      {"{'text':'T'}", "parse error"},
      {nested(kMaxSubmissionDepth + 1), "nested deeper than 64"},
      {values(kMaxSubmissionEntries + 1), "more than 100000 values"},
      {padded(kMaxSubmissionBytes + 1), "larger than 16777216"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text.substr(0, 40));
    TranslationState s = unit_pending();
    const std::string before = dump_state(s);
    const auto r = s.submit(c.text);
    ASSERT_FALSE(r);
    // Every refusal has this kind and prefix, names its own reason, and leaves the dumped state
    // unchanged.
    EXPECT_EQ(r.error().kind, TranslationError::Kind::InvalidSubmission);
    EXPECT_TRUE(r.error().message().starts_with("invalid submit_translation JSON: "));
    EXPECT_NE(r.error().message().find(c.detail), std::string::npos) << r.error().message();
    EXPECT_EQ(dump_state(s), before);
  }
  // At the bounds the text is read.
  for (const std::string& text :
       {nested(kMaxSubmissionDepth), values(kMaxSubmissionEntries), padded(kMaxSubmissionBytes)}) {
    TranslationState s = unit_pending();
    EXPECT_TRUE(s.submit(text));
    // Nested arrays decline the unit and the padded answer stores "T", so each text is applied,
    // not merely parsed.
    EXPECT_FALSE(s.unit);
  }
}

}  // namespace
}  // namespace quorel
