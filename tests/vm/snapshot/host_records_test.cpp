// The host part of the slot snapshot: its four records and their JSON forms.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/snapshot/host_snapshot_fixtures.h"
#include "read_helpers.h"
#include "runtime/slot_snapshot/host_snapshot.h"

namespace quorel {
namespace {

using testing::accepts;
using testing::read_whole;

// Serializes a snapshot with a JsonWriter bound to `out` and returns `out` once `to_json` has run,
// so each test compares or searches one complete text.
std::string write_host(const HostRuntimeSnapshot& h) {
  std::string out;
  JsonWriter w(out);
  h.to_json(w);
  return out;
}

// Adapts `HostRuntimeSnapshot::from_json` to the reader-callable shape that `read_whole` and
// `accepts` take, so the host record is driven like any other reader.
auto read_host = [](JsonReader& r) { return HostRuntimeSnapshot::from_json(r); };

// `text` with one member's value replaced; for the flat texts of these tests.
std::string replaced(std::string text, std::string_view key, std::string_view value) {
  // The leading quote and the trailing colon stop a longer key ending in `key`, or a string value
  // equal to it, from matching; only the first occurrence is edited.
  const std::string needle = "\"" + std::string(key) + "\":";
  const std::size_t at = text.find(needle);
  EXPECT_NE(at, std::string::npos) << key;
  std::size_t end = at + needle.size();
  // The value runs until a comma or closer at depth 0. For `"a":[1,2],"b":3`, `[` raises depth to
  // 1, the inner comma is ignored, `]` brings it back to 0, and the next comma ends the value.
  // Commas or brackets inside strings are not tracked.
  int depth = 0;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '{' || c == '[') ++depth;
    // The post-decrement tests the depth before closing, so only a closer of the enclosing object,
    // met at depth 0, ends a value that is the last member.
    if ((c == '}' || c == ']') && depth-- == 0) break;
    if (c == ',' && depth == 0) break;
  }
  // Everything after the colon up to the stop position is swapped for `value`. An injected value
  // can therefore also carry extra members.
  text.replace(at + needle.size(), end - at - needle.size(), value);
  return text;
}

// Removes a whole member by first replacing its value with the marker, so the member's length is
// known, then erasing it together with exactly one adjoining comma.
std::string without(std::string text, std::string_view key) {
  const std::string marker = "@@";
  text = replaced(text, key, marker);
  const std::size_t at = text.find("\"" + std::string(key) + "\":" + marker);
  // The 3 counts the two quotes and the colon. For key `a`, `"a":@@` spans 1 + 3 + 2 = 6
  // characters. No whitespace is allowed around the colon.
  std::size_t from = at, to = at + key.size() + 3 + marker.size();
  // If a comma follows, the member is dropped with it. Otherwise the member closes its object, and
  // the comma before it goes instead, so the object stays valid JSON.
  if (text[to] == ',') {
    ++to;
  } else {
    --from;  // the last member: its comma goes
  }
  text.erase(from, to - from);
  return text;
}

TEST(HostRecords, EmptyHostIsWrittenByteExactAndReadsBackInAnyKeyOrder) {
  const std::string text = write_host(HostRuntimeSnapshot{});
  EXPECT_EQ(text, fixtures::kEmptyHostJson);
  EXPECT_EQ(read_whole(text, read_host), HostRuntimeSnapshot{});
  // The same members, last first.
  const std::string tail = R"("active_audio":[])";
  std::string reordered = text;
  // This assumes `active_audio` is the last member, written just before the closing brace. For
  // `{X,T}` of size n, erasing |T|+1 characters from n-1-|T|-1 removes `,T`; the insert then puts
  // `T,` right after the opening brace.
  reordered.erase(reordered.size() - 1 - tail.size() - 1, tail.size() + 1);
  reordered.insert(1, tail + ",");
  EXPECT_EQ(read_whole(reordered, read_host), HostRuntimeSnapshot{});
}

TEST(HostRecords, SampleWritesEveryFieldAndReadsBackTheSame) {
  const HostRuntimeSnapshot sample = fixtures::sample_host_snapshot();
  const std::string text = write_host(sample);
  EXPECT_EQ(read_whole(text, read_host), sample);
  // Each pattern carries its neighbouring comma or brace, pinning the member's place. The texts
  // show a u64 one below the maximum written in full, negative rectangle entries, sprite keys as
  // quoted signed decimals, and overrides as triples.
  EXPECT_NE(text.find(R"("active_text_layer":18446744073709551614,)"), std::string::npos);
  EXPECT_NE(text.find(R"("text_box_rect":[10,20,-5,7],)"), std::string::npos);
  EXPECT_NE(text.find(R"("sprites_visible":{"-3":true,"5":false},)"), std::string::npos);
  EXPECT_NE(text.find(R"("cell_walkable_overrides":[[1,2,true],[-3,4,false]]})"),
            std::string::npos);
  EXPECT_NE(text.find(R"({"bus":"Voice","channel":3,"filename":"v001","looping":true})"),
            std::string::npos);
  EXPECT_NE(text.find(R"("line_breaks":18446744073709551615})"), std::string::npos);
}

// A track reads as an object or as a four-element array, and its bus as a bare name or as a
// one-key object with a null value; all three forms give the same record.
TEST(HostRecords, AudioTracksReadInObjectAndArrayForm) {
  const std::vector<SavedAudioTrack> voice{{AudioBus::Voice, 3, "v", true}};
  EXPECT_EQ(read_whole(R"([{"bus":"Voice","channel":3,"filename":"v","looping":true}])",
                       read_audio_tracks_json),
            voice);
  EXPECT_EQ(read_whole(R"([["Voice",3,"v",true]])", read_audio_tracks_json), voice);
  EXPECT_EQ(read_whole(R"([[{"Voice":null},3,"v",true]])", read_audio_tracks_json), voice);
  const std::vector<SavedAudioTrack> silent{{AudioBus::HEffect, 0, "x", false}};
  EXPECT_EQ(read_whole(R"([["HEffect",0,"x",false]])", read_audio_tracks_json), silent);
}

TEST(HostRecords, MapOverridesMayBeLeftOut) {
  const Map3DSnapshot fresh;
  // The twelve-element array form carries no override list. The third element lands in `grid_y`,
  // and the overrides come back empty.
  EXPECT_EQ(read_whole(R"(["m",1,2,3,0.5,1,2,1.5,0,true,true,false])", read_map3d_json)->grid_y, 2);
  EXPECT_TRUE(
      read_whole(R"([null,0,0,0,0,0,0,1,0,false,false,true])", read_map3d_json)
          ->cell_walkable_overrides.empty());
  EXPECT_EQ(read_whole(R"([null,0,0,0,0,0,0,1,0,false,false,true])", read_map3d_json), fresh);
  // The overrides are the last member of the map object, so `without` takes its branch that
  // removes the preceding comma.
  const std::string object =
      without(std::string(fixtures::kEmptyHostJson), "cell_walkable_overrides");
  EXPECT_EQ(read_whole(object, read_host), HostRuntimeSnapshot{});
}

// Each row edits the empty-host fixture and states whether the reader accepts it. Absent optional
// members and unknown members are accepted; missing required members, out-of-range or mis-typed
// values, and a repeated member are refused.
TEST(HostRecords, MalformedPartsAreRefused) {
  const std::string empty(fixtures::kEmptyHostJson);
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } rows[] = {
      {"missing required boolean", without(empty, "char_active_visible"), false},
      {"missing optional picture", without(empty, "layer0_png_b64"), true},
      {"missing optional page", without(empty, "active_page"), true},
      {"missing map", without(empty, "map3d"), false},
      {"missing tracks", without(empty, "active_audio"), false},
      {"alpha out of range", replaced(empty, "screen_curtain_alpha", "256"), false},
      {"negative alpha", replaced(empty, "screen_curtain_alpha", "-1"), false},
      {"colour of three", replaced(empty, "screen_curtain_color", "[0,0,0]"), false},
      {"colour of five", replaced(empty, "screen_curtain_color", "[0,0,0,0,0]"), false},
      {"rectangle of three", replaced(empty, "text_box_rect", "[1,2,3]"), false},
      {"text layer negative", replaced(empty, "active_text_layer", "-2"), false},
      {"picture as number", replaced(empty, "layer0_png_b64", "5"), false},
      {"dialogue as null", replaced(empty, "current_dialogue", "null"), false},
      {"lines holding a number", replaced(empty, "recent_lines", "[1]"), false},
      {"sprite key with a plus", replaced(empty, "sprites_visible", R"({"+1":true})"), false},
      {"unknown bus",
       replaced(empty, "active_audio", R"([{"bus":"Radio","channel":0,"filename":"a","looping":true}])"),
       false},
      {"track missing looping", replaced(empty, "active_audio", R"([["Music",0,"a"]])"), false},
      {"map float as null", replaced(empty, "speed_scale", "null"), false},
      {"override of two", replaced(empty, "cell_walkable_overrides", "[[1,2]]"), false},
      {"page missing its body",
       replaced(empty, "active_page", R"({"raw_text":"a","target_layer":0})"), false},
      {"unknown member", replaced(empty, "current_dialogue", R"("x","extra":[{}])"), true},
      {"member twice", replaced(empty, "current_dialogue", R"("x","current_dialogue":"y")"), false},
  };
  for (const auto& row : rows) EXPECT_EQ(accepts(row.text, read_host), row.accepted) << row.what;
}

// The array form has sixteen positions, and absent optional fields must still appear as null. A
// five-element array is refused rather than padded.
TEST(HostRecords, ArrayFormNeedsEveryOptionalField) {
  const std::string array = "[null,null,null,null,null,null,false,{},false,[0,0,0,255],0,null,\"\",[],"
                      "[null,0,0,0,0,0,0,1,0,false,false,true],[]]";
  EXPECT_EQ(read_whole(array, read_host), HostRuntimeSnapshot{});
  const std::string short_array = "[null,null,null,null,null]";
  EXPECT_FALSE(accepts(short_array, read_host));
}

// The writer turns NaN into null without complaint. The reader refuses null for a map float, so
// such a snapshot cannot be read back.
TEST(HostRecords, NotANumberIsWrittenAsNullAndThenRefused) {
  HostRuntimeSnapshot h;
  h.map3d.pitch_deg = std::nanf("");
  const std::string text = write_host(h);
  EXPECT_NE(text.find(R"("pitch_deg":null)"), std::string::npos);
  EXPECT_FALSE(accepts(text, read_host));
}

}  // namespace
}  // namespace quorel
