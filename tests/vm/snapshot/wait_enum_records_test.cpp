// Wait states, enumerations, the read-message bitset and the metadata table.
#include <gtest/gtest.h>

#include "encoding/encoding.h"
#include "read_helpers.h"
#include "vm/snapshot/vm_records_json.h"

namespace quorel {
namespace {

using testing::accepts;
using testing::read_whole;

using testing::write_with;

// Each row pairs a reader with a text that must be read whole. A unit variant may be a bare string
// or a one-member object holding null. A variant with data may not be a bare string, and an object
// with no members or with two is refused. Object-form fields may come in any order, with unknown
// keys skipped, but duplicates and missing fields are refused. Array forms need their exact
// length.
TEST(WaitEnumJson, AcceptsAndRefuses) {
  struct Row {
    const char* what;
    bool (*read)(std::string_view);
    const char* text;
    bool accepted;
  };
  // Captureless lambdas, so each converts to the plain function pointer that the Row field needs.
  auto wait = [](std::string_view t) { return accepts(t, read_wait_state_json); };
  auto effect = [](std::string_view t) { return accepts(t, read_effect_wait_kind_json); };
  // Encodings are read by variant name only, either as a string or as an object whose one member
  // holds null; the numeric index 2 is refused.
  auto enc = [](std::string_view t) { return accepts(t, read_text_encoding_json); };
  auto profile = [](std::string_view t) { return accepts(t, read_profile_json); };
  auto bus = [](std::string_view t) { return accepts(t, read_audio_bus_json); };
  // Each bitset byte must fit 0 to 255 and come as a list. A string in place of the list, a
  // missing or repeated bytes member, and an array form other than one element are all refused.
  auto bits = [](std::string_view t) { return accepts(t, read_one_mes_json); };
  // The metadata table reads as {"records":{...}} or as a one-element array holding the records
  // map; each value list must be an array, not null.
  auto meta = [](std::string_view t) { return accepts(t, read_save_metadata_json); };
  // Ranges: WaitTimer durations take whole numbers from 0 to 4294967295, and Custom takes a signed
  // 32-bit value. Metadata keys must be canonical decimals of an unsigned 32-bit value, so -0, 01,
  // 1.0, 1e3, spaced keys and the empty key all fail.
  const Row rows[] = {
      {"Halted", wait, R"("Halted")", true},
      {"Halted object", wait, R"({"Halted":null})", true},
      {"WaitKey", wait, R"("WaitKey")", true},
      {"Wait3DMap", wait, R"("Wait3DMap")", true},
      {"Halted value 0", wait, R"({"Halted":0})", false},
      {"lower case", wait, R"("halted")", false},
      {"unknown", wait, R"("Sleeping")", false},
      {"bare WaitSelect", wait, R"("WaitSelect")", false},
      {"bare WaitTimer", wait, R"("WaitTimer")", false},
      {"bare WaitEffect", wait, R"("WaitEffect")", false},
      {"bare WaitVoice", wait, R"("WaitVoice")", false},
      {"empty object", wait, "{}", false},
      {"two members", wait, R"({"Halted":null,"Yield":null})", false},
      {"number", wait, "0", false},
      {"null", wait, "null", false},
      {"timer array", wait, R"({"WaitTimer":[1000,250,true,false]})", true},
      {"timer 3 elements", wait, R"({"WaitTimer":[1000,250,true]})", false},
      {"timer 5 elements", wait, R"({"WaitTimer":[1000,250,true,false,1]})", false},
      {"timer extra key", wait,
       R"({"WaitTimer":{"x":[],"pump_anim":false,"skippable":true,"elapsed_ms":0,"duration_ms":1}})",
       true},
      {"timer skippable twice", wait,
       R"({"WaitTimer":{"duration_ms":1,"elapsed_ms":0,"skippable":true,"skippable":true,"pump_anim":false}})",
       false},
      {"timer no pump_anim", wait,
       R"({"WaitTimer":{"duration_ms":1,"elapsed_ms":0,"skippable":true}})", false},
      {"timer duration -1", wait, R"({"WaitTimer":[-1,0,true,false]})", false},
      {"timer duration 2^32", wait, R"({"WaitTimer":[4294967296,0,true,false]})", false},
      {"timer duration 1.5", wait, R"({"WaitTimer":[1.5,0,true,false]})", false},
      {"timer duration max", wait, R"({"WaitTimer":[4294967295,0,true,false]})", true},
      {"timer second member", wait, R"({"WaitTimer":[1,0,true,false],"Yield":null})", false},
      {"effect no kind", wait, R"({"WaitEffect":{}})", false},
      {"effect slot", wait, R"({"WaitEffect":{"kind":{"AnimeSlot":{"slot":3,"bank":-1}}}})", true},
      {"effect custom", wait, R"({"WaitEffect":{"kind":{"Custom":-5}}})", true},
      {"select empty", wait, R"({"WaitSelect":{"group_id":4,"choices":[]}})", true},
      {"select no choices", wait, R"({"WaitSelect":{"group_id":4}})", false},
      {"voice array", wait, R"({"WaitVoice":[2]})", true},
      {"voice bare number", wait, R"({"WaitVoice":2})", false},

      {"AnimeAll", effect, R"("AnimeAll")", true},
      {"custom in array", effect, R"({"Custom":[5]})", false},
      {"custom too big", effect, R"({"Custom":2147483648})", false},
      {"bare Custom", effect, R"("Custom")", false},
      {"bare AnimeSlot", effect, R"("AnimeSlot")", false},
      {"slot one element", effect, R"({"AnimeSlot":[1]})", false},

      {"Cp1251", enc, R"("Cp1251")", true},
      {"Utf8 object", enc, R"({"Utf8":null})", true},
      {"Utf8 value 0", enc, R"({"Utf8":0})", false},
      {"utf8 lower", enc, R"("utf8")", false},
      {"encoding index", enc, "2", false},
      {"QuorelGen23", profile, R"("QuorelGen23")", true},
      {"profile unknown", profile, R"("QuorelGen4")", false},
      {"HEffect", bus, R"("HEffect")", true},
      {"bus object", bus, R"({"Voice":null})", true},
      {"bus unknown", bus, R"("Master")", false},

      {"bits empty", bits, R"({"bytes":[]})", true},
      {"bits array", bits, "[[1,2,3]]", true},
      {"bits extra key", bits, R"({"bytes":[1],"more":{}})", true},
      {"bits 256", bits, R"({"bytes":[256]})", false},
      {"bits string", bits, R"({"bytes":"AQID"})", false},
      {"bits no key", bits, "{}", false},
      {"bits twice", bits, R"({"bytes":[],"bytes":[]})", false},
      {"bits empty array", bits, "[]", false},
      {"bits two elements", bits, "[[1],[2]]", false},

      {"meta empty", meta, R"({"records":{}})", true},
      {"meta keys", meta, R"({"records":{"0":[],"65537":[{"Int":1}],"4294967295":[]}})", true},
      {"meta array", meta, R"([{"1":[]}])", true},
      {"meta 2^32", meta, R"({"records":{"4294967296":[]}})", false},
      {"meta -1", meta, R"({"records":{"-1":[]}})", false},
      {"meta -0", meta, R"({"records":{"-0":[]}})", false},
      {"meta 01", meta, R"({"records":{"01":[]}})", false},
      {"meta 1.0", meta, R"({"records":{"1.0":[]}})", false},
      {"meta 1e3", meta, R"({"records":{"1e3":[]}})", false},
      {"meta empty key", meta, R"({"records":{"":[]}})", false},
      {"meta space before", meta, R"({"records":{" 1":[]}})", false},
      {"meta space after", meta, R"({"records":{"1 ":[]}})", false},
      {"meta null list", meta, R"({"records":{"1":null}})", false},
      {"meta no key", meta, "{}", false},
  };
  // what and text name the failing row.
  for (const Row& row : rows) {
    EXPECT_EQ(row.read(row.text), row.accepted) << row.what << ": " << row.text;
  }
}

TEST(WaitEnumJson, ObjectAndArrayFormsReadTheSame) {
  // The same timer in the array form [duration_ms, elapsed_ms, skippable, pump_anim] and in object
  // form with its keys in another order.
  const WaitState timer = WaitState::WaitTimer{1000, 250, true, false};
  EXPECT_EQ(read_whole(R"({"WaitTimer":[1000,250,true,false]})", read_wait_state_json), timer);
  EXPECT_EQ(read_whole(R"({ "WaitTimer" : { "skippable":true, "pump_anim":false,)"
                       R"( "elapsed_ms":250, "duration_ms":1000 } })",
                       read_wait_state_json),
            timer);
  // Fields are matched by name, so slot written before bank still gives bank -1 and slot 3; spaces
  // around keys and values are skipped.
  EXPECT_EQ(read_whole(R"({"WaitEffect":{"kind":{"AnimeSlot":{"slot":3,"bank":-1}}}})",
                       read_wait_state_json),
            WaitState(WaitState::WaitEffect{EffectWaitKind::AnimeSlot{-1, 3}}));
  EXPECT_EQ(read_whole(R"({"WaitEffect":{"kind":{"Custom":-5}}})", read_wait_state_json),
            WaitState(WaitState::WaitEffect{EffectWaitKind::Custom{-5}}));
  EXPECT_EQ(read_whole(R"({"WaitVoice":[2]})", read_wait_state_json),
            WaitState(WaitState::WaitVoice{2}));
  EXPECT_EQ(read_whole(R"({"Gbk":null})", read_text_encoding_json), TextEncoding::Gbk);
  // OneMesBitset's array form holds the byte list as its only element.
  EXPECT_EQ(read_whole(R"([[1,2,3]])", read_one_mes_json), (OneMesBitset{Bytes{1, 2, 3}}));
}

// Every wait variant must read back from what the writer gives, including the lowest Custom value.
TEST(WaitEnumJson, EveryVariantRoundTrips) {
  const WaitState waits[] = {
      WaitState::Running{},
      WaitState::WaitKey{},
      WaitState::WaitSelect{-4, {{1, "a"}, {2, "\xE3\x81\x82"}}},
      WaitState::WaitTimer{5000, 250, true, false},
      WaitState::WaitEffect{EffectWaitKind::ScreenFade{}},
      WaitState::WaitEffect{EffectWaitKind::Transition{}},
      WaitState::WaitEffect{EffectWaitKind::AnimeSlot{0, 2}},
      WaitState::WaitEffect{EffectWaitKind::AnimeAll{}},
      WaitState::WaitEffect{EffectWaitKind::Custom{INT32_MIN}},
      WaitState::WaitMovie{},
      WaitState::WaitVoice{-1},
      WaitState::Wait3DMap{},
      WaitState::Yield{},
      WaitState::Halted{},
  };
  for (const WaitState& w : waits) {
    const std::string text = write_with(write_wait_state_json, w);
    EXPECT_EQ(read_whole(text, read_wait_state_json), w) << text;
  }
  // The writer uses the object form with its fields in a fixed order: bank then slot, and
  // duration_ms, elapsed_ms, skippable, pump_anim.
  EXPECT_EQ(write_with(write_wait_state_json,
                       WaitState(WaitState::WaitEffect{EffectWaitKind::AnimeSlot{0, 2}})),
            R"({"WaitEffect":{"kind":{"AnimeSlot":{"bank":0,"slot":2}}}})");
  EXPECT_EQ(
      write_with(write_wait_state_json, WaitState(WaitState::WaitTimer{5000, 250, true, false})),
      R"({"WaitTimer":{"duration_ms":5000,"elapsed_ms":250,"skippable":true,"pump_anim":false}})");
  EXPECT_EQ(write_with(write_wait_state_json,
                       WaitState(WaitState::WaitEffect{EffectWaitKind::Custom{7}})),
            R"({"WaitEffect":{"kind":{"Custom":7}}})");
  EXPECT_EQ(write_with(write_wait_state_json, WaitState(WaitState::Running{})), R"("Running")");

  // Each encoding value from 0 to 5 is cast directly, so this relies on those values being
  // contiguous. The name from encoding_variant_name must be what the reader accepts.
  for (int i = 0; i < 6; ++i) {
    const auto e = static_cast<TextEncoding>(i);
    std::string text = "\"" + std::string(encoding_variant_name(e)) + "\"";
    EXPECT_EQ(read_whole(text, read_text_encoding_json), e) << text;
  }
  for (int i = 0; i < 3; ++i) {
    const auto p = static_cast<EngineProfile>(i);
    std::string name;
    // write_profile_name writes into a string passed in, rather than returning the name.
    write_profile_name(p, name);
    EXPECT_EQ(read_whole("\"" + name + "\"", read_profile_json), p) << name;
  }
  // The same check for audio bus values 0 to 3 against audio_bus_name.
  for (int i = 0; i < 4; ++i) {
    const auto b = static_cast<AudioBus>(i);
    EXPECT_EQ(read_whole("\"" + std::string(audio_bus_name(b)) + "\"", read_audio_bus_json), b);
  }
}

TEST(WaitEnumJson, MetadataTableOrderDuplicatesAndSize) {
  // Key 7 appears twice and the later list wins, leaving three records.
  const auto table =
      read_whole(R"({"records":{"70000":[{"Int":1}],"7":[{"Int":2}],"5":[],"7":[{"Int":3}]}})",
                 read_save_metadata_json);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->records.size(), 3u);
  EXPECT_EQ(table->records.at(7), std::vector<VmValue>{VmValue::of_int(3)});
  EXPECT_TRUE(table->records.at(5).empty());
  // The writer emits records in ascending key order, whatever order they were read in.
  EXPECT_EQ(write_with(write_save_metadata_json, *table),
            R"({"records":{"5":[],"7":[{"Int":3}],"70000":[{"Int":1}]}})");

  SaveMetadataTable call_stack;
  // key(0xFFFF, 0) gives 4294901760, the record key that the pinned rich snapshot carries.
  call_stack.records[SaveMetadataTable::key(0xFFFF, 0)] = {VmValue::of_int(1)};
  EXPECT_EQ(write_with(write_save_metadata_json, call_stack),
            R"({"records":{"4294901760":[{"Int":1}]}})");
  // Empty containers are still written with their member, not left out.
  EXPECT_EQ(write_with(write_save_metadata_json, SaveMetadataTable{}), R"({"records":{}})");
  EXPECT_EQ(write_with(write_one_mes_json, OneMesBitset{}), R"({"bytes":[]})");

  // The store limit of 4096 values per record does not apply to reading.
  SaveMetadataTable big;
  // 5000 values, over the 4096 store limit, must still write and read back unchanged.
  big.records[1] = std::vector<VmValue>(5000, VmValue::of_int(9));
  EXPECT_EQ(read_whole(write_with(write_save_metadata_json, big), read_save_metadata_json), big);
}

}  // namespace
}  // namespace quorel
